/*
 * Supplies the receivers and file helpers that the chooser tests stand on. The receivers write
 * each request they handle to a log owned by the test and answer from a reply table or from
 * project data held in memory. Archives are made by external programs, and a run that fails or
 * does not finish throws, so no test continues with a missing package.
 */
#include "ChooserRig.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <boost/filesystem.hpp>

#include "ChildProcess.h"
#include "Dispatcher/MessageTypes.h"
#include "Interfaces/FileSystem.h"
#include "JsonHelper.h"

namespace gf::test {
namespace fs = boost::filesystem;

std::string TestFileSystem::PathTo(const std::string& request) {
  const int id = JsonHelper::GetInt(JsonHelper::ReadStringToJson(request), "path_id");
  return JsonHelper::WriteMember("path",
                                 id == ePathBundleResources ? resources_ : FileSystem::PathForId(id));
}

StandIn::StandIn(DispatcherManager* router, std::vector<std::string>& log, std::vector<int> ids)
    : MessageReceiver(router), log_(log) {
  for (const int id : ids) RegisterHandler(id, &StandIn::Record);
}

// A handler receives only the text, so the id is noted here before the base class dispatches.
// Record needs it to label the log line and to pick the reply; it routes nothing itself, so the id
// cannot change meanwhile.
void StandIn::TreatMessage(int messageId, std::string& text) {
  current_ = messageId;
  MessageReceiver::TreatMessage(messageId, text);
}

std::string StandIn::Record(const std::string& text) {
  log_.push_back(std::to_string(current_) + " " + text);
  const auto reply = replies.find(current_);
  return reply != replies.end() ? reply->second : std::string();
}

FakeProject::FakeProject(DispatcherManager* router, std::vector<std::string>& log)
    : MessageReceiver(router), data(Json::objectValue), log_(log) {
  // These names also decide what Set accepts, because it changes only members that already exist.
  for (const char* field : {"html", "layout_name", "slug_id", "user_email", "wireframe"})
    data[field] = "";
  RegisterHandler(eMsgProjectGetData, &FakeProject::Get);
  RegisterHandler(eMsgProjectSetData, &FakeProject::Set);
  RegisterHandler(eMsgProjectNewFromLayoutData, &FakeProject::NewFromLayout);
}

std::string FakeProject::Get(const std::string& text) {
  // The same form as the lines from StandIn::Record, so both can share one log and be compared in
  // order.
  log_.push_back("10100 " + text);
  return JsonHelper::WriteJsonToString(data);
}

std::string FakeProject::Set(const std::string& text) {
  log_.push_back("10101 " + text);
  const Json::Value value = JsonHelper::ReadStringToJson(text);
  // Member names can be asked only of an object, hence the check first. From
  // {"html":"x","slug_id":5,"other":"y"} only html is taken: 5 is no string and other is no known
  // field.
  if (value.isObject())
    for (const auto& name : value.getMemberNames())
      if (data.isMember(name) && value[name].isString()) data[name] = value[name];
  return JsonHelper::WriteJsonToString(data);
}

std::string FakeProject::NewFromLayout(const std::string& text) {
  log_.push_back("10107 " + text);
  std::string name = fs::path(JsonHelper::GetString(JsonHelper::ReadStringToJson(text), "path"))
                         .filename()
                         .string();
  // "/a/Blog.gf" gives "Blog", while a file called just ".gf" keeps its name, since the size must
  // exceed 3.
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gf") == 0) name.resize(name.size() - 3);
  // Clears everything before the two new values go in, so nothing from the previous project
  // survives.
  for (const auto& field : data.getMemberNames()) data[field] = "";
  data["layout_name"] = name;
  data["wireframe"] = "wireframe1.vnw";
  return JsonHelper::WriteJsonToString(data);
}

void zipFolder(const std::string& archive, const std::string& folder) {
  // Info-ZIP stores names relative to its working folder.
  const RunResult run =
      runProgram({"/usr/bin/env", "-C", folder, "/usr/bin/zip", "-q", "-r", "-X", archive, "."});
  if (!run.finished || run.exitCode != 0) throw std::runtime_error("zip failed: " + run.err);
}

namespace {

// Names and contents travel as one JSON argument, so entries like "../x" need no quoting. Damaging
// works on stored, uncompressed data: the script finds the last entry's content and flips its
// first byte, leaving the checksum stale. The search takes the last match in the file, so that
// content must not recur in the directory behind it, for instance as part of an entry name. An
// empty list or empty last content makes the script fail when damaging, which throws here.
void runZipScript(const std::string& archive,
                  const std::vector<std::pair<std::string, std::string>>& entries,
                  bool damageLast) {
  static const char* const kScript = R"PY(
import json, sys, zipfile
entries, damage = json.loads(sys.argv[2]), sys.argv[3] == 'damage'
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED if damage else zipfile.ZIP_DEFLATED) as z:
    for name, data in entries:
        z.writestr(zipfile.ZipInfo(name, date_time=(2021, 5, 6, 7, 8, 10)), data.encode('utf-8'))
if damage:
    data = bytearray(open(sys.argv[1], 'rb').read())
    at = data.rfind(entries[-1][1].encode('utf-8'))
    data[at] ^= 0xFF
    open(sys.argv[1], 'wb').write(bytes(data))
)PY";
  Json::Value list(Json::arrayValue);
  for (const auto& [name, data] : entries) {
    Json::Value pair(Json::arrayValue);
    pair.append(name);
    pair.append(data);
    list.append(pair);
  }
  const RunResult run = runProgram({"/usr/bin/python3", "-c", kScript, archive,
                                    JsonHelper::WriteJsonToString(list),
                                    damageLast ? "damage" : "keep"});
  if (!run.finished || run.exitCode != 0) throw std::runtime_error("zipfile failed: " + run.err);
}

}  // namespace

void zipEntries(const std::string& archive,
                const std::vector<std::pair<std::string, std::string>>& entries) {
  runZipScript(archive, entries, false);
}

void zipWithDamagedLastEntry(const std::string& archive,
                             const std::vector<std::pair<std::string, std::string>>& entries) {
  runZipScript(archive, entries, true);
}

void writeFile(const std::string& path, const std::string& content) {
  // The stream creates the file but not its folders, so they must exist first.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string readFile(const std::string& path) { return TempHome::Read(path); }

bool exists(const std::string& path) {
  boost::system::error_code ec;
  // Looks at the entry itself without following links, so a dangling link counts as existing; a
  // path whose status cannot be read does not.
  return fs::exists(fs::symlink_status(path, ec));
}

std::set<std::string> treeOf(const std::string& root) {
  std::set<std::string> tree;
  boost::system::error_code ec;
  // Errors end the walk instead of throwing, so a root that does not exist gives an empty set.
  // Below root "/t", the file "/t/a/b.txt" is listed as "a/b.txt".
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    tree.insert(it->path().lexically_relative(root).generic_string());
  return tree;
}

}  // namespace gf::test
