/*
 * Gives a test its own home folder: the constructor makes a uniquely named folder under the
 * system's temporary one and points the environment at it, and the destructor restores the
 * variables, then deletes the folder. Both rest on Set, which saves the earlier value that the
 * destructor puts back.
 */
#pragma once

#include <cstdlib>
#include <fstream>
#include <map>
#include <utility>
#include <sstream>
#include <string>

#include <boost/filesystem.hpp>

namespace gf::test {

// A fresh HOME with XDG folders inside it, set for this process and put
// back (removed) afterwards.
class TempHome {
 public:
  TempHome() {
    root_ = boost::filesystem::temp_directory_path() /
            boost::filesystem::unique_path("gf-home-%%%%-%%%%-%%%%");
    boost::filesystem::create_directories(root_);
    Set("HOME", root_.string());
    Set("XDG_CACHE_HOME", root_.string() + "/cache");
    Set("XDG_DATA_HOME", root_.string() + "/data");
  }
  ~TempHome() {
    for (const auto& [name, value] : saved_) {
      if (value.first)
        ::setenv(name.c_str(), value.second.c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    // With the error code passed in, a failed removal is ignored instead of throwing out of the
    // destructor.
    boost::system::error_code ignored;
    boost::filesystem::remove_all(root_, ignored);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  void Set(const std::string& name, const std::string& value) {
    // Saves a name just the first time, so setting HOME again still restores the value from before
    // this object.
    if (saved_.count(name) == 0) {
      const char* old = std::getenv(name.c_str());
      // The flag tells an unset variable from an empty one; the destructor unsets the former.
      saved_[name] = {old != nullptr, old != nullptr ? old : ""};
    }
    ::setenv(name.c_str(), value.c_str(), 1);
  }

  std::string Root() const { return root_.string(); }
  std::string DataFolder() const { return Root() + "/data/Quillfern Software/Glintforge"; }
  std::string LogFile() const { return DataFolder() + "/gflog.txt"; }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }

 private:
  boost::filesystem::path root_;
  std::map<std::string, std::pair<bool, std::string>> saved_;
};

}  // namespace gf::test
