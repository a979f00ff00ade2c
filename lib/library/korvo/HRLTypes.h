#ifndef GF_KORVO_HRLTYPES_H
#define GF_KORVO_HRLTYPES_H

#include <string>

#include <wx/string.h>

// Client states; the numbers are compared by the task queue.
enum HRL_CLIENT_STATE : int
{
    HRL_DISCONNECTED = 0,
    HRL_CONNECTING = 1,
    HRL_CONNECTED = 2,
    HRL_READY = 3,
    HRL_DOWNLOADING = 4,
    HRL_MANIFEST_SENT = 5,
    HRL_UPLOADING = 6,
    HRL_CLOSING = 7
};

enum HRL_PERMISSION : int
{
    HRL_PERM_READ = 0,
    HRL_PERM_MODIFY = 1,
    HRL_PERM_UPLOAD = 2
};

// Negative: results of the client's operations. Zero and above: the codes
// its callbacks receive.
enum HRL_RESULTCODE : int
{
    HRL_ERR_NAME_NOT_UTF8 = -16,
    HRL_ERR_SUSPENDED = -15,
    HRL_ERR_NOT_ALLOWED = -14,
    HRL_ERR_NO_MANIFEST_REPLY = -13,
    HRL_ERR_NO_FILES = -12,
    HRL_ERR_NO_VALID_ACCOUNT = -11,
    HRL_ERR_NOT_CONNECTED = -10,
    HRL_ERR_TRANSACTION_RUNNING = -9,
    HRL_ERR_UNKNOWN_ACCOUNT = -8,
    HRL_ERR_NO_ACCOUNT_ID = -7,
    HRL_ERR_NO_FACTORY = -6,
    HRL_ERR_NO_ACTION_URL = -5,
    HRL_ERR_EMPTY_MESSAGE = -4,
    HRL_ERR_EMPTY_URL = -3,
    HRL_ERR_BUSY = -2,
    HRL_ERR_NO_CALLBACKS = -1,
    HRL_RC_OK = 0,
    HRL_RC_CLOSED = 1,
    HRL_RC_PASSTHROUGH = 2,
    HRL_RC_UNHANDLED = 3,
    HRL_RC_ERROR = 4,
    HRL_RC_BAD_REPLY = 5,
    HRL_RC_TIMEOUT = 6,
    HRL_RC_ITEM_DONE = 8,
    HRL_RC_PROGRESS = 9,
    HRL_RC_FEEDBACK = 10,
    HRL_RC_DOWNLOAD_DONE = 11,
    HRL_RC_REQUEST_TRACE = 13,
    HRL_RC_REPLY_TRACE = 14
};

typedef void (*HRLResultCB)(HRL_RESULTCODE code, unsigned long job, const wxString& text,
                            void* userData);
typedef void (*HRLJobStatusCB)(int state, unsigned long job, const wxString& text,
                               void* userData);

struct HRLConfig
{
    // The user-information result is the reply JSON, not a tab-separated text.
    bool jsonResult = false;
    int serverId = -1;
    // False: get-file request jobs are left to the caller to clean up.
    bool selfCleanUp = true;
    // Progress output carries the task id (true) or the job's result text.
    bool progressWithTaskId = true;
    // JSON object of extra request members, keyed by request id or "all".
    std::string supplements;
};

#endif
