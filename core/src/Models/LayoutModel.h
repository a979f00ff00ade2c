#pragma once

#include <string>

#include <json/value.h>

// One layout package as the layout chooser lists it. The project path
// identifies the layout and is handed back when it is applied.
class LayoutModel {
 public:
  LayoutModel() = default;
  LayoutModel(std::string name, std::string description, std::string image, std::string project);

  const std::string& Name() const { return name_; }
  const std::string& Description() const { return description_; }
  const std::string& Image() const { return image_; }      // absolute path
  const std::string& Project() const { return project_; }  // absolute path

  // {"layout_name", "layout_description", "layout_image", "project"}
  Json::Value ToJson() const;

 private:
  std::string name_;
  std::string description_;
  std::string image_;
  std::string project_;
};
