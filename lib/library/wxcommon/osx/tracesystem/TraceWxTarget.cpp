/*
 * Forwards wx's log records to the trace log, each under the level that LevelOf picks for it.
 */
#include "TraceWxTarget.h"

#include "TraceSystem.h"

namespace {

ETSMsgTypes LevelOf(wxLogLevel level) {
  switch (level) {
    // LogText drops level 0, so a fatal message mapped to TS_FATALERROR would be lost.
    case wxLOG_FatalError:
    case wxLOG_Error:
      return TS_ERROR;
    case wxLOG_Warning:
      return TS_WARNING;
    case wxLOG_Info:
    case wxLOG_Debug:
    case wxLOG_Trace:
      return TS_VERBOSE;
    default:
      return TS_MESSAGE;
  }
}

}  // namespace

TraceWxTarget::TraceWxTarget(TraceSystem& owner) : m_owner(owner) {}

TraceWxTarget::~TraceWxTarget() { m_owner.ForgetWxTarget(this); }

void TraceWxTarget::DoLogRecord(wxLogLevel level, const wxString& msg,
                                const wxLogRecordInfo& /*info*/) {
  m_owner.LogText(LevelOf(level), msg);
}
