#include "Session.h"

#include <fstream>
#include <sstream>

#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"

namespace gf::test {
namespace {

// Since looks for this exact text at the start of a log line, so a change in the log's wording
// makes it find no dispatches.
const char* const kDispatching =
    "GF Log Debug: DispatcherManager dispatching message eTypeMessage ";
const char* const kError = "GF Log Error: ";

// A file that cannot be opened reads as empty, so Mark is 0 before there is a log. Binary mode
// keeps sizes and offsets in bytes.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Requests are separated by line ends, so the one the writer may leave at the end is taken off.
std::string compact(const Json::Value& value) {
  std::string text = JsonHelper::WriteJsonToString(value);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

std::string RequestLine(int receiver, int message, const std::string& text) {
  Json::Value line(Json::objectValue);
  line["receiver"] = receiver;
  line["message"] = message;
  line["text"] = text;
  return compact(line);
}

Session::Session(const std::string& home, long fileSizeLimit) : home_(home) {
  driver_ = std::make_unique<DriverProcess>(
      std::vector<std::string>{"--journal", home + "/journal.txt"},
      std::vector<std::string>{"HOME=" + home, "XDG_CACHE_HOME", "XDG_DATA_HOME", "TZ=UTC"},
      fileSizeLimit);
  // Sent before the constructor returns, so the page has its answers before a test's first Route.
  ScriptPage();
}

Session::~Session() {
  // The exit code is lost here; a test that cares about it calls Finish itself.
  if (driver_) Finish();
}

std::string Session::Route(int receiver, int message, const std::string& text) {
  if (!driver_) return "<driver ended>";
  const std::string answer = driver_->Request(RequestLine(receiver, message, text));
  // The driver reads the next line only once the queue is drained: the
  // dialog answers and everything they started are done when it answers.
  driver_->Request("{\"script\":{}}");
  const Json::Value parsed = JsonHelper::ReadStringToJson(answer);
  // Failures come back as text in angle brackets, so a comparison in a test fails and shows the
  // raw answer.
  if (!parsed.isObject() || !parsed["reply"].isString()) return "<no reply: " + answer + ">";
  return parsed["reply"].asString();
}

std::string Session::Route(int receiver, int message, const Json::Value& request) {
  // The request becomes a string inside the outer line, so it is JSON within JSON and gets escaped
  // a second time by RequestLine.
  return Route(receiver, message, JsonHelper::WriteJsonToString(request));
}

void Session::Script(const Json::Value& script) {
  Json::Value line(Json::objectValue);
  line["script"] = script;
  if (driver_) driver_->Request(compact(line));
}

void Session::ScriptText(const std::string& scriptJson) {
  // The text is inserted as it is, so it must be valid JSON without a line break, which would
  // split the request in two.
  if (driver_) driver_->Request("{\"script\":" + scriptJson + "}");
}

Json::Value Session::Button(int button, const std::string& path) {
  Json::Value answer(Json::objectValue);
  answer["button"] = button;
  if (!path.empty()) answer["path"] = path;
  return answer;
}

void Session::Answer(const std::vector<Json::Value>& answers) {
  Json::Value script(Json::objectValue);
  // Set to an array first, so that an empty list of answers is sent as [] and not as null.
  script["dialogs"] = Json::Value(Json::arrayValue);
  for (const auto& answer : answers) script["dialogs"].append(answer);
  Script(script);
}

// Builds the complete page script from the fields on every call, so the setters can be called in
// any order.
void Session::ScriptPage() {
  Json::Value changes(Json::objectValue);
  changes["response"] = changes_;
  Json::Value snapshot(Json::objectValue);
  snapshot["controller"] = eInterfaceFileSystem;
  snapshot["method"] = eMsgFileSystemCreateBackUpSource;
  snapshot["params"]["content_index"] = markup_;
  snapshot["params"]["string_save"] = stringSave_;
  snapshot["params"]["list_width"] = "768";

  Json::Value page(Json::objectValue);
  page["14212"]["returns"] = compact(changes);
  page["14215"] = Json::Value(Json::objectValue);
  // A page that refuses the save gets no "returns" entry at all. This takes precedence over
  // failsSave_, which only chooses between the two answers.
  if (takesSave_)
    page["14215"]["returns"] = failsSave_ ? "{\"response_fail\":true}" : "{\"response\":\"\"}";
  page["14215"]["requests"] = Json::Value(Json::arrayValue);
  // The snapshot is written only when the page takes the save and succeeds; after RefuseSave or
  // FailSave the stored markup is kept but not sent.
  if (snapshot_ && takesSave_ && !failsSave_) page["14215"]["requests"].append(snapshot);
  Json::Value script(Json::objectValue);
  script["page"] = page;
  Script(script);
}

void Session::SetChanges(bool changes) {
  changes_ = changes;
  ScriptPage();
}

void Session::SetSnapshot(const std::string& markup, const std::string& stringSave) {
  markup_ = markup;
  stringSave_ = stringSave;
  // Undoes an earlier DropSnapshot. RefuseSave and FailSave have no such counterpart and last for
  // the whole session.
  snapshot_ = true;
  ScriptPage();
}

void Session::DropSnapshot() {
  snapshot_ = false;
  ScriptPage();
}

void Session::RefuseSave() {
  takesSave_ = false;
  ScriptPage();
}

void Session::FailSave() {
  failsSave_ = true;
  ScriptPage();
}

void Session::EditProject(const std::string& image) {
  Json::Value apply(Json::objectValue);
  apply["params"] = "horizontal_menu";
  Route(eControllerApp, eMsgAppApplyTemplate, apply);
  Json::Value style(Json::objectValue);
  style["path"] = Template() + "/stylesheets/style.css";
  style["content"] = "/* edited */\n.gf-menu { background: #123456; }\n";
  Route(eInterfaceFileSystem, eMsgFileSystemSetFileContents, style);
  Json::Value upload(Json::objectValue);
  upload["file"] = image;
  upload["type"] = "{\"type\":\"icons\"}";
  Route(eControllerApp, eMsgAppUploadFile, upload);
  // Passing markup_ back in keeps the markup and changes only the styles that the next save
  // writes.
  SetSnapshot(markup_, ".gf-item-1{color:#c00;}");
}

std::string Session::LogText() const {
  return readAll(home_ + "/.local/share/Quillfern Software/Glintforge/gflog.txt");
}

size_t Session::Mark() const { return LogText().size(); }

std::vector<Dispatch> Session::Since(size_t mark) const {
  const std::string text = LogText();
  std::vector<Dispatch> found;
  // A mark at or past the end, as after the log was shortened, gives no lines; substr would throw
  // for one past the end.
  std::istringstream lines(mark < text.size() ? text.substr(mark) : std::string());
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, std::string(kDispatching).size(), kDispatching) != 0) continue;
    std::istringstream rest(line.substr(std::string(kDispatching).size()));
    Dispatch dispatch{0, 0, {}};
    std::string to, controller, with, message;
    // The words between the numbers are read only to step over them. A line going on with "7 to
    // controller 3 with message x" gives message 7 and receiver 3.
    rest >> dispatch.message >> to >> controller >> dispatch.receiver >> with >> message;
    const auto at = line.find(" with message ");
    // 14 is the length of " with message ". The first match is used, so a text that contains the
    // phrase again stays whole, but one that spans several lines keeps only its first.
    dispatch.text = at == std::string::npos ? std::string() : line.substr(at + 14);
    found.push_back(dispatch);
  }
  return found;
}

std::vector<std::string> Session::Trail(size_t mark) const {
  std::vector<std::string> trail;
  for (const auto& dispatch : Since(mark))
    if (dispatch.receiver != eControllerLogger) trail.push_back(dispatch.Id());
  return trail;
}

std::vector<std::string> Session::TextsOf(size_t mark, int message) const {
  std::vector<std::string> texts;
  for (const auto& dispatch : Since(mark))
    if (dispatch.message == message) texts.push_back(dispatch.text);
  return texts;
}

std::vector<std::string> Session::ErrorsSince(size_t mark) const {
  const std::string text = LogText();
  std::vector<std::string> found;
  std::istringstream lines(mark < text.size() ? text.substr(mark) : std::string());
  std::string line;
  while (std::getline(lines, line))
    if (line.compare(0, std::string(kError).size(), kError) == 0)
      found.push_back(line.substr(std::string(kError).size()));
  return found;
}

std::vector<Json::Value> Session::Journal(const std::string& call) const {
  std::vector<Json::Value> entries;
  // Reads from the start each time: unlike the log methods this takes no mark, so entries from
  // earlier steps are included.
  std::istringstream lines(readAll(home_ + "/journal.txt"));
  std::string line;
  while (std::getline(lines, line)) {
    const Json::Value entry = JsonHelper::ReadStringToJson(line);
    if (entry["call"] == call) entries.push_back(entry);
  }
  return entries;
}

int Session::Finish() {
  if (!driver_) return -1;
  const int code = driver_->Finish();
  // The output has to be copied before the driver is destroyed, since Stderr returns this copy
  // afterwards.
  errors_ = driver_->Errors();
  driver_.reset();
  return code;
}

std::string Session::Stderr() const { return driver_ ? driver_->Errors() : errors_; }

std::string Session::Working() const { return home_ + "/.cache/Quillfern Software/Glintforge"; }

std::string Session::Resources() { return GF_SHARE_DIR; }

std::string Session::LayoutName() {
  // Asks through Route, so the question itself is a dispatch that can appear in a trail whose mark
  // was taken earlier. The same goes for ProjectPath.
  return JsonHelper::GetString(
      JsonHelper::ReadStringToJson(Route(eControllerProject, eMsgProjectGetData)), "layout_name");
}

std::string Session::ProjectPath() {
  return JsonHelper::GetString(
      JsonHelper::ReadStringToJson(Route(eControllerProject, eMsgProjectIsAlreadySaved)), "path");
}

}  // namespace gf::test
