// Runs the GIO launcher once in a process of its own, so each test can give
// it its own XDG folders (GIO reads them once per process).
// Usage: gio_launch_probe file PATH [APP] | url URL. Exit 0 when launched;
// otherwise 1, with the launcher's reason as the one line on stdout.
#include <cstdio>
#include <string>

#include "Platform/gtk/GioLauncher.h"

namespace {

int answer(bool launched, const std::string& reason) {
  if (launched) return 0;
  std::printf("%s\n", reason.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const gf::platform::gtk::GioLauncher launcher;
  const std::string op = argc > 1 ? argv[1] : "";
  std::string reason;
  if (op == "file" && (argc == 3 || argc == 4))
    return answer(launcher.OpenFile(argv[2], argc == 4 ? argv[3] : "", &reason), reason);
  if (op == "url" && argc == 3) return answer(launcher.OpenUrl(argv[2], &reason), reason);
  std::fprintf(stderr, "usage: %s file PATH [APP] | url URL\n", argv[0]);
  return 2;
}
