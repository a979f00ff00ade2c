#include "TraceTestSupport.h"

#include "TraceSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <cstdlib>
#include <unistd.h>

namespace tracetest {

TempDir::TempDir(const std::string& stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

wxString Wx(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str()); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

bool StartsWithTimeOfDay(const std::string& line) {
  static const char kShape[] = "99:99:99: ";
  if (line.size() < sizeof kShape - 1) return false;
  for (std::size_t i = 0; i + 1 < sizeof kShape; ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (kShape[i] == '9' ? !digit : line[i] != kShape[i]) return false;
  }
  return true;
}

std::vector<std::string> LogLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line))
    lines.push_back(StartsWithTimeOfDay(line) ? line.substr(10) : "!!" + line);
  return lines;
}

void ReleaseQuietly() {
  ::testing::internal::CaptureStderr();
  TraceSystem::ReleaseInstance();
  ::testing::internal::GetCapturedStderr();
}

int InitLikeTheApplication(const std::string& logPath) {
  return TraceSystem::GetInstance()->Init(false, nullptr, wxS("GF"), Wx(logPath), true, true,
                                          false, false);
}

}  // namespace tracetest
