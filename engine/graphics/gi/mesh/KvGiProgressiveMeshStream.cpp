// The progressive mesh's core record and its vertex-split records: little-endian, counts before
// their arrays, no tags; the layout version is the caller's argument.

#include <cstring>

#include "KvGiProgressiveMeshCore.h"
#include "KvRaise.h"
#include "KvStreamBuf.h"

namespace {

class Writer {
 public:
  explicit Writer(KvStreamBuf* s) : s_(s) {}
  void u16(uint32_t v) { bytes(v, 2); }
  void u32(uint32_t v) { bytes(v, 4); }
  void i32(int32_t v) { bytes(static_cast<uint32_t>(v), 4); }
  void i16(int32_t v) { bytes(static_cast<uint32_t>(v) & 0xFFFFu, 2); }
  void f64(double v) {
    uint64_t raw = 0;
    std::memcpy(&raw, &v, 8);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(raw >> (8 * i));
    s_->writeBytes(b, 8);
  }
  void point(double x, double y, double z) {
    f64(x);
    f64(y);
    f64(z);
  }

 private:
  void bytes(uint32_t v, int n) {
    uint8_t b[4];
    for (int i = 0; i < n; ++i) b[i] = uint8_t(v >> (8 * i));
    s_->writeBytes(b, uint32_t(n));
  }
  KvStreamBuf* s_;
};

class Reader {
 public:
  explicit Reader(KvStreamBuf* s) : s_(s) {}
  uint32_t u16() { return bytes(2); }
  uint32_t u32() { return bytes(4); }
  int32_t i32() { return static_cast<int32_t>(bytes(4)); }
  int32_t i16() { return static_cast<int16_t>(bytes(2)); }
  // Zero, subnormal, infinite and NaN values read as 0.
  double f64() {
    uint8_t b[8];
    s_->readBytes(b, 8);
    uint64_t raw = 0;
    for (int i = 0; i < 8; ++i) raw |= uint64_t(b[i]) << (8 * i);
    const uint32_t exponent = uint32_t(raw >> 52) & 0x7FFu;
    if (exponent == 0 || exponent == 0x7FF) return 0.0;
    double v = 0;
    std::memcpy(&v, &raw, 8);
    return v;
  }
  // A count whose records cannot all be in the bytes left is refused before it sizes anything.
  uint32_t count(uint64_t recordBytes) {
    const uint32_t n = u32();
    const uint64_t left = s_->size() - s_->position();
    if (recordBytes != 0 && uint64_t(n) > left / recordBytes) kvThrowError(eEndOfFile);
    return n;
  }

 private:
  uint32_t bytes(int n) {
    uint8_t b[4] = {0, 0, 0, 0};
    s_->readBytes(b, uint32_t(n));
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t(b[i]) << (8 * i);
    return v;
  }
  KvStreamBuf* s_;
};

uint64_t splitRecordBytes(bool full) { return 20 + 48 + 4 + 16 + (full ? 24 : 0); }
uint64_t cornerBytes(bool full) { return 24 + (full ? 30 : 0); }

void writeSplit(Writer& w, const KvGiVertexSplit& s, bool full) {
  w.i32(s.referenceFace);
  w.i32(s.rotationCount);
  w.u32(s.code);
  w.i32(s.firstFaceKey);
  w.i32(s.secondFaceKey);
  w.point(s.largeDelta.x, s.largeDelta.y, s.largeDelta.z);
  w.point(s.smallDelta.x, s.smallDelta.y, s.smallDelta.z);
  w.u32(static_cast<uint32_t>(s.corners.size()));
  for (const KvGiCornerDelta& c : s.corners) {
    w.point(c.normal.x, c.normal.y, c.normal.z);
    if (full) {
      w.i16(c.color.red);
      w.i16(c.color.green);
      w.i16(c.color.blue);
      w.point(c.mapping.x, c.mapping.y, c.mapping.z);
    }
  }
  w.f64(s.mu);
  w.f64(s.delta);
  if (full) {
    for (int32_t k : s.firstEdgeKeys) w.i32(k);
    for (int32_t k : s.secondEdgeKeys) w.i32(k);
  }
}

void readSplit(Reader& r, KvGiVertexSplit& s, bool full) {
  s.referenceFace = r.i32();
  s.rotationCount = r.i32();
  s.code = r.u32();
  s.firstFaceKey = r.i32();
  s.secondFaceKey = r.i32();
  s.largeDelta.x = r.f64();
  s.largeDelta.y = r.f64();
  s.largeDelta.z = r.f64();
  s.smallDelta.x = r.f64();
  s.smallDelta.y = r.f64();
  s.smallDelta.z = r.f64();
  const uint32_t corners = r.count(cornerBytes(full));
  // The reduced layout keeps only the normal deltas; colours and mapping coordinates stay zero.
  s.corners.assign(corners, KvGiCornerDelta{});
  for (KvGiCornerDelta& c : s.corners) {
    c.normal.x = r.f64();
    c.normal.y = r.f64();
    c.normal.z = r.f64();
    if (full) {
      c.color.red = int16_t(r.i16());
      c.color.green = int16_t(r.i16());
      c.color.blue = int16_t(r.i16());
      c.mapping.x = r.f64();
      c.mapping.y = r.f64();
      c.mapping.z = r.f64();
    }
  }
  s.mu = r.f64();
  s.delta = r.f64();
  if (full) {
    for (int32_t& k : s.firstEdgeKeys) k = r.i32();
    for (int32_t& k : s.secondEdgeKeys) k = r.i32();
  }
}

}  // namespace

bool KvGiProgressiveMeshCore::write(KvStreamBuf* stream, int32_t version) const {
  if (!stream) return false;
  const bool full = version >= 1;
  Writer w(stream);
  const uint32_t mask = (faceFlags_ & 1u) | (faceFlags_ & 2u) | ((vertexFlags_ & 2u) << 1) |
                        ((vertexFlags_ & 4u) << 1) | ((edgeFlags_ & 1u) << 4);
  if (full) w.u16(mask);
  w.u32(uint32_t(faceAttributes_.size()));
  for (const auto& entry : faceAttributes_) {
    w.u32(uint32_t(entry.first));
    if (!full || (mask & 2u)) w.u32(entry.second.color.color());
    // Materials need a handle source, which this writer has not: handle 0.
    if (full && (mask & 1u)) {
      w.u32(0);
      w.u32(0);
    }
  }
  if (full) {
    w.u32(uint32_t(edgeDataTable_.size()));
    for (const auto& entry : edgeDataTable_) {
      w.u32(uint32_t(entry.first));
      if (mask & 16u) w.u16(entry.second);
    }
  }
  w.u32(uint32_t(positions_.size()));
  for (const KvGePoint3d& p : positions_) w.point(p.x, p.y, p.z);
  w.u32(uint32_t(wedges_.size()));
  for (const Wedge& wedge : wedges_) {
    w.i32(wedge.vertex);
    const WedgeAttributes& a = wedge.attributes;
    w.point(a.normal.x, a.normal.y, a.normal.z);
    if (full && (mask & 4u)) w.u32(a.color.color());
    if (full && (mask & 8u)) w.point(a.mapping.x, a.mapping.y, a.mapping.z);
  }
  w.u32(uint32_t(faces_.size()));
  for (const Face& f : faces_) {
    for (int32_t x : f.wedge) w.i32(x);
    w.i32(f.faceKey);
    if (full)
      for (int32_t x : f.edgeKey) w.i32(x);
  }
  w.u32(uint32_t(adjacency_.size()));
  for (const Adjacency& a : adjacency_)
    for (int32_t x : a) w.i32(x);
  w.u32(level_);
  w.u32(uint32_t(splits_.size()));
  for (const auto& s : splits_) writeSplit(w, *s, full);
  w.point(extents_.minPoint.x, extents_.minPoint.y, extents_.minPoint.z);
  w.point(extents_.maxPoint.x, extents_.maxPoint.y, extents_.maxPoint.z);
  if (full) {
    w.u16(vertexFlags_);
    w.u16(faceFlags_ & ~1u);  // materials need a handle source, which this writer has not
    w.u16(edgeFlags_);
  } else {
    w.u16(((faceFlags_ >> 2) & 1u) | (faceFlags_ & 2u));
  }
  return true;
}

bool KvGiProgressiveMeshCore::read(KvStreamBuf* stream, int32_t version) {
  if (!stream) return false;
  const bool full = version >= 1;
  Reader r(stream);
  const uint32_t mask = full ? r.u16() : 0;
  const uint64_t attributeBytes = 4 + ((!full || (mask & 2u)) ? 4 : 0) + ((full && (mask & 1u)) ? 8 : 0);
  const uint32_t attributes = r.count(attributeBytes);
  faceAttributes_.clear();
  edgeDataTable_.clear();
  for (uint32_t i = 0; i < attributes; ++i) {
    FaceAttribute& entry = faceAttribute(int32_t(r.u32()));
    // An unknown method byte raises eInvalidInput.
    if (!full || (mask & 2u)) entry.color.assignColor(r.u32());
    // No resolver here: a handle is read and dropped.
    if (full && (mask & 1u)) {
      r.u32();
      r.u32();
    }
  }
  if (full) {
    const uint32_t edges = r.count(4 + ((mask & 16u) ? 2 : 0));
    for (uint32_t i = 0; i < edges; ++i) {
      const int32_t key = int32_t(r.u32());
      edgeDataTable_[key] = (mask & 16u) ? uint8_t(r.u16() & 0xFFu) : uint8_t(0);
    }
  }
  positions_.resize(r.count(24));
  for (KvGePoint3d& p : positions_) {
    p.x = r.f64();
    p.y = r.f64();
    p.z = r.f64();
  }
  const uint64_t wedgeBytes = 28 + ((full && (mask & 4u)) ? 4 : 0) + ((full && (mask & 8u)) ? 24 : 0);
  wedges_.assign(r.count(wedgeBytes), Wedge());
  for (Wedge& wedge : wedges_) {
    wedge.vertex = r.i32();
    if (wedge.vertex < 0 || size_t(wedge.vertex) >= positions_.size()) kvThrowError(eInvalidInput);
    wedge.attributes.normal.x = r.f64();
    wedge.attributes.normal.y = r.f64();
    wedge.attributes.normal.z = r.f64();
    if (full && (mask & 4u)) {
      // An unknown method byte raises eInvalidInput.
      wedge.attributes.color.assignColor(r.u32());
    }
    if (full && (mask & 8u)) {
      wedge.attributes.mapping.x = r.f64();
      wedge.attributes.mapping.y = r.f64();
      wedge.attributes.mapping.z = r.f64();
    }
  }
  faces_.assign(r.count(full ? 28 : 16), Face());
  for (Face& f : faces_) {
    for (int32_t& x : f.wedge) {
      x = r.i32();
      if (x < 0 || size_t(x) >= wedges_.size()) kvThrowError(eInvalidInput);
    }
    f.faceKey = r.i32();
    if (full)
      for (int32_t& x : f.edgeKey) x = r.i32();
  }
  adjacency_.resize(r.count(12));
  if (adjacency_.size() != faces_.size()) kvThrowError(eInvalidInput);
  for (Adjacency& a : adjacency_)
    for (int32_t& x : a) {
      x = r.i32();
      if (x < -1 || x >= int64_t(faces_.size())) kvThrowError(eInvalidInput);
    }
  const uint32_t level = r.u32();
  const uint32_t splits = r.count(splitRecordBytes(full));
  splits_.clear();
  for (uint32_t i = 0; i < splits; ++i) {
    auto s = std::make_unique<KvGiVertexSplit>();
    readSplit(r, *s, full);
    splits_.push_back(std::move(s));
  }
  if (level > splits) kvThrowError(eInvalidInput);
  level_ = level;
  extents_.minPoint.x = r.f64();
  extents_.minPoint.y = r.f64();
  extents_.minPoint.z = r.f64();
  extents_.maxPoint.x = r.f64();
  extents_.maxPoint.y = r.f64();
  extents_.maxPoint.z = r.f64();
  if (full) {
    vertexFlags_ = uint8_t(r.u16());
    faceFlags_ = uint8_t(r.u16()) & ~1u;  // no resolver gives materials back
    edgeFlags_ = uint8_t(r.u16());
    if (edgeDataTable_.empty()) edgeFlags_ &= ~1u;
  } else {
    const uint32_t flags = r.u16();
    faceFlags_ = uint8_t(((flags & 1u) << 2) | (flags & 2u));
    vertexFlags_ = 0;
    edgeFlags_ = 0;
  }
  return true;
}
