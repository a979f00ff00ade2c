#pragma once

// A pass-through wx log target (it keeps the previous target behind it)
// that stamps each record with its level and the date and time and writes
// it to standard error, and that owns the feeder thread of a log window.
// The trace log never creates one.

#include "ITraceLogWindow.h"

#include <wx/log.h>

#include <atomic>
#include <ctime>
#include <memory>

class CTraceSystemLogTargetThread;

class CTraceSystemLogTarget : public wxLogPassThrough {
 public:
  // Becomes wx's active target; inactive when its feeder will not start.
  CTraceSystemLogTarget();
  // Stops the feeder and waits for it; the previous target is active again.
  ~CTraceSystemLogTarget() override;
  CTraceSystemLogTarget(const CTraceSystemLogTarget&) = delete;
  CTraceSystemLogTarget& operator=(const CTraceSystemLogTarget&) = delete;

  void Flush() override;
  // "%2d: <date and time>: <text>\n" to DoLogString.
  virtual void DoLog(wxLogLevel level, const wxString& text, std::time_t time);
  // text + "\n" to standard error, flushed.
  virtual void DoLogString(const wxString& text, std::time_t time);

  int SetLogWindowParent(wxWindow* parent);
  // The feeder's callback: appends a batch to the window while active.
  static void LogMessageCB(void* data, long level, const wxString& lines);
  // (Re)builds the log window, keeping its text; without a registered
  // factory it stops once the title and geometry are worked out.
  int BuildLogWindow(wxWindow* parent);

  bool IsActive() const { return m_active.load(); }

  static void SetLogWindowFactory(TraceLogWindowFactory factory);
  // Title: application name + " log"; 0.9 x 0.2 of the display, 24 pixels
  // from the left and above the bottom edge.
  static TraceLogWindowGeometry WindowGeometry(int displayWidth, int displayHeight);

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& msg,
                   const wxLogRecordInfo& info) override;

 private:
  void AppendToWindow(const wxString& lines);

  std::atomic<bool> m_active{true};
  std::unique_ptr<CTraceSystemLogTargetThread> m_feeder;
  wxCriticalSection m_windowLock;
  wxCriticalSection m_logLock;
  std::unique_ptr<ITraceLogWindow> m_window;
  wxString m_keptText;  // the window's text across rebuilds
  wxString m_appName;   // nothing sets it
};
