#pragma once

#include <string>
#include <vector>

#include "SettsBase.h"

// One proxy server; IDProxy negative until stored.
class ProxyInfo {
 public:
  void SetProxy(const std::string& name, const std::string& url, const std::string& user,
                const std::string& pass, int port);
  void GetProxy(std::string& name, std::string& url, std::string& user, std::string& pass,
                int& port) const;
  // "host:port/", with credentials "user:pass@host:port/". User and password
  // are percent-encoded: a reserved character in them must not move the host.
  std::string GetProxyURL(bool withCredentials) const;

  std::string ProxyName;
  std::string ProxyUrl;
  std::string ProxyUser;
  std::string ProxyPass;
  int ProxyPort = 0;
  int IDProxy = -1;
};

// TProxies: this application's proxies and those other applications share
// with it (UsesCommonProxies), written back as one merge.
class ProxiesInfo : public SettsBase {
 public:
  static int GetSettingsType() { return 6; }

  void ReadFromDB();
  // On failure nothing is stored and new proxies keep -1.
  bool WriteToDB();
  bool SetProxyList(const std::vector<ProxyInfo>& list);
  std::vector<ProxyInfo> GetProxies();
  bool GetProxyById(int id, ProxyInfo& out);
  int GetProxyId(const std::string& name);
  std::string GetProxyURL(int id);

 private:
  bool m_loaded = false;
  std::vector<ProxyInfo> m_list;
};
