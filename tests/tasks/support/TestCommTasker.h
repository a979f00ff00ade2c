#ifndef GF_TESTS_TASKS_TESTCOMMTASKER_H
#define GF_TESTS_TASKS_TESTCOMMTASKER_H

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CommTasker.h"
#include "ServerInfo.h"

class FtpWorkerEngine;

// The owner a test gives the task queue: one stored server record, no
// proxy, hidden files off, automatic passive fallback on, application id
// "GF", credentials refused unless switched on, and its own engine with one
// worker made on first use. Messages meant for the user are recorded.
class TestCommTasker : public CommTasker
{
public:
    struct Message
    {
        wxString caption;
        wxString text;
        int style;
    };

    TestCommTasker();
    ~TestCommTasker() override;

    void SetServerRecord(const ServerInfo& server);
    // What GetServerCredentials answers; with a password it also fills it in.
    void SetCredentialsAnswer(bool give, const std::string& password = std::string());
    // The owner's part of the application's shutdown: the manager first,
    // then the engine, whose destructor joins its workers.
    void Stop();
    bool HasEngine() const { return m_engine != nullptr; }
    // Until the engine has nothing runnable queued and no worker holds a
    // job (scaled, bounded): every notice of its jobs has then gone out.
    // True at once without an engine.
    bool WaitEngineIdle(std::chrono::milliseconds limit = std::chrono::seconds(20));
    std::vector<Message> Messages() const;
    int CredentialQuestions() const { return m_questions; }

    ServerInfo GetServer(int serverId) override;
    wxString GetProxyUrl(ServerInfo* server) override;
    bool GetIncludeHidden() override;
    bool GetAutoPassive() override;
    FtpWorkerEngine* GetFtpEngine() override;
    wxString GetAppId() override;
    bool GetServerCredentials(ServerInfo* server) override;

private:
    ServerInfo m_server;
    bool m_giveCredentials = false;
    std::string m_password;
    int m_questions = 0;
    std::unique_ptr<FtpWorkerEngine> m_engine;
    mutable std::mutex m_messagesLock;
    std::vector<Message> m_messages;
};

#endif
