/*
 * Writes log records to stderr and, on a separate path, appends lines delivered by a feeder thread
 * to an optional log window. The constructor starts the feeder with LogMessageCB as its callback,
 * and the destructor ends it before the object goes away. The log lock covers stderr output, while
 * the window lock covers the window and its shutdown. Windows come from a factory shared by all
 * targets, which BuildLogWindow uses.
 */
#include "CTraceSystemLogTarget.h"

#include "CTraceSystemLogTargetThread.h"
#include "TraceDisplayInfo.h"
#include "TraceLineFormat.h"

#include <wx/datetime.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace {

std::mutex g_factoryLock;
TraceLogWindowFactory g_factory;

// Returns a copy, so the factory can run without holding the lock.
TraceLogWindowFactory CurrentFactory() {
  const std::lock_guard<std::mutex> lock(g_factoryLock);
  return g_factory;
}

}  // namespace

CTraceSystemLogTarget::CTraceSystemLogTarget() {
  auto feeder = std::make_unique<CTraceSystemLogTargetThread>();
  // Set before Run, so the callback is in place when the thread starts.
  feeder->SetCallbacks(&LogMessageCB, this);
  if (feeder->Create() != wxTHREAD_NO_ERROR) {
    m_active = false;
    return;
  }
  if (feeder->Run() != wxTHREAD_NO_ERROR) {
    m_active = false;
    feeder->Delete();  // a created thread that never ran still has to be ended
    return;
  }
  // Stored only once the thread runs; the destructor takes a null feeder to mean there is nothing
  // to stop.
  m_feeder = std::move(feeder);
}

CTraceSystemLogTarget::~CTraceSystemLogTarget() {
  {
    // Taking the window lock waits for an append in progress; later ones see m_active false and
    // leave the window alone.
    wxCriticalSectionLocker guard(m_windowLock);
    m_active = false;
  }
  if (!m_feeder) return;
  m_feeder->FlushAndFinish();
  m_feeder->SetCallbacks(nullptr, nullptr);
  // The feeder holds a raw pointer to this object, so destruction must not go on until the thread
  // has ended.
  m_feeder->Wait();
}

void CTraceSystemLogTarget::Flush() {}

void CTraceSystemLogTarget::DoLogRecord(wxLogLevel level, const wxString& msg,
                                        const wxLogRecordInfo& info) {
  wxLog* const previous = GetOldLog();
  if (previous && IsPassingMessages()) previous->LogRecord(level, msg, info);
  DoLog(level, msg, static_cast<std::time_t>(info.timestampMS / 1000));
}

void CTraceSystemLogTarget::DoLog(wxLogLevel level, const wxString& text, std::time_t time) {
  // DoLogString takes the same lock again, which works because a wxCriticalSection is recursive by
  // default.
  wxCriticalSectionLocker guard(m_logLock);
  const wxString stamped =
      wxString::Format(wxS("%2d: %s: %s\n"), static_cast<int>(level),
                       wxDateTime::Now().Format(wxString::FromAscii(wxDefaultDateTimeFormat)), text);
  DoLogString(stamped, time);
}

void CTraceSystemLogTarget::DoLogString(const wxString& text, std::time_t /*time*/) {
  wxCriticalSectionLocker guard(m_logLock);
  const std::string line = tracelog::Utf8Of(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

int CTraceSystemLogTarget::SetLogWindowParent(wxWindow* /*parent*/) { return 0; }

void CTraceSystemLogTarget::LogMessageCB(void* data, long /*level*/, const wxString& lines) {
  auto* const target = static_cast<CTraceSystemLogTarget*>(data);
  if (target && target->IsActive()) target->AppendToWindow(lines);
}

void CTraceSystemLogTarget::AppendToWindow(const wxString& lines) {
  wxCriticalSectionLocker guard(m_windowLock);
  if (m_active && m_window) m_window->AppendText(lines);
}

void CTraceSystemLogTarget::SetLogWindowFactory(TraceLogWindowFactory factory) {
  const std::lock_guard<std::mutex> lock(g_factoryLock);
  g_factory = std::move(factory);
}

// Places a wide, low window 24 units from the left and bottom edges: a 1440 by 900 display gives
// 1296 by 180 at x 24, y 696.
TraceLogWindowGeometry CTraceSystemLogTarget::WindowGeometry(int displayWidth,
                                                             int displayHeight) {
  TraceLogWindowGeometry geometry;
  geometry.width = static_cast<int>(displayWidth * 0.9);
  geometry.height = static_cast<int>(displayHeight * 0.2);
  geometry.x = 24;
  geometry.y = displayHeight - geometry.height - 24;
  return geometry;
}

int CTraceSystemLogTarget::BuildLogWindow(wxWindow* parent) {
  const TraceLogWindowFactory factory = CurrentFactory();
  const tracelog::DisplayInfo display = tracelog::LoadDisplayInfo();
  const TraceLogWindowGeometry geometry = WindowGeometry(display.width, display.height);
  const wxString title = m_appName + wxS(" log");

  // Held across the whole exchange, so lines arriving meanwhile wait and go to the new window
  // instead of being lost between GetText and SetText.
  wxCriticalSectionLocker guard(m_windowLock);
  if (m_window) {
    m_keptText = m_window->GetText();
    m_window.reset();
  }
  // The old window is already gone here, but its text stays in m_keptText for a later build.
  if (!factory) return 0;
  m_window = factory(parent, title, geometry);
  if (m_window) m_window->SetText(m_keptText);
  return 0;
}
