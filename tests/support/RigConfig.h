#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace gf::test {

// One server of the loopback rig as rig.json describes it.
struct RigServer {
  std::string key;
  std::string host;
  std::string scheme;
  int port = 0;
  std::vector<int> ports;  // every port it listens on, `port` first
  std::string root;        // data root on this machine's disk ("" if none)
  std::string remoteRoot;  // how a client names that root ("/" for web servers)
  std::string transcript;  // what the server logged of each request
  std::string log;         // its console output
  std::string pidFile;
  Json::Value extras;      // per-server details (TLS mode, ports, rates...)

  // A member of extras, or the fallback when it is absent or of another type.
  std::string extraString(const std::string& name, const std::string& fallback = "") const;
  int extraInt(const std::string& name, int fallback = 0) const;

  // URL of a path below the data root, each segment percent-encoded. FTP
  // URLs name the root absolutely ("ftp://h:p//tmp/..."), since the login
  // folder is not the data root on every server.
  std::string url(const std::string& relative = "") const;

  // Transcripts only grow: note the size before an action, read what came after.
  std::uintmax_t transcriptSize() const;
  std::string transcriptSince(std::uintmax_t offset) const;
  // The lines since `offset` of the sessions that named `folder`, since other
  // tests use the same server at once: a vsftpd session by its "[pid N]" mark,
  // any other line only when it names the folder itself (plain or with any
  // of its bytes percent-encoded); the SFTP server and the web logs carry no session mark
  // but name every path in full.
  std::string sessionSince(std::uintmax_t offset, const std::string& folder) const;
};

// The rig file written by tests/servers/start. Tests take every port,
// password and path from here and hard-code none.
class RigConfig {
 public:
  // $GF_RIG_FILE, else $GF_RIG_DIR/rig.json, else the default state folder's.
  static std::string defaultPath();
  // Both throw std::runtime_error naming the file and what is wrong.
  static RigConfig load(const std::string& path = defaultPath());
  static RigConfig parse(const std::string& text, const std::string& origin = "rig.json");

  const std::string& host() const { return host_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  const std::string& caFile() const { return caFile_; }
  const std::string& home() const { return home_; }
  const std::string& rigDir() const { return rigDir_; }

  bool has(const std::string& key) const { return servers_.count(key) != 0; }
  // Throws std::out_of_range naming the key.
  const RigServer& server(const std::string& key) const;
  std::vector<std::string> keys() const;

 private:
  std::string host_;
  std::string user_;
  std::string password_;
  std::string caFile_;
  std::string home_;
  std::string rigDir_;
  std::map<std::string, RigServer> servers_;
};

// Percent-encodes every byte outside RFC 3986's unreserved set except '/'.
std::string percentEncodePath(const std::string& path);

}  // namespace gf::test
