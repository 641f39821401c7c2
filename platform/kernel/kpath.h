// Path handling shared by the kernel layer (not exported to the system).
//
// Paths from settings files and from files written on Windows may use '\' and may
// name files in another letter case than they have on disk. Every kernel call that
// takes a path goes through LvHostPath.
#pragma once

#include <string>

namespace lvk {

// Turns '\' into '/' and drops a leading drive letter ("C:") when the rest is absolute.
std::string NormalizeSeparators(const char *path);

// The path to use on this machine. Each component that does not exist as written is
// looked up case-insensitively in its folder (first match in name order). Components that
// are not found are kept as written, so the result may name a file still to be created.
std::string LvHostPath(const char *path);

// Folder of the running program, with a trailing '/'.
const std::string &ProgramFolder();

}  // namespace lvk
