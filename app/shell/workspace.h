// Workspaces in and out of the program (the file layout: workspacefile.h).
#pragma once

#include <windows.h>

#include "workspacefile.h"

namespace workspace {

// Writes the file anew; false, with the host error 21 and the path, when it cannot be made.
bool WriteFile(const std::string &path, const std::vector<ToolWindow> &tools, const std::vector<Image> &images);
// Reads the tool windows and the complete image records; false when the file does not exist.
bool ReadFile(const std::string &path, std::vector<ToolWindow> &tools, std::vector<Image> &images);
// The folder of a path with its closing separator ("FILES"/"DEFAULWORKSPACEDIR").
std::string FolderOf(const std::string &path);
Image CollectImageState(void *doc, HWND activeView);
void *RestoreImage(const Image &im);

}  // namespace workspace
