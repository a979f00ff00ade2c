#ifndef GF_TESTS_TASKS_KORVOTASKFIXTURE_H
#define GF_TESTS_TASKS_KORVOTASKFIXTURE_H

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "CommTaskerDat.h"
#include "KorvoService.h"
#include "RigConfig.h"
#include "TempFolder.h"
#include "TestCommTasker.h"

namespace korvotasks
{

// What the owner heard of its tasks, in order: every status notification
// with the task's state (and, for an item, its type and name) at that time.
class TaskNotes
{
public:
    struct Note
    {
        long taskId;
        int status;
        StateType state;
        std::string itemType;
        std::string itemName;
        int itemError;
        // The task was still listed when told.
        bool listed;
    };

    explicit TaskNotes(CommTasker& owner) : m_owner(owner) {}
    // Routes the task's status callback here.
    void Attach(CommTaskerDat& task);
    std::vector<Note> Of(long taskId) const;
    // Waits until the task was told a final state; the limit stretches with
    // the machine's load.
    bool WaitFinal(long taskId, std::chrono::milliseconds limit) const;
    // Waits the same way until the task reached state 3.
    bool WaitTransferring(long taskId, std::chrono::milliseconds limit) const;
    std::string Dump(long taskId) const;

private:
    static void OnStatus(long taskId, int status, void* parm);
    static void OnProgress(long taskId, unsigned long job, void* parm);
    StateType StateOf(long taskId) const;

    CommTasker& m_owner;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<Note> m_notes;
    std::vector<long> m_transferring;
};

// A Korvo test-server instance with the user "s@x.org" of the sites
// "mysite" (7) and "other" (8), the test owner with its server record
// (id 5, protocol 7), and a local folder to upload from.
class KorvoTaskTest : public ::testing::Test
{
protected:
    static constexpr int kServerId = 5;

    KorvoTaskTest();

    // A fresh instance with these members added to the default config.
    void NewService(const Json::Value& extra);
    // The default actions of the protocol without the one given.
    static Json::Value ActionsWithout(int messageId);
    ServerInfo Record(const std::string& password = "pw") const;

    // A task of the owner, with its status callback routed to the notes.
    CommTaskerDat* NewTask(TaskType type, int selector = -1);
    // Starts it: the task id, 0 when the start failed.
    long Start(CommTaskerDat* task);
    CommTaskerDat* Task(long id) const;
    // The account listing the application starts with, run to its end.
    void LogIn();
    // Waits for the task's final state; fails the test after limit.
    void WaitFinal(long id, std::chrono::seconds limit = std::chrono::seconds(30));
    // The status notifications of a task after its end (quiet for a moment).
    std::vector<TaskNotes::Note> SettledNotes(long id) const;

    // Message ids of the service requests the instance answered, in order.
    std::vector<int> RequestIds() const;
    std::vector<Json::Value> Requests(int messageId) const;
    std::vector<int> CloseReasons() const;
    size_t PutCount() const;
    bool Fault(const std::string& json) const;
    // count files "f<i>.txt" in a new local folder; their full paths.
    std::vector<std::string> MakeFiles(const std::string& folder, int count) const;
    // The upload task of a publish: these local paths to /mysite/site.
    CommTaskerDat* UploadTask(const std::vector<std::string>& paths);
    // Logged in, a publish of one file started whose body the server does
    // not read for the given seconds, and its transfer begun: its task id
    // (0 after a failure).
    long StartStalledPublish(int seconds);
    // An upload job of the task has started and not ended.
    bool UploadRuns(long id) const;

    gf::test::RigConfig m_rig;
    gf::test::TempFolder m_local{"korvo-tasks"};
    std::unique_ptr<korvotest::KorvoService> m_service;
    std::unique_ptr<TestCommTasker> m_owner;
    std::unique_ptr<TaskNotes> m_notes;
};

std::string Utf8(const wxString& text);

}

#endif
