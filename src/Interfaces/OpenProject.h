#pragma once

#include <memory>
#include <string>

#include "Interfaces/IOpenProject.h"
#include "Platform/Toolkit.h"

// The open panel for project files on the toolkit, a sheet on the main
// window.
class OpenProject final : public IOpenProject {
 public:
  OpenProject(gf::platform::Toolkit& toolkit, DispatcherManager* router);
  ~OpenProject();  // an answer that comes later does nothing
  OpenProject(const OpenProject&) = delete;
  OpenProject& operator=(const OpenProject&) = delete;

  void showOpenProjectDialog(const std::string& path) override;

 private:
  gf::platform::Toolkit& toolkit_;
  std::shared_ptr<bool> alive_;
};
