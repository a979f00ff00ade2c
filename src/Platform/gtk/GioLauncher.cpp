/*
 * Starts desktop applications through GIO and lists the installed web browsers. OpenFile and
 * OpenUrl turn away empty input first, then either let GIO pick the default handler for a URI or,
 * for a named application, look up its desktop entry and launch that with the file. A failed
 * launch passes its message from ErrorSlot to the caller's reason. GIO's objects, lists and errors
 * are held by small owners, so early returns release them too.
 */
#include "Platform/gtk/GioLauncher.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>
#include <set>

#include "Platform/gtk/GlibText.h"

namespace gf::platform::gtk {
namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

// Owns a list of applications and the references it holds.
struct AppListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using AppList = std::unique_ptr<GList, AppListFree>;

// Owns the error a GIO call may set.
class ErrorSlot {
 public:
  ErrorSlot() = default;
  ~ErrorSlot() {
    if (error_ != nullptr) g_error_free(error_);
  }
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  // GIO expects the slot to be null when a call starts, so use a fresh ErrorSlot for each call.
  GError** out() { return &error_; }
  // Hands GIO's message to reason (when asked for); always false.
  bool fail(std::string* reason) const {
    if (reason != nullptr)
      *reason = error_ != nullptr ? error_->message : "The desktop gave no reason.";
    return false;
  }

 private:
  GError* error_ = nullptr;
};

// The name must not be empty, since front() needs a character; OpenFile handles the empty case
// before calling. A leading "/" means a file path. Otherwise the id is tried as given and then
// with the suffix: "foo" is looked up as "foo", then as "foo.desktop". The result is null when no
// entry loads.
ObjectPtr<GAppInfo> applicationNamed(const std::string& app) {
  GDesktopAppInfo* info = nullptr;
  if (app.front() == '/') {
    info = g_desktop_app_info_new_from_filename(app.c_str());
  } else {
    info = g_desktop_app_info_new(app.c_str());
    if (info == nullptr && !g_str_has_suffix(app.c_str(), ".desktop"))
      info = g_desktop_app_info_new((app + ".desktop").c_str());
  }
  return ObjectPtr<GAppInfo>(info != nullptr ? G_APP_INFO(info) : nullptr);
}

std::set<std::string> desktopIdsFor(const char* contentType) {
  std::set<std::string> ids;
  const AppList apps(g_app_info_get_all_for_type(contentType));
  for (GList* item = apps.get(); item != nullptr; item = item->next) {
    const char* id = g_app_info_get_id(G_APP_INFO(item->data));
    if (id != nullptr) ids.insert(id);
  }
  return ids;
}

bool inCategory(GDesktopAppInfo* info, const std::string& category) {
  const char* categories = g_desktop_app_info_get_categories(info);
  if (categories == nullptr) return false;
  // Semicolons at both ends let whole entries match wherever they stand: "Network;WebBrowser;"
  // becomes ";Network;WebBrowser;;", which contains ";WebBrowser;", while "WebBrowserExtra" does
  // not match.
  const std::string list = std::string(";") + categories + ";";
  return list.find(";" + category + ";") != std::string::npos;
}

std::string iconText(GAppInfo* app) {
  GIcon* icon = g_app_info_get_icon(app);
  if (icon == nullptr) return {};
  // GIO returns null for an icon that has no text form; the caller then gets an empty string.
  const CharPtr text(g_icon_to_string(icon));
  return text ? text.get() : "";
}

bool launchDefaultFor(const char* uri, std::string* reason) {
  ErrorSlot error;
  if (g_app_info_launch_default_for_uri(uri, nullptr, error.out()) != FALSE) return true;
  return error.fail(reason);
}

bool refuse(std::string* reason, const std::string& why) {
  if (reason != nullptr) *reason = why;
  return false;
}

}  // namespace

bool GioLauncher::OpenFile(const std::string& path, const std::string& app,
                           std::string* reason) const {
  if (path.empty()) return refuse(reason, "No file was named.");
  const ObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  if (app.empty()) {
    const CharPtr uri(g_file_get_uri(file.get()));
    return launchDefaultFor(uri.get(), reason);
  }
  // GIO also refuses an entry whose program is not installed.
  const ObjectPtr<GAppInfo> application = applicationNamed(app);
  if (!application)
    return refuse(reason, "The application \u201c" + app + "\u201d is not installed.");
  // A one-element list on the stack, zeroed so that both its links are null. It only borrows the
  // file, which the ObjectPtr above keeps alive through the launch, so it must not be freed as a
  // GList.
  GList files{};
  files.data = file.get();
  ErrorSlot error;
  if (g_app_info_launch(application.get(), &files, nullptr, error.out()) != FALSE) return true;
  return error.fail(reason);
}

bool GioLauncher::OpenUrl(const std::string& url, std::string* reason) const {
  if (url.empty()) return refuse(reason, "No address was named.");
  return launchDefaultFor(url.c_str(), reason);
}

std::vector<BrowserInfo> GioLauncher::ListBrowsers() const {
  const std::set<std::string> htmlViewers = desktopIdsFor("text/html");
  std::vector<BrowserInfo> browsers;
  const AppList handlers(g_app_info_get_all_for_type("x-scheme-handler/https"));
  for (GList* item = handlers.get(); item != nullptr; item = item->next) {
    GAppInfo* app = G_APP_INFO(item->data);
    if (!G_IS_DESKTOP_APP_INFO(app)) continue;
    GDesktopAppInfo* desktop = G_DESKTOP_APP_INFO(app);
    const char* id = g_app_info_get_id(app);
    const char* file = g_desktop_app_info_get_filename(desktop);
    // The id ties the two handler lists together, and without a file name OpenFile could not be
    // given this browser later.
    if (id == nullptr || file == nullptr || htmlViewers.count(id) == 0) continue;
    if (!inCategory(desktop, "WebBrowser")) continue;
    const char* name = g_app_info_get_name(app);
    browsers.push_back(BrowserInfo{name != nullptr ? name : id, iconText(app), "0.0.0", file});
  }
  return browsers;
}

}  // namespace gf::platform::gtk
