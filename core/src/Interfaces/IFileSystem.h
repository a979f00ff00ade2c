#pragma once

#include <initializer_list>
#include <optional>
#include <string>

#include <json/value.h>

#include "Dispatcher/MessageReceiver.h"

// Receiver 13000: file and folder operations on behalf of the page, the
// controllers and the front end. Opening files and addresses and naming the
// folders of a path id belong to the platform class. Every message id is
// bound to its virtual operation, so an override runs for its message.
class IFileSystem : public MessageReceiver {
 public:
  explicit IFileSystem(DispatcherManager* router);
  virtual ~IFileSystem() = default;

  // 13100 {"path", "app"} -> {"success": true}
  virtual std::string OpenFile(const std::string& request) = 0;
  // 13101 {"url"} -> {"success": true}
  virtual std::string OpenURL(const std::string& request) = 0;
  // 13102 {"path_id"} -> {"path"}
  virtual std::string PathTo(const std::string& request) = 0;
  // 13103 {"path"} -> {"exists"}: something is there (links followed)
  virtual std::string FileExists(const std::string& request);
  // 13104 {"source", "target"} -> {"success"}: a regular file copied onto
  // target, which is replaced only once the copy is complete
  virtual std::string CopyFile(const std::string& request);
  // 13105 {"source", "target"} -> {"success"}: the folder's content copied
  // into target; files the source lacks stay
  virtual std::string CopyDir(const std::string& request);
  // 13106 {"path"} -> {"success"}: the path and everything below it
  virtual std::string RemoveDir(const std::string& request);
  // 13107 {"path"} -> {"path"}: the text without its last component
  virtual std::string DeleteLastPathComponent(const std::string& request);
  // 13108 {"path"} -> {"path"}: the last component of the text
  virtual std::string GetLastPathComponent(const std::string& request);
  // 13109 {"path"} -> {"success"}: the folder and its missing parents
  virtual std::string CreateDirectory(const std::string& request);
  // 13110 {"path"} -> {"content"}: a regular file's bytes, else ""
  virtual std::string GetFileContents(const std::string& request);
  // 13111 {"path", "content"} -> {"success"}: the file replaced as a whole
  virtual std::string SetFileContents(const std::string& request);
  // 13112 {"zipfile", "path"} -> {"success"}
  virtual std::string UnZipToFolder(const std::string& request);
  // 13113 {"zipfile", "path"} -> {"success"}
  virtual std::string ZipFolder(const std::string& request);
  // 13114 {"path"} -> {"paths"}: the folder's entries that are no folders
  virtual std::string GetDirListing(const std::string& request);
  // 13115 {"path"} -> {"path": parent}: a file, link or empty folder removed
  virtual std::string DeleteFileWithPath(const std::string& request);
  // 13116 {"path"} -> {"html"}: the theme chooser's markup
  virtual std::string GetDirListingTheme(const std::string& request);
  // 13117 {"list_breakpoint", "list_css", "states", "re_selector",
  // "google_font_css"} -> "": the preview's button stylesheet
  virtual std::string GetPathToFileCSS(const std::string& request);
  // 13118 {"content_mainmenu", ...13117's members} -> "": the preview folder
  // rebuilt with the page, the template's folders and the stylesheet
  virtual std::string GetPathToFileHtml(const std::string& request);
  // 13119 {"source", "target"} -> {"success"}: the sub-folders but the
  // style sources ("less", "sass", "MenuSlider")
  virtual std::string CopyTemplateToExport(const std::string& request);
  // 13123 {"path_file_css_layout", "path_file_css_style", "path_saved",
  // "breakpoint_removed"} -> "": the framed block cut out of each file
  virtual std::string RemoveBreakPoint(const std::string& request);
  // 13125 {"json"} -> "": the page's settings stored as sent
  virtual std::string CreateJsonBackup(const std::string& request);
  // 13120 {"content_index", "string_save", "list_width"} -> "": the
  // snapshot of the template with merged saved styles
  virtual std::string CreateBackUpSource(const std::string& request);
  // 13121 -> {"css"}: the saved styles
  virtual std::string RestoreBackUpSource(const std::string& request);
  // 13122 -> "": the edited template and the preview removed
  virtual std::string CleanCache(const std::string& request);
  // 13124 {"path_layout", "path_style", "old_style", "newname"} -> "":
  // a breakpoint's width changed in its header and markers
  virtual std::string MoveBreakPoint(const std::string& request);
  // 13126 {"str_selector", "str_property", "current_breakpoint"} -> "":
  // properties removed in the saved styles
  virtual std::string DeleteCss(const std::string& request);
  // 13127: the same in the template's style.css
  virtual std::string DeleteCssStyle(const std::string& request);
  // 13128 {"path", "separator"} -> {"result"}: file names at any depth
  virtual std::string GetListFileName(const std::string& request);
  // 13129 {"image_path"} -> plain text "/editor/users/templates/images/" +
  // file name: the image copied into the template
  virtual std::string SetBackgroundImage(const std::string& request);

 protected:
  // The working folder, asked of 13102 through the dispatcher on every use.
  // "" after one error line when the answer is empty, relative or the root
  // folder: nothing may then be built on it.
  std::string WorkingFolder() const;

  // True when every member is present as text; otherwise logs missingText
  // at error level and the handler is to reply "".
  bool HasRequired(const Json::Value& request, std::initializer_list<const char*> members,
                   const char* missingText) const;
  // True when the entry's path is UTF-8, which a JSON text can carry;
  // otherwise false after LogLeftOut.
  bool IsListable(const char* operation, const std::string& folder, const std::string& name) const;
  // One error line for an entry left out of a reply because its name is
  // not UTF-8, which a JSON text cannot carry.
  void LogLeftOut(const char* operation, const std::string& folder, const std::string& name) const;

 private:
  // Requests to this receiver's own operations, replies unpacked.
  std::string ReadFileText(const std::string& path);
  // True when written in full.
  bool WriteFileText(const std::string& path, const std::string& content);
  bool CopiedFile(const std::string& source, const std::string& target);
  std::string ResourcesFolder() const;
  // The project's layout name, asked of the project controller (10100).
  std::string LayoutName() const;
  // False after one error line when the name cannot name a folder.
  bool AcceptLayoutName(const std::string& name, const char* operation) const;
  // W + "/editor/users/templates/" + name, or nothing (after an error line)
  // when the name leads outside.
  std::optional<std::string> TemplateFile(const std::string& workingFolder, const std::string& name,
                                          const char* operation) const;
  std::string DeleteProperties(const std::string& request, bool savedStyles);

  // CopyDir's work; sub-folders go through the virtual CopyDir.
  bool CopyFolder(const std::string& source, const std::string& target);
  // One folder copied by CopyDir, through the dispatcher when routed, else
  // by the virtual call; a path JSON cannot carry is copied directly.
  bool CopySubFolder(const std::string& source, const std::string& target, bool routed);
  // 13112 and 13113: the archive unpacked into the folder or made from it.
  std::string ArchiveOperation(const std::string& request, const char* missingText, bool unpack);
};
