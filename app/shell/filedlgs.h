// The file dialogs' list rules: the open dialog's list of types (the layered document, the
// PSD document, every format of the import library, "All supported files"), the save
// dialog's choice of type from the proposed name and the name kept in step with the type.
// Filter lists are pairs of description and pattern, each ended by a NUL, the list ended by
// an empty text.
#pragma once

#include <string>
#include <vector>

namespace filedlgs {

struct FilterEntry {
  std::string description, pattern;
};

// The entries of a NUL-separated list (the import library's), up to its end.
std::vector<FilterEntry> ParseFilter(const std::string &list);
// The open dialog's list: layered entries first unless left out, the import library's in its
// order, then "All supported files" with every pattern (the library's first, then "*.LVD" and
// "*.PSD"); as the dialog takes it: NUL-separated, ended by an empty text.
std::string BuildOpenFilter(const std::string &imgioList, bool withLayered);
// The import library's list as the open dialog gets it (size first, then the text).
std::string ImportFormatsList();

// The save dialog before showing: the type (from 1) whose pattern equals "*" + the proposed
// name's extension without regard to case, and the default extension (without its dot); with
// no match, type 1 and the name given the first type's extension.
struct SaveChoice {
  int type = 1;
  std::string defaultExtension;
  std::string name;
};
SaveChoice ChooseSaveType(const std::vector<FilterEntry> &filters, const std::string &proposed);
// The name box after a type change: the type's first pattern without "*." as the extension.
std::string NameForType(const std::string &name, const std::string &pattern);

}  // namespace filedlgs
