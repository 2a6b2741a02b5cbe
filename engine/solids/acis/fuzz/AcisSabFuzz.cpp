// libFuzzer target for the SAB reader: arbitrary bytes, or edits of a binary document made here;
// what reads is written, read back and written again with the same bytes.
#include "AcisDocumentFuzzSupport.h"

namespace acissabfuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  acisfuzz::run(data, size, true);
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "\x04\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\xFF";
}

}  // namespace acissabfuzz
