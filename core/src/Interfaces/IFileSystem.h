#pragma once

#include <string>

#include "Dispatcher/MessageReceiver.h"

// Receiver 13000: file and folder operations on behalf of the page, the
// controllers and the front end. Opening files and addresses and naming the
// folders of a path id belong to the platform class.
class IFileSystem : public MessageReceiver {
 public:
  explicit IFileSystem(DispatcherManager* router);
  virtual ~IFileSystem() = default;

  // 13100 {"path", "app"} -> {"success"}
  virtual std::string OpenFile(const std::string& request) = 0;
  // 13101 {"url"} -> {"success"}
  virtual std::string OpenURL(const std::string& request) = 0;
  // 13102 {"path_id"} -> {"path"}
  virtual std::string PathTo(const std::string& request) = 0;
  // 13103 {"path"} -> {"exists"}
  virtual std::string FileExists(const std::string& request);
  // 13109 {"path"} -> {"success"}: the folder and its missing parents
  virtual std::string CreateDirectory(const std::string& request);
};
