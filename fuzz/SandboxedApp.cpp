/*
 * Feeds JSON lines to an application core on a scripted toolkit. HandleLine adds a script or
 * routes a message, and Settle, called after it, drains the toolkit and replaces the whole
 * application if it asked to quit. A reference taken from Core() is therefore dead after such a
 * restart.
 */
#include "SandboxedApp.h"

#include <memory>

#include <json/reader.h>
#include <json/value.h>

#include "Delegates/AppCore.h"
#include "Delegates/AppDelegate.h"
#include "Platform/scripted/ScriptedToolkit.h"

namespace gf::fuzz {

struct SandboxedApp::Parts {
  gf::platform::ScriptedToolkit toolkit;
  // Built from toolkit, so declared after it; members are destroyed in reverse, app first.
  AppDelegate app{toolkit};
  bool quit = false;
};

SandboxedApp::SandboxedApp() { Start(); }

SandboxedApp::~SandboxedApp() {
  if (parts_) parts_->app.Terminate();
}

void SandboxedApp::Start() {
  if (parts_) {
    parts_->app.Terminate();
    parts_.reset();
  }
  parts_ = std::make_unique<Parts>();
  Parts& parts = *parts_;
  // Only sets a flag: Settle restarts after Drain, not from inside the application's own call.
  parts.app.SetQuitter([&parts] { parts.quit = true; });
  parts.app.SetWindowCloser([&parts] { parts.toolkit.CloseMainWindow(); });
  parts.app.Start();
  parts.toolkit.Drain();
}

AppCore& SandboxedApp::Core() { return parts_->app.Core(); }

void SandboxedApp::HandleLine(const std::string& line) {
  Json::CharReaderBuilder builder;
  builder["failIfExtra"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value request;
  std::string why;
  try {
    if (!reader->parse(line.data(), line.data() + line.size(), &request, &why)) return;
  } catch (const std::exception&) {
    return;  // the reader's own depth limit
  }
  if (!request.isObject()) return;
  if (request.isMember("script")) {
    parts_->toolkit.AddScript(request["script"]);
    return;
  }
  // A missing key reads as null and fails isInt, so the line is dropped.
  if (!request["receiver"].isInt() || !request["message"].isInt()) return;
  std::string text = request["text"].isString() ? request["text"].asString() : std::string();
  Core().RouteMessage(request["receiver"].asInt(), request["message"].asInt(), text);
}

void SandboxedApp::Settle() {
  parts_->toolkit.Drain();
  if (parts_->quit || parts_->toolkit.TerminateRequested()) Start();
}

}  // namespace gf::fuzz
