#include "CommTaskerKorvoFactory.h"

#include "CommTaskerDat_GETBUFFERS_KORVO.h"
#include "CommTaskerDat_GETFILES_KORVO.h"
#include "CommTaskerDat_GET_KORVO.h"
#include "CommTaskerDat_PUTFILES_KORVO.h"
#include "CommTaskerDat_PUTNEWDIR_KORVO.h"
#include "CommTaskerDat_PUTFILE_KORVO.h"
#include "CommTaskerDat_RDIR_KORVO.h"
#include "CommTaskerDat_REMOVEFILE_KORVO.h"
#include "CommTaskerDat_RENAME_KORVO.h"

CommTaskerDat* CreateKorvoTaskDat(int type, wxEvtHandler* handler, void* userParm)
{
    switch (type)
    {
    case TT_GET:
    case TT_GETBUF:
        return new CommTaskerDat_GET_KORVO(handler, userParm);
    case TT_GETFILES:
        return new CommTaskerDat_GETFILES_KORVO(handler, userParm);
    case TT_GETBUFFERS:
        return new CommTaskerDat_GETBUFFERS_KORVO(handler, userParm);
    case TT_PUTFILE:
    case TT_PUTFOLDER:
    case TT_PUTBUF:
        return new CommTaskerDat_PUTFILE_KORVO(handler, userParm);
    case TT_PUTFILES:
        return new CommTaskerDat_PUTFILES_KORVO(handler, userParm);
    case TT_RDIR:
        return new CommTaskerDat_RDIR_KORVO(handler, userParm);
    case TT_MKDIR:
        return new CommTaskerDat_PUTNEWDIR_KORVO(handler, userParm);
    case TT_RENAME:
        return new CommTaskerDat_RENAME_KORVO(handler, userParm);
    case TT_REMOVEFILE:
    case TT_REMOVEDIR_CONTENT:
        return new CommTaskerDat_REMOVEFILE_KORVO(handler, userParm);
    default:
        // The service has no archives, permissions or folder walks.
        return nullptr;
    }
}
