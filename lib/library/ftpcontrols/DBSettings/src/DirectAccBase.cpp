/*
 * Runs SQL on one SQLite connection, either as text or through statements compiled once and looked
 * up by id. Each call catches the wrapper's exceptions, logs them with a fixed signature text and
 * returns -1 or a cursor without rows. Such a cursor comes from a separate statement that selects
 * nothing, so callers can loop over it as over a real result. Init has to run before statements
 * are added, because it drops the ones held so far.
 */
#include "DirectAccBase.h"

#include <cstdlib>

#include <wx/filefn.h>

#include "FtpLog.h"

namespace
{
// The overloads have texts of their own, so a log line tells the text form from the id form.
const char kSigInit[] = "bool DirectAccBase::Init(const wxString &, bool)";
const char kSigExecDmlText[] = "int DirectAccBase::ExecDML(const wxString &)";
const char kSigExecDmlId[] = "int DirectAccBase::ExecDML(int, VParamList *)";
const char kSigExecQueryText[] = "CppSQLite3Query DirectAccBase::ExecQuery(const wxString &)";
const char kSigExecQueryId[] = "CppSQLite3Query DirectAccBase::ExecQuery(int, VParamList *)";
const char kSigExecScalarText[] = "int DirectAccBase::ExecScalar(const wxString &)";
const char kSigExecScalarId[] = "int DirectAccBase::ExecScalar(int, VParamList *)";
const char kSigAddCompiled[] = "void DirectAccBase::AddCompiledStatement(int, const wxString &)";

void LogError(const char* signature, unsigned int line, const CppSQLite3Exception& error)
{
    FtpLogLine(__FILE__, signature, line, TS_ERROR,
               wxString::Format(wxS("%d : %s"), error.errorCode(),
                                wxString::FromUTF8(error.errorMessage())));
}
}

DirectAccBase::~DirectAccBase()
{
    Release();
}

void DirectAccBase::Release()
{
    // Statements go before their connections, since SQLite does not fully close a connection that
    // still has live statements.
    m_statements.clear();
    m_emptyStatement = CppSQLite3Statement();
    m_hasEmptyStatement = false;
    m_emptyDb.close();
    m_db.close();
}

bool DirectAccBase::Init(const wxString& path, bool deleteFirst)
{
    Release();
    if (deleteFirst && wxFileExists(path))
        wxRemoveFile(path);
    try
    {
        m_db.open(path.utf8_str());
    }
    catch (const CppSQLite3Exception& error)
    {
        LogError(kSigInit, __LINE__, error);
        return false;
    }
    PrepareEmptyStatement();
    return true;
}

bool DirectAccBase::PrepareEmptyStatement()
{
    // Has one column and, as its condition is false, no row.
    static const char kNoRows[] = "SELECT NULL WHERE 0;";
    try
    {
        if (m_db.isOpen())
        {
            m_emptyStatement = m_db.compileStatement(kNoRows);
        }
        else
        {
            // Opened at most once until Release, and only when the database itself is not open.
            if (!m_emptyDb.isOpen())
                m_emptyDb.open(":memory:");
            m_emptyStatement = m_emptyDb.compileStatement(kNoRows);
        }
        m_hasEmptyStatement = true;
    }
    catch (const CppSQLite3Exception&)
    {
        // Empty cursors then come without a statement; the pool's readers
        // guard against that as well.
    }
    return m_hasEmptyStatement;
}

void DirectAccBase::Bind(CppSQLite3Statement& statement, const VParamList* params)
{
    // Null leaves the values of the previous run bound.
    if (params == nullptr)
        return;
    // SQLite numbers parameters from 1: the list 7, 9 binds 7 to the first and 9 to the second.
    int position = 1;
    for (const int value : *params)
        statement.bind(position++, value);
}

CppSQLite3Query DirectAccBase::EmptyCursor()
{
    if (m_hasEmptyStatement || PrepareEmptyStatement())
    {
        try
        {
            // All empty cursors share this statement, so it is rewound before it runs again.
            m_emptyStatement.reset();
            return m_emptyStatement.execQuery();
        }
        catch (const CppSQLite3Exception&)
        {
        }
    }
    return CppSQLite3Query();
}

int DirectAccBase::ExecDML(const wxString& sql)
{
    try
    {
        return m_db.execDML(sql.utf8_str());
    }
    catch (const CppSQLite3Exception& error)
    {
        LogError(kSigExecDmlText, __LINE__, error);
        return -1;
    }
}

int DirectAccBase::ExecDML(int id, VParamList* params)
{
    const auto found = m_statements.find(id);
    // An unknown id gives -1 without a log line, unlike a database error.
    if (found == m_statements.end())
        return -1;
    try
    {
        Bind(found->second, params);
        return found->second.execDML();
    }
    catch (const CppSQLite3Exception& error)
    {
        LogError(kSigExecDmlId, __LINE__, error);
        return -1;
    }
}

CppSQLite3Query DirectAccBase::ExecQuery(const wxString& sql)
{
    try
    {
        return m_db.execQuery(sql.utf8_str());
    }
    catch (const CppSQLite3Exception& error)
    {
        LogError(kSigExecQueryText, __LINE__, error);
        return EmptyCursor();
    }
}

CppSQLite3Query DirectAccBase::ExecQuery(int id, VParamList* params)
{
    const auto found = m_statements.find(id);
    if (found == m_statements.end())
        return EmptyCursor();
    try
    {
        // SQLite refuses to bind to a statement that is in the middle of a run. The reset also
        // ends a cursor still open from this id.
        found->second.reset();
        Bind(found->second, params);
        return found->second.execQuery();
    }
    catch (const CppSQLite3Exception& error)
    {
        LogError(kSigExecQueryId, __LINE__, error);
        return EmptyCursor();
    }
}

int DirectAccBase::ExecScalar(const wxString& sql)
{
    try
    {
        return m_db.execScalar(sql.utf8_str());
    }
    catch (const CppSQLite3Exception& error)
    {
        LogError(kSigExecScalarText, __LINE__, error);
        return -1;
    }
}

int DirectAccBase::ExecScalar(int id, VParamList* params)
{
    // ExecQuery turns an unknown id or an error into an empty cursor, which ends in the log line
    // below; a database error is thus logged twice.
    const CppSQLite3Query cursor = ExecQuery(id, params);
    try
    {
        // No row, no column and NULL all lead to -1, which a caller cannot tell from a stored -1.
        // Text that does not start with a number gives 0.
        if (!cursor.eof() && cursor.numFields() >= 1 && !cursor.fieldIsNull(0))
            return std::atoi(cursor.fieldValue(0));
    }
    catch (const CppSQLite3Exception&)
    {
        // A cursor without statement: no result set.
    }
    FtpLogLine(__FILE__, kSigExecScalarId, __LINE__, TS_ERROR,
               wxS("Invalid precompiled scalar query: no result set or no fileds in result."));
    return -1;
}

void DirectAccBase::AddCompiledStatement(int id, const wxString& sql)
{
    if (m_statements.count(id) != 0)
        return;
    try
    {
        // SQL that does not compile leaves the id unknown: running it later gives -1 or an empty
        // cursor, and adding it again tries anew.
        m_statements.emplace(id, m_db.compileStatement(sql.utf8_str()));
    }
    catch (const CppSQLite3Exception& error)
    {
        LogError(kSigAddCompiled, __LINE__, error);
        m_statements.erase(id);
    }
}
