/*
 * Reads a trace log back for comparison and restarts the process-wide trace singleton between
 * tests. The file is read whole, cut into lines and freed of its time prefix, so tests compare
 * texts without the clock. A restart is a quiet release followed by Init with fixed arguments.
 */
#include "TraceTestSupport.h"

#include "TraceSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <cstdlib>
#include <unistd.h>

namespace tracetest {

wxString Wx(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str()); }

std::string ReadFile(const std::string& path) { return gf::test::ReadFileBytes(path); }

std::string ReadFileFrom(const std::string& path, std::uintmax_t from) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(from));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uintmax_t FileSize(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

bool StartsWithTimeOfDay(const std::string& line) {
  // A '9' stands for any digit and other characters must match exactly: "12:05:59: x" passes,
  // "1:05:59: x" fails at its second character. sizeof counts the closing zero, so the shape is 10
  // long, the length LogLines cuts off.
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

// Do not call it while a test captures standard error, since gtest allows one capture at a time.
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
