// libFuzzer target for the distance, angle and bounded-integer parsers of user text and the
// number readers beneath them: arbitrary text must either read as a number or raise
// eInvalidInput, never read past its end or raise anything else; every distance read must give a
// text that reads back the same, and a cursor reader must stop inside the text having read what
// it reports.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "KvError.h"
#include "KvString.h"
#include "KvUnitsFormatting.h"

namespace kvunitsparsefuzz {

template <class F>
void expectNumberOrInvalid(F&& parse) {
  try {
    parse();
  } catch (const KvError& e) {
    if (e.resultCode() != eInvalidInput) std::abort();
  }
}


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
  expectNumberOrInvalid([&] {
    const int value = kvrxParseIntInRange(text, -1000, 1000);
    if (value < -1000 || value > 1000) std::abort();
  });

  // The cursor readers start at the first offsets, as the parsers above call them mid-text; a
  // few suffice, and every offset of a long input would make each run quadratic.
  const KvChar* const begin = units.c_str();
  const KvChar* const end = begin + units.size();
  for (const KvChar* start = begin; start < end && start - begin < 16; ++start) {
    expectNumberOrInvalid([&] {
      const KvChar* p = start;
      const double digits = kvrxParseDigits(p);
      if (p <= start || p > end) std::abort();
      // A run short enough for an exact integer must read as that integer.
      if (p - start <= 15 && digits != double(std::stoll(std::string(start, p)))) std::abort();
    });
    expectNumberOrInvalid([&] {
      const KvChar* p = start;
      bool point = false, exponent = false;
      const double value = kvrxParseUnsignedNumber(p, &point, &exponent);
      if (p <= start || p > end || value < 0) std::abort();
      const std::u16string_view read(start, size_t(p - start));
      if (point != (read.find(u'.') != read.npos)) std::abort();
      if (exponent != (read.find_first_of(u"eE") != read.npos)) std::abort();
    });
    expectNumberOrInvalid([&] {
      const KvChar* p = start;
      kvrxParseDmsDegrees(p);
      if (p < start || p > end) std::abort();
    });
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() { return "0123456789.'\"- /deEgrNSnsWw+"; }

}  // namespace kvunitsparsefuzz
