/*
 * Holds the five texts of one wireframe, moved in at construction, and writes them out as a JSON
 * object for the chooser's list.
 */
#include "Models/WireframeModel.h"

#include <utility>

WireframeModel::WireframeModel(std::string name, std::string description, std::string image,
                               std::string css, std::string resources)
    : name_(std::move(name)),
      description_(std::move(description)),
      image_(std::move(image)),
      css_(std::move(css)),
      resources_(std::move(resources)) {}

// The file name comes from the caller, which keeps it as the map key. It is the value
// DoOpenWireframeChooser looks up when it comes back as "path".
Json::Value WireframeModel::ToJson(const std::string& fileName) const {
  Json::Value entry(Json::objectValue);
  entry["wireframe_file"] = fileName;
  entry["wireframe_name"] = name_;
  entry["wireframe_description"] = description_;
  entry["wireframe_image"] = image_;
  entry["wireframe_css"] = css_;
  entry["wireframe_resources"] = resources_;
  return entry;
}
