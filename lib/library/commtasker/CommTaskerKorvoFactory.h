#ifndef GF_COMMTASKER_COMMTASKERKORVOFACTORY_H
#define GF_COMMTASKER_COMMTASKERKORVOFACTORY_H

#include <wx/event.h>

class CommTaskerDat;

// The hosting-service column of the task factory: the kind for a task type
// on the Korvo service, or null when the service has none.
CommTaskerDat* CreateKorvoTaskDat(int type, wxEvtHandler* handler, void* userParm);

#endif
