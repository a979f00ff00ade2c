#ifndef GF_TESTS_TASKS_ZIPARCHIVECHECK_H
#define GF_TESTS_TASKS_ZIPARCHIVECHECK_H

#include <map>
#include <string>
#include <vector>

namespace ziptest
{

struct ZipEntry
{
    bool utf8Flag = false;
    bool folder = false;
    std::string bytes;
};

// The entries of an archive by name, as Python's zipfile reads them: a name
// without the UTF-8 flag comes out in code page 437. False with the reason
// when it cannot be read.
bool ReadZip(const std::string& path, std::map<std::string, ZipEntry>* entries,
             std::string* error);

// The names of `unzip -Z1`, in the archive's order; `unzip -tq`'s verdict.
std::vector<std::string> UnzipNames(const std::string& path);
bool UnzipTestPasses(const std::string& path, std::string* output);

// The names in a folder (not below it), sorted.
std::vector<std::string> FolderNames(const std::string& folder);

} // namespace ziptest

#endif
