/*
 * Caches the servers an application owns or shares, answers lookups from that cache and writes it
 * back as a merge. ReadFromDB fills m_list and takes a snapshot of its values in m_stored;
 * WriteToDB passes that snapshot to the merge and renews it after a successful write. The
 * difference between copying and assigning a ServerInfo matters throughout, because only
 * assignment and moves carry FallbackPass and Foreign. Public methods take the guard and may call
 * each other while holding it.
 */
#include "ServersInfo.h"

#include <algorithm>

#include "SettingsNames.h"
#include "SharedRowsMerge.h"
#include "SharedSettsDB.h"

namespace {

// Must list the columns in the order in which UpdateValuesList fills the values, since the two are
// paired by position.
const std::vector<std::string>& ServerColumns() {
  static const std::vector<std::string> columns = {
      sdb::IDServer, sdb::IDApp,       sdb::ServerName,  sdb::Url,        sdb::ServerUser,
      sdb::ServerPass, sdb::Protocol,  sdb::localDir,    sdb::remoteDir,  sdb::port,
      sdb::connections, sdb::comment,  sdb::IDProxy,     sdb::PassiveMode, sdb::ModDateSet,
      sdb::ModDateGet, sdb::CurlSwitches};
  return columns;
}

}  // namespace

void ServersInfo::ReadFromDB() {
  if (!m_db) return;
  auto guard = m_db->Guard();
  if (m_loaded) return;
  m_list.clear();
  // A read that fails leaves nothing known, so nothing that may be deleted.
  m_stored.clear();
  CppSQLite3Buffer sql;
  // UsesCommonServers is selected next to the server columns because the Foreign flag is worked
  // out from it for each row.
  sql.format("SELECT \"%w\".*, \"%w\" FROM \"%w\" JOIN \"%w\" USING( \"%w\" ) WHERE \"%w\" = %d OR (\"%w\" & %d)",
             sdb::TServers, sdb::UsesCommonServers, sdb::TServers, sdb::TApplications, sdb::IDApp,
             sdb::IDApp, m_IDApp, sdb::UsesCommonServers, kReadMask);
  if (!m_db->ExecQuery(sdb::TServers, static_cast<const char*>(sql))) return;
  // Supplies the fallbacks for the numeric columns, such as port 21 and 1 connection.
  const ServerInfo defaults;
  for (; !m_db->EndOfQuery(); m_db->NextRowQuery()) {
    ServerInfo info;
    info.IDServer = m_db->GetIntFieldQuery(sdb::IDServer, 0);
    info.ServerName = m_db->GetStringFieldQuery(sdb::ServerName, "");
    info.Url = m_db->GetStringFieldQuery(sdb::Url, "");
    info.port = m_db->GetIntFieldQuery(sdb::port, defaults.port);
    info.ServerUser = m_db->GetStringFieldQuery(sdb::ServerUser, "");
    info.ServerPass = m_db->GetStringFieldQuery(sdb::ServerPass, "");
    info.Protocol = m_db->GetIntFieldQuery(sdb::Protocol, defaults.Protocol);
    info.localDir = m_db->GetStringFieldQuery(sdb::localDir, "");
    info.remoteDir = m_db->GetStringFieldQuery(sdb::remoteDir, "");
    info.connections = m_db->GetIntFieldQuery(sdb::connections, defaults.connections);
    info.comment = m_db->GetStringFieldQuery(sdb::comment, "");
    info.IDProxy = m_db->GetIntFieldQuery(sdb::IDProxy, defaults.IDProxy);
    info.PassiveMode = m_db->GetIntFieldQuery(sdb::PassiveMode, 0) != 0;
    info.ModDateSet = m_db->GetIntFieldQuery(sdb::ModDateSet, 0) != 0;
    info.ModDateGet = m_db->GetIntFieldQuery(sdb::ModDateGet, 0) != 0;
    // Kept whole: only bit 0 has a meaning here, the others are not ours to drop.
    info.CurlSwitches = m_db->GetIntFieldQuery(sdb::CurlSwitches, 0);
    info.IDApp = m_db->GetIntFieldQuery(sdb::IDApp, defaults.IDApp);
    const int sharing = m_db->GetIntFieldQuery(sdb::UsesCommonServers, 0);
    // With sharing 0x40 the row is read (0x40 & 0x44) but has no bit of 0x33, so another
    // application's server is foreign; with 0x50 it is not. Our own rows never are.
    info.Foreign = (sharing & kOwnMask) == 0 && info.IDApp != m_IDApp;
    // Moved on purpose: the copy constructor would drop the Foreign flag set just above.
    m_list.push_back(std::move(info));
  }
  m_db->FinalizeQuery();
  m_loaded = true;
  KeepWritten();
}

// The snapshot is made with the same function that makes the values to write, so an unchanged
// record compares equal to it.
void ServersInfo::KeepWritten() {
  SharedRowsMerge::Snapshot stored;
  for (const auto& s : m_list) UpdateValuesList(stored[s.IDServer], s);
  m_stored = std::move(stored);
}

// A record without an application becomes ours. GetServerPass puts FallbackPass into the password
// column while ServerPass is empty, so a fallback becomes the stored password on the next write.
void ServersInfo::UpdateValuesList(std::vector<std::string>& values, const ServerInfo& info) const {
  values = {IntToStr(info.IDServer),
            IntToStr(info.IDApp == -1 ? m_IDApp : info.IDApp),
            info.ServerName,
            info.Url,
            info.ServerUser,
            info.GetServerPass(),
            IntToStr(info.Protocol),
            info.localDir,
            info.remoteDir,
            IntToStr(info.port),
            IntToStr(info.connections),
            info.comment,
            IntToStr(info.IDProxy),
            info.PassiveMode ? "1" : "0",
            info.ModDateSet ? "1" : "0",
            info.ModDateGet ? "1" : "0",
            IntToStr(info.CurlSwitches)};
}

bool ServersInfo::WriteToDB() {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  std::vector<int> keys;
  for (const auto& s : m_list) keys.push_back(s.IDServer);
  SharedRowsMerge merge(*m_db, {sdb::TServers, sdb::IDServer, sdb::UsesCommonServers, &ServerColumns()}, m_IDApp);
  // A record keeps its own IDApp (another application's stays that one's).
  const bool ok = merge.Write(
      keys,
      [&](size_t i, int, std::vector<std::string>& values) {
        // The key must be in the record before its values are built, as it is the first of them.
        m_list[i].IDServer = keys[i];
        UpdateValuesList(values, m_list[i]);
      },
      &m_stored);
  // Repeated for the whole list because the callback may already have put new keys into records of
  // a write that then failed.
  for (size_t i = 0; i < m_list.size(); ++i) m_list[i].IDServer = keys[i];
  // After a failed write the old snapshot still describes the table, so it is kept.
  if (ok) KeepWritten();
  return ok;
}

// The returned vector copy-constructs its records, so they come without FallbackPass and Foreign;
// a caller that needs these must fetch the server by id or name.
std::vector<ServerInfo> ServersInfo::GetServerList(bool reload) {
  if (!m_db) return m_list;
  auto guard = m_db->Guard();
  // Clearing the flag makes ReadFromDB query again instead of returning at once.
  if (reload) m_loaded = false;
  ReadFromDB();
  return m_list;
}

bool ServersInfo::SetServerList(const std::vector<ServerInfo>& list) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  // Assigned, not copy-constructed: a FallbackPass given with the list is written.
  m_list.resize(list.size());
  // The list is sized first because std::copy assigns to existing elements.
  std::copy(list.begin(), list.end(), m_list.begin());
  return WriteToDB();
}

bool ServersInfo::ServerExists(const std::string& name) {
  ServerInfo found;
  return GetServerByName(name, found);
}

// Only this source file uses the template, so it can be defined here. On a miss out stays as the
// caller passed it.
template <class Match>
bool ServersInfo::FindServer(Match match, ServerInfo& out) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  ReadFromDB();
  const auto it = std::find_if(m_list.begin(), m_list.end(), match);
  if (it == m_list.end()) return false;
  out = *it;
  return true;
}

bool ServersInfo::GetServerById(int id, ServerInfo& out) {
  return FindServer([&](const ServerInfo& s) { return s.IDServer == id; }, out);
}

// An unknown id gives a default record, recognisable by IDServer -1. Returning the local moves it
// or builds it in place, so FallbackPass and Foreign survive.
ServerInfo ServersInfo::GetServerById(int id) {
  ServerInfo out;
  GetServerById(id, out);
  return out;
}

bool ServersInfo::GetServerByName(const std::string& name, ServerInfo& out) {
  return FindServer([&](const ServerInfo& s) { return s.ServerName == name; }, out);
}

ServerInfo ServersInfo::GetServerByName(const std::string& name) {
  ServerInfo out;
  GetServerByName(name, out);
  return out;
}

void ServersInfo::UpdateServer(const ServerInfo& info) {
  if (!m_db) return;
  auto guard = m_db->Guard();
  // Searches the list as it stands, without reading first; an id that is not in it changes
  // nothing.
  const auto it = std::find_if(m_list.begin(), m_list.end(),
                               [&](const ServerInfo& s) { return s.IDServer == info.IDServer; });
  if (it == m_list.end()) return;
  *it = info;
  WriteToDB();
}

bool ServersInfo::RefreshServers() {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  m_loaded = false;
  ReadFromDB();
  // m_loaded was cleared above, so it is true only if this read succeeded. After a failure the
  // list and the snapshot are empty.
  return m_loaded;
}

int ServersInfo::GetServerCount() {
  if (!m_db) return static_cast<int>(m_list.size());
  auto guard = m_db->Guard();
  ReadFromDB();
  return static_cast<int>(m_list.size());
}
