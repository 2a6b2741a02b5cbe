// The flat little-endian reader of Release 12 DWG data: fixed-width integers, reals, fixed texts
// and counted texts, over a span of bytes that the reader never leaves.
#ifndef KV_R12_DWG_FILER_H
#define KV_R12_DWG_FILER_H

#include <cstddef>
#include <cstdint>
#include <string>

struct KvR12Point {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// The bytes must outlive the reader. A read past the end of the span raises eEndOfFile and
// leaves the position where it was; texts stay in the drawing's code page as stored.
//
// Not a database filer on purpose: records are turned into the groups of their Release 12 DXF
// form (KvDwgR12GroupFiler) and objects file themselves in through their DXF readers, so nothing
// here has a filer kind, a controller, a database, object references or a status to ask. The
// narrow texts become wide where the groups are built, in the code page DWGCODEPAGE names then.
class KvR12DwgFiler {
 public:
  KvR12DwgFiler(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t tell() const { return position_; }
  size_t size() const { return size_; }
  size_t remaining() const { return size_ - position_; }
  bool atEnd() const { return position_ >= size_; }
  // eEndOfFile for a position past the end (the end itself is allowed).
  void seek(size_t position);
  void skip(size_t count);

  uint8_t readUInt8();
  int8_t readInt8() { return int8_t(readUInt8()); }
  int16_t readInt16();
  uint16_t readUInt16() { return uint16_t(readInt16()); }
  int32_t readInt32();
  uint32_t readUInt32() { return uint32_t(readInt32()); }
  uint64_t readUInt64();
  // A real whose exponent is all zeros (zero, subnormal) or all ones (infinite, not a number)
  // reads as +0.0: older writers left such values in unused fields.
  double readDouble();
  KvR12Point readPoint2d(double z = 0.0);
  KvR12Point readPoint3d();
  // n bytes; the text ends at the first zero byte.
  std::string readFixedText(size_t width);
  // An int16 length and that many bytes; a negative length raises eDwgObjectImproperlyRead.
  std::string readString();
  const uint8_t* readBytes(size_t count);

 private:
  const uint8_t* take(size_t count);

  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

#endif  // KV_R12_DWG_FILER_H
