#include "Platform/gtk/GioLauncher.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>

namespace gf::platform::gtk {
namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct CharFree {
  void operator()(gchar* text) const { g_free(text); }
};
using CharPtr = std::unique_ptr<gchar, CharFree>;

// Owns the error a GIO call may set.
class ErrorSlot {
 public:
  ErrorSlot() = default;
  ~ErrorSlot() {
    if (error_ != nullptr) g_error_free(error_);
  }
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  GError** out() { return &error_; }

 private:
  GError* error_ = nullptr;
};

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

ObjectPtr<GAppInfo> applicationNamed(const std::string& app) {
  GDesktopAppInfo* info = nullptr;
  if (app.front() == '/') {
    info = g_desktop_app_info_new_from_filename(app.c_str());
  } else {
    info = g_desktop_app_info_new(app.c_str());
    if (info == nullptr && !endsWith(app, ".desktop"))
      info = g_desktop_app_info_new((app + ".desktop").c_str());
  }
  return ObjectPtr<GAppInfo>(info != nullptr ? G_APP_INFO(info) : nullptr);
}

bool launchDefaultFor(const char* uri) {
  ErrorSlot error;
  return g_app_info_launch_default_for_uri(uri, nullptr, error.out()) != FALSE;
}

}  // namespace

bool GioLauncher::OpenFile(const std::string& path, const std::string& app) const {
  if (path.empty()) return false;
  const ObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  if (app.empty()) {
    const CharPtr uri(g_file_get_uri(file.get()));
    return launchDefaultFor(uri.get());
  }
  const ObjectPtr<GAppInfo> application = applicationNamed(app);
  if (!application) return false;
  GList files{};
  files.data = file.get();
  ErrorSlot error;
  return g_app_info_launch(application.get(), &files, nullptr, error.out()) != FALSE;
}

bool GioLauncher::OpenUrl(const std::string& url) const {
  if (url.empty()) return false;
  return launchDefaultFor(url.c_str());
}

}  // namespace gf::platform::gtk
