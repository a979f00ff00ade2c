#ifndef GF_COMMTASKER_COMMTASKERTYPES_H
#define GF_COMMTASKER_COMMTASKERTYPES_H

#include "FtpWorkerDefs.h"

// Task kinds: the numbers of the engine's job types. Stored and compared by
// owners; never renumber them.
enum TaskType : int
{
    TT_GET = 0,
    TT_GETBUF = 1,
    TT_GETZIP = 3,
    TT_GETFILES = 4,
    TT_GETBUFFERS = 5,
    TT_PUTFILE = 9,
    TT_PUTFOLDER = 10,
    TT_PUTFILES = 11,
    TT_PUTBUF = 12,
    TT_MKDIR = 13,
    TT_RENAME = 14,
    TT_REMOVEFILE = 15,
    TT_REMOVEDIR_CONTENT = 17,
    TT_CHMOD = 18,
    TT_RDIR = 19
};

// Severity of a task's outcome; a task keeps the highest it was given.
enum COMMTAS_RESCODE : int
{
    COMMTAS_NONE = 0,
    COMMTAS_NOTICE = 1,
    COMMTAS_WARNING = 2,
    COMMTAS_ERROR = 3
};

typedef void (*CommTaskProgressCB)(long taskId, unsigned long jobNumber, void* userParm);
// status: -1, or the index of the newest ready item of the task.
typedef void (*CommTaskStatusCB)(long taskId, int status, void* userParm);

#endif
