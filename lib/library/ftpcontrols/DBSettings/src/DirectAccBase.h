#ifndef GF_DBSETTINGS_DIRECTACCBASE_H
#define GF_DBSETTINGS_DIRECTACCBASE_H

#include <map>

#include <wx/string.h>

#include "CppSQLite3.h"
#include "VParamList.h"

// A small access layer over one SQLite database: SQL as text, and prepared
// statements kept under integer ids and run with int parameters. Every
// database error is logged here and turned into a result meaning "nothing"
// (-1, or a cursor at its end); no wrapper exception leaves this class.
// It holds no lock: the caller serializes every call.
class DirectAccBase
{
public:
    DirectAccBase() = default;
    ~DirectAccBase();

    DirectAccBase(const DirectAccBase&) = delete;
    DirectAccBase& operator=(const DirectAccBase&) = delete;

    // ":memory:" gives a fresh private database.
    bool Init(const wxString& path, bool deleteFirst);
    void Release();

    int ExecDML(const wxString& sql);
    // Bindings stay on the statement between runs; the statement is reset
    // after a successful run.
    int ExecDML(int id, VParamList* params);
    CppSQLite3Query ExecQuery(const wxString& sql);
    // The cursor stands on the first row and stays usable until the same id
    // runs again; it does not own the statement.
    CppSQLite3Query ExecQuery(int id, VParamList* params);
    int ExecScalar(const wxString& sql);
    int ExecScalar(int id, VParamList* params);
    // The first SQL given for an id wins; later calls cost one lookup.
    void AddCompiledStatement(int id, const wxString& sql);

private:
    CppSQLite3Query EmptyCursor();
    bool PrepareEmptyStatement();
    static void Bind(CppSQLite3Statement& statement, const VParamList* params);

    CppSQLite3DB m_db;
    std::map<int, CppSQLite3Statement> m_statements;
    // Answers "no rows" for an unknown id or after an error; on a private
    // connection when the database itself would not open.
    CppSQLite3DB m_emptyDb;
    CppSQLite3Statement m_emptyStatement;
    bool m_hasEmptyStatement = false;
};

#endif
