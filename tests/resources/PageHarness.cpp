/*
 * Drives the editor page in a WebKit view inside a GTK window and lets tests read from it, call
 * into it and act on it as a user would. load() creates the view and has to come before anything
 * that evaluates script; values, messages and conditions all pass through run(), which returns
 * text. Pointer actions turn a selector into screen coordinates with screenPoint() and, like the
 * keyboard ones, hand them to an external tool through runTool(), which needs the on-screen
 * window. Waiting is done by turning the default GLib main loop, so the page keeps running while a
 * method blocks its caller.
 */
#include "PageHarness.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <sstream>

#include <signal.h>
#include <unistd.h>

#include "EditorScripts.h"
#include "Pointer.h"
#include "ResourceFiles.h"
#include "TestTime.h"

namespace gf::test {

namespace {

// How long a load, an evaluation or a condition may take on this machine.
guint limitMs() { return static_cast<guint>(scaled(std::chrono::seconds(20)).count()); }

// The search resumes after the inserted text, so a replacement that contains the marker is not
// expanded again: "a" to "aa" in "ba" gives "baa" and stops. The marker must not be empty, as that
// matches everywhere.
std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

// An empty indentation puts the JSON on one line, and a string value comes out quoted and escaped,
// which lets callers paste it into script as a literal.
std::string compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// Runs the main loop until done or the time limit passes.
bool iterateUntil(const bool& done) {
  // The timer does more than set the flag: it also wakes the blocking iteration below when nothing
  // else happens in the loop.
  bool expired = false;
  const guint timer = g_timeout_add(limitMs(), [](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &expired);
  while (!done && !expired) g_main_context_iteration(nullptr, TRUE);
  // An expired timer has already removed itself. A pending one must go, because it points at a
  // local of this call.
  if (!expired) g_source_remove(timer);
  return done;
}

// Filled by evaluated() while run() turns the main loop. An empty error means the script
// succeeded.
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

// The page has no view until load(). Without a screen the window is rendered offscreen, and
// xdotool() then refuses every action.
PageHarness::PageHarness(std::string working, std::string resources, bool onScreen)
    : working_(std::move(working)), resources_(std::move(resources)), onScreen_(onScreen) {
  window_ = onScreen ? gtk_window_new(GTK_WINDOW_TOPLEVEL) : gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window_), 1024, 700);
  if (onScreen) gtk_window_move(GTK_WINDOW(window_), 0, 0);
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
  // Each load starts with a new view and content manager, so neither page state nor the injected
  // script of an earlier load carries over.
  if (view_) gtk_widget_destroy(GTK_WIDGET(view_));
  Json::Value seed;
  seed["working"] = working_;
  seed["resources"] = resources_;
  seed["files"] = files;
  // The seed is assigned ahead of the stub's text in the same script, so it is already set when
  // the stub's code runs.
  const std::string stub = "window.__gfSeed = " + compact(seed) + ";\n" +
                           readBytes(std::string(GF_SOURCE_DIR) + "/tests/resources/nativeAppStub.js");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Document start puts the stub in place before any of the page's own scripts run.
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
  // Relative addresses in the page resolve against this folder, and the trailing slash keeps
  // "editor" as part of the base. The path has to be absolute to become a URI.
  char* base = g_filename_to_uri((working_ + "/editor/").c_str(), nullptr, nullptr);
  webkit_web_view_load_html(view_, assembledPage().c_str(), base);
  g_free(base);
  const bool loaded = iterateUntil(finished);
  // The handler writes to a local, so it must not outlive this call. WebKit also reports a failed
  // load as finished, which is why the page's own started flag is checked next.
  g_signal_handler_disconnect(view_, handler);
  // jQuery runs its ready handlers from a timer, possibly after the load.
  return loaded && waitFor("window.GF && GF.started === true");
}

// Polls about every 50 ms. A condition that throws yields "<error: ...>" from run(), which counts
// as not yet true, so it may name objects that don't exist yet. The deadline is in microseconds,
// hence the factor 1000, and is checked only between tries.
bool PageHarness::waitFor(const std::string& condition) {
  const gint64 deadline = g_get_monotonic_time() + gint64{limitMs()} * 1000;
  while (g_get_monotonic_time() < deadline) {
    if (run("String(!!(" + condition + "))") == "true") return true;
    pause(50);
  }
  return false;
}

void PageHarness::pause(unsigned int ms) {
  bool tick = false;
  g_timeout_add(ms, [](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &tick);
  iterateUntil(tick);
}

// Failures come back as text in angle brackets rather than as a separate status, so callers
// compare or parse the result to notice them.
std::string PageHarness::run(const std::string& script) {
  Evaluation evaluation;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, evaluated, &evaluation);
  if (!iterateUntil(evaluation.done)) return "<timeout>";
  return evaluation.error.empty() ? evaluation.result : "<error: " + evaluation.error + ">";
}

// Text that doesn't parse is returned as a JSON string. That covers "<timeout>", errors, and
// "undefined", which is what stringify gives for an undefined expression.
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
  // The inner compact() makes the JSON text, the outer one a script literal of it: {"a":1} becomes
  // "{\"a\":1}". The receiver thus gets a string, and its answer is parsed as JSON text too.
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

// True only if the tool starts, ends within the limit and exits with status 0. The first argument
// is the program's path, as PATH is not searched. Standard output is appended to out when one is
// given.
bool PageHarness::runTool(std::vector<std::string> arguments, std::string* out) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  GPid pid = 0;
  gint outFd = -1;
  GError* error = nullptr;
  // Leaving the child unreaped is what lets the child watch below collect its exit status.
  if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                                nullptr, out ? &outFd : nullptr, nullptr, &error)) {
    g_error_free(error);
    return false;
  }
  // The page goes on answering (and handling input) while the tool runs.
  struct Run {
    // Exit and end of output arrive as separate events in either order, so both are awaited, or
    // the last output could be lost. With no pipe there is nothing to close, so closed starts
    // true.
    bool ended = false;
    bool closed = true;
    int status = -1;
    std::string* out = nullptr;
  } run;
  run.out = out;
  g_child_watch_add(pid, [](GPid child, gint status, gpointer data) {
    auto* state = static_cast<Run*>(data);
    state->status = status;
    state->ended = true;
    g_spawn_close_pid(child);
  }, &run);
  if (out) {
    run.closed = false;
    GIOChannel* channel = g_io_channel_unix_new(outFd);
    g_io_channel_set_close_on_unref(channel, TRUE);
    g_io_add_watch(channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                   [](GIOChannel* source, GIOCondition, gpointer data) -> gboolean {
      auto* state = static_cast<Run*>(data);
      char buffer[4096];
      // Reads at most 4096 bytes per wakeup, so 10000 bytes take at least three. Zero or an error
      // ends the watch.
      const ssize_t got = read(g_io_channel_unix_get_fd(source), buffer, sizeof buffer);
      if (got > 0) {
        state->out->append(buffer, static_cast<std::size_t>(got));
        return G_SOURCE_CONTINUE;
      }
      state->closed = true;
      return G_SOURCE_REMOVE;
    }, &run);
    // The watch holds its own reference, so the descriptor is closed when the watch goes.
    g_io_channel_unref(channel);
  }
  bool expired = false;
  const guint timer = g_timeout_add(limitMs(), [](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &expired);
  while (!(run.ended && run.closed) && !expired) g_main_context_iteration(nullptr, TRUE);
  if (expired) {
    // The watches point at this frame: end the tool and let them finish.
    kill(pid, SIGKILL);
    while (!(run.ended && run.closed)) g_main_context_iteration(nullptr, TRUE);
    return false;
  }
  g_source_remove(timer);
  const bool done = run.ended && run.closed;
  return done && g_spawn_check_wait_status(run.status, nullptr);
}

bool PageHarness::xdotool(std::vector<std::string> arguments) {
  if (!onScreen_) return false;
  arguments.insert(arguments.begin(), "/usr/bin/xdotool");
  return runTool(std::move(arguments));
}

void PageHarness::resize(int width, int height) {
  // The default size matters only for a window not yet shown; the resize call acts on one that is.
  // Neither waits for the new size to take effect.
  gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
  gtk_window_resize(GTK_WINDOW(window_), width, height);
}

// Gives x, y, width and height, with the position in screen coordinates, or an empty vector while
// the window is not realized.
std::vector<int> PageHarness::windowBox() {
  GdkWindow* window = gtk_widget_get_window(window_);
  if (!window) return {};
  int x = 0, y = 0;
  gdk_window_get_origin(window, &x, &y);
  return {x, y, gdk_window_get_width(window), gdk_window_get_height(window)};
}

bool PageHarness::screenshot(const std::string& path) {
  GdkWindow* window = gtk_widget_get_window(window_);
  if (!window) return false;
  GdkPixbuf* pixels = gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window),
                                                 gdk_window_get_height(window));
  if (!pixels) return false;
  const bool saved = gdk_pixbuf_save(pixels, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixels);
  return saved;
}

// xdotool sends keys to whichever window has the focus, so this belongs before keys() and type().
// The sync option waits until the focus has actually changed.
bool PageHarness::focusWindow() {
  GdkWindow* window = gtk_widget_get_window(window_);
  if (!onScreen_ || !window) return false;
  return xdotool({"windowfocus", "--sync", std::to_string(GDK_WINDOW_XID(window))});
}

bool PageHarness::screenPoint(const std::string& selector, int& x, int& y) {
  // A click lands a moment after xdotool returns: what it shows (a panel,
  // its thumbnails) may still be on its way. Measure once the element shows
  // and stands still.
  const std::string quoted = compact(Json::Value(selector));
  if (!waitFor("$(" + quoted + ").filter(':visible').length > 0")) return false;
  // "nearest" scrolls only when the element is out of view, so measuring again doesn't itself move
  // it.
  const std::string measure =
      "(function(){ var e = $(" + quoted + ").filter(':visible')[0];"
      " if (!e) return null; e.scrollIntoView({block: 'nearest', inline: 'nearest'});"
      " var r = e.getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]; })()";
  Json::Value box = value(measure);
  const gint64 deadline = g_get_monotonic_time() + gint64{limitMs()} * 1000;
  // Stops when two measurements 50 ms apart agree. An element that vanished measures as null and
  // fails the array check below; at the deadline the last measurement is used.
  for (Json::Value again; g_get_monotonic_time() < deadline; box = again) {
    pause(50);
    again = value(measure);
    if (again == box) break;
  }
  GdkWindow* top = gtk_widget_get_window(window_);
  if (!box.isArray() || box.size() != 2 || !top) return false;
  int originX = 0, originY = 0;
  gdk_window_get_origin(top, &originX, &originY);
  int viewX = 0, viewY = 0;
  gtk_widget_translate_coordinates(GTK_WIDGET(view_), window_, 0, 0, &viewX, &viewY);
  // Window origin, the view's offset in the window and the element's centre in the page add up: 10
  // + 0 + 120 gives 130.
  x = originX + viewX + box[0].asInt();
  y = originY + viewY + box[1].asInt();
  return true;
}

bool PageHarness::click(const std::string& selector) {
  int x = 0, y = 0;
  if (!screenPoint(selector, x, y)) return false;
  return xdotool(gf::test::clickAt(x, y));
}

// Leaves the button down until release(), so a test can look at the page in between.
bool PageHarness::press(const std::string& selector) {
  int x = 0, y = 0;
  if (!screenPoint(selector, x, y)) return false;
  return xdotool(gf::test::pressAt(x, y));
}

bool PageHarness::release() { return xdotool({"mouseup", "1"}); }

// The target is in screen coordinates, unlike the selector's start. All steps go into a single
// xdotool call, with short sleeps so the page sees movement between press and release.
bool PageHarness::drag(const std::string& selector, int toX, int toY) {
  int x = 0, y = 0;
  if (!screenPoint(selector, x, y)) return false;
  std::vector<std::string> steps = gf::test::pressAt(x, y);
  constexpr int kSteps = 8;
  for (int i = 1; i <= kSteps; ++i) {
    // Multiplying before dividing makes the last step land exactly: from 100 to 130 the steps are
    // 103, 107, 111 and so on up to 130.
    steps.insert(steps.end(), {"sleep", "0.03", "mousemove", std::to_string(x + (toX - x) * i / kSteps),
                               std::to_string(y + (toY - y) * i / kSteps)});
  }
  steps.insert(steps.end(), {"sleep", "0.05", "mouseup", "1"});
  return xdotool(steps);
}

bool PageHarness::keys(const std::vector<std::string>& names) {
  std::vector<std::string> arguments{"key", "--delay", "30"};
  arguments.insert(arguments.end(), names.begin(), names.end());
  return xdotool(arguments);
}

bool PageHarness::type(const std::string& text) { return xdotool({"type", "--delay", "20", text}); }

}  // namespace gf::test
