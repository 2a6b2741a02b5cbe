// The little-endian output of Release 12 DWG records: fixed-width integers, reals, points and
// counted texts appended to a byte buffer, the writing counterpart of KvR12DwgFiler.
#ifndef KV_R12_RECORD_WRITER_H
#define KV_R12_RECORD_WRITER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KvR12DwgFiler.h"

// Like KvR12DwgFiler, no database filer: the writer takes each value from the object's own DXF
// groups and converts texts into the drawing's code page before they reach writeString.
class KvR12RecordWriter {
 public:
  explicit KvR12RecordWriter(std::vector<uint8_t>& out) : out_(out) {}

  void writeUInt8(int64_t v) { out_.push_back(uint8_t(v)); }
  void writeInt16(int64_t v) {
    out_.push_back(uint8_t(v));
    out_.push_back(uint8_t(uint64_t(v) >> 8));
  }
  void writeInt32(int64_t v) {
    for (int i = 0; i < 4; ++i)
      out_.push_back(uint8_t(uint64_t(v) >> (8 * i)));
  }
  // The double's own bits: -0.0 stays -0.0.
  void writeDouble(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
      out_.push_back(uint8_t(bits >> (8 * i)));
  }
  void writePoint2d(const KvR12Point& p) {
    writeDouble(p.x);
    writeDouble(p.y);
  }
  void writePoint3d(const KvR12Point& p) {
    writePoint2d(p);
    writeDouble(p.z);
  }
  void writeZeros(size_t n) { out_.insert(out_.end(), n, 0); }
  void writeBytes(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + n);
  }
  // An int16 byte count and the bytes. The caller keeps texts within 32,767 bytes: a record
  // cannot hold more (the record's own length is counted in 15 bits).
  void writeString(const std::string& s) {
    writeInt16(int64_t(s.size()));
    writeBytes(s.data(), s.size());
  }
  size_t size() const { return out_.size(); }

 private:
  std::vector<uint8_t>& out_;
};

#endif  // KV_R12_RECORD_WRITER_H
