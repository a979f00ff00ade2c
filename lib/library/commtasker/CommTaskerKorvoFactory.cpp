#include "CommTaskerKorvoFactory.h"

CommTaskerDat* CreateKorvoTaskDat(int type, wxEvtHandler* handler, void* userParm)
{
    (void)type;
    (void)handler;
    (void)userParm;
    return nullptr;
}
