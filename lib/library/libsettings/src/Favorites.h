/*
 * Keeps an application's bookmarks of local folders, server folders and local-remote pairs in
 * three tables, with a cached list of each. FavoritesTable holds the shared logic, while a Rows
 * struct supplies the table name, key, columns and field mapping for one record type; the classes
 * at the end give its protected operations public names and add a few lookups. The list is read on
 * first use, and saves and deletions change the table first and the list only once that has
 * succeeded. Records are handed out as copies, so changing one has no effect until it is saved.
 */
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "SettingsNames.h"
#include "SettsBase.h"
#include "SettsSql.h"
#include "SharedSettsDB.h"

// A bookmarked local folder.
struct LocalFavorite {
  // Leaves IDLocalFavorite alone, which lets CopyFields refresh a cached row without losing its
  // key.
  void Set(const std::string& nickName, const std::string& path, int so) {
    NickName = nickName;
    Url = path;
    SO = so;
  }
  std::string NickName;
  std::string Url;
  int SO = 0;  // EOperativeSystem, stored as given
  int IDLocalFavorite = -1;
};

// A bookmarked folder on a stored server.
struct RemoteFavorite {
  void Set(const std::string& nickName, const std::string& folder, int idServer) {
    NickName = nickName;
    RemoteFolder = folder;
    IDServer = idServer;
  }
  std::string NickName;
  std::string RemoteFolder;
  int IDServer = -1;
  int IDRemoteFavorite = -1;
};

// A pair of one local and one remote favourite.
struct HybridFavorite {
  // Both ids are keys of rows in the other two tables; the pair's own IDHybridFavorite is not
  // touched.
  void Set(const std::string& nickName, int idLocal, int idRemote) {
    NickName = nickName;
    IDLocalFavorite = idLocal;
    IDRemoteFavorite = idRemote;
  }
  std::string NickName;
  int IDLocalFavorite = -1;
  int IDRemoteFavorite = -1;
  int IDHybridFavorite = -1;
};

// The columns of each favourite record; one template serves the three tables.
struct LocalFavoriteRows {
  using Record = LocalFavorite;
  static constexpr const char* kTable = sdb::TLocalFavorites;
  static constexpr const char* kKey = sdb::IDLocalFavorite;
  static int& Key(Record& r) { return r.IDLocalFavorite; }
  // IDApp leads here but is missing from Values, since a record does not know its application;
  // Save puts it in front. The remaining entries must stand in the same order in both functions.
  static std::vector<std::string> Columns() { return {sdb::IDApp, sdb::SO, sdb::Url, sdb::NickName}; }
  static std::vector<std::string> Values(const Record& r) { return {IntToStr(r.SO), r.Url, r.NickName}; }
  // Fills only the fields peculiar to this kind; FavoritesTable::ReadFromDB reads the key and the
  // nickname, which all three kinds have.
  static void Read(SharedSettsDB& db, Record& r) {
    r.SO = db.GetIntFieldQuery(sdb::SO, 0);
    r.Url = db.GetStringFieldQuery(sdb::Url, "");
  }
  static void CopyFields(Record& to, const Record& from) { to.Set(from.NickName, from.Url, from.SO); }
};

struct RemoteFavoriteRows {
  using Record = RemoteFavorite;
  static constexpr const char* kTable = sdb::TRemoteFavorites;
  static constexpr const char* kKey = sdb::IDRemoteFavorite;
  static int& Key(Record& r) { return r.IDRemoteFavorite; }
  static std::vector<std::string> Columns() {
    return {sdb::IDApp, sdb::IDServer, sdb::RemoteFolder, sdb::NickName};
  }
  static std::vector<std::string> Values(const Record& r) {
    return {IntToStr(r.IDServer), r.RemoteFolder, r.NickName};
  }
  static void Read(SharedSettsDB& db, Record& r) {
    r.IDServer = db.GetIntFieldQuery(sdb::IDServer, 0);
    r.RemoteFolder = db.GetStringFieldQuery(sdb::RemoteFolder, "");
  }
  static void CopyFields(Record& to, const Record& from) {
    to.Set(from.NickName, from.RemoteFolder, from.IDServer);
  }
};

struct HybridFavoriteRows {
  using Record = HybridFavorite;
  static constexpr const char* kTable = sdb::THybridFavorites;
  static constexpr const char* kKey = sdb::IDHybridFavorite;
  static int& Key(Record& r) { return r.IDHybridFavorite; }
  static std::vector<std::string> Columns() {
    return {sdb::IDApp, sdb::IDLocalFavorite, sdb::IDRemoteFavorite, sdb::NickName};
  }
  static std::vector<std::string> Values(const Record& r) {
    return {IntToStr(r.IDLocalFavorite), IntToStr(r.IDRemoteFavorite), r.NickName};
  }
  static void Read(SharedSettsDB& db, Record& r) {
    r.IDLocalFavorite = db.GetIntFieldQuery(sdb::IDLocalFavorite, 0);
    r.IDRemoteFavorite = db.GetIntFieldQuery(sdb::IDRemoteFavorite, 0);
  }
  static void CopyFields(Record& to, const Record& from) {
    to.Set(from.NickName, from.IDLocalFavorite, from.IDRemoteFavorite);
  }
};

// This application's favourites of one kind, keyed by nickname.
template <class Rows>
class FavoritesTable : public SettsBase {
 public:
  using Record = typename Rows::Record;

  void ReadFromDB() {
    if (!m_db) return;
    auto guard = m_db->Guard();
    // Tested under the guard, so two threads cannot both fill the list. Callers already holding
    // the guard take it again here, so it has to be re-entrant.
    if (m_loaded) return;
    m_list.clear();
    // A failed query leaves m_loaded false: the list is empty for now and the next operation tries
    // again.
    if (!m_db->ExecQuery(Rows::kTable, settsql::SelectWhere(Rows::kTable, settsql::Equals(sdb::IDApp, m_IDApp))))
      return;
    for (; !m_db->EndOfQuery(); m_db->NextRowQuery()) {
      Record r;
      Rows::Key(r) = m_db->GetIntFieldQuery(Rows::kKey, 0);
      Rows::Read(*m_db, r);
      r.NickName = m_db->GetStringFieldQuery(sdb::NickName, "");
      m_list.push_back(r);
    }
    m_db->FinalizeQuery();
    m_loaded = true;
  }

 protected:
  // Saving under an entry's current nickname renames it; the record's own
  // key stays as it was then.
  int Save(const std::string& nickName, Record& record) {
    if (!m_db) return -1;
    auto guard = m_db->Guard();
    ReadFromDB();
    std::vector<std::string> values = Rows::Values(record);
    // Supplies the value for the IDApp column that leads Columns().
    values.insert(values.begin(), IntToStr(m_IDApp));
    // The search uses the nickName argument, while the values carry record.NickName. Save("a", r)
    // with r.NickName "b" finds the row "a", writes "b" into it, and from then on only "b" finds
    // that entry.
    const auto it = Find(nickName);
    if (it != m_list.end()) {
      if (!m_db->UpdateTable(Rows::kTable, Rows::Columns(), values, settsql::Equals(Rows::kKey, Rows::Key(*it))))
        return -1;
      // Copies the fields but not the key. The caller's record may still hold -1, so the row's
      // real key is the return value.
      Rows::CopyFields(*it, record);
      return Rows::Key(*it);
    }
    if (!m_db->InsertIntoTable(Rows::kTable, Rows::Columns(), values)) return -1;
    // Read under the same guard as the insert, so no other guarded insert can come between them.
    // The key also lands in the caller's record, and the cached copy made next includes it.
    Rows::Key(record) = m_db->LastRowId();
    m_list.push_back(record);
    return Rows::Key(record);
  }

  bool Delete(const std::string& nickName) {
    if (!m_db) return false;
    auto guard = m_db->Guard();
    ReadFromDB();
    const auto it = Find(nickName);
    if (it == m_list.end()) return false;
    // Deletes by key, so exactly the entry found in the list goes. If the table refuses, the list
    // keeps the entry and both still agree.
    if (!settsql::DeleteWhere(*m_db, Rows::kTable, settsql::Equals(Rows::kKey, Rows::Key(*it)))) return false;
    m_list.erase(it);
    return true;
  }

  std::vector<Record> List() {
    auto guard = Lock();
    ReadFromDB();
    return m_list;
  }

  // Returns the first entry that satisfies match, copied while the guard is held. When none does,
  // the result is a default record whose key is -1, which is how callers tell a miss from a hit.
  template <class Match>
  Record FindCopy(Match match) {
    auto guard = Lock();
    ReadFromDB();
    const auto it = std::find_if(m_list.begin(), m_list.end(), match);
    return it == m_list.end() ? Record() : *it;
  }

  Record ByName(const std::string& nickName) {
    return FindCopy([&](const Record& r) { return r.NickName == nickName; });
  }
  Record ById(int id) {
    // The parameter is not const because Rows::Key takes and returns a plain reference.
    return FindCopy([&](Record& r) { return Rows::Key(r) == id; });
  }
  int Count() { return static_cast<int>(List().size()); }
  bool Exists(const std::string& nickName) {
    auto guard = Lock();
    ReadFromDB();
    return Find(nickName) != m_list.end();
  }

  // Removes this application's rows whose column holds the value, then reads again.
  bool DeleteOwnRowsOf(const char* column, int value) {
    if (!m_db) return false;
    auto guard = m_db->Guard();
    // The IDApp condition spares other applications' rows that hold the same value in this column.
    if (!settsql::DeleteWhere(*m_db, Rows::kTable, settsql::Equals(sdb::IDApp, m_IDApp, column, value)))
      return false;
    // Several rows may have gone, so the list is rebuilt from the table instead of being searched
    // for them. The result reports the deletion alone, not whether this second read worked.
    m_loaded = false;
    ReadFromDB();
    return true;
  }

 private:
  // Without a database this yields an empty guard, so lookups still run and find nothing instead
  // of failing.
  SharedSettsDB::ScopedGuard Lock() { return m_db ? m_db->Guard() : SharedSettsDB::ScopedGuard(); }
  typename std::vector<Record>::iterator Find(const std::string& nickName) {
    return std::find_if(m_list.begin(), m_list.end(), [&](const Record& r) { return r.NickName == nickName; });
  }

  // True only after a complete read; DeleteOwnRowsOf clears it to force another.
  bool m_loaded = false;
  std::vector<Record> m_list;
};

class LocalFavorites : public FavoritesTable<LocalFavoriteRows> {
 public:
  static int GetSettingsType() { return 12; }
  int SaveLocalFavorite(const std::string& nickName, LocalFavorite& f) { return Save(nickName, f); }
  bool DeleteLocalFavorite(const std::string& nickName) { return Delete(nickName); }
  std::vector<LocalFavorite> GetLocalFavorites() { return List(); }
  LocalFavorite GetLocalFavoriteByName(const std::string& nickName) { return ByName(nickName); }
  LocalFavorite GetLocalFavoriteById(int id) { return ById(id); }
  int GetLocalFavoritesCount() { return Count(); }
  bool ExistsLocalFavorite(const std::string& nickName) { return Exists(nickName); }
  // Compares the whole path as exact text, so a different case or a trailing slash is a miss.
  LocalFavorite GetLocalFavoriteByPath(const std::string& path) {
    return FindCopy([&](const LocalFavorite& f) { return f.Url == path; });
  }
};

class RemoteFavorites : public FavoritesTable<RemoteFavoriteRows> {
 public:
  static int GetSettingsType() { return 13; }
  int SaveRemoteFavorite(const std::string& nickName, RemoteFavorite& f) { return Save(nickName, f); }
  bool DeleteRemoteFavorite(const std::string& nickName) { return Delete(nickName); }
  std::vector<RemoteFavorite> GetRemoteFavorites() { return List(); }
  RemoteFavorite GetRemoteFavoriteByName(const std::string& nickName) { return ByName(nickName); }
  RemoteFavorite GetRemoteFavoriteById(int id) { return ById(id); }
  int GetRemoteFavoritesCount() { return Count(); }
  bool ExistsRemoteFavorite(const std::string& nickName) { return Exists(nickName); }
  // Both parts must match, since the same folder name can occur on several servers.
  RemoteFavorite GetRemoteFavoriteByServerPath(int idServer, const std::string& folder) {
    return FindCopy([&](const RemoteFavorite& f) { return f.IDServer == idServer && f.RemoteFolder == folder; });
  }
  bool OnDeleteServer(int idServer) { return DeleteOwnRowsOf(sdb::IDServer, idServer); }
};

class HybridFavorites : public FavoritesTable<HybridFavoriteRows> {
 public:
  static int GetSettingsType() { return 11; }
  int SaveHybridFavorite(const std::string& nickName, HybridFavorite& f) { return Save(nickName, f); }
  bool DeleteHybridFavorite(const std::string& nickName) { return Delete(nickName); }
  std::vector<HybridFavorite> GetHybridFavorites() { return List(); }
  HybridFavorite GetHybridFavoriteByName(const std::string& nickName) { return ByName(nickName); }
  HybridFavorite GetHybridFavoriteById(int id) { return ById(id); }
  int GetHybridFavoritesCount() { return Count(); }
  bool ExistsHybridFavorite(const std::string& nickName) { return Exists(nickName); }
  // LocalFavorites does not call this itself. It takes the key of the local favourite, not of the
  // pair, and removes every pair of this application that uses it.
  bool OnDeleteLocalFav(int idLocal) { return DeleteOwnRowsOf(sdb::IDLocalFavorite, idLocal); }
  // The counterpart for the remote half of a pair, matched by the remote favourite's key.
  bool OnDeleteRemoteFav(int idRemote) { return DeleteOwnRowsOf(sdb::IDRemoteFavorite, idRemote); }
};
