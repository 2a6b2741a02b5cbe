// Little-endian words in byte buffers and streams, for the 2004 container's fixed structures.
#ifndef KV_DWG_R18_BYTES_H
#define KV_DWG_R18_BYTES_H

#include <cstdint>

#include "KvStreamBuf.h"

namespace KvDwgR18Bytes {

inline uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t get64(const uint8_t* p) { return get32(p) | uint64_t(get32(p + 4)) << 32; }
inline void put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline void put64(uint8_t* p, uint64_t v) {
  put32(p, uint32_t(v));
  put32(p + 4, uint32_t(v >> 32));
}

inline uint32_t read32(KvStreamBuf& s) {
  uint8_t b[4];
  s.readBytes(b, 4);
  return get32(b);
}
inline uint64_t read64(KvStreamBuf& s) {
  uint8_t b[8];
  s.readBytes(b, 8);
  return get64(b);
}
inline uint16_t read16(KvStreamBuf& s) {
  uint8_t b[2];
  s.readBytes(b, 2);
  return uint16_t(b[0] | b[1] << 8);
}
inline void write32(KvStreamBuf& s, uint32_t v) {
  uint8_t b[4];
  put32(b, v);
  s.writeBytes(b, 4);
}
inline void write64(KvStreamBuf& s, uint64_t v) {
  uint8_t b[8];
  put64(b, v);
  s.writeBytes(b, 8);
}
inline void write16(KvStreamBuf& s, uint16_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  s.writeBytes(b, 2);
}
inline void writeZeros(KvStreamBuf& s, uint32_t count) {
  const uint8_t zeros[64] = {};
  while (count > 0) {
    const uint32_t n = count < 64 ? count : 64;
    s.writeBytes(zeros, n);
    count -= n;
  }
}

}  // namespace KvDwgR18Bytes

#endif  // KV_DWG_R18_BYTES_H
