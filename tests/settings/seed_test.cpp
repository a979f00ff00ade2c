#include <sys/stat.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CppSQLite3.h"
#include "SettingsTestSupport.h"

namespace {

using namespace gf::test;

// Every table and column the table classes read and write.
const std::map<std::string, std::vector<std::string>> kTables = {
    {"TGlobalSettings", {"IDGlobal", "GlobalEncrypt", "GlobalName", "GlobalValue", "GlobalFormat"}},
    {"TEncryptedTables", {"IDEncTable", "TableName"}},
    {"TEncryptedFields", {"IDTable", "FieldName"}},
    {"TApplications", {"IDApp", "AppName", "UsesCommonEditor", "UsesCommonServers", "UsesCommonProxies",
                       "UsesCommonTemplates", "AppVersion"}},
    {"TServers", {"IDServer", "IDApp", "ServerName", "Url", "ServerUser", "ServerPass", "Protocol", "localDir",
                  "remoteDir", "port", "connections", "comment", "IDProxy", "PassiveMode", "ModDateSet",
                  "ModDateGet", "CurlSwitches"}},
    {"TProxies", {"IDProxy", "IDApp", "ProxyName", "ProxyUrl", "ProxyUser", "ProxyPass", "ProxyPort"}},
    {"TExtraSettings", {"IDExtraSettings", "IDApp", "ESName", "ESValue", "ESFormat"}},
    {"TRecentProjects", {"IDProject", "IDApp", "ProjectName", "ProjectPath"}},
    {"TRecentFiles", {"IDRecent", "IDApp", "IsRemote", "ToShow", "ToOpen"}},
    {"TConfirmations", {"IDConfirmation", "IDApp", "Target", "Type"}},
    {"tWindows", {"IDWin", "IDApp", "wxID", "topPos", "leftPos", "width", "height"}},
    {"TLocalFavorites", {"IDLocalFavorite", "IDApp", "SO", "Url", "NickName"}},
    {"TRemoteFavorites", {"IDRemoteFavorite", "IDApp", "IDServer", "RemoteFolder", "NickName"}},
    {"THybridFavorites", {"IDHybridFavorite", "IDApp", "IDLocalFavorite", "IDRemoteFavorite", "NickName"}},
    {"THelpers", {"IDHelper", "IDLang", "Identifier", "Label", "Description"}},
    {"TEditorLangs", {"IDLang", "LangName", "Lexer", "FilePattern", "Folds", "StyleBits", "DisplayPos", "ShortName"}},
    {"TEditorStyles", {"IDLang", "StyleIndex", "IDType", "Words", "Description"}},
    {"TEditorTypes", {"TypeIndex", "IDApp", "TypeName", "Foreground", "Background", "Fontname", "Fontsize",
                      "FontStyle", "LetterCase", "IDLang"}},
    {"TEditorConfig", {"IDEditorCommon", "IDApp", "ECName", "ECValue", "ECFormat"}},
    {"TEditorExtraSetts", {"IDLang", "SettName", "DisplayName", "Foreground", "Background", "Fontname",
                           "Fontsize", "Fontstyle"}},
    {"TSnippets", {"IDSnippet", "IDLang", "Label", "Description", "Value"}},
    {"TUserSnippets", {"IDSnippet", "IDLang", "Label", "Description", "Value", "CursorPos"}},
    {"TTemplates", {"IDTemplate", "IDAPP", "TemplateName", "Description", "Code", "CodeType"}},
    {"TEditorKeywords", {"IDKey", "IDLang", "KeyIndex"}},
    {"TEditorKeywordsValues", {"IDKey", "Value"}},
    {"TEditorAutoKeywords", {"IDAutoKey", "IDLang", "AutoKeyValue", "SelfClosed"}},
    {"TEditorAutoParameters", {"IDAutoParam", "IDLang", "IDAutoKey", "Value"}},
    {"TEditorAutoValues", {"IDLang", "IDAutoKey", "IDParam", "Value"}},
};

struct Column {
  std::string type;
  bool notNull;
  bool hasDefault;
  int pk;
};

class SeedTest : public ::testing::Test {
 protected:
  // Opening read-only also makes a missing file fail here, where a plain open could create an
  // empty database.
  void SetUp() override { db.open(SeedPath().c_str(), SQLITE_OPEN_READONLY); }

  std::map<std::string, Column> Columns(const std::string& table) {
    std::map<std::string, Column> out;
    CppSQLite3Buffer sql;
    sql.format("PRAGMA table_info(%Q)", table.c_str());
    for (CppSQLite3Query q = db.execQuery(sql); !q.eof(); q.nextRow())
      out[q.getStringField("name")] = {q.getStringField("type"), q.getIntField("notnull") != 0,
                                       !q.fieldIsNull("dflt_value"), q.getIntField("pk")};
    return out;
  }
  // Each row becomes one string with '|' between the fields and NULL written out, so a test can
  // compare a whole result with a list of literals.
  std::vector<std::string> Rows(const char* sql) {
    std::vector<std::string> out;
    for (CppSQLite3Query q = db.execQuery(sql); !q.eof(); q.nextRow()) {
      std::string row;
      for (int i = 0; i < q.numFields(); ++i) row += (i ? "|" : "") + std::string(q.getStringField(i, "NULL"));
      out.push_back(row);
    }
    return out;
  }
  CppSQLite3DB db;
};

TEST_F(SeedTest, IsAPlainRollbackJournalFileEveryoneMayRead) {
  struct stat st {};
  ASSERT_EQ(stat(SeedPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(Rows("PRAGMA journal_mode"), std::vector<std::string>{"delete"});
  // Bytes 18 and 19 of an SQLite header are the write and read versions: 1 means rollback journal
  // and 2 means WAL.
  EXPECT_EQ(ReadFileBytes(SeedPath()).substr(18, 2), std::string("\x01\x01", 2)) << "not WAL";
}

TEST_F(SeedTest, CarriesEveryTableAndColumnSpelledExactly) {
  std::set<std::string> tables;
  for (const auto& row : Rows("SELECT name FROM sqlite_master WHERE type='table'")) tables.insert(row);
  // Only the presence of the listed names is checked; extra tables or columns in the seed pass.
  for (const auto& [table, columns] : kTables) {
    ASSERT_TRUE(tables.count(table)) << table;
    const auto have = Columns(table);
    for (const auto& column : columns) EXPECT_TRUE(have.count(column)) << table << "." << column;
  }
  // These differ from listed names by case alone: the list has tWindows, IDAPP, Fontstyle and
  // FontStyle in those tables. Finding one of them would mean the seed had changed its spelling.
  EXPECT_FALSE(tables.count("TWindows"));
  EXPECT_FALSE(Columns("TTemplates").count("IDApp"));
  EXPECT_FALSE(Columns("TEditorExtraSetts").count("FontStyle"));
  EXPECT_FALSE(Columns("TEditorTypes").count("Fontstyle"));
}

// SQLite's own tables are walked too. An AUTOINCREMENT key would therefore fail here, since it
// adds sqlite_sequence, whose columns have no type.
TEST_F(SeedTest, EveryTableFollowsTheSchemaRules) {
  for (const auto& table : Rows("SELECT name FROM sqlite_master WHERE type='table'")) {
    EXPECT_EQ(table.find("Model"), std::string::npos) << table;
    int keys = 0;
    for (const auto& [name, column] : Columns(table)) {
      EXPECT_TRUE(column.type == "INTEGER" || column.type == "TEXT") << table << "." << name;
      // An insert may name just some columns, and one left out must then have a default if it
      // refuses NULL.
      EXPECT_TRUE(!column.notNull || column.hasDefault) << table << "." << name;
      if (column.pk) {
        ++keys;
        EXPECT_EQ(column.type, "INTEGER") << table << "." << name;
      }
    }
    // Counting columns catches both a missing key, 0, and a composite one, 2 or more.
    EXPECT_EQ(keys, 1) << table;
  }
}

TEST_F(SeedTest, RowsAreOnlyTheVersionTheRegistryAndNoKey) {
  // Comparing the whole list makes an extra row fail as well, such as a stored MagicNumber, which
  // would give every copy of the seed the same automatic key.
  EXPECT_EQ(Rows("SELECT GlobalName, GlobalValue, GlobalEncrypt, GlobalFormat FROM TGlobalSettings ORDER BY GlobalName"),
            (std::vector<std::string>{"DataBaseVersion|1.0.10|0|2", "UsesPassword|0|0|0"}));
  EXPECT_EQ(Rows("SELECT TableName, FieldName FROM TEncryptedTables JOIN TEncryptedFields ON IDEncTable=IDTable "
                 "ORDER BY TableName"),
            (std::vector<std::string>{"TProxies|ProxyPass", "TServers|ServerPass"}));
  // Registered columns hold text and the seed leaves them empty.
  EXPECT_EQ(Columns("TServers")["ServerPass"].type, "TEXT");
  EXPECT_EQ(Columns("TProxies")["ProxyPass"].type, "TEXT");
  EXPECT_EQ(Rows("SELECT count(*) FROM TApplications"), std::vector<std::string>{"0"});
  for (const char* table : {"TServers", "TProxies", "TEditorLangs", "TEditorConfig", "TSnippets", "TTemplates"}) {
    CppSQLite3Buffer sql;
    // %w doubles any double quote in the name, and the format string supplies the quotes around
    // it.
    EXPECT_EQ(db.execScalar(sql.format("SELECT count(*) FROM \"%w\"", table)), 0) << table;
  }
}

}  // namespace
