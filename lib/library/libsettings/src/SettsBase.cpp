/*
 * Binds a table object to a database it owns or to the caller's, which must then outlive its use
 * here.
 */
#include "SettsBase.h"

#include "SharedSettsDB.h"

SettsBase::SettsBase() = default;
SettsBase::~SettsBase() = default;

SettsBase* SettsBase::OpenDB(const std::string& dbPath) {
  m_ownedDb = std::make_unique<SharedSettsDB>(dbPath);
  m_db = m_ownedDb.get();
  return this;
}

SettsBase* SettsBase::OpenDB(SharedSettsDB* db, int idApp) {
  m_ownedDb.reset();
  m_db = db;
  m_IDApp = idApp;
  return this;
}
