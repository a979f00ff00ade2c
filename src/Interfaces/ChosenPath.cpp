#include "Interfaces/ChosenPath.h"

#include "JsonHelper.h"

bool RefuseNonUtf8Path(gf::platform::Toolkit& toolkit, const std::string& path) {
  if (JsonHelper::IsValidUtf8(path)) return false;
  gf::platform::DialogRequest alert;
  alert.kind = gf::platform::DialogRequest::Kind::Alert;
  alert.sheet = true;
  alert.message = "This file name cannot be used";
  alert.informative = "\"" + JsonHelper::ToValidUtf8(path) +
                      "\" is not written in UTF-8. Rename it, or choose another file or folder.";
  alert.buttons = {"OK"};
  toolkit.ShowDialog(alert, nullptr);
  return true;
}
