// Shared parts of the X presenter.
#pragma once

namespace lvx {
// The virtual key of an X key symbol, 0 for symbols no key of the platform gives.
unsigned vkFromKeysym(unsigned long keysym);
// The character an X key symbol types (Latin-1 and Unicode symbols), 0 for none.
unsigned codepointFromKeysym(unsigned long keysym);
// UTF-8 bytes of a code point into out (4 bytes room); answers how many, 0 for none.
int utf8Encode(unsigned codepoint, char *out);
}  // namespace lvx
