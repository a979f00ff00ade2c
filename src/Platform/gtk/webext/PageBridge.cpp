/*
 * Runs in a web process and joins one page to the application over a Unix socket. The constructor
 * connects, says hello and hooks the channel into the GLib main loop. When a frame gets a new
 * window object, the application is first asked about its address, and only a yes lets the builder
 * script put nativeApp there. Calls made by the page pass through rawCall to CallNative and wait
 * for the reply. Calls from the application come in through Serve and reach the page's
 * messageReceiver by way of CallPage.
 */
#include "Platform/gtk/webext/PageBridge.h"

#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/bridge/BridgeMethods.h"

namespace gf::webext {
namespace {

// Builds nativeApp around one native function raw(name, text), and the
// entry the application calls. Arguments that are not strings read as "";
// lone surrogates are made well-formed first, as they would cut the text.
// The page's own dialogs would need the application while it may be
// waiting for the page, so they are reported and skipped.
const char* const kBuilder = R"JS((function (raw, names, noArgument) {
  'use strict';
  function text(value) {
    if (typeof value !== 'string') return '';
    return typeof value.toWellFormed === 'function' ? value.toWellFormed() : value;
  }
  var app = {};
  names.forEach(function (name) {
    app[name] = noArgument.indexOf(name) >= 0
        ? function () { return raw(name, ''); }
        : function (value) { return raw(name, text(value)); };
  });
  var answers = {alert: undefined, confirm: false, prompt: null, open: null, print: undefined};
  Object.keys(answers).forEach(function (name) {
    window[name] = function () { raw('#page-dialog', name); return answers[name]; };
  });
  function entry(request) {
    if (typeof messageReceiver !== 'function') return undefined;
    var result = messageReceiver(request);
    return typeof result === 'string' ? text(result) : undefined;
  }
  return [app, entry];
}))JS";

// Escapes quotes and backslashes only, so the text must hold no control characters. The callers
// here pass method names from the bridge table.
std::string jsonString(const char* text) {
  std::string out = "\"";
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '"' || *c == '\\') out.push_back('\\');
    out.push_back(*c);
  }
  return out + "\"";
}

// Builds a JSON array for the builder script: true gives only the methods without an argument,
// false the whole table. The list starts as "[", one character long, so the size test puts a comma
// only after a first name has been written.
std::string methodNames(bool withoutArgumentOnly) {
  std::string list = "[";
  for (std::size_t i = 0; i < bridge::kBridgeMethodCount; ++i) {
    const auto& method = bridge::kBridgeMethods[i];
    if (withoutArgumentOnly && method.takesArgument) continue;
    if (list.size() > 1) list += ",";
    list += jsonString(method.name);
  }
  return list + "]";
}

// Null and values that are not strings give "". The length comes from the GBytes, so a NUL inside
// the text does not cut it short.
std::string bytesOf(JSCValue* value) {
  if (value == nullptr || !jsc_value_is_string(value)) return {};
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data != nullptr ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

// The caller owns the returned reference. Bytes with a length are used instead of a C string so
// that a NUL in the text survives; g_bytes_new copies them, so the text may go afterwards.
JSCValue* stringValue(JSCContext* context, const std::string& text) {
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  return value;
}

// Returns a connected descriptor that the caller owns, or -1. The copy takes size() + 1 bytes for
// the closing NUL, so a path exactly as long as sun_path is already refused.
int connectTo(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The native half of nativeApp: user data is the page id.
JSCValue* rawCall(JSCValue* name, JSCValue* text, gpointer data);

}  // namespace

PageBridge* FindPageBridge(std::uint64_t pageId);

// After a failed connection or hello it returns early: no handler is set, and watch_ and idle_
// stay 0, which the destructor reads as nothing to remove.
PageBridge::PageBridge(std::uint64_t pageId, const std::string& socketPath,
                       const std::string& token)
    : pageId_(pageId), channel_(std::make_unique<bridge::BridgeChannel>(connectTo(socketPath))) {
  if (!channel_->IsOpen() || !channel_->SendHello(token, std::to_string(pageId))) {
    std::fprintf(stderr, "Glintforge page bridge: no connection to the application\n");
    return;
  }
  channel_->SetCallHandler([this](const std::string& name, const std::string& body) {
    return CallPage(name, body);
  });
  // Serving is put off to an idle callback instead of being done inside the handler. A non-zero
  // idle_ means one is already queued, so several notices in a row lead to a single Serve.
  channel_->SetBufferedHandler([this] {
    if (idle_ != 0) return;
    idle_ = g_idle_add(
        [](gpointer self) -> gboolean {
          auto* bridge = static_cast<PageBridge*>(self);
          // Cleared before Serve, so a notice that arrives while serving can queue a new idle
          // source.
          bridge->idle_ = 0;
          bridge->Serve();
          return G_SOURCE_REMOVE;
        },
        this);
  });
  // Hang-up and error are watched as well as input, so Serve also runs when the application's end
  // goes away.
  watch_ = g_unix_fd_add(
      channel_->Fd(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](gint, GIOCondition, gpointer self) -> gboolean {
        auto* bridge = static_cast<PageBridge*>(self);
        bridge->Serve();
        if (bridge->channel_->IsOpen()) return G_SOURCE_CONTINUE;
        // Returning G_SOURCE_REMOVE destroys the source; a kept id would make the destructor
        // remove a source that no longer exists.
        bridge->watch_ = 0;
        return G_SOURCE_REMOVE;
      },
      this);
}

// Both sources hold a bare pointer to this object, so they must be removed before it goes.
PageBridge::~PageBridge() {
  if (watch_ != 0) g_source_remove(watch_);
  if (idle_ != 0) g_source_remove(idle_);
  DropPageEntry();
}

void PageBridge::Serve() { channel_->ServeAvailable(); }

void PageBridge::DropPageEntry() {
  if (pageEntry_ != nullptr) g_object_unref(pageEntry_);
  pageEntry_ = nullptr;
}

// Blocks until the application answers. Only an Ok status with exactly "1" is a yes; a missing
// address, a closed channel or a failed call is a no.
bool PageBridge::Trusts(const char* uri) {
  if (uri == nullptr || !channel_->IsOpen()) return false;
  const auto result = channel_->Call(bridge::kTrustCall, uri, std::nullopt);
  return result.status == bridge::BridgeChannel::Status::Ok && result.text == "1";
}

void PageBridge::WindowObjectCleared(WebKitScriptWorld* world, WebKitFrame* frame) {
  const bool mainFrame = webkit_frame_is_main_frame(frame) != FALSE;
  // The old entry belongs to the document being replaced. It goes before the trust question, so an
  // untrusted new document leaves nothing for CallPage to call. A subframe leaves it alone.
  if (mainFrame) DropPageEntry();
  if (!Trusts(webkit_frame_get_uri(frame))) return;

  // This reference and those created below are owned here and released at the end; nativeApp lives
  // on because the page's context holds it.
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* builder = jsc_context_evaluate(context, kBuilder, -1);
  // The function owns its own heap copy of the page id, freed by the destroy callback, and holds
  // no pointer to this bridge.
  JSCValue* raw = jsc_value_new_function(
      context, "raw", G_CALLBACK(rawCall), new std::uint64_t(pageId_),
      [](gpointer id) { delete static_cast<std::uint64_t*>(id); }, JSC_TYPE_VALUE, 2,
      JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  const std::string names = methodNames(false);
  const std::string noArgument = methodNames(true);
  JSCValue* nameList = jsc_value_new_from_json(context, names.c_str());
  JSCValue* noArgumentList = jsc_value_new_from_json(context, noArgument.c_str());
  JSCValue* built = jsc_value_function_call(builder, JSC_TYPE_VALUE, raw, JSC_TYPE_VALUE,
                                            nameList, JSC_TYPE_VALUE, noArgumentList, G_TYPE_NONE);
  // A builder that threw or gave no array installs nothing, and its exception is cleared so that
  // it does not linger in the page's context.
  if (jsc_context_get_exception(context) == nullptr && jsc_value_is_array(built)) {
    JSCValue* app = jsc_value_object_get_property_at_index(built, 0);
    jsc_context_set_value(context, "nativeApp", app);
    g_object_unref(app);
    // Trusted subframes get nativeApp too, but only the main frame's entry is kept, so the
    // application's calls reach that document alone.
    if (mainFrame) pageEntry_ = jsc_value_object_get_property_at_index(built, 1);
  } else {
    jsc_context_clear_exception(context);
  }
  g_object_unref(built);
  g_object_unref(noArgumentList);
  g_object_unref(nameList);
  g_object_unref(raw);
  g_object_unref(builder);
  g_object_unref(context);
}

// The first member of the answer tells success. It is false for another call name, without a
// trusted main document, after an exception and for a result that is not a string; an empty string
// still counts as success.
bridge::BridgeChannel::Answer PageBridge::CallPage(const std::string& name,
                                                   const std::string& body) {
  if (name != bridge::kMessageReceiverCall || pageEntry_ == nullptr) return {false, {}};
  JSCContext* context = jsc_value_get_context(pageEntry_);
  JSCValue* request = stringValue(context, body);
  // Keep the entry alive even if the page navigates while it runs.
  JSCValue* entry = JSC_VALUE(g_object_ref(pageEntry_));
  JSCValue* result = jsc_value_function_call(entry, JSC_TYPE_VALUE, request, G_TYPE_NONE);
  bridge::BridgeChannel::Answer answer{false, {}};
  if (jsc_context_get_exception(context) != nullptr) {
    jsc_context_clear_exception(context);
  } else if (result != nullptr && jsc_value_is_string(result)) {
    answer = {true, bytesOf(result)};
  }
  if (result != nullptr) g_object_unref(result);
  g_object_unref(entry);
  g_object_unref(request);
  return answer;
}

// A name outside the method table is not sent, except the dialog notice, and yields undefined.
// When the call fails the reply stays empty, so a Number method gives 0 and a text method "".
JSCValue* PageBridge::CallNative(JSCContext* context, const std::string& method,
                                 const std::string& text) {
  const bridge::BridgeMethod* known = bridge::FindBridgeMethod(method);
  const bool dialog = method == bridge::kPageDialogCall;
  std::string reply;
  if ((known != nullptr || dialog) && channel_->IsOpen()) {
    auto result = channel_->Call(method, text, std::nullopt);
    if (result.status == bridge::BridgeChannel::Status::Ok) reply = std::move(result.text);
  }
  if (known == nullptr || known->result == bridge::ResultKind::Nothing)
    return jsc_value_new_undefined(context);
  if (known->result == bridge::ResultKind::Number)
    return jsc_value_new_number(context, std::strtod(reply.c_str(), nullptr));
  return stringValue(context, reply);
}

namespace {

// The bridge is looked up by id on each call because a script can still hold this function after
// the page's bridge was erased; it then gets undefined.
JSCValue* rawCall(JSCValue* name, JSCValue* text, gpointer data) {
  JSCContext* context = jsc_context_get_current();
  PageBridge* bridge = FindPageBridge(*static_cast<std::uint64_t*>(data));
  if (bridge == nullptr) return jsc_value_new_undefined(context);
  return bridge->CallNative(context, bytesOf(name), bytesOf(text));
}

}  // namespace

}  // namespace gf::webext
