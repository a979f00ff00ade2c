#pragma once

// The process-wide trace log: levelled, source-tagged lines from any thread
// into one log file, a start-up block, a process-wide pause and per-thread
// method stacks for call-stack dumps.
//
// Every line is in the file (UTF-8, flushed) when the call that wrote it
// returns, whichever thread made it: the trace log writes each line to its
// own file in one call, not through wx's per-thread log buffering.

#include <wx/string.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

class wxWindow;
class TraceWxTarget;

// Message levels. The type is an int: callers may pass any value, and the
// values without a name are dropped.
enum ETSMsgTypes : int {
  TS_FATALERROR = 0,  // written, then the process ends
  TS_ERROR = 1,
  TS_WARNING = 2,
  TS_MESSAGE = 3,
  TS_VERBOSE = 5,     // written only while verbose output is on
  TS_TRACE = 7        // never written
};

// Result codes.
constexpr int TS_NOTINITIALIZED = -14998;  // called before Init or after Release
constexpr int TS_INVALIDSTATE = -14999;    // pause while paused, resume while running
// Not a result: the value MethodExit takes for a method returning nothing.
constexpr int TS_RETURNVOID = -15000;

class TraceSystem {
 public:
  // The singleton; safe to call from any thread. Its storage lives until the
  // process ends, so a caller still holding it after ReleaseInstance gets
  // TS_NOTINITIALIZED rather than freed memory.
  static TraceSystem* GetInstance();
  // Releases the singleton (when one was created) and resets it. Always 0.
  static int ReleaseInstance();
  // The primary display as the front end sees it; "0x0@0" until set.
  static void SetDisplayInfo(int width, int height, int depth);

  TraceSystem(const TraceSystem&) = delete;
  TraceSystem& operator=(const TraceSystem&) = delete;

  int Release();
  // logWindow and parent are accepted and have no effect. An empty name is
  // "Unknown"; an empty path is home + "/" + name + " log.txt". Returns 0,
  // also when the file will not open (lines then go nowhere).
  int Init(bool logWindow, wxWindow* parent, const wxString& appName,
           const wxString& logFilePath, bool minimalInfo, bool logToFile,
           bool askVerbose, bool checkKeys);
  int LogInitialInfo();
  int SetLogWindowParent(wxWindow* parent);
  int SetTraceMode(bool on);
  int SetVerboseMode(bool on);
  // false pauses all log output of the process, true resumes it.
  int EnableLogOutput(bool enable);

  int MethodEntry(unsigned long threadId, const wxString& sourceFile,
                  const wxString& function, unsigned int line);
  // One line "[tid:file:function:line]: text" of the level. The text is
  // never a format.
  int LogMessage(unsigned long threadId, const wxString& sourceFile,
                 const wxString& function, unsigned int line, ETSMsgTypes level,
                 const wxString& text);
  // The same with the source file and function in UTF-8, as the compiler
  // spells them: no wide copy of either for a line.
  int LogMessageUtf8(unsigned long threadId, std::string_view sourceFile,
                     std::string_view function, unsigned int line, ETSMsgTypes level,
                     const wxString& text);
  // Whether LogMessage would write a line of the level now: a caller may
  // skip preparing a text nobody reads.
  bool Writes(ETSMsgTypes level) const;
  // Initialised and not yet released: before and after, every message is
  // answered by a complaint on stderr.
  bool IsRunning() const;
  // One line of the level (1, 2, 3 or 5; others are dropped) without a
  // source tag. The text is never a format.
  int LogText(ETSMsgTypes level, const wxString& text);
  // The same line from UTF-8 bytes, written as they are: no conversion on
  // the way, so the caller hands valid UTF-8. Pieces are written one after
  // the other as one line, without being joined first.
  int LogText(ETSMsgTypes level, const std::string& utf8);
  int LogText(ETSMsgTypes level, std::initializer_list<std::string_view> utf8);
  int MethodExit(unsigned long threadId, const wxString& sourceFile,
                 const wxString& function, unsigned int line, int result,
                 const wxString& message);
  // Every thread's method stack, in ascending thread id.
  int GetStackString(wxString& out);
  int LogStackString();

 private:
  struct State;
  friend class TraceWxTarget;

  static TraceSystem* Storage();
  TraceSystem();
  ~TraceSystem();

  static int NotInitialized();
  bool IsWritten(int level) const;
  int WriteLine(int level, const wxString& text);
  int WriteLine(int level, std::initializer_list<std::string_view> utf8);
  [[noreturn]] void WriteFatalAndAbort(const wxString& prefix, const wxString& text);
  void SetVerboseFlag(bool on);
  void ResetToCreated();
  void AttachWxTarget();
  void DetachWxTarget();
  void ForgetWxTarget(const TraceWxTarget* target);
  void WriteSystemLines();
  void WriteDiskLine(const wxString& what, const wxString& path);

  std::unique_ptr<State> m_state;
};
