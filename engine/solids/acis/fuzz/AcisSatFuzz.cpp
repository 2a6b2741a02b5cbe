// libFuzzer target for the SAT reader: arbitrary bytes, or edits of a document made here; what
// reads is written, read back and written again with the same bytes, never a crash or a hang.
#include "AcisDocumentFuzzSupport.h"

namespace acissatfuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  acisfuzz::run(data, size, false);
  return 0;
}

extern "C" const char* kvFuzzAlphabet() { return "0123456789 .-$@#{}\r\nIFTbodyfacecoedgeref"; }

}  // namespace acissatfuzz
