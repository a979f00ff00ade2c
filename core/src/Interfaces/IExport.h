#pragma once

#include <optional>
#include <string>

#include "Dispatcher/MessageReceiver.h"

// Receiver 24000: the last stage of the export action. Writes the export
// folder (chosen folder + "/" + layout name + "_exported") and asks the
// platform for the folder chooser, the help window and the result window.
// It never continues or drops the pending action itself: the chooser does.
// Every message id is bound to its virtual operation.
class IExport : public MessageReceiver {
 public:
  // The texts of the export help, shared by the base body and the
  // platform's help window.
  static const char* const kHelpHeading;
  static const char* const kHelpMessage;
  static const char* const kHelpLinkText;
  static const char* const kHelpUrl;

  explicit IExport(DispatcherManager* router);

  virtual std::string ExportFiles(const std::string& request);                  // 24100
  virtual std::string CheckExportExists(const std::string& request);            // 24101
  virtual std::string ExportSelectDirExportDialog(const std::string& request);  // 24102
  virtual std::string ExportShowHelpDialog(const std::string& request);         // 24103
  virtual void showExportDirDialog() = 0;
  virtual void showSuccessExport(const std::string& path) = 0;
  virtual std::string ShowExportDialog(const std::string& request) = 0;  // 24104

 protected:
  ~IExport() = default;

  // The project's layout name (10100's "layout_name").
  std::string LayoutName() const;

 private:
  // The layout name when it may name the export folder; otherwise nothing,
  // after the user was told to change it.
  std::optional<std::string> UsableLayoutName() const;
  // True, once the user is told, when the chosen folder lies inside the
  // program's working folder (links resolved).
  bool RefuseWorkingFolder(const std::string& folder, const std::string& working) const;
  // Writes the export into a fresh sibling of the export folder and puts
  // it in the export folder's place only once it holds the page; false
  // when nothing changed.
  bool WriteExport(const std::string& folder, const std::string& layout,
                   const std::string& exportFolder);
  // The page's menu code with the export folder, shown in the result window.
  void ShowResult(const std::string& exportFolder);
};
