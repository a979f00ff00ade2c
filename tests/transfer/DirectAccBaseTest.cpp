// The SQLite statement access under the job queue.
#include <string>

#include <gtest/gtest.h>

#include "DirectAccBase.h"
#include "TransferTestSupport.h"

using transfertest::LogCapture;

namespace
{

const wxChar kQueueTable[] = wxS("CREATE TABLE IF NOT EXISTS queue(jobnum INT PRIMARY KEY NOT NULL, ")
                             wxS("confirm INT, serverid INT KEY);");

// Each test has a private in-memory database that vanishes with db. SetUp takes ids 2 and 4, so
// tests that compile their own SQL must use other ids: the first SQL of an id stays.
class DirectAccBaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.Init(wxS(":memory:"), false));
        // ExecDML answers the number of changed rows, which is 0 for CREATE TABLE; -1 means
        // failure.
        ASSERT_EQ(db.ExecDML(kQueueTable), 0);
        db.AddCompiledStatement(2, wxS("INSERT OR REPLACE INTO queue VALUES ( ?, ?, ? )"));
        db.AddCompiledStatement(4, wxS("SELECT count(*) FROM queue;"));
    }

    // Values are bound in the order of the question marks, here jobnum, confirm, serverid. A job
    // number already in the table replaces its row.
    int Insert(int job, int confirm, int server)
    {
        VParamList values{job, confirm, server};
        return db.ExecDML(2, &values);
    }

    DirectAccBase db;
};

TEST_F(DirectAccBaseTest, CompiledInsertRunsAgainWithOtherValues)
{
    EXPECT_EQ(Insert(1, 0, 7), 1);
    EXPECT_EQ(Insert(2, 1, 9), 1);
    EXPECT_EQ(db.ExecScalar(4, nullptr), 2);
    EXPECT_EQ(db.ExecScalar(wxS("SELECT serverid FROM queue WHERE jobnum = 2")), 9);
}

// count(*) gives a row even for an empty table, so 0 is a real result. A query without any row
// answers -1 and logs exactly one error.
TEST_F(DirectAccBaseTest, ScalarOfAnEmptyCountIsZeroAndOfNoRowMinusOneWithALine)
{
    EXPECT_EQ(db.ExecScalar(4, nullptr), 0);
    db.AddCompiledStatement(20, wxS("SELECT jobnum FROM queue WHERE jobnum = 99;"));
    LogCapture log;
    EXPECT_EQ(db.ExecScalar(20, nullptr), -1);
    EXPECT_EQ(log.Count("Error: "), 1u);
    EXPECT_EQ(log.Count("Invalid precompiled scalar query: no result set or no fileds in result."),
              1u);
    EXPECT_EQ(log.Count("DirectAccBase::ExecScalar"), 1u);
}

TEST_F(DirectAccBaseTest, FirstSqlOfAnIdWins)
{
    Insert(1, 0, 7);
    db.AddCompiledStatement(30, wxS("SELECT count(*) FROM queue;"));
    db.AddCompiledStatement(30, wxS("SELECT 42;"));
    // The table holds one row, so 1 comes from the first SQL; had the second replaced it, the
    // answer would be 42.
    EXPECT_EQ(db.ExecScalar(30, nullptr), 1);
}

TEST_F(DirectAccBaseTest, InvalidSqlIsLoggedAndLeavesTheIdFree)
{
    LogCapture log;
    db.AddCompiledStatement(40, wxS("SELEKT nothing FROM nowhere"));
    EXPECT_EQ(log.Count("Error: "), 1u);
    EXPECT_EQ(log.Count("DirectAccBase::AddCompiledStatement"), 1u);
    EXPECT_EQ(log.Count("SQLITE_ERROR[1]"), 1u);

    // A second capture, so the compile error above does not count: running the id that failed to
    // compile answers -1 without a line of its own.
    const LogCapture later;
    EXPECT_EQ(db.ExecDML(40, nullptr), -1);
    EXPECT_TRUE(later.Lines().empty());
    // The id can be compiled now.
    db.AddCompiledStatement(40, wxS("SELECT 5;"));
    EXPECT_EQ(db.ExecScalar(40, nullptr), 5);
}

// The calls differ for an id never added: ExecDML is silent, ExecQuery gives a cursor already at
// its end, so a reading loop does not run, and ExecScalar logs the same error as for a missing
// row.
TEST_F(DirectAccBaseTest, UnknownIdsAnswerNothingWithoutThrowing)
{
    const LogCapture log;
    EXPECT_EQ(db.ExecDML(77, nullptr), -1);
    EXPECT_TRUE(log.Lines().empty());
    const CppSQLite3Query cursor = db.ExecQuery(77, nullptr);
    EXPECT_TRUE(cursor.eof());
    EXPECT_EQ(db.ExecScalar(77, nullptr), -1);
    EXPECT_EQ(log.Count("Invalid precompiled scalar query"), 1u);
}

// Running a statement again does not clear its parameters; a shorter list overwrites only the
// first ones. Callers must pass the full list when they want none of the old values.
TEST_F(DirectAccBaseTest, BindingsStayWhenAShorterListRuns)
{
    Insert(1, 0, 7);
    Insert(2, 0, 9);
    Insert(3, 2, 7);
    db.AddCompiledStatement(7, wxS("SELECT count(*) FROM queue WHERE serverid = ? AND confirm != ?;"));
    VParamList both{7, 2};
    EXPECT_EQ(db.ExecScalar(7, &both), 1);
    VParamList first{9};
    // Only job 2 has server 9, and its confirm 0 differs from the kept 2, hence 1. A cleared
    // second parameter would be NULL, the comparison never true and the count 0.
    EXPECT_EQ(db.ExecScalar(7, &first), 1);  // confirm != 2 kept from before
    EXPECT_EQ(db.ExecScalar(7, nullptr), 1);  // still server 9
}

TEST_F(DirectAccBaseTest, QueriesUnderDifferentIdsAreIndependentCursors)
{
    Insert(1, 0, 7);
    Insert(2, 0, 9);
    Insert(3, 0, 7);
    db.AddCompiledStatement(9, wxS("SELECT jobnum FROM queue WHERE serverid = ?;"));
    db.AddCompiledStatement(10, wxS("SELECT jobnum FROM queue WHERE serverid != ?;"));
    VParamList seven{7};
    // The cursors are stepped in turn to show that neither moves the other: server 7 has jobs 1
    // and 3, the rest is job 2 alone.
    CppSQLite3Query same = db.ExecQuery(9, &seven);
    CppSQLite3Query other = db.ExecQuery(10, &seven);
    ASSERT_FALSE(same.eof());
    ASSERT_FALSE(other.eof());
    EXPECT_EQ(same.getIntField("jobnum", -1), 1);
    EXPECT_EQ(other.getIntField("jobnum", -1), 2);
    same.nextRow();
    other.nextRow();
    ASSERT_FALSE(same.eof());
    EXPECT_EQ(same.getIntField("jobnum", -1), 3);
    EXPECT_TRUE(other.eof());
}

TEST_F(DirectAccBaseTest, RunningAQueryAgainStartsAfresh)
{
    Insert(1, 0, 7);
    Insert(2, 0, 7);
    db.AddCompiledStatement(9, wxS("SELECT jobnum FROM queue WHERE serverid = ?;"));
    VParamList seven{7};
    CppSQLite3Query cursor = db.ExecQuery(9, &seven);
    cursor.nextRow();
    EXPECT_EQ(cursor.getIntField("jobnum", -1), 2);
    // Running the id again rewinds its statement, so the cursor is back at job 1 after having
    // reached job 2.
    cursor = db.ExecQuery(9, &seven);
    ASSERT_FALSE(cursor.eof());
    EXPECT_EQ(cursor.getIntField("jobnum", -1), 1);
}

TEST_F(DirectAccBaseTest, TextReachesSqliteAsUtf8)
{
    ASSERT_EQ(db.ExecDML(wxS("CREATE TABLE names(name TEXT);")), 0);
    EXPECT_EQ(db.ExecDML(wxString(wxS("INSERT INTO names VALUES ('caf\u00e9 \u20ac');"))), 1);
    // SQLite's length counts characters, six here. The hex below shows the nine stored bytes, with
    // C3A9 and E282AC for the two non-ASCII characters.
    EXPECT_EQ(db.ExecScalar(wxS("SELECT length(name) FROM names;")), 6);
    const CppSQLite3Query cursor = db.ExecQuery(wxS("SELECT hex(name) FROM names;"));
    ASSERT_FALSE(cursor.eof());
    EXPECT_STREQ(cursor.fieldValue(0), "636166C3A920E282AC");
}

TEST_F(DirectAccBaseTest, TextErrorsAreLoggedAndAnswerNothing)
{
    LogCapture log;
    EXPECT_EQ(db.ExecDML(wxS("INSERT INTO missing VALUES (1);")), -1);
    EXPECT_EQ(db.ExecScalar(wxS("SELECT count(*) FROM missing;")), -1);
    EXPECT_EQ(db.ExecScalar(wxS("SELECT jobnum FROM queue;")), -1);  // no row
    const CppSQLite3Query cursor = db.ExecQuery(wxS("SELECT * FROM missing;"));
    EXPECT_TRUE(cursor.eof());
    // One line for each failed call: one ExecDML, two ExecScalar (the missing table and the empty
    // one) and one ExecQuery.
    EXPECT_EQ(log.Count("Error: "), 4u);
    EXPECT_EQ(log.Count("DirectAccBase::ExecDML"), 1u);
    EXPECT_EQ(log.Count("DirectAccBase::ExecScalar"), 2u);
    EXPECT_EQ(log.Count("DirectAccBase::ExecQuery"), 1u);
}

// The folder does not exist, so SQLite cannot create the file. Later calls on the unopened object
// must answer as for any failure, -1 or a cursor at its end, and not throw.
TEST(DirectAccBase, ADatabaseThatWillNotOpenFailsEveryCallQuietly)
{
    DirectAccBase db;
    LogCapture log;
    EXPECT_FALSE(db.Init(wxS("/nonexistent-folder-for-gf-tests/queue.db"), false));
    EXPECT_EQ(log.Count("DirectAccBase::Init"), 1u);
    EXPECT_EQ(db.ExecDML(kQueueTable), -1);
    db.AddCompiledStatement(2, wxS("SELECT 1;"));
    EXPECT_EQ(db.ExecDML(2, nullptr), -1);
    EXPECT_EQ(db.ExecScalar(wxS("SELECT 1;")), -1);
    EXPECT_EQ(db.ExecScalar(2, nullptr), -1);
    const CppSQLite3Query cursor = db.ExecQuery(wxS("SELECT 1;"));
    EXPECT_TRUE(cursor.eof());
}

TEST(DirectAccBase, InitCanStartFromAFreshFile)
{
    const gf::test::TempFolder dir("gf-directacc");
    const wxString path = wxString::FromUTF8(dir.file("q\u00e9ue.db"));
    {
        DirectAccBase db;
        ASSERT_TRUE(db.Init(path, false));
        ASSERT_EQ(db.ExecDML(kQueueTable), 0);
        ASSERT_EQ(db.ExecDML(wxS("INSERT INTO queue VALUES (1, 0, 7);")), 1);
    }
    {
        DirectAccBase db;
        ASSERT_TRUE(db.Init(path, false));
        EXPECT_EQ(db.ExecScalar(wxS("SELECT count(*) FROM queue;")), 1);
    }
    {
        DirectAccBase db;
        // With true the old content is dropped before opening, so the count fails with -1 for want
        // of the table rather than answering 0.
        ASSERT_TRUE(db.Init(path, true));
        EXPECT_EQ(db.ExecScalar(wxS("SELECT count(*) FROM queue;")), -1);  // no table any more
    }
    ASSERT_TRUE(wxRemoveFile(path));
}

} // namespace
