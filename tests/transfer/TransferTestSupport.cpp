#include "TransferTestSupport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <wx/thread.h>

#include "TestTime.h"
#include "TraceSystem.h"

namespace transfertest
{
namespace
{
std::string& LogFile()
{
    static std::string path;
    return path;
}

std::vector<std::string> ReadLines()
{
    std::ifstream in(LogFile());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

class TraceLogEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_dir = std::make_unique<gf::test::TempFolder>("gf-transfer");
        LogFile() = m_dir->file("transfer log.txt");
        TraceSystem* trace = TraceSystem::GetInstance();
        trace->Init(false, nullptr, wxS("GFTEST"), wxString::FromUTF8(LogFile()), true, true,
                    false, false);
        trace->SetVerboseMode(true);
    }

    void TearDown() override
    {
        TraceSystem::ReleaseInstance();
        m_dir.reset();
    }

private:
    std::unique_ptr<gf::test::TempFolder> m_dir;
};

const ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new TraceLogEnvironment);
} // namespace

std::string LogPath()
{
    return LogFile();
}

LogCapture::LogCapture() : m_start(ReadLines().size())
{
}

std::vector<std::string> LogCapture::Lines() const
{
    std::vector<std::string> lines = ReadLines();
    if (lines.size() <= m_start)
        return {};
    return std::vector<std::string>(lines.begin() + static_cast<long>(m_start), lines.end());
}

size_t LogCapture::Count(const std::string& text) const
{
    size_t count = 0;
    for (const std::string& line : Lines())
    {
        if (line.find(text) != std::string::npos)
            ++count;
    }
    return count;
}

long LogCapture::IndexOf(const std::string& text) const
{
    const std::vector<std::string> lines = Lines();
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (lines[i].find(text) != std::string::npos)
            return static_cast<long>(i);
    }
    return -1;
}

std::string LogCapture::FirstWith(const std::string& text) const
{
    for (const std::string& line : Lines())
    {
        if (line.find(text) != std::string::npos)
            return line;
    }
    return std::string();
}

bool LogCapture::WaitFor(const std::string& text, std::chrono::milliseconds limit, size_t count) const
{
    return gf::test::waitUntil([&] { return Count(text) >= count; }, limit);
}

void NoticeLog::Callback(size_t job, void* data)
{
    NoticeLog* self = static_cast<NoticeLog*>(data);
    StateType state = static_cast<StateType>(-1);  // not in the jobs map
    {
        FtpWorkerEngine* engine = self->m_engine.load();
        ftpWorkerMsg* record = engine != nullptr ? engine->GetMsgByNumber(job) : nullptr;
        if (record != nullptr)
            state = record->getState();
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_notices.push_back({job, state, wxThread::IsMain() ? "main" : "other"});
    }
    self->m_changed.notify_all();
    if (self->hook)
        self->hook(job, state);
}

std::vector<Notice> NoticeLog::Notices() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notices;
}

std::vector<StateType> NoticeLog::StatesOf(size_t job) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<StateType> states;
    for (const Notice& notice : m_notices)
    {
        if (notice.job == job)
            states.push_back(notice.state);
    }
    return states;
}

size_t NoticeLog::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notices.size();
}

bool NoticeLog::WaitFor(const std::function<bool(const std::vector<Notice>&)>& holds,
                        std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, gf::test::scaled(limit), [&] { return holds(m_notices); });
}

bool NoticeLog::WaitForState(size_t job, StateType state, std::chrono::milliseconds limit) const
{
    return WaitFor(
        [&](const std::vector<Notice>& notices)
        {
            return std::any_of(notices.begin(), notices.end(), [&](const Notice& notice)
                               { return notice.job == job && notice.state == state; });
        },
        limit);
}

bool NoticeLog::WaitForEnd(size_t job, std::chrono::milliseconds limit) const
{
    return WaitFor(
        [&](const std::vector<Notice>& notices)
        {
            return std::any_of(notices.begin(), notices.end(), [&](const Notice& notice)
                               { return notice.job == job && notice.state >= ST_DONE; });
        },
        limit);
}

void Gate::WaitOpen()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_arrivals;
    m_changed.notify_all();
    // Bounded: a test that forgets to open the gate still ends.
    m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_open; });
}

void Gate::Open()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
    }
    m_changed.notify_all();
}

bool Gate::WaitArrivals(int count, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, gf::test::scaled(limit), [&] { return m_arrivals >= count; });
}

ftpWorkerMsg* MakeJob(FtpWorkerEngine& engine, NoticeLog& log, int type, int serverId)
{
    log.SetEngine(&engine);
    ftpWorkerMsg* job = new ftpWorkerMsg(engine.GetNewJobNumber(), nullptr, OF_PASSIVE);
    job->m_jobType = static_cast<FtpJobType>(type);
    job->m_serverId = serverId;
    job->setCallback(&NoticeLog::Callback, &log);
    return job;
}

BusyWorker::BusyWorker(int serverId) : m_engine(new FtpWorkerEngine(1))
{
    m_held = MakeJob(*m_engine, m_notices, 23, serverId);
    m_heldNumber = m_held->m_jobNumber;
    m_notices.hook = [this](size_t job, StateType state)
    {
        if (job == m_heldNumber && state == ST_ERROR)
            m_gate.WaitOpen();
    };
    m_engine->AddJob(m_held, true, false);
    EXPECT_TRUE(m_gate.WaitArrivals(1, std::chrono::seconds(10))) << "the worker never got busy";
}

BusyWorker::~BusyWorker()
{
    m_gate.Open();
    m_engine.reset();
}

ThreadPool& BusyWorker::Pool()
{
    return *m_engine->GetThreadPool();
}

ftpWorkerMsg* BusyWorker::Queue(int type, int serverId)
{
    ftpWorkerMsg* job = MakeJob(*m_engine, m_notices, type, serverId);
    m_engine->AddJob(job, true, false);
    return job;
}

} // namespace transfertest
