/*
 * Answers a task's questions to its owner with constants and values set by the test, and collects
 * user messages through a hook. The engine appears at the first GetFtpEngine call, so until then
 * there is nothing to wait for or stop.
 */
#include "TestCommTasker.h"

#include "EngineIdle.h"
#include "FtpWorkerEngine.h"

TestCommTasker::TestCommTasker()
{
    SetMessageHook([this](const wxString& caption, const wxString& text, int style) {
        std::lock_guard<std::mutex> lock(m_messagesLock);
        m_messages.push_back(Message{caption, text, style});
    });
}

TestCommTasker::~TestCommTasker()
{
    Stop();
}

// Runs again from the destructor after a test has called it, so both steps must bear repeating.
void TestCommTasker::Stop()
{
    Release();
    m_engine.reset();
}

void TestCommTasker::SetServerRecord(const ServerInfo& server)
{
    m_server = server;
}

void TestCommTasker::SetCredentialsAnswer(bool give, const std::string& password)
{
    m_giveCredentials = give;
    m_password = password;
}

std::vector<TestCommTasker::Message> TestCommTasker::Messages() const
{
    std::lock_guard<std::mutex> lock(m_messagesLock);
    return m_messages;
}

ServerInfo TestCommTasker::GetServer(int serverId)
{
    // Any id but the stored one gets a default-made record.
    return serverId == m_server.GetServerId() ? m_server : ServerInfo();
}

wxString TestCommTasker::GetProxyUrl(ServerInfo*)
{
    return wxString();
}

bool TestCommTasker::GetIncludeHidden()
{
    return false;
}

bool TestCommTasker::GetAutoPassive()
{
    return true;
}

bool TestCommTasker::WaitEngineIdle(std::chrono::milliseconds limit)
{
    FtpWorkerEngine* engine = m_engine.get();
    return engine == nullptr || gf::test::waitEngineIdle(*engine, limit);
}

FtpWorkerEngine* TestCommTasker::GetFtpEngine()
{
    if (!m_engine)
        m_engine.reset(new FtpWorkerEngine(1));
    return m_engine.get();
}

wxString TestCommTasker::GetAppId()
{
    return wxS("GF");
}

bool TestCommTasker::GetServerCredentials(ServerInfo* server)
{
    // Counted before the answer, so refused questions are included.
    ++m_questions;
    if (!m_giveCredentials)
        return false;
    // An empty password leaves the one in the record untouched.
    if (server && !m_password.empty())
        server->ServerPass = m_password;
    return true;
}
