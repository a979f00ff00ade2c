#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include <json/value.h>

#include "Dispatcher/DispatcherManager.h"
#include "Interfaces/IFileSystem.h"
#include "Platform/scripted/ScriptedToolkit.h"
#include "RecordingReceivers.h"
#include "TempHome.h"

namespace gf::test {

// The real file-system receiver with the resources folder of the test's
// choosing; every other path id as the application names it.
class TestFileSystem final : public IFileSystem {
 public:
  TestFileSystem(DispatcherManager* router, std::string resources)
      : IFileSystem(router), resources_(std::move(resources)) {}
  std::string OpenFile(const std::string&) override { return "{}"; }
  std::string OpenURL(const std::string&) override { return "{}"; }
  std::string PathTo(const std::string& request) override;

 private:
  std::string resources_;
};

// Stands in for receivers that are not under test: every request of the
// listed messages goes into one log shared by all stand-ins, as
// "<message id> <text>", so that the order across receivers shows. Each
// message answers with its reply from the table ("" when none).
class StandIn final : public MessageReceiver {
 public:
  StandIn(DispatcherManager* router, std::vector<std::string>& log, std::vector<int> ids);
  void TreatMessage(int messageId, std::string& text) override;
  std::map<int, std::string> replies;

 private:
  std::string Record(const std::string& text);
  std::vector<std::string>& log_;
  int current_ = 0;
};

// The project controller as far as the choosers and the settings window
// use it: project data that 10101 changes and 10107 renews from a layout's
// project file; every request also goes into the shared log.
class FakeProject final : public MessageReceiver {
 public:
  FakeProject(DispatcherManager* router, std::vector<std::string>& log);
  Json::Value data;

 private:
  std::string Get(const std::string& text);
  std::string Set(const std::string& text);
  std::string NewFromLayout(const std::string& text);
  std::vector<std::string>& log_;
};

// Packages made at test time.
// With Info-ZIP zip: the folder's content at the archive's root.
void zipFolder(const std::string& archive, const std::string& folder);
// With python's zipfile: entry names exactly as given ("../x", "/abs").
void zipEntries(const std::string& archive,
                const std::vector<std::pair<std::string, std::string>>& entries);
// Entries stored, the last one's data changed after its checksum was taken
// (its content must not occur earlier): the damage shows only once the
// entries before it are unpacked.
void zipWithDamagedLastEntry(const std::string& archive,
                             const std::vector<std::pair<std::string, std::string>>& entries);

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
bool exists(const std::string& path);
// Every file and folder below root, as paths relative to it.
std::set<std::string> treeOf(const std::string& root);

}  // namespace gf::test
