#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Toolkit.h"

class DispatcherManager;

// The native side of the page's nativeApp object: each page method becomes
// a short sequence of dispatcher messages, a dialog or a clipboard call.
// Also handles what the web view reports: loads (the template's orientation
// goes to the page), links to the web, dropped project files, Edit keys and
// problems for the log, and brings the editor back when the page's web
// process ends. Main thread only.
class MyWebViewDelegate {
 public:
  MyWebViewDelegate(gf::platform::Toolkit& toolkit, DispatcherManager* dispatcher);
  ~MyWebViewDelegate();  // stops answering the page
  MyWebViewDelegate(const MyWebViewDelegate&) = delete;
  MyWebViewDelegate& operator=(const MyWebViewDelegate&) = delete;

  // A page method by its script name; "" for a method that has no result
  // or does not exist.
  std::string HandlePageRequest(const std::string& method, const std::string& argument);
  void HandlePageEvent(const gf::platform::PageEvent& event);

  // Implemented, but not offered to the page.
  void ApplyTheme(const std::string& text);
  // The loaded page has set itself up and takes requests (Save, Export,
  // preview builds); false from a load's start or an ended web process.
  bool PageSetUp() const { return pageSetUp_; }
  // The orientation marker of the last load that found one.
  const std::string& Template() const { return strTemplate_; }

  static bool HasMethod(const std::string& method);
  // The getting-started article (also behind the Help menu's item).
  static const char* const kGettingStartedUrl;
  // The export folder the page proposes for a layout.
  static std::string ExportPathFor(const std::string& layoutName);
  static std::string OrientationScript(const std::string& marker);
  // Run in the page brought back after its process ended when the old page
  // had changes: it takes back the unsaved state the old page kept, and the
  // project stays unsaved.
  static const char* const kMarkChangedScript;
  // A process that ends again this soon after a reload is not reloaded.
  static constexpr std::chrono::seconds kReloadInterval{10};

 private:
  using Method = std::string (MyWebViewDelegate::*)(const std::string&);
  static const std::map<std::string, Method>& Methods();

  std::string Route(int receiver, int message, std::string text) const;
  std::string RouteForMember(int receiver, int message, const std::string& text,
                             const char* member) const;
  std::string WorkingFolder() const;
  std::string LayoutName() const;
  void LogError(const std::string& message) const;
  void LogWarning(const std::string& message) const;
  bool IsPicture(const std::string& path, const std::string& kind) const;

  std::string MessageDispatch(const std::string& argument);
  std::string OpenFileSelector(const std::string& argument);
  std::string DeleteFile(const std::string& argument);
  std::string ApplyTemplates(const std::string& argument);
  std::string GetListThemes(const std::string& argument);
  std::string LogMessage(const std::string& argument);
  std::string GetLinkCss(const std::string& argument);
  std::string GetLinkHtml(const std::string& argument);
  std::string IsBrowserMode(const std::string& argument);
  std::string CopyData(const std::string& argument);
  std::string OpenHelpExport(const std::string& argument);
  std::string GetPathExport(const std::string& argument);
  std::string CopyCss(const std::string& argument);
  std::string OpenExportPath(const std::string& argument);
  std::string ExportAction(const std::string& argument);
  std::string Alert(const std::string& argument);
  std::string CreateFileBackup(const std::string& argument);
  std::string RestoreBackup(const std::string& argument);
  std::string RemoveBreakPoint(const std::string& argument);
  std::string MoveBreakPoint(const std::string& argument);
  std::string DeleteFileCss(const std::string& argument);
  std::string Nothing(const std::string& argument);
  std::string CreateJsonBackup(const std::string& argument);
  std::string DeleteCss(const std::string& argument);
  std::string DeleteCssStyle(const std::string& argument);
  std::string RestoreDefaultTemplate(const std::string& argument);
  std::string GetMenuType(const std::string& argument);
  std::string OpenUrl(const std::string& argument);
  std::string LoadStyle(const std::string& argument);
  std::string DisableAction(const std::string& argument);
  std::string GetLisFileName(const std::string& argument);
  std::string SetBackgroundImage(const std::string& argument);

  void PushOrientation();
  void RelayEdit(const std::string& command);
  void OnLoadFinished();
  void OnProcessEnded(const std::string& how);
  void ShowProcessNotice(const std::string& informative);
  // A drag without file names was refused.
  void ShowPasteError();

  gf::platform::Toolkit& toolkit_;
  DispatcherManager* dispatcher_;
  std::string strTemplate_;
  // The page asked for Save since its load began (it does so at its first
  // change after a load or a save).
  bool pageChanged_ = false;
  bool pageSetUp_ = false;
  // A reload after the page's process ended, not yet finished, and whether
  // the reloaded page is to count as changed.
  bool reloading_ = false;
  bool keepChanged_ = false;
  std::optional<std::chrono::steady_clock::time_point> lastReload_;
  // True while the notice about it is open (shared with the dialog's
  // callback, which may outlive this object).
  std::shared_ptr<bool> noticeOpen_ = std::make_shared<bool>(false);
};
