#pragma once

#include <string>

#include "JsonHelper.h"

// What the core reads in the file system's (13000) replies.
namespace FileReplies {

// {"success": true}; anything else, no reply included, is a failure.
inline bool Succeeded(const std::string& reply) {
  return JsonHelper::GetBool(JsonHelper::ReadStringToJson(reply), "success");
}

// The "path" member of a reply (13107, 13108, 20106), "" without one.
inline std::string Path(const std::string& reply) {
  return JsonHelper::GetString(JsonHelper::ReadStringToJson(reply), "path");
}

}  // namespace FileReplies
