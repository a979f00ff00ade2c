#pragma once

// Feeder of the log window: hands the queued lines to a callback in one
// batch per period, outside its lock. Joinable: its owner asks it to finish
// (FlushAndFinish) and waits for it.

#include <wx/string.h>
#include <wx/thread.h>

#include <deque>

// Receives one batch: the owner's data, the level of the batch's last line
// and the lines joined as they were queued.
using TraceLogBatchCallback = void (*)(void* data, long level, const wxString& lines);

class CTraceSystemLogTargetThread : public wxThread {
 public:
  static constexpr unsigned long kPeriodMs = 500;
  // The level of a line with no number before its first ":".
  static constexpr long kUnknownLevel = 10000;

  CTraceSystemLogTargetThread();
  ~CTraceSystemLogTargetThread() override;
  CTraceSystemLogTargetThread(const CTraceSystemLogTargetThread&) = delete;
  CTraceSystemLogTargetThread& operator=(const CTraceSystemLogTargetThread&) = delete;

  int SetCallbacks(TraceLogBatchCallback callback, void* data);
  int AddMessage(const wxString& line);
  // Ends the loop within one period; lines still queued are not delivered.
  int FlushAndFinish();

  // The decimal number before the first ":" (" 3: ..." -> 3), else
  // kUnknownLevel.
  static long LevelOfLine(const wxString& line);

 protected:
  ExitCode Entry() override;

 private:
  bool IsRunning();
  void DeliverBatch();

  wxCriticalSection m_lock;
  TraceLogBatchCallback m_callback = nullptr;
  void* m_data = nullptr;
  std::deque<wxString> m_queue;
  bool m_running = true;
  wxSemaphore m_wake;  // lets FlushAndFinish end the wait at once
};
