/*
 * Gives access to one SQLite settings file in which registered columns are kept enciphered.
 * Opening reads the registry of those columns, loads the global settings into a cache and settles
 * the data key, either from a stored password or from a seed number. After that, inserts and
 * updates encipher registered columns, and string reads decipher them by the table name given with
 * the query or the read. Changing the password rewrites the registered values and the globals in
 * one transaction, and the cache is put back if that fails. The current query, registry, cache and
 * ciphers are shared state under one recursive lock.
 */
#include "SharedSettsDB.h"

#include <cstdlib>
#include <ctime>
#include <iostream>

#include "Krypto/AutoKeyRandom.h"
#include "Krypto/Encrypter2.h"
#include "SettingsNames.h"

namespace {

// Key of the TGlobalSettings rows stored with GlobalEncrypt 1. Every
// application sharing the file uses it; the cipher takes its first 56 bytes.
constexpr char kGlobalsKey[] =
    "M0XvqZjxTW3xvboSRt5Mh3dAwVtRMflhbmuaptt0Azn0DNRUQxA71p2Td8VKqxryo1nIj7BRd03Q2ybv097SHzxgQA6TCvY4dhK";

// Fills one format with one argument: %w doubles the double quotes in an identifier, %Q makes a
// whole text literal, so it's becomes 'it''s'. The result is copied because the buffer dies with
// the call.
std::string Quoted(const char* format, const std::string& a) {
  CppSQLite3Buffer buf;
  const char* text = buf.format(format, a.c_str());
  return text ? text : "";
}

bool HoldsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// The leading decimal integer of a text (blanks skipped); 0 when there is none.
long long LeadingInteger(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

}  // namespace

std::string IntToStr(int value) { return std::to_string(value); }

SharedSettsDB::SharedSettsDB() = default;

// Virtual calls made during construction reach this class's own SendToLog, so a derived class that
// redirects the log does not see messages from this opening. It can construct without a path and
// call Init afterwards.
SharedSettsDB::SharedSettsDB(const std::string& path) { Init(path); }

SharedSettsDB::~SharedSettsDB() {
  m_dataCipher.reset();
  m_globalsCipher.reset();
  // A statement belongs to its connection, so the query is released before the database.
  m_query.reset();
  m_db.reset();
}

void SharedSettsDB::SendToLog(const std::string& text) { std::cerr << text; }

// Keeps the code for GetLastErrorCode. A later success does not reset it, so the code says
// something only right after a call that reported failure.
void SharedSettsDB::Report(const std::string& text, const CppSQLite3Exception& e) {
  m_lastError = e.errorCode();
  SendToLog(text + e.errorMessage() + "\n");
}

int SharedSettsDB::GetLastErrorCode() const {
  auto lock = Guard();
  return m_lastError;
}

void SharedSettsDB::SetBusyTimeout(int milliseconds) {
  auto lock = Guard();
  m_busyTimeoutMs = milliseconds;
  if (m_db) m_db->setBusyTimeout(milliseconds);
}

bool SharedSettsDB::Init(const std::string& path) { return Open(path, false); }

bool SharedSettsDB::InitReadOnly(const std::string& path) { return Open(path, true); }

bool SharedSettsDB::Open(const std::string& path, bool readOnly) {
  auto lock = Guard();
  // Whatever belonged to the former file goes first, the query before its connection is replaced
  // below. The cipher for the globals may stay, since its key is the same for every file.
  m_query.reset();
  m_queryTable.clear();
  m_dataCipher.reset();
  m_globals.clear();
  m_globalsLoaded = false;
  ClearRegistry();
  m_readOnly = readOnly;
  m_db = std::make_unique<CppSQLite3DB>();
  m_db->setBusyTimeout(m_busyTimeoutMs);
  try {
    if (readOnly) {
      m_db->open(path.c_str(), SQLITE_OPEN_READONLY);
    } else {
      m_db->open(path.c_str());
    }
  } catch (const CppSQLite3Exception& e) {
    Report("Failed to open database file: " + path + "\n", e);
    return false;
  }
  return ReadEncryptedInfo();
}

void SharedSettsDB::ClearRegistry() {
  m_tables.clear();
  m_fields.clear();
}

bool SharedSettsDB::ReadEncryptedInfo() {
  auto lock = Guard();
  ClearRegistry();
  if (!m_db) return false;
  try {
    if (!m_db->tableExists(sdb::TEncryptedFields)) {
      SendToLog(std::string("Table ") + sdb::TEncryptedFields + " not found");
      return false;
    }
  } catch (const CppSQLite3Exception& e) {
    Report("Exception in ReadEncryptedInfo\n", e);
    return false;
  }
  // The registry comes before the key, and both are needed: a column is enciphered only when it is
  // registered and a data cipher exists.
  ReadRegistry();
  if (!ChooseDataKey()) {
    // A key we could not settle would garble every registered value.
    ClearRegistry();
    m_dataCipher.reset();
    return false;
  }
  return true;
}

// Fills two parallel lists, where m_fields[i] holds the columns of m_tables[i]. The rows (A, x),
// (A, y), (B, x) give the tables {A, B} and the fields {{x, y}, {x}}; a repeated pair is dropped.
void SharedSettsDB::ReadRegistry() {
  CppSQLite3Buffer buf;
  const std::string sql = buf.format("SELECT * FROM \"%w\" JOIN \"%w\" ON \"%w\"=\"%w\"",
                                     sdb::TEncryptedTables, sdb::TEncryptedFields,
                                     sdb::IDEncTable, sdb::IDTable);
  try {
    CppSQLite3Query q = m_db->execQuery(sql.c_str());
    while (!q.eof()) {
      const std::string table = q.getStringField(sdb::TableName, "");
      const std::string field = q.getStringField(sdb::FieldName, "");
      const int index = IsTableEncrypted(table);
      if (index < 0) {
        m_tables.push_back(table);
        m_fields.push_back({field});
      } else if (!IsFieldEncrypted(index, field)) {
        m_fields[index].push_back(field);
      }
      q.nextRow();
    }
  } catch (const CppSQLite3Exception& e) {
    Report("Exception in query: " + sql + "\n", e);
  }
}

// A stored password wins; otherwise the key is derived from the seed number. On a writable file a
// missing number is created here, while a read-only file without one gets no cipher and the call
// still succeeds.
bool SharedSettsDB::ChooseDataKey() {
  if (!GetGlobalSettingsTable()) return false;
  std::string key;
  if (GetGlobalSettingAsInt(sdb::UsesPassword, 0) != 0) {
    key = GetGlobalSettingAsString(sdb::EncryptionKey, "");
    // The flag announces a password but none is stored. On a writable file the flag is set to 0,
    // so that the file agrees with the automatic key chosen below.
    if (key.empty() && !m_readOnly && !WriteGlobal(sdb::UsesPassword, "0", false, DT_INTEGER))
      return false;
  }
  if (key.empty()) {
    if (m_readOnly) {
      bool found = false;
      uint32_t seed = 0;
      if (!ReadMagicNumber(found, seed)) return false;
      // Without a key the values pass through as stored (the seed's are empty).
      if (!found) return true;
      key = AutoKeyFromSeed(seed);
    } else if (!GenerateAutoPassword(key)) {
      return false;
    }
  }
  m_dataCipher = std::make_unique<CEncrypter2>(key);
  return true;
}

// The result tells whether the globals could be read, and found tells whether they hold a number.
// A missing row, an empty value and -1 all count as no number. The value is cut to 32 bits:
// 4294967297 gives the seed 1.
bool SharedSettsDB::ReadMagicNumber(bool& found, uint32_t& seed) {
  if (!GetGlobalSettingsTable()) return false;
  found = false;
  const auto it = m_globals.find(sdb::MagicNumber);
  if (it == m_globals.end() || it->second.value.empty()) return true;
  const long long value = LeadingInteger(it->second.value);
  if (value == -1) return true;
  found = true;
  seed = static_cast<uint32_t>(value);
  return true;
}

bool SharedSettsDB::CreateMagicNumber(uint32_t& seed) {
  // Inside a write transaction: another process may have created it since
  // the cache was read, and its number is the one the values were written with.
  CppSQLite3Buffer buf;
  // Takes the row with the highest id, the same one the cache keeps when a name occurs twice,
  // because loading goes in ascending order and the last row wins.
  const std::string sql = buf.format(
      "SELECT \"%w\", \"%w\", \"%w\", \"%w\" FROM \"%w\" WHERE \"%w\"=%Q ORDER BY \"%w\" DESC LIMIT 1",
      sdb::GlobalValue, sdb::IDGlobal, sdb::GlobalEncrypt, sdb::GlobalFormat,
      sdb::TGlobalSettings, sdb::GlobalName, sdb::MagicNumber, sdb::IDGlobal);
  try {
    CppSQLite3Query q = m_db->execQuery(sql.c_str());
    if (!q.eof()) {
      const std::string value = q.getStringField(0, "");
      if (!value.empty() && LeadingInteger(value) != -1) {
        // The cache takes over the row found, so that later reads and WriteGlobal work with the
        // number and id the file really holds.
        SGlobalData& entry = m_globals[sdb::MagicNumber];
        entry.value = value;
        entry.IDGlobal = q.getIntField(1, 0);
        entry.encrypt = q.getIntField(2, 0) == 1;
        entry.format = q.getIntField(3, DT_INTEGER);
        seed = static_cast<uint32_t>(LeadingInteger(value));
        return true;
      }
    }
  } catch (const CppSQLite3Exception& e) {
    Report("Exception in query: " + sql + "\n", e);
    return false;
  }
  // No usable number exists, so the current time becomes the seed. WriteGlobal goes by the cache:
  // a cached row with an empty value or -1 is updated in place, otherwise a new row is inserted.
  seed = static_cast<uint32_t>(std::time(nullptr));
  return WriteGlobal(sdb::MagicNumber, std::to_string(seed), false, DT_INTEGER);
}

// For callers already inside a write transaction, as SetDbPassword and ResetDbPassword are.
// GenerateAutoPassword cannot be used there when the number is missing, because it begins its own
// transaction and SQLite does not nest BEGIN.
bool SharedSettsDB::ObtainMagicNumber(uint32_t& seed) {
  bool found = false;
  if (!ReadMagicNumber(found, seed)) return false;
  return found || CreateMagicNumber(seed);
}

bool SharedSettsDB::GenerateAutoPassword(std::string& password) {
  auto lock = Guard();
  bool found = false;
  uint32_t seed = 0;
  if (!ReadMagicNumber(found, seed)) return false;
  if (!found) {
    if (m_readOnly || !BeginImmediateTransaction()) return false;
    // A rollback restores the file but not the cache, which CreateMagicNumber may have changed.
    // The copy brings both back to the same state.
    const auto snapshot = m_globals;
    if (!CreateMagicNumber(seed) || !CommitTransaction()) {
      RollbackTransaction();
      m_globals = snapshot;
      return false;
    }
  }
  password = AutoKeyFromSeed(seed);
  return true;
}

// ---------------------------------------------------------------------------
// The current query

bool SharedSettsDB::ExecQuery(const std::string& sql) { return ExecQuery(std::string(), sql); }

// Only one current query exists, so the former one is closed first. The table name is kept for
// GetStringFieldQuery, which needs it to find registered columns; with an empty name that call
// returns values as stored.
bool SharedSettsDB::ExecQuery(const std::string& table, const std::string& sql) {
  auto lock = Guard();
  FinalizeQuery();
  try {
    // Thrown here so that a missing connection takes the same path as an SQLite error: logged,
    // code kept, false returned.
    if (!m_db) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
    m_query = std::make_unique<CppSQLite3Query>(m_db->execQuery(sql.c_str()));
    m_queryTable = table;
    return true;
  } catch (const CppSQLite3Exception& e) {
    Report("Exception in query: " + sql + "\n", e);
    return false;
  }
}

void SharedSettsDB::FinalizeQuery() {
  auto lock = Guard();
  m_query.reset();
  m_queryTable.clear();
}

// True also when there is no query or the check fails, so that a loop running until the end always
// stops.
bool SharedSettsDB::EndOfQuery() {
  auto lock = Guard();
  if (!m_query) return true;
  try {
    return m_query->eof();
  } catch (const CppSQLite3Exception& e) {
    Report("Exception in EndOfQuery\n", e);
    return true;
  }
}

void SharedSettsDB::NextRowQuery() {
  auto lock = Guard();
  if (!m_query) return;
  try {
    m_query->nextRow();
  } catch (const CppSQLite3Exception& e) {
    Report("Exception in NextRowQuery\n", e);
    // The cursor gave its statement up: the query is over.
    m_query.reset();
  }
}

int SharedSettsDB::NumFieldsQuery() {
  auto lock = Guard();
  if (!m_query) return 0;
  try {
    return m_query->numFields();
  } catch (const CppSQLite3Exception& e) {
    Report("Exception in NumFieldsQuery\n", e);
    return 0;
  }
}

std::string SharedSettsDB::GetFieldNameQuery(int index) {
  auto lock = Guard();
  if (!m_query) return "";
  try {
    const char* name = m_query->fieldName(index);
    return name ? name : "";
  } catch (const CppSQLite3Exception& e) {
    Report("Exception in GetFieldNameQuery: " + IntToStr(index) + "\n", e);
    return "";
  }
}

// A table index of -1, a column that is not registered or a missing cipher hands the stored text
// back as it is.
std::string SharedSettsDB::Decipher(int tableIndex, const std::string& field,
                                    const char* stored) const {
  if (m_dataCipher && tableIndex >= 0 && IsFieldEncrypted(tableIndex, field))
    return m_dataCipher->DeEncrypt(stored);
  return stored;
}

std::string SharedSettsDB::StoredValue(int tableIndex, const std::string& field,
                                       const std::string& value) const {
  // This must stay the mirror of the test in Decipher: if the two differed, a column would be
  // written in one form and read in the other.
  if (m_dataCipher && IsFieldEncrypted(tableIndex, field)) return m_dataCipher->Encrypt(value);
  return value;
}

std::string SharedSettsDB::ReadString(const CppSQLite3Query& query, int tableIndex,
                                      const std::string& field,
                                      const std::string& defaultValue) const {
  const int column = query.fieldIndex(field.c_str());
  // NULL gives the caller's default, which is plain text and must not pass through the cipher.
  if (query.fieldIsNull(column)) return defaultValue;
  return Decipher(tableIndex, field, query.fieldValue(column));
}

std::string SharedSettsDB::GetStringFieldQuery(const std::string& field,
                                               const std::string& defaultValue) {
  auto lock = Guard();
  return GetStringFieldQueryFromTable(m_queryTable, field, defaultValue);
}

// Naming the table lets a joined query read columns of a table other than the one given to
// ExecQuery. With no current query the result is an empty string; the default stands for NULL and
// for a failed read.
std::string SharedSettsDB::GetStringFieldQueryFromTable(const std::string& table,
                                                        const std::string& field,
                                                        const std::string& defaultValue) {
  auto lock = Guard();
  if (!m_query) return "";
  try {
    return ReadString(*m_query, IsTableEncrypted(table), field, defaultValue);
  } catch (const CppSQLite3Exception& e) {
    Report("Exception in GetStringFieldQuery: " + field + "\n", e);
    return defaultValue;
  }
}

int SharedSettsDB::GetIntFieldQuery(const std::string& field, int defaultValue) {
  auto lock = Guard();
  if (!m_query) return defaultValue;
  return GetIntFieldUsingQuery(*m_query, field, defaultValue);
}

int SharedSettsDB::GetIntFieldQueryFromTable(const std::string& /*table*/,
                                             const std::string& field, int defaultValue) {
  // Integer reads never go through the cipher, so the table makes no difference here.
  return GetIntFieldQuery(field, defaultValue);
}

// The caller owns the query, so the current one is left untouched and both can be stepped side by
// side.
bool SharedSettsDB::ExecAndReturnQuery(const std::string& sql, CppSQLite3Query& query) {
  auto lock = Guard();
  try {
    if (!m_db) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
    query = m_db->execQuery(sql.c_str());
    return true;
  } catch (const CppSQLite3Exception& e) {
    Report("Exception in query: " + sql + "\n", e);
    return false;
  }
}

std::string SharedSettsDB::GetStringFieldUsingQuery(CppSQLite3Query& query,
                                                    const std::string& table,
                                                    const std::string& field,
                                                    const std::string& defaultValue) {
  auto lock = Guard();
  try {
    return ReadString(query, IsTableEncrypted(table), field, defaultValue);
  } catch (const CppSQLite3Exception& e) {
    Report("Exception in GetStringFieldQuery: " + field + "\n", e);
    return defaultValue;
  }
}

int SharedSettsDB::GetIntFieldUsingQuery(CppSQLite3Query& query, const std::string& field,
                                         int defaultValue) {
  auto lock = Guard();
  try {
    return query.getIntField(field.c_str(), defaultValue);
  } catch (const CppSQLite3Exception& e) {
    Report("Exception in GetIntFieldQuery: " + field + "\n", e);
    return defaultValue;
  }
}

// ---------------------------------------------------------------------------
// Changes

bool SharedSettsDB::ExecDML(const char* sql) { return ExecDML(std::string(sql ? sql : "")); }

bool SharedSettsDB::ExecDML(const std::string& sql) {
  auto lock = Guard();
  try {
    if (!m_db) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
    m_db->execDML(sql.c_str());
    return true;
  } catch (const CppSQLite3Exception& e) {
    Report("Exception in ExecDML: " + sql + "\n", e);
    return false;
  }
}

// The default is returned only on failure. A caller that must tell failure from a result has to
// pass a value its statement cannot yield.
int SharedSettsDB::ExecScalar(const std::string& sql, int defaultValue) {
  auto lock = Guard();
  try {
    if (!m_db) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
    return m_db->execScalar(sql.c_str());
  } catch (const CppSQLite3Exception& e) {
    Report("Exception in execScalar: " + sql + "\n", e);
    return defaultValue;
  }
}

// SQLite keeps this id per connection, so inserts by other processes do not disturb it. Another
// thread using this object could, which is why an insert and this call belong under one hold of
// the lock. The 64-bit id is narrowed to int.
int SharedSettsDB::LastRowId() {
  auto lock = Guard();
  try {
    if (!m_db) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
    return static_cast<int>(m_db->lastRowId());
  } catch (const CppSQLite3Exception& e) {
    Report("Exception in lastRowId\n", e);
    return -1;
  }
}

void SharedSettsDB::EmptyTable(const std::string& table) {
  ExecDML(Quoted("DELETE FROM \"%w\"", table));
}

// Every value is written as a text literal, and SQLite's column affinity turns digits into numbers
// where the column is numeric. Fields {A, B} with values {1, it's} on table T give INSERT INTO "T"
// ("A","B") VALUES ('1','it''s').
bool SharedSettsDB::InsertIntoTable(const std::string& table,
                                    const std::vector<std::string>& fields,
                                    const std::vector<std::string>& values) {
  auto lock = Guard();
  if (fields.size() != values.size()) {
    SendToLog("InsertIntoTable: " + table + ": the field and value lists differ in length\n");
    return false;
  }
  if (RefuseNul("InsertIntoTable", table, fields, values)) return false;
  const int index = IsTableEncrypted(table);
  std::string columns;
  std::string list;
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string value = StoredValue(index, fields[i], values[i]);
    columns += (i ? "," : "") + Quoted("\"%w\"", fields[i]);
    list += (i ? "," : "") + Quoted("%Q", value);
  }
  return ExecDML(Quoted("INSERT INTO \"%w\" ", table) + "(" + columns + ") VALUES (" + list + ")");
}

bool SharedSettsDB::UpdateTable(const std::string& table, const std::vector<std::string>& fields,
                                const std::vector<std::string>& values,
                                const std::string& condition) {
  auto lock = Guard();
  if (fields.size() != values.size()) {
    SendToLog("UpdateTable: " + table + ": the field and value lists differ in length\n");
    return false;
  }
  if (RefuseNul("UpdateTable", table, fields, values)) return false;
  const int index = IsTableEncrypted(table);
  std::string pairs;
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string value = StoredValue(index, fields[i], values[i]);
    CppSQLite3Buffer buf;
    pairs += (i ? "," : "") + std::string(buf.format("\"%w\"=%Q", fields[i].c_str(), value.c_str()));
  }
  // The condition goes into the statement as it stands, so the caller must have quoted whatever it
  // contains. An empty one leaves an incomplete statement, which fails instead of changing every
  // row.
  return ExecDML(Quoted("UPDATE \"%w\" SET ", table) + pairs + " WHERE " + condition);
}

bool SharedSettsDB::RefuseNul(const std::string& operation, const std::string& table,
                              const std::vector<std::string>& fields,
                              const std::vector<std::string>& values) {
  // An SQL text literal ends at a NUL byte: the row would keep only the
  // text before it while the caller goes on with the whole.
  for (size_t i = 0; i < values.size(); ++i) {
    if (!HoldsNul(values[i])) continue;
    // No SQLite call has failed here, so the code is set by hand for GetLastErrorCode. The log
    // names the column and not its value.
    m_lastError = CPPSQLITE_ERROR;
    SendToLog(operation + ": " + table + ": the value of " + fields[i] + " holds a NUL byte\n");
    return true;
  }
  return false;
}

bool SharedSettsDB::BeginTransaction() { return ExecDML("BEGIN TRANSACTION"); }

bool SharedSettsDB::BeginImmediateTransaction() { return ExecDML("BEGIN IMMEDIATE TRANSACTION"); }

bool SharedSettsDB::CommitTransaction() { return ExecDML("COMMIT TRANSACTION"); }

// SQLite ends the transaction by itself after some errors, such as a full disk. This statement
// then fails and is logged, and the callers in this class go on without looking at the result.
bool SharedSettsDB::RollbackTransaction() { return ExecDML("ROLLBACK TRANSACTION"); }

// ---------------------------------------------------------------------------
// Registry

int SharedSettsDB::IsTableEncrypted(const std::string& table) const {
  auto lock = Guard();
  // The index found also selects the table's entry in m_fields. Names are compared exactly, while
  // SQLite ignores case in them, so callers must spell a table as the registry does or its columns
  // are treated as plain.
  for (size_t i = 0; i < m_tables.size(); ++i)
    if (m_tables[i] == table) return static_cast<int>(i);
  return -1;
}

bool SharedSettsDB::IsFieldEncrypted(const std::string& table, const std::string& field) const {
  return IsFieldEncrypted(IsTableEncrypted(table), field);
}

bool SharedSettsDB::IsFieldEncrypted(int tableIndex, const std::string& field) const {
  auto lock = Guard();
  // Turns away the -1 of an unregistered table, so callers can pass the result of IsTableEncrypted
  // straight on.
  if (tableIndex < 0 || tableIndex >= static_cast<int>(m_fields.size())) return false;
  for (const auto& f : m_fields[tableIndex])
    if (f == field) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Global settings

const CEncrypter2& SharedSettsDB::GlobalsCipher() {
  // Built on first use and separate from the data cipher, because the stored password is itself an
  // enciphered global: it has to be readable before the data key is known.
  if (!m_globalsCipher) m_globalsCipher = std::make_unique<CEncrypter2>(kGlobalsKey);
  return *m_globalsCipher;
}

bool SharedSettsDB::GetGlobalSettingsTable() {
  auto lock = Guard();
  if (m_globalsLoaded) return true;
  CppSQLite3Buffer buf;
  const std::string sql =
      buf.format("SELECT * FROM \"%w\" ORDER BY \"%w\"", sdb::TGlobalSettings, sdb::IDGlobal);
  try {
    if (!m_db) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
    // Rows are gathered in a local map and moved over only at the end, so a failure halfway leaves
    // the former cache whole and the loaded flag false.
    std::map<std::string, SGlobalData> loaded;
    CppSQLite3Query q = m_db->execQuery(sql.c_str());
    while (!q.eof()) {
      SGlobalData data;
      data.format = q.getIntField(sdb::GlobalFormat, 0);
      data.encrypt = q.getIntField(sdb::GlobalEncrypt, 0) == 1;
      data.IDGlobal = q.getIntField(sdb::IDGlobal, 0);
      data.value = q.getStringField(sdb::GlobalValue, "");
      if (data.encrypt) data.value = GlobalsCipher().DeEncrypt(data.value);
      // Rows come in ascending id order, so when a name occurs twice the row with the highest id
      // stays.
      loaded[q.getStringField(sdb::GlobalName, "")] = data;
      q.nextRow();
    }
    m_globals = std::move(loaded);
    m_globalsLoaded = true;
    return true;
  } catch (const CppSQLite3Exception& e) {
    Report("Exception in GetGlobalSettingsTable\n", e);
    return false;
  }
}

bool SharedSettsDB::ReloadGlobalSettings() {
  auto lock = Guard();
  // If the reading fails, the former entries stay in the map but the flag remains false, so the
  // next access tries the table again.
  m_globalsLoaded = false;
  return GetGlobalSettingsTable();
}

bool SharedSettsDB::WriteGlobal(const std::string& name, const std::string& value, bool encrypt,
                                int format) {
  if (RefuseNul("SetGlobalSetting", sdb::TGlobalSettings, {sdb::GlobalName, sdb::GlobalValue},
                {name, value}))
    return false;
  // The cache decides between insert and update, so it has to be loaded first. No transaction is
  // begun here: a caller that rolls one back must also restore m_globals.
  if (!GetGlobalSettingsTable()) return false;
  const std::string stored = encrypt ? GlobalsCipher().Encrypt(value) : value;
  CppSQLite3Buffer buf;
  const auto it = m_globals.find(name);
  if (it == m_globals.end()) {
    buf.format("INSERT INTO \"%w\" (\"%w\", \"%w\", \"%w\", \"%w\") VALUES ( %d, %Q, %Q, %d );",
               sdb::TGlobalSettings, sdb::GlobalEncrypt, sdb::GlobalName, sdb::GlobalValue,
               sdb::GlobalFormat, encrypt ? 1 : 0, name.c_str(), stored.c_str(), format);
    if (!ExecDML(static_cast<const char*>(buf))) return false;
    const int id = LastRowId();
    // The cache holds the plain value even when the row holds the enciphered one. The new row's id
    // is kept because later updates find the row by it.
    m_globals[name] = SGlobalData{encrypt, value, format, id};
    return true;
  }
  SGlobalData& cached = it->second;
  // Nothing is written when value, flag and format all match. The same value with a different
  // encrypt flag still goes on to the update, since its stored form changes.
  if (cached.value == value && cached.encrypt == encrypt && cached.format == format) return true;
  // All three together: a value written enciphered must say so in its row.
  buf.format("UPDATE \"%w\" SET \"%w\"=%Q, \"%w\"=%d, \"%w\"=%d WHERE \"%w\"= %d;",
             sdb::TGlobalSettings, sdb::GlobalValue, stored.c_str(), sdb::GlobalEncrypt,
             encrypt ? 1 : 0, sdb::GlobalFormat, format, sdb::IDGlobal, cached.IDGlobal);
  if (!ExecDML(static_cast<const char*>(buf))) return false;
  // The cache follows only after the statement succeeded, so a failed update leaves it matching
  // the row.
  cached.value = value;
  cached.encrypt = encrypt;
  cached.format = format;
  return true;
}

bool SharedSettsDB::SetGlobalSetting(const std::string& name, const std::string& value,
                                     bool encrypt, EDataType format) {
  auto lock = Guard();
  return WriteGlobal(name, value, encrypt, format);
}

bool SharedSettsDB::SetGlobalSetting(const std::string& name, int value, bool encrypt) {
  return SetGlobalSetting(name, IntToStr(value), encrypt, DT_INTEGER);
}

std::string SharedSettsDB::GetGlobalSettingAsString(const std::string& name,
                                                    const std::string& defaultValue) {
  auto lock = Guard();
  if (!GetGlobalSettingsTable()) return defaultValue;
  const auto it = m_globals.find(name);
  return it == m_globals.end() ? defaultValue : it->second.value;
}

int SharedSettsDB::GetGlobalSettingAsInt(const std::string& name, int defaultValue) {
  const std::string text = GetGlobalSettingAsString(name, "");
  // A missing setting and an empty one both give the default. Other text gives its leading number:
  // "12px" yields 12 and "abc" yields 0, not the default.
  if (text.empty()) return defaultValue;
  return static_cast<int>(LeadingInteger(text));
}

// ---------------------------------------------------------------------------
// Database password

bool SharedSettsDB::CollectReencipher(const CEncrypter2* newCipher,
                                      std::vector<std::string>& updates) {
  // Only builds the UPDATE statements and runs none, so no table changes while a cursor is reading
  // it. The values are deciphered with the current data cipher, which must therefore still be the
  // old one. A null newCipher blanks the registered columns instead of enciphering them again.
  const std::string label = newCipher ? "Exception in setDbPassword\n" : "Exception in resetDbPassword\n";
  try {
    for (size_t t = 0; t < m_tables.size(); ++t) {
      std::string columns;
      // Each column brings its own leading comma because rowid stands first: fields a and b of T
      // give SELECT rowid, "a", "b" FROM "T". This is why field f is read from column f + 1 below.
      for (const auto& field : m_fields[t]) columns += ", " + Quoted("\"%w\"", field);
      const std::string sql = "SELECT rowid" + columns + Quoted(" FROM \"%w\"", m_tables[t]);
      CppSQLite3Query q = m_db->execQuery(sql.c_str());
      while (!q.eof()) {
        std::string pairs;
        for (size_t f = 0; f < m_fields[t].size(); ++f) {
          const std::string plain = m_dataCipher->DeEncrypt(q.getStringField(static_cast<int>(f) + 1, ""));
          const std::string value = newCipher ? newCipher->Encrypt(plain) : "";
          CppSQLite3Buffer buf;
          pairs += (f ? ", " : "") + std::string(buf.format("\"%w\"=%Q", m_fields[t][f].c_str(), value.c_str()));
        }
        CppSQLite3Buffer buf;
        // The rowid identifies the row without knowing the table's own key. It is handled as a
        // 64-bit number, as SQLite defines it.
        updates.push_back(buf.format("UPDATE \"%w\" SET %s WHERE rowid=%lld", m_tables[t].c_str(),
                                     pairs.c_str(), std::atoll(q.fieldValue(0))));
        q.nextRow();
      }
    }
    return true;
  } catch (const CppSQLite3Exception& e) {
    Report(label, e);
    return false;
  }
}

bool SharedSettsDB::SetDbPassword(const std::string& password) {
  auto lock = Guard();
  if (!m_db || !m_dataCipher || m_readOnly) return false;
  // Nothing needs rewriting when the password is already the key in use. An empty password asks
  // for the automatic key, so the next test also ends the call when that key already applies.
  if (password == m_dataCipher->GetKey()) return true;
  if (password.empty() && GetGlobalSettingAsInt(sdb::UsesPassword, 0) == 0) return true;
  if (!BeginImmediateTransaction()) return false;
  const auto snapshot = m_globals;
  std::string newKey = password;
  uint32_t seed = 0;
  // The seed is needed only for the automatic key. If it cannot be had, ok is false and the steps
  // below are passed over down to the rollback.
  bool ok = !newKey.empty() || ObtainMagicNumber(seed);
  if (newKey.empty()) newKey = AutoKeyFromSeed(seed);
  auto newCipher = std::make_unique<CEncrypter2>(newKey);
  std::vector<std::string> updates;
  ok = ok && CollectReencipher(newCipher.get(), updates);
  for (size_t i = 0; ok && i < updates.size(); ++i) ok = ExecDML(updates[i]);
  // The globals go last, so a failure before them leaves the stored key as it was.
  if (ok && !password.empty()) {
    ok = WriteGlobal(sdb::UsesPassword, "1", false, DT_INTEGER) &&
         WriteGlobal(sdb::EncryptionKey, password, true, DT_STRING);
  } else if (ok) {
    ok = WriteGlobal(sdb::UsesPassword, "0", false, DT_INTEGER);
  }
  if (!ok || !CommitTransaction()) {
    RollbackTransaction();
    m_globals = snapshot;
    return false;
  }
  // Swapped only after the commit: until then the old cipher is needed for reading, and after a
  // failure it still fits the rolled-back rows.
  m_dataCipher = std::move(newCipher);
  return true;
}

bool SharedSettsDB::ResetDbPassword() {
  auto lock = Guard();
  if (!m_db || !m_dataCipher || m_readOnly) return false;
  if (!BeginImmediateTransaction()) return false;
  const auto snapshot = m_globals;
  uint32_t seed = 0;
  std::vector<std::string> updates;
  // Unlike SetDbPassword with an empty password, which keeps the values under the automatic key,
  // this empties the registered columns. The seed is obtained first, so a file without one gets it
  // in the same transaction.
  bool ok = ObtainMagicNumber(seed) && CollectReencipher(nullptr, updates);
  for (size_t i = 0; ok && i < updates.size(); ++i) ok = ExecDML(updates[i]);
  ok = ok && WriteGlobal(sdb::UsesPassword, "0", false, DT_INTEGER);
  if (!ok || !CommitTransaction()) {
    RollbackTransaction();
    m_globals = snapshot;
    return false;
  }
  // The stored state now says the automatic key applies: use it at once.
  m_dataCipher = std::make_unique<CEncrypter2>(AutoKeyFromSeed(seed));
  return true;
}

std::string SharedSettsDB::GetDbPassword() const {
  auto lock = Guard();
  // Returns the key in use, which is the derived one when no password is set. A non-empty result
  // therefore does not mean that a password was chosen; the UsesPassword setting tells that.
  return m_dataCipher ? m_dataCipher->GetKey() : "";
}
