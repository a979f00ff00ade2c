#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ConfirmationsInfo.h"
#include "EditorCommon.h"
#include "EditorExtraSettings.h"
#include "EditorTypesInfo.h"
#include "Favorites.h"
#include "HelpersInfo.h"
#include "LanguagesInfo.h"
#include "LanguagesKeywords.h"
#include "LanguagesStyles.h"
#include "ProxiesInfo.h"
#include "RecentFiles.h"
#include "SettingsTestSupport.h"
#include "SnippetsInfo.h"
#include "TemplatesInfo.h"
#include "WindowsInfo.h"

namespace {

using namespace gf::test;

class TablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("SharedSettings.qfs");
    ASSERT_TRUE(InitProfile(helper, path)) << helper.GetLastError();
    me = std::to_string(helper.GetIDApp());
  }
  template <class T>
  T* Get() {
    T* table = nullptr;
    EXPECT_TRUE(helper.GetInfo(table));
    return table;
  }
  std::string Rows(const std::string& sql) { return Sql(path, sql); }

  TempDir dir;
  std::string path;
  TestSettingsHelper helper{300};
  std::string me;
};

template <class T>
void ExpectSameObject(TestSettingsHelper& helper, int type) {
  T* a = nullptr;
  T* b = nullptr;
  ASSERT_TRUE(helper.GetInfo(a));
  ASSERT_TRUE(helper.GetInfo(b));
  EXPECT_EQ(a, b) << "type " << type;
  EXPECT_EQ(T::GetSettingsType(), type);
}

TEST_F(TablesTest, TheHelperHandsOutEveryTableOnceAndTheSeedServesThemAll) {
  ExpectSameObject<EditorCommon>(helper, 0);
  ExpectSameObject<EditorTypesInfo>(helper, 1);
  ExpectSameObject<LanguagesInfo>(helper, 3);
  ExpectSameObject<LanguagesKeywords>(helper, 4);
  ExpectSameObject<LanguagesStyles>(helper, 5);
  ExpectSameObject<ProxiesInfo>(helper, 6);
  ExpectSameObject<SnippetsInfo>(helper, 8);
  ExpectSameObject<HelpersInfo>(helper, 9);
  ExpectSameObject<ConfirmationsInfo>(helper, 10);
  ExpectSameObject<HybridFavorites>(helper, 11);
  ExpectSameObject<LocalFavorites>(helper, 12);
  ExpectSameObject<RemoteFavorites>(helper, 13);
  ExpectSameObject<RecentFiles>(helper, 14);
  ExpectSameObject<TemplatesInfo>(helper, 16);
  ExpectSameObject<WindowsInfo>(helper, 17);
  ExpectSameObject<EditorExtraSettings>(helper, 18);
  EXPECT_EQ(Get<EditorCommon>()->GetIDEditorCommon(), 1);

  // Every class reads and writes the seed's tables without an SQL error.
  Rows("INSERT INTO TEditorLangs(IDLang, LangName) VALUES (1,'HTML');"
       "INSERT INTO TEditorTypes(TypeIndex, TypeName) VALUES (1,'Default');"
       "INSERT INTO TEditorExtraSetts(IDLang, SettName) VALUES (1,'caret');"
       "INSERT INTO TEditorKeywords(IDKey, IDLang, KeyIndex) VALUES (1,1,0);");
  Get<EditorCommon>()->SetSyntaxEnable(false);
  Get<EditorTypesInfo>()->SetEditorTypesInfoMap(Get<EditorTypesInfo>()->GetEditorTypesInfoMap());
  Get<LanguagesInfo>()->SetLanguagesInfoMap(Get<LanguagesInfo>()->GetLanguagesInfoMap());
  Get<LanguagesKeywords>()->GetLanguageKeywords(1)->AddKeyWord(0, "div");
  unsigned count = 0;
  Get<LanguagesStyles>()->GetLanguageStyles(1, count);
  ProxyInfo proxy;
  proxy.SetProxy("p", "host", "u", "pw", 3128);
  Get<ProxiesInfo>()->SetProxyList({proxy});
  SnippetInfo snippet;
  snippet.Label = "s";
  Get<SnippetsInfo>()->AddSnippet(1, snippet);
  std::map<int, HelperInfo> helpers;
  Get<HelpersInfo>()->GetHelpers(1, helpers);
  ConfirmationInfo confirmation;
  confirmation.Set("delete", 1);
  Get<ConfirmationsInfo>()->SaveConfirmation(confirmation);
  HybridFavorite hybrid;
  Get<HybridFavorites>()->SaveHybridFavorite("h", hybrid);
  LocalFavorite local;
  Get<LocalFavorites>()->SaveLocalFavorite("l", local);
  RemoteFavorite remote;
  Get<RemoteFavorites>()->SaveRemoteFavorite("r", remote);
  RecentFile file;
  file.Set("f", "/f", 0);
  Get<RecentFiles>()->SaveRecentFile(file);
  TemplateInfo templ;
  Get<TemplatesInfo>()->SaveTemplateInfo(templ);
  WindowInfo window;
  Get<WindowsInfo>()->SaveWindowInfo(window);
  Get<EditorExtraSettings>()->SetEdExtraMap(Get<EditorExtraSettings>()->GetEdExtraMap());
  EXPECT_EQ(helper.log, std::vector<std::string>{});
  // New records of the family and of confirmations start from 0, not from garbage.
  EXPECT_EQ(Rows("SELECT SO FROM TLocalFavorites"), "0");
  EXPECT_EQ(ConfirmationInfo().Type, 0);
}

class ProxiesTest : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    proxies = Get<ProxiesInfo>();
    Rows("INSERT INTO TApplications(IDApp, AppName, UsesCommonProxies) VALUES (11,'Mask1',1), (12,'Mask2',2), (14,'Mask4',4);"
         "INSERT INTO TProxies(IDProxy, IDApp, ProxyName, ProxyUrl, ProxyPort) VALUES"
         " (1," + me + ",'mine','h1',1), (2,11,'m1','h2',2), (3,12,'m2','h3',3), (4,14,'m4','h4',4);");
  }
  std::string Table() {
    return Rows("SELECT group_concat(IDProxy||':'||IDApp||':'||ProxyName, ' ') FROM (SELECT * FROM TProxies ORDER BY IDProxy)");
  }
  ProxiesInfo* proxies = nullptr;
};

TEST_F(ProxiesTest, MergeTouchesWhatTheReadSeesAndKeepsOwners) {
  auto list = proxies->GetProxies();
  ASSERT_EQ(list.size(), 2u);  // mine and mask 4
  for (auto& p : list) p.ProxyName += "*";
  ProxyInfo added;
  added.SetProxy("new", "h5", "", "", 5);
  list.push_back(added);
  ASSERT_TRUE(proxies->SetProxyList(list));
  EXPECT_EQ(Table(), "1:" + me + ":mine* 2:11:m1 3:12:m2 4:14:m4* 5:" + me + ":new");

  // An empty list removes what the merge would remove, nothing else.
  ASSERT_TRUE(proxies->SetProxyList({}));
  EXPECT_EQ(Table(), "2:11:m1 3:12:m2");
}

TEST_F(ProxiesTest, AFailedWriteStoresNothingAndLeavesNewProxiesNew) {
  Rows("CREATE TRIGGER refuse BEFORE INSERT ON TProxies WHEN NEW.ProxyName='b' BEGIN SELECT RAISE(ABORT,'no'); END;");
  auto list = proxies->GetProxies();
  ProxyInfo a, b;
  a.ProxyName = "a";
  b.ProxyName = "b";
  list.push_back(a);
  list.push_back(b);
  list.front().ProxyName = "renamed";
  const std::string before = Table();
  EXPECT_FALSE(proxies->SetProxyList(list));
  EXPECT_EQ(Table(), before);
  for (const auto& p : proxies->GetProxies()) {
    if (p.ProxyName == "a" || p.ProxyName == "b") {
      EXPECT_EQ(p.IDProxy, -1) << p.ProxyName;
    }
  }
  Rows("DROP TRIGGER refuse");
  LockHolder lock(path);
  ASSERT_TRUE(lock.Held());
  EXPECT_FALSE(proxies->SetProxyList(list));
  lock.Release();
  EXPECT_EQ(Table(), before);
}

TEST(ProxyAddress, CredentialsAreEncodedSoTheHostStaysTheHost) {
  const struct {
    const char* user;
    const char* pass;
    bool credentials;
    const char* url;
  } cases[] = {
      {"user", "secret", true, "user:secret@proxy.lan:8080/"},
      {"user", "secret", false, "proxy.lan:8080/"},
      {"", "secret", true, "proxy.lan:8080/"},
      {"a.b_c~d-e", "Zz9", true, "a.b_c~d-e:Zz9@proxy.lan:8080/"},
      {"me@home", "p@ss:w/rd?#", true, "me%40home:p%40ss%3Aw%2Frd%3F%23@proxy.lan:8080/"},
      {"\xC3\xBC", " ", true, "%C3%BC:%20@proxy.lan:8080/"},
  };
  for (const auto& c : cases) {
    ProxyInfo p;
    p.SetProxy("n", "proxy.lan", c.user, c.pass, 8080);
    EXPECT_EQ(p.GetProxyURL(c.credentials), c.url) << c.user << " / " << c.pass;
  }
}

TEST_F(ProxiesTest, Lookups) {
  EXPECT_EQ(proxies->GetProxyId("m4"), 4);
  EXPECT_EQ(proxies->GetProxyId("m1"), -1);
  EXPECT_EQ(proxies->GetProxyURL(4), "h4:4/");
  EXPECT_EQ(proxies->GetProxyURL(2), "");
  ProxyInfo out;
  EXPECT_FALSE(proxies->GetProxyById(3, out));
}

TEST_F(TablesTest, FavouritesAreKeyedByNickname) {
  auto* local = Get<LocalFavorites>();
  LocalFavorite f;
  f.Set("home", "/home/u", 2);
  const int key = local->SaveLocalFavorite("home", f);
  EXPECT_EQ(key, f.IDLocalFavorite);
  LocalFavorite renamed;
  renamed.Set("house", "/home/u2", 3);
  EXPECT_EQ(local->SaveLocalFavorite("home", renamed), key);
  EXPECT_EQ(renamed.IDLocalFavorite, -1);
  EXPECT_EQ(local->GetLocalFavoriteByName("house").Url, "/home/u2");
  EXPECT_EQ(local->GetLocalFavoriteByPath("/home/u2").IDLocalFavorite, key);
  EXPECT_EQ(local->GetLocalFavoriteByName("home").IDLocalFavorite, -1);
  EXPECT_FALSE(local->DeleteLocalFavorite("home"));
  EXPECT_TRUE(local->ExistsLocalFavorite("house"));
  EXPECT_EQ(Rows("SELECT NickName||SO||Url FROM TLocalFavorites"), "house3/home/u2");

  auto* remote = Get<RemoteFavorites>();
  Rows("INSERT INTO TRemoteFavorites(IDApp, IDServer, RemoteFolder, NickName) VALUES (" + me + ",7,'/a','a'),"
       " (" + me + ",8,'/b','b'), (99,7,'/c','theirs');");
  EXPECT_EQ(remote->GetRemoteFavoritesCount(), 2);
  EXPECT_EQ(remote->GetRemoteFavoriteByServerPath(8, "/b").NickName, "b");
  EXPECT_TRUE(remote->OnDeleteServer(7));
  EXPECT_EQ(remote->GetRemoteFavoritesCount(), 1);
  EXPECT_EQ(Rows("SELECT group_concat(NickName) FROM TRemoteFavorites"), "b,theirs");

  auto* hybrid = Get<HybridFavorites>();
  HybridFavorite h;
  h.Set("pair", key, 8);
  ASSERT_GT(hybrid->SaveHybridFavorite("pair", h), 0);
  EXPECT_TRUE(hybrid->OnDeleteLocalFav(key));
  EXPECT_FALSE(hybrid->ExistsHybridFavorite("pair"));
}

TEST(RecentFileAddress, CredentialsAreDroppedFromTheAuthorityOnly) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"ftp://user:pass@host/dir/file", "ftp://host/dir/file"},
      {"ftp://user:p@ss@host/dir", "ftp://host/dir"},
      {"ftp://host/dir/a@b", "ftp://host/dir/a@b"},
      {"sftp://u@host", "sftp://host"},
      {"u:p@host/x", "host/x"},
      {"host/x@y", "host/x@y"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutCredentials(c.in), c.out) << c.in;
  RecentFile local;
  local.Set("l", "/tmp/a@b", 0);
  EXPECT_EQ(local.ToOpen, "/tmp/a@b");
  RecentFile remote;
  remote.Set("r", "ftp://u:p@h/f", 1);
  EXPECT_EQ(remote.ToOpen, "ftp://h/f");
}

TEST_F(TablesTest, RecentFilesStoreNoCredentials) {
  auto* files = Get<RecentFiles>();
  RecentFile f;
  f.ToShow = "site";
  f.ToOpen = "ftp://me:secret@example.invalid/index.html";
  f.IsRemote = 1;
  const int key = files->SaveRecentFile(f);
  ASSERT_GT(key, 0);
  EXPECT_EQ(Rows("SELECT ToOpen FROM TRecentFiles"), "ftp://example.invalid/index.html");
  f.ToOpen = "ftp://me:other@example.invalid/x";
  EXPECT_EQ(files->SaveRecentFile(f), key);
  EXPECT_EQ(Rows("SELECT ToOpen FROM TRecentFiles"), "ftp://example.invalid/x");
  EXPECT_EQ(files->GetRecentFiles().front().ToOpen, "ftp://example.invalid/x");
  RecentFile second;
  second.Set("other", "/b", 0);
  files->SaveRecentFile(second);
  EXPECT_TRUE(files->DeleteOldest());
  EXPECT_EQ(files->GetRecentFiles().front().ToShow, "other");
  EXPECT_FALSE(files->DeleteRecentFile(key));
}

TEST_F(TablesTest, ConfirmationsHelpersAndWindows) {
  auto* confirmations = Get<ConfirmationsInfo>();
  ConfirmationInfo c;
  c.Set("overwrite", 2);
  const int key = confirmations->SaveConfirmation(c);
  ConfirmationInfo again;
  again.Set("overwrite", 5);
  EXPECT_EQ(confirmations->SaveConfirmation(again), key);
  EXPECT_EQ(confirmations->GetConfirmationByTarget("overwrite").Type, 5);
  EXPECT_EQ(Rows("SELECT count(*)||Type FROM TConfirmations"), "15");

  auto* helpers = Get<HelpersInfo>();
  std::map<int, HelperInfo> found;
  EXPECT_FALSE(helpers->GetHelpers(3, found));
  Rows("INSERT INTO THelpers(IDLang, Identifier, Label) VALUES (3, 1, 'h')");
  EXPECT_FALSE(helpers->GetHelpers(3, found));  // answered from the cache
  EXPECT_TRUE(helpers->HasHelpers(3));          // asks the table
  helpers->ReadFromDB(3);
  ASSERT_TRUE(helpers->GetHelpers(3, found));
  EXPECT_EQ(found[1].Label, "h");

  auto* windows = Get<WindowsInfo>();
  EXPECT_FALSE(windows->DeleteWindowInfo(100));
  WindowInfo w;
  w.Set(100, 1, 2, 3, 4);
  ASSERT_TRUE(windows->SaveWindowInfo(w));
  WindowInfo moved;
  moved.Set(100, 5, 6, 7, 8);
  ASSERT_TRUE(windows->SaveWindowInfo(moved));
  EXPECT_EQ(moved.IDWin, -1);
  EXPECT_EQ(Rows("SELECT count(*)||':'||topPos||leftPos||width||height FROM tWindows"), "1:5678");
  ASSERT_NE(windows->GetWindowInfoByWinId(100), nullptr);
  EXPECT_TRUE(windows->DeleteWindowInfo(100));
  EXPECT_EQ(windows->GetWindowInfoByWinId(100), nullptr);
}

TEST_F(TablesTest, LanguagesByFileNameNameAndExtension) {
  Rows("INSERT INTO TEditorLangs(IDLang, LangName, FilePattern, DisplayPos) VALUES"
       " (1,'HTML','*.htm;*.html',3), (2,'Text','*.*',-1), (3,'Make','Makefile;*.mk',0),"
       " (5,'Readme','readme.*',-1), (7,'Posless','x;;y',7);");
  auto* langs = Get<LanguagesInfo>();
  const struct {
    const char* name;
    int id;
  } cases[] = {{"INDEX.HTM", 1}, {"makefile", 3}, {"rules.mk", 3}, {"notes.txt", 2},
               {"README.md", 5}, {"readme", 5},   {"x.HtMl", 1}};
  for (const auto& c : cases) EXPECT_EQ(langs->GetLangIdByExtension(c.name), c.id) << c.name;
  EXPECT_EQ(langs->GetLangId("HTML"), 1);
  EXPECT_EQ(langs->GetLangId("html"), -1);

  std::vector<std::string> names;
  ASSERT_TRUE(langs->GetLanguagesNames(names));
  EXPECT_EQ(names, (std::vector<std::string>{"Text", "Readme", "Make", "HTML", "Posless"}));
  std::vector<std::string> extensions;
  ASSERT_TRUE(langs->GetLanguageExtensions(extensions));
  EXPECT_EQ(extensions, (std::vector<std::string>{"htm", "html", "Makefile", "mk", "x", "", "y"}));

  Rows("UPDATE TEditorLangs SET FilePattern='*.txt' WHERE IDLang=2");
  TestSettingsHelper other;
  ASSERT_TRUE(InitProfile(other, path));
  LanguagesInfo* fresh = nullptr;
  ASSERT_TRUE(other.GetInfo(fresh));
  EXPECT_EQ(fresh->GetLangIdByExtension("notes.bin"), -1);
}

TEST_F(TablesTest, StyleSlotsSkipIndicesOutsideTheArray) {
  Rows("INSERT INTO TEditorStyles(IDLang, StyleIndex, IDType, Words, Description) VALUES"
       " (1,-1,9,9,'neg'), (1,5,2,1,'five'), (1,200,9,9,'far'), (1,127,3,NULL,NULL);");
  auto* styles = Get<LanguagesStyles>();
  unsigned count = 0;
  const StyleInfoCls* slots = styles->GetLanguageStyles(1, count);
  ASSERT_NE(slots, nullptr);
  EXPECT_EQ(count, 128u);
  EXPECT_EQ(slots[5].Description, "five");
  EXPECT_EQ(slots[5].IDType, 2);
  EXPECT_EQ(slots[127].Words, 0);
  EXPECT_EQ(slots[0].IDType, -1);
  slots = styles->GetLanguageStyles(4, count);
  ASSERT_NE(slots, nullptr);
  EXPECT_EQ(slots[64].IDType, -1);
  EXPECT_EQ(slots[64].Words, -1);
}

TEST_F(TablesTest, TypeWritesAreAllOrNothing) {
  Rows("INSERT INTO TEditorTypes(TypeIndex, IDApp, TypeName, Fontsize) VALUES (1,5,'a',NULL), (2,5,'b',12), (3,5,'c',12);");
  auto* types = Get<EditorTypesInfo>();
  EditorTypeInfo t;
  ASSERT_TRUE(types->GetEditorTypeInfo(1, t));
  EXPECT_EQ(t.Fontsize, 0);
  EXPECT_EQ(EditorTypeInfo().Fontsize, 10);
  auto map = types->GetEditorTypesInfoMap();
  for (auto& [index, type] : map) type.TypeName += "!";
  Rows("CREATE TRIGGER refuse BEFORE UPDATE ON TEditorTypes WHEN NEW.TypeIndex=3 BEGIN SELECT RAISE(ABORT,'no'); END;");
  EXPECT_FALSE(types->SetEditorTypesInfoMap(map));
  EXPECT_EQ(Rows("SELECT group_concat(TypeName||IDApp) FROM TEditorTypes"), "a5,b5,c5");
  Rows("DROP TRIGGER refuse");
  EXPECT_TRUE(types->SetEditorTypesInfoMap(map));
  EXPECT_EQ(Rows("SELECT group_concat(TypeName||IDApp) FROM TEditorTypes"), "a!-1,b!-1,c!-1");
}

TEST_F(TablesTest, EditorOptionsWriteWholeAndOnlyAfterAChange) {
  auto* common = Get<EditorCommon>();
  const SEditorCommonInfo all = common->GetAllCommon();
  EXPECT_TRUE(all.syntaxEnable && all.foldEnable && all.indentEnable && all.lineNumberEnable &&
              all.autoCompQuotes && all.autoCompCloseTags && all.autoCompEnable &&
              all.multipleAutoCompEnable && all.wrapSelectionWithQuotes && all.editOpeningAndClosingTag);
  EXPECT_FALSE(all.overTypeInitial || all.readOnlyInitial || all.wrapModeInitial || all.displayEOLEnable ||
               all.indentGuideEnable || all.longLineOnEnable || all.whiteSpaceEnable || all.dndEnable);

  Rows("INSERT INTO TEditorConfig(IDEditorCommon, IDApp, ECName, ECValue, ECFormat) VALUES"
       " (2," + me + ",'syntaxEnable','0',0), (1,99,'syntaxEnable','0',0);");
  Rows("CREATE TRIGGER refuse BEFORE INSERT ON TEditorConfig WHEN NEW.ECName='foldEnable' BEGIN SELECT RAISE(ABORT,'no'); END;");
  EXPECT_TRUE(common->SetSyntaxEnable(true));
  EXPECT_FALSE(common->SetSyntaxEnable(true));
  EXPECT_FALSE(common->SetFoldEnable(false));  // the insert fails: nothing stays
  EXPECT_EQ(Rows("SELECT group_concat(ECName||ECValue) FROM TEditorConfig WHERE IDEditorCommon=1 AND IDApp=" + me),
            "syntaxEnable1");
  Rows("DROP TRIGGER refuse");
  Rows("UPDATE TEditorConfig SET ECValue='true' WHERE ECName='syntaxEnable' AND IDEditorCommon=1 AND IDApp=" + me);
  EXPECT_TRUE(common->SetWrapInQuotes(false));  // the fold option is tried again, with everything else
  EXPECT_EQ(Rows("SELECT group_concat(ECName||ECValue||ECFormat, ' ') FROM (SELECT * FROM TEditorConfig "
                 "WHERE IDEditorCommon=1 AND IDApp=" + me + " ORDER BY ECName)"),
            "foldEnable00 syntaxEnable10 wrapSelectionWithQuotes00");
  EXPECT_EQ(Rows("SELECT count(*) FROM TEditorConfig WHERE ECValue='0' AND (IDEditorCommon=2 OR IDApp=99)"), "2");

  SEditorCommonInfo info = common->GetAllCommon();
  info.dndEnable = true;
  EXPECT_TRUE(common->SetAllCommon(info));
  EXPECT_EQ(Rows("SELECT count(*) FROM TEditorConfig WHERE IDEditorCommon=1 AND IDApp=" + me), "18");
  Rows("UPDATE TEditorConfig SET ECValue='outside' WHERE ECName='dndEnable'");
  EXPECT_FALSE(common->SetAllCommon(info));  // all stored and equal: nothing written
  EXPECT_EQ(Rows("SELECT ECValue FROM TEditorConfig WHERE ECName='dndEnable'"), "outside");

  const EditorCommon snapshot(*common);
  EXPECT_TRUE(EditorCommon(snapshot).GetDndEnable());
  EXPECT_FALSE(EditorCommon(snapshot).WriteToDB());
}

TEST_F(TablesTest, ExtraDisplaySettingsUpdateTheirOwnRows) {
  Rows("INSERT INTO TEditorExtraSetts(IDLang, SettName, Fontsize) VALUES (1,'caret',NULL), (2,'caret',14);");
  auto* extra = Get<EditorExtraSettings>();
  EdExtraSett s;
  ASSERT_TRUE(extra->GetEdExtraSett(1, "caret", s));
  EXPECT_EQ(s.Fontsize, 0);
  EXPECT_FALSE(extra->GetEdExtraSett(3, "caret", s));
  EXPECT_FALSE(extra->GetEdExtraSett(1, "margin", s));
  auto map = extra->GetEdExtraMap();
  EdExtraSett moved = map[1]["caret"];
  moved.Fontname = "Mono";
  map[2]["moved"] = moved;  // filed elsewhere, still language 1's "caret"
  map.erase(1);
  extra->SetEdExtraMap(map);
  EXPECT_EQ(Rows("SELECT group_concat(IDLang||SettName||ifnull(Fontname,'-')) FROM TEditorExtraSetts"),
            "1caretMono,2caret");
}

TEST_F(TablesTest, SnippetsListShippedThenUserEachByLabel) {
  Rows("INSERT INTO TSnippets(IDSnippet, IDLang, Label) VALUES (1,1,'b'), (2,1,'A');"
       "INSERT INTO TUserSnippets(IDSnippet, IDLang, Label) VALUES (10,1,'a'), (11,2,'other');");
  auto* snippets = Get<SnippetsInfo>();
  std::vector<SnippetInfo> list;
  ASSERT_TRUE(snippets->GetSnippets(1, list));
  std::string labels;
  for (const auto& s : list) labels += s.Label;
  EXPECT_EQ(labels, "Aba");
  EXPECT_EQ(snippets->EditSnippet(1, list[0]), -1);  // a shipped snippet

  SnippetInfo shipped;
  shipped.user = false;
  EXPECT_EQ(snippets->AddSnippet(3, shipped), -1);
  SnippetInfo added;
  added.Label = "new";
  EXPECT_EQ(snippets->AddSnippet(3, added), 0);
  EXPECT_EQ(added.IDSnippet, -1);
  ASSERT_TRUE(snippets->GetSnippets(3, list));
  EXPECT_GT(list[0].IDSnippet, 0);
  EXPECT_TRUE(snippets->HasSnippets(2));

  ASSERT_TRUE(snippets->GetSnippets(1, list));
  SnippetInfo one, two;
  one.Label = "x";
  two.Label = "y";
  list.push_back(one);
  list.push_back(two);
  list.erase(list.begin() + 2);  // the user snippet "a" goes
  snippets->SetSnippetsArray(1, list);
  ASSERT_TRUE(snippets->GetSnippets(1, list));
  EXPECT_NE(list[2].IDSnippet, list[3].IDSnippet);
  EXPECT_EQ(Rows("SELECT group_concat(IDLang||Label) FROM TUserSnippets"), "2other,3new,1x,1y");
  snippets->SetSnippetsArray(1, {});
  EXPECT_EQ(Rows("SELECT group_concat(IDLang||Label) FROM TUserSnippets"), "2other,3new");
  EXPECT_EQ(Rows("SELECT count(*) FROM TSnippets"), "2");
}

TEST_F(TablesTest, TemplatesOfThisApplication) {
  Rows("INSERT INTO TTemplates(IDTemplate, IDAPP, TemplateName) VALUES (5, 99, 'theirs');");
  auto* templates = Get<TemplatesInfo>();
  EXPECT_TRUE(templates->GetTemplatesInfo().empty());
  EXPECT_FALSE(templates->DeleteTemplateInfo(5));
  EXPECT_EQ(templates->GetTemplateInfoById(5).IDTemplate, -1);
  TemplateInfo t;
  t.Set("page", "a page", "<html>", DT_STRING);
  const int id = templates->SaveTemplateInfo(t);
  EXPECT_EQ(id, 6);
  t.Code = "<html/>";
  EXPECT_EQ(templates->SaveTemplateInfo(t), id);
  EXPECT_EQ(Rows("SELECT IDAPP||Code FROM TTemplates WHERE IDTemplate=6"), me + "<html/>");
  EXPECT_TRUE(templates->DeleteTemplateInfo(id));
  TemplatesInfo detached;
  EXPECT_TRUE(detached.GetTemplatesInfo().empty());
}

TEST_F(TablesTest, KeywordsAndAutoCompletion) {
  Rows("INSERT INTO TEditorKeywords(IDKey, IDLang, KeyIndex) VALUES (1,1,0), (2,1,1), (3,2,1);"
       "INSERT INTO TEditorKeywordsValues(IDKey, Value) VALUES (1,'div'), (1,'a'), (2,'class'), (3,'x');"
       "INSERT INTO TEditorAutoKeywords(IDAutoKey, IDLang, AutoKeyValue, SelfClosed) VALUES (1,1,'img',1);"
       "INSERT INTO TEditorAutoParameters(IDAutoParam, IDLang, IDAutoKey, Value) VALUES (1,1,1,'src');"
       "INSERT INTO TEditorAutoValues(IDLang, IDAutoKey, IDParam, Value) VALUES (1,1,1,'b.png'), (1,1,1,'a.png');");
  auto* all = Get<LanguagesKeywords>();
  EXPECT_TRUE(all->HasKeywords(2));  // uncached: any set counts
  LanguageKeywords* lang2 = all->GetLanguageKeywords(2);
  ASSERT_NE(lang2, nullptr);
  EXPECT_FALSE(all->HasKeywords(2));  // cached: set 0 only

  LanguageKeywords* k = all->GetLanguageKeywords(1);
  ASSERT_NE(k, nullptr);
  std::string text;
  ASSERT_TRUE(k->GetKeyWords(0, text));
  EXPECT_EQ(text, "a div");
  EXPECT_TRUE(k->AddKeyWord(0, "div"));
  EXPECT_TRUE(k->AddKeyWord(0, "span"));
  EXPECT_FALSE(k->AddKeyWord(9, "nope"));
  EXPECT_TRUE(k->RemoveKeyWord(0, "absent"));
  EXPECT_TRUE(k->RemoveKeyWord(0, "a"));
  EXPECT_EQ(Rows("SELECT group_concat(Value) FROM TEditorKeywordsValues WHERE IDKey=1"), "div,span");
  ASSERT_TRUE(k->GetAutoCompValues("img", "src", text));
  EXPECT_EQ(text, "a.png b.png");

  EXPECT_TRUE(k->AddAutoCompKey("br", true));
  bool selfClosed = false;
  ASSERT_TRUE(k->IsTagSelfClosed("br", selfClosed));
  EXPECT_TRUE(selfClosed);
  EXPECT_EQ(Rows("SELECT SelfClosed FROM TEditorAutoKeywords WHERE AutoKeyValue='br'"), "1");
  EXPECT_TRUE(k->AddAutoCompParam("br", "class"));
  EXPECT_TRUE(k->AddAutoCompValue("br", "class", "clear"));
  EXPECT_FALSE(k->AddAutoCompValue("hr", "class", "x"));
  ASSERT_TRUE(k->GetAutoCompKeys(text));
  EXPECT_EQ(text, "br img");
  EXPECT_TRUE(k->RemoveAutoCompKey("img"));
  EXPECT_EQ(Rows("SELECT (SELECT count(*) FROM TEditorAutoValues WHERE IDAutoKey=1) || (SELECT count(*) FROM "
                 "TEditorAutoParameters WHERE IDAutoKey=1) || (SELECT count(*) FROM TEditorAutoKeywords WHERE IDAutoKey=1)"),
            "000");
  EXPECT_FALSE(k->GetAutoCompValues("img", "src", text));
  EXPECT_TRUE(k->RemoveAutoCompKey("img"));

  // Without auto-completion keys the keys are keyword set 0 (language 2 has none).
  std::vector<std::string> keys = {"stale"};
  EXPECT_FALSE(lang2->GetAutoCompKeysList(keys));
  EXPECT_TRUE(keys.empty());
  Rows("INSERT INTO TEditorKeywords(IDKey, IDLang, KeyIndex) VALUES (4,3,0);"
       "INSERT INTO TEditorKeywordsValues(IDKey, Value) VALUES (4,'p'), (4,'em');");
  ASSERT_TRUE(all->GetLanguageKeywords(3)->GetAutoCompKeys(text));
  EXPECT_EQ(text, "em p");
}

TEST_F(TablesTest, AFailedKeywordLoadStaysNullUntilTheCacheIsCleared) {
  Rows("ALTER TABLE TEditorAutoValues RENAME TO Hidden;");
  auto* all = Get<LanguagesKeywords>();
  EXPECT_EQ(all->GetLanguageKeywords(1), nullptr);
  Rows("ALTER TABLE Hidden RENAME TO TEditorAutoValues;");
  EXPECT_EQ(all->GetLanguageKeywords(1), nullptr);
  EXPECT_FALSE(all->HasKeywords(1));
  all->ClearLanguageKeywordsMap();
  EXPECT_NE(all->GetLanguageKeywords(1), nullptr);
}

TEST_F(TablesTest, ALockedFileMakesWritesFailAndChangesNothing) {
  Rows("INSERT INTO TEditorTypes(TypeIndex, TypeName) VALUES (1,'a');");
  auto* types = Get<EditorTypesInfo>();
  auto typeMap = types->GetEditorTypesInfoMap();
  typeMap[1].TypeName = "changed";
  auto* common = Get<EditorCommon>();
  common->GetAllCommon();
  auto* local = Get<LocalFavorites>();
  auto* templates = Get<TemplatesInfo>();
  auto* files = Get<RecentFiles>();
  auto* windows = Get<WindowsInfo>();
  auto* confirmations = Get<ConfirmationsInfo>();
  local->GetLocalFavoritesCount();
  templates->GetTemplatesInfo();
  files->GetRecentFilesCount();
  windows->GetWindowInfoByWinId(1);
  confirmations->GetConfirmations();
  const std::string before = ReadFileBytes(path);

  LockHolder lock(path);
  ASSERT_TRUE(lock.Held());
  EXPECT_FALSE(types->SetEditorTypesInfoMap(typeMap));
  EXPECT_FALSE(common->SetDndEnable(true));
  LocalFavorite f;
  EXPECT_EQ(local->SaveLocalFavorite("x", f), -1);
  TemplateInfo t;
  EXPECT_EQ(templates->SaveTemplateInfo(t), -1);
  RecentFile r;
  EXPECT_EQ(files->SaveRecentFile(r), -1);
  WindowInfo w;
  EXPECT_FALSE(windows->SaveWindowInfo(w));
  ConfirmationInfo c;
  EXPECT_EQ(confirmations->SaveConfirmation(c), -1);
  lock.Release();
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_FALSE(local->ExistsLocalFavorite("x"));
}

}  // namespace
