#pragma once

#include <sstream>
#include <string>
#include <vector>

#include <json/value.h>

#include "JsonHelper.h"
#include "TempFolder.h"

namespace gf::test {

// An empty HOME of its own for gf-dispatch: the environment to start it
// with, the folders the application uses there and the journal it writes.
// Removed with everything in it afterwards.
class DriverHome {
 public:
  DriverHome() : folder_("gf-driver") {}

  std::string Root() const { return folder_.path(); }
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

  static std::string Read(const std::string& path) { return ReadFileBytes(path); }

 private:
  TempFolder folder_;
};

// One request line for gf-dispatch (without its newline).
inline std::string DriverLine(int receiver, int message, const std::string& text = "") {
  Json::Value line(Json::objectValue);
  line["receiver"] = receiver;
  line["message"] = message;
  line["text"] = text;
  std::string compact = JsonHelper::WriteJsonToString(line);
  compact.pop_back();
  return compact;
}

}  // namespace gf::test
