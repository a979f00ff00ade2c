/*
 * Answers its one message by chaining two file system requests, the inner one evaluated first; the
 * empty reply does not tell the sender whether the guide opened.
 */
#include "Controllers/QSGController.h"

#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"

QSGController::QSGController(DispatcherManager* router) : MessageReceiver(router) {
  RegisterHandler(eMsgQSGOpen, &QSGController::OpenQSG);
}

// 13102's answer {"path": guide} is just what 13100 opens.
std::string QSGController::OpenQSG(const std::string&) {
  Send(eInterfaceFileSystem, eMsgFileSystemOpenFile,
       Send(eInterfaceFileSystem, eMsgFileSystemPathTo,
            JsonHelper::WriteMember("path_id", ePathQuickStartGuide)));
  return {};
}
