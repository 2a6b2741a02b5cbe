// libFuzzer target for the decimal parser: arbitrary bytes as narrow and as UTF-16 text must
// never be read past their end, and every finite value parsed must survive a round trip
// through its shortest and its 17-digit text.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "KvDoubleConversion.h"
#include "KvFormatDouble.h"

namespace kvstrtodoublefuzz {

void checkRoundTrip(double x) {
  if (!std::isfinite(x)) return;  // written as "Infinity"/"NaN", which are no input syntax
  char text[kvrxFormatDoubleBufferSize];
  for (int precision : {16, 0}) {
    char conversion = precision == 0 ? 'g' : 'e';
    if (precision == 0) {
      // Shortest digits: 0.DIGITSeDECPT.
      KvDigitBuffer digits;
      int decpt = 0;
      bool negative = false;
      const char* d = kvrxDoubleToDigits(digits, x, 0, 0, &decpt, &negative, nullptr);
      if (decpt == 9999) return;
      std::snprintf(text, sizeof text, "%s0.%se%d", negative ? "-" : "", d, decpt);
    } else {
      kvrxFormatDoubleNarrow(text, sizeof text, x, conversion, precision, 0);
    }
    const char* end = nullptr;
    double back = kvrxStrToDouble(text, &end);
    if (std::bit_cast<uint64_t>(back) != std::bit_cast<uint64_t>(x) || *end != '\0') std::abort();
  }
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly-sized copies, so that the sanitizer sees any read past the text.
  std::unique_ptr<char[]> narrow(new char[size ? size : 1]);
  std::memcpy(narrow.get(), data, size);
  const char* end = nullptr;
  double x = kvrxStrToDouble(narrow.get(), narrow.get() + size, &end);
  if (end < narrow.get() || end > narrow.get() + size) std::abort();
  checkRoundTrip(x);

  size_t units = size / 2;
  std::unique_ptr<KvChar[]> wide(new KvChar[units ? units : 1]);
  std::memcpy(wide.get(), data, units * 2);
  const KvChar* wend = nullptr;
  double w = kvrxWcsToDouble(wide.get(), wide.get() + units, &wend);
  if (wend < wide.get() || wend > wide.get() + units) std::abort();
  checkRoundTrip(w);
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "0123456789012345678901234567890.eE+-+-infINFnaNxX";
}

}  // namespace kvstrtodoublefuzz
