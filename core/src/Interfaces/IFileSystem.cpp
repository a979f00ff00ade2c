#include "Interfaces/IFileSystem.h"

#include <boost/filesystem/operations.hpp>

#include "Dispatcher/MessageTypes.h"
#include "Utils/JsonHelper.h"

namespace {

namespace fs = boost::filesystem;

// A NUL would cut the path short at the system call.
bool isUsablePath(const std::string& path) {
  return !path.empty() && path.find('\0') == std::string::npos;
}

std::string pathOf(const std::string& request) {
  return JsonHelper::GetString(JsonHelper::ReadStringToJson(request), "path");
}

}  // namespace

IFileSystem::IFileSystem(DispatcherManager* router) : MessageReceiver(router) {
  RegisterHandler(eMsgFileSystemOpenFile, &IFileSystem::OpenFile);
  RegisterHandler(eMsgFileSystemOpenURL, &IFileSystem::OpenURL);
  RegisterHandler(eMsgFileSystemPathTo, &IFileSystem::PathTo);
  RegisterHandler(eMsgFileSystemFileExists, &IFileSystem::FileExists);
  RegisterHandler(eMsgFileSystemCreateDirectory, &IFileSystem::CreateDirectory);
}

std::string IFileSystem::FileExists(const std::string& request) {
  const std::string path = pathOf(request);
  boost::system::error_code error;
  const bool exists = isUsablePath(path) && fs::exists(fs::path(path), error);
  return JsonHelper::WriteMember("exists", exists);
}

std::string IFileSystem::CreateDirectory(const std::string& request) {
  const std::string path = pathOf(request);
  if (!isUsablePath(path)) return JsonHelper::WriteMember("success", false);
  boost::system::error_code error;
  const fs::path folder(path);
  if (!fs::is_directory(folder, error)) fs::create_directories(folder, error);
  return JsonHelper::WriteMember("success", fs::is_directory(folder, error));
}
