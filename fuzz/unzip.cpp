// A mutated zip archive unpacked into a temporary folder, by the archive
// helper itself or by the flow that opens a project file (its own staging
// folder, the index check, the themes put in place). Afterwards nothing in
// the private /tmp may have appeared or gone outside the unpack folders:
// an entry that escapes is a finding even when nothing crashed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include <boost/filesystem.hpp>

#include "Delegates/AppCore.h"
#include "FuzzSupport.h"
#include "Dispatcher/MessageTypes.h"
#include "Models/ProjectArchive.h"
#include "Models/WorkingPaths.h"
#include "SandboxedApp.h"
#include "Utils/ZipUtils.h"

namespace fs = boost::filesystem;

namespace {

gf::fuzz::SandboxedApp* g_app = nullptr;
std::string g_archive;  // the input, as a file
std::string g_target;   // the helper's unpack folder, deep enough that a
                        // few ".." still land where the check looks
// Folders whose content is not compared: the unpack folders.
std::set<std::string> g_skipped;
// Folders of the application whose own files change as it works (the
// working folder, its settings and log): only their entries count.
std::set<std::string> g_shallow;
std::set<std::string> g_before;

// Every path below the private /tmp, as far as it is compared.
std::set<std::string> snapshot() {
  std::set<std::string> paths;
  boost::system::error_code ec;
  fs::recursive_directory_iterator it("/tmp", fs::directory_options::none, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (g_skipped.count(path.string()) != 0) {
      it.disable_recursion_pending();
      continue;
    }
    // An entry of a shallow folder counts, what is inside it does not.
    if (g_shallow.count(path.parent_path().string()) != 0) {
      it.disable_recursion_pending();
      paths.insert(path.string());
      continue;
    }
    paths.insert(path.string());
  }
  return paths;
}

void checkNothingEscaped() {
  const std::set<std::string> after = snapshot();
  if (after == g_before) return;
  for (const std::string& path : after)
    if (g_before.count(path) == 0) std::fprintf(stderr, "unzip: appeared: %s\n", path.c_str());
  for (const std::string& path : g_before)
    if (after.count(path) == 0) std::fprintf(stderr, "unzip: vanished: %s\n", path.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gf::fuzz::InitProcess();
  const std::string folder = gf::fuzz::EnterSandbox("unzip");
  g_app = new gf::fuzz::SandboxedApp();  // lives as long as the process
  DispatcherManager* router = g_app->Core().Dispatcher();
  g_archive = folder + "/input.zip";
  g_target = folder + "/zone/a/b/c/d/e/f/g/out";
  const std::string working = WorkingPaths::PathOf(router, ePathWorkingFolder);
  const std::string decompress = WorkingPaths::PathOf(router, ePathDecompressFolder);
  if (!WorkingPaths::IsUsableFolder(working) || decompress.empty()) std::abort();
  g_skipped = {g_target, decompress};
  // The run's own folders (a checkout under /tmp): the corpus grows there.
  for (const std::string& kept : gf::fuzz::KeptPaths()) g_skipped.insert(kept);
  g_shallow = {working, WorkingPaths::PathOf(router, ePathAppSupportFolder),
               folder + "/config", folder + "/data", folder + "/cache"};
  boost::system::error_code ec;
  fs::create_directories(decompress, ec);
  fs::create_directories(g_target, ec);
  {
    std::ofstream(g_archive, std::ios::binary) << "";
  }
  g_before = snapshot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  {
    std::ofstream out(g_archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  if ((data[0] & 1) == 0) {
    ZipUtils().UnZipFolder(g_archive, g_target);
    boost::system::error_code ec;
    for (fs::directory_iterator it(g_target, ec), end; !ec && it != end; it.increment(ec))
      fs::remove_all(it->path(), ec);
  } else {
    std::string why;
    ProjectArchive(g_app->Core().Dispatcher()).Unpack(g_archive, why);
  }
  g_app->Settle();
  checkNothingEscaped();
  return 0;
}
