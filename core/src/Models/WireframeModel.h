#pragma once

#include <string>

#include <json/value.h>

// One wireframe package: a stylesheet and its resources folder that the
// editor page applies to the page being edited.
class WireframeModel {
 public:
  WireframeModel() = default;
  WireframeModel(std::string name, std::string description, std::string image, std::string css,
                 std::string resources);

  const std::string& Name() const { return name_; }
  const std::string& Description() const { return description_; }
  const std::string& Image() const { return image_; }          // absolute path
  const std::string& Css() const { return css_; }              // absolute path
  const std::string& Resources() const { return resources_; }  // absolute path

  // {"wireframe_file": fileName, "wireframe_name", "wireframe_description",
  //  "wireframe_image", "wireframe_css", "wireframe_resources"}
  Json::Value ToJson(const std::string& fileName) const;

 private:
  std::string name_;
  std::string description_;
  std::string image_;
  std::string css_;
  std::string resources_;
};
