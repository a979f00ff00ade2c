#include "ZipArchiveCheck.h"

#include <dirent.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "ChildProcess.h"

namespace ziptest
{
namespace
{
// One line per entry: the name and the bytes in hex, the UTF-8 flag (bit 11).
const char kLister[] = "import sys, zipfile\n"
                       "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                       "    for i in z.infolist():\n"
                       "        data = b'' if i.is_dir() else z.read(i)\n"
                       "        print(i.filename.encode('utf-8').hex() or '-', 1 if i.flag_bits & 0x800 else 0,\n"
                       "              1 if i.is_dir() else 0, data.hex() or '-')\n";

std::string FromHex(const std::string& hex)
{
    if (hex == "-")
        return std::string();
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}
} // namespace

bool ReadZip(const std::string& path, std::map<std::string, ZipEntry>* entries, std::string* error)
{
    entries->clear();
    const gf::test::RunResult run = gf::test::runProgram({"/usr/bin/python3", "-c", kLister, path});
    if (!run.finished || run.exitCode != 0)
    {
        *error = "python3 zipfile: " + run.err;
        return false;
    }
    std::istringstream lines(run.out);
    std::string name, utf8, folder, data;
    while (lines >> name >> utf8 >> folder >> data)
    {
        ZipEntry entry;
        entry.utf8Flag = utf8 == "1";
        entry.folder = folder == "1";
        entry.bytes = FromHex(data);
        (*entries)[FromHex(name)] = entry;
    }
    return true;
}

std::vector<std::string> UnzipNames(const std::string& path)
{
    const gf::test::RunResult run = gf::test::runProgram({"/usr/bin/unzip", "-Z1", path}, {"LC_ALL=C.UTF-8"});
    std::vector<std::string> names;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line))
        names.push_back(line);
    return names;
}

bool UnzipTestPasses(const std::string& path, std::string* output)
{
    const gf::test::RunResult run = gf::test::runProgram({"/usr/bin/unzip", "-tq", path}, {"LC_ALL=C.UTF-8"});
    *output = run.out + run.err;
    return run.finished && run.exitCode == 0;
}

std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), &closedir);
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir.get()))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace ziptest
