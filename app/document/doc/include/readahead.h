// Reading ahead: the picture named on the program's command line is read through imgio on a
// thread of its own from the moment the program has its name, while the windows are made;
// the document's open of that path takes what the thread read instead of reading the file
// again. What it takes is the file as it is at the open: a file changed since the reading
// began (device, inode, size, modification or change time) is read again by the open.
// Once the picture is read, the thread also makes the memory its composition will need (a
// composite and a coverage of the picture's size, every page touched), so that the first
// composition on the user-interface thread writes into memory that is there already.
#pragma once

#include <memory>
#include <string>

#include <imagesinks.h>

namespace readahead {

// Starts reading the file at the full path; nothing when a reading was started already or the
// file is not there.
void Start(const std::string &path);

// Fresh work areas for the picture's composite and its coverage (references of their own).
struct CompositeMemory {
  ZkWA2000::WA *composite = nullptr;
  ZkWA2000::WA *coverage = nullptr;
  CompositeMemory() = default;
  CompositeMemory(const CompositeMemory &) = delete;
  CompositeMemory &operator=(const CompositeMemory &) = delete;
  ~CompositeMemory() { Reset(); }
  void Reset();
};

enum class Outcome {
  None,       // no reading of the path, or it failed, or the file changed: the caller reads it
  Taken,      // *out holds the picture read whole from the file as it is now
  Cancelled,  // the user cancelled the reading in the progress indicator
};
// The reading of `path`: waits for it to end, with `progress` (may be null) shown meanwhile
// as a reading of the file shows it; a cancel there cancels the reading. A reading of
// another path is left running. With `memory`, a taken picture brings the composition's
// memory the thread made for it (none when making it failed).
Outcome Take(const char *path, CProgress *progress, std::unique_ptr<CReadFileWA> *out,
             CompositeMemory *memory = nullptr);

// Ends a reading nobody took: it stops at its next band of rows and what it read is freed.
void Drop();

}  // namespace readahead
