#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CppSQLite3.h"

class CEncrypter2;

// Type tag stored beside a setting value.
enum EDataType { DT_INTEGER = 0, DT_STRING = 2 };

// The plain decimal form of a 32-bit integer.
std::string IntToStr(int value);

// One cached row of TGlobalSettings; the value is always the plain text.
struct SGlobalData {
  bool encrypt = false;
  std::string value;
  int format = DT_INTEGER;
  int IDGlobal = 0;
};

// The access object of the shared settings file. Every SQLite error is caught
// here, reported through SendToLog, its code kept, and a neutral result
// returned; nothing is thrown to callers. Registered columns are enciphered
// on write and deciphered on read when the caller names their table.
//
// Every public operation holds one recursive lock; a table object that runs
// several calls as one operation (a read loop, a merge) holds Guard() for
// the whole of it, so calls from another thread cannot interleave.
class SharedSettsDB {
 public:
  using ScopedGuard = std::unique_lock<std::recursive_mutex>;

  SharedSettsDB();
  explicit SharedSettsDB(const std::string& path);
  virtual ~SharedSettsDB();
  SharedSettsDB(const SharedSettsDB&) = delete;
  SharedSettsDB& operator=(const SharedSettsDB&) = delete;

  ScopedGuard Guard() const { return ScopedGuard(m_mutex); }

  bool Init(const std::string& path);
  // For a file that must never be written (the seed): opened read-only; no
  // key is created or repaired, and without a stored key registered values
  // are read as they are stored.
  bool InitReadOnly(const std::string& path);
  bool ReadEncryptedInfo();
  // Applies to the open connection and to later openings.
  void SetBusyTimeout(int milliseconds);

  // The current query.
  bool ExecQuery(const std::string& sql);
  bool ExecQuery(const std::string& table, const std::string& sql);
  void FinalizeQuery();
  bool EndOfQuery();
  void NextRowQuery();
  int NumFieldsQuery();
  std::string GetFieldNameQuery(int index);
  std::string GetStringFieldQuery(const std::string& field, const std::string& defaultValue);
  std::string GetStringFieldQueryFromTable(const std::string& table, const std::string& field,
                                           const std::string& defaultValue);
  int GetIntFieldQuery(const std::string& field, int defaultValue);
  int GetIntFieldQueryFromTable(const std::string& table, const std::string& field,
                                int defaultValue);

  // Caller-held queries.
  bool ExecAndReturnQuery(const std::string& sql, CppSQLite3Query& query);
  std::string GetStringFieldUsingQuery(CppSQLite3Query& query, const std::string& table,
                                       const std::string& field, const std::string& defaultValue);
  int GetIntFieldUsingQuery(CppSQLite3Query& query, const std::string& field, int defaultValue);

  // Changes.
  bool ExecDML(const char* sql);
  bool ExecDML(const std::string& sql);
  int ExecScalar(const std::string& sql, int defaultValue);
  int LastRowId();
  void EmptyTable(const std::string& table);
  // A value holding a NUL byte is refused (false, logged): it could not be
  // stored whole.
  bool InsertIntoTable(const std::string& table, const std::vector<std::string>& fields,
                       const std::vector<std::string>& values);
  bool UpdateTable(const std::string& table, const std::vector<std::string>& fields,
                   const std::vector<std::string>& values, const std::string& condition);
  bool BeginTransaction();
  // Takes the write lock at once: for a read followed by writes that depend
  // on it (new keys, registration) when other processes share the file.
  bool BeginImmediateTransaction();
  bool CommitTransaction();
  bool RollbackTransaction();

  // The registry of enciphered columns.
  int IsTableEncrypted(const std::string& table) const;
  bool IsFieldEncrypted(const std::string& table, const std::string& field) const;
  bool IsFieldEncrypted(int tableIndex, const std::string& field) const;

  // Global settings.
  bool GetGlobalSettingsTable();
  bool SetGlobalSetting(const std::string& name, const std::string& value, bool encrypt,
                        EDataType format);
  bool SetGlobalSetting(const std::string& name, int value, bool encrypt);
  std::string GetGlobalSettingAsString(const std::string& name, const std::string& defaultValue);
  int GetGlobalSettingAsInt(const std::string& name, int defaultValue);
  // Reads the cache afresh (after rows were merged into the table).
  bool ReloadGlobalSettings();

  // The password protecting the registered columns.
  bool SetDbPassword(const std::string& password);
  bool ResetDbPassword();
  std::string GetDbPassword() const;
  bool GenerateAutoPassword(std::string& password);

  int GetLastErrorCode() const;

  virtual void SendToLog(const std::string& text);

 private:
  bool Open(const std::string& path, bool readOnly);
  void ClearRegistry();
  void ReadRegistry();
  bool ChooseDataKey();
  bool ReadMagicNumber(bool& found, uint32_t& seed);
  bool ObtainMagicNumber(uint32_t& seed);
  bool CreateMagicNumber(uint32_t& seed);
  // True (and logged) when a value holds a NUL byte.
  bool RefuseNul(const std::string& operation, const std::string& table,
                 const std::vector<std::string>& fields, const std::vector<std::string>& values);
  bool WriteGlobal(const std::string& name, const std::string& value, bool encrypt, int format);
  const CEncrypter2& GlobalsCipher();
  std::string StoredValue(int tableIndex, const std::string& field, const std::string& value) const;
  std::string Decipher(int tableIndex, const std::string& field, const char* stored) const;
  std::string ReadString(const CppSQLite3Query& query, int tableIndex, const std::string& field,
                         const std::string& defaultValue) const;
  bool CollectReencipher(const CEncrypter2* newCipher, std::vector<std::string>& updates);
  void Report(const std::string& text, const CppSQLite3Exception& e);

  mutable std::recursive_mutex m_mutex;
  std::vector<std::string> m_tables;
  std::vector<std::vector<std::string>> m_fields;
  bool m_globalsLoaded = false;
  std::map<std::string, SGlobalData> m_globals;
  std::unique_ptr<CppSQLite3DB> m_db;
  std::unique_ptr<CppSQLite3Query> m_query;
  std::string m_queryTable;
  int m_lastError = 0;
  std::unique_ptr<CEncrypter2> m_dataCipher;
  std::unique_ptr<CEncrypter2> m_globalsCipher;
  bool m_readOnly = false;
  int m_busyTimeoutMs = 60000;
};
