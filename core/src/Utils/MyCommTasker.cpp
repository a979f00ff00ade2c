/*
 * Runs logins and site publishes as tasks of the inherited queue and turns their reports into
 * controller calls. A publish is two tasks in turn: an account request whose reply gives the site
 * address, then the upload of the local folder. Reports come back through static callbacks, and
 * View copies the task's state and decides whether the report still counts. The counter publish_
 * rises with each new publish, cancel or stop, which makes older work stale. lock_ guards the
 * shared fields; where the queue's mutex or engineLock_ is held with it, lock_ is taken last, and
 * controller calls are made without it.
 */
#include "Utils/MyCommTasker.h"

#include <boost/filesystem/operations.hpp>

#include "CommTaskerDat.h"
#include "CommTaskerList.h"
#include "Controllers/NetworkController.h"
#include "FtpWorkerEngine.h"
#include "Harrowline.h"
#include "JsonHelper.h"
#include "LogRedaction.h"
#include "SProgressData.h"
#include "TraceSystem.h"

namespace {

// Upload option: the listing entries are full local paths.
constexpr int kFullPaths = 0x4000;

// The copy ends at the first zero byte of the text.
std::string narrow(const wxString& text) { return std::string(text.utf8_str().data()); }

std::string compact(const Json::Value& value) { return JsonHelper::WriteJsonToString(value); }

std::string message(const std::string& text) { return JsonHelper::WriteMember("message", text); }

bool isReady(int state) { return state == ST_DONE || state == ST_DONE_WARNING; }
bool isKilled(int state) { return state == ST_KILLED || state == ST_SKIPPED; }
// View gives up its claim on a task in these states; in any other state more reports may follow.
bool isFinal(int state) { return isReady(state) || isKilled(state) || state == ST_ERROR; }

// The last path component ("" for a path that ends in "/").
std::string fileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The site address of slug in an account reply of the service; "" when the
// reply does not list it.
std::string siteUrlOf(const std::string& reply, const std::string& slug) {
  const Json::Value response =
      JsonHelper::GetMember(JsonHelper::ReadStringToJson(reply), "response");
  const Json::Value sites = JsonHelper::GetMember(response, "korvo_accounts");
  if (!sites.isArray()) return {};
  for (const Json::Value& site : sites) {
    // The slug must match exactly, and the first entry that has it decides.
    if (JsonHelper::GetString(site, "slug") == slug) return JsonHelper::GetString(site, "site_url");
  }
  return {};
}

// Why a request reached no service, as a login failure tells it, by the
// libcurl result of the request (the client's watchdog gives the result of
// a time-out). "" when the service answered: it refused the credentials or
// replied otherwise.
std::string unreachedReason(int resultCode) {
  switch (resultCode) {
    case 6:
      return "its address does not resolve";
    case 7:
      return "it refused the connection or cannot be reached";
    case 28:
      return "it did not answer in time";
    case 35: case 53: case 54: case 58: case 59: case 64: case 66: case 77: case 80: case 98:
      return "no secure connection could be made with it";
    case 51: case 60: case 83: case 90: case 91:
      return "its certificate is not trusted";
    case 8: case 16: case 52: case 55: case 56: case 92:
      return "the connection broke off before it answered";
    // Result 0 and codes without a text of their own land here, and FinishedAccount then reports a
    // failed login instead of an unreached service.
    default:
      return "";
  }
}

// A local folder as a listing entry: the upload takes it with its content.
FtpFileInfo folderEntry(const std::string& folder) {
  namespace fs = boost::filesystem;
  boost::system::error_code ec;
  const fs::path path(folder);
  // The error code overload keeps a missing folder from throwing; the entry is still made, with an
  // invalid date.
  const std::time_t modified = fs::last_write_time(path, ec);
  wxDateTime when;  // invalid when unknown
  if (!ec) when.Set(static_cast<time_t>(modified));
  FtpFileInfo entry;
  entry.Init(wxString::FromUTF8(folder), wxULongLongNative(0), when, true, false, -1, false);
  return entry;
}

}  // namespace

const char* const MyCommTasker::kKilledMessage = "Message KILLED/SKIPPED";
const char* const MyCommTasker::kReadyMessage = "Message READY/READY_WITH_WARNING";
const char* const MyCommTasker::kNoTaskMessage =
    "The operation you selected is not available in this context.";

// The controller must not be null, as it is used untested; the second parameter is ignored.
MyCommTasker::MyCommTasker(NetworkController* controller, bool) : controller_(controller) {
  Init(10);
  // The queue has no windows of its own: its messages become alerts.
  SetMessageHook([this](const wxString&, const wxString& text, int) {
    // The hook holds this, so Stop takes it away before the queue is released.
    controller_->ShowAlert(narrow(text));
  });
}

// Running tasks carry a pointer to this object, so they must end while its members still exist.
MyCommTasker::~MyCommTasker() { Stop(); }

void MyCommTasker::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Set before anything is torn down: from here StartTask refuses tasks and GetFtpEngine makes
    // no engine. With the claims cleared too, reports that arrive during Release are no longer
    // current.
    stopped_ = true;
    ++publish_;
    publishTask_ = nullptr;
    publishTaskId_ = 0;
    loginTasks_.clear();
  }
  SetMessageHook(nullptr);
  Release();
  // After Release: no task uses the engine any more; its destructor joins
  // the workers.
  std::unique_ptr<FtpWorkerEngine> engine;
  {
    std::lock_guard<std::mutex> guard(engineLock_);
    // Moved out under the lock but destroyed after it, so that joining the workers does not block
    // a thread waiting for engineLock_.
    engine = std::move(engine_);
  }
  engine.reset();
}

ServerInfo MyCommTasker::GetServer(int serverId) {
  std::lock_guard<std::mutex> guard(lock_);
  // Only one record is held, so any other id gets an empty one. The copy stays valid when a later
  // login or publish replaces server_.
  return serverId == server_.IDServer ? server_ : ServerInfo();
}

wxString MyCommTasker::GetProxyUrl(ServerInfo*) { return wxString(); }

bool MyCommTasker::GetIncludeHidden() { return false; }

bool MyCommTasker::GetAutoPassive() { return true; }

FtpWorkerEngine* MyCommTasker::GetFtpEngine() {
  // Held from the stopped_ test until the engine exists. Stop sets stopped_ first and takes this
  // lock later, so it either finds the engine or none is made after it. The pointer returned stays
  // owned by engine_.
  std::lock_guard<std::mutex> guard(engineLock_);
  {
    std::lock_guard<std::mutex> fields(lock_);
    if (stopped_) return nullptr;
  }
  if (!engine_) engine_ = std::make_unique<FtpWorkerEngine>(1);
  return engine_.get();
}

wxString MyCommTasker::GetAppId() { return wxS("GF"); }

// Missing credentials are never asked for: the task fails with the queue's text.
bool MyCommTasker::GetServerCredentials(ServerInfo*) { return false; }

void MyCommTasker::LogMessage(const std::string& text) {
  // Log lines of this class pass through here, so that passwords are masked in each; invalid UTF-8
  // is repaired before the masking.
  TraceSystem::GetInstance()->LogText(TS_MESSAGE, MaskPasswords(JsonHelper::ToValidUtf8(text)));
}

// Registers the task before ExecTask, because View recognizes a report by its task pointer, and
// learns the id, which a cancel needs, only afterwards. The caller gives the task up in every
// case, also on failure. A cancelled publish returns false and leaves failure empty, which tells
// the caller to stay silent.
bool MyCommTasker::StartTask(CommTaskerDat* task, CommTaskProgressCB progress,
                             CommTaskStatusCB status, Kind kind, unsigned long publish,
                             const Login& login, std::string& failure) {
  task->SetProgressCallback(progress);
  task->SetStatusCallback(status);
  task->SetUserParm(this);
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (stopped_ || (kind == Kind::kPublish && publish != publish_)) {
      // Not started: nobody else knows the task.
      delete task;
      return false;
    }
    // Its reports may arrive before ExecTask returns.
    if (kind == Kind::kPublish) {
      publishTask_ = task;
      // 0 means the id is not known yet; the first report may fill it in through View before the
      // code below does.
      publishTaskId_ = 0;
    } else {
      loginTasks_[task] = login;
    }
  }
  if (!ExecTask(task)) {
    wxString text;
    GetExecResult(&text);
    failure = narrow(text);
    std::lock_guard<std::mutex> guard(lock_);
    // A newer publish may have put its own task here meanwhile, and that one must stay.
    if (kind == Kind::kPublish && publishTask_ == task) publishTask_ = nullptr;
    loginTasks_.erase(task);
    // The queue removed the refused task. A publish cancelled meanwhile
    // fails quietly.
    if (kind == Kind::kPublish && publish != publish_) failure.clear();
    return false;
  }
  // CancelUpload deletes only publishes, so the id of a login is not needed.
  if (kind == Kind::kLogin) return true;
  long id = 0;
  {
    std::lock_guard<std::recursive_mutex> queue(Mutex());
    const long last = GetLastTaskId();
    // Another thread may have started a task since, so the last id counts only if it leads to this
    // task. Otherwise id stays 0 and View supplies it with a report.
    if (GetList() && GetList()->GetTask(last) == task) id = last;
  }
  bool cancelled = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // A cancel during the start found id 0 and deleted nothing, so it is made up for here. If this
    // publish is 5 and CancelUpload has raised publish_ to 6, the task is deleted below.
    if (publish != publish_) {
      cancelled = true;
    } else if (id != 0 && publishTask_ == task) {
      publishTaskId_ = id;
    }
  }
  // Cancelled while it started: it goes, unreported.
  if (cancelled && id != 0) DeleteTask(id);
  return !cancelled;
}

// True means only that the login has started; its outcome reaches the controller through
// FinishedAccount.
bool MyCommTasker::GetKorvoAccounts(const ServerInfo* record) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Stored before the task starts, because the queue asks GetServer for the record by its id.
    server_ = *record;
  }
  ServerInfo server = *record;
  CommTaskerDat* task = CreateTaskDat(TT_RDIR, &server, nullptr, nullptr, -1);
  std::string failure;
  // The credentials travel with the task, so when two logins overlap each reply is paired with the
  // name and password it was requested with.
  const Login login{record->ServerName, record->GetServerPass()};
  if (task && StartTask(task, &MyCommTasker::cbCommTaskUpdateAccount,
                        &MyCommTasker::cbCommTaskFinishedAccount, Kind::kLogin, 0, login, failure)) {
    return true;
  }
  LogMessage("Korvo login could not start: " + failure);
  controller_->ErrorKorvoAccountInfo(message(failure));
  return false;
}

bool MyCommTasker::Upload(const ServerInfo* record, const std::string& localFolder,
                          const std::string& slug) {
  unsigned long publish = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    server_ = *record;
    // A second copy, because a login during the publish overwrites server_; DoUpload puts this one
    // back.
    publishServer_ = *record;
    localFolder_ = localFolder;
    slug_ = slug;
    siteUrl_.clear();
    announced_.clear();
    // Makes the previous publish stale. Its task is not deleted here, but its reports find that it
    // is no longer current.
    publish = ++publish_;
    publishTask_ = nullptr;
    publishTaskId_ = 0;
  }
  Json::Value start(Json::objectValue);
  start["progress"] = "Upload";
  start["notification"] = "Retrieving account information...";
  controller_->RefreshUploadWithMessage(compact(start));

  ServerInfo server = *record;
  CommTaskerDat* task = CreateTaskDat(TT_RDIR, &server, nullptr, nullptr, -1);
  std::string failure;
  if (!task) {
    controller_->ErrorUpload(message(kNoTaskMessage));
    return false;
  }
  if (StartTask(task, &MyCommTasker::cbCommTaskUpdateUpload, &MyCommTasker::cbCommTaskFinishedUpload,
                Kind::kPublish, publish, Login(), failure)) {
    return true;
  }
  // An empty failure means that a cancel or a newer publish overtook this one, and the window is
  // told nothing.
  if (!failure.empty()) controller_->ErrorUpload(message(failure));
  return false;
}

// Second step of a publish, entered from FinishedUpload once the account reply is in. publish is
// the number that report was seen under, so a cancel or a new publish in between ends it here.
bool MyCommTasker::DoUpload(unsigned long publish) {
  ServerInfo server;
  std::string folder;
  std::string slug;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Cancelled meanwhile: the window hears nothing more of it.
    if (publish != publish_) return false;
    // A login meanwhile may have replaced the record the queue looks up.
    server_ = publishServer_;
    server = publishServer_;
    folder = localFolder_;
    slug = slug_;
  }
  Json::Value start(Json::objectValue);
  start["progress"] = "Communicating with Korvo.";
  start["notification"] = "Uploading to Korvo...";
  controller_->RefreshUploadWithMessage(compact(start));
  CommTaskerDat* task = CreateTaskDat(TT_PUTFILES, &server, nullptr, nullptr, -1);
  if (!task) {
    // Without a report the window would wait for ever.
    controller_->ErrorUpload(message(kNoTaskMessage));
    return false;
  }
  // For the slug "shop" the remote folder is "/shop/site".
  task->SetRemote(wxS("/") + wxString::FromUTF8(slug) + wxS("/site"), wxString());
  // The local side stays empty because kFullPaths makes the entry itself carry the whole path.
  task->SetLocal(wxString(), wxString());
  task->AddFtpOptionFlags(kFullPaths);
  task->GetFileInfoList().push_back(folderEntry(folder));
  std::string failure;
  if (StartTask(task, &MyCommTasker::cbCommTaskUpdateUpload, &MyCommTasker::cbCommTaskFinishedUpload,
                Kind::kPublish, publish, Login(), failure)) {
    return true;
  }
  if (!failure.empty()) controller_->ErrorUpload(message(failure));
  return false;
}

// Returns true even when nothing was running. While a task is still starting its id is 0, and the
// raised counter makes StartTask delete it.
bool MyCommTasker::CancelUpload() {
  long id = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    ++publish_;
    id = publishTaskId_;
    publishTask_ = nullptr;
    publishTaskId_ = 0;
  }
  // Deleting reports nothing; a running transaction is closed with the service.
  if (id != 0) DeleteTask(id);
  return true;
}

void MyCommTasker::DeleteTask(long taskId) {
  std::unique_lock<std::recursive_mutex> queue(Mutex());
  CommTaskerList* list = GetList();
  // An id the list no longer has is left alone.
  if (!list || !list->GetTask(taskId)) return;
  queue.unlock();
  list->Delete(taskId);
}

// Copies what a report needs while the queue's mutex keeps the task in place, so callers can use
// the view after deleting the task. The claim names the register the task is looked up in; current
// is true only if it is still there.
MyCommTasker::TaskView MyCommTasker::View(long taskId, Claim claim) {
  TaskView view;
  std::lock_guard<std::recursive_mutex> queue(Mutex());
  CommTaskerList* list = GetList();
  CommTaskerDat* task = list ? list->GetTask(taskId) : nullptr;
  if (!task) return view;
  view.listed = true;
  view.type = task->GetTaskType();
  view.state = task->GetState();
  // Only a failed task has a failure to tell: asked of any other, the queue
  // makes one up from result 0 and logs it as an error, for every report.
  if (view.state == ST_ERROR) view.failMessage = narrow(task->GetFailMessage());
  view.resultCode = task->GetResultCode();
  view.data = narrow(task->GetData());
  std::lock_guard<std::mutex> guard(lock_);
  // Read under the same lock as current, so that a caller can later tell whether another publish
  // or a cancel came in between.
  view.publish = publish_;
  if (claim == Claim::kPublish) {
    view.current = task == publishTask_;
    if (view.current) {
      // Lets CancelUpload find the task even when StartTask has not stored the id yet.
      publishTaskId_ = taskId;
      // A final state is handled once, by the first report that sees it.
      if (isFinal(view.state)) publishTask_ = nullptr;
    }
  } else if (claim == Claim::kLogin) {
    const auto found = loginTasks_.find(task);
    view.current = found != loginTasks_.end();
    if (view.current) {
      // Copied before the entry is erased, which would leave found dangling.
      view.login = found->second;
      if (isFinal(view.state)) loginTasks_.erase(found);
    }
  }
  return view;
}

void MyCommTasker::cbCommTaskUpdateAccount(long, unsigned long, void*) {}

// The queue calls plain functions; client is the pointer StartTask passed to SetUserParm. The
// status argument is ignored, since View reads the state from the task.
void MyCommTasker::cbCommTaskFinishedAccount(long taskId, int, void* client) {
  if (client != nullptr) static_cast<MyCommTasker*>(client)->FinishedAccount(taskId);
}

void MyCommTasker::cbCommTaskUpdateUpload(long taskId, unsigned long, void* client) {
  if (client != nullptr) static_cast<MyCommTasker*>(client)->UpdateUpload(taskId);
}

void MyCommTasker::cbCommTaskFinishedUpload(long taskId, int, void* client) {
  if (client != nullptr) static_cast<MyCommTasker*>(client)->FinishedUpload(taskId);
}

void MyCommTasker::FinishedAccount(long taskId) {
  const TaskView view = View(taskId, Claim::kLogin);
  // Drops interim reports and repeats, so a login is answered once.
  if (!view.listed || !view.current || !isFinal(view.state)) return;
  if (isKilled(view.state)) {
    LogMessage("File not uploaded, user canceled the upload process.");
    DeleteTask(taskId);
  } else if (view.state == ST_ERROR) {
    LogMessage("Failed , FTP reported: " + view.failMessage);
    const std::string unreached = unreachedReason(view.resultCode);
    DeleteTask(taskId);
    if (unreached.empty())
      controller_->ErrorKorvoAccountInfo(compact(Json::Value()));
    else
      controller_->KorvoServiceUnreached(unreached);
  } else {
    Json::Value reply = JsonHelper::ReadStringToJson(view.data);
    // jsoncpp sets members only on an object or null; an array or a plain string as reply would
    // fail below.
    if (!reply.isObject()) reply = Json::Value(Json::objectValue);
    // Replaces members of the same names in the reply with what this login was started with.
    reply["user_name"] = view.login.user;
    reply["password"] = view.login.password;
    // A reply that lists no account must not end the login silently.
    if (controller_->ApplyKorvoAccountInfo(compact(reply)).empty()) {
      controller_->ErrorKorvoAccountInfo(compact(Json::Value()));
    }
  }
}

void MyCommTasker::UpdateUpload(long taskId) {
  const TaskView view = View(taskId, Claim::kPublish);
  // The account request has no files to announce.
  if (!view.listed || !view.current || view.type == TT_RDIR) return;
  Harrowline* client = GetKorvoEngine(-1);
  if (client == nullptr) return;
  const std::string path = narrow(client->GetProgressData().currentName);
  const std::string name = fileName(path);
  // A path that ends in "/" has no file name to show.
  if (name.empty()) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // insert tells whether the path is new, so repeated progress on one file shows it once per
    // publish. The full path is the key: "a/index.html" and "b/index.html" are both announced,
    // each as "index.html".
    if (view.publish != publish_ || !announced_.insert(path).second) return;
  }
  controller_->RefreshUploadWithMessage(JsonHelper::WriteMember("notification", name));
}

// Handles the end of both steps: after the account request it starts the upload, after the upload
// it tells the window the result. View gives up the claim on a final state, so a repeated report
// is not current and cannot start a second upload.
void MyCommTasker::FinishedUpload(long taskId) {
  const TaskView view = View(taskId, Claim::kPublish);
  if (!view.listed || !isFinal(view.state)) return;
  if (!view.current) {
    // An older publish's task: it goes when it did not end ready, silently.
    if (!isReady(view.state)) DeleteTask(taskId);
    return;
  }
  if (isKilled(view.state)) {
    DeleteTask(taskId);
    controller_->ErrorUpload(message(kKilledMessage));
    return;
  }
  if (view.state == ST_ERROR) {
    LogMessage("Failed , FTP reported: " + view.failMessage);
    DeleteTask(taskId);
    controller_->ErrorUpload(message(view.failMessage));
    return;
  }
  if (view.type == TT_RDIR) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      // After a cancel or a new publish since View, slug_ and siteUrl_ no longer belong to this
      // reply.
      if (view.publish != publish_) return;
      // A slug the reply does not list leaves this empty; the upload still runs, and the gap is
      // told at its end.
      siteUrl_ = siteUrlOf(view.data, slug_);
    }
    // The result can be ignored, as DoUpload tells the window of its own failures.
    DoUpload(view.publish);
    return;
  }
  std::string siteUrl;
  std::string slug;
  {
    std::lock_guard<std::mutex> guard(lock_);
    siteUrl = siteUrl_;
    slug = slug_;
  }
  // Success needs an address to hand over, so this ends as an error that still says the files
  // arrived.
  if (siteUrl.empty()) {
    controller_->ErrorUpload(message("The files were uploaded, but the address of the site \"" +
                                     slug + "\" is not known."));
    return;
  }
  Json::Value success(Json::objectValue);
  // The same text serves both ready states, with or without a warning.
  success["message"] = kReadyMessage;
  success["url"] = siteUrl;
  controller_->SuccessUpload(compact(success));
}
