#pragma once

#include <memory>
#include <string>

class wxInitializer;

namespace gf::platform {

// The process set-up every program of ours makes before anything else
// runs: signals, locale, a check of the user's folders, libcurl and the
// wxWidgets library. Held for the program's whole run; undone in reverse
// order when it goes.
class ProgramStart {
 public:
  // name: how the start-up failure messages on standard error call the
  // program.
  explicit ProgramStart(const char* name);
  ~ProgramStart();
  ProgramStart(const ProgramStart&) = delete;
  ProgramStart& operator=(const ProgramStart&) = delete;

  // False when a step failed; standard error says which.
  bool Ok() const { return ok_; }
  // Why the user's folders cannot be used (told on standard error too);
  // "" when they can.
  const std::string& FolderProblem() const { return folderProblem_; }

 private:
  bool Start(const char* name);

  bool curl_ = false;
  std::unique_ptr<wxInitializer> wx_;
  std::string folderProblem_;
  bool ok_ = false;
};

}  // namespace gf::platform
