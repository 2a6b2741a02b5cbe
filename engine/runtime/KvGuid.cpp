#include "KvGuid.h"

#include "KvRaise.h"
#include "KvString.h"

const KvGuid KvGuid::kNull;

KvGuid KvGuid::fromParts(uint32_t data1, uint16_t data2, uint16_t data3, const uint8_t data4[8]) {
  KvGuid g;
  for (int i = 0; i < 4; ++i)
    g.bytes_[i] = uint8_t(data1 >> (8 * i));
  g.bytes_[4] = uint8_t(data2), g.bytes_[5] = uint8_t(data2 >> 8);
  g.bytes_[6] = uint8_t(data3), g.bytes_[7] = uint8_t(data3 >> 8);
  std::memcpy(g.bytes_ + 8, data4, 8);
  return g;
}

uint32_t KvGuid::data1() const {
  return uint32_t(bytes_[0]) | uint32_t(bytes_[1]) << 8 | uint32_t(bytes_[2]) << 16 |
         uint32_t(bytes_[3]) << 24;
}
uint16_t KvGuid::data2() const { return uint16_t(bytes_[4] | bytes_[5] << 8); }
uint16_t KvGuid::data3() const { return uint16_t(bytes_[6] | bytes_[7] << 8); }

bool KvGuid::isNull() const { return *this == kNull; }

KvGuid KvGuid::fromString(const char* text) {
  // The fields of the plain style: widths of 8, 4, 4 and eight times 2 hexadecimal digits.
  static constexpr int kWidths[11] = {8, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2};
  uint64_t fields[11] = {};
  const char* p = text ? text : "";
  auto skipRemoved = [&] {
    while (*p && std::strchr("-{}()", *p))
      ++p;
  };
  for (int f = 0; f < 11; ++f) {
    skipRemoved();
    int digits = 0;
    for (; digits < kWidths[f]; ++p) {
      skipRemoved();
      const char c = *p;
      int v;
      if (c >= '0' && c <= '9')
        v = c - '0';
      else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
      else
        break;
      fields[f] = fields[f] << 4 | uint64_t(v);
      ++digits;
    }
    if (digits == 0) break;
  }
  uint8_t last[8];
  for (int i = 0; i < 8; ++i)
    last[i] = uint8_t(fields[3 + i]);
  return fromParts(uint32_t(fields[0]), uint16_t(fields[1]), uint16_t(fields[2]), last);
}

KvString KvGuid::toString(int style) const {
  static const KvChar* const kStyles[5] = {
      u"%08x%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x",
      u"%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
      u"{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
      u"(%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x)",
      u"{%08x,%04x,%04x,{%02x,%02x,%02x,%02x,%02x,%02x,%02x,%02x}}",
  };
  if (style < 0 || style > 4) kvThrowError(eNotHandled);
  const uint8_t* d = data4();
  KvString text;
  text.setFormatted(kStyles[style], data1(), unsigned(data2()), unsigned(data3()), unsigned(d[0]),
                    unsigned(d[1]), unsigned(d[2]), unsigned(d[3]), unsigned(d[4]), unsigned(d[5]),
                    unsigned(d[6]), unsigned(d[7]));
  return text;
}
