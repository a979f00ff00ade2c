#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "DriverProcess.h"

namespace gf::test {

// One dispatch as the application log recorded it.
struct Dispatch {
  int receiver;
  int message;
  std::string text;
  std::string Id() const { return std::to_string(receiver) + "/" + std::to_string(message); }
};

// gf-dispatch on a HOME of its own (TZ=UTC), journal and log kept there.
// The scripted editor page answers the changes question (14212) and, asked
// to save (14215), writes the save snapshot through 13120 as the real page
// does.
class Session {
 public:
  // fileSizeLimit > 0: the driver's files may not grow past it (a write
  // past it fails as on a full disk).
  explicit Session(const std::string& home, long fileSizeLimit = 0);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  std::string Route(int receiver, int message, const std::string& text = std::string());
  std::string Route(int receiver, int message, const Json::Value& request);
  std::string Route(int receiver, int message, const char* text) {
    return Route(receiver, message, std::string(text));
  }
  void Script(const Json::Value& script);
  // A script written out already: bytes that are not UTF-8 stay as they are.
  void ScriptText(const std::string& scriptJson);
  // Answers for the next dialogs, in the order they open.
  void Answer(const std::vector<Json::Value>& answers);
  static Json::Value Button(int button, const std::string& path = std::string());

  // What the page says when asked whether the project has changes.
  void SetChanges(bool changes);
  // What the page puts in the snapshot when asked to save; "" for
  // stringSave keeps the saved styles as they are.
  void SetSnapshot(const std::string& markup, const std::string& stringSave);
  // The page no longer writes a snapshot when asked to save.
  void DropSnapshot();
  // The page no longer takes the save request at all (its answer fails),
  // as before it has set itself up.
  void RefuseSave();
  // The page takes the save request but answers that it failed (its
  // handler threw), without writing a snapshot.
  void FailSave();

  // The horizontal template applied, its style.css changed and an image
  // uploaded (kind "icons"): an edited project.
  void EditProject(const std::string& image);

  // A position in the log; the dispatches started after it.
  size_t Mark() const;
  std::vector<Dispatch> Since(size_t mark) const;
  std::vector<std::string> Trail(size_t mark) const;
  std::vector<std::string> TextsOf(size_t mark, int message) const;
  std::vector<std::string> ErrorsSince(size_t mark) const;
  std::vector<Json::Value> Journal(const std::string& call) const;

  // Ends the driver as at the end of input; its exit code.
  int Finish();
  bool Running() const { return driver_ != nullptr; }
  std::string Stderr() const;

  std::string Home() const { return home_; }
  std::string Working() const;
  std::string Template() const { return Working() + "/editor/users/templates"; }
  static std::string Resources();
  std::string LayoutName();
  std::string ProjectPath();

 private:
  std::string LogText() const;
  void ScriptPage();

  std::string home_;
  std::unique_ptr<DriverProcess> driver_;
  std::string errors_;
  std::string markup_ = "<nav id=\"plovane\"><a class=\"button gf-item-1\">Home</a></nav>";
  std::string stringSave_;
  bool changes_ = false;
  bool snapshot_ = true;
  bool takesSave_ = true;
  bool failsSave_ = false;
};

// The line gf-dispatch reads for one message.
std::string RequestLine(int receiver, int message, const std::string& text);

}  // namespace gf::test
