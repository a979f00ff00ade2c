/*
 * Binds the two alert messages to the operations that a platform class must supply.
 */
#include "Interfaces/IAlerts.h"

#include "Dispatcher/MessageTypes.h"

IAlerts::IAlerts(DispatcherManager* router) : MessageReceiver(router) {
  RegisterHandler(eMsgAlertsDisplayEditorAlertDialog, &IAlerts::DisplayEditorAlertDialog);
  RegisterHandler(eMsgAlertsDisplayWebAlert, &IAlerts::DisplayWebAlert);
}
