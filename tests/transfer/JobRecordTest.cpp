// The job record: notices, derived jobs, URL helpers, targets, ownership.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CPostParametersList.h"
#include "TransferTestSupport.h"
#include "ftpWorkerMsg.h"

using transfertest::LogCapture;

namespace
{

// Records what reaches the job's event handler and its callback, in order.
struct Recorder : public wxEvtHandler
{
    struct Entry
    {
        std::string what;  // "event" or "callback"
        wxEventType type = 0;
        int number = 0;
        long state = 0;
        ftpWorkerMsg* payload = nullptr;
        int id = -1;
    };

    void QueueEvent(wxEvent* event) override
    {
        const wxThreadEvent* notice = static_cast<const wxThreadEvent*>(event);
        entries.push_back({"event", event->GetEventType(), notice->GetInt(),
                           notice->GetExtraLong(), notice->GetPayload<ftpWorkerMsg*>(), event->GetId()});
        delete event;
    }

    static void Callback(size_t job, void* data)
    {
        static_cast<Recorder*>(data)->entries.push_back(
            {"callback", 0, static_cast<int>(job), 0, nullptr, -1});
    }

    size_t CountOf(const std::string& what) const
    {
        size_t n = 0;
        for (const Entry& entry : entries)
            n += entry.what == what ? 1 : 0;
        return n;
    }

    std::vector<Entry> entries;
};

TEST(JobRecord, StartsQueuedWithConfirmNoneBinaryAndNoResults)
{
    ftpWorkerMsg job(7, nullptr, OF_PASSIVE | OF_AUTO_PASSIVE);
    EXPECT_EQ(job.m_jobNumber, 7u);
    EXPECT_EQ(job.getState(), ST_QUEUED);
    EXPECT_EQ(job.getConfirm(), CF_NONE);
    EXPECT_EQ(job.m_transferMode, TT_BINARY);
    EXPECT_EQ(job.getOptions(), OF_PASSIVE | OF_AUTO_PASSIVE);
    EXPECT_EQ(job.m_serverId, -1);
    EXPECT_EQ(job.m_spare, -1);
    EXPECT_EQ(job.m_startTime.GetValue(), 0);
    EXPECT_FALSE(job.m_remoteTime.IsValid());
    EXPECT_EQ(job.getConflictResult(), 0);
    EXPECT_FALSE(job.AutoDelete());
    job.SetAutoDelete();
    EXPECT_TRUE(job.AutoDelete());
}

struct SetStateCase
{
    std::vector<StateType> states;
    size_t notices;
};

TEST(JobRecord, SetStateNotifiesEveryStateUpToDoneButARepeatedFinalStateOnce)
{
    static const SetStateCase cases[] = {
        {{ST_ERROR, ST_ERROR}, 1},
        {{ST_KILLED, ST_KILLED}, 1},
        {{ST_SKIPPED, ST_SKIPPED}, 1},
        {{ST_DONE_WARNING, ST_DONE_WARNING}, 1},
        {{ST_TRANSFERRING, ST_TRANSFERRING}, 2},
        {{ST_DONE, ST_DONE}, 2},
        {{ST_QUEUED}, 1},  // the initial state, set again
        {{ST_ERROR, ST_KILLED, ST_ERROR}, 3},
        {{ST_PAUSED, ST_PAUSED, ST_QUEUED}, 3},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        Recorder recorder;
        ftpWorkerMsg job(3, &recorder, OF_NONE);
        job.setCallback(&Recorder::Callback, &recorder);
        for (const StateType state : cases[i].states)
            job.setState(state);
        EXPECT_EQ(recorder.CountOf("event"), cases[i].notices) << "case " << i;
        EXPECT_EQ(recorder.CountOf("callback"), cases[i].notices) << "case " << i;
        EXPECT_EQ(job.getState(), cases[i].states.back()) << "case " << i;
    }
}

TEST(JobRecord, NoticeIsTheEventFirstThenTheCallbackWithTheJobsData)
{
    Recorder recorder;
    ftpWorkerMsg job(42, &recorder, OF_NONE);
    job.setCallback(&Recorder::Callback, &recorder);
    job.setState(ST_TRANSFERRING);
    job.setState(ST_DONE);
    ASSERT_EQ(recorder.entries.size(), 4u);
    EXPECT_EQ(recorder.entries[0].what, "event");
    EXPECT_EQ(recorder.entries[0].type, qfEVT_WORKER_PROGRESS);
    EXPECT_EQ(recorder.entries[0].number, 42);
    EXPECT_EQ(recorder.entries[0].state, ST_TRANSFERRING);
    EXPECT_EQ(recorder.entries[0].payload, &job);
    EXPECT_EQ(recorder.entries[0].id, 0);
    EXPECT_EQ(recorder.entries[1].what, "callback");
    EXPECT_EQ(recorder.entries[1].number, 42);
    EXPECT_EQ(recorder.entries[2].type, qfEVT_WORKER_STATUS);
    EXPECT_EQ(recorder.entries[2].state, ST_DONE);
    EXPECT_EQ(recorder.entries[3].what, "callback");
}

TEST(JobRecord, WithoutListenerTheStateStillChanges)
{
    ftpWorkerMsg job(1, nullptr, OF_NONE);
    job.setState(ST_STARTED);
    EXPECT_EQ(job.getState(), ST_STARTED);
    EXPECT_FALSE(job.hasListener());
}

TEST(JobRecord, SetStateIfActiveNeverOverridesPauseCancelOrAFinalState)
{
    static const struct
    {
        StateType from;
        bool changes;
    } cases[] = {{ST_PAUSED, false}, {ST_QUEUED, true},  {ST_STARTED, true}, {ST_TRANSFERRING, true},
                 {ST_DONE, false},   {ST_ERROR, false},  {ST_KILLED, false}, {ST_SKIPPED, false}};
    for (const auto& c : cases)
    {
        Recorder recorder;
        ftpWorkerMsg job(1, nullptr, OF_NONE);
        job.setCallback(&Recorder::Callback, &recorder);
        job.storeState(c.from);
        EXPECT_EQ(job.setStateIfActive(ST_ERROR), c.changes) << "from " << c.from;
        EXPECT_EQ(job.getState(), c.changes ? ST_ERROR : c.from) << "from " << c.from;
        EXPECT_EQ(recorder.CountOf("callback"), c.changes ? 1u : 0u) << "from " << c.from;
    }
}

// A failure's texts may quote the job's URL; the client reads them when it
// is told, so they are masked before the notice. A finished job's result
// text is its data and stays as it came.
TEST(JobRecord, FailureTextsAreMaskedBeforeTheNotice)
{
    const wxString quoted = wxS("refused ftp://u:secret@127.0.0.1:21//x/a.txt");
    const wxString masked = wxS("refused ftp://***:***@127.0.0.1:21//x/a.txt");
    struct Seen
    {
        ftpWorkerMsg* job = nullptr;
        wxString text;
        wxString cert;
        static void Callback(size_t, void* data)
        {
            Seen* self = static_cast<Seen*>(data);
            self->text = self->job->m_resultText;
            self->cert = self->job->m_certInfo;
        }
    };
    enum Setter
    {
        Plain,
        IfActive,
        UnlessKilled
    };
    static const struct
    {
        Setter setter;
        StateType state;
        bool masks;
    } cases[] = {
        {Plain, ST_ERROR, true},         {Plain, ST_DONE_WARNING, true}, {Plain, ST_DONE, false},
        {IfActive, ST_ERROR, true},      {IfActive, ST_DONE, false},     {UnlessKilled, ST_ERROR, true},
        {UnlessKilled, ST_DONE, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        ftpWorkerMsg job(1, nullptr, OF_NONE);
        Seen seen;
        seen.job = &job;
        job.setCallback(&Seen::Callback, &seen);
        job.storeState(ST_TRANSFERRING);
        job.m_resultText = quoted;
        job.m_certInfo = quoted;
        if (cases[i].setter == Plain)
            job.setState(cases[i].state);
        else if (cases[i].setter == IfActive)
            job.setStateIfActive(cases[i].state);
        else
            job.setStateUnlessKilled(cases[i].state);
        const wxString expected = cases[i].masks ? masked : quoted;
        EXPECT_EQ(seen.text, expected) << "row " << i;
        EXPECT_EQ(seen.cert, expected) << "row " << i;
        EXPECT_EQ(job.m_resultText, expected) << "row " << i;
    }
}

TEST(JobRecord, DerivedJobKeepsClientAndTargetButNotProgressOrResults)
{
    Recorder recorder;
    StreamObject* stream = reinterpret_cast<StreamObject*>(&recorder);  // only compared
    ftpWorkerMsg job(11, &recorder, OF_PASSIVE | OF_KEEP_BUFFER);
    job.m_clientId = 5;
    job.m_clientSubId = 6;
    job.m_spare = 7;
    job.m_localPath = wxS("/tmp/local é.txt");
    job.setRemoteUrl(wxS("ftp://user@127.0.0.1/dir"));
    job.m_serverId = 9;
    job.m_proxy = wxS("http://127.0.0.1:3128");
    job.m_fileName = wxS("file.txt");
    job.m_commandSwitches = wxS("--insecure");
    job.m_resultText = wxS("old result");
    job.m_streamObject = stream;
    job.setBytesTotal(100);
    job.setBytesDone(50);
    job.setSpeedValue(10);
    job.setSize(100);
    job.setElapsed(1000);
    job.m_startTime = wxDateTime::Now();
    job.m_remoteTime = wxDateTime::Now();
    job.m_remoteSize = 1234;
    job.m_jobType = JT_PUT;
    job.setState(ST_TRANSFERRING);
    job.setConfirm(CF_RESUME);
    job.setConflictResult(3);
    job.m_curlResult = 7;
    job.m_protocol = PR_SFTP;
    job.m_resumePos = -1;
    job.m_spare2 = 2;
    job.m_transferMode = TT_AUTO;
    job.m_spare3 = 3;
    job.m_memory.reset(new MemoryClass(&job));
    job.m_memory->Append("abc", 3);
    job.setCallback(&Recorder::Callback, &recorder);
    job.m_serverTimeZone = 2;
    job.m_certInfo = wxS("chain");
    job.SetAutoDelete();
    job.m_jobType = JT_RENAME;
    job.getTargets();

    const ftpWorkerMsg copy(&job);
    // Copied.
    EXPECT_EQ(copy.m_jobNumber, 11u);
    EXPECT_EQ(copy.m_clientId, 5u);
    EXPECT_EQ(copy.m_clientSubId, 6);
    EXPECT_EQ(copy.m_spare, 7);
    EXPECT_EQ(copy.m_localPath, job.m_localPath);
    EXPECT_EQ(copy.getRemoteUrl(), wxS("ftp://user@127.0.0.1/dir/"));
    EXPECT_EQ(copy.m_serverId, 9);
    EXPECT_EQ(copy.m_fileName, wxS("file.txt"));
    EXPECT_EQ(copy.m_commandSwitches, wxS("--insecure"));
    EXPECT_EQ(copy.m_streamObject, stream);
    EXPECT_EQ(copy.m_remoteSize, wxULongLong(1234));
    EXPECT_EQ(copy.m_jobType, JT_RENAME);
    EXPECT_EQ(copy.getState(), ST_TRANSFERRING);
    EXPECT_EQ(copy.getConfirm(), CF_RESUME);
    EXPECT_EQ(copy.getConflictResult(), 3);
    EXPECT_EQ(copy.m_protocol, PR_SFTP);
    EXPECT_EQ(copy.m_resumePos, -1);
    EXPECT_EQ(copy.m_spare2, 2);
    EXPECT_EQ(copy.m_spare3, 3);
    EXPECT_EQ(copy.getOptions(), OF_PASSIVE | OF_KEEP_BUFFER);
    EXPECT_EQ(copy.m_transferMode, TT_AUTO);
    EXPECT_EQ(copy.getCallbackData(), &recorder);
    EXPECT_EQ(copy.getCallback(), &Recorder::Callback);
    EXPECT_EQ(copy.getEventHandler(), &recorder);
    EXPECT_EQ(copy.m_serverTimeZone, 2);
    EXPECT_TRUE(copy.AutoDelete());
    // Left at the defaults.
    EXPECT_TRUE(copy.m_proxy.empty());
    EXPECT_TRUE(copy.m_resultText.empty());
    EXPECT_EQ(copy.getBytesTotal(), 0);
    EXPECT_EQ(copy.getBytesDone(), 0);
    EXPECT_EQ(copy.getSpeedValue(), 0);
    EXPECT_EQ(copy.getSize(), 0);
    EXPECT_EQ(copy.getElapsed(), 0);
    EXPECT_EQ(copy.m_startTime.GetValue(), 0);
    EXPECT_FALSE(copy.m_remoteTime.IsValid());
    EXPECT_EQ(copy.m_curlResult, 0);
    EXPECT_EQ(copy.m_memory, nullptr);
    EXPECT_EQ(copy.m_postFields, nullptr);
    EXPECT_TRUE(copy.m_certInfo.empty());
    EXPECT_TRUE(copy.m_targetName.empty());
    EXPECT_TRUE(copy.m_targetHost.empty());
}

TEST(JobRecord, RemoteUrlAlwaysEndsInASlash)
{
    static const struct
    {
        const wxChar* given;
        const wxChar* stored;
    } cases[] = {
        {wxS(""), wxS("/")},
        {wxS("ftp://127.0.0.1/dir"), wxS("ftp://127.0.0.1/dir/")},
        {wxS("ftp://127.0.0.1/dir/"), wxS("ftp://127.0.0.1/dir/")},
    };
    for (const auto& c : cases)
    {
        ftpWorkerMsg job(1, nullptr, OF_NONE);
        job.setRemoteUrl(c.given);
        EXPECT_EQ(job.getRemoteUrl(), c.stored) << wxString(c.given).utf8_string();
    }
}

TEST(JobRecord, TargetPathDropsUserInfoPortAndTheLastSegment)
{
    static const struct
    {
        const wxChar* url;
        bool unescape;
        const char* target;
    } cases[] = {
        {wxS("ftp://user:secret@127.0.0.1:2121/dir/sub/"), false, "ftp://127.0.0.1/dir/sub"},
        {wxS("sftp://127.0.0.1/"), false, "sftp://127.0.0.1"},
        {wxS("  http://127.0.0.1/a%20b/c/"), false, "http://127.0.0.1/a%20b/c"},
        {wxS("http://127.0.0.1/a%20b/c/"), true, "http://127.0.0.1/a b/c"},
        {wxS("ftp://u@127.0.0.1/f%C3%A9/x/"), true, "ftp://127.0.0.1/f\xC3\xA9/x"},
    };
    for (const auto& c : cases)
    {
        ftpWorkerMsg job(1, nullptr, OF_NONE);
        job.setRemoteUrl(c.url);
        EXPECT_EQ(job.getTargetPath(c.unescape).utf8_string(), c.target) << wxString(c.url).utf8_string();
    }
}

TEST(JobRecord, TargetPathWithoutRemoteUrlIsEmptyWithOneWarning)
{
    LogCapture log;
    const ftpWorkerMsg job(1, nullptr, OF_NONE);  // never given a URL
    EXPECT_TRUE(job.getTargetPath(false).empty());
    EXPECT_EQ(log.Count("Warning: "), 1u);
    EXPECT_EQ(log.Count("Empty property: 'remoteUrl'."), 1u);
}

TEST(JobRecord, ServerNameIsTheHostOrEmpty)
{
    ftpWorkerMsg job(1, nullptr, OF_NONE);
    job.setRemoteUrl(wxS("ftp://user:pw@127.0.0.1:21/dir/"));
    EXPECT_EQ(job.getServerName(), wxS("127.0.0.1"));
    job.setRemoteUrl(wxS(""));
    EXPECT_TRUE(job.getServerName().empty());
}

TEST(JobRecord, SpeedNeedsMoreThanOneMillisecond)
{
    ftpWorkerMsg job(1, nullptr, OF_NONE);
    job.setBytesDone(1000);
    job.setElapsed(1);
    EXPECT_EQ(job.getSpeed(), 0);
    job.setElapsed(2000);
    EXPECT_EQ(job.getSpeed(), 500);
}

TEST(JobRecord, SpeedTextIsTheFinalSpeedWhenDoneElseTheRateSoFar)
{
    ftpWorkerMsg job(1, nullptr, OF_NONE);
    job.setSpeedValue(1536);
    job.setBytesDone(10240);
    job.setElapsed(4000);
    job.storeState(ST_TRANSFERRING);
    EXPECT_EQ(job.getSpeedS(), wxS("2.50 KB"));
    job.storeState(ST_DONE);
    EXPECT_EQ(job.getSpeedS(), wxS("1.50 KB"));
}

TEST(JobRecord, TargetsByJobType)
{
    static const struct
    {
        FtpJobType type;
        const char* name;
        const char* host;
    } cases[] = {
        {JT_GET, "file.bin", "localhost"},
        {JT_POST, "file.bin", "localhost"},
        {JT_GETBUF, "", ""},
        {JT_RDIR, "", ""},
        {JT_GETBUF3, "", "127.0.0.1"},
        {JT_PUT, "sub/new.txt", "127.0.0.1"},
        {JT_PUTBUF, "sub/new.txt", "127.0.0.1"},
        {JT_DELE, "sub/new.txt", "127.0.0.1"},
        {JT_CHMOD, "sub/new.txt", "127.0.0.1"},
        {JT_MKD, "", "127.0.0.1"},
        {JT_RENAME, "new.txt", "127.0.0.1"},
        {JT_INFO, "untouched", "untouched"},
    };
    for (const auto& c : cases)
    {
        ftpWorkerMsg job(1, nullptr, OF_NONE);
        job.m_jobType = c.type;
        job.m_localPath = wxS("/home/user/file.bin");
        job.setRemoteUrl(wxS("ftp://user@127.0.0.1/dir/"));
        job.m_fileName = wxS("sub/new.txt");
        job.m_targetName = wxS("untouched");
        job.m_targetHost = wxS("untouched");
        job.getTargets();
        EXPECT_EQ(job.m_targetName.utf8_string(), c.name) << "type " << c.type;
        EXPECT_EQ(job.m_targetHost.utf8_string(), c.host) << "type " << c.type;
    }
}

TEST(JobRecord, OnlyAPostJobOwnsItsPostFields)
{
    CPostParametersList kept;
    kept.AddParameter(wxS("message"), std::string("{}"));
    {
        ftpWorkerMsg job(1, nullptr, OF_NONE);
        job.m_jobType = JT_PUT;
        job.m_postFields = &kept;
    }
    // Still whole (the sanitizer build reports a use after free otherwise).
    EXPECT_EQ(kept.GetParamList().size(), 1u);
    EXPECT_STREQ(kept.GetParamList().begin()->second.GetParameterValue(), "{}");

    // The leak check of the sanitizer build reports fields a POST job kept.
    ftpWorkerMsg* post = new ftpWorkerMsg(2, nullptr, OF_NONE);
    post->m_jobType = JT_POST;
    post->m_postFields = new CPostParametersList();
    post->m_postFields->AddParameter(wxS("message"), std::string("{\"a\":1}"));
    post->m_memory.reset(new MemoryClass(post));
    post->m_memory->Append("reply", 5);
    delete post;
}

} // namespace
