/*
 * Exercises stored server records, program settings and recent projects on an SQLite profile,
 * going through the cached record objects and then checking the file with separate SQL. The
 * fixture creates a fresh profile for each test and takes the three objects from one helper. To
 * stand in for a second process, a test opens another connection on the same path with the same
 * application id, so two caches can drift apart. Those tests depend on the order of calls: a copy
 * must have read, or written, before the other one changes the file.
 */
#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ExtraSettings.h"
#include "RecentProjects.h"
#include "ServersInfo.h"
#include "SettingsTestSupport.h"

namespace {

using namespace gf::test;

// A bootstrapped profile with its three record tables.
class RecordsTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body, so tests use the three pointers without
  // checking them for null.
  void SetUp() override {
    path = dir.file("SharedSettings.qfs");
    ASSERT_TRUE(InitProfile(helper, path)) << helper.GetLastError();
    ASSERT_TRUE(helper.GetInfo(servers));
    ASSERT_TRUE(helper.GetInfo(settings));
    ASSERT_TRUE(helper.GetInfo(projects));
    me = std::to_string(helper.GetIDApp());
  }
  // Goes to the file by path and not through the helper, so the answer shows what is stored rather
  // than what a record object has cached.
  std::string Rows(const std::string& sql) { return Sql(path, sql); }

  // Declared first and therefore destroyed last: the helper is gone before the directory that
  // holds its file.
  TempDir dir;
  std::string path;
  TestSettingsHelper helper{300};
  // Filled by GetInfo in SetUp; the fixture never deletes these pointers.
  ServersInfo* servers = nullptr;
  ExtraSettings* settings = nullptr;
  RecentProjects* projects = nullptr;
  // The application id as text, because the tests splice it into SQL statements and expected
  // strings.
  std::string me;
};

// An IDServer of -1 marks a record that has no row yet, which is how SetServerList tells an insert
// from an update. The test also pins that copying and assigning a record are not equivalent.
TEST(ServerRecord, DefaultsCopiesAndTheInsecureBit) {
  const ServerInfo d;
  EXPECT_EQ(d.IDServer, -1);
  EXPECT_EQ(d.ServerName, "Enter a nickname for this server");
  EXPECT_EQ(d.port, 21);
  EXPECT_EQ(d.connections, 1);
  EXPECT_EQ(d.comment, "Insert a comment about the server here");
  EXPECT_EQ(d.IDProxy, -1);
  EXPECT_EQ(d.IDApp, -1);
  EXPECT_EQ(d.Protocol, 0);
  EXPECT_EQ(d.CurlSwitches, 0);
  EXPECT_FALSE(d.PassiveMode || d.ModDateSet || d.ModDateGet || d.Foreign);
  EXPECT_TRUE(d.Url.empty() && d.ServerUser.empty() && d.ServerPass.empty() && d.FallbackPass.empty() &&
              d.localDir.empty() && d.remoteDir.empty());

  // With ServerPass empty, GetServerPass answers FallbackPass. Copy construction drops
  // FallbackPass and Foreign, while assignment keeps both, so the way a record enters a vector
  // decides whether its fallback password survives.
  ServerInfo source;
  source.FallbackPass = "fallback";
  source.Foreign = true;
  source.ServerUser = "u";
  EXPECT_EQ(source.GetServerPass(), "fallback");
  const ServerInfo copied(source);
  EXPECT_EQ(copied.ServerUser, "u");
  EXPECT_EQ(copied.FallbackPass, "");
  EXPECT_FALSE(copied.Foreign);
  ServerInfo assigned;
  assigned = source;
  EXPECT_EQ(assigned.FallbackPass, "fallback");
  EXPECT_TRUE(assigned.Foreign);
  source.ServerPass = "own";
  EXPECT_EQ(source.GetServerPass(), "own");

  // Only bit 0 may change. Clearing it turns 3 (binary 11) into 2, setting it turns 2 into 3 and 0
  // into 1, and clearing it in 6 (binary 110) changes nothing.
  const struct {
    int stored;
    bool set;
    int after;
    bool insecureBefore;
  } cases[] = {{3, false, 2, true}, {2, true, 3, false}, {6, false, 6, false}, {0, true, 1, false}};
  for (const auto& c : cases) {
    ServerInfo s;
    s.CurlSwitches = c.stored;
    EXPECT_EQ(s.GetInsecureSwitch(), c.insecureBefore) << c.stored;
    s.SetInsecureSwitch(c.set);
    EXPECT_EQ(s.CurlSwitches, c.after) << c.stored;
  }
}

// Six server rows with keys 1 to 6: two owned by this application and one for each of four others,
// whose UsesCommonServers value decides whether this application can see the row.
class ServersTest : public RecordsTest {
 protected:
  // The base must run first, since the SQL needs the profile file and the text in me. The rows go
  // in after GetInfo but before the first list request, and that request still finds them.
  void SetUp() override {
    RecordsTest::SetUp();
    // Other applications with each sharing mask, one server row each.
    Rows("INSERT INTO TApplications(IDApp, AppName, UsesCommonServers) VALUES"
         " (11,'Mask1',1), (12,'Mask2',2), (14,'Mask4',4), (15,'Mask5',5);"
         "INSERT INTO TServers(IDServer, IDApp, ServerName, port, CurlSwitches) VALUES"
         " (1," + me + ",'mine',21,2), (2,11,'of mask 1',21,0), (3,12,'of mask 2',21,0),"
         " (4,14,'of mask 4',21,6), (5,15,'of mask 5',21,0), (6," + me + ",'also mine',22,0);");
  }
  // The table's rows in key order, each as the SQL expression gives it.
  std::string Table(const std::string& row) {
    // The inner ORDER BY fixes the sequence of the joined rows. In SQL, joining NULL to text gives
    // NULL, and group_concat skips NULL, so callers wrap comment in ifnull; otherwise a row
    // without a comment would vanish from the result.
    return Rows("SELECT group_concat(" + row + ", ' | ') FROM (SELECT * FROM TServers ORDER BY IDServer)");
  }
  // IDServer stays -1, so writing the record adds a row.
  static ServerInfo Named(const std::string& name) {
    ServerInfo s;
    s.ServerName = name;
    return s;
  }
  // Answers null when no name matches. The pointer leads into the caller's vector and is valid
  // only while that vector lives and is not changed.
  const ServerInfo* Find(const std::vector<ServerInfo>& list, const std::string& name) {
    for (const auto& s : list)
      if (s.ServerName == name) return &s;
    return nullptr;
  }
};

// Visibility hangs on the bit worth 4: masks 4 and 5 contain it, masks 1 and 2 do not. The four
// visible records are therefore keys 1, 4, 5 and 6.
TEST_F(ServersTest, ReadSeesOwnRowsAndThoseSharedForReading) {
  const auto list = servers->GetServerList(false);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(Find(list, "of mask 1"), nullptr);
  EXPECT_EQ(Find(list, "of mask 2"), nullptr);
  ASSERT_NE(Find(list, "of mask 4"), nullptr);
  ASSERT_NE(Find(list, "of mask 5"), nullptr);
  EXPECT_EQ(Find(list, "of mask 4")->IDApp, 14);
  // Copies leave Foreign behind; the lookups assign and keep it.
  EXPECT_FALSE(Find(list, "of mask 4")->Foreign);
  // Mask 4 alone marks a record as Foreign. Mask 5 adds the bit worth 1, and the record then
  // counts as not foreign although another application owns it.
  const struct {
    const char* name;
    bool foreign;
  } marks[] = {{"of mask 4", true}, {"of mask 5", false}, {"mine", false}};
  for (const auto& m : marks) {
    ServerInfo s;
    ASSERT_TRUE(servers->GetServerByName(m.name, s));
    EXPECT_EQ(s.Foreign, m.foreign) << m.name;
  }
  // Switches are kept whole; only bit 0 means "insecure".
  EXPECT_EQ(Find(list, "mine")->CurlSwitches, 2);
  EXPECT_EQ(Find(list, "of mask 4")->CurlSwitches, 6);
  EXPECT_FALSE(Find(list, "of mask 4")->GetInsecureSwitch());
  EXPECT_EQ(servers->GetServerCount(), 4);
}

// Rows 2 and 3 are missing from the list only because the read could not see them. The write must
// not take that absence for a removal, whereas 5 and 6 were read and then left out, so they go.
TEST_F(ServersTest, WriteMergesOnlyWhatTheReadCanSee) {
  auto list = servers->GetServerList(false);
  std::vector<ServerInfo> next;
  for (auto& s : list) {
    if (s.ServerName == "of mask 5" || s.ServerName == "also mine") continue;  // removed
    s.comment = "edited";
    next.push_back(s);
  }
  next.push_back(Named("added"));
  ASSERT_TRUE(servers->SetServerList(next));

  // Keys 5 and 6 are deleted before the insert, which leaves 4 as the highest key and gives the
  // added record 5. Rows 2 and 3 keep their NULL comment, shown as '-'.
  EXPECT_EQ(Table("IDServer||':'||IDApp||':'||ServerName||':'||ifnull(comment,'-')||':'||CurlSwitches"),
            "1:" + me + ":mine:edited:2 | 2:11:of mask 1:-:0 | 3:12:of mask 2:-:0 | 4:14:of mask 4:edited:6 | 5:" + me +
                ":added:Insert a comment about the server here:0");
  // The list holds what was written, new key included (the removed rows went first).
  const auto after = servers->GetServerList(false);
  ASSERT_NE(Find(after, "added"), nullptr);
  EXPECT_EQ(Find(after, "added")->IDServer, 5);
  // The stored row carries this application's id, but the cached record keeps the -1 it was
  // written with.
  EXPECT_EQ(Find(after, "added")->IDApp, -1);
  // Passing true reads the file again instead of answering from the cache. Rows 1, 4 and 5 are
  // visible now.
  EXPECT_EQ(servers->GetServerList(true).size(), 3u);
}

// Another process of the application on the same file: its own connection
// and its own copy of the list, read at the same time as ours.
TEST_F(ServersTest, AWriteKeepsWhatAnotherProcessChangedSinceTheRead) {
  // Both copies must read before either one writes; otherwise the second would already know the
  // first one's changes and the test would prove nothing.
  auto ours = servers->GetServerList(false);
  RecordingDB otherDb;
  ASSERT_TRUE(otherDb.Init(path));
  ServersInfo other;
  other.OpenDB(&otherDb, helper.GetIDApp());
  auto theirs = other.GetServerList(false);
  ASSERT_EQ(theirs.size(), ours.size());

  // The other process edits one record, removes one and adds one.
  std::vector<ServerInfo> next;
  // Touches keys 4 and 6 and leaves 1 and 5 as read. The record pushed last becomes key 7, one
  // above the highest stored key.
  for (auto& s : theirs) {
    if (s.ServerName == "of mask 4") continue;
    if (s.ServerName == "also mine") s.ServerPass = "their password";
    next.push_back(s);
  }
  next.push_back(Named("theirs"));
  ASSERT_TRUE(other.SetServerList(next));

  // Ours, still from the first read: one record edited, one added.
  for (auto& s : ours)
    if (s.ServerName == "mine") s.comment = "edited here";
  // This list still holds key 4 and the old version of key 6, both unedited here. Writing it back
  // must neither restore the deleted row nor overwrite the new password.
  ours.push_back(Named("ours"));
  ASSERT_TRUE(servers->SetServerList(ours));

  // Each write applies only the differences from its own read. Key 7 survives because this copy
  // never read it, and the new record gets 8. Row 6 shows an empty comment where row 5 shows '-':
  // rewriting a record stores empty text in place of NULL, so '-' also proves that a row was left
  // alone.
  EXPECT_EQ(Table("IDServer||':'||ServerName||':'||ifnull(comment,'-')"),
            "1:mine:edited here | 2:of mask 1:- | 3:of mask 2:- | 5:of mask 5:- | "
            "6:also mine: | 7:theirs:Insert a comment about the server here | "
            "8:ours:Insert a comment about the server here");
  ServerInfo reread;
  // Five of the seven rows are visible: 1, 5, 6, 7 and 8.
  ASSERT_EQ(other.GetServerList(true).size(), 5u);
  ASSERT_TRUE(other.GetServerByName("also mine", reread));
  EXPECT_EQ(reread.ServerPass, "their password");

  // A record this process read and then dropped from its list still goes.
  ours = servers->GetServerList(false);
  ours.erase(std::remove_if(ours.begin(), ours.end(),
                            [](const ServerInfo& s) { return s.ServerName == "of mask 5"; }),
             ours.end());
  ASSERT_TRUE(servers->SetServerList(ours));
  // The count is 1 because 'of mask 5' was dropped from the list and deleted, while the other
  // process's 'theirs' stays.
  EXPECT_EQ(Rows("SELECT count(*) FROM TServers WHERE ServerName IN ('of mask 5','theirs')"), "1");
}

// A list written by an object whose read failed (the file was locked) has
// seen no row: it adds its records and deletes nothing.
TEST_F(ServersTest, AWriteAfterAFailedReadDeletesNothing) {
  const std::string before = Table("IDServer||':'||ServerName");
  RecordingDB otherDb(100);
  ASSERT_TRUE(otherDb.Init(path));
  ServersInfo other;
  other.OpenDB(&otherDb, helper.GetIDApp());
  {
    // The lock lasts only for this block, so the read fails but the write after it finds the file
    // free.
    LockHolder lock(path);
    ASSERT_TRUE(lock.Held());
    EXPECT_TRUE(other.GetServerList(false).empty());
  }
  ASSERT_TRUE(other.SetServerList({Named("new")}));
  // All six earlier rows are intact, including the four an ordinary read would have shown, and the
  // new record follows with key 7.
  EXPECT_EQ(Table("IDServer||':'||ServerName"), before + " | 7:new");
}

// Name lookups respect case and see only visible rows. A lookup by value that finds nothing
// returns a default record, recognizable by its IDServer of -1 or its placeholder name.
TEST_F(ServersTest, LookupsAndSingleUpdates) {
  ServerInfo found;
  EXPECT_TRUE(servers->GetServerByName("mine", found));
  EXPECT_EQ(found.IDServer, 1);
  // A failed lookup leaves the key in found alone: the update further down still addresses row 1.
  EXPECT_FALSE(servers->GetServerByName("MINE", found));
  EXPECT_EQ(servers->GetServerByName("nobody").IDServer, -1);
  EXPECT_TRUE(servers->ServerExists("of mask 4"));
  EXPECT_FALSE(servers->ServerExists("of mask 1"));
  EXPECT_EQ(servers->GetServerById(6).ServerName, "also mine");
  // Row 2 exists in the table but is hidden from this application, so its key is answered like an
  // unknown one.
  EXPECT_EQ(servers->GetServerById(2).ServerName, "Enter a nickname for this server");

  found.Url = "ftp.example.invalid";
  servers->UpdateServer(found);
  EXPECT_EQ(Rows("SELECT Url FROM TServers WHERE IDServer=1"), "ftp.example.invalid");
  // An update never inserts: key 99 has no row, so nothing is stored.
  ServerInfo stranger;
  stranger.IDServer = 99;
  stranger.Url = "never";
  servers->UpdateServer(stranger);
  EXPECT_EQ(Rows("SELECT count(*) FROM TServers WHERE Url='never'"), "0");
}

// The table starts empty, so the first two records get keys 1 and 2.
TEST_F(RecordsTest, NewRecordsGetConsecutiveKeysAndEncipheredPasswords) {
  ServerInfo a, b;
  a.ServerName = "a";
  a.ServerPass = "hunter2";
  b.ServerName = "b";
  b.FallbackPass = "from fallback";
  // Assigned into the list: a copy-constructed record would leave FallbackPass behind.
  std::vector<ServerInfo> list(2);
  list[0] = a;
  list[1] = b;
  ASSERT_TRUE(servers->SetServerList(list));
  EXPECT_EQ(Rows("SELECT group_concat(IDServer||':'||IDApp) FROM TServers"), "1:" + me + ",2:" + me);

  // Seven password bytes need at least 12 characters in base64, the form the script below decodes.
  const std::string stored = Rows("SELECT ServerPass FROM TServers WHERE IDServer=1");
  EXPECT_GE(stored.size(), 12u);
  EXPECT_NE(stored, "hunter2");
  // An independent reader: the C library's rand() for the key, python's Blowfish.
  const char* oracle = R"(
import base64, ctypes, sqlite3, sys, warnings
warnings.simplefilter("ignore")
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True)
magic = int(db.execute("SELECT GlobalValue FROM TGlobalSettings WHERE GlobalName='MagicNumber'").fetchone()[0])
libc = ctypes.CDLL("libc.so.6")
libc.srand(ctypes.c_uint(magic & 0xffffffff))
key = bytes(libc.rand() % 93 + 33 for _ in range(56))
for (text,) in db.execute("SELECT ServerPass FROM TServers ORDER BY IDServer"):
    d = Cipher(algorithms.Blowfish(key), modes.CFB(bytes(8))).decryptor()
    plain = d.update(base64.b64decode(text)) + d.finalize()
    print(plain.split(b"\x03")[0].decode())
)";
  const auto r = RunPython(oracle, "", {path});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The second record had only a FallbackPass, yet its text is found in the ServerPass column: the
  // write stores what GetServerPass answers.
  EXPECT_EQ(r.out, "hunter2\nfrom fallback\n");
}

// The trigger lets 'first' in and refuses 'second', so the failure comes with part of the list
// already applied. The removal, the edit and the first insert must all be undone together.
TEST_F(ServersTest, AFailedWriteStoresNothingAndLeavesNewRecordsNew) {
  Rows("CREATE TRIGGER refuse BEFORE INSERT ON TServers WHEN NEW.ServerName='second' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  const std::string before = Rows("SELECT group_concat(IDServer||ServerName||ifnull(comment,'')) FROM TServers");
  auto list = servers->GetServerList(false);
  list.erase(list.begin());
  list.front().comment = "changed";
  ServerInfo first, second;
  first.ServerName = "first";
  second.ServerName = "second";
  list.push_back(first);
  list.push_back(second);
  EXPECT_FALSE(servers->SetServerList(list));
  EXPECT_EQ(Rows("SELECT group_concat(IDServer||ServerName||ifnull(comment,'')) FROM TServers"), before);
  // A record whose insert was rolled back must not keep the key it briefly had, or a later write
  // would treat it as an existing row.
  for (const auto& s : servers->GetServerList(false)) {
    if (s.ServerName == "first" || s.ServerName == "second") {
      EXPECT_EQ(s.IDServer, -1) << s.ServerName;
    }
  }

  // With the file locked past the timeout nothing is written either.
  Rows("DROP TRIGGER refuse");
  LockHolder lock(path);
  ASSERT_TRUE(lock.Held());
  EXPECT_FALSE(servers->SetServerList(list));
  // Released before the table is read and the list is written once more.
  lock.Release();
  EXPECT_EQ(Rows("SELECT group_concat(IDServer||ServerName||ifnull(comment,'')) FROM TServers"), before);
  // The list that failed twice now goes in whole. Its new records take 7 and 8, directly after the
  // highest seeded key, so the failed attempts used up no keys.
  ASSERT_TRUE(servers->SetServerList(list));
  EXPECT_EQ(Rows("SELECT group_concat(ServerName) FROM TServers WHERE IDServer IN (7,8)"), "first,second");
}

// ESFormat 0 marks an integer and 2 a text. A getter answers the stored value only if the type
// matches its own, and otherwise the caller's default. The seeded rows go in before the first
// getter is called.
TEST_F(RecordsTest, ProgramSettingsStoreValueAndTypeTogether) {
  Rows("INSERT INTO TExtraSettings(IDApp, ESName, ESValue, ESFormat) VALUES (" + me + ",'PADDED',' 42abc',0),"
       " (" + me + ",'TEXT5','5',2), (" + me + ",'INT5','5',0), (99,'OTHER','1',0);");
  // Conversion skips the leading blank and stops at the first non-digit, so ' 42abc' gives 42.
  EXPECT_EQ(settings->GetProgramSettingAsInt("PADDED", -1), 42);
  EXPECT_EQ(settings->GetProgramSettingAsInt("MISSING", -1), -1);
  EXPECT_EQ(settings->GetProgramSettingAsInt("TEXT5", -1), -1);
  EXPECT_EQ(settings->GetProgramSettingAsString("INT5", "dflt"), "dflt");
  // The row belongs to application 99 and is invisible here.
  EXPECT_EQ(settings->GetProgramSettingAsInt("OTHER", -1), -1);

  // The same text under another type is written, and the getters follow the type.
  ASSERT_TRUE(settings->SetProgramSetting("TEXT5", 5));
  EXPECT_EQ(Rows("SELECT ESValue||'/'||ESFormat FROM TExtraSettings WHERE ESName='TEXT5'"), "5/0");
  EXPECT_EQ(settings->GetProgramSettingAsInt("TEXT5", -1), 5);
  ASSERT_TRUE(settings->SetProgramSetting("INT5", "7", DT_STRING));
  EXPECT_EQ(Rows("SELECT ESValue||'/'||ESFormat FROM TExtraSettings WHERE ESName='INT5'"), "7/2");
  EXPECT_EQ(settings->GetProgramSettingAsString("INT5", "dflt"), "7");
  EXPECT_EQ(settings->GetProgramSettingAsInt("INT5", -1), -1);

  ASSERT_TRUE(settings->SetProgramSetting("LOG_LEVEL", 19203));
  // The apostrophe checks that the text is quoted correctly in the SQL statement.
  ASSERT_TRUE(settings->SetProgramSetting("LAST_SAVE_LOCATION", "/home/u/it's here", DT_STRING));
  // A second helper on the same path starts without the first one's cache, so its answers come
  // from the file.
  TestSettingsHelper fresh;
  ASSERT_TRUE(InitProfile(fresh, path));
  ExtraSettings* reread = nullptr;
  ASSERT_TRUE(fresh.GetInfo(reread));
  EXPECT_EQ(reread->GetProgramSettingAsInt("LOG_LEVEL", 0), 19203);
  EXPECT_EQ(reread->GetProgramSettingAsString("LAST_SAVE_LOCATION", ""), "/home/u/it's here");
  // PADDED, TEXT5, INT5, LOG_LEVEL and LAST_SAVE_LOCATION; the row of application 99 is not
  // counted.
  EXPECT_EQ(reread->GetProgramSettings().size(), 5u);

  // A reload keeps names that left the table.
  Rows("DELETE FROM TExtraSettings WHERE ESName='LOG_LEVEL'");
  EXPECT_TRUE(reread->ReloadDB());
  EXPECT_EQ(reread->GetProgramSettingAsInt("LOG_LEVEL", 0), 19203);
}

TEST_F(RecordsTest, AFailedSettingInsertIsNotAnsweredAndIsTriedAgain) {
  Rows("CREATE TRIGGER refuse BEFORE INSERT ON TExtraSettings BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  EXPECT_FALSE(settings->SetProgramSetting("SHOW_PUBLISH_SAVE_ALERT", 0));
  // Getting the default 1 back, and not the refused 0, shows that the cache did not keep a value
  // the store rejected.
  EXPECT_EQ(settings->GetProgramSettingAsInt("SHOW_PUBLISH_SAVE_ALERT", 1), 1);
  Rows("DROP TRIGGER refuse");
  // Had the failed value been remembered, this call could take it for already stored and skip the
  // insert.
  EXPECT_TRUE(settings->SetProgramSetting("SHOW_PUBLISH_SAVE_ALERT", 0));
  EXPECT_EQ(Rows("SELECT ESValue FROM TExtraSettings WHERE ESName='SHOW_PUBLISH_SAVE_ALERT'"), "0");

  // A failed update leaves the cached value as stored.
  Rows("CREATE TRIGGER refuse BEFORE UPDATE ON TExtraSettings BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  EXPECT_FALSE(settings->SetProgramSetting("SHOW_PUBLISH_SAVE_ALERT", 1));
  // The answer must be 0: a 1 would be the refused value, and -1 would mean the setting had been
  // lost from the cache.
  EXPECT_EQ(settings->GetProgramSettingAsInt("SHOW_PUBLISH_SAVE_ALERT", -1), 0);
}

// Two processes of the application set the same program settings, each
// from the rows it read at its start.
TEST_F(RecordsTest, ASettingTwoProcessesWriteKeepsOneRowWithTheLastValue) {
  EXPECT_EQ(settings->GetProgramSettingAsInt("LOG_LEVEL", -1), -1);  // read before the other writes
  RecordingDB otherDb;
  ASSERT_TRUE(otherDb.Init(path));
  ExtraSettings other;
  other.OpenDB(&otherDb, helper.GetIDApp());
  ASSERT_TRUE(other.SetProgramSetting("LOG_LEVEL", 19201));
  // This copy still believes the setting has no row. Inserting on that belief would leave two
  // rows, 19201 and 19204, so the write has to go by what the table holds now.
  ASSERT_TRUE(settings->SetProgramSetting("LOG_LEVEL", 19204));
  ASSERT_TRUE(other.SetProgramSetting("LOG_LEVEL", 19200));
  // group_concat without a comma proves both points at once: one row, holding the last value
  // written.
  EXPECT_EQ(Rows("SELECT group_concat(ESValue) FROM TExtraSettings WHERE ESName='LOG_LEVEL'"), "19200");

  // A row removed under the cache is written again, not reported stored.
  Rows("DELETE FROM TExtraSettings WHERE ESName='LOG_LEVEL'");
  ASSERT_TRUE(settings->SetProgramSetting("LOG_LEVEL", 19203));
  EXPECT_EQ(Rows("SELECT group_concat(ESValue) FROM TExtraSettings WHERE ESName='LOG_LEVEL'"), "19203");

  // A file that already holds a name twice: both rows take the value.
  Rows("INSERT INTO TExtraSettings(IDApp, ESName, ESValue, ESFormat) VALUES (" + me +
       ",'LOG_LEVEL','19202',0)");
  // The update goes by name and not by a single row key, so duplicates end up equal and it no
  // longer matters which one a later start reads.
  ASSERT_TRUE(other.SetProgramSetting("LOG_LEVEL", 19205));
  EXPECT_EQ(Rows("SELECT group_concat(ESValue) FROM TExtraSettings WHERE ESName='LOG_LEVEL'"), "19205,19205");
}

// This copy set each value and keeps it cached; another copy then changed
// the stored row. Setting the cached value again must reach the store.
TEST_F(RecordsTest, ASettingSetAgainReachesTheStoreAnotherCopyChangedSince) {
  RecordingDB otherDb;
  ASSERT_TRUE(otherDb.Init(path));
  ExtraSettings other;
  other.OpenDB(&otherDb, helper.GetIDApp());
  // The three ways a stored row can differ from the cache: another value, no row, or the same text
  // under another type. In the last case comparing the values alone would miss the change.
  const struct {
    const char* name;
    // Returns void because a gtest ASSERT leaves its function with a plain return.
    std::function<void()> otherCopy;
  } cases[] = {
      {"CHANGED", [&] { ASSERT_TRUE(other.SetProgramSetting("CHANGED", "y", DT_STRING)); }},
      {"REMOVED", [&] { Rows("DELETE FROM TExtraSettings WHERE ESName='REMOVED'"); }},
      {"RETYPED", [&] { Rows("UPDATE TExtraSettings SET ESFormat=0 WHERE ESName='RETYPED'"); }},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(settings->SetProgramSetting(c.name, "x", DT_STRING)) << c.name;
    c.otherCopy();
    // Repeats the value this copy already has cached, so a shortcut based on the cache alone would
    // report success and leave the other copy's change in place.
    ASSERT_TRUE(settings->SetProgramSetting(c.name, "x", DT_STRING)) << c.name;
    const std::string rows = "SELECT group_concat(ESValue||'/'||ESFormat) FROM TExtraSettings WHERE ESName='";
    EXPECT_EQ(Rows(rows + c.name + "'"), "x/2") << c.name;
  }
  TestSettingsHelper next;
  ASSERT_TRUE(InitProfile(next, path));
  ExtraSettings* reread = nullptr;
  ASSERT_TRUE(next.GetInfo(reread));
  for (const auto& c : cases) EXPECT_EQ(reread->GetProgramSettingAsString(c.name, "dflt"), "x") << c.name;

  // A value the store already holds is not written again.
  Rows("CREATE TABLE Writes(n); CREATE TRIGGER counted AFTER UPDATE ON TExtraSettings "
       "BEGIN INSERT INTO Writes VALUES(1); END;");
  ASSERT_TRUE(settings->SetProgramSetting("CHANGED", "x", DT_STRING));
  // The trigger adds a row to Writes for each updated setting, so 0 shows that the matching value
  // caused no update at all.
  EXPECT_EQ(Rows("SELECT count(*) FROM Writes"), "0");
}

// An SQL text literal ends at a NUL byte: such a text is refused rather than
// kept whole by this copy and cut in the store for the next start.
TEST_F(RecordsTest, ATextWithANulByteIsRefusedAndNothingChanges) {
  // One accepted setting and one accepted project give the refused writes something they could
  // damage.
  ASSERT_TRUE(settings->SetProgramSetting("KEPT", "before", DT_STRING));
  RecentProject listed;
  listed.Set("listed", "/p/listed.gf");
  ASSERT_NE(projects->SaveRecentProject(listed), -1);
  // The length is given explicitly, since building from the literal alone would stop at the NUL
  // and yield just "a".
  const std::string nul("a\0b", 3);
  const struct {
    const char* what;
    // Answers true if the write was accepted; the project cases turn a returned key of -1 into
    // false.
    std::function<bool()> write;
  } cases[] = {
      {"new setting", [&] { return settings->SetProgramSetting("NEW", "x" + nul, DT_STRING); }},
      {"changed setting", [&] { return settings->SetProgramSetting("KEPT", "before" + nul, DT_STRING); }},
      {"setting name", [&] { return settings->SetProgramSetting("KEPT" + nul, "other", DT_STRING); }},
      {"new project", [&] {
         RecentProject p;
         p.Set("new", "/p/new" + nul);
         return projects->SaveRecentProject(p) != -1;
       }},
      {"renamed project", [&] {
         RecentProject p;
         p.Set("listed" + nul, "/p/listed.gf");
         return projects->SaveRecentProject(p) != -1;
       }},
      {"global setting",
       [&] { return helper.Database()->SetGlobalSetting("NulGlobal", nul, false, DT_STRING); }},
  };
  // Three queries in one string, so a single comparison covers settings, projects and the global
  // setting.
  const std::string stored = "SELECT group_concat(ESName||'='||ESValue) FROM TExtraSettings;"
                             "SELECT group_concat(ProjectName||'='||ProjectPath) FROM TRecentProjects;"
                             "SELECT count(*) FROM TGlobalSettings WHERE GlobalName='NulGlobal'";
  const std::string before = Rows(stored);
  for (const auto& c : cases) {
    const size_t logged = helper.log.size();
    EXPECT_FALSE(c.write()) << c.what;
    // Each refusal must log something new. This also guarantees that the log is not empty before
    // back() is called.
    ASSERT_GT(helper.log.size(), logged) << c.what;
    EXPECT_NE(helper.log.back().find("holds a NUL byte"), std::string::npos) << helper.log.back();
  }
  EXPECT_EQ(Rows(stored), before);
  // This copy reads what the next start reads.
  EXPECT_EQ(settings->GetProgramSettingAsString("NEW", "dflt"), "dflt");
  EXPECT_EQ(settings->GetProgramSettingAsString("KEPT", "dflt"), "before");
  // The name is compared in full; cut at the NUL it would match KEPT and answer "before".
  EXPECT_EQ(settings->GetProgramSettingAsString("KEPT" + nul, "dflt"), "dflt");
  ASSERT_EQ(projects->GetRecentProjectsCount(), 1);
  EXPECT_EQ(projects->GetRecentProjects().front().ProjectName, "listed");
  EXPECT_EQ(helper.Database()->GetGlobalSettingAsString("NulGlobal", "dflt"), "dflt");
}

// Age follows the key, not the order of insertion: although 5 is inserted first, the project with
// key 2 is the oldest. Keys of other applications cannot be deleted, as 3 shows.
TEST_F(RecordsTest, RecentProjectsKeepTheirOrderAndKeys) {
  Rows("INSERT INTO TRecentProjects(IDProject, IDApp, ProjectName, ProjectPath) VALUES"
       " (5," + me + ",'five','/p/5.gf'), (2," + me + ",'two','/p/2.gf'), (9," + me + ",'nine','/p/9.gf'),"
       " (3,99,'theirs','/p/3.gf');");
  EXPECT_FALSE(projects->DeleteRecentProject(3));
  EXPECT_EQ(projects->GetRecentProjectsCount(), 3);
  EXPECT_EQ(projects->GetRecentProjectById(9).ProjectName, "nine");
  EXPECT_EQ(projects->GetRecentProjectById(42).IDProject, -1);

  // The path identifies a project. Saving a known path changes the name, keeps key 5 and writes
  // that key into the passed record.
  RecentProject again;
  again.Set("renamed", "/p/5.gf");
  EXPECT_EQ(projects->SaveRecentProject(again), 5);
  EXPECT_EQ(again.IDProject, 5);
  RecentProject other;
  // Paths are compared with case, so this is a new project, and it gets 10, one above the highest
  // key.
  other.Set("new", "/P/5.GF");
  const int key = projects->SaveRecentProject(other);
  EXPECT_EQ(key, 10);
  EXPECT_EQ(projects->GetRecentProjectsCount(), 4);

  std::vector<std::string> deleted;
  while (projects->GetRecentProjectsCount() > 0) {
    deleted.push_back(projects->GetRecentProjects().front().ProjectName);
    ASSERT_TRUE(projects->DeleteOldest());
  }
  // Keys 2, 5, 9 and 10 in turn: saving a project again does not move it to the newest place.
  EXPECT_EQ(deleted, (std::vector<std::string>{"two", "renamed", "nine", "new"}));
  // On an empty list nothing is deleted and the call reports false, leaving the other
  // application's row in place.
  EXPECT_FALSE(projects->DeleteOldest());
  EXPECT_EQ(Rows("SELECT group_concat(ProjectName) FROM TRecentProjects"), "theirs");
}

// Another copy of the program changed the list after this one read it.
TEST_F(RecordsTest, RecentProjectChangesActOnTheStoredList) {
  // All three share a name, since only the path tells projects apart. The loop variable hides the
  // fixture's path, which is back in use below the loop.
  for (const char* path : {"/p/a.gf", "/p/b.gf", "/p/c.gf"}) {
    RecentProject p;
    p.Set("mine", path);
    ASSERT_NE(projects->SaveRecentProject(p), -1);
  }
  RecordingDB otherDb;
  ASSERT_TRUE(otherDb.Init(path));
  RecentProjects other;
  other.OpenDB(&otherDb, helper.GetIDApp());
  ASSERT_TRUE(other.DeleteOldest());
  RecentProject theirs;
  theirs.Set("theirs", "/p/d.gf");
  ASSERT_NE(other.SaveRecentProject(theirs), -1);

  // This copy's cache still has a.gf as its oldest, but the other copy has deleted it. The oldest
  // stored row is b.gf, and that is the one to go.
  EXPECT_TRUE(projects->DeleteOldest());
  RecentProject renamed;
  renamed.Set("renamed", "/p/d.gf");
  // The cache has never seen d.gf, yet the save must find the stored row and return its key
  // instead of adding a second one.
  EXPECT_EQ(projects->SaveRecentProject(renamed), theirs.IDProject);
  const std::string list = "c.gf=mine,d.gf=renamed";
  // SQL counts characters from 1 and C++ from 0, so substr from 4 here and from 3 below both cut
  // off "/p/".
  EXPECT_EQ(Rows("SELECT group_concat(substr(ProjectPath, 4)||'='||ProjectName) FROM "
                 "(SELECT * FROM TRecentProjects ORDER BY IDProject)"),
            list);
  std::string cached;
  for (const auto& p : projects->GetRecentProjects())
    cached += (cached.empty() ? "" : ",") + p.ProjectPath.substr(3) + "=" + p.ProjectName;
  // The changes also bring the cache in line with the table: a.gf and b.gf are gone and d.gf is
  // present under its new name.
  EXPECT_EQ(cached, list);
}

// Both threads use objects from the same helper. What the getters answer depends on timing, so
// their results are dropped and only the final state is checked.
TEST_F(RecordsTest, WorkerWritesWhileTheMainThreadReads) {
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    for (int i = 0; i < 150 && !stop; ++i) {
      settings->SetProgramSetting("LAST_KORVO_VALID_USER", "user" + std::to_string(i), DT_STRING);
      settings->SetProgramSetting("REMEMBER_LAST_KORVO_CREDENTIALS", i % 2);
    }
  });
  for (int i = 0; i < 150; ++i) {
    settings->GetProgramSettingAsString("LAST_KORVO_VALID_USER", "");
    settings->GetProgramSettingAsInt("REMEMBER_LAST_KORVO_CREDENTIALS", 1);
    RecentProject p;
    // Twelve different paths against a limit of ten: from the eleventh save on, each new project
    // pushes the count to 11 and the oldest is deleted, so a path coming round again has already
    // gone and is added anew. The loop therefore ends with exactly 10.
    p.Set("p" + std::to_string(i % 12), "/p/" + std::to_string(i % 12) + ".gf");
    projects->SaveRecentProject(p);
    if (projects->GetRecentProjectsCount() > 10) projects->DeleteOldest();
    servers->GetServerCount();
  }
  stop = true;
  // The thread must be joined before the counts are taken, and before stop, which it uses by
  // reference, goes out of scope.
  worker.join();
  EXPECT_EQ(projects->GetRecentProjectsCount(), 10);
  EXPECT_EQ(Rows("SELECT count(*) FROM TRecentProjects"), "10");
  // Repeated writes of one name must update its row, not add more.
  EXPECT_EQ(Rows("SELECT count(*) FROM TExtraSettings WHERE ESName='LAST_KORVO_VALID_USER'"), "1");
}

}  // namespace
