#pragma once

#include <string>

// The layout name a project file's name gives the project, and whether
// that name can name the exported folder and page.
namespace ProjectFileName {

// An opened file: its name less the last ".gf", wherever that stands
// ("a.gf.gf" gives "a.gf"); a name without ".gf" is kept whole.
std::string LayoutNameOfOpened(const std::string& fileName);

// A saved file: its name up to the first "." ("Spring Menu.final.gf"
// gives "Spring Menu"). Where that part cannot be a layout name (".x.gf"
// gives nothing before the ".") the name the open would give is taken,
// so that a file that opens can also be saved in place.
std::string LayoutNameOfSaved(const std::string& fileName);

// Why the file at path is not saved, for an alert; "" when the layout name
// its name gives is sound. A path that names no file (it ends in "/", "."
// or "..") is left to the checks of the write. An opened file is not
// refused: the project holds the user's work, and the settings window,
// the preview, the export and the publish say what is wrong with its name.
std::string SaveRefusal(const std::string& path);

}  // namespace ProjectFileName
