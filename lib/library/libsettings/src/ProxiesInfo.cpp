/*
 * Loads the proxy rows an application may see into a list, answers lookups from that list and
 * writes the whole list back through SharedRowsMerge. The lookups take the database guard and then
 * call ReadFromDB, which does nothing once m_loaded is set. That call takes the guard again on the
 * same thread, so the guard has to allow nesting. GetProxyURL builds on GetProxyById and turns the
 * stored record into an address with encoded credentials.
 */
#include "ProxiesInfo.h"

#include <algorithm>

#include "SettingsNames.h"
#include "SharedRowsMerge.h"
#include "SharedSettsDB.h"

namespace {

const std::vector<std::string>& ProxyColumns() {
  static const std::vector<std::string> columns = {sdb::IDApp,     sdb::IDProxy,   sdb::ProxyName,
                                                   sdb::ProxyUrl,  sdb::ProxyUser, sdb::ProxyPass,
                                                   sdb::ProxyPort};
  return columns;
}

// The unreserved set of URIs, written as ASCII ranges so that the process locale cannot widen it.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Works on bytes, so a UTF-8 character becomes several triplets: "p@s" gives "p%40s", and a
// two-byte letter C3 A9 gives "%C3%A9".
std::string PercentEncode(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    // Plain char may be signed; without the cast a byte from 0x80 up would index the hex table
    // with a negative number.
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

void ProxyInfo::SetProxy(const std::string& name, const std::string& url, const std::string& user,
                         const std::string& pass, int port) {
  ProxyName = name;
  ProxyUrl = url;
  ProxyUser = user;
  ProxyPass = pass;
  ProxyPort = port;
}

void ProxyInfo::GetProxy(std::string& name, std::string& url, std::string& user, std::string& pass,
                         int& port) const {
  name = ProxyName;
  url = ProxyUrl;
  user = ProxyUser;
  pass = ProxyPass;
  port = ProxyPort;
}

// An empty user drops the credentials even when a password is set. Host "proxy", port 8080, user
// "a@b" and password "x:y" give "a%40b:x%3Ay@proxy:8080/"; ProxyUrl itself goes in unencoded.
std::string ProxyInfo::GetProxyURL(bool withCredentials) const {
  const std::string address = ProxyUrl + ":" + IntToStr(ProxyPort) + "/";
  if (!withCredentials || ProxyUser.empty()) return address;
  return PercentEncode(ProxyUser) + ":" + PercentEncode(ProxyPass) + "@" + address;
}

void ProxiesInfo::ReadFromDB() {
  if (!m_db) return;
  auto guard = m_db->Guard();
  // Tested under the guard, so two threads arriving together do not both fill the list.
  if (m_loaded) return;
  m_list.clear();
  CppSQLite3Buffer sql;
  // Selects the rows of this application and those of applications whose UsesCommonProxies has a
  // bit of kReadMask set.
  sql.format("SELECT \"%w\".* FROM \"%w\" JOIN \"%w\" USING( \"%w\" ) WHERE \"%w\" = %d OR (\"%w\" & %d);",
             sdb::TProxies, sdb::TProxies, sdb::TApplications, sdb::IDApp, sdb::IDApp, m_IDApp,
             sdb::UsesCommonProxies, SharedRowsMerge::kReadMask);
  // A failed query leaves m_loaded false and the list empty, so the next call tries again.
  if (!m_db->ExecQuery(sdb::TProxies, static_cast<const char*>(sql))) return;
  for (; !m_db->EndOfQuery(); m_db->NextRowQuery()) {
    ProxyInfo proxy;
    proxy.ProxyUrl = m_db->GetStringFieldQuery(sdb::ProxyUrl, "");
    proxy.ProxyName = m_db->GetStringFieldQuery(sdb::ProxyName, "");
    proxy.ProxyUser = m_db->GetStringFieldQuery(sdb::ProxyUser, "");
    proxy.ProxyPass = m_db->GetStringFieldQuery(sdb::ProxyPass, "");
    proxy.IDProxy = m_db->GetIntFieldQuery(sdb::IDProxy, 0);
    proxy.ProxyPort = m_db->GetIntFieldQuery(sdb::ProxyPort, 0);
    m_list.push_back(proxy);
  }
  m_db->FinalizeQuery();
  m_loaded = true;
}

bool ProxiesInfo::WriteToDB() {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  std::vector<int> keys;
  // Any negative key becomes -1, the one value that marks a proxy as not yet stored.
  for (const auto& p : m_list) keys.push_back(p.IDProxy < 0 ? -1 : p.IDProxy);
  SharedRowsMerge merge(*m_db, {sdb::TProxies, sdb::IDProxy, sdb::UsesCommonProxies, &ProxyColumns()}, m_IDApp);
  // An updated row keeps the application it belongs to; a new one is ours.
  const bool ok = merge.Write(keys, [&](size_t i, int rowApp, std::vector<std::string>& values) {
    const ProxyInfo& p = m_list[i];
    // The values follow the order of ProxyColumns; a change to one needs the same change to the
    // other.
    values = {IntToStr(rowApp == -1 ? m_IDApp : rowApp), IntToStr(keys[i]), p.ProxyName, p.ProxyUrl,
              p.ProxyUser, p.ProxyPass, IntToStr(p.ProxyPort)};
  });
  for (size_t i = 0; i < m_list.size(); ++i) m_list[i].IDProxy = keys[i];
  return ok;
}

bool ProxiesInfo::SetProxyList(const std::vector<ProxyInfo>& list) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  // m_loaded stays as it was: if nothing had been read before, the next reader loads the table and
  // replaces this list.
  m_list = list;
  return WriteToDB();
}

std::vector<ProxyInfo> ProxiesInfo::GetProxies() {
  if (!m_db) return m_list;
  auto guard = m_db->Guard();
  ReadFromDB();
  return m_list;
}

bool ProxiesInfo::GetProxyById(int id, ProxyInfo& out) {
  if (!m_db) return false;
  auto guard = m_db->Guard();
  ReadFromDB();
  const auto it = std::find_if(m_list.begin(), m_list.end(), [&](const ProxyInfo& p) { return p.IDProxy == id; });
  if (it == m_list.end()) return false;
  out = *it;
  return true;
}

int ProxiesInfo::GetProxyId(const std::string& name) {
  if (!m_db) return -1;
  auto guard = m_db->Guard();
  ReadFromDB();
  const auto it = std::find_if(m_list.begin(), m_list.end(), [&](const ProxyInfo& p) { return p.ProxyName == name; });
  // -1 stands for an unknown name; the name must match exactly, and the first match in list order
  // wins.
  return it == m_list.end() ? -1 : it->IDProxy;
}

std::string ProxiesInfo::GetProxyURL(int id) {
  ProxyInfo proxy;
  return GetProxyById(id, proxy) ? proxy.GetProxyURL(true) : "";
}
