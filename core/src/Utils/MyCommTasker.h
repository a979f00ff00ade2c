#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "CommTasker.h"
#include "ServerInfo.h"

class NetworkController;

// The application's client of the transfer task queue: answers the queue's
// questions (servers, engine, application) and runs the two tasks the
// application needs against the Korvo hosting service: the account query
// of a login, and a publish (the account query, then the upload of the
// staged folder into a site). Outcomes go to the network controller.
//
// The fields are guarded by their own mutex, which is never held while the
// queue or the controller is called: a report may come back on the same
// thread, and a cancel must never wait for a worker that is handing work to
// the main thread.
class MyCommTasker final : public CommTasker {
 public:
  static const char* const kKilledMessage;
  static const char* const kReadyMessage;
  static const char* const kNoTaskMessage;

  MyCommTasker(NetworkController* controller, bool unused);
  ~MyCommTasker() override;

  // Starts the account query of a login with these credentials.
  bool GetKorvoAccounts(const ServerInfo* record);
  // Starts a publish: the account query, then (from its end) the upload of
  // localFolder into the site slug.
  bool Upload(const ServerInfo* record, const std::string& localFolder, const std::string& slug);
  // Cancels and removes the publish's current task; no report follows.
  bool CancelUpload();
  // Releases the queue and joins the transfer workers; idempotent.
  void Stop();

  ServerInfo GetServer(int serverId) override;
  wxString GetProxyUrl(ServerInfo* server) override;
  bool GetIncludeHidden() override;
  bool GetAutoPassive() override;
  FtpWorkerEngine* GetFtpEngine() override;
  wxString GetAppId() override;
  bool GetServerCredentials(ServerInfo* server) override;

 private:
  enum class Kind { kLogin, kPublish };
  // Whose report a callback looks at; a final state is claimed once.
  enum class Claim { kLogin, kPublish };
  // The credentials a login was started with: the reply goes out with them.
  struct Login {
    std::string user;
    std::string password;
  };
  // A task as the callbacks see it, copied under the queue's mutex.
  struct TaskView {
    bool listed = false;
    // The publish's current task, or a login still waiting for its end.
    bool current = false;
    TaskType type = TT_GET;
    int state = 0;
    std::string failMessage;  // only of a failed task
    int resultCode = 0;
    std::string data;
    unsigned long publish = 0;
    Login login;
  };

  static void cbCommTaskUpdateAccount(long taskId, unsigned long job, void* client);
  static void cbCommTaskFinishedAccount(long taskId, int status, void* client);
  static void cbCommTaskUpdateUpload(long taskId, unsigned long job, void* client);
  static void cbCommTaskFinishedUpload(long taskId, int status, void* client);

  void FinishedAccount(long taskId);
  void UpdateUpload(long taskId);
  void FinishedUpload(long taskId);
  // The upload task of the publish whose account query ended ready.
  bool DoUpload(unsigned long publish);

  // Starts a task and records it as the publish's or as a login (with its
  // credentials). The result text of a start that failed goes to failure.
  bool StartTask(CommTaskerDat* task, CommTaskProgressCB progress, CommTaskStatusCB status,
                 Kind kind, unsigned long publish, const Login& login, std::string& failure);
  TaskView View(long taskId, Claim claim);
  void DeleteTask(long taskId);
  // Writes a line to the application's log (the toolkit's message log).
  static void LogMessage(const std::string& text);

  NetworkController* controller_;

  mutable std::mutex lock_;
  // The record the queue looks up (the last started), and the publish's.
  ServerInfo server_;
  ServerInfo publishServer_;
  std::string localFolder_;
  std::string slug_;
  std::map<CommTaskerDat*, Login> loginTasks_;
  // The site address of the slug in the publish's account reply.
  std::string siteUrl_;
  std::set<std::string> announced_;
  // Publishes counted up; a cancel or a newer publish ends the older one.
  unsigned long publish_ = 0;
  // The publish's task: set before it starts, as its reports may come first.
  CommTaskerDat* publishTask_ = nullptr;
  long publishTaskId_ = 0;
  bool stopped_ = false;

  std::mutex engineLock_;
  std::unique_ptr<FtpWorkerEngine> engine_;
};
