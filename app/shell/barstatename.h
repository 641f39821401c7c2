// The sections of the main frame's bar state in the settings file: named after the settings
// file's own name, so that the layout goes along when the program folder moves. Earlier
// layouts were named after the file's absolute path; one of them is read once when no state of
// the current name exists, and all of them go when the state is saved.
#pragma once

#include <string>

namespace barstate {

// The section prefix: the settings file's name without its folder ("lvex50.INI").
std::string Prefix(const std::string &iniPath);

// The prefix of an earlier layout to read when the file holds no state under Prefix: the one
// named after this very path first, else the first in the file; empty when there is none.
std::string LegacyPrefix(const std::string &iniPath);

// Removes every earlier layout's sections ("<absolute path>-Summary", "-Bar<n>").
void RemoveLegacy(const std::string &iniPath);

}  // namespace barstate
