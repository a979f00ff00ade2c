/*
 * Binds the help message to the dialog operation a derived class implements.
 */
#include "Interfaces/IHelp.h"

#include "Dispatcher/MessageTypes.h"

IHelp::IHelp(DispatcherManager* router) : MessageReceiver(router) {
  RegisterHandler(eMsgHelpDisplayHelpDialog, &IHelp::DisplayHelpDialog);
}
