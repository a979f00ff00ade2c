#pragma once

#include <string>
#include <vector>

#include "Platform/Toolkit.h"

// A chosen file or folder whose path is not UTF-8 cannot travel through the
// JSON messages unchanged (it would arrive with replacement characters and
// name another file): the user is told, and the caller ends the step as
// cancelled. True when the path was refused.
bool RefuseNonUtf8Path(gf::platform::Toolkit& toolkit, const std::string& path);

// The folder a file chooser opens in: the first of the candidates that is
// a folder now, else the user's documents folder. Empty candidates are
// passed over.
std::string StartFolder(gf::platform::Toolkit& toolkit, const std::vector<std::string>& candidates);

// The folder of the open project's file from the project's "is saved"
// reply ({"path", "saved"}); "" for a project never saved.
std::string ProjectFolder(const std::string& savedReply);

// A remembered folder: the text member of a settings reply.
std::string StoredFolder(const std::string& reply, const char* member);
