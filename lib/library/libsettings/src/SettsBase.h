#pragma once

#include <memory>
#include <string>

class SharedSettsDB;

// Base of every table object: the database it works on and the application
// whose rows it reads and writes.
class SettsBase {
 public:
  SettsBase();
  virtual ~SettsBase();
  SettsBase(const SettsBase&) = delete;
  SettsBase& operator=(const SettsBase&) = delete;

  // Opens a database of its own (a failed opening shows in its log sink).
  SettsBase* OpenDB(const std::string& dbPath);
  // Works on the caller's database.
  SettsBase* OpenDB(SharedSettsDB* db, int idApp);

  int GetIDApp() const { return m_IDApp; }

 protected:
  SharedSettsDB* m_db = nullptr;
  std::unique_ptr<SharedSettsDB> m_ownedDb;
  int m_IDApp = -1;
};
