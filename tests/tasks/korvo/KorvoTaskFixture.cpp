#include "KorvoTaskFixture.h"

#include <sstream>
#include <thread>

#include "CommTaskerList.h"
#include "EngineIdle.h"
#include "FtpWorkerEngine.h"
#include "ftpWorkerMsg.h"
#include "JsonHelper.h"
#include "TestTime.h"

namespace korvotasks
{

std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str().data());
}

void TaskNotes::Attach(CommTaskerDat& task)
{
    task.SetUserParm(this);
    task.SetStatusCallback(&TaskNotes::OnStatus);
    task.SetProgressCallback(&TaskNotes::OnProgress);
}

StateType TaskNotes::StateOf(long taskId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_owner.Mutex());
    CommTaskerList* list = m_owner.GetList();
    CommTaskerDat* task = list ? list->GetTask(taskId) : nullptr;
    return task ? task->GetState() : ST_SKIPPED;
}

void TaskNotes::OnStatus(long taskId, int status, void* parm)
{
    TaskNotes* self = static_cast<TaskNotes*>(parm);
    Note note{taskId, status, ST_PAUSED, std::string(), std::string(), 0, false};
    {
        std::lock_guard<std::recursive_mutex> lock(self->m_owner.Mutex());
        CommTaskerList* list = self->m_owner.GetList();
        CommTaskerDat* task = list ? list->GetTask(taskId) : nullptr;
        if (task)
        {
            note.listed = true;
            note.state = task->GetState();
            const JobReadyInfo* item = status >= 0 ? task->GetReadyItem(status) : nullptr;
            if (item)
            {
                note.itemType = item->GetType();
                note.itemName = Utf8(item->entry.GetName());
                note.itemError = item->GetErrorCode();
            }
        }
    }
    std::lock_guard<std::mutex> lock(self->m_lock);
    self->m_notes.push_back(note);
    self->m_changed.notify_all();
}

void TaskNotes::OnProgress(long taskId, unsigned long, void* parm)
{
    TaskNotes* self = static_cast<TaskNotes*>(parm);
    if (self->StateOf(taskId) != ST_TRANSFERRING)
        return;
    std::lock_guard<std::mutex> lock(self->m_lock);
    self->m_transferring.push_back(taskId);
    self->m_changed.notify_all();
}

std::vector<TaskNotes::Note> TaskNotes::Of(long taskId) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<Note> found;
    for (const Note& note : m_notes)
    {
        if (note.taskId == taskId)
            found.push_back(note);
    }
    return found;
}

bool TaskNotes::WaitFinal(long taskId, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, gf::test::scaled(limit),
                              [&]()
                              {
                                  for (const Note& note : m_notes)
                                  {
                                      if (note.taskId == taskId && note.listed && note.state >= ST_DONE)
                                          return true;
                                  }
                                  return false;
                              });
}

bool TaskNotes::WaitTransferring(long taskId, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, gf::test::scaled(limit),
                              [&]()
                              {
                                  for (long id : m_transferring)
                                  {
                                      if (id == taskId)
                                          return true;
                                  }
                                  return false;
                              });
}

std::string TaskNotes::Dump(long taskId) const
{
    std::ostringstream out;
    for (const Note& note : Of(taskId))
        out << "status " << note.status << " state " << note.state << " " << note.itemType << " "
            << note.itemName << " error " << note.itemError << "\n";
    return out.str();
}

KorvoTaskTest::KorvoTaskTest() : m_rig(gf::test::RigConfig::load())
{
    NewService(Json::Value(Json::objectValue));
}

void KorvoTaskTest::NewService(const Json::Value& extra)
{
    Json::Value config = JsonHelper::ReadStringToJson(
        R"({"users":[{"email":"s@x.org","password":"pw","accounts":[7,8]}],)"
        R"("accounts":[{"id":7,"slug":"mysite","quota":5000000000,"created_on":1700000000},)"
        R"({"id":8,"slug":"other"}]})");
    for (const std::string& key : extra.getMemberNames())
        config[key] = extra[key];
    // The owner goes first: its client talks to the old instance.
    m_notes.reset();
    m_owner.reset();
    m_service.reset(new korvotest::KorvoService(m_rig, config));
    m_owner.reset(new TestCommTasker);
    m_owner->SetServerRecord(Record());
    m_notes.reset(new TaskNotes(*m_owner));
}

Json::Value KorvoTaskTest::ActionsWithout(int messageId)
{
    static const std::pair<int, const char*> actions[] = {
        {100, "index.json"},           {500000, "account/create.json"},
        {100000, "user/info.json"},    {600000, "files/list.json"},
        {700000, "files/get.json"},    {800000, "files/delete.json"},
        {810000, "files/move.json"},   {820000, "files/mkdir.json"},
        {210000, "download/folder.json"}, {200000, "sync/manifest.json"},
        {400000, "sync/close.json"}};
    Json::Value list(Json::arrayValue);
    for (const auto& action : actions)
    {
        if (action.first == messageId)
            continue;
        Json::Value entry(Json::objectValue);
        entry["id"] = action.first;
        entry["url"] = action.second;
        list.append(entry);
    }
    return list;
}

ServerInfo KorvoTaskTest::Record(const std::string& password) const
{
    ServerInfo server;
    server.IDServer = kServerId;
    server.Protocol = 7;
    server.Url = m_service->Base();
    server.ServerUser = "s@x.org";
    server.ServerPass = password;
    server.comment.clear();
    return server;
}

CommTaskerDat* KorvoTaskTest::NewTask(TaskType type, int selector)
{
    ServerInfo server = m_owner->GetServer(kServerId);
    CommTaskerDat* task = m_owner->CreateTaskDat(type, &server, nullptr, nullptr, selector);
    if (task)
        m_notes->Attach(*task);
    return task;
}

long KorvoTaskTest::Start(CommTaskerDat* task)
{
    if (!m_owner->ExecTask(task))
        return 0;
    return m_owner->GetLastTaskId();
}

CommTaskerDat* KorvoTaskTest::Task(long id) const
{
    return m_owner->GetList()->GetTask(id);
}

void KorvoTaskTest::WaitFinal(long id, std::chrono::seconds limit)
{
    ASSERT_TRUE(m_notes->WaitFinal(id, limit)) << m_notes->Dump(id);
}

void KorvoTaskTest::LogIn()
{
    CommTaskerDat* task = NewTask(TT_RDIR);
    ASSERT_NE(task, nullptr);
    const long id = Start(task);
    ASSERT_NE(id, 0);
    ASSERT_NO_FATAL_FAILURE(WaitFinal(id));
    ASSERT_EQ(Task(id)->GetState(), ST_DONE) << Utf8(Task(id)->GetFailMessage());
    m_owner->GetList()->Delete(id);
}

std::vector<TaskNotes::Note> KorvoTaskTest::SettledNotes(long id) const
{
    // Notes come from the engine's jobs: once none is queued or running,
    // whatever would still come has arrived. An engine gone took its
    // workers along.
    if (m_owner->HasEngine())
    {
        EXPECT_TRUE(gf::test::waitEngineIdle(*m_owner->GetFtpEngine()))
            << "jobs still running\n" << m_notes->Dump(id);
    }
    return m_notes->Of(id);
}

std::vector<int> KorvoTaskTest::RequestIds() const
{
    std::vector<int> ids;
    for (const Json::Value& entry : m_service->Log())
    {
        const Json::Value& message = entry["message"];
        if (message.isObject() && message["message_id"].isInt())
            ids.push_back(message["message_id"].asInt());
    }
    return ids;
}

std::vector<Json::Value> KorvoTaskTest::Requests(int messageId) const
{
    return m_service->Requests(messageId);
}

std::vector<int> KorvoTaskTest::CloseReasons() const
{
    std::vector<int> reasons;
    for (const Json::Value& close : Requests(400000))
        reasons.push_back(close["reason_code"].asInt());
    return reasons;
}

size_t KorvoTaskTest::PutCount() const
{
    size_t count = 0;
    for (const Json::Value& entry : m_service->Log())
    {
        if (entry["method"].asString() == "PUT")
            ++count;
    }
    return count;
}

bool KorvoTaskTest::Fault(const std::string& json) const
{
    return m_service->Fault(JsonHelper::ReadStringToJson(json));
}

std::vector<std::string> KorvoTaskTest::MakeFiles(const std::string& folder, int count) const
{
    m_local.makeFolder(folder);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i)
    {
        std::string body;
        for (int line = 0; line <= i; ++line)
            body += "file " + std::to_string(i) + " line " + std::to_string(line) + "\n";
        paths.push_back(m_local.write(folder + "/f" + std::to_string(i) + ".txt", body));
    }
    return paths;
}

CommTaskerDat* KorvoTaskTest::UploadTask(const std::vector<std::string>& paths)
{
    CommTaskerDat* task = NewTask(TT_PUTFILES);
    if (!task)
        return nullptr;
    for (const std::string& path : paths)
    {
        FtpFileInfo entry;
        entry.SetName(wxString::FromUTF8(path));
        task->GetFileInfoList().push_back(entry);
    }
    task->SetRemote(wxS("/mysite/site"), wxString());
    task->AddFtpOptionFlags(0x4000);
    return task;
}

bool KorvoTaskTest::UploadRuns(long id) const
{
    std::lock_guard<std::recursive_mutex> lock(m_owner->Mutex());
    CommTaskerDat* task = Task(id);
    FtpWorkerEngine* engine = m_owner->GetFtpEngine();
    if (!task || !engine)
        return false;
    for (const unsigned long job : task->GetAssociatedJobNums())
    {
        const ftpWorkerMsg* msg = engine->GetValidMsgByNumber(job);
        if (msg && msg->getState() >= ST_STARTED && msg->getState() < ST_DONE)
            return true;
    }
    return false;
}

long KorvoTaskTest::StartStalledPublish(int seconds)
{
    LogIn();
    if (HasFatalFailure())
        return 0;
    // Only this file's body stalls: a later upload of another goes at once.
    EXPECT_TRUE(Fault(R"({"message_id":300200,"name":"a.txt","kind":"stall_body",)"
                      R"("after_bytes":0,"seconds":)"
                      + std::to_string(seconds) + "}"));
    const long id = Start(UploadTask({m_local.write("a.txt", "abc")}));
    EXPECT_NE(id, 0);
    if (id == 0)
        return 0;
    EXPECT_TRUE(m_notes->WaitTransferring(id, std::chrono::milliseconds(10000)))
        << m_notes->Dump(id);
    // The file's upload job runs and the server holds its body.
    EXPECT_TRUE(gf::test::waitUntil([this] { return !m_service->Stalls().empty(); },
                                    std::chrono::seconds(10)));
    EXPECT_TRUE(UploadRuns(id));
    return id;
}

}
