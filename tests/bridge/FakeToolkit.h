/*
 * Lets tests run front-end code without a desktop. What the code shows or pushes lands in public
 * vectors and the clipboard string, while the window and menu calls do nothing. Work handed over
 * for later runs on the caller's thread before the call returns, so a test needs no event loop.
 * The two page handlers are kept, and a test plays the web page by calling them.
 */
#pragma once

#include <string>
#include <vector>

#include "Platform/Toolkit.h"

namespace gf::test {

// Records what the front end asks of the desktop; dialogs are answered at
// once from a queue of answers (none: left open, its callback kept).
class FakeToolkit final : public platform::Toolkit {
 public:
  std::vector<platform::DialogRequest> dialogs;
  std::vector<platform::DialogAnswer> answers;
  std::vector<platform::DialogCallback> openDialogs;
  std::vector<std::string> scripts;
  std::vector<std::string> editingCommands;
  std::string clipboard;
  platform::PageRequestHandler pageHandler;
  platform::PageEventHandler eventHandler;

  void ShowDialog(const platform::DialogRequest& request,
                  platform::DialogCallback onAnswer) override {
    dialogs.push_back(request);
    if (answers.empty()) {
      // With no answer queued the dialog counts as still open: a test closes it later by calling
      // the kept callback itself.
      openDialogs.push_back(std::move(onAnswer));
      return;
    }
    // Copied and taken off the queue before the callback runs, because the callback may open
    // another dialog, which must get the next answer and would change the vector under a
    // reference.
    const platform::DialogAnswer answer = answers.front();
    answers.erase(answers.begin());
    onAnswer(answer);
  }
  void ShowWindow(const std::string&) override {}
  void HideWindow(const std::string&) override {}
  void SetWindowTitle(const std::string&, const std::string&) override {}
  void SetControlValue(const std::string&, const std::string&, const std::string&) override {}
  std::string ControlValue(const std::string&, const std::string&) override { return {}; }
  void SetWindowHandler(const std::string&, platform::WindowEventHandler) override {}
  void SetMenuItems(const std::string&, const std::vector<platform::MenuItem>&,
                    platform::MenuHandler) override {}
  void SetItemEnabled(const std::string&, bool) override {}
  void SetClipboardText(const std::string& text) override { clipboard = text; }
  std::string ClipboardText() override { return clipboard; }
  bool OpenFile(const std::string&, const std::string&, std::string* = nullptr) override {
    return true;
  }
  bool OpenUrl(const std::string&, std::string* = nullptr) override { return true; }
  bool IsMainThread() const override { return true; }
  bool RunOnMain(std::function<void()> work) override {
    work();
    return true;
  }
  // The delay is ignored, so work that schedules itself again would recurse here rather than wait.
  void RunLater(std::chrono::milliseconds, std::function<void()> work) override { work(); }
  void ShutdownMainQueue() override {}
  void LoadPage(const std::string&, const std::string&) override {}
  std::optional<std::string> CallPage(const std::string&) override { return std::nullopt; }
  void SetPageRequestHandler(platform::PageRequestHandler handler) override {
    pageHandler = std::move(handler);
  }
  void SetPageEventHandler(platform::PageEventHandler handler) override {
    eventHandler = std::move(handler);
  }
  void EvaluateInPage(const std::string& script) override { scripts.push_back(script); }
  void RunPageEditingCommand(const std::string& command) override {
    editingCommands.push_back(command);
  }
};

}  // namespace gf::test
