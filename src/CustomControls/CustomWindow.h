#pragma once

#include <functional>
#include <optional>
#include <string>

// The main window's key commands: Control with the key that types 1 or 2
// sends "Command+1" or "Command+2" to its delegate. Every other key goes on
// to the window's widgets.
class CustomWindow {
 public:
  enum class Key { One, Two, Other };

  struct Press {
    const char* logLine;  // "conmand + 1"
    const char* command;  // "Command+1"
  };

  // What a press means: nothing unless Control is the only modifier held
  // (locks aside) and the key is one of the two.
  static std::optional<Press> KeyDown(Key key, bool onlyControl);

  void SetDelegate(std::function<void(const std::string&)> commandPress) {
    commandPress_ = std::move(commandPress);
  }
  // True when the press was a command and went to the delegate.
  bool HandleKey(Key key, bool onlyControl, const std::function<void(const char*)>& log) const;

 private:
  std::function<void(const std::string&)> commandPress_;
};
