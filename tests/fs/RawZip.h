#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gf::test {

// An entry written raw, its header free to lie: the real content is stored
// or deflated as it is, and the header declares the size and checksum given
// (a declared size of 4 GiB or more gets a zip64 field).
struct RawEntry {
  std::string name;
  std::string content;
  bool deflated;
  uint64_t declaredSize;
  unsigned long crc;
};

// The CRC-32 of data, as a zip header holds it.
unsigned long crcOf(const std::string& data);

// Writes the archive with minizip; throws when that fails.
void writeRawZip(const std::string& path, const std::vector<RawEntry>& entries);

}  // namespace gf::test
