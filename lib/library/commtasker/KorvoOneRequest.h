#ifndef GF_COMMTASKER_KORVOONEREQUEST_H
#define GF_COMMTASKER_KORVOONEREQUEST_H

#include <functional>
#include <memory>

#include <wx/string.h>

#include "HRLTypes.h"
#include "JobReadyInfo.h"

class CommTasker;
class CommTaskerDat;
class Harrowline;
class ServerInfo;

// What the hosting-service kinds that send one request share: the send,
// and how the client's reports about that request end the task.
namespace KorvoOneRequest
{
enum class Report
{
    // A failed job, an error output or error entry of the reply, or the
    // reply state 4.
    Failure,
    // The job-status call after the reply, or a connect success.
    Success,
    // Anything else (progress and the like): the task waits on.
    Other
};

// What a request is made of, read from the task under the manager's mutex.
struct Names
{
    int selector;
    long taskId;
    wxString remotePath;
    wxString remoteName;
    wxString localName;

    // The remote name in the remote path.
    wxString Entry() const;
};

// Refuses a task that is not OK; remembers the owner and sends the request on its client, without the
// manager's mutex (the client reports back at once). A request the client
// refuses leaves the result code -4 and the client's text at error
// severity. False when nothing was sent.
bool Send(CommTasker& manager, const ServerInfo& server, CommTaskerDat& task,
          const std::function<int(Harrowline& client, const Names& names)>& send);

// What the report the task was just given says of its request.
Report Classify(const CommTaskerDat& task);

// Takes the report the task was just given: a failure ends the task,
// another report leaves it waiting. True for a success, whose item the
// kind makes and gives to Succeed.
bool TakeReport(CommTaskerDat& task);

// A failure report ends the task: state 6 with its text, -1, no item.
void Fail(CommTaskerDat& task);

// A success ends the task with its one item: state 4, the item's index.
void Succeed(CommTaskerDat& task, std::unique_ptr<JobReadyInfo> item);

// A reply the client has no handler for would leave the task waiting for
// ever: it is a failure too. False for any other output code.
bool TakeUnhandled(CommTaskerDat& task, HRL_RESULTCODE code, unsigned long job,
                   const wxString& text);
}

#endif
