#pragma once

#include <string>
#include <vector>

#include <json/json.h>

namespace gf::test {

struct ZipEntrySpec {
  std::string name;  // UTF-8
  std::string data;  // UTF-8
  bool stored = false;
};

// Builds an archive with python's zipfile, entry names written as given
// (python keeps "..", absolute and "\\" names), then replaces byte strings
// in the finished file (NUL in names, flipped data).
void buildZip(const std::string& archive, const std::vector<ZipEntrySpec>& entries,
              const std::vector<std::pair<std::string, std::string>>& replace = {});

// python's view of an archive: {"comment", "entries": [{"name", "flag_bits",
// "compress_type", "extra", "comment", "internal_attr", "external_attr",
// "date_time", "file_size", "create_system"}]}; names as UTF-8.
Json::Value inspectZip(const std::string& archive);

// Extracts with python into folder, entry names used as stored bytes.
bool extractWithPython(const std::string& archive, const std::string& folder);

}  // namespace gf::test
