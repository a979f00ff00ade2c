#include "CommTaskerKorvoFactory.h"

#include "CommTaskerDat_GETBUFFERS_KORVO.h"
#include "CommTaskerDat_GETFILES_KORVO.h"
#include "CommTaskerDat_GET_KORVO.h"
#include "CommTaskerDat_PUTFILES_KORVO.h"
#include "CommTaskerDat_PUTFILE_KORVO.h"
#include "CommTaskerDat_RDIR_KORVO.h"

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
    default:
        // Downloads, folders, renames and removals on the service come with
        // their own kinds; until then, and for what the service cannot do
        // (archives, permissions), there is none.
        return nullptr;
    }
}
