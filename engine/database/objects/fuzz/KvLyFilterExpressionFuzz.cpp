// libFuzzer target for the layer filter expression parser: the bytes (after the first) as the
// text of an expression, or, when the first byte is odd, as a legacy pattern list translated to
// one. The parser must answer eOk or eInvalidInput, never crash, recurse without bound or grow
// past its caps; a text it accepts parses the same way twice.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KvLyFilterExpression.h"

namespace kvlyfilterexpressionfuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::u16string wide(data + 1, data + size);
  KvString text{std::u16string_view(wide)};
  if (data[0] & 1) {
    KvString legacy = kvlyLegacyPatternToExpression(text, KvString(u"NAME=="));
    kvlyAppendCondition(legacy, kvlyLegacyFlagsToExpression(int32_t(data[0]) << 4));
    text = legacy;
  }
  KvLyAndGroups groups;
  const KvResult result = kvlyParseFilterExpression(text, groups);
  if (result != eOk) {
    if (result != eInvalidInput || !groups.empty()) std::abort();
    return 0;
  }
  if (groups.empty() || groups.size() > kvlyMaxAndGroups) std::abort();
  KvLyAndGroups again;
  if (kvlyParseFilterExpression(text, again) != eOk || again.size() != groups.size()) std::abort();
  return 0;
}

extern "C" const char* kvFuzzAlphabet() { return "NAME==\"a*\" AND OR ()(),~ COLOR USED\"TRUE\""; }

}  // namespace kvlyfilterexpressionfuzz
