// libFuzzer target for the byte form of hatch patterns: arbitrary bytes, and a valid pattern made
// here (with a nested one) and then damaged by the input, must read or be refused with
// eInvalidInput, never crash or read past the buffer; what reads round-trips byte for byte.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "KvError.h"
#include "KvGiHatchPattern.h"
#include "KvResult.h"

namespace kvgihatchpatternfuzz {

std::vector<uint8_t> seed() {
  KvSmartPtr<KvGiHatchPattern> p = KvRxObjectImpl<KvGiHatchPattern>::createObject();
  p->patternLines.resize(2);
  p->patternLines.writableAt(0).dashes = {0.5, -0.25, 0.0};
  p->patternLines.writableAt(1).offset = KvGeVector2d(0.0, 1.0);
  p->nestedPattern = KvRxObjectImpl<KvGiHatchPattern>::createObject();
  p->nestedPattern->patternLines.resize(1);
  KvArray<uint8_t> bytes;
  p->appendBytes(bytes);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Nested patterns are made through the registered class, as in a running program.
bool registerPatternClasses() {
  KvGiFill::registerClass();
  KvGiHatchPattern::registerClass();
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = registerPatternClasses();
  (void)registered;
  static const std::vector<uint8_t> valid = seed();
  std::vector<uint8_t> input(data, data + size);
  if (size > 0 && (data[0] & 1)) {
    // Edits of the valid form: pairs of (offset, value) from the input, then a cut.
    input = valid;
    for (size_t i = 1; i + 1 < size; i += 2) input[data[i] % input.size()] = data[i + 1];
    if (size % 3 == 0) input.resize(data[size - 1] % (input.size() + 1));
  }
  KvSmartPtr<KvGiHatchPattern> p = KvRxObjectImpl<KvGiHatchPattern>::createObject();
  size_t used = 0;
  try {
    used = p->readBytes(input.data(), input.size());
  } catch (const KvError& e) {
    if (e.resultCode() != eInvalidInput) std::abort();
    return 0;
  }
  if (used > input.size()) std::abort();
  KvArray<uint8_t> again;
  p->appendBytes(again);
  // What was read writes and reads back to the same bytes (NaN values included).
  KvSmartPtr<KvGiHatchPattern> q = KvRxObjectImpl<KvGiHatchPattern>::createObject();
  q->readBytes(again.data(), size_t(again.length()));
  KvArray<uint8_t> third;
  q->appendBytes(third);
  if (!(third == again)) std::abort();
  return 0;
}

}  // namespace kvgihatchpatternfuzz
