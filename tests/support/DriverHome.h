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
  // inner: the name of the HOME folder itself, below a private folder.
  explicit DriverHome(const std::string& inner = "") : folder_("gf-driver", inner) {}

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

// How the editor page answers in a driver test: 14211 rebuilds the preview
// through 13118 with a menu that shows one uploaded image (its folder named
// layoutInLink in the link), 14216 gives the menu code, 14220 the used
// images, 14212 reports no changes. The "page" member of a script.
inline Json::Value EditorPageScript(const std::string& layoutInLink) {
  Json::Value build(Json::objectValue);
  build["controller"] = 13000;
  build["method"] = 13118;
  build["params"]["content_mainmenu"] =
      "<ul><li><a href=\"#\"><img src=\"" + layoutInLink + "/images/bg.png\">Home</a></li></ul>";
  build["params"]["list_breakpoint"] = "default$$";
  build["params"]["list_css"] = "a.button{color:red}$$";
  build["params"]["states"] = "";
  build["params"]["re_selector"] = "";
  build["params"]["google_font_css"] = "";
  Json::Value page(Json::objectValue);
  page["14211"]["returns"] = "";
  page["14211"]["requests"].append(build);
  page["14216"]["returns"] = R"({"response":"<ul class=\"nav\"\"=\"\"><li>Home</li></ul>"})";
  page["14220"]["returns"] = R"({"list_images":"<img src=\")" + layoutInLink + R"(/images/bg.png\">"})";
  page["14212"]["returns"] = R"({"response":false})";
  return page;
}

// What the editor page hands over when asked to save (14215): its snapshot
// of the page, through 13120.
inline Json::Value EditorSnapshotRequest() {
  Json::Value snapshot(Json::objectValue);
  snapshot["controller"] = 13000;
  snapshot["method"] = 13120;
  snapshot["params"]["content_index"] = "<div id=\"plovane\"></div>";
  snapshot["params"]["string_save"] = "";
  snapshot["params"]["list_width"] = "default$$";
  return snapshot;
}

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
