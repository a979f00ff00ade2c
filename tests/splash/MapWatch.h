#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace gf::test {

// Watches the screen for a window of that name being taken in by the
// window manager, which comes before the window is mapped and drawn. Kept
// apart from the tests: Xlib's macros clash with GoogleTest's names.
class MapWatch {
 public:
  MapWatch();
  ~MapWatch();
  MapWatch(const MapWatch&) = delete;
  MapWatch& operator=(const MapWatch&) = delete;

  // Calls seen() as soon as the window is reparented; false when it never
  // is within the limit.
  bool WaitFor(const std::string& name, const std::function<void()>& seen,
               std::chrono::seconds limit = std::chrono::seconds(60));

 private:
  void* display_;
};

}  // namespace gf::test
