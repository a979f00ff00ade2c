/*
 * Lists the script methods with the kind of result each gives and whether it takes an argument,
 * and finds an entry by its name. Both ends read this one table, so a changed row changes what
 * both of them expect.
 */
#include "Platform/bridge/BridgeMethods.h"

namespace gf::bridge {

// Each row holds the name, the result kind and whether an argument is passed. isBrowserMode is the
// one row that takes no argument and gives a number.
const BridgeMethod kBridgeMethods[] = {
    {"messageDispatch_", ResultKind::Text, true},
    {"openFileSelector_", ResultKind::Nothing, true},
    {"deleteFile_", ResultKind::Nothing, true},
    {"applyTemplates_", ResultKind::Nothing, true},
    {"getListThemes_", ResultKind::Text, true},
    {"logMessage_", ResultKind::Nothing, true},
    {"getLinkCss_", ResultKind::Text, true},
    {"getLinkHtml_", ResultKind::Text, true},
    {"isBrowserMode", ResultKind::Number, false},
    {"copyData_", ResultKind::Text, true},
    {"openHelpExport_", ResultKind::Nothing, true},
    {"getPathExport_", ResultKind::Text, true},
    {"copyCss_", ResultKind::Text, true},
    {"openExportPath_", ResultKind::Nothing, true},
    {"exportAction_", ResultKind::Nothing, true},
    {"alert_", ResultKind::Nothing, true},
    {"createFileBackup_", ResultKind::Nothing, true},
    {"restoreBackup_", ResultKind::Text, true},
    {"removeBreakPoint_", ResultKind::Text, true},
    {"moveBreakPoint_", ResultKind::Text, true},
    {"deleteFileCss_", ResultKind::Text, true},
    {"showSpinner_", ResultKind::Nothing, true},
    {"hideSpinner_", ResultKind::Nothing, true},
    {"createJsonBackup_", ResultKind::Nothing, true},
    {"deleteCss_", ResultKind::Nothing, true},
    {"deleteCssStyle_", ResultKind::Nothing, true},
    {"restoreDefaultTemplate_", ResultKind::Nothing, true},
    {"getMenuType_", ResultKind::Text, true},
    {"openUrl_", ResultKind::Nothing, true},
    {"loadStyle_", ResultKind::Text, true},
    {"disableAction_", ResultKind::Nothing, true},
    {"getLisFileName_", ResultKind::Text, true},
    {"setBackgroundImage_", ResultKind::Text, true},
};

// Counted here because the header declares the array without a size, so sizeof would not work
// there.
const std::size_t kBridgeMethodCount = sizeof kBridgeMethods / sizeof kBridgeMethods[0];

// The match is exact: "alert" does not find "alert_". An unknown name gives null; otherwise the
// pointer leads into the static table and must not be freed.
const BridgeMethod* FindBridgeMethod(const std::string& name) {
  for (std::size_t i = 0; i < kBridgeMethodCount; ++i)
    if (name == kBridgeMethods[i].name) return &kBridgeMethods[i];
  return nullptr;
}

}  // namespace gf::bridge
