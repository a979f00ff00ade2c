/*
 * Reads the test rig's JSON description into one record per server, builds URLs from those records
 * and reads back what a server has logged. load passes the file's text to parse, which fills each
 * record through serverFrom and throws at the first required value that is missing or malformed.
 * For the logs, a caller takes transcriptSize before an action and hands that number as the offset
 * to transcriptSince or sessionSince afterwards.
 */
#include "RigConfig.h"

#include <json/reader.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

namespace gf::test {
namespace {

const char* const kDefaultRigDir = "/tmp/glintforge-rig";

// A variable that is set but empty counts as unset, so an empty GF_RIG_DIR gives the default
// folder and not "/rig.json".
std::string envOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

std::string requiredString(const Json::Value& object, const char* name,
                           const std::string& where) {
  // Looking up an absent name in a const Json::Value gives a null value, so a missing member and
  // one of the wrong type fail the same test. An empty string passes.
  const Json::Value& value = object[name];
  if (!value.isString()) {
    throw std::runtime_error(where + ": \"" + name + "\" is missing or not a string");
  }
  return value.asString();
}

std::string optionalString(const Json::Value& object, const char* name) {
  const Json::Value& value = object[name];
  return value.isString() ? value.asString() : std::string();
}

// isInt comes first because asInt throws on a value it cannot convert. 1024 is refused, 1025 and
// 65535 are accepted.
bool validPort(const Json::Value& port) {
  return port.isInt() && port.asInt() > 1024 && port.asInt() <= 65535;
}

RigServer serverFrom(const std::string& key, const Json::Value& entry,
                     const std::string& host, const std::string& origin) {
  const std::string where = origin + ": server \"" + key + "\"";
  if (!entry.isObject()) throw std::runtime_error(where + " is not an object");
  RigServer server;
  server.key = key;
  server.host = host;
  server.scheme = requiredString(entry, "scheme", where);
  const Json::Value& port = entry["port"];
  if (!validPort(port)) {
    throw std::runtime_error(where + ": \"port\" must be a number above 1024");
  }
  server.port = port.asInt();
  server.ports.push_back(server.port);
  // An absent "ports" iterates as empty and leaves only the main port. With port 2121 and ports
  // [2121, 2122] the result is 2121, 2122: the main port is not added twice.
  for (const Json::Value& other : entry["ports"]) {
    if (!validPort(other)) {
      throw std::runtime_error(where + ": \"ports\" must hold numbers above 1024");
    }
    if (other.asInt() != server.port) server.ports.push_back(other.asInt());
  }
  server.root = optionalString(entry, "root");
  server.remoteRoot = optionalString(entry, "remote_root");
  server.transcript = requiredString(entry, "transcript", where);
  server.log = optionalString(entry, "log");
  server.pidFile = requiredString(entry, "pid_file", where);
  // Anything but an object is replaced by an empty one, because a lookup by name, as extraString
  // and extraInt do it, fails on a string, number or array.
  server.extras = entry["extras"].isObject() ? entry["extras"] : Json::Value(Json::objectValue);
  return server;
}

bool isFtp(const std::string& scheme) { return scheme == "ftp" || scheme == "ftps"; }

// Exactly one '/' ends up between the two parts: "/srv/data" and "//a/b" give "/srv/data/a/b". An
// empty root counts as "/".
std::string joinPath(const std::string& root, const std::string& relative) {
  std::string base = root.empty() ? "/" : root;
  if (base.back() != '/') base += '/';
  std::size_t skip = 0;
  while (skip < relative.size() && relative[skip] == '/') ++skip;
  return base + relative.substr(skip);
}

}  // namespace

// Expects a plain path: '%' is encoded like any other reserved byte, so "%20" passed in comes out
// as "%2520".
std::string percentEncodePath(const std::string& path) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    // char may be signed; without the cast a byte such as 0xC3 would be negative and index kHex
    // out of range.
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                            byte == '_' || byte == '~' || byte == '/';
    if (unreserved) {
      out += c;
    } else {
      // 0xC3 gives 12 and 3, hence "%C3".
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

std::string RigServer::extraString(const std::string& name, const std::string& fallback) const {
  const Json::Value& value = extras[name];
  return value.isString() ? value.asString() : fallback;
}

int RigServer::extraInt(const std::string& name, int fallback) const {
  const Json::Value& value = extras[name];
  return value.isInt() ? value.asInt() : fallback;
}

std::string RigServer::url(const std::string& relative) const {
  const std::string authority = scheme + "://" + host + ":" + std::to_string(port);
  const std::string path = percentEncodePath(joinPath(remoteRoot, relative));
  // In an FTP URL the first '/' only separates the host; "//x" is the absolute "/x".
  return isFtp(scheme) ? authority + "/" + path : authority + path;
}

std::uintmax_t RigServer::transcriptSize() const {
  // Opened at the end, so tellg is the size. A transcript that does not exist yet counts as 0 and
  // is later read from its start.
  std::ifstream in(transcript, std::ios::binary | std::ios::ate);
  return in ? static_cast<std::uintmax_t>(in.tellg()) : 0;
}

std::string RigServer::transcriptSince(std::uintmax_t offset) const {
  std::ifstream in(transcript, std::ios::binary);
  if (!in) return {};
  in.seekg(static_cast<std::streamoff>(offset));
  std::ostringstream rest;
  // With nothing after the offset this only sets the fail bit of rest, and the result is "".
  rest << in.rdbuf();
  return rest.str();
}

namespace {

// The mark keeps its closing bracket, so "[pid 12]" cannot be taken for the start of "[pid 123]".
// A line without a complete mark gives "".
std::string sessionMark(const std::string& line) {
  const size_t pid = line.find("[pid ");
  if (pid == std::string::npos) return {};
  const size_t end = line.find(']', pid);
  return end == std::string::npos ? std::string() : line.substr(pid, end - pid + 1);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The line with every "%XX" read as its byte: clients differ in which
// bytes of a path they escape.
std::string percentDecoded(const std::string& line) {
  std::string decoded;
  for (size_t i = 0; i < line.size(); ++i) {
    // Both digits must lie inside the line; an escape cut short at the end, such as "%2", is
    // copied as it stands.
    const int high = line[i] == '%' && i + 2 < line.size() ? hexDigit(line[i + 1]) : -1;
    const int low = high >= 0 ? hexDigit(line[i + 2]) : -1;
    // low is also -1 when high is, so this one test covers a plain character and either digit
    // being bad.
    if (low < 0) {
      decoded.push_back(line[i]);
      continue;
    }
    // "%2F" gives 2 * 16 + 15 = 47, which is '/'. Decoding happens once: "%2541" becomes "%41",
    // not "A".
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return decoded;
}

bool namesFolder(const std::string& line, const std::string& folder) {
  return line.find(folder) != std::string::npos ||
         (line.find('%') != std::string::npos && percentDecoded(line).find(folder) != std::string::npos);
}

}  // namespace

// Takes two passes because a session may log lines, its login for example, before one that names
// the folder. The first pass collects the marks of the sessions concerned, the second keeps their
// lines in the original order.
std::string RigServer::sessionSince(std::uintmax_t offset, const std::string& folder) const {
  std::istringstream in(transcriptSince(offset));
  std::vector<std::string> lines;
  std::set<std::string> sessions;
  for (std::string line; std::getline(in, line);) {
    const std::string mark = sessionMark(line);
    // An empty mark must stay out of the set, or every line without a mark would be kept by the
    // second pass.
    if (!mark.empty() && namesFolder(line, folder)) sessions.insert(mark);
    lines.push_back(std::move(line));
  }
  std::string kept;
  for (const std::string& line : lines)
    if (namesFolder(line, folder) || sessions.count(sessionMark(line)) != 0)
      kept += line + "\n";
  return kept;
}

std::string RigConfig::defaultPath() {
  return envOr("GF_RIG_FILE", envOr("GF_RIG_DIR", kDefaultRigDir) + "/rig.json");
}

RigConfig RigConfig::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error(path + ": cannot be read (is the rig started? tests/servers/start)");
  }
  std::ostringstream text;
  // An empty file leaves text empty, which parse then refuses as not JSON.
  text << in.rdbuf();
  return parse(text.str(), path);
}

RigConfig RigConfig::parse(const std::string& text, const std::string& origin) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
    throw std::runtime_error(origin + ": not JSON: " + errors);
  }
  // Must precede the lookups by name, which need an object; otherwise an array would fail inside
  // jsoncpp without naming the file.
  if (!root.isObject()) throw std::runtime_error(origin + ": not a JSON object");
  RigConfig config;
  config.host_ = requiredString(root, "host", origin);
  config.user_ = requiredString(root, "user", origin);
  config.password_ = requiredString(root, "password", origin);
  config.caFile_ = requiredString(root, "ca_file", origin);
  config.home_ = optionalString(root, "home");
  config.rigDir_ = optionalString(root, "rig_dir");
  const Json::Value& servers = root["servers"];
  // getMemberNames below needs an object, so the type is checked first.
  if (!servers.isObject() || servers.empty()) {
    throw std::runtime_error(origin + ": \"servers\" is missing or empty");
  }
  for (const std::string& key : servers.getMemberNames()) {
    // One malformed entry makes the whole load fail, even for tests that use another server.
    config.servers_.emplace(key, serverFrom(key, servers[key], config.host_, origin));
  }
  return config;
}

// The reference points into servers_, so the RigConfig must outlive it.
const RigServer& RigConfig::server(const std::string& key) const {
  const auto found = servers_.find(key);
  if (found == servers_.end()) {
    throw std::out_of_range("rig.json has no server \"" + key + "\"");
  }
  return found->second;
}

// The keys come in the map's sorted order, not in the order of the file.
std::vector<std::string> RigConfig::keys() const {
  std::vector<std::string> result;
  for (const auto& entry : servers_) result.push_back(entry.first);
  return result;
}

}  // namespace gf::test
