// The current row owner of a pull-style tool module: the host asks the processed pixel of
// a column through an entry that gets only the column (SetPoint), so the instance whose
// row was prepared last is remembered. It is kept per thread: a preview run on the
// preview worker and an applied run on the user-interface thread never mix their rows.
// The pointer lives in the static TLS block (initial-exec): a module's dynamic TLS would
// outlive the module once the host unloads it, which the leak checker trips over.
#pragma once

namespace plugsupport {

template <class Data>
struct RowOwner {
  static Data *&Current() {
    static thread_local Data *current __attribute__((tls_model("initial-exec"))) = nullptr;
    return current;
  }
};

}  // namespace plugsupport
