// Writes the editor page as the application loads it (the template with its
// stored scripts deciphered in place), for bench/frontend_startup/run's
// peer: frontend_startup_page TEMPLATE_HTML OUT_FILE
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "Delegates/PageAssembly.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: frontend_startup_page TEMPLATE_HTML OUT_FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (html.empty()) {
    std::fprintf(stderr, "frontend_startup_page: %s is empty or missing\n", argv[1]);
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << AssembleEditorPage(html);
  return out ? 0 : 1;
}
