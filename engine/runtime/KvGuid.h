#ifndef KV_GUID_H
#define KV_GUID_H

#include <cstdint>
#include <cstring>

class KvString;

// A 128-bit identifier in the memory order of the Windows GUID: the 32-bit and the two 16-bit
// fields little-endian, then the eight bytes of the last field in order.
class KvGuid {
 public:
  KvGuid() = default;  // the null value: 16 zero bytes

  static KvGuid fromParts(uint32_t data1, uint16_t data2, uint16_t data3, const uint8_t data4[8]);
  // Removes "-{}()" and reads the hexadecimal fields in order; fields the text does not supply
  // stay 0.
  static KvGuid fromString(const char* text);

  // Styles: 0 plain digits, 1 hyphens, 2 braces, 3 parentheses, 4 the C initialiser form; any
  // other raises eNotHandled.
  KvString toString(int style) const;

  uint32_t data1() const;
  uint16_t data2() const;
  uint16_t data3() const;
  const uint8_t* data4() const { return bytes_ + 8; }
  const uint8_t* bytes() const { return bytes_; }
  bool isNull() const;

  // Lexicographic over the stored bytes, so the first field compares by its lowest byte first.
  bool operator<(const KvGuid& o) const { return std::memcmp(bytes_, o.bytes_, 16) < 0; }
  bool operator==(const KvGuid& o) const { return !(*this < o) && !(o < *this); }

  static const KvGuid kNull;

 private:
  uint8_t bytes_[16] = {};
};

#endif  // KV_GUID_H
