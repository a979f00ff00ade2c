#ifndef GF_COMMTASKER_KORVOUPLOADSTART_H
#define GF_COMMTASKER_KORVOUPLOADSTART_H

#include <mutex>

#include <wx/string.h>

#include "CommTaskerTypes.h"
#include "FtpFileInfo.h"

class CommTasker;
class CommTaskerDat;
class Harrowline;
class ServerInfo;
struct SSyncData;

// What the upload kinds of the hosting service share.
namespace KorvoUploadStart
{
// Why an upload cannot start on this client: "" when it can.
wxString Refusal(Harrowline* client);

// Where a kind puts the reasons of a start that failed.
struct Reasons
{
    // The refusal of a client that cannot start: the data text, else a
    // failure text of warning severity.
    bool refusalAsData;
    // The severity of the client's text when it refused the request.
    COMMTAS_RESCODE refusedSeverity;
};

// Starts the transaction of request on the manager's client for the
// server; false, with the reasons in the task, when it did not start.
bool Start(CommTasker& manager, const ServerInfo& server, CommTaskerDat& task,
           const SSyncData& request, const Reasons& reasons);

// The display text a kind keeps for all its tasks: "Batch Job" at first,
// the full name of the only entry of a one-entry list afterwards.
class DisplayText
{
public:
    wxString Take(const FileInfoList& list);

private:
    std::mutex m_lock;
    wxString m_text;
};
}

#endif
