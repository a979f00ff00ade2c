// Runs one archive or folder operation of the file-system receiver on the
// given paths, for bench/zip_vs_infozip to time. Exit status 0 on success.
#include <cstdio>
#include <cstring>
#include <string>

#include "Utils/ZipUtils.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s zip|unzip ARCHIVE FOLDER\n", argv[0]);
    return 2;
  }
  const std::string op = argv[1];
  bool ok = false;
  if (op == "zip") {
    ok = ZipUtils().ZipFolder(argv[2], argv[3]);
  } else if (op == "unzip") {
    ok = ZipUtils().UnZipFolder(argv[2], argv[3]);
  } else {
    std::fprintf(stderr, "unknown operation %s\n", argv[1]);
    return 2;
  }
  return ok ? 0 : 1;
}
