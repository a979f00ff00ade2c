#include "Delegates/ChooserImages.h"

#include "CustomControls/ImageFile.h"
#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"

namespace gf::frontend {

SharedImage Share(controls::CairoImage image) {
  return SharedImage(image.release(), cairo_surface_destroy);
}

controls::CairoImage ReadChooserImage(const std::string& path, DispatcherManager* router) {
  controls::DecodedImage decoded = controls::DecodeImageFile(path);
  if (!decoded.error.empty() && router != nullptr) {
    std::string text = JsonHelper::WriteMember(
        "message", "Chooser image " + path + " could not be read: " + decoded.error);
    router->RouteMessage(eControllerLogger, eMsgLoggerWarn, text);
  }
  return std::move(decoded.image);
}

}  // namespace gf::frontend
