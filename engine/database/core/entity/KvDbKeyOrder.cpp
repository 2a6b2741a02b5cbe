#include "KvDbKeyOrder.h"

#include <cstdint>

#include "KvPlatformText.h"

namespace {

// The sort weight of one UTF-16 unit. ASCII symbols come first in code order, then digits, then
// letters folded to lower case; everything above ASCII follows, folded to lower case. The mapping
// is one to one on folded units, so equal weights mean equal keys.
uint32_t weightOf(KvChar c) {
  if (c >= u'A' && c <= u'Z') c = KvChar(c + 32);
  if (c < 0x80) {
    if (c >= u'a' && c <= u'z') return 0x200 + c;
    if (c >= u'0' && c <= u'9') return 0x100 + c;
    return c;
  }
  return 0x10000 + kvrxToLower(c);
}

}  // namespace

int kvdbCompareKeys(const KvString& a, const KvString& b) {
  return kvdbCompareKeyUnits(a.view(), b.view());
}

int kvdbCompareKeyUnits(std::u16string_view x, std::u16string_view y) {
  const size_t n = x.size() < y.size() ? x.size() : y.size();
  for (size_t i = 0; i < n; ++i) {
    // Keys sorted side by side share long prefixes: equal units weigh the same.
    if (x[i] == y[i]) continue;
    const uint32_t wx = weightOf(x[i]);
    const uint32_t wy = weightOf(y[i]);
    if (wx != wy) return wx < wy ? -1 : 1;
  }
  if (x.size() == y.size()) return 0;
  return x.size() < y.size() ? -1 : 1;
}

std::string kvdbFoldedKeyBytes(const KvString& key) {
  // Weights stay below 0x20000: three bytes hold each.
  const std::u16string_view units = key.view();
  std::string bytes(units.size() * 3, '\0');
  size_t at = 0;
  for (const KvChar c : units) {
    const uint32_t w = weightOf(c);
    bytes[at++] = char(uint8_t(w >> 16));
    bytes[at++] = char(uint8_t(w >> 8));
    bytes[at++] = char(uint8_t(w));
  }
  return bytes;
}
