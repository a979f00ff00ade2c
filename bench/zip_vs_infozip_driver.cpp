// Runs one archive or folder operation of the file-system receiver on the
// given paths, for bench/zip_vs_infozip to time. Exit status 0 on success.
#include <cstdio>
#include <string>

#include "Interfaces/IFileSystem.h"
#include "JsonHelper.h"
#include "Utils/ZipUtils.h"

namespace {

// The receiver without a desktop: no dispatcher, no path ids.
class BenchFileSystem : public IFileSystem {
 public:
  BenchFileSystem() : IFileSystem(nullptr) {}
  std::string OpenFile(const std::string&) override { return {}; }
  std::string OpenURL(const std::string&) override { return {}; }
  std::string PathTo(const std::string&) override { return {}; }
};

bool succeeded(const std::string& reply) {
  return JsonHelper::GetBool(JsonHelper::ReadStringToJson(reply), "success");
}

bool copyDir(const std::string& source, const std::string& target) {
  Json::Value request(Json::objectValue);
  request["source"] = source;
  request["target"] = target;
  return succeeded(BenchFileSystem().CopyDir(JsonHelper::WriteJsonToString(request)));
}

bool removeDir(const std::string& path) {
  return succeeded(BenchFileSystem().RemoveDir(JsonHelper::WriteMember("path", path)));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string op = argc > 1 ? argv[1] : "";
  bool ok = false;
  if (op == "zip" && argc == 4) {
    ok = ZipUtils().ZipFolder(argv[2], argv[3]);
  } else if (op == "unzip" && argc == 4) {
    ok = ZipUtils().UnZipFolder(argv[2], argv[3]);
  } else if (op == "copydir" && argc == 4) {
    ok = copyDir(argv[2], argv[3]);
  } else if (op == "removedir" && argc == 3) {
    ok = removeDir(argv[2]);
  } else {
    std::fprintf(stderr,
                 "usage: %s zip ARCHIVE FOLDER | unzip ARCHIVE FOLDER | "
                 "copydir SOURCE TARGET | removedir PATH\n",
                 argv[0]);
    return 2;
  }
  return ok ? 0 : 1;
}
