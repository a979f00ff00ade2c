#pragma once

#include <string>

// The editor page as it is loaded: the template with each of the five
// stored script bodies deciphered and put in place of its marker. Markers
// that do not occur leave the page as it is.
std::string AssembleEditorPage(const std::string& templateHtml);
