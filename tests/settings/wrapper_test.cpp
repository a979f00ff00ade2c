/*
 * Pins down how the C++ wrapper around SQLite behaves: the code and exact text of each exception,
 * who owns a statement after a copy or an assignment, and how cursors, statements, result tables,
 * binary encoding and format buffers act at their limits. Many tests share a fixture with a
 * three-row table in memory; those about opening, read-only access and locking use files in a
 * temporary folder. Expected failures go through one helper that hands back the exception, so that
 * both code and message can be compared.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CppSQLite3.h"
#include "SettingsTestSupport.h"

namespace {

using gf::test::TempDir;

// Runs f and returns the exception it throws; fails the test when none.
template <typename F>
CppSQLite3Exception thrownBy(F&& f) {
  // Only the wrapper's exception type is caught; others go on to the test framework. The result is
  // a copy, so its message must not depend on the caught object. A pointer taken from the returned
  // temporary is valid until the end of the full expression, long enough for EXPECT_STREQ.
  try {
    f();
  } catch (const CppSQLite3Exception& e) {
    return e;
  }
  // ASSERT macros return without a value and cannot be used here, so the failure is recorded and a
  // placeholder returned.
  ADD_FAILURE() << "no CppSQLite3Exception thrown";
  return CppSQLite3Exception(0, "none");
}

class WrapperTest : public ::testing::Test {
 protected:
  // A ":memory:" database belongs to its connection alone, so each test starts from these rows.
  // Row 2 has NULL in name and n for the tests of default values.
  void SetUp() override {
    db.open(":memory:");
    db.execDML("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, n INTEGER);"
               "INSERT INTO t VALUES(1,'one',10);"
               "INSERT INTO t VALUES(2,NULL,NULL);"
               "INSERT INTO t VALUES(3,'three',30);");
  }
  CppSQLite3DB db;
};

TEST(WrapperException, MessageNamesTheCodeThenTheDetail) {
  // The message is built as name, code in brackets, colon and detail. A null detail counts as
  // empty, and a code without a known name keeps its number, as 26 and -3 do.
  const struct {
    int code;
    const char* detail;
    const char* expected;
  } cases[] = {
      {0, "fine", "SQLITE_OK[0]: fine"},
      {1, nullptr, "SQLITE_ERROR[1]: "},
      {5, "database is locked", "SQLITE_BUSY[5]: database is locked"},
      {25, "x", "SQLITE_RANGE[25]: x"},
      {26, "x", "UNKNOWN_ERROR[26]: x"},
      {100, "", "SQLITE_ROW[100]: "},
      {101, "", "SQLITE_DONE[101]: "},
      {1000, "Invalid scalar query", "CPPSQLITE_ERROR[1000]: Invalid scalar query"},
      {-3, "", "UNKNOWN_ERROR[-3]: "},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const CppSQLite3Exception e(cases[i].code, cases[i].detail);
    EXPECT_STREQ(e.errorMessage(), cases[i].expected) << "case " << i;
    EXPECT_EQ(e.errorCode(), cases[i].code) << "case " << i;
    // Copies matter because the helper above returns one.
    const CppSQLite3Exception copy(e);
    EXPECT_STREQ(copy.errorMessage(), cases[i].expected) << "copy of case " << i;
  }
}

TEST(WrapperException, FreesADetailSqliteAllocated) {
  char* detail = sqlite3_mprintf("%s", "allocated by sqlite");
  // The last argument hands the detail over to the exception, so the test must not free it. It has
  // to come from SQLite's allocator, as sqlite3_mprintf's result does.
  const CppSQLite3Exception e(1, detail, true);  // leak check catches a miss
  EXPECT_STREQ(e.errorMessage(), "SQLITE_ERROR[1]: allocated by sqlite");
}

TEST_F(WrapperTest, CompileFailureCarriesTheCodeOnly) {
  // A syntax error and a missing table both fail while compiling, and neither brings SQLite's text
  // along.
  const auto e = thrownBy([&] { db.execQuery("SELEC * FROM t"); });
  EXPECT_EQ(e.errorCode(), 1);
  EXPECT_STREQ(e.errorMessage(), "SQLITE_ERROR[1]: ");
  const auto e2 = thrownBy([&] { db.compileStatement("SELECT * FROM missing"); });
  EXPECT_STREQ(e2.errorMessage(), "SQLITE_ERROR[1]: ");
}

TEST_F(WrapperTest, ExecDmlFailureCarriesSqlitesText) {
  const auto e = thrownBy([&] { db.execDML("INSERT INTO t VALUES(1,'dup',0)"); });
  EXPECT_EQ(e.errorCode(), SQLITE_CONSTRAINT);
  EXPECT_STREQ(e.errorMessage(), "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: t.id");
  // All three rows count as changed, also row 2, where NULL + 1 stays NULL.
  EXPECT_EQ(db.execDML("UPDATE t SET n=n+1"), 3);
}

TEST_F(WrapperTest, ScalarQueries) {
  EXPECT_EQ(db.execScalar("SELECT count(*) FROM t"), 3);
  // Text is converted by its leading digits.
  EXPECT_EQ(db.execScalar("SELECT '42abc'"), 42);
  // The first query finds no row and the second finds a NULL. Both give the same exception, so a
  // caller cannot tell them apart.
  for (const char* sql : {"SELECT n FROM t WHERE id=99", "SELECT n FROM t WHERE id=2"}) {
    const auto e = thrownBy([&] { db.execScalar(sql); });
    EXPECT_EQ(e.errorCode(), CPPSQLITE_ERROR) << sql;
    EXPECT_STREQ(e.errorMessage(), "CPPSQLITE_ERROR[1000]: Invalid scalar query") << sql;
  }
}

TEST_F(WrapperTest, CursorReadsEveryRowAndColumnForm) {
  CppSQLite3Query q = db.execQuery("SELECT id, name, n FROM t ORDER BY id");
  std::vector<std::string> seen;
  while (!q.eof()) {
    // Defaults stand in for NULL only, so row 2 reads as "<null>/7/2" while the other rows show
    // their own values.
    seen.push_back(std::string(q.getStringField("name", "<null>")) + "/" +
                   std::to_string(q.getIntField("n", 7)) + "/" + q.fieldValue(0));
    q.nextRow();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"one/10/1", "<null>/7/2", "three/30/3"}));

  CppSQLite3Query empty = db.execQuery("SELECT * FROM t WHERE id > 100");
  EXPECT_TRUE(empty.eof());
  // The column count belongs to the statement, so it is known even when no row comes back.
  EXPECT_EQ(empty.numFields(), 3);
}

TEST_F(WrapperTest, BadFieldReferencesThrow) {
  CppSQLite3Query q = db.execQuery("SELECT id, name FROM t");
  // Valid indexes run from 0 to numFields() - 1, here 0 and 1, so -1 and 2 are the nearest wrong
  // ones.
  for (int index : {-1, q.numFields()}) {
    const auto e = thrownBy([&] { q.fieldValue(index); });
    EXPECT_STREQ(e.errorMessage(), "CPPSQLITE_ERROR[1000]: Invalid field index requested")
        << index;
  }
  // Field names are compared with their case here, unlike names in SQL: the column is "id".
  EXPECT_STREQ(thrownBy([&] { q.getIntField("ID"); }).errorMessage(),
               "CPPSQLITE_ERROR[1000]: Invalid field name requested");
  // The cast picks the overload that takes a name.
  EXPECT_STREQ(thrownBy([&] { q.fieldValue(static_cast<const char*>(nullptr)); }).errorMessage(),
               "CPPSQLITE_ERROR[1000]: Invalid field name requested");
  CppSQLite3Query none;
  EXPECT_STREQ(thrownBy([&] { none.eof(); }).errorMessage(),
               "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
  none.finalize();  // nothing to do, no throw
}

TEST_F(WrapperTest, AssigningACursorFinalizesTheStatementItHeld) {
  // While this cursor stands on a row, SQLite refuses to drop a table. The DROP below succeeds
  // only if the assignment finalized the old statement.
  CppSQLite3Query q = db.execQuery("SELECT * FROM t");  // a row pending: t is busy
  ASSERT_FALSE(q.eof());
  q = db.execQuery("SELECT 1");
  EXPECT_NO_THROW(db.execDML("DROP TABLE t"));
}

TEST_F(WrapperTest, CopyingACursorHandsTheStatementOver) {
  CppSQLite3Query a = db.execQuery("SELECT id FROM t ORDER BY id");
  // The copy takes the statement and leaves the source empty, because two owners would finalize it
  // twice. The position goes along: b reads the first row without another step.
  CppSQLite3Query b(a);
  EXPECT_STREQ(thrownBy([&] { a.eof(); }).errorMessage(),
               "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
  EXPECT_EQ(b.getIntField(0), 1);
}

TEST_F(WrapperTest, AFailingStepTakesTheStatementAway) {
  // abs() of the smallest integer overflows on the second row only.
  CppSQLite3Query q = db.execQuery(
      "SELECT CASE WHEN id=2 THEN abs(-9223372036854775807-1) ELSE id END FROM t ORDER BY id");
  // execQuery has already stepped to the first row, so the overflow comes up only when nextRow
  // reaches id 2.
  ASSERT_FALSE(q.eof());
  const auto e = thrownBy([&] { q.nextRow(); });
  EXPECT_EQ(e.errorCode(), SQLITE_ERROR);
  EXPECT_STREQ(e.errorMessage(), "SQLITE_ERROR[1]: integer overflow");
  // After the failure the cursor is empty and eof() throws, so a reading loop cannot mistake the
  // error for the end of the rows.
  EXPECT_STREQ(thrownBy([&] { q.eof(); }).errorMessage(),
               "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
}

TEST_F(WrapperTest, StatementsKeptInAMapByCopy) {
  std::map<int, CppSQLite3Statement> statements;
  CppSQLite3Statement insert = db.compileStatement("INSERT INTO t(id, n) VALUES(?, ?)");
  // The map first makes an empty statement, and the assignment then takes over the compiled one,
  // leaving insert without it.
  statements[1] = insert;
  EXPECT_STREQ(thrownBy([&] { insert.execDML(); }).errorMessage(),
               "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
  statements[2] = db.compileStatement("SELECT n FROM t WHERE id=?");

  // Stores 20, 22 and 24 under ids 10, 11 and 12. Each execDML has to leave the statement reset,
  // since SQLite refuses to bind to one that is still running.
  for (int id = 10; id < 13; ++id) {
    statements[1].bind(1, id);
    statements[1].bind(2, id * 2);
    EXPECT_EQ(statements[1].execDML(), 1);
  }
  statements[2].bind(1, 11);
  CppSQLite3Query q = statements[2].execQuery();
  ASSERT_FALSE(q.eof());
  EXPECT_EQ(q.getIntField(0), 22);
  // The cursor does not own the statement, so the statement itself has to be reset to end the
  // read.
  statements[2].reset();

  // A failed step resets the statement; it can be rebound and run again.
  statements[1].bind(1, 10);
  // Id 10 is taken since the loop above.
  EXPECT_EQ(thrownBy([&] { statements[1].execDML(); }).errorCode(), SQLITE_CONSTRAINT);
  statements[1].bind(1, 20);
  EXPECT_EQ(statements[1].execDML(), 1);
  // Three rows from the fixture, three from the loop and id 20 make 7.
  EXPECT_EQ(db.execScalar("SELECT count(*) FROM t"), 7);
}

TEST_F(WrapperTest, AssigningAStatementFinalizesTheOldOne) {
  CppSQLite3Statement st = db.compileStatement("SELECT * FROM t");
  {
    CppSQLite3Query q = st.execQuery();  // does not own: leaves the statement mid-read
    ASSERT_FALSE(q.eof());
  }
  // The old statement is still in the middle of its read. Unless the assignment finalizes it, the
  // DROP that follows is refused.
  st = db.compileStatement("SELECT 1");
  EXPECT_NO_THROW(db.execDML("DROP TABLE t"));
}

TEST_F(WrapperTest, BindOnAnEmptyStatementThrows) {
  CppSQLite3Statement st;
  EXPECT_STREQ(thrownBy([&] { st.bind(1, 3); }).errorMessage(),
               "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
  // The message differs from the one for bind, because a statement never compiled has no
  // connection either.
  EXPECT_STREQ(thrownBy([&] { st.execDML(); }).errorMessage(),
               "CPPSQLITE_ERROR[1000]: Database not open");
  // Both calls do nothing on an empty statement, so clean-up code may call them without checking.
  st.reset();
  st.finalize();
  CppSQLite3Statement bad = db.compileStatement("SELECT ?");
  // The statement has a single parameter, so index 5 is out of range.
  EXPECT_EQ(thrownBy([&] { bad.bind(5, 1); }).errorCode(), SQLITE_RANGE);
}

TEST_F(WrapperTest, TableExistsQuotesTheName) {
  EXPECT_TRUE(db.tableExists("t"));
  EXPECT_FALSE(db.tableExists("T2"));
  // Without quoting, this name would close the string and add a condition that is always true, and
  // the answer would be true for a table that does not exist.
  EXPECT_FALSE(db.tableExists("x' OR '1'='1"));
  db.execDML("CREATE TABLE \"it's\"(a)");
  EXPECT_TRUE(db.tableExists("it's"));
}

TEST_F(WrapperTest, WholeResultTable) {
  // The whole result is held at once, so setRow can jump to a row by index. Rows count from 0:
  // index 1 is id 2, and 3 is one past the end.
  CppSQLite3Table table = db.getTable("SELECT id, name FROM t ORDER BY id");
  EXPECT_EQ(table.numRows(), 3);
  EXPECT_STREQ(table.fieldName(1), "name");
  table.setRow(1);
  EXPECT_TRUE(table.fieldIsNull("name"));
  EXPECT_STREQ(table.getStringField(1, "dflt"), "dflt");
  EXPECT_EQ(table.getIntField("id"), 2);
  EXPECT_STREQ(thrownBy([&] { table.setRow(3); }).errorMessage(),
               "CPPSQLITE_ERROR[1000]: Invalid row index requested");
  // Like a cursor, a result table is handed over by copying, and the source then has no rows to
  // ask for.
  CppSQLite3Table moved(table);
  EXPECT_STREQ(thrownBy([&] { table.numRows(); }).errorMessage(),
               "CPPSQLITE_ERROR[1000]: Null Results pointer");
  EXPECT_EQ(moved.numRows(), 3);
  EXPECT_EQ(thrownBy([&] { db.getTable("SELECT nope FROM t"); }).errorCode(), SQLITE_ERROR);
}

// Each call checks for a connection first and throws the wrapper's own error, so no call reaches
// SQLite with a null handle.
TEST(WrapperDB, OperationsNeedAnOpenConnection) {
  CppSQLite3DB db;
  const char* expected = "CPPSQLITE_ERROR[1000]: Database not open";
  EXPECT_STREQ(thrownBy([&] { db.execDML("SELECT 1"); }).errorMessage(), expected);
  EXPECT_STREQ(thrownBy([&] { db.execQuery("SELECT 1"); }).errorMessage(), expected);
  EXPECT_STREQ(thrownBy([&] { db.lastRowId(); }).errorMessage(), expected);
  EXPECT_STREQ(thrownBy([&] { db.compileStatement("SELECT 1"); }).errorMessage(), expected);
  db.close();  // harmless when closed
}

TEST(WrapperDB, OpenFailuresAndReadOnlyFiles) {
  TempDir dir;
  CppSQLite3DB db;
  // SQLite creates a missing file but not a missing folder. The same object can open another file
  // after the failure, as the next lines do.
  const auto e = thrownBy([&] { db.open((dir.path() + "/missing/x.db").c_str()); });
  EXPECT_EQ(e.errorCode(), SQLITE_CANTOPEN);

  db.open(dir.file("a.db").c_str());
  db.execDML("CREATE TABLE t(a)");
  db.close();
  // A read-only open creates nothing, so the file was made and closed first.
  db.open(dir.file("a.db").c_str(), SQLITE_OPEN_READONLY);
  EXPECT_EQ(thrownBy([&] { db.execDML("INSERT INTO t VALUES(1)"); }).errorCode(), SQLITE_READONLY);
}

TEST(WrapperDB, BusyAfterTheTimeout) {
  TempDir dir;
  const std::string path = dir.file("busy.db");
  CppSQLite3DB holder;
  holder.open(path.c_str());
  // The exclusive transaction stays open and keeps its lock until the COMMIT further down.
  holder.execDML("CREATE TABLE t(a); BEGIN EXCLUSIVE; INSERT INTO t VALUES(1);");
  CppSQLite3DB other;
  other.open(path.c_str());
  // The other connection retries for about 50 ms before it reports SQLITE_BUSY.
  other.setBusyTimeout(50);
  EXPECT_EQ(thrownBy([&] { other.execDML("INSERT INTO t VALUES(2)"); }).errorCode(), SQLITE_BUSY);
  holder.execDML("COMMIT");
  EXPECT_EQ(other.execDML("INSERT INTO t VALUES(2)"), 1);
  // The holder's committed row took rowid 1.
  EXPECT_EQ(other.lastRowId(), 2);
}

TEST(WrapperBinary, EncodingAvoidsZeroAndQuoteAndRoundTrips) {
  // Covers empty input, the two bytes that must not appear in the output, a long run of zeros and,
  // with the vector below, each byte value once.
  std::vector<std::vector<unsigned char>> inputs = {
      {}, {0}, {'\''}, {0, 1, 39, 40, 255}, std::vector<unsigned char>(300, 0)};
  std::vector<unsigned char> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
  inputs.push_back(all);
  for (size_t i = 0; i < inputs.size(); ++i) {
    const auto& in = inputs[i];
    const int n = static_cast<int>(in.size());
    // Leaves room for the growth of the encoding: 300 bytes get 300 * 257 / 254 + 3 = 306, and
    // none get 3. The 0xAA filling makes a missing end mark show, as it is not 0.
    std::vector<unsigned char> out(n * 257 / 254 + 3, 0xAA);
    const int len = sqlite3_encode_binary(in.data(), n, out.data());
    ASSERT_LT(len, static_cast<int>(out.size())) << "case " << i;
    EXPECT_EQ(out[len], 0) << "case " << i;
    for (int k = 0; k < len; ++k) {
      EXPECT_NE(out[k], 0) << "case " << i << " at " << k;
      EXPECT_NE(out[k], '\'') << "case " << i << " at " << k;
    }
    // One spare byte keeps the pointer usable for empty input; it is dropped again before the
    // comparison.
    std::vector<unsigned char> back(n + 1);
    EXPECT_EQ(sqlite3_decode_binary(out.data(), back.data()), n) << "case " << i;
    back.resize(n);
    EXPECT_EQ(back, in) << "case " << i;
  }
  unsigned char out[4];
  EXPECT_EQ(sqlite3_encode_binary(nullptr, 0, out), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "x");
}

TEST(WrapperBinary, ObjectEncodesAndDecodes) {
  const unsigned char bytes[] = {0, '\'', 1, 200};
  CppSQLite3Binary bin;
  bin.setBinary(bytes, 4);
  const std::string encoded(reinterpret_cast<const char*>(bin.getEncoded()));
  CppSQLite3Binary other;
  other.setEncoded(reinterpret_cast<const unsigned char*>(encoded.c_str()));
  // The length has to be right before the pointers below are used as a range.
  ASSERT_EQ(other.getBinaryLength(), 4);
  EXPECT_EQ(std::vector<unsigned char>(other.getBinary(), other.getBinary() + 4),
            std::vector<unsigned char>(bytes, bytes + 4));
  const unsigned char badEscape[] = {5, 1, 9, 0};
  // setEncoded accepts the bad escape without complaint; the error comes once getBinary decodes
  // it.
  other.setEncoded(badEscape);
  EXPECT_STREQ(thrownBy([&] { other.getBinary(); }).errorMessage(),
               "CPPSQLITE_ERROR[1000]: Cannot decode binary");
}

TEST(WrapperBuffer, FormatsWithSqliteQuoting) {
  CppSQLite3Buffer buf;
  // %w only doubles double quotes and adds none around the name, while %Q adds single quotes and
  // turns a null pointer into a bare NULL.
  EXPECT_STREQ(buf.format("INSERT INTO %w VALUES(%Q,%Q,%d)", "a\"b", "it's", nullptr, 5),
               "INSERT INTO a\"\"b VALUES('it''s',NULL,5)");
  buf.clear();
  // A cleared buffer converts to a null pointer, not to an empty string.
  EXPECT_EQ(static_cast<const char*>(buf), nullptr);
}

}  // namespace
