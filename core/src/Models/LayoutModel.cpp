/*
 * Holds the four texts of one layout, moved in at construction, and writes them out as one JSON
 * object.
 */
#include "Models/LayoutModel.h"

#include <utility>

LayoutModel::LayoutModel(std::string name, std::string description, std::string image,
                         std::string project)
    : name_(std::move(name)),
      description_(std::move(description)),
      image_(std::move(image)),
      project_(std::move(project)) {}

// A text that was never set is written as "", so the four members are present in every entry.
Json::Value LayoutModel::ToJson() const {
  Json::Value entry(Json::objectValue);
  entry["layout_name"] = name_;
  entry["layout_description"] = description_;
  entry["layout_image"] = image_;
  entry["project"] = project_;
  return entry;
}
