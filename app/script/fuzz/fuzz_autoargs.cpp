// libFuzzer target of the automation object's argument builder: the input gives a format text
// (up to the first zero byte) and then variants, three bytes each (a type, a by-reference
// flag, a value byte); texts take the value byte as their one character.
#include <langauto.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  size_t i = 0;
  std::string format;
  while (i < size && data[i]) format += char(data[i++]);
  if (i < size) ++i;
  std::vector<VARIANT> args;
  std::vector<LONG> values;  // what by-reference variants point at
  values.reserve(size);
  while (i + 3 <= size && args.size() < 64) {
    VARIANT v = {};
    v.vt = VARTYPE(data[i] % 24);
    const bool byRef = data[i + 1] & 1;
    const BYTE b = data[i + 2];
    if (v.vt == VT_BSTR) {
      char text[2] = {char(b ? b : 'x'), 0};
      v.bstrVal = lvdisp::Wide(text);
    } else if (byRef) {
      values.push_back(LONG(int8_t(b)));
      v.vt |= VT_BYREF;
      v.byref = &values.back();
    } else {
      v.lVal = LONG(int8_t(b));
    }
    args.push_back(v);
    i += 3;
  }
  DISPPARAMS p = {args.empty() ? nullptr : args.data(), nullptr, UINT(args.size()), 0};
  std::string text;
  UINT index = 0;
  AutomationApp::BuildArguments(format.c_str(), &p, text, &index);
  for (VARIANT &v : args)
    if (v.vt == VT_BSTR) VariantClear(&v);
  return 0;
}
