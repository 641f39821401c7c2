// The current row owner of a pull-style tool module: the host asks the processed pixel of
// a column through an entry that gets only the column (SetPoint), so the instance whose
// row was prepared last is remembered. It is kept per thread: a preview run on the
// preview worker and an applied run on the user-interface thread never mix their rows.
#pragma once

namespace plugsupport {

template <class Data>
struct RowOwner {
  static Data *&Current() {
    static thread_local Data *current = nullptr;
    return current;
  }
};

}  // namespace plugsupport
