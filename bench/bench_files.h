#pragma once

#include <filesystem>
#include <string>

namespace gf::bench {

// Copies a file over any earlier one. Boost 1.74's copy_file fails across
// file systems on newer kernels (EXDEV from copy_file_range), as when the
// checkout and /tmp are apart; the standard library's falls back.
inline void CopyFile(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace gf::bench
