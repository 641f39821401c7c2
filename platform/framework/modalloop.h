// The pre-translation of the thread's loop inside the dialog manager's modal loop.
#pragma once

// A modal dialog runs the dialog manager's loop, which offers each message to the thread's
// message filter first. While an object of this kind lives (a framework dialog or sheet runs
// modally), the filter gives the input of the program's other windows (a colour window the
// dialog opened, a palette) the pre-translation the thread's own loop would give it: their
// dialog keys, the application's hooks. The input of the modal dialogs themselves stays with
// the dialog manager. Nested dialogs share one filter.
struct ModalPreTranslation {
  ModalPreTranslation();
  ~ModalPreTranslation();
  ModalPreTranslation(const ModalPreTranslation &) = delete;
  ModalPreTranslation &operator=(const ModalPreTranslation &) = delete;
};
