#pragma once

#include <string>

class DispatcherManager;

// Folders the core asks the file system (13102) for by path id.
namespace WorkingPaths {

// The "path" of 13102's reply for pathId; "" when none came back.
std::string PathOf(DispatcherManager* router, int pathId);

// A folder that file work may be built on: absolute and not the root.
// Anything else (no answer, a relative name) must stop the handler before
// it joins names to it, or it would reach outside the working folder.
bool IsUsableFolder(const std::string& folder);

// The template the editor works on, below the working folder.
std::string EditedTemplate(const std::string& working);

// Whether the edited template has its page. Until the editor has installed
// a menu template there is none, and so nothing a save could take.
bool HasEditedPage(const std::string& working);

}  // namespace WorkingPaths
