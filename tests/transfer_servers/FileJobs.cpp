#include "FileJobs.h"
#include "TestTime.h"

#include <set>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

namespace transfertest
{

ftpWorkerMsg* FileJob(const gf::test::RigConfig& rig, int type, const FileServer& server,
                      const std::string& folder, const std::string& name,
                      const std::string& localPath, int options)
{
    const wxString login = server.web() ? wxString() : Login(rig);
    const int port =
        server.portExtra != nullptr ? rig.server(server.key).extraInt(server.portExtra) : 0;
    ftpWorkerMsg* job = NewJob(type, server.protocol,
                               FolderUrl(rig.server(server.key), folder, login, port, server.scheme),
                               options);
    job->m_fileName = wxString::FromUTF8(name);
    job->m_localPath = wxString::FromUTF8(localPath);
    return job;
}

int WaitFinalCapped(EngineRun& run, size_t job, double byteCap, milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + gf::test::scaled(limit);
    while (std::chrono::steady_clock::now() < end)
    {
        const int state = run.WaitFinal(job, milliseconds(50));
        if (state != -1)
            return state;
        const ftpWorkerMsg* record = run.Job(job);
        if (record != nullptr && record->getBytesDone() > byteCap)
        {
            run.Engine().CancelJob(job);
            return -2;
        }
    }
    return -1;
}

std::set<std::string> NamesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::uintmax_t BytesIn(const std::string& folder)
{
    std::uintmax_t total = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    {
        const std::uintmax_t size = entry.file_size(error);
        total += error ? 0 : size;
    }
    return total;
}

void WriteSparse(const std::string& path, unsigned long long size, const std::string& tail)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot make " + path);
    const off_t at = static_cast<off_t>(size - tail.size());
    const bool written = ::ftruncate(fd, static_cast<off_t>(size)) == 0
        && ::pwrite(fd, tail.data(), tail.size(), at) == static_cast<ssize_t>(tail.size());
    ::close(fd);
    if (!written)
        throw std::runtime_error("cannot write " + path);
}

unsigned long long FileSize(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<unsigned long long>(size);
}

std::string TailOf(const std::string& path, size_t count)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return std::string();
    std::string bytes(count, '\0');
    const off_t at = static_cast<off_t>(FileSize(path) - count);
    const ssize_t read = ::pread(fd, &bytes[0], count, at);
    ::close(fd);
    bytes.resize(read < 0 ? 0 : static_cast<size_t>(read));
    return bytes;
}

} // namespace transfertest
