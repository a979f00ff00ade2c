#include "PageHarness.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <sstream>

#include "EditorScripts.h"
#include "ResourceFiles.h"

namespace gf::test {

namespace {

constexpr guint kLimitMs = 20000;

std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

std::string compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// Runs the main loop until done or the time limit passes.
bool iterateUntil(const bool& done) {
  bool expired = false;
  const guint timer = g_timeout_add(kLimitMs, [](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &expired);
  while (!done && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(timer);
  return done;
}

struct Evaluation {
  bool done = false;
  std::string result;
  std::string error;
};

void evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  auto* evaluation = static_cast<Evaluation*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) {
    char* text = jsc_value_to_string(value);
    evaluation->result = text ? text : "";
    g_free(text);
    g_object_unref(value);
  } else {
    evaluation->error = error ? error->message : "evaluation failed";
  }
  if (error) g_error_free(error);
  evaluation->done = true;
}

}  // namespace

PageHarness::PageHarness(std::string working, std::string resources)
    : working_(std::move(working)), resources_(std::move(resources)) {
  window_ = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window_), 1024, 700);
}

PageHarness::~PageHarness() {
  if (window_) gtk_widget_destroy(window_);
}

std::string PageHarness::assembledPage() const {
  std::string page = readBytes(resources_ + "/editor/index.html");
  for (std::size_t i = 0; i < gf::editorscripts::kSealedScriptCount; ++i) {
    const auto& sealed = gf::editorscripts::kSealedScripts[i];
    const std::string script = openSealed(std::string(sealed.base64, sealed.base64Length), sealed.key,
                                          sealed.clearLength);
    page = replaceAll(page, sealed.marker, "<script>" + script + "</script>");
  }
  return page;
}

bool PageHarness::load(const Json::Value& files) {
  if (view_) gtk_widget_destroy(GTK_WIDGET(view_));
  Json::Value seed;
  seed["working"] = working_;
  seed["resources"] = resources_;
  seed["files"] = files;
  const std::string stub = "window.__gfSeed = " + compact(seed) + ";\n" +
                           readBytes(std::string(GF_SOURCE_DIR) + "/tests/resources/nativeAppStub.js");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(stub.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  g_object_unref(content);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show_all(window_);

  bool finished = false;
  const gulong handler = g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
    if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
  }), &finished);
  char* base = g_filename_to_uri((working_ + "/editor/").c_str(), nullptr, nullptr);
  webkit_web_view_load_html(view_, assembledPage().c_str(), base);
  g_free(base);
  const bool loaded = iterateUntil(finished);
  g_signal_handler_disconnect(view_, handler);
  // jQuery runs its ready handlers from a timer, possibly after the load.
  return loaded && waitFor("window.GF && GF.started === true");
}

bool PageHarness::waitFor(const std::string& condition) {
  const gint64 deadline = g_get_monotonic_time() + gint64{kLimitMs} * 1000;
  while (g_get_monotonic_time() < deadline) {
    if (run("String(!!(" + condition + "))") == "true") return true;
    bool tick = false;
    g_timeout_add(50, [](gpointer flag) -> gboolean {
      *static_cast<bool*>(flag) = true;
      return G_SOURCE_REMOVE;
    }, &tick);
    iterateUntil(tick);
  }
  return false;
}

std::string PageHarness::run(const std::string& script) {
  Evaluation evaluation;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, evaluated, &evaluation);
  if (!iterateUntil(evaluation.done)) return "<timeout>";
  return evaluation.error.empty() ? evaluation.result : "<error: " + evaluation.error + ">";
}

Json::Value PageHarness::value(const std::string& expression) {
  const std::string text = run("JSON.stringify(" + expression + ")");
  Json::Value parsed;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  if (!Json::parseFromStream(builder, in, &parsed, &errors)) return Json::Value(text);
  return parsed;
}

Json::Value PageHarness::receive(const Json::Value& request) {
  const std::string text = run("window.messageReceiver(" + compact(Json::Value(compact(request))) + ")");
  Json::Value parsed;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  if (!Json::parseFromStream(builder, in, &parsed, &errors)) return Json::Value("<not JSON: " + text + ">");
  return parsed;
}

Json::Value PageHarness::callsOf(const std::string& name) {
  Json::Value found(Json::arrayValue);
  for (const auto& call : calls()) {
    if (call["name"].asString() == name) found.append(call["arg"]);
  }
  return found;
}

}  // namespace gf::test
