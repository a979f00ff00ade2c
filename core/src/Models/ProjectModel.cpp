/*
 * Defines the texts a ProjectModel starts with until others are assigned.
 */
#include "Models/ProjectModel.h"

const char* const ProjectModel::kDefaultLayoutName = "new_button";
const char* const ProjectModel::kDefaultHtml = "<html></html>";
const char* const ProjectModel::kDefaultWireframe = "wireframe1.vnw";
