#pragma once

#include <string>
#include <vector>

#include "ServerInfo.h"
#include "SettsBase.h"
#include "SharedRowsMerge.h"

// TServers: this application's servers and those other applications share
// with it (their UsesCommonServers in TApplications), read on first use and
// written back as one merge of what changed since it was read, so rows that
// another process wrote meanwhile stay as it wrote them. Every public
// operation holds the database's guard, so a transfer thread may call it
// while the main thread does too.
class ServersInfo : public SettsBase {
 public:
  static int GetSettingsType() { return 7; }

  std::vector<ServerInfo> GetServerList(bool reload);
  // Replaces the list and writes it. On failure nothing is stored and the
  // records that were to get new keys keep -1.
  bool SetServerList(const std::vector<ServerInfo>& list);
  void ReadFromDB();
  bool WriteToDB();
  void UpdateValuesList(std::vector<std::string>& values, const ServerInfo& info) const;
  bool ServerExists(const std::string& name);
  bool GetServerById(int id, ServerInfo& out);
  ServerInfo GetServerById(int id);
  bool GetServerByName(const std::string& name, ServerInfo& out);
  ServerInfo GetServerByName(const std::string& name);
  void UpdateServer(const ServerInfo& info);
  // Reads the table afresh; false when the read failed.
  bool RefreshServers();
  int GetServerCount();

  // UsesCommonServers masks: rows read (and so written), rows marked foreign.
  static constexpr int kReadMask = 0x44;
  static constexpr int kOwnMask = 0x33;

 private:
  // Assigns the first record that matches (assignment keeps every field).
  template <class Match>
  bool FindServer(Match match, ServerInfo& out);

  // Keeps the records' values as the table now holds them.
  void KeepWritten();

  bool m_loaded = false;
  std::vector<ServerInfo> m_list;
  // The rows this object read or wrote, as it did: a write deletes no other
  // row and leaves one it holds unchanged as the table has it.
  SharedRowsMerge::Snapshot m_stored;
};
