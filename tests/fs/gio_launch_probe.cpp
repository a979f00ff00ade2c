// Runs the GIO launcher once in a process of its own, so each test can give
// it its own XDG folders (GIO reads them once per process).
// Usage: gio_launch_probe file PATH [APP] | url URL. Exit 0 when launched.
#include <cstdio>
#include <string>

#include "Platform/gtk/GioLauncher.h"

int main(int argc, char** argv) {
  const gf::platform::gtk::GioLauncher launcher;
  const std::string op = argc > 1 ? argv[1] : "";
  if (op == "file" && (argc == 3 || argc == 4))
    return launcher.OpenFile(argv[2], argc == 4 ? argv[3] : "") ? 0 : 1;
  if (op == "url" && argc == 3) return launcher.OpenUrl(argv[2]) ? 0 : 1;
  std::fprintf(stderr, "usage: %s file PATH [APP] | url URL\n", argv[0]);
  return 2;
}
