#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

class SharedSettsDB;

// Writes a list of records back into a table whose rows belong to
// applications that may share them (servers, proxies), as one merge in one
// write transaction: visible rows found in the list are updated, visible rows
// missing from it are deleted, records without a key are inserted under
// max(key) + 1. Rows of other applications that the read cannot see
// (no bit of the read mask) are never touched. Any failed statement rolls
// everything back and the records that were given keys get -1 again.
//
// Given the values of the rows as the caller last read or wrote them, the
// merge writes only what the caller changed: a record with the values it had
// is left as the table holds it, and a row the caller never saw (another
// process or application added it since) is not deleted.
class SharedRowsMerge {
 public:
  struct Table {
    const char* name;
    const char* keyColumn;
    const char* sharingColumn;  // in TApplications
    const std::vector<std::string>* columns;
  };
  // Values for the record at index; rowApp is the selected row's IDApp
  // for an update and -1 for an insert.
  using ValuesOf = std::function<void(size_t index, int rowApp, std::vector<std::string>& values)>;
  // The values of each row by key, as the caller last read or wrote them.
  using Snapshot = std::map<int, std::vector<std::string>>;

  static constexpr int kReadMask = 0x44;

  SharedRowsMerge(SharedSettsDB& db, const Table& table, int idApp);

  // keys[i] is the key of record i, -1 for a new one; new keys are written
  // into it. A record whose key is neither -1 nor a selected row is left alone.
  // Without a snapshot every record is written and every visible row missing
  // from the list is deleted.
  bool Write(std::vector<int>& keys, const ValuesOf& valuesOf, const Snapshot* known = nullptr);

 private:
  struct Row {
    int id;
    int app;
    int sharing;
  };
  bool Select(std::vector<Row>& rows);
  bool Merge(const std::vector<Row>& rows, const std::vector<int>& keys, const ValuesOf& valuesOf,
             const Snapshot* known);
  bool Insert(std::vector<int>& keys, std::vector<size_t>& keyed, const ValuesOf& valuesOf);

  SharedSettsDB& m_db;
  Table m_table;
  int m_idApp;
};
