#ifndef GF_FTPWORKER_FTPWORKERDEFS_H
#define GF_FTPWORKER_FTPWORKERDEFS_H

#include <cstddef>

// Values shared by the transfer engine, its commands and the task queue.
// Each enum has a fixed int base: clients store any int in them, and a
// value outside the named ones must stay a value (it is reported, not UB).
// The numbers are stored in queue rows and compared by clients: never
// renumber them.

enum FtpJobType : int
{
    JT_GET = 0,
    JT_GETBUF = 1,
    JT_GETBUF2 = 2,
    JT_GETBUF3 = 3,
    JT_GETFOLDER = 6,
    JT_GETFOLDERZIP = 7,
    JT_INFO = 8,
    JT_PUT = 9,
    JT_PUTFOLDER = 10,
    JT_PUTBUF = 12,
    JT_MKD = 13,
    JT_RENAME = 14,
    JT_DELE = 15,
    JT_RMD = 16,
    JT_RMD_CONTENT = 17,
    JT_CHMOD = 18,
    JT_RDIR = 19,
    JT_POST = 20,
    JT_HTTPGET = 21,
    JT_CLOSE = 22
};

// A state below ST_DONE means the job is still active.
enum StateType : int
{
    ST_PAUSED = 0,
    ST_QUEUED = 1,
    ST_STARTED = 2,
    ST_TRANSFERRING = 3,
    ST_DONE = 4,
    ST_DONE_WARNING = 5,
    ST_ERROR = 6,
    ST_KILLED = 7,
    ST_SKIPPED = 8
};

enum ConfirmType : int
{
    CF_NO_CHECK = 0,
    CF_NONE = 1,
    CF_ASK = 2,
    CF_RESUME = 4,
    CF_SKIP = 5
};

// Bit set; unknown bits (0x4000, 0x10000) belong to the task queue and are
// carried along untouched.
enum FtpOptionFlags : int
{
    OF_NONE = 0,
    OF_PASSIVE = 0x1,
    OF_SHOW_HIDDEN = 0x2,
    OF_SET_REMOTE_MTIME = 0x4,
    OF_KEEP_REMOTE_MTIME = 0x8,
    OF_REFRESH_LISTING = 0x10,
    OF_USE_TEMP_FILE = 0x40,
    OF_REPLY_IN_MEMORY = 0x200,
    OF_ATTACHMENT = 0x400,
    OF_KEEP_JOB = 0x800,
    OF_AUTO_PASSIVE = 0x1000,
    OF_KEEP_BUFFER = 0x2000,
    OF_UTF8_TEXT = 0x8000,
    OF_INSECURE_SSL = 0x20000
};

inline FtpOptionFlags operator|(FtpOptionFlags a, FtpOptionFlags b)
{
    return static_cast<FtpOptionFlags>(static_cast<int>(a) | static_cast<int>(b));
}

enum EFtpWorkerProtocols : int
{
    PR_FTP = 0,
    PR_SFTP = 1,
    PR_FTPS_IMPLICIT = 2,
    PR_FTPS_EXPLICIT_SSL = 3,
    PR_FTPS_EXPLICIT_TLS = 4,
    PR_HTTP = 5,
    PR_HTTPS = 6,
    PR_KORVO = 7
};

enum ETransferType : int
{
    TT_ASCII = 0,
    TT_BINARY = 1,
    TT_AUTO = 2
};

// Called after each notified state change, on the thread that changed it.
typedef void (*cbJobNotify)(size_t jobNumber, void* clientData);

// Polled by running commands: true when the worker thread must stop.
typedef bool (*cbMustEnd)(void* thread);

#endif
