#pragma once

// wx's active log target while the trace log runs: wx's own messages go to
// the trace log's file under its lock and pause. Owned by the trace log; if
// wx deletes it at its shutdown the trace log is told and forgets it.

#include <wx/log.h>

class TraceSystem;

class TraceWxTarget : public wxLog {
 public:
  explicit TraceWxTarget(TraceSystem& owner);
  ~TraceWxTarget() override;
  TraceWxTarget(const TraceWxTarget&) = delete;
  TraceWxTarget& operator=(const TraceWxTarget&) = delete;

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& msg,
                   const wxLogRecordInfo& info) override;

 private:
  TraceSystem& m_owner;
};
