#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempFolder.h"

namespace gf::test {

// A fresh folder under /tmp whose own name holds a blank and a non-ASCII
// letter; removed with everything below it at the end.
class TempDir : public TempFolder {
 public:
  TempDir() : TempFolder("gf-fs", "work dir \xC3\xA9") {}
};

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
void makeFolder(const std::string& path);
void makeLink(const std::string& target, const std::string& link);
void makeFifo(const std::string& path);
bool exists(const std::string& path);  // lstat: a dangling link exists here
bool isLink(const std::string& path);

// Every regular file below root (links followed, cycles not expected):
// relative path -> content.
using Files = std::map<std::string, std::string>;
Files filesBelow(const std::string& root);
// "" when equal, else the names missing, extra or with other content
// (contents themselves are not printed: some are large and binary).
std::string differences(const Files& expected, const Files& actual);
// Every entry name directly or indirectly below root, folders included.
std::vector<std::string> namesBelow(const std::string& root);

// The umask given for the scope's life; the one before comes back at its end.
class UmaskScope {
 public:
  explicit UmaskScope(unsigned mask);
  ~UmaskScope();
  UmaskScope(const UmaskScope&) = delete;
  UmaskScope& operator=(const UmaskScope&) = delete;

 private:
  unsigned before_;
};

// The permission bits as an octal text ("0755").
std::string octalMode(unsigned mode);

// The permission bits of root and of every folder below it (links not
// followed) as octal texts, by path relative to root ("" for root itself).
std::map<std::string, std::string> folderModes(const std::string& root);

// Runs python3 with a script given as text and its arguments.
RunResult runPython(const std::string& script, const std::vector<std::string>& args);

// Runs fn in a forked child whose files may not grow past limit bytes (a
// write past it fails as on a full disk); returns fn's result, or -1 when
// the child did not end normally.
int runWithFileSizeLimit(long limit, const std::function<int()>& fn);

// Runs fn in a forked child that may open only freeSlots more files (an
// open past them fails as when the process runs out of descriptors; root
// is bound by it too, unlike by permissions); returns fn's result, or -1
// when the child did not end normally.
int runWithFreeDescriptors(int freeSlots, const std::function<int()>& fn);

}  // namespace gf::test
