#include "Delegates/ChooserImages.h"

#include "CustomControls/ImageFile.h"
#include "Dispatcher/DispatcherManager.h"
#include "Dispatcher/MessageTypes.h"
#include "JsonHelper.h"

namespace gf::frontend {

SharedImage Share(controls::CairoImage image) {
  return SharedImage(image.release(), cairo_surface_destroy);
}

namespace {

// A cell shows a few hundred pixels a side. A small file from a package can
// declare billions of pixels, which decoding would hold in memory.
constexpr long long kMaxChooserPixels = 40LL * 1000 * 1000;

controls::DecodedImage DecodeChooserImage(const std::string& path) {
  const auto size = controls::DeclaredImageSize(path);
  if (size && static_cast<long long>(size->first) * size->second > kMaxChooserPixels)
    return {controls::NewImage(0, 0), "it has " + std::to_string(size->first) + "\u00d7" +
                                          std::to_string(size->second) +
                                          " pixels, more than a chooser picture may have"};
  return controls::DecodeImageFile(path);
}

}  // namespace

controls::CairoImage ReadChooserImage(const std::string& path, DispatcherManager* router) {
  controls::DecodedImage decoded = DecodeChooserImage(path);
  if (!decoded.error.empty() && router != nullptr) {
    std::string text = JsonHelper::WriteMember(
        "message", "Chooser image " + path + " could not be read: " + decoded.error);
    router->RouteMessage(eControllerLogger, eMsgLoggerWarn, text);
  }
  return std::move(decoded.image);
}

}  // namespace gf::frontend
