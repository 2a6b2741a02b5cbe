// libFuzzer target for the distance, angle and bounded-integer parsers of user text: arbitrary
// text must either read as a number or raise eInvalidInput, never read past its end or
// raise anything else; every distance read must give a text that reads back the same.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KvError.h"
#include "KvString.h"
#include "KvUnitsFormatting.h"

namespace {

template <class F>
void expectNumberOrInvalid(F&& parse) {
  try {
    parse();
  } catch (const KvError& e) {
    if (e.resultCode() != eInvalidInput) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each byte one UTF-16 unit; the parsers read up to the first zero unit, as the strings they
  // get end there.
  std::u16string units;
  for (size_t i = 0; i < size && data[i] != 0; ++i)
    units += char16_t(data[i]);
  const KvString text(units.c_str());
  expectNumberOrInvalid([&] {
    const double distance = kvrxParseDistance(text);
    if (!std::isfinite(distance)) return;
    KvString written;
    kvrxFormatDistance(written, distance, false, 2, 6, 0, 0);
    const double back = kvrxParseDistance(written);
    if (std::fabs(back - distance) > 1e-6 * std::fmax(1.0, std::fabs(distance))) std::abort();
  });
  expectNumberOrInvalid([&] { kvrxParseAngle(text); });
  expectNumberOrInvalid([&] { kvrxParseIntInRange(text, -1000, 1000); });
  return 0;
}

extern "C" const char* kvFuzzAlphabet() { return "0123456789.'\"- /deEgrNSnsWw+"; }
