#include "TraceSystem.h"

#include "TraceDisplayInfo.h"
#include "TraceLineFormat.h"
#include "TraceLogFile.h"
#include "TraceWxTarget.h"

#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/platinfo.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <vector>

struct TraceSystem::State {
  // Re-entrant: Init writes the start-up block, MethodExit logs, the fatal
  // path dumps the stacks, all while holding it.
  wxCriticalSection lock{wxCRITSEC_DEFAULT};
  // Lines are written under it shared, each in one call, which the kernel
  // keeps whole: threads do not queue behind each other's writes. Taken
  // alone, to close or open the file and to change what is written, so a
  // line that was let through before such a change is in the file when
  // the change returns. Never taken while held: writing a line from inside
  // would wait for itself.
  std::shared_mutex fileLock;
  // Read without the lock so that a filtered call costs next to nothing;
  // every write re-checks them under the lock.
  std::atomic<bool> running{false};
  std::atomic<bool> paused{false};
  std::atomic<bool> verbose{false};
  std::atomic<bool> tracing{false};
  bool minimal = false;
  wxString logPath;
  wxString appName;
  long buildNumber = 0;
  std::map<unsigned long, std::vector<wxString>> stacks;
  TraceLogFile file;
  wxLog* previousTarget = nullptr;  // not owned
  TraceWxTarget* wxTarget = nullptr;  // made by Init; wx may delete it at its shutdown
};

namespace {

// A host whose name does not resolve (no network, no hosts entry) makes wx
// log an error of its own; the plain host name is the answer then.
wxString FullHostName() {
  wxLogNull quiet;  // this thread only, which is the one asking
  return wxGetFullHostName();
}

// True from the first GetInstance until ReleaseInstance.
std::atomic<bool> g_created{false};

const wxString& OnOff(bool on) {
  static const wxString enabled(wxS("enabled"));
  static const wxString disabled(wxS("disabled"));
  return on ? enabled : disabled;
}

// Without a display there is no keyboard state: Shift never reads as held.
bool IsShiftAloneHeld() { return false; }

// wx keeps records logged by other threads until the main thread flushes
// them; only the main thread may do that.
void FlushWxRecords() {
  if (wxThread::IsMain()) wxLog::FlushActive();
}

tracelog::LineKind KindOf(int level) {
  if (level == TS_ERROR) return tracelog::LineKind::Error;
  if (level == TS_WARNING) return tracelog::LineKind::Warning;
  return tracelog::LineKind::Plain;
}

wxString ExitText(int result, const wxString& message, int& level) {
  wxString text;
  if (result == TS_RETURNVOID) {
    level = message.empty() ? TS_TRACE : TS_MESSAGE;
    text = wxS("Returning void");
    if (!message.empty()) text << wxS(" with message: ") << message;
  } else if (result >= 0) {
    level = message.empty() ? TS_TRACE : TS_MESSAGE;
    text << wxS("Returning successfully with value ") << result;
    if (!message.empty()) text << wxS(" and message: ") << message;
  } else {
    level = TS_ERROR;
    text << wxS("Returning with error ") << result;
    if (!message.empty()) text << wxS(" and message: ") << message;
  }
  return text;
}

}  // namespace

TraceSystem::TraceSystem() : m_state(new State) {}

TraceSystem::~TraceSystem() = default;

TraceSystem* TraceSystem::Storage() {
  // Never freed: worker threads may still hold the pointer when the
  // singleton is released, and must find a live object.
  static TraceSystem* const instance = new TraceSystem();
  return instance;
}

TraceSystem* TraceSystem::GetInstance() {
  TraceSystem* const instance = Storage();
  g_created.store(true);
  return instance;
}

int TraceSystem::ReleaseInstance() {
  TraceSystem* const instance = Storage();
  wxCriticalSectionLocker guard(instance->m_state->lock);
  if (!g_created.exchange(false)) return 0;
  instance->Release();
  instance->ResetToCreated();
  return 0;
}

void TraceSystem::SetDisplayInfo(int width, int height, int depth) {
  tracelog::StoreDisplayInfo({width, height, depth});
}

bool TraceSystem::IsRunning() const { return m_state->running.load(); }

int TraceSystem::NotInitialized() {
  const std::string line = tracelog::FormatLine(
      tracelog::LineKind::Error, wxS("TraceSystem is not initialized"), std::time(nullptr));
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  return TS_NOTINITIALIZED;
}

bool TraceSystem::IsWritten(int level) const {
  if (m_state->paused.load()) return false;
  switch (level) {
    case TS_ERROR:
    case TS_WARNING:
    case TS_MESSAGE:
      return true;
    case TS_VERBOSE:
      return m_state->verbose.load();
    default:
      return false;
  }
}

int TraceSystem::WriteLine(int level, const wxString& text) {
  if (!IsWritten(level)) return 0;
  const std::string utf8 = tracelog::Utf8Of(text);
  return WriteLine(level, {utf8});
}

int TraceSystem::WriteLine(int level, std::initializer_list<std::string_view> utf8) {
  if (!IsWritten(level)) return 0;
  // Formatted before taking the lock: threads then only queue for the write.
  const std::string prefix = tracelog::LinePrefix(KindOf(level), std::time(nullptr));
  State& s = *m_state;
  std::shared_lock<std::shared_mutex> writing(s.fileLock);
  if (!IsRunning()) return NotInitialized();
  if (IsWritten(level) && s.file.IsOpen()) s.file.WriteLine(prefix, utf8);
  return 0;
}

void TraceSystem::WriteFatalAndAbort(const wxString& prefix, const wxString& text) {
  wxString dump;
  GetStackString(dump);
  wxString block(wxS("Aborting due to faltal error at "));
  block << prefix << wxS("\nError message: ") << text << wxS("\nThread call stacks:\n")
        << dump;
  WriteLine(TS_ERROR, block);
  wxLogFatalError(wxS("%s"), text);
  // wxLogFatalError does nothing where wx logging is switched off.
  std::abort();
}

void TraceSystem::SetVerboseFlag(bool on) {
  {
    std::unique_lock<std::shared_mutex> alone(m_state->fileLock);
    m_state->verbose.store(on);
  }
  // wx's own verbose messages follow ours.
  wxLog::SetVerbose(on);
}

void TraceSystem::ResetToCreated() {
  State& s = *m_state;
  s.paused.store(false);
  s.tracing.store(false);
  s.minimal = false;
  s.logPath.clear();
  s.appName.clear();
  s.buildNumber = 0;
  s.stacks.clear();
}

void TraceSystem::AttachWxTarget() {
  State& s = *m_state;
  s.wxTarget = new TraceWxTarget(*this);
  wxLog::SetActiveTarget(s.wxTarget);
}

void TraceSystem::DetachWxTarget() {
  State& s = *m_state;
  TraceWxTarget* const target = s.wxTarget;
  s.wxTarget = nullptr;
  // When someone else has taken over as wx's target it may still hold ours
  // to put back later: leave it alive then (it writes nothing once we are
  // released) rather than risk a dangling target.
  if (target && wxLog::GetActiveTarget() == target) {
    wxLog::SetActiveTarget(s.previousTarget);
    delete target;
  }
  s.previousTarget = nullptr;
}

void TraceSystem::ForgetWxTarget(const TraceWxTarget* target) {
  State& s = *m_state;
  wxCriticalSectionLocker guard(s.lock);
  if (s.wxTarget == target) s.wxTarget = nullptr;
}

int TraceSystem::Release() {
  State& s = *m_state;
  wxCriticalSectionLocker guard(s.lock);
  if (!IsRunning()) return NotInitialized();
  FlushWxRecords();
  DetachWxTarget();
  std::unique_lock<std::shared_mutex> alone(s.fileLock);
  s.file.Close();
  s.running.store(false);
  return 0;
}

int TraceSystem::Init(bool /*logWindow*/, wxWindow* /*parent*/, const wxString& appName,
                      const wxString& logFilePath, bool minimalInfo, bool logToFile,
                      bool /*askVerbose*/, bool checkKeys) {
  State& s = *m_state;
  wxCriticalSectionLocker guard(s.lock);
  if (IsRunning()) Release();
  s.paused.store(false);
  s.running.store(true);
  s.logPath.clear();
  s.minimal = minimalInfo;

  wxLog::DontCreateOnDemand();
  s.previousTarget = wxLog::GetActiveTarget();
  s.appName = appName.empty() ? wxString(wxS("Unknown")) : appName;
  s.buildNumber = tracelog::BuildNumberFromDate(wxString::FromUTF8(__DATE__));
  s.tracing.store(false);
  SetVerboseFlag(false);

  if (logToFile || (checkKeys && IsShiftAloneHeld())) {
    s.logPath = logFilePath.empty()
                    ? wxGetHomeDir() + wxS("/") + s.appName + wxS(" log.txt")
                    : logFilePath;
    // Asking whether to log verbosely needs a dialog box; without one the
    // answer is the box's default, Yes.
    SetVerboseFlag(true);
    bool opened = false;
    {
      std::unique_lock<std::shared_mutex> alone(s.fileLock);
      opened = s.file.Open(s.logPath);
    }
    if (opened) AttachWxTarget();
  }
  LogInitialInfo();
  return 0;
}

int TraceSystem::LogInitialInfo() {
  State& s = *m_state;
  wxCriticalSectionLocker guard(s.lock);
  if (!IsRunning()) return NotInitialized();

  wxString started(s.appName);
  started << wxS(" build") << s.buildNumber << wxS(" log started");
  WriteLine(TS_MESSAGE, started);
  WriteLine(TS_MESSAGE, wxS("Verbose output is ") + OnOff(s.verbose.load()));
  WriteLine(TS_MESSAGE, wxS("Tracing output is ") + OnOff(s.tracing.load()));
  const tracelog::DisplayInfo display = tracelog::LoadDisplayInfo();
  WriteLine(TS_MESSAGE, wxString::Format(wxS("Screen resolution is %dx%d@%d"), display.width,
                                         display.height, display.depth));
  if (!s.minimal) WriteSystemLines();
  WriteLine(TS_MESSAGE, wxS("FQDN is ") + FullHostName());

  const wxString rule(wxS("================"));
  WriteLine(TS_MESSAGE, rule);
  WriteLine(TS_ERROR, wxS("This is a TS_ERROR or a TS_FATALERROR"));
  WriteLine(TS_WARNING, wxS("This is a TS_WARNING"));
  WriteLine(TS_MESSAGE, wxS("This is a TS_MESSAGE"));
  WriteLine(TS_VERBOSE, wxS("This is a TS_VERBOSE"));
  WriteLine(TS_MESSAGE, rule);
  return 0;
}

void TraceSystem::WriteSystemLines() {
  const wxPlatformInfo& platform = wxPlatformInfo::Get();
  wxString running(m_state->appName);
  running << wxS(" is running on ") << wxGetOsDescription() << wxS(" (")
          << platform.GetBitnessName() << wxS(", ") << platform.GetEndiannessName()
          << wxS(")");
  WriteLine(TS_MESSAGE, running);
  WriteDiskLine(wxS("working directory"), wxGetCwd());
  WriteDiskLine(wxS("user home directory"), wxGetHomeDir());
}

void TraceSystem::WriteDiskLine(const wxString& what, const wxString& path) {
  wxDiskspaceSize_t total = 0;
  wxDiskspaceSize_t free = 0;
  if (!wxGetDiskSpace(path, &total, &free)) total = free = 0;
  const wxDiskspaceSize_t megabyte = 1048576;
  wxString line(wxS("Free disk space for "));
  line << what << wxS(" (") << path << wxS(") is ") << (free / megabyte).ToString()
       << wxS("MB (of a total of ") << (total / megabyte).ToString() << wxS("MB)");
  WriteLine(TS_MESSAGE, line);
}

int TraceSystem::SetLogWindowParent(wxWindow* /*parent*/) {
  wxCriticalSectionLocker guard(m_state->lock);
  if (!IsRunning()) return NotInitialized();
  return 0;
}

int TraceSystem::SetTraceMode(bool on) {
  State& s = *m_state;
  wxCriticalSectionLocker guard(s.lock);
  if (!IsRunning()) return NotInitialized();
  FlushWxRecords();
  s.tracing.store(on);
  WriteLine(TS_MESSAGE, wxS("Tracing output set to ") + OnOff(on));
  return 0;
}

int TraceSystem::SetVerboseMode(bool on) {
  State& s = *m_state;
  wxCriticalSectionLocker guard(s.lock);
  if (!IsRunning()) return NotInitialized();
  FlushWxRecords();
  SetVerboseFlag(on);
  WriteLine(TS_MESSAGE, wxS("Verbose output set to ") + OnOff(s.verbose.load()));
  return 0;
}

int TraceSystem::EnableLogOutput(bool enable) {
  State& s = *m_state;
  wxCriticalSectionLocker guard(s.lock);
  if (!IsRunning()) return NotInitialized();
  FlushWxRecords();
  if (!enable) {
    if (s.paused.load()) {
      // Not written: output is paused.
      WriteLine(TS_ERROR, wxS("Unable to pause log output (already paused?)"));
      return TS_INVALIDSTATE;
    }
    WriteLine(TS_MESSAGE, wxS("All log output has been paused"));
    std::unique_lock<std::shared_mutex> alone(s.fileLock);
    s.paused.store(true);
    return 0;
  }
  if (!s.paused.load()) {
    WriteLine(TS_ERROR, wxS("Unable to enable log output (already enabled?)"));
    return TS_INVALIDSTATE;
  }
  s.paused.store(false);
  WriteLine(TS_MESSAGE, wxS("Log output has been reenabled"));
  return 0;
}

int TraceSystem::MethodEntry(unsigned long threadId, const wxString& sourceFile,
                             const wxString& function, unsigned int line) {
  State& s = *m_state;
  wxCriticalSectionLocker guard(s.lock);
  if (!IsRunning()) return NotInitialized();
  if (s.tracing.load()) LogMessage(threadId, sourceFile, function, line, TS_TRACE, wxS("Entry point"));
  s.stacks[threadId].push_back(function);
  return 0;
}

int TraceSystem::LogMessage(unsigned long threadId, const wxString& sourceFile,
                            const wxString& function, unsigned int line, ETSMsgTypes level,
                            const wxString& text) {
  // A line the level drops costs no conversion of its source tag.
  if (!IsRunning()) return NotInitialized();
  if (level != TS_FATALERROR && !IsWritten(level)) return 0;
  return LogMessageUtf8(threadId, tracelog::Utf8Of(sourceFile), tracelog::Utf8Of(function), line,
                        level, text);
}

int TraceSystem::LogMessageUtf8(unsigned long threadId, std::string_view sourceFile,
                                std::string_view function, unsigned int line, ETSMsgTypes level,
                                const wxString& text) {
  if (!IsRunning()) return NotInitialized();
  if (level != TS_FATALERROR && !IsWritten(level)) return 0;
  // Both halves turn into UTF-8 before the lock: the write under it is one
  // call.
  const std::string source = tracelog::SourcePrefixUtf8(threadId, sourceFile, function, line);
  if (level == TS_FATALERROR) {
    wxCriticalSectionLocker guard(m_state->lock);
    if (!IsRunning()) return NotInitialized();
    WriteFatalAndAbort(wxString::FromUTF8(source), text);
  }
  const std::string body = tracelog::Utf8Of(text);
  return WriteLine(level, {source, ": ", body});
}

bool TraceSystem::Writes(ETSMsgTypes level) const {
  return IsRunning() && (level == TS_FATALERROR || IsWritten(level));
}

int TraceSystem::LogText(ETSMsgTypes level, const wxString& text) {
  if (!IsRunning()) return NotInitialized();
  return WriteLine(level, text);
}

int TraceSystem::LogText(ETSMsgTypes level, const std::string& utf8) {
  // Spelled out: clang reads a bare {utf8} as this overload again.
  return LogText(level, std::initializer_list<std::string_view>{utf8});
}

int TraceSystem::LogText(ETSMsgTypes level, std::initializer_list<std::string_view> utf8) {
  if (!IsRunning()) return NotInitialized();
  return WriteLine(level, utf8);
}

int TraceSystem::MethodExit(unsigned long threadId, const wxString& sourceFile,
                            const wxString& function, unsigned int line, int result,
                            const wxString& message) {
  State& s = *m_state;
  wxCriticalSectionLocker guard(s.lock);
  if (!IsRunning()) return NotInitialized();
  int level = TS_TRACE;
  const wxString text = ExitText(result, message, level);
  LogMessage(threadId, sourceFile, function, line, static_cast<ETSMsgTypes>(level), text);

  // Names pushed by callees that never exited are discarded with it.
  const auto found = s.stacks.find(threadId);
  if (found == s.stacks.end()) return 0;
  std::vector<wxString>& stack = found->second;
  while (!stack.empty()) {
    const wxString popped = stack.back();
    stack.pop_back();
    if (popped == function) break;
  }
  if (stack.empty()) s.stacks.erase(found);
  return 0;
}

int TraceSystem::GetStackString(wxString& out) {
  State& s = *m_state;
  wxCriticalSectionLocker guard(s.lock);
  if (!IsRunning()) return NotInitialized();
  out.clear();
  for (const auto& [threadId, stack] : s.stacks) {
    out << wxS("\tThread id ") << threadId << wxS(" stack:");
    for (auto name = stack.rbegin(); name != stack.rend(); ++name) out << wxS("\n\t\t") << *name;
    out << wxS("\n");
  }
  return 0;
}

int TraceSystem::LogStackString() {
  wxCriticalSectionLocker guard(m_state->lock);
  if (!IsRunning()) return NotInitialized();
  wxString dump;
  if (GetStackString(dump) >= 0) WriteLine(TS_MESSAGE, wxS("Current stack status:\n") + dump);
  return 0;
}
