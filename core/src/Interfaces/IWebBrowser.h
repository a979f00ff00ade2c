#pragma once

#include <string>

#include "Dispatcher/MessageReceiver.h"

// Script method codes: the "method" of a request to the editor page's
// messageReceiver (sent as 14100). 14208 and 14214 are not used.
enum eTypeScriptMethod {
  eScriptMenuCommand = 14200,
  eScriptGetProjectData = 14201,
  eScriptSetDraggables = 14202,
  eScriptCopy = 14203,
  eScriptCut = 14204,
  eScriptPaste = 14205,
  eScriptUndo = 14206,
  eScriptRedo = 14207,
  eScriptApplyWireframe = 14209,
  eScriptFileUploaded = 14210,
  eScriptBuildPreview = 14211,
  eScriptHasChanges = 14212,
  eScriptProjectSaved = 14213,
  eScriptSave = 14215,
  eScriptGetExportCode = 14216,
  eScriptCommand1 = 14217,
  eScriptCommand2 = 14218,
  eScriptPreview = 14219,
  eScriptExportDone = 14220,
};

// A page call through the web view receiver: {"method": code, "params": the
// compact JSON text of {"type": type}}.
std::string PageCall(int method, const char* type);

// Receiver 14000: the one way the native side talks to the editor page,
// and the page's (re)loads. Constructing it replaces the working folder's
// "/editor" by a fresh copy of the resources' one, so the file system
// (13000) must be attached first. The platform class does the web view
// work; every message is bound to its virtual operation.
class IWebBrowser : public MessageReceiver {
 public:
  // What a page call answers when the page gives no string back. Not
  // well-formed on purpose: the reader stops after {"response_fail":true}.
  static const char* const kPageFailReply;
  // Whether a page call's answer says the page failed it: no string came
  // back (kPageFailReply) or the page's handler reported its own failure.
  static bool IsFailAnswer(const std::string& reply);

  explicit IWebBrowser(DispatcherManager* router);

  virtual std::string SendMessage(const std::string& request) = 0;        // 14100
  virtual std::string RefreshWebBrowser(const std::string& request) = 0;  // 14102
  virtual std::string SetDraggables(const std::string& request);          // 14101
  virtual std::string LoadContent(const std::string& request) = 0;        // 14103
  virtual std::string OpenWebSaved(const std::string& request) = 0;       // 14104
  virtual std::string EnableElements(const std::string& request);         // 14105
  virtual std::string SetPlaceHolder(const std::string& request);         // 14106
  virtual std::string FakeClick(const std::string& request);              // 14107

 protected:
  ~IWebBrowser() = default;

 private:
  void InstallEditorFolder();
};
