/*
 * Tests the settings database through its calls while a helper reads and changes the same file by
 * path, to see what is really stored. Each test works on its own copy of the seed. The tests
 * follow a file from its opening, where the key is rebuilt from a stored number, through writes
 * that encipher registered columns and reads that decipher them, to setting, removing and
 * resetting a password. Failures are judged by the return value, the logged text and the state
 * left in the file.
 */
#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Krypto/AutoKeyRandom.h"
#include "Krypto/Encrypter2.h"
#include "SettingsNames.h"
#include "SettingsTestSupport.h"

namespace {

using namespace gf::test;

class SettingsDbTest : public ::testing::Test {
 protected:
  void SetUp() override { path = CopySeed(dir); }
  TempDir dir;
  std::string path;
};

// What the file keeps for the automatic key is a number under MagicNumber, and the key is computed
// from it at each opening. A second row or a new number would lose the values enciphered before.
TEST_F(SettingsDbTest, OpeningCreatesTheKeySeedOnceAndRebuildsTheSameKey) {
  std::string key;
  {
    // This object ends with the inner scope, so the later one can get the key only from the file.
    RecordingDB db;
    ASSERT_TRUE(db.Init(path));
    key = db.GetDbPassword();
  }
  const std::string magic = Sql(path, "SELECT GlobalValue FROM TGlobalSettings WHERE GlobalName='MagicNumber'");
  ASSERT_FALSE(magic.empty());
  // The number is read as 64 bits and cut to 32, so text above the int range still works:
  // '4294967295' gives the largest uint32_t.
  EXPECT_EQ(key, AutoKeyFromSeed(static_cast<uint32_t>(std::stoll(magic))));
  RecordingDB again;
  ASSERT_TRUE(again.Init(path));
  EXPECT_EQ(again.GetDbPassword(), key);
  EXPECT_EQ(Sql(path, "SELECT count(*) FROM TGlobalSettings WHERE GlobalName='MagicNumber'"), "1");
}

// Two ways to fail: a path whose folder does not exist, and a good SQLite file without the
// expected tables.
TEST_F(SettingsDbTest, FilesThatCannotServe) {
  RecordingDB missing;
  EXPECT_FALSE(missing.Init(dir.file("no/such/folder/x.qfs")));
  EXPECT_TRUE(missing.Logged("Failed to open database file: " + dir.file("no/such/folder/x.qfs") + "\n"));
  EXPECT_EQ(missing.GetDbPassword(), "");

  Sql(dir.file("plain.db"), "CREATE TABLE t(a);");
  RecordingDB plain;
  EXPECT_FALSE(plain.Init(dir.file("plain.db")));
  // Comparing the whole log shows that the opening stops at the first missing table with a single
  // message.
  EXPECT_EQ(plain.Log(), std::vector<std::string>{"Table TEncryptedFields not found"});
}

// A number that cannot be read must not be taken for one that is absent. A new key written in its
// place would leave every enciphered value in the file unreadable.
TEST_F(SettingsDbTest, UnreadableGlobalsFailTheOpeningInsteadOfMakingANewKey) {
  { RecordingDB first; ASSERT_TRUE(first.Init(path)); }
  const std::string magic = Sql(path, "SELECT GlobalValue FROM TGlobalSettings WHERE GlobalName='MagicNumber'");
  {
    LockHolder lock(path);
    ASSERT_TRUE(lock.Held());
    RecordingDB db(100);
    EXPECT_FALSE(db.Init(path));
    EXPECT_EQ(db.GetDbPassword(), "");
  }
  // The inner scope has ended the lock holder by now; this query needs the file too.
  EXPECT_EQ(Sql(path, "SELECT GlobalValue FROM TGlobalSettings WHERE GlobalName='MagicNumber'"), magic);
}

TEST_F(SettingsDbTest, RegisteredColumnsAreEncipheredInTheFileAndDecipheredByTable) {
  RecordingDB db;
  ASSERT_TRUE(db.Init(path));
  ASSERT_TRUE(db.InsertIntoTable(sdb::TServers, {sdb::IDServer, sdb::ServerName, sdb::ServerPass},
                                 {"5", "it's mine", "hunter2"}));
  // The expected text is computed with a separate cipher object, which works because the same key
  // and text always give the same cipher text here.
  const CEncrypter2 cipher(db.GetDbPassword());
  EXPECT_EQ(Sql(path, "SELECT ServerName || '|' || ServerPass FROM TServers WHERE IDServer=5"),
            "it's mine|" + cipher.Encrypt("hunter2"));

  // Naming the table with the query is what lets the reads below find out which columns are
  // registered and decipher them.
  ASSERT_TRUE(db.ExecQuery(sdb::TServers, "SELECT * FROM TServers WHERE IDServer=5"));
  EXPECT_EQ(db.GetStringFieldQuery(sdb::ServerPass, "d"), "hunter2");
  EXPECT_EQ(db.GetStringFieldQuery(sdb::ServerName, "d"), "it's mine");
  // The exception for an unknown column stays inside the call: the caller gets the default and the
  // log gets the reason.
  EXPECT_EQ(db.GetStringFieldQuery("NoSuchColumn", "dflt"), "dflt");
  EXPECT_TRUE(db.Logged("Exception in GetStringFieldQuery: NoSuchColumn\nCPPSQLITE_ERROR[1000]: Invalid field name requested\n"));
  EXPECT_EQ(db.GetIntFieldQuery(sdb::IDServer, -1), 5);
  EXPECT_EQ(db.GetIntFieldQuery(sdb::port, -7), -7);  // NULL

  // Without the table nothing is deciphered.
  ASSERT_TRUE(db.ExecQuery("SELECT * FROM TServers WHERE IDServer=5"));
  EXPECT_EQ(db.GetStringFieldQuery(sdb::ServerPass, "d"), cipher.Encrypt("hunter2"));
  // The query is still the one run without a table; naming the table for a single read is enough
  // to decipher it.
  EXPECT_EQ(db.GetStringFieldQueryFromTable(sdb::TServers, sdb::ServerPass, "d"), "hunter2");

  // NULL yields the caller's default as it is.
  ASSERT_TRUE(db.UpdateTable(sdb::TServers, {sdb::ServerName}, {"n"}, "IDServer=5"));
  // An unfinished cursor keeps a read lock on the file, which would stop the outside update below
  // from committing.
  db.FinalizeQuery();
  Sql(path, "UPDATE TServers SET ServerPass=NULL");
  ASSERT_TRUE(db.ExecQuery(sdb::TServers, "SELECT * FROM TServers"));
  // This default is shaped like cipher text and comes back unchanged, so a default does not pass
  // through the cipher.
  EXPECT_EQ(db.GetStringFieldQuery(sdb::ServerPass, "EktHTZudJmc="), "EktHTZudJmc=");
  // These reads go through the caller's cursor instead of the one the object keeps, with the same
  // handling of NULL.
  CppSQLite3Query own;
  ASSERT_TRUE(db.ExecAndReturnQuery("SELECT * FROM TServers", own));
  EXPECT_EQ(db.GetStringFieldUsingQuery(own, sdb::TServers, sdb::ServerPass, "x"), "x");
  EXPECT_EQ(db.GetStringFieldUsingQuery(own, sdb::TServers, sdb::ServerName, "x"), "n");
  db.FinalizeQuery();
  EXPECT_TRUE(db.EndOfQuery());
  // With no query at all the result is an empty string, not the default that a NULL or an unknown
  // column gives.
  EXPECT_EQ(db.GetStringFieldQuery(sdb::ServerName, "d"), "");
}

// Quoted as an identifier, the whole text becomes the name of one table or column that does not
// exist. The statement then fails to compile, and the DROP inside it never runs.
TEST_F(SettingsDbTest, NamesFromCallersAreQuotedAsIdentifiers) {
  RecordingDB db;
  ASSERT_TRUE(db.Init(path));
  EXPECT_FALSE(db.InsertIntoTable("TServers (IDServer) VALUES (1); DROP TABLE TApplications; --",
                                  {sdb::IDServer}, {"1"}));
  EXPECT_FALSE(db.UpdateTable(sdb::TServers, {"ServerName=1; DROP TABLE TApplications; --"}, {"x"},
                              "1=1"));
  db.EmptyTable("TServers; DROP TABLE TApplications");
  EXPECT_EQ(Sql(path, "SELECT count(*) FROM sqlite_master WHERE name='TApplications'"), "1");
  // Inside a quoted identifier two double quotes stand for one, so the table is called odd "name".
  Sql(path, "CREATE TABLE \"odd \"\"name\"\"\" (\"a b\" TEXT)");
  EXPECT_TRUE(db.InsertIntoTable("odd \"name\"", {"a b"}, {"v"}));
  EXPECT_EQ(Sql(path, "SELECT \"a b\" FROM \"odd \"\"name\"\"\""), "v");
  // Two columns with one value are refused.
  EXPECT_FALSE(db.InsertIntoTable(sdb::TServers, {"a", "b"}, {"1"}));
}

TEST_F(SettingsDbTest, ScalarsAndErrorsGiveDefaults) {
  RecordingDB db;
  ASSERT_TRUE(db.Init(path));
  // TServers is empty in the seed, so the scalar query has no row. The wrapper throws, and the
  // method logs the error and returns 17.
  EXPECT_EQ(db.ExecScalar("SELECT IDServer FROM TServers", 17), 17);
  EXPECT_TRUE(db.Logged("Exception in execScalar: SELECT IDServer FROM TServers\nCPPSQLITE_ERROR[1000]: Invalid scalar query\n"));
  EXPECT_EQ(db.GetLastErrorCode(), 1000);
  EXPECT_FALSE(db.ExecDML("INSERT INTO Nowhere VALUES(1)"));
  EXPECT_TRUE(db.Logged("Exception in ExecDML: INSERT INTO Nowhere VALUES(1)\nSQLITE_ERROR[1]: no such table: Nowhere\n"));
  EXPECT_FALSE(db.ExecQuery("SELEC 1"));
  // Nothing follows the code because a statement that fails to compile carries no detail, unlike
  // the failed ExecDML above.
  EXPECT_TRUE(db.Logged("Exception in query: SELEC 1\nSQLITE_ERROR[1]: \n"));
  // A failed query leaves no cursor behind, so a loop on EndOfQuery does not start and the field
  // calls return 0 or an empty string.
  EXPECT_TRUE(db.EndOfQuery());
  EXPECT_EQ(db.NumFieldsQuery(), 0);
  EXPECT_EQ(db.GetFieldNameQuery(0), "");
  ASSERT_TRUE(db.ExecQuery("SELECT 1 AS one"));
  EXPECT_EQ(db.GetFieldNameQuery(3), "");
  EXPECT_TRUE(db.Logged("Exception in GetFieldNameQuery: 3\n"));
  // A text holding '%' is SQL, never a format.
  EXPECT_TRUE(db.ExecDML("UPDATE TServers SET comment='100%s %n %d' WHERE 0"));
  // An object that was never opened answers with -1 or false, and no exception reaches the caller.
  RecordingDB closed;
  EXPECT_EQ(closed.LastRowId(), -1);
  EXPECT_FALSE(closed.ExecDML("SELECT 1"));
}

TEST_F(SettingsDbTest, GlobalSettingsWriteWhatChanged) {
  RecordingDB db;
  ASSERT_TRUE(db.Init(path));
  ASSERT_TRUE(db.SetGlobalSetting("Colour", "blue", false, DT_STRING));
  // The parts are cipher flag, value and type. DT_STRING is stored as 2, and the overload taking
  // an int stores 0.
  EXPECT_EQ(Sql(path, "SELECT GlobalEncrypt||'|'||GlobalValue||'|'||GlobalFormat FROM TGlobalSettings WHERE GlobalName='Colour'"),
            "0|blue|2");

  // The same value writes nothing: an outside change survives.
  Sql(path, "UPDATE TGlobalSettings SET GlobalValue='outside' WHERE GlobalName='Colour'");
  // The new value is compared with what the object remembers, not with the file, which by now
  // holds 'outside'.
  ASSERT_TRUE(db.SetGlobalSetting("Colour", "blue", false, DT_STRING));
  EXPECT_EQ(Sql(path, "SELECT GlobalValue FROM TGlobalSettings WHERE GlobalName='Colour'"), "outside");

  // A change of cipher flag or type writes all three columns.
  ASSERT_TRUE(db.SetGlobalSetting("Colour", "blue", true, DT_STRING));
  const std::string row = Sql(path, "SELECT GlobalEncrypt||'|'||GlobalValue||'|'||GlobalFormat FROM TGlobalSettings WHERE GlobalName='Colour'");
  // The key differs from copy to copy, so the cipher text has no fixed value to compare. The test
  // checks the flag, the type and that the plain text is gone.
  EXPECT_EQ(row.substr(0, 2), "1|");
  EXPECT_NE(row.find("|2"), std::string::npos);
  EXPECT_EQ(row.find("blue"), std::string::npos);
  ASSERT_TRUE(db.SetGlobalSetting("Colour", 12, false));
  EXPECT_EQ(Sql(path, "SELECT GlobalEncrypt||'|'||GlobalValue||'|'||GlobalFormat FROM TGlobalSettings WHERE GlobalName='Colour'"),
            "0|12|0");
  EXPECT_EQ(db.GetGlobalSettingAsInt("Colour", -1), 12);
  ASSERT_TRUE(db.SetGlobalSetting("Colour", "  31 apples", false, DT_STRING));
  // Leading blanks are skipped and reading stops at the first character that is not a digit, which
  // gives 31.
  EXPECT_EQ(db.GetGlobalSettingAsInt("Colour", -1), 31);
  EXPECT_EQ(db.GetGlobalSettingAsInt("Missing", -1), -1);
  EXPECT_EQ(db.GetGlobalSettingAsString("Missing", "dflt"), "dflt");

  // An enciphered row reads back plain from a fresh object.
  ASSERT_TRUE(db.SetGlobalSetting("Secret", "s3cr3t", true, DT_STRING));
  RecordingDB other;
  ASSERT_TRUE(other.Init(path));
  // The second object has to find the cipher flag in the row and rebuild the same key to get this
  // text.
  EXPECT_EQ(other.GetGlobalSettingAsString("Secret", ""), "s3cr3t");
}

// UsesPassword says 1 but no key is stored. The opening falls back to the automatic key and writes
// the flag back to 0, so the file agrees with the key in use.
TEST_F(SettingsDbTest, UsesPasswordWithoutAKeyIsRepaired) {
  // A fixed number makes the key predictable, so the literals below pin down both the key
  // derivation and the cipher. If either changed, existing files could no longer be read.
  Sql(path, "INSERT INTO TGlobalSettings(GlobalEncrypt,GlobalName,GlobalValue,GlobalFormat) VALUES(0,'MagicNumber','1700000000',0);"
            "UPDATE TGlobalSettings SET GlobalValue='1' WHERE GlobalName='UsesPassword';");
  RecordingDB db;
  ASSERT_TRUE(db.Init(path));
  EXPECT_EQ(db.GetDbPassword().substr(0, 8), "QL<#e2hi");
  EXPECT_EQ(Sql(path, "SELECT GlobalValue FROM TGlobalSettings WHERE GlobalName='UsesPassword'"), "0");
  ASSERT_TRUE(db.InsertIntoTable(sdb::TServers, {sdb::IDServer, sdb::ServerPass}, {"1", "hunter2"}));
  EXPECT_EQ(Sql(path, "SELECT ServerPass FROM TServers"), "vWJz6U9hhrQ=");
}

// Starts each test with three values enciphered under the automatic key in two tables, so a change
// of key has to reach beyond one table.
class PasswordTest : public SettingsDbTest {
 protected:
  void SetUp() override {
    // The base class sets path, so it has to run before Init.
    SettingsDbTest::SetUp();
    ASSERT_TRUE(db.Init(path));
    ASSERT_TRUE(db.InsertIntoTable(sdb::TServers, {sdb::IDServer, sdb::ServerPass}, {"1", "alpha"}));
    ASSERT_TRUE(db.InsertIntoTable(sdb::TServers, {sdb::IDServer, sdb::ServerPass}, {"2", "beta"}));
    ASSERT_TRUE(db.InsertIntoTable("TProxies", {"IDProxy", "ProxyPass"}, {"1", "gamma"}));
  }
  // Returns the servers by id and then the proxies, the order of plain. Naming the table deciphers
  // each value, and "?" would show a NULL.
  std::vector<std::string> Passwords(SharedSettsDB& from) {
    std::vector<std::string> out;
    from.ExecQuery(sdb::TServers, "SELECT * FROM TServers ORDER BY IDServer");
    for (; !from.EndOfQuery(); from.NextRowQuery()) out.push_back(from.GetStringFieldQuery(sdb::ServerPass, "?"));
    from.ExecQuery("TProxies", "SELECT * FROM TProxies");
    for (; !from.EndOfQuery(); from.NextRowQuery()) out.push_back(from.GetStringFieldQuery("ProxyPass", "?"));
    // Ends the read, so that the cursor does not hold the file while a test writes to it.
    from.FinalizeQuery();
    return out;
  }
  RecordingDB db;
  const std::vector<std::string> plain = {"alpha", "beta", "gamma"};
};

TEST_F(PasswordTest, SettingAndRemovingAPasswordReenciphersEveryRow) {
  const std::string autoKey = db.GetDbPassword();
  EXPECT_TRUE(db.SetDbPassword(autoKey));  // the key in use: nothing to do
  EXPECT_TRUE(db.SetDbPassword(""));       // no password set: nothing to do

  ASSERT_TRUE(db.SetDbPassword("correct horse"));
  EXPECT_EQ(db.GetDbPassword(), "correct horse");
  // The password itself serves as the key, so a cipher built from it gives exactly the stored
  // text.
  EXPECT_EQ(Sql(path, "SELECT ServerPass FROM TServers WHERE IDServer=1"),
            CEncrypter2("correct horse").Encrypt("alpha"));
  EXPECT_EQ(Passwords(db), plain);
  {
    // Init is given no password, so this object must have found it in the file.
    RecordingDB reopened;
    ASSERT_TRUE(reopened.Init(path));
    EXPECT_EQ(reopened.GetDbPassword(), "correct horse");
    EXPECT_EQ(Passwords(reopened), plain);
  }
  ASSERT_TRUE(db.SetDbPassword(""));
  // The number behind the automatic key stays in the file while a password is set, so removing the
  // password brings back the same key.
  EXPECT_EQ(db.GetDbPassword(), autoKey);
  RecordingDB reopened;
  ASSERT_TRUE(reopened.Init(path));
  EXPECT_EQ(Passwords(reopened), plain);
}

TEST_F(PasswordTest, AFailedChangeLeavesKeyAndRowsAsTheyWere) {
  // The proxies refuse updates: the change fails after the servers were re-enciphered.
  Sql(path, "CREATE TRIGGER refuse BEFORE UPDATE ON TProxies BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  RecordingDB broken;
  ASSERT_TRUE(broken.Init(path));
  const std::string before = Sql(path, "SELECT group_concat(ServerPass) FROM TServers");
  // RAISE(ABORT) undoes only the statement that failed. The server rows changed before it return
  // to their old text only if the whole change is one transaction.
  EXPECT_FALSE(broken.SetDbPassword("new password"));
  EXPECT_TRUE(broken.Logged("refused"));
  EXPECT_EQ(Sql(path, "SELECT group_concat(ServerPass) FROM TServers"), before);
  EXPECT_EQ(Sql(path, "SELECT GlobalValue FROM TGlobalSettings WHERE GlobalName='UsesPassword'"), "0");
  EXPECT_EQ(Sql(path, "SELECT count(*) FROM TGlobalSettings WHERE GlobalName='EncryptionKey'"), "0");
  // The remembered setting has to go back as well; otherwise the object would act on a password
  // that the file does not have.
  EXPECT_EQ(broken.GetGlobalSettingAsInt(sdb::UsesPassword, -1), 0);
  EXPECT_EQ(Passwords(broken), plain);

  LockHolder lock(path);
  ASSERT_TRUE(lock.Held());
  RecordingDB& fine = db;
  // A short wait makes the call below give up quickly, since the lock is not released until
  // afterwards.
  fine.SetBusyTimeout(100);
  EXPECT_FALSE(fine.SetDbPassword("new password"));
  lock.Release();
  EXPECT_EQ(Passwords(fine), plain);
}

// The old values are given up, not recovered. An empty string instead of "?" in the result shows
// that the columns are emptied and not set to NULL.
TEST_F(PasswordTest, ResetEmptiesRegisteredColumnsAndUsesTheAutomaticKeyAtOnce) {
  const std::string autoKey = db.GetDbPassword();
  ASSERT_TRUE(db.SetDbPassword("lost"));
  ASSERT_TRUE(db.ResetDbPassword());
  EXPECT_EQ(db.GetDbPassword(), autoKey);
  EXPECT_EQ(Passwords(db), (std::vector<std::string>{"", "", ""}));
  // Written by the object that did the reset. A fresh object can read "delta" only if the insert
  // already used the automatic key.
  ASSERT_TRUE(db.InsertIntoTable(sdb::TServers, {sdb::IDServer, sdb::ServerPass}, {"3", "delta"}));
  RecordingDB reopened;
  ASSERT_TRUE(reopened.Init(path));
  EXPECT_EQ(Passwords(reopened), (std::vector<std::string>{"", "", "delta", ""}));
}

TEST_F(SettingsDbTest, TheGuardSerialisesOtherThreads) {
  RecordingDB db;
  ASSERT_TRUE(db.Init(path));
  // This thread now holds the lock that ExecDML has to take in the other one.
  auto guard = db.Guard();
  std::atomic<bool> done{false};
  std::thread other([&] {
    db.ExecDML("INSERT INTO TServers(IDServer) VALUES(9)");
    done = true;
  });
  // Nothing tells that the other thread waits at the guard: it gets the
  // time to run past it if the guard did not hold it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // This must not be an ASSERT: returning early would destroy a thread that is still joinable,
  // which ends the program.
  EXPECT_FALSE(done.load());
  // Unlocking has to come before join, or each thread would wait for the other forever.
  guard.unlock();
  other.join();
  EXPECT_TRUE(done.load());
}

}  // namespace
