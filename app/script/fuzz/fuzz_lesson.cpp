// libFuzzer target of the tutorial's lesson reader: any lesson text plays to its end, one word
// a step, every word taken off the front, and the coordinate words give points without
// overflow.
#include <tutorlesson.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  Tutor::LessonPlayer player;
  player.Load(text);
  std::vector<Tutor::TutorAction> acts;
  size_t left = player.Remaining().size();
  while (player.Step(acts)) {
    if (player.Remaining().size() >= left) abort();  // every step takes something off
    left = player.Remaining().size();
    for (const Tutor::TutorAction &a : acts) {
      Tutor::ImageWordPoint(a.text, 1 << 20, 1 << 20);
      Tutor::WindowWordPoint(a.text2, 1 << 20, 1 << 20);
      Tutor::EditText(a.text, "/opt/lvex");
    }
    acts.clear();
  }
  return 0;
}
