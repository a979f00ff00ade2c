#pragma once

// Generated stylesheets and a reporter that compares time per byte across
// sizes, shared by the stylesheet benchmarks.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/IFileSystem.h"
#include "JsonHelper.h"
#include "bench_rows.h"

namespace gfbench {

inline const std::string& workingFolder() {
  static const std::string folder = "/home/user name/.cache/Quillfern Software/Glintforge";
  return folder;
}

// One rule as the editor page writes it, with an absolute template image.
inline std::string pageRule(size_t i) {
  return "#nav li.item" + std::to_string(i) + " a.button{color:#1a2b3c;top:0;padding: 4px 8px;"
         "background-image:url(file:///home/user%20name/.cache/Quillfern%20Software/Glintforge/editor/users/"
         "templates/images/bg" + std::to_string(i % 7) + ".png);z-index:1;}";
}

// About `bytes` of page stylesheet: a base block and `widths` breakpoint
// blocks under the headers the page writes, rules spread evenly.
inline std::string pageSheet(size_t bytes, int widths) {
  std::vector<std::string> blocks(static_cast<size_t>(widths) + 1);
  size_t total = 0;
  for (size_t i = 0; total < bytes; ++i) {
    const std::string rule = pageRule(i);
    blocks[i % blocks.size()] += rule;
    total += rule.size();
  }
  std::string sheet = "@media screen {" + blocks[0] + "}\n";
  for (int w = 1; w <= widths; ++w)
    sheet += "@media screen and (max-width: " + std::to_string(1200 - 80 * w) + "px) {" +
             blocks[static_cast<size_t>(w)] + "}\n";
  return sheet;
}

inline std::string widthList(int widths) {
  std::string list;
  for (int w = 1; w <= widths; ++w) list += (w > 1 ? " " : "") + std::to_string(1200 - 80 * w);
  return list;
}

inline const std::vector<long>& sheetSizes() {
  static const std::vector<long> sizes = {30000, 300000, 3000000};
  return sizes;
}

// The file-system receiver over a temporary working folder (with a small
// template and a horizontal template page in its resources) and a log file.
class BenchFileSystem : public IFileSystem {
 public:
  explicit BenchFileSystem(DispatcherManager* router)
      : IFileSystem(router), root_(std::filesystem::temp_directory_path() / "gf-bench-stylesheets") {
    std::filesystem::remove_all(root_);
    write("work/editor/users/templates/stylesheets/icons.css", "/* Css button */a.button{x:1;}/* End css button */");
    write("work/editor/users/templates/images/bg.png", "png");
    write("work/editor/users/templates/index.html", "<html><head></head><body></body></html>");
    write("work/editor/users/templates/settings.json", "{}");
    write("resources/editor/templates/horizontal/index.html", "<!DOCTYPE html>\n<html><head></head></html>");
  }
  ~BenchFileSystem() { std::filesystem::remove_all(root_); }

  std::string OpenFile(const std::string&) override { return "{\"success\":true}\n"; }
  std::string OpenURL(const std::string&) override { return "{\"success\":true}\n"; }
  std::string PathTo(const std::string& request) override {
    const int id = JsonHelper::GetInt(JsonHelper::ReadStringToJson(request), "path_id");
    std::string path;
    if (id == ePathWorkingFolder) path = (root_ / "work").string();
    if (id == ePathBundleResources) path = (root_ / "resources").string();
    if (id == ePathAppSupportFolder) path = (root_ / "data").string();
    if (id == ePathLogFile) path = (root_ / "data" / "gflog.txt").string();
    return JsonHelper::WriteMember("path", path);
  }
  std::string logFile() const { return (root_ / "data" / "gflog.txt").string(); }

 private:
  void write(const std::string& name, const std::string& content) {
    const std::filesystem::path path = root_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  std::filesystem::path root_;
};

inline std::string route(DispatcherManager& router, int message, const Json::Value& request) {
  std::string text = JsonHelper::WriteJsonToString(request);
  router.RouteMessage(eInterfaceFileSystem, message, text);
  return text;
}

// The page's request members of 13117 for a sheet: one "$$" entry per block.
inline Json::Value buttonStyleRequest(const std::string& sheet, int widths) {
  std::string breakpoints = "default$$", css;
  for (int w = 1; w <= widths; ++w) breakpoints += std::to_string(1200 - 80 * w) + "$$";
  size_t from = 0;
  for (int block = 0; block <= widths; ++block) {
    const size_t open = sheet.find('{', from);
    const size_t end = sheet.find("}\n", open);
    css += sheet.substr(open + 1, end - open - 1) + "$$";
    from = end + 2;
  }
  Json::Value request(Json::objectValue);
  request["list_breakpoint"] = breakpoints;
  request["list_css"] = css;
  request["states"] = "buttonSelected$$";
  request["re_selector"] = "#top";
  request["content_mainmenu"] = "<ul><li><a class=\"button\">Home</a></li></ul>";
  return request;
}

// Console output plus, at the end, time per byte of the largest size over
// that of the smallest for every family (target: at most 1.5). Repeated
// runs count by their median: the sizes run one after the other, and on a
// shared machine one run each puts the load of the moment into the ratio.
class PerByteReporter : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal: in a log file the codes would start the
  // lines printed after the table.
  PerByteReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports) {
      if (run.error_occurred) continue;
      const std::string& family = run.run_name.function_name;
      const std::string& size = run.run_name.args;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration && run.complexity_n > 0) {
        bytes_[family][size] = run.complexity_n;
        if (medianKept_[family].count(size) != 0) continue;
      } else if (!median) {
        continue;
      }
      const int64_t bytes = bytes_[family][size];
      if (bytes <= 0) continue;
      perByte_[family][bytes] = run.GetAdjustedRealTime() / static_cast<double>(bytes);
      if (median) medianKept_[family].insert(size);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nTime per byte, largest size over smallest (target <= 1.5):\n");
    for (const auto& family : perByte_) {
      if (family.second.size() < 2) continue;
      const double ratio = family.second.rbegin()->second / family.second.begin()->second;
      std::printf("  %-40s %6.2f  %s\n", family.first.c_str(), ratio, gf::bench::Verdict(ratio, 1.5));
      gf::bench::Row(family.first + " per byte", "the same at its smallest size", ratio, 1.5);
    }
  }

 private:
  std::map<std::string, std::map<int64_t, double>> perByte_;
  std::map<std::string, std::map<std::string, int64_t>> bytes_;  // by family and size argument
  std::map<std::string, std::set<std::string>> medianKept_;
};

inline int runWithPerByteReport(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PerByteReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace gfbench
