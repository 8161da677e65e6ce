// Names of files as packages store them. Packages made on other desktops
// write folders with backslashes (media\a.mp4) and count on file names
// matching whatever their case. ResolveStoredFileName finds the file such a
// name stands for here: the name as it is when that file exists (a
// backslash may be part of a name on Linux); else with backslashes as
// folder separators; else, folder by folder, a name that differs only in
// the case of its ASCII letters (the first such entry in the folder, in the
// order names sort). When nothing matches, the name with backslashes turned
// into slashes, so that the error names the file that was looked for.
#pragma once

#include <string>

namespace kv {

std::string ResolveStoredFileName(const std::string& stored);

}  // namespace kv
