#pragma once

#include <initializer_list>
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
  // (13117 to 13127: the template's stylesheets and pages.)
  // 13128 {"path", "separator"} -> {"result"}: file names at any depth
  virtual std::string GetListFileName(const std::string& request);
  // (13129: the background image.)

 protected:
  // The working folder, asked of 13102 through the dispatcher on every use.
  // "" after one error line when the answer is empty, relative or the root
  // folder: nothing may then be built on it.
  std::string WorkingFolder() const;

  // True when every member is present as text; otherwise logs missingText
  // at error level and the handler is to reply "".
  bool HasRequired(const Json::Value& request, std::initializer_list<const char*> members,
                   const char* missingText) const;

 private:
  // CopyDir's work; sub-folders go through the virtual CopyDir.
  bool CopyFolder(const std::string& source, const std::string& target);
  // 13112 and 13113: the archive unpacked into the folder or made from it.
  std::string ArchiveOperation(const std::string& request, const char* missingText, bool unpack);
};
