// libFuzzer target for the pattern file reader: arbitrary bytes, taken as pattern file text in
// any of its encodings, must read without a crash, a hang or a read past the text; every
// pattern delivered has a definition line of at least five values for each of its lines, and
// reading the same bytes again delivers the same patterns.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "KvEntitiesFuzzSupport.h"
#include "KvHatchPatternFile.h"

namespace kvhatchpatterntextfuzz {

std::vector<std::u16string> readNames(const uint8_t* data, size_t size, int32_t& lines) {
  std::vector<std::u16string> names;
  lines = 0;
  kvReadHatchPatternText(data, size,
                         [&](const KvString& name, const KvArray<KvHatchPatternLine>& l) {
                           names.push_back(std::u16string(name.view()));
                           lines += l.length();
                         });
  return names;
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvFuzzDrawing();
  int32_t lines = 0, again = 0;
  const std::vector<std::u16string> names = readNames(data, size, lines);
  if (readNames(data, size, again) != names || again != lines) std::abort();
  // No line is shorter than its five values and a separator each.
  if (size_t(lines) * 9 > size) std::abort();
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "*,,,;\n\r\n 0123456789.-+eE\t*ANSI31,45,0,0,0,0.125\n\xEF\xBB\xBF\xFF\xFE";
}

}  // namespace kvhatchpatterntextfuzz
