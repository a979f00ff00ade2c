#pragma once

#include <algorithm>
#include <vector>

#include "SettsSql.h"
#include "SharedSettsDB.h"

// A table object's cached rows in order, each with an integer key member;
// the lookups and deletions the ordered lists (recent projects, recent
// files, confirmations, templates) share. The caller holds the guard.
template <class Record, int Record::*Key>
class KeyedRows {
 public:
  using List = std::vector<Record>;

  typename List::iterator Find(int key) {
    return std::find_if(items.begin(), items.end(), [&](const Record& r) { return r.*Key == key; });
  }
  // A copy of the first row with the key, or an empty record.
  Record CopyOf(int key) {
    const auto it = Find(key);
    return it == items.end() ? Record() : *it;
  }
  // Deletes the first row with the key from the table, then from the list.
  bool Delete(SharedSettsDB& db, const char* table, const char* keyColumn, int key) {
    const auto it = Find(key);
    if (it == items.end()) return false;
    if (!settsql::DeleteWhere(db, table, settsql::Equals(keyColumn, key))) return false;
    items.erase(it);
    return true;
  }
  bool DeleteFirst(SharedSettsDB& db, const char* table, const char* keyColumn) {
    return !items.empty() && Delete(db, table, keyColumn, items.front().*Key);
  }

  List items;
};
