#pragma once

#include <cstddef>
#include <string>

namespace gf::bridge {

// What the page gets back from a bridge method.
enum class ResultKind {
  Text,     // the native reply as a string
  Nothing,  // undefined
  Number,   // the native reply read as an integer
};

struct BridgeMethod {
  const char* name;  // the script name on nativeApp
  ResultKind result;
  bool takesArgument;
};

// The methods of the page's nativeApp object, in one place for both ends.
extern const BridgeMethod kBridgeMethods[];
extern const std::size_t kBridgeMethodCount;

const BridgeMethod* FindBridgeMethod(const std::string& name);

// Calls of the page's process that are not page methods.
// The page opened a dialog of its own (alert, confirm, prompt, open,
// print); the body names it. Answered at once, never shown.
constexpr const char* kPageDialogCall = "#page-dialog";
// Whether a document (body: its address) may see nativeApp: "1" or "0".
constexpr const char* kTrustCall = "#trust";
// Native to page: the page's messageReceiver with the body as argument.
constexpr const char* kMessageReceiverCall = "messageReceiver";

}  // namespace gf::bridge
