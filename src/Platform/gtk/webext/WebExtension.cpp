// Loaded by WebKit into each web process of the editor's view: connects the
// process to the application's bridge socket and gives trusted documents
// the nativeApp object.

#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Platform/gtk/webext/PageBridge.h"

namespace gf::webext {
namespace {

struct Settings {
  std::string socketPath;
  std::string token;
};

// The entry point fills this before it connects the signals, since bridgeFor reads both texts when
// it creates a bridge.
Settings& settings() {
  static Settings value;
  return value;
}

// Owns the bridges by page id; erasing an entry destroys the bridge with its main loop sources.
std::map<std::uint64_t, std::unique_ptr<PageBridge>>& bridges() {
  static std::map<std::uint64_t, std::unique_ptr<PageBridge>> value;
  return value;
}

// Creates the bridge on first use, whichever signal comes first, and returns the same one
// afterwards.
PageBridge& bridgeFor(WebKitWebPage* page) {
  const std::uint64_t id = webkit_web_page_get_id(page);
  auto& slot = bridges()[id];
  if (!slot) {
    slot = std::make_unique<PageBridge>(id, settings().socketPath, settings().token);
    // The id itself travels in the pointer argument, so there is nothing to free. The entry is
    // erased when the page object is disposed of.
    g_object_weak_ref(
        G_OBJECT(page),
        [](gpointer pageId, GObject*) {
          bridges().erase(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pageId)));
        },
        reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(id)));
  }
  return *slot;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) { bridgeFor(page); }

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer) {
  bridgeFor(page).WindowObjectCleared(world, frame);
}

}  // namespace

// The map keeps ownership; null means the page has gone.
PageBridge* FindPageBridge(std::uint64_t pageId) {
  const auto found = bridges().find(pageId);
  return found == bridges().end() ? nullptr : found->second.get();
}

}  // namespace gf::webext

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* userData) {
  const gchar* socketPath = nullptr;
  const gchar* token = nullptr;
  auto* data = const_cast<GVariant*>(userData);
  // Without a pair of texts no signal is connected, so pages in this process get no nativeApp.
  if (data == nullptr || !g_variant_is_of_type(data, G_VARIANT_TYPE("(ss)"))) return;
  // "&s" only borrows the texts from the variant; the assignments below copy them.
  g_variant_get(data, "(&s&s)", &socketPath, &token);
  gf::webext::settings().socketPath = socketPath;
  gf::webext::settings().token = token;
  g_signal_connect(extension, "page-created", G_CALLBACK(gf::webext::onPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(gf::webext::onWindowObjectCleared), nullptr);
}
