#include "FolderTestSupport.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "TestTime.h"

namespace transfertest
{
namespace
{
namespace fs = std::filesystem;

bool IsFolderKey(const std::string& key)
{
    return !key.empty() && key.back() == '/';
}

bool IsLinkKey(const std::string& key)
{
    return !key.empty() && key.back() == '@';
}

void Make(const std::string& root, const std::string& key, const std::string& bytes)
{
    const fs::path path = fs::path(root) / key.substr(0, key.size() - (IsFolderKey(key) || IsLinkKey(key)));
    fs::create_directories(path.parent_path());
    if (IsFolderKey(key))
        fs::create_directories(path);
    else if (IsLinkKey(key))
        fs::create_symlink(bytes, path);
    else
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out.flush())
            throw std::runtime_error("cannot write " + path.string());
    }
}

// The rig's servers write as the test user: hand them what a test made.
void GiveTreeToTestUser(const std::string& root)
{
    const struct passwd* user = getpwnam("gftest");
    if (user == nullptr)
        throw std::runtime_error("the rig's test user is missing");
    if (lchown(root.c_str(), user->pw_uid, user->pw_gid) != 0)
        throw std::runtime_error("cannot hand " + root + " to the test user");
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    {
        if (lchown(entry.path().c_str(), user->pw_uid, user->pw_gid) != 0)
            throw std::runtime_error("cannot hand " + entry.path().string() + " to the test user");
    }
}
}

Tree ReadTree(const std::string& root)
{
    Tree tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    {
        // Lexically: fs::relative resolves a link to its target's path.
        const std::string relative = entry.path().lexically_relative(root).string();
        if (entry.is_symlink())
            tree[relative + "@"] = fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            tree[relative + "/"] = "";
        else
            tree[relative] = ReadBytes(entry.path().string());
    }
    return tree;
}

void WriteTree(const std::string& root, const Tree& tree)
{
    for (const auto& item : tree)
        Make(root, item.first, item.second);
}

void WriteTree(const ServerFolder& folder, const std::string& below, const Tree& tree)
{
    const std::string root = folder.onDisk(below);
    fs::create_directories(root);
    WriteTree(root, tree);
    GiveTreeToTestUser(root);
}

std::string TreeDifference(const Tree& expected, const Tree& actual)
{
    std::ostringstream text;
    for (const auto& item : expected)
    {
        const auto found = actual.find(item.first);
        if (found == actual.end())
            text << "missing: " << item.first << "\n";
        else if (found->second != item.second)
            text << "differs: " << item.first << "\n";
    }
    for (const auto& item : actual)
    {
        if (expected.count(item.first) == 0)
            text << "extra: " << item.first << "\n";
    }
    return text.str();
}

Tree NamesTree()
{
    return {
        {"a b.txt", "blank in the name\n"},
        {"\xC3\xA9.txt", "accent\n"},
        {"c d \xC3\xA9.txt", std::string("both\0and a zero", 16)},
        {"my folder \xC3\xA9/", ""},
        {"my folder \xC3\xA9/c d \xC3\xA9.txt", "inside\n"},
        {"my folder \xC3\xA9/inner/", ""},
        {"my folder \xC3\xA9/inner/deeper/", ""},
        {"my folder \xC3\xA9/inner/deeper/x.bin", gf::test::testBytes(70 * 1024)},
        {"empty/", ""},
    };
}

std::vector<size_t> JobsSeen(EngineRun& run)
{
    std::vector<size_t> jobs;
    for (const Notice& notice : run.Notices().Notices())
    {
        if (std::find(jobs.begin(), jobs.end(), notice.job) == jobs.end())
            jobs.push_back(notice.job);
    }
    return jobs;
}

bool WaitForFinalJobs(EngineRun& run, size_t count, std::chrono::milliseconds limit)
{
    return run.Notices().WaitFor(
        [count](const std::vector<Notice>& notices)
        {
            std::set<size_t> ended;
            for (const Notice& notice : notices)
            {
                if (notice.state >= ST_DONE)
                    ended.insert(notice.job);
            }
            return ended.size() >= count;
        },
        limit);
}

bool WaitForJobState(EngineRun& run, size_t job, StateType state, std::chrono::milliseconds limit)
{
    return gf::test::waitUntil(
        [&]
        {
            const ftpWorkerMsg* record = run.Job(job);
            return record != nullptr && record->getState() == state;
        },
        limit);
}

bool RecordingStream::AppendData(const wxString& name, char* data, unsigned long length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files[std::string(name.utf8_str().data())] = std::string(data, length);
    return true;
}

bool RecordingStream::AppendFolder(const wxString& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_folders.push_back(std::string(name.utf8_str().data()));
    return true;
}

std::vector<std::string> RecordingStream::Folders() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_folders;
}

std::map<std::string, std::string> RecordingStream::Files() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_files;
}

} // namespace transfertest
