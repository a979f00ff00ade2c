#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Interfaces/IExport.h"
#include "Platform/Toolkit.h"

// The export receiver on the toolkit: the folder chooser with its
// overwrite question over it, the result window ("export_result": "head",
// "menu", "path"; buttons "copy_head", "copy_menu", "open_folder",
// "help"), the help window ("export_help": "heading", "message"; button
// "close") and the success window ("export_success": "path"; buttons
// "open_folder", "help").
class Export final : public IExport {
 public:
  static const char* const kResultWindow;
  static const char* const kHelpWindow;
  static const char* const kSuccessWindow;

  Export(gf::platform::Toolkit& toolkit, DispatcherManager* router);
  ~Export();
  Export(const Export&) = delete;
  Export& operator=(const Export&) = delete;

  std::string ExportShowHelpDialog(const std::string& request) override;  // 24103
  void showExportDirDialog() override;
  void showSuccessExport(const std::string& path) override;
  std::string ShowExportDialog(const std::string& request) override;  // 24104

  // The text for the page's head that links the exported stylesheet. The
  // layout name enters the link percent-encoded, as in the exported page:
  // a quote would end the attribute, "#" or "?" the path, and "%" would
  // start an escape.
  static std::string HeadSnippet(const std::string& layoutName);

 private:
  void ShowFolderPanel();
  void CheckFolder(const std::string& folder, std::function<void(bool)> decide);
  void OnFolderChosen(const gf::platform::DialogAnswer& answer);
  void AskOverwrite(std::function<void(bool)> decide);
  void OnResultWindow(const gf::platform::WindowEvent& event);
  void OnSuccessWindow(const gf::platform::WindowEvent& event);
  // 13100 with the path the window shows.
  void OpenFolder(const std::string& window) const;
  // Wraps a dialog answer so it is dropped once this receiver is gone.
  gf::platform::DialogCallback Guarded(void (Export::*handler)(const gf::platform::DialogAnswer&));

  gf::platform::Toolkit& toolkit_;
  std::shared_ptr<bool> alive_;
};
