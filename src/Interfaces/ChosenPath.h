#pragma once

#include <string>

#include "Platform/Toolkit.h"

// A chosen file or folder whose path is not UTF-8 cannot travel through the
// JSON messages unchanged (it would arrive with replacement characters and
// name another file): the user is told, and the caller ends the step as
// cancelled. True when the path was refused.
bool RefuseNonUtf8Path(gf::platform::Toolkit& toolkit, const std::string& path);
