#pragma once

// The log window as the trace log's window target sees it. The library has
// no display of its own: a front end registers a factory that makes real
// windows (CTraceSystemLogTarget::SetLogWindowFactory). AppendText is called
// from the feeder thread under the target's window lock: an implementation
// hands the text to its UI thread without waiting for it.

#include <wx/string.h>

#include <functional>
#include <memory>

class wxWindow;

struct TraceLogWindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class ITraceLogWindow {
 public:
  virtual ~ITraceLogWindow() = default;
  virtual wxString GetText() const = 0;
  virtual void SetText(const wxString& text) = 0;
  virtual void AppendText(const wxString& text) = 0;
};

// Makes a shown window with a multi-line, fixed-pitch text area filling it.
using TraceLogWindowFactory = std::function<std::unique_ptr<ITraceLogWindow>(
    wxWindow* parent, const wxString& title, const TraceLogWindowGeometry& geometry)>;
