/*
 * Implements the selective copy of a server record and the setting of its insecure bit.
 */
#include "ServerInfo.h"

// A member left out here takes its default, so a new field must be added unless copies are meant
// to lack it.
ServerInfo::ServerInfo(const ServerInfo& other)
    : IDServer(other.IDServer),
      ServerName(other.ServerName),
      Url(other.Url),
      ServerUser(other.ServerUser),
      ServerPass(other.ServerPass),
      Protocol(other.Protocol),
      localDir(other.localDir),
      remoteDir(other.remoteDir),
      port(other.port),
      connections(other.connections),
      comment(other.comment),
      IDProxy(other.IDProxy),
      PassiveMode(other.PassiveMode),
      ModDateSet(other.ModDateSet),
      ModDateGet(other.ModDateGet),
      IDApp(other.IDApp),
      CurlSwitches(other.CurlSwitches) {}

void ServerInfo::SetInsecureSwitch(bool insecure) {
  if (insecure) {
    CurlSwitches |= kInsecureBit;
  } else {
    CurlSwitches &= ~kInsecureBit;
  }
}
