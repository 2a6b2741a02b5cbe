#include "KvR12DwgFiler.h"

#include <cstring>

#include "KvRaise.h"

const uint8_t* KvR12DwgFiler::take(size_t count) {
  if (count > size_ - position_) kvThrowError(eEndOfFile);
  const uint8_t* p = data_ + position_;
  position_ += count;
  return p;
}

void KvR12DwgFiler::seek(size_t position) {
  if (position > size_) kvThrowError(eEndOfFile);
  position_ = position;
}

void KvR12DwgFiler::skip(size_t count) { take(count); }

uint8_t KvR12DwgFiler::readUInt8() { return *take(1); }

int16_t KvR12DwgFiler::readInt16() {
  const uint8_t* p = take(2);
  return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

int32_t KvR12DwgFiler::readInt32() {
  const uint8_t* p = take(4);
  return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                 (uint32_t(p[3]) << 24));
}

uint64_t KvR12DwgFiler::readUInt64() {
  const uint8_t* p = take(8);
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

double KvR12DwgFiler::readDouble() {
  const uint64_t bits = readUInt64();
  const uint32_t exponent = uint32_t(bits >> 52) & 0x7FF;
  if (exponent == 0 || exponent == 0x7FF) return 0.0;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

KvR12Point KvR12DwgFiler::readPoint2d(double z) {
  KvR12Point p;
  p.x = readDouble();
  p.y = readDouble();
  p.z = z;
  return p;
}

KvR12Point KvR12DwgFiler::readPoint3d() {
  KvR12Point p;
  p.x = readDouble();
  p.y = readDouble();
  p.z = readDouble();
  return p;
}

std::string KvR12DwgFiler::readFixedText(size_t width) {
  const uint8_t* p = take(width);
  size_t n = 0;
  while (n < width && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

std::string KvR12DwgFiler::readString() {
  const int16_t length = readInt16();
  if (length < 0) kvThrowError(eDwgObjectImproperlyRead);
  const uint8_t* p = take(size_t(length));
  return std::string(reinterpret_cast<const char*>(p), size_t(length));
}

const uint8_t* KvR12DwgFiler::readBytes(size_t count) { return take(count); }
