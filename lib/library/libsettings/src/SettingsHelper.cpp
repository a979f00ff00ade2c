/*
 * Opens the settings database, bringing its tables up to the program's version from a seed
 * database first if needed. Init runs the whole path: it puts the file in place, opens it,
 * compares the stored version, upgrades from the seed, registers the application and finally drops
 * the model tables. UpgradeFromSeed goes through the seed's tables and either copies a missing one
 * or hands an existing one to UpgradeTable, which adds columns and merges rows. The steps depend
 * on their order, and m_initialised is set only at the very end.
 */
#include "SettingsHelper.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "SettingsNames.h"

namespace {

// An empty segment is no number, so it ranks below any numeric one.
bool IsNumber(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Empty segments are kept: "1.2." gives "1", "2" and "", and an empty text gives one empty
// segment.
std::vector<std::string> SplitVersion(const std::string& version) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = version.find('.', start);
    parts.push_back(version.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return parts;
    start = dot + 1;
  }
}

// Numbers compare by value; a segment that is no number ranks below one.
int CompareSegments(const std::string& a, const std::string& b) {
  const bool numA = IsNumber(a);
  const bool numB = IsNumber(b);
  if (numA && numB) {
    // Without leading zeros the longer text is the larger number, so digits of any length compare
    // without overflow: "010" becomes "10" and beats "9" by length. For all zeros the search
    // returns npos, min cuts it to the size, and "0" and "00" both become empty and equal.
    const std::string x = a.substr(std::min(a.find_first_not_of('0'), a.size()));
    const std::string y = b.substr(std::min(b.find_first_not_of('0'), b.size()));
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    const int c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // Exactly one of the two is a number here, and it wins: "5" ranks above "5b".
  if (numA != numB) return numA ? 1 : -1;
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The result is copied into a string because the formatted text belongs to the local buffer. A
// failed format gives an empty text.
std::string Format(const char* format, const std::string& a) {
  CppSQLite3Buffer buf;
  const char* text = buf.format(format, a.c_str());
  return text ? text : "";
}

std::string KeyCondition(const std::string& keyColumn, int key) {
  CppSQLite3Buffer buf;
  return buf.format("\"%w\"=%d", keyColumn.c_str(), key);
}

// The declared type goes into SQL text as it is: letters, digits, blanks,
// parentheses, commas and signs only ("VARCHAR(20)", "NUMERIC(10, 2)").
bool IsPlainTypeName(const std::string& type) {
  // An empty type passes too, as SQLite accepts a column without one.
  return std::all_of(type.begin(), type.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '(' || c == ')' ||
           c == ',' || c == '+' || c == '-' || c == '_';
  });
}

// A default as "PRAGMA table_info" gives it is SQL; only a single literal
// may go into ALTER TABLE (a quoted text, a number, NULL, TRUE, FALSE, a blob).
bool IsSqlLiteral(const std::string& text) {
  if (text.empty()) return false;
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
    // Looks at what lies between the outer quotes, where a quote may appear only doubled. 'it''s'
    // passes, while 'a' || 'b' fails at the quote after a, because a single one ends the literal
    // and lets more SQL follow.
    for (size_t i = 1; i + 1 < text.size(); ++i) {
      if (text[i] != '\'') continue;
      // The bound keeps the closing quote from being taken as the second half of a pair, so 'a''
      // is refused.
      if (i + 2 < text.size() && text[i + 1] == '\'') {
        ++i;
        continue;
      }
      return false;
    }
    return true;
  }
  // A blob literal: x'' is the shortest that passes, and only hex digits may stand between its
  // quotes.
  if ((text[0] == 'x' || text[0] == 'X') && text.size() >= 3 && text[1] == '\'' && text.back() == '\'')
    return std::all_of(text.begin() + 2, text.end() - 1,
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  const std::string lower = StdMakeLower(text);
  if (lower == "null" || lower == "true" || lower == "false") return true;
  // What is left must look like a number: "-1.5e3" passes, while a lone sign or dot fails for want
  // of a digit, and a parenthesis or a name such as CURRENT_TIME is refused.
  size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  bool digits = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits = true;
    } else if (c != '.' && c != 'e' && c != 'E' && c != '-' && c != '+') {
      return false;
    }
  }
  return digits;
}

// Rows of TGlobalSettings are matched by name: the two files number them
// independently. The key, its seed and the password are the file's own.
bool IsGlobalsTable(const std::string& table) { return table == sdb::TGlobalSettings; }

bool IsPrivateGlobal(const std::string& name) {
  return name == sdb::UsesPassword || name == sdb::MagicNumber || name == sdb::EncryptionKey;
}

// Appends the keys of the model table's rows whose flag is not 0. It runs a query of its own on
// the seed, so it must not be called while another query there is still being read.
bool ReadModelKeys(SharedSettsDB* seed, const std::string& model, const char* flag,
                   const std::string& keyColumn, std::vector<int>& keys) {
  CppSQLite3Buffer buf;
  buf.format("SELECT * FROM \"%w\" WHERE \"%w\" <> 0", model.c_str(), flag);
  auto guard = seed->Guard();
  if (!seed->ExecQuery(static_cast<const char*>(buf))) return false;
  while (!seed->EndOfQuery()) {
    keys.push_back(seed->GetIntFieldQuery(keyColumn, 0));
    seed->NextRowQuery();
  }
  seed->FinalizeQuery();
  return true;
}

// The non-empty names a query of sqlite_master lists; the query is closed
// before anything changes the tables.
bool ReadTableNames(SharedSettsDB* db, const char* sql, std::vector<std::string>& names) {
  auto guard = db->Guard();
  if (!db->ExecQuery("sqlite_master", sql)) return false;
  names.clear();
  for (; !db->EndOfQuery(); db->NextRowQuery()) {
    const std::string name = db->GetStringFieldQuery("name", "");
    if (!name.empty()) names.push_back(name);
  }
  db->FinalizeQuery();
  return true;
}

}  // namespace

// Compares segment by segment, so "1.10" is above "1.9". When one version runs out first it is the
// lower: "1.2" is below "1.2.0". An empty version is below any other, which makes a database
// without one due for an upgrade.
int CompareDatabaseVersions(const std::string& first, const std::string& second) {
  if (first == second) return 0;
  if (first.empty()) return -1;
  if (second.empty()) return 1;
  const auto a = SplitVersion(first);
  const auto b = SplitVersion(second);
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    if (i >= a.size()) return -1;
    if (i >= b.size()) return 1;
    if (const int c = CompareSegments(a[i], b[i])) return c;
  }
  return 0;
}

std::string StdMakeLower(const std::string& text) {
  std::string out = text;
  // tolower is undefined for negative values other than EOF, hence the cast for bytes from 0x80
  // up.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// NOCASE follows SQLite, which treats table names that differ only in ASCII case as the same
// table.
bool TableExists(SharedSettsDB* db, const std::string& table) {
  return db->ExecScalar(
             Format("SELECT COUNT(*) FROM sqlite_master WHERE name=%Q COLLATE NOCASE", table), 0) > 0;
}

bool RecordExists(SharedSettsDB* db, const std::string& table, const std::string& keyColumn,
                  int key) {
  CppSQLite3Buffer buf;
  buf.format("SELECT COUNT(*) FROM \"%w\" WHERE \"%w\"=%d", table.c_str(), keyColumn.c_str(), key);
  return db->ExecScalar(static_cast<const char*>(buf), 0) > 0;
}

// SQLite refuses to add a NOT NULL column without a default, so that case is turned down first.
// Type and default go into the statement unquoted, which is why both are checked before it is
// built; a typical ending is INTEGER NOT NULL DEFAULT 0.
bool AddFieldToTable(SharedSettsDB* db, const std::string& table, const SFieldInfo& field) {
  if (field.notNull && field.defaultValue.empty()) return false;
  if (!IsPlainTypeName(field.type)) return false;
  if (!field.defaultValue.empty() && !IsSqlLiteral(field.defaultValue)) return false;
  CppSQLite3Buffer buf;
  // The default is already SQL ('x', 0): it goes in as it is.
  buf.format("ALTER TABLE \"%w\" ADD COLUMN \"%w\" %s %s %s", table.c_str(), field.name.c_str(),
             field.type.c_str(), field.notNull ? "NOT NULL" : "",
             field.defaultValue.empty() ? "" : ("DEFAULT " + field.defaultValue).c_str());
  return db->ExecDML(static_cast<const char*>(buf));
}

// Creates the table with the seed's own SQL, then copies its rows in one transaction. The table is
// created before that transaction, so a failed row copy leaves it in place but empty, and a later
// upgrade then takes the UpgradeTable way.
bool CopyTable(SharedSettsDB* seed, SharedSettsDB* user, const std::string& table) {
  std::string createSql;
  {
    auto guard = seed->Guard();
    if (!seed->ExecQuery("sqlite_master", Format("SELECT sql FROM sqlite_master WHERE name=%Q", table)))
      return false;
    if (seed->EndOfQuery()) {
      seed->FinalizeQuery();
      return false;
    }
    createSql = seed->GetStringFieldQuery("sql", "");
    seed->FinalizeQuery();
  }
  // sqlite_master keeps one CREATE TABLE statement per table.
  if (createSql.compare(0, 12, "CREATE TABLE") != 0 || !user->ExecDML(createSql)) return false;

  // UpgradeTable takes the two guards in the same order, seed first; taking them the other way
  // round in one place could deadlock two threads.
  auto seedGuard = seed->Guard();
  auto userGuard = user->Guard();
  if (!seed->ExecQuery(table, Format("SELECT * FROM \"%w\"", table))) return false;
  std::vector<std::string> columns;
  for (int i = 0; i < seed->NumFieldsQuery(); ++i) columns.push_back(seed->GetFieldNameQuery(i));
  if (!user->BeginImmediateTransaction()) {
    // Every way out closes the seed query, since an open statement would keep the seed file locked
    // for reading.
    seed->FinalizeQuery();
    return false;
  }
  while (!seed->EndOfQuery()) {
    std::vector<std::string> values;
    for (const auto& column : columns) values.push_back(seed->GetStringFieldQuery(column, ""));
    if (!user->InsertIntoTable(table, columns, values)) {
      user->RollbackTransaction();
      seed->FinalizeQuery();
      return false;
    }
    seed->NextRowQuery();
  }
  seed->FinalizeQuery();
  if (!user->CommitTransaction()) {
    // A commit that fails because the database is busy leaves the transaction open, so it has to
    // be ended here.
    user->RollbackTransaction();
    return false;
  }
  return true;
}

SettingsHelper::SettingsHelper() = default;

SettingsHelper::~SettingsHelper() { Done(); }

std::unique_ptr<SharedSettsDB> SettingsHelper::CreateDataBase() {
  return std::make_unique<SharedSettsDB>();
}

void SettingsHelper::SetLastError(const std::string& text) { m_lastError = text; }

std::string SettingsHelper::GetLastError() const { return m_lastError; }

// Clears nothing: it tells whether Init has run to its end.
bool SettingsHelper::Clear() const {
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  return m_initialised;
}

// Also the first step of Init, which may find objects left by an attempt that failed halfway.
// m_lastError is kept, so the reason for a failure outlives the release. The mutex is not
// recursive, so nothing called here may take it again.
void SettingsHelper::ReleaseAll() {
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  m_initialised = false;
  // Table objects work on the database: they go first.
  m_cache.clear();
  // Init gave this object a raw pointer to the database, so it must go before m_db does.
  m_app.reset();
  m_db.reset();
  m_fs.reset();
  m_IDApp = -1;
}

void SettingsHelper::Done() { ReleaseAll(); }

// A file that exists and is not empty is used as it is; only a missing or empty one is made from
// the seed. Needs m_fs to be set.
bool SettingsHelper::PrepareFile(const std::string& dbPath, const std::string& seedPath) {
  if (m_fs->FileExists(dbPath) && m_fs->FileSize(dbPath) != 0) return true;
  const std::string folder = m_fs->DeleteLastPathComponent(dbPath);
  if (!folder.empty() && !m_fs->FileExists(folder) && !m_fs->CreateDirectory(folder)) {
    SetLastError("Failed to create the directory for the settings database.");
    return false;
  }
  // A file left empty (SQLite made it and nothing was written) is replaced
  // by the seed; the copy only ever appears complete.
  m_fs->RemoveEmptyFile(dbPath);
  if (m_fs->CopyFile(seedPath, dbPath)) return true;
  // Another process may have put its copy there first: that one serves.
  if (m_fs->FileExists(dbPath) && m_fs->FileSize(dbPath) > 0) return true;
  SetLastError("Failed to copy the seed database to the target directory.");
  return false;
}

// Returns true at once when already initialised, whatever the arguments. After a failure
// m_initialised stays false, so the next call releases what was made and starts again.
bool SettingsHelper::Init(const std::string& appName, const std::string& appVersion,
                          const std::string& dbPath, const std::string& seedPath) {
  if (Clear()) return true;
  ReleaseAll();
  m_lastError.clear();
  m_fs = FSFactory::GetFileSystemInterface();
  if (!m_fs) {
    SetLastError("Failed to initialize the file system interface.");
    return false;
  }
  std::string db = dbPath;
  std::string seed = seedPath;
  // The paths are expanded in local copies, and the same expanded seed path serves both the first
  // copy and the upgrade.
  m_fs->ExpandTilde(db);
  m_fs->ExpandTilde(seed);
  if (!PrepareFile(db, seed)) return false;

  m_db = CreateDataBase();
  if (!m_db) return false;
  if (!m_db->Init(db)) {
    // SQLite's reason when it gave one: a locked, damaged or foreign file.
    if (const int code = m_db->GetLastErrorCode())
      SetLastError(std::string("Failed to open the settings database: ") + sqlite3_errstr(code) + ".");
    return false;
  }
  m_app = std::make_unique<ApplicationInfo>();
  if (!m_app->Init(appName, m_db.get())) {
    SetLastError("Failed to work with the settings database, because a system table is missing.");
    return false;
  }

  m_storedDbVersion = m_db->GetGlobalSettingAsString(sdb::DataBaseVersion, "");
  bool upgraded = false;
  if (CompareDatabaseVersions(kDatabaseVersion, m_storedDbVersion) > 0) {
    if (!UpdateTableStructure(seed)) return false;
    // Stored only after the upgrade succeeded; had it been written earlier, a failed upgrade would
    // not be repeated at the next start.
    m_db->SetGlobalSetting(sdb::DataBaseVersion, kDatabaseVersion, false, DT_STRING);
    upgraded = true;
  }

  // Read after the upgrade, which may have changed the columns and rows this relies on.
  m_app->ReadAppInfo();
  m_storedAppVersion = m_app->AppVersion;
  // An empty stored version means the application has no registration yet. m_storedAppVersion
  // stays empty even when Register succeeds, so any non-empty appVersion compares greater below
  // and a first run also goes through the update and the clean-up.
  if ((m_storedAppVersion.empty() && !Register()) || m_app->IDApp == -1) {
    SetLastError("Failed to register the application in the settings database.");
    return false;
  }
  m_IDApp = m_app->IDApp;

  // The application version compares as plain text.
  if (upgraded || appVersion > m_storedAppVersion) {
    UpdateApplicationData();
    m_app->UpdateAppInfo(appVersion, 1, 1, 1, 1);
    if (!CleanDB()) return false;
  }
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  m_initialised = true;
  return true;
}

bool SettingsHelper::Register() {
  // Read again under the write lock: another process of this application
  // may have registered since, and two rows of one name must not appear.
  if (!m_db->BeginImmediateTransaction()) return false;
  m_app->RefreshAppInfo();
  // A version found by the fresh read means another process has registered, and its row is used;
  // otherwise a row is written with "0.0" as a starting version.
  bool ok = !m_app->AppVersion.empty() || m_app->UpdateAppInfo("0.0", 1, 1, 1, 1);
  ok = ok && m_db->CommitTransaction();
  if (!ok) {
    m_db->RollbackTransaction();
    // The row that these values came from may just have been rolled back, so they must not be
    // taken for a registration.
    m_app->IDApp = -1;
    m_app->AppVersion.clear();
  }
  return ok && m_app->IDApp != -1;
}

bool SettingsHelper::UpdateTableStructure(const std::string& seedPath) {
  return UpgradeFromSeed(seedPath, true);
}

bool SettingsHelper::UpgradeDB(const std::string& seedPath) { return UpgradeFromSeed(seedPath, false); }

bool SettingsHelper::UpgradeFromSeed(const std::string& seedPath, bool setTexts) {
  // Replaces the more detailed text a helper may have set with the general one. UpgradeDB passes
  // false and so keeps the helper's text, if there is one.
  auto fail = [&](const char* text) {
    if (setTexts) SetLastError(text);
    return false;
  };
  if (!m_db) return false;
  std::unique_ptr<SharedSettsDB> seed = CreateDataBase();
  // Read-only: the seed ships with the program and is never changed.
  if (!seed || !seed->InitReadOnly(seedPath)) return fail("Failed to open the seed database for reading.");
  std::vector<std::string> tables;
  if (!GetTablesList(seed.get(), tables))
    return fail("Failed to read the table structure from the seed database.");
  // Stops at the first table that fails. Tables done before it stay upgraded, and a repeated run
  // finds their columns already present.
  for (const auto& table : tables) {
    if (TableExists(m_db.get(), table)) {
      if (!UpgradeTable(seed.get(), m_db.get(), table))
        return fail("Failed to alter a table in the settings database using a structure read from the seed database.");
    } else if (!CopyTable(seed.get(), m_db.get(), table)) {
      return fail("Failed to copy a table structure from the seed database to the target database.");
    }
  }
  // New rows of the registry and the globals take effect from here on.
  if (!m_db->ReloadGlobalSettings() || !m_db->ReadEncryptedInfo())
    return fail("Failed to alter a table in the settings database using a structure read from the seed database.");
  return true;
}

// Leaves out SQLite's internal tables and the model tables; the latter hold upgrade instructions
// that UpgradeTable reads for itself.
bool SettingsHelper::GetTablesList(SharedSettsDB* db, std::vector<std::string>& tables) {
  if (!ReadTableNames(db,
                      "SELECT * FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%' "
                      "AND name NOT LIKE '%Model' ORDER BY name",
                      tables)) {
    SetLastError("Failed to query the master table for table names.");
    return false;
  }
  return true;
}

bool SettingsHelper::GetFieldsList(SharedSettsDB* db, const std::string& table,
                                   std::vector<SFieldInfo>& fields) {
  auto guard = db->Guard();
  if (!db->ExecQuery(Format("PRAGMA table_info(\"%w\")", table))) {
    SetLastError("Failed to get fields names for table: " + table);
    return false;
  }
  fields.clear();
  while (!db->EndOfQuery()) {
    SFieldInfo info;
    info.name = db->GetStringFieldQuery("name", "");
    info.type = db->GetStringFieldQuery("type", "");
    info.notNull = db->GetIntFieldQuery("notnull", 0) != 0;
    info.defaultValue = db->GetStringFieldQuery("dflt_value", "");
    info.primaryKey = db->GetIntFieldQuery("pk", 0) != 0;
    fields.push_back(info);
    db->NextRowQuery();
  }
  db->FinalizeQuery();
  return true;
}

// First adds the columns the user's table lacks, then merges the seed's rows in one transaction
// and deletes those the model table marks for removal. User columns that the seed does not know
// are left alone.
bool SettingsHelper::UpgradeTable(SharedSettsDB* seed, SharedSettsDB* user,
                                  const std::string& table) {
  std::vector<SFieldInfo> seedFields;
  std::vector<SFieldInfo> userFields;
  if (!GetFieldsList(seed, table, seedFields) || !GetFieldsList(user, table, userFields)) return false;

  std::vector<std::string> allColumns;
  std::vector<std::string> newColumns;
  std::string keyColumn;
  for (const auto& field : seedFields) {
    allColumns.push_back(field.name);
    if (field.primaryKey) keyColumn = field.name;
    // SQLite column names ignore case; an exact comparison would try to add a column that exists
    // in another spelling.
    const std::string lower = StdMakeLower(field.name);
    const auto match = std::find_if(userFields.begin(), userFields.end(),
                                    [&](const SFieldInfo& f) { return StdMakeLower(f.name) == lower; });
    if (match != userFields.end()) {
      userFields.erase(match);
      continue;
    }
    // Added outside the transaction below: ALTER TABLE is not rolled back with the rows.
    if (!AddFieldToTable(user, table, field)) {
      SetLastError("Failed to add a field [" + field.name + "] to table: " + table);
      return false;
    }
    newColumns.push_back(field.name);
  }
  // Without a key no seed row can be matched to a user row.
  if (keyColumn.empty()) return true;

  const bool globals = IsGlobalsTable(table);
  const std::string model = table + sdb::ModelSuffix;
  const bool hasModel = TableExists(seed, model);
  std::vector<int> overwrite;
  // Read before the row query is opened, because both would use the seed's one current query.
  if (hasModel && !ReadModelKeys(seed, model, sdb::Overwrite, keyColumn, overwrite)) return false;

  // The columns written for a globals row leave out its key.
  std::vector<std::string> rowColumns = allColumns;
  std::vector<std::string> addedColumns = newColumns;
  if (globals) {
    rowColumns.erase(std::remove(rowColumns.begin(), rowColumns.end(), keyColumn), rowColumns.end());
    addedColumns.erase(std::remove(addedColumns.begin(), addedColumns.end(), keyColumn),
                       addedColumns.end());
  }

  auto seedGuard = seed->Guard();
  auto userGuard = user->Guard();
  if (!seed->ExecQuery(table, Format("SELECT * FROM \"%w\"", table))) return false;
  // Undoes the rows only. It presumes an open transaction, so the failed begin below has its own
  // way out.
  auto abort = [&] {
    user->RollbackTransaction();
    seed->FinalizeQuery();
    return false;
  };
  if (!user->BeginImmediateTransaction()) {
    seed->FinalizeQuery();
    return false;
  }
  // A missing row is inserted whole. An existing one is rewritten whole if the model lists its key
  // for overwriting; otherwise it gets just the newly added columns, so that values the user
  // changed survive, or is skipped when no column is new.
  for (; !seed->EndOfQuery(); seed->NextRowQuery()) {
    const int key = seed->GetIntFieldQuery(keyColumn, 0);
    std::string condition;
    bool exists;
    if (globals) {
      const std::string name = seed->GetStringFieldQuery(sdb::GlobalName, "");
      if (IsPrivateGlobal(name)) continue;
      CppSQLite3Buffer buf;
      condition = buf.format("\"%w\"=%Q", sdb::GlobalName, name.c_str());
      exists = user->ExecScalar(Format("SELECT COUNT(*) FROM \"%w\" WHERE ", table) + condition, 0) > 0;
    } else {
      condition = KeyCondition(keyColumn, key);
      exists = RecordExists(user, table, keyColumn, key);
    }
    // The key is the seed row's, for globals too: the model table comes from the same file and
    // uses the same numbers.
    const auto listed = std::find(overwrite.begin(), overwrite.end(), key);
    const std::vector<std::string>* columns = nullptr;
    if (exists && listed != overwrite.end()) {
      // The key has done its work, and a shorter list makes the later searches quicker.
      overwrite.erase(listed);
      columns = &rowColumns;
    } else if (exists && !addedColumns.empty()) {
      columns = &addedColumns;
    }
    std::vector<std::string> values;
    const auto& written = columns ? *columns : rowColumns;
    if (exists && !columns) continue;
    for (const auto& column : written) values.push_back(seed->GetStringFieldQuery(column, ""));
    if (exists) {
      // A rejected insert is tolerated only for a constraint, such as a unique value already used
      // by one of the user's rows: that seed row is passed over and the upgrade goes on. Any other
      // error gives up the whole table.
      if (!user->UpdateTable(table, written, values, condition)) return abort();
    } else if (!user->InsertIntoTable(table, written, values) &&
               user->GetLastErrorCode() != SQLITE_CONSTRAINT) {
      return abort();
    }
  }
  // Closed before ReadModelKeys starts its own query on the seed.
  seed->FinalizeQuery();

  // Keys of the model table name seed rows; the globals are numbered per file.
  std::vector<int> remove;
  if (hasModel && !globals && !ReadModelKeys(seed, model, sdb::Remove, keyColumn, remove))
    return abort();
  // Deletion comes after the merge, so a row marked for removal goes even if the seed still holds
  // it and it was inserted a moment ago.
  for (int key : remove) {
    CppSQLite3Buffer buf;
    buf.format("DELETE FROM \"%w\" WHERE \"%w\"=%d", table.c_str(), keyColumn.c_str(), key);
    if (!user->ExecDML(static_cast<const char*>(buf))) return abort();
  }
  if (!user->CommitTransaction()) return abort();
  return true;
}

// A settings file that began as a copy of the seed carries the model tables along. The upgrade
// reads them from the seed alone, so they can be dropped from the user's file.
bool SettingsHelper::CleanDB() {
  std::vector<std::string> models;
  if (!ReadTableNames(m_db.get(),
                      "SELECT * FROM sqlite_master WHERE type='table' AND name LIKE '%Model' "
                      "ORDER BY name",
                      models)) {
    SetLastError("Failed to query the master table for existance of model tables.");
    return false;
  }
  for (const auto& name : models) {
    if (!m_db->ExecDML(Format("DROP TABLE \"%w\"", name))) {
      SetLastError("Failed to drop model tables.");
      return false;
    }
  }
  return true;
}
