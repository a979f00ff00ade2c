#pragma once

#include <string>

// The open project as the page and the dialogs edit it. A plain value: the
// controller keeps one copy as it is now and one as it was last saved.
struct ProjectModel {
  static const char* const kDefaultLayoutName;
  static const char* const kDefaultHtml;
  static const char* const kDefaultWireframe;

  std::string layout_name = kDefaultLayoutName;
  std::string html = kDefaultHtml;
  std::string user_email;
  std::string slug_id;
  std::string wireframe = kDefaultWireframe;

  // What counts as an unsaved change when the page cannot say: the name,
  // the markup and the chosen site.
  bool DiffersInSavedFields(const ProjectModel& other) const {
    return layout_name != other.layout_name || html != other.html || slug_id != other.slug_id;
  }
};
