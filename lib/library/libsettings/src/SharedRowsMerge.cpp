/*
 * Brings a shared table into line with a caller's list of records inside one immediate
 * transaction. Write drives the steps in order: Select reads the rows with their application's
 * sharing mask, Merge updates or deletes the visible ones, and Insert gives keys to the records
 * still marked -1. Because Insert runs last, it sees the table after the deletions, so the key of
 * a deleted last row can be given out again.
 */
#include "SharedRowsMerge.h"

#include <algorithm>

#include "SettingsNames.h"
#include "SharedSettsDB.h"

SharedRowsMerge::SharedRowsMerge(SharedSettsDB& db, const Table& table, int idApp)
    : m_db(db), m_table(table), m_idApp(idApp) {}

bool SharedRowsMerge::Select(std::vector<Row>& rows) {
  CppSQLite3Buffer sql;
  // The inner join leaves out a row whose application has no entry in TApplications, so such a row
  // is neither updated nor deleted.
  sql.format("SELECT \"%w\", \"%w\", \"%w\" FROM \"%w\" JOIN \"%w\" USING( \"%w\" )", m_table.keyColumn,
             sdb::IDApp, m_table.sharingColumn, m_table.name, sdb::TApplications, sdb::IDApp);
  if (!m_db.ExecQuery(m_table.name, static_cast<const char*>(sql))) return false;
  for (; !m_db.EndOfQuery(); m_db.NextRowQuery()) {
    rows.push_back({m_db.GetIntFieldQuery(m_table.keyColumn, 0), m_db.GetIntFieldQuery(sdb::IDApp, 0),
                    m_db.GetIntFieldQuery(m_table.sharingColumn, 0)});
  }
  // The rows change below: the cursor is closed first.
  m_db.FinalizeQuery();
  return true;
}

namespace {

// Without a snapshot the answer is false, so every listed row is written.
bool Unchanged(const SharedRowsMerge::Snapshot* known, int key, const std::vector<std::string>& values) {
  if (!known) return false;
  const auto it = known->find(key);
  return it != known->end() && it->second == values;
}

bool NeverSeen(const SharedRowsMerge::Snapshot* known, int key) {
  return known && known->count(key) == 0;
}

}  // namespace

bool SharedRowsMerge::Merge(const std::vector<Row>& rows, const std::vector<int>& keys,
                            const ValuesOf& valuesOf, const Snapshot* known) {
  std::vector<std::string> values;
  for (const auto& row : rows) {
    // Own rows always pass; another application's row needs a bit of the mask. Sharing 0x04 gives
    // 0x04 and passes, 0x03 gives 0 and the row is skipped.
    if (row.app != m_idApp && (row.sharing & kReadMask) == 0) continue;
    CppSQLite3Buffer condition;
    condition.format("\"%w\"=%d", m_table.keyColumn, row.id);
    const auto it = std::find(keys.begin(), keys.end(), row.id);
    if (it != keys.end()) {
      valuesOf(static_cast<size_t>(it - keys.begin()), row.app, values);
      // Written back unchanged, it would undo what another process wrote since.
      if (Unchanged(known, row.id, values)) continue;
      if (!m_db.UpdateTable(m_table.name, *m_table.columns, values, static_cast<const char*>(condition)))
        return false;
    } else if (!NeverSeen(known, row.id)) {
      CppSQLite3Buffer sql;
      sql.format("DELETE FROM \"%w\" WHERE %s", m_table.name, static_cast<const char*>(condition));
      if (!m_db.ExecDML(static_cast<const char*>(sql))) return false;
    }
  }
  return true;
}

bool SharedRowsMerge::Insert(std::vector<int>& keys, std::vector<size_t>& keyed,
                             const ValuesOf& valuesOf) {
  CppSQLite3Buffer sql;
  // COALESCE: an empty table gives 0, so that -1 can only mean a failure.
  sql.format("SELECT COALESCE(MAX(\"%w\"), 0) FROM \"%w\"", m_table.keyColumn, m_table.name);
  std::vector<std::string> values;
  for (size_t i = 0; i < keys.size(); ++i) {
    // A record that already has a key is skipped even if its row is gone: it is not inserted
    // again.
    if (keys[i] != -1) continue;
    // Over the whole table and read again for each record: every
    // application's rows share the one key range.
    const int highest = m_db.ExecScalar(static_cast<const char*>(sql), -1);
    if (highest < 0) return false;
    // With a highest key of 7 the first new record gets 8; once it is inserted, the next read
    // gives 8 and the second record gets 9.
    keys[i] = highest + 1;
    // Noted before the insert, so that Write can also take back the key of the record whose insert
    // failed.
    keyed.push_back(i);
    valuesOf(i, -1, values);
    if (!m_db.InsertIntoTable(m_table.name, *m_table.columns, values)) return false;
  }
  return true;
}

bool SharedRowsMerge::Write(std::vector<int>& keys, const ValuesOf& valuesOf, const Snapshot* known) {
  auto guard = m_db.Guard();
  // Immediate: new keys are read and used with no other process in between.
  if (!m_db.BeginImmediateTransaction()) return false;
  std::vector<Row> rows;
  std::vector<size_t> keyed;
  // The chain stops at the first step that fails, and the commit is reached only when all three
  // succeeded.
  const bool ok = Select(rows) && Merge(rows, keys, valuesOf, known) && Insert(keys, keyed, valuesOf) &&
                  m_db.CommitTransaction();
  if (ok) return true;
  m_db.RollbackTransaction();
  for (size_t i : keyed) keys[i] = -1;
  return false;
}
