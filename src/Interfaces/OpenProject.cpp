/*
 * Asks for a project file in a sheet and turns the answer into one message: the chosen path goes
 * on to be opened, while a cancel, an empty path or a refused one finishes the pending action
 * instead.
 */
#include "Interfaces/OpenProject.h"

#include "Dispatcher/MessageTypes.h"
#include "Interfaces/ChosenPath.h"
#include "Interfaces/SaveActions.h"

OpenProject::OpenProject(gf::platform::Toolkit& toolkit, DispatcherManager* router)
    : IOpenProject(router), toolkit_(toolkit), alive_(std::make_shared<bool>(true)) {}

OpenProject::~OpenProject() { alive_.reset(); }

// The chosen path goes on as the panel gave it, byte for byte.
void OpenProject::showOpenProjectDialog(const std::string&) {
  gf::platform::DialogRequest panel;
  panel.kind = gf::platform::DialogRequest::Kind::OpenPanel;
  panel.sheet = true;
  panel.title = "Open Project";
  panel.fileTypes = {"gf"};
  panel.mimeTypes = {SaveActions::kProjectMimeType};
  // Held weakly so that the destructor's reset expires it; a strong copy would let a late answer
  // reach a destroyed receiver.
  std::weak_ptr<bool> alive = alive_;
  toolkit_.ShowDialog(panel, [this, alive](const gf::platform::DialogAnswer& answer) {
    if (alive.expired()) return;
    if (answer.button == 0 && !answer.path.empty() && !RefuseNonUtf8Path(toolkit_, answer.path))
      Send(eInterfaceOpenProject, eMsgOpenProjectApply, OpenSavedPageRequest(answer.path));
    else
      Send(eControllerApp, eMsgAppDoFinishProjectAction, "");
  });
}
