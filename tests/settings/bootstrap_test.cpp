/*
 * Drives SettingsHelper::Init against real database files and checks what the start leaves behind.
 * A missing or empty user file is filled from the seed, the application is registered in
 * TApplications, and an older file is upgraded from the seed's structure and rows. The migrations
 * counter shows whether a start called for an application data update. Results are mostly read
 * back through the sqlite3 shell, so they reflect the file and not the helper's memory. The
 * upgrade tests share a fixture that builds an old profile and a richer, read-only seed.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Krypto/AutoKeyRandom.h"
#include "Krypto/Encrypter2.h"
#include "SettingsNames.h"
#include "SettingsTestSupport.h"

namespace {

using namespace gf::test;

// Returns the permission bits, including set-id and sticky, or -1 when the file cannot be
// examined, so a missing file can never match an expected mode.
int Mode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Gives one line per registered application, so comparing with a single line also proves there is
// exactly one registration. The last four digits are the UsesCommon flags in the order selected.
std::string AppRow(const std::string& db) {
  return Sql(db, "SELECT AppName||'|'||AppVersion||'|'||UsesCommonEditor||UsesCommonServers||"
                 "UsesCommonProxies||UsesCommonTemplates FROM TApplications");
}

std::string ModelTables(const std::string& db) {
  return Sql(db, "SELECT count(*) FROM sqlite_master WHERE name LIKE '%Model'");
}

// A minimal settings type, enough to ask GetInfo for an object without involving a real table.
class DummyTable : public SettsBase {
 public:
  static int GetSettingsType() { return 99; }
};

TEST(DatabaseVersions, CompareBySegments) {
  // Segments compare as numbers, so 1.0.10 is above 1.0.9 and 010 equals 10. When one version is
  // the start of the other, the shorter is lower, as with 1.0 and 1.0.0. A segment that is not a
  // number ranks below 10 here.
  const struct {
    const char* first;
    const char* second;
    int sign;
  } cases[] = {
      {"1.0.10", "1.0.9", 1}, {"1.0.10", "1.0.10", 0}, {"1.0.10", "1.0.2", 1},
      {"1.0.10", "", 1},      {"", "1.0", -1},         {"1.0", "1.0.0", -1},
      {"1.0.10", "1.1", -1},  {"1.0.10", "2", -1},     {"1.0.10", "1.0.x", 1},
      {"1.0.010", "1.0.10", 0}, {"1.0.10", "1.0.10.1", -1},
  };
  for (const auto& c : cases) {
    const int got = CompareDatabaseVersions(c.first, c.second);
    // Only the sign of the result matters: 5 becomes 1 - 0 = 1, -5 becomes 0 - 1 = -1, and 0 stays
    // 0.
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.first << " vs " << c.second;
  }
}

TEST(Bootstrap, AFreshProfileIsSeededAndRegistered) {
  TempDir dir;
  // Neither folder in this path exists yet, so Init has to create both before it can copy the
  // seed.
  const std::string db = dir.file("Quillfern Software/Common/SharedSettings.qfs");
  TestSettingsHelper helper;
  DummyTable* table = nullptr;
  EXPECT_FALSE(helper.GetInfo(table));
  ASSERT_TRUE(InitProfile(helper, db)) << helper.GetLastError();
  EXPECT_EQ(helper.GetLastError(), "");
  EXPECT_EQ(Mode(db), 0600);
  EXPECT_EQ(AppRow(db), "Glintforge|1.0|1111");
  EXPECT_EQ(std::to_string(helper.GetIDApp()), Sql(db, "SELECT IDApp FROM TApplications"));
  EXPECT_EQ(helper.migrations, 1);
  EXPECT_EQ(ModelTables(db), "0");
  EXPECT_TRUE(helper.Clear());
  EXPECT_TRUE(InitProfile(helper, db));  // a second Init does nothing
  EXPECT_EQ(helper.migrations, 1);

  ASSERT_TRUE(helper.GetInfo(table));
  // A second request must hand out the same object, not a new one for the same type.
  DummyTable* again = nullptr;
  ASSERT_TRUE(helper.GetInfo(again));
  EXPECT_EQ(table, again);
  EXPECT_EQ(table->GetIDApp(), helper.GetIDApp());
  helper.Done();
  EXPECT_FALSE(helper.GetInfo(again));

  // A new helper on the same file finds the application at the same version, so it neither
  // migrates nor registers it again.
  TestSettingsHelper second;
  ASSERT_TRUE(InitProfile(second, db));
  EXPECT_EQ(second.migrations, 0);
  EXPECT_EQ(AppRow(db), "Glintforge|1.0|1111");
}

TEST(Bootstrap, AnEmptyFileIsReplacedByTheSeed) {
  TempDir dir;
  const std::string db = dir.file("SharedSettings.qfs");
  WriteFileBytes(db, "");
  TestSettingsHelper helper;
  ASSERT_TRUE(InitProfile(helper, db)) << helper.GetLastError();
  EXPECT_EQ(AppRow(db), "Glintforge|1.0|1111");
  EXPECT_EQ(Mode(db), 0600);
}

TEST(Bootstrap, ModelTablesOfTheSeedAreDroppedFromANewProfile) {
  TempDir dir;
  const std::string seed = CopySeed(dir, "seed.qfs");
  // The shipped name pattern ends in Model; such a table steers an upgrade and has no place in a
  // user's file, even when the whole seed is copied.
  Sql(seed, "CREATE TABLE TServersModel(IDServer INTEGER PRIMARY KEY, Overwrite INTEGER, Remove INTEGER);");
  TestSettingsHelper helper;
  ASSERT_TRUE(helper.Init("Glintforge", "1.0", dir.file("user.qfs"), seed));
  EXPECT_EQ(ModelTables(dir.file("user.qfs")), "0");
}

TEST(Bootstrap, ApplicationVersionsCompareAsText) {
  // The versions are compared character by character, unlike the database versions above. "9.0" to
  // "10.0" therefore counts as no upgrade, since '9' sorts after '1', while "1.0" is below "1.0.1"
  // because it is its beginning.
  const struct {
    const char* stored;
    const char* passed;
    int migrations;
  } cases[] = {{"1.0", "1.0.1", 1}, {"1.0", "1.0", 0}, {"9.0", "10.0", 0}, {"0.9", "1.0", 1}};
  for (const auto& c : cases) {
    TempDir dir;
    const std::string db = CopySeed(dir);
    Sql(db, std::string("INSERT INTO TApplications(AppName, AppVersion) VALUES('Glintforge','") + c.stored + "')");
    TestSettingsHelper helper;
    ASSERT_TRUE(helper.Init("Glintforge", c.passed, db, SeedPath()));
    EXPECT_EQ(helper.migrations, c.migrations) << c.stored << " -> " << c.passed;
  }
}

TEST(Bootstrap, FailuresSayWhatWentWrong) {
  TempDir dir;
  WriteFileBytes(dir.file("a-file"), "x");
  // A valid database without any settings tables: Init must fail on it, and the expected message
  // is empty.
  Sql(dir.file("plain.db"), "CREATE TABLE t(a);");
  const std::string noApps = CopySeed(dir, "noapps.qfs");
  Sql(noApps, "DROP TABLE TApplications;");
  const std::string refusing = CopySeed(dir, "refusing.qfs");
  // The trigger aborts every insert into TApplications, so the file opens normally and only the
  // registration step fails.
  Sql(refusing, "CREATE TRIGGER refuse BEFORE INSERT ON TApplications BEGIN SELECT RAISE(ABORT,'no'); END;");
  const std::string garbage = dir.file("garbage.qfs");
  WriteFileBytes(garbage, std::string(4096, 'x'));
  const std::string truncated = CopySeed(dir, "truncated.qfs");
  // Cutting the copy keeps its valid header but loses later pages, so SQLite reports a malformed
  // image here and not, as for the garbage file, that it is no database.
  ASSERT_EQ(::truncate(truncated.c_str(), 20000), 0);
  const std::string old = CopySeed(dir, "old.qfs");
  // The lower version makes Init turn to the seed for an upgrade, which is how the missing seed in
  // the last case comes to light.
  Sql(old, "UPDATE TGlobalSettings SET GlobalValue='1.0.9' WHERE GlobalName='DataBaseVersion'");

  const struct {
    std::string db;
    std::string seed;
    std::string error;
  } cases[] = {
      {dir.file("new.qfs"), dir.file("no-seed.qfs"), "Failed to copy the seed database to the target directory."},
      {dir.file("a-file/sub/x.qfs"), SeedPath(), "Failed to create the directory for the settings database."},
      {dir.file("plain.db"), SeedPath(), ""},
      {garbage, SeedPath(), "Failed to open the settings database: file is not a database."},
      {truncated, SeedPath(), "Failed to open the settings database: database disk image is malformed."},
      {noApps, SeedPath(), "Failed to work with the settings database, because a system table is missing."},
      {refusing, SeedPath(), "Failed to register the application in the settings database."},
      {old, dir.file("no-seed.qfs"), "Failed to open the seed database for reading."},
  };
  for (const auto& c : cases) {
    TestSettingsHelper helper;
    EXPECT_FALSE(helper.Init("Glintforge", "1.0", c.db, c.seed)) << c.db;
    EXPECT_EQ(helper.GetLastError(), c.error) << c.db;
    // A failed start must leave the helper unusable: Clear and GetInfo both refuse.
    EXPECT_FALSE(helper.Clear());
    DummyTable* table = nullptr;
    EXPECT_FALSE(helper.GetInfo(table));
  }
}

TEST(Bootstrap, ProcessesStartingTogetherShareOneSeedCopyAndOneRegistration) {
  for (int round = 0; round < 3; ++round) {
    TempDir dir;
    const std::string db = dir.file("Common/SharedSettings.qfs");
    std::vector<std::thread> starters;
    // Each thread writes only its own element, so no lock is needed. A -1 left over means the
    // thread stored nothing and -2 that Init failed.
    std::vector<int> results(4, -1);
    for (int i = 0; i < 4; ++i) {
      starters.emplace_back([&, i] {
        // Every thread has its own helper, and so its own connection. The long busy timeout lets a
        // thread wait for the others' locks instead of failing on them.
        TestSettingsHelper helper(20000);
        results[i] = InitProfile(helper, db) ? helper.GetIDApp() : -2;
      });
    }
    for (auto& t : starters) t.join();
    // Two registrations would give a list such as "1,2", which no single id can equal, so this
    // checks both that one row exists and that all threads got its id.
    const std::string id = Sql(db, "SELECT group_concat(IDApp) FROM TApplications WHERE AppName='Glintforge'");
    for (int r : results) EXPECT_EQ(std::to_string(r), id) << "round " << round;
    EXPECT_EQ(Sql(db, "SELECT count(*) FROM TGlobalSettings WHERE GlobalName='MagicNumber'"), "1");
  }
}

// Builds a profile marked as version 1.0.9 and a seed that differs from it in columns, rows,
// tables and globals. Each test gets fresh copies.
class UpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    user = CopySeed(dir, "user.qfs");
    {
      // The inner scope ends the helper, and with it its connection, before the shell changes the
      // file.
      TestSettingsHelper first;
      ASSERT_TRUE(InitProfile(first, user));
    }
    magic = Sql(user, "SELECT GlobalValue FROM TGlobalSettings WHERE GlobalName='MagicNumber'");
    // The upper-case column name checks that columns are matched without regard to case. Server 1
    // also exists in the seed with other values, 3 is marked there for removal, and 4 is known
    // only to the user.
    Sql(user,
        "UPDATE TGlobalSettings SET GlobalValue='1.0.9' WHERE GlobalName='DataBaseVersion';"
        "ALTER TABLE TServers RENAME COLUMN comment TO COMMENT;"
        "INSERT INTO TServers(IDServer, IDApp, ServerName, COMMENT) VALUES"
        " (1,1,'old one','c1'), (3,1,'to remove','c3'), (4,1,'mine','c4');"
        "INSERT INTO TRecentProjects(IDProject, IDApp, ProjectName) VALUES (7,1,'kept');");

    ASSERT_EQ(mkdir(dir.file("ro").c_str(), 0755), 0);
    seed = CopySeed(dir, "ro/seed.qfs");
    // The seed's own key is its password "nope" (UsesPassword 1 below).
    const std::string seedPass = CEncrypter2("nope").Encrypt("plainpass");
    // In TServersModel, (1,1,0) asks for row 1 to be overwritten and (3,0,1) for row 3 to be
    // removed. Server 2 has no model row and is simply new. The globals include a foreign key, key
    // seed and password flag that must not reach the profile.
    Sql(seed,
        "ALTER TABLE TRecentProjects ADD COLUMN Note TEXT DEFAULT 'it''s';"
        "ALTER TABLE TServers ADD COLUMN Region TEXT DEFAULT 'eu';"
        "INSERT INTO TServers(IDServer, IDApp, ServerName, Region, comment) VALUES"
        " (1,1,'new one','us','s1'), (3,1,'seed three','us','s3');"
        "INSERT INTO TServers(IDServer, IDApp, ServerName, ServerPass) VALUES (2,1,'brand new','" + seedPass + "');"
        "CREATE TABLE TServersModel(IDServer INTEGER PRIMARY KEY, Overwrite INTEGER, Remove INTEGER);"
        "INSERT INTO TServersModel VALUES (1,1,0), (3,0,1);"
        "CREATE TABLE TBrandNew(IDThing INTEGER PRIMARY KEY, Name TEXT);"
        "INSERT INTO TBrandNew VALUES (1,'thing');"
        "INSERT INTO TGlobalSettings(GlobalName, GlobalValue, GlobalFormat) VALUES"
        " ('SomeGlobal','x',2), ('MagicNumber','42',0), ('EncryptionKey','nope',2);"
        "UPDATE TGlobalSettings SET GlobalValue='1' WHERE GlobalName='UsesPassword';");
    ASSERT_EQ(chmod(seed.c_str(), 0444), 0);
    // Without write permission on the folder, an ordinary user cannot create a journal beside the
    // seed, so the upgrade has to manage with reading alone.
    ASSERT_EQ(chmod(dir.file("ro").c_str(), 0555), 0);
    // Taken after the last change to the seed, so any later difference means the upgrade wrote to
    // it.
    seedBytes = ReadFileBytes(seed);
  }
  TempDir dir;
  std::string user;
  std::string seed;
  std::string magic;
  std::string seedBytes;
};

TEST_F(UpgradeTest, AnOlderFileTakesTheSeedsColumnsRowsAndModelDecisions) {
  TestSettingsHelper helper;
  ASSERT_TRUE(helper.Init("Glintforge", "1.0", user, seed)) << helper.GetLastError();
  // The application version is 1.0 on both sides, so here the older database version alone calls
  // for the migration.
  EXPECT_EQ(helper.migrations, 1);
  EXPECT_EQ(Sql(user, "SELECT GlobalValue FROM TGlobalSettings WHERE GlobalName='DataBaseVersion'"), "1.0.10");

  // The added column carries the seed's default itself, not a quoted copy.
  EXPECT_EQ(Sql(user, "SELECT dflt_value FROM pragma_table_info('TRecentProjects') WHERE name='Note'"), "'it''s'");
  Sql(user, "INSERT INTO TRecentProjects(IDProject, IDApp, ProjectName) VALUES (8,1,'later')");
  // Row 7 was there before the column and row 8 came after it; both must read the default as it's.
  EXPECT_EQ(Sql(user, "SELECT group_concat(Note, '/') FROM TRecentProjects"), "it's/it's");

  // Row 1 takes the seed's values, 2 is added, 3 is gone, and 4 keeps its data and gains the
  // default region. A NULL in any part would make the whole row's text NULL and drop it from the
  // list, so the empty comment of row 2 must be an empty string.
  EXPECT_EQ(Sql(user, "SELECT group_concat(IDServer||':'||ServerName||':'||Region||':'||COMMENT, ' ') FROM TServers ORDER BY IDServer"),
            "1:new one:us:s1 2:brand new:eu: 4:mine:eu:c4");
  EXPECT_EQ(Sql(user, "SELECT count(*) FROM pragma_table_info('TServers') WHERE lower(name)='comment'"), "1");

  // The seed's enciphered value is read with the seed's key and stored with the profile's.
  SharedSettsDB* db = helper.Database();
  ASSERT_TRUE(db->ExecQuery(sdb::TServers, "SELECT * FROM TServers WHERE IDServer=2"));
  EXPECT_EQ(db->GetStringFieldQuery(sdb::ServerPass, ""), "plainpass");
  db->FinalizeQuery();
  // The expected text is computed from the magic number saved in SetUp, so it matches only if the
  // value was enciphered again under the profile's own key. The number is parsed wide and then
  // narrowed to 32 bits.
  EXPECT_EQ(Sql(user, "SELECT ServerPass FROM TServers WHERE IDServer=2"),
            CEncrypter2(AutoKeyFromSeed(static_cast<uint32_t>(std::stoll(magic)))).Encrypt("plainpass"));

  EXPECT_EQ(Sql(user, "SELECT Name FROM TBrandNew"), "thing");
  EXPECT_EQ(ModelTables(user), "0");
  // Globals merge by name; the key, its seed and the password stay the profile's own.
  EXPECT_EQ(Sql(user, "SELECT GlobalName||'='||GlobalValue FROM TGlobalSettings WHERE GlobalName IN "
                      "('SomeGlobal','MagicNumber','UsesPassword','EncryptionKey','DataBaseVersion') ORDER BY GlobalName"),
            "DataBaseVersion=1.0.10\nMagicNumber=" + magic + "\nSomeGlobal=x\nUsesPassword=0");

  EXPECT_EQ(ReadFileBytes(seed), seedBytes);
  TestSettingsHelper next;
  ASSERT_TRUE(next.Init("Glintforge", "1.0", user, seed));
  EXPECT_EQ(next.migrations, 0);
  EXPECT_EQ(ReadFileBytes(seed), seedBytes);
}

TEST_F(UpgradeTest, ASeedColumnThatCannotBeAddedFailsTheStart) {
  // The folder has to be writable as well as the file, because the shell creates its journal there
  // when it changes the seed.
  ASSERT_EQ(chmod(dir.file("ro").c_str(), 0755), 0);
  ASSERT_EQ(chmod(seed.c_str(), 0644), 0);
  Sql(seed, "CREATE TABLE TExtra2(IDX INTEGER PRIMARY KEY);"
            "ALTER TABLE TRecentFiles ADD COLUMN Must TEXT;");
  // SQLite will not declare NOT NULL without a default in ALTER: rebuild the table.
  Sql(seed, "DROP TABLE TConfirmations;"
            "CREATE TABLE TConfirmations(IDConfirmation INTEGER PRIMARY KEY, IDApp INTEGER, Target TEXT, Type INTEGER, Strict TEXT NOT NULL);");
  TestSettingsHelper helper;
  EXPECT_FALSE(helper.Init("Glintforge", "1.0", user, seed));
  EXPECT_EQ(helper.GetLastError(),
            "Failed to alter a table in the settings database using a structure read from the seed database.");
  EXPECT_FALSE(helper.Clear());
  // Tables before the failing one were upgraded, yet the file still says
  // it is old: the next start runs every step again.
  EXPECT_EQ(Sql(user, "SELECT count(*) FROM sqlite_master WHERE name='TBrandNew'"), "1");
  EXPECT_EQ(Sql(user, "SELECT GlobalValue FROM TGlobalSettings WHERE GlobalName='DataBaseVersion'"), "1.0.9");

  TestSettingsHelper later;
  // This start uses the built seed, which lacks the impossible column. The version left at 1.0.9
  // makes the upgrade run again over the half-upgraded file, and it must now complete.
  ASSERT_TRUE(later.Init("Glintforge", "1.0", user, SeedPath())) << later.GetLastError();
  EXPECT_EQ(later.migrations, 1);
  EXPECT_EQ(Sql(user, "SELECT GlobalValue FROM TGlobalSettings WHERE GlobalName='DataBaseVersion'"), "1.0.10");
}

}  // namespace
