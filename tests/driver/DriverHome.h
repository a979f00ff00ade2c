#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <json/value.h>

#include "JsonHelper.h"

namespace gf::test {

// An empty HOME of its own for gf-dispatch: the environment to start it
// with, the folders the application uses there and the journal it writes.
// Removed with everything in it afterwards.
class DriverHome {
 public:
  DriverHome() { boost::filesystem::create_directories(root_); }
  ~DriverHome() {
    boost::system::error_code ignored;
    boost::filesystem::remove_all(root_, ignored);
  }
  DriverHome(const DriverHome&) = delete;
  DriverHome& operator=(const DriverHome&) = delete;

  std::string Root() const { return root_.string(); }
  std::vector<std::string> Env() const { return {"HOME=" + Root(), "XDG_CACHE_HOME", "XDG_DATA_HOME", "TZ=UTC"}; }
  std::string Working() const { return Root() + "/.cache/Quillfern Software/Glintforge"; }
  std::string JournalPath() const { return Root() + "/journal.txt"; }
  std::string LogText() const { return Read(Root() + "/.local/share/Quillfern Software/Glintforge/gflog.txt"); }

  // The journal's entries of one call ("ShowDialog", ...).
  std::vector<Json::Value> Journal(const std::string& call) const {
    std::vector<Json::Value> entries;
    std::istringstream lines(Read(JournalPath()));
    for (std::string line; std::getline(lines, line);) {
      const Json::Value entry = JsonHelper::ReadStringToJson(line);
      if (entry["call"] == call) entries.push_back(entry);
    }
    return entries;
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }

 private:
  boost::filesystem::path root_ =
      boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("gf-driver-%%%%-%%%%-%%%%");
};

// One request line for gf-dispatch (without its newline).
inline std::string DriverLine(int receiver, int message, const std::string& text) {
  Json::Value line(Json::objectValue);
  line["receiver"] = receiver;
  line["message"] = message;
  line["text"] = text;
  std::string compact = JsonHelper::WriteJsonToString(line);
  compact.pop_back();
  return compact;
}

}  // namespace gf::test
