/*
 * AddMessage puts lines in a queue, and Entry's loop on the feeder thread joins them and passes
 * them to the callback. One critical section guards the callback, its data, the queue and the
 * running flag. Lines stay queued until SetCallbacks has supplied both a callback and a non-null
 * data pointer.
 */
#include "CTraceSystemLogTargetThread.h"

CTraceSystemLogTargetThread::CTraceSystemLogTargetThread() : wxThread(wxTHREAD_JOINABLE) {}

CTraceSystemLogTargetThread::~CTraceSystemLogTargetThread() = default;

int CTraceSystemLogTargetThread::SetCallbacks(TraceLogBatchCallback callback, void* data) {
  wxCriticalSectionLocker guard(m_lock);
  m_callback = callback;
  m_data = data;
  return 0;
}

int CTraceSystemLogTargetThread::AddMessage(const wxString& line) {
  wxCriticalSectionLocker guard(m_lock);
  m_queue.push_back(line);
  return 0;
}

int CTraceSystemLogTargetThread::FlushAndFinish() {
  {
    wxCriticalSectionLocker guard(m_lock);
    m_running = false;
  }
  // Posted after the flag is cleared, so the woken loop finds it false and ends. A post made
  // before the wait begins is kept in the semaphore's count.
  m_wake.Post();
  return 0;
}

long CTraceSystemLogTargetThread::LevelOfLine(const wxString& line) {
  long level = 0;
  // ToLong fails unless everything before the colon is a number, so "12a: x" gives kUnknownLevel
  // too.
  if (line.Find(wxS(':')) == wxNOT_FOUND || !line.BeforeFirst(wxS(':')).ToLong(&level))
    return kUnknownLevel;
  return level;
}

bool CTraceSystemLogTargetThread::IsRunning() {
  wxCriticalSectionLocker guard(m_lock);
  return m_running;
}

void CTraceSystemLogTargetThread::DeliverBatch() {
  TraceLogBatchCallback callback = nullptr;
  void* data = nullptr;
  wxString lines;
  long level = kUnknownLevel;
  {
    wxCriticalSectionLocker guard(m_lock);
    // Nothing more once asked to finish, not even what is queued.
    if (!m_running || !m_callback || !m_data || m_queue.empty()) return;
    callback = m_callback;
    data = m_data;
    for (const wxString& line : m_queue) {
      lines << line;
      level = LevelOfLine(line);
    }
    m_queue.clear();
  }
  // Outside the lock: the callback may take its own locks.
  callback(data, level, lines);
}

wxThread::ExitCode CTraceSystemLogTargetThread::Entry() {
  while (IsRunning()) {
    DeliverBatch();
    m_wake.WaitTimeout(kPeriodMs);
    // True once wxThread::Delete has been called; clearing the flag ends the loop the same way
    // FlushAndFinish does.
    if (TestDestroy()) {
      wxCriticalSectionLocker guard(m_lock);
      m_running = false;
    }
  }
  return nullptr;
}
