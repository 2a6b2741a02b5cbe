// The progressive mesh's core record and its vertex-split records: little-endian, counts before
// their arrays, no tags; the layout version is the caller's argument.

#include <cstring>

#include "KvGiProgressiveMesh.h"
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

// Zero, subnormal, infinite and NaN values read as 0, through a reader as from a stream: a
// streamed core and one read whole from the same bytes are the same mesh.
double checkedDouble(double v) {
  uint64_t raw = 0;
  std::memcpy(&raw, &v, 8);
  const uint32_t exponent = uint32_t(raw >> 52) & 0x7FFu;
  return (exponent == 0 || exponent == 0x7FF) ? 0.0 : v;
}

// A split's corner list is consumed six entries at most; a reader cannot say how many bytes are
// left, so a count past this is a damaged record.
constexpr uint32_t kMaxReaderCorners = 64;

void readSplitThrough(KvGiVertexSplitReader& r, KvGiVertexSplit& s, bool full) {
  auto real = [&r]() { return checkedDouble(r.readDouble()); };
  s.referenceFace = r.readInt32();
  s.rotationCount = r.readInt32();
  s.code = static_cast<uint32_t>(r.readInt32());
  s.firstFaceKey = r.readInt32();
  s.secondFaceKey = r.readInt32();
  s.largeDelta.x = real();
  s.largeDelta.y = real();
  s.largeDelta.z = real();
  s.smallDelta.x = real();
  s.smallDelta.y = real();
  s.smallDelta.z = real();
  const uint32_t corners = static_cast<uint32_t>(r.readInt32());
  if (corners > kMaxReaderCorners) kvThrowError(eInvalidInput);
  s.corners.assign(corners, KvGiCornerDelta{});
  for (KvGiCornerDelta& c : s.corners) {
    c.normal.x = real();
    c.normal.y = real();
    c.normal.z = real();
    if (full) {
      c.color.red = r.readInt16();
      c.color.green = r.readInt16();
      c.color.blue = r.readInt16();
      c.mapping.x = real();
      c.mapping.y = real();
      c.mapping.z = real();
    }
  }
  s.mu = real();
  s.delta = real();
  if (full) {
    for (int32_t& k : s.firstEdgeKeys) k = r.readInt32();
    for (int32_t& k : s.secondEdgeKeys) k = r.readInt32();
  } else {
    s.firstEdgeKeys = {-1, -1, -1};
    s.secondEdgeKeys = {-1, -1, -1};
  }
}

// Begin and end reading round a bulk read, the end whatever happens.
class ReadingScope {
 public:
  explicit ReadingScope(KvGiVertexSplitReader* r) : r_(r) { r_->beginReading(0); }
  ~ReadingScope() { r_->endReading(0); }
  ReadingScope(const ReadingScope&) = delete;
  ReadingScope& operator=(const ReadingScope&) = delete;

 private:
  KvGiVertexSplitReader* r_;
};

}  // namespace

const KvGiVertexSplit& KvGiProgressiveMeshCore::splitAt(uint32_t i) const {
  if (source_.reader) {
    if (i >= source_.count || i >= source_.offsets.size()) kvrxThrowInvalidIndex();
    source_.reader->seek(int64_t(source_.offsets[i]));
    readSplitThrough(*source_.reader, source_.scratch, source_.attributes > 0);
    return source_.scratch;
  }
  if (i >= splits_.size()) kvrxThrowInvalidIndex();
  return *splits_[i];
}

void KvGiProgressiveMeshCore::loadAllSplits() {
  if (!source_.reader) return;
  std::vector<std::unique_ptr<KvGiVertexSplit>> loaded;
  {
    ReadingScope reading(source_.reader);
    for (uint32_t k = 0; k < source_.count && k < source_.offsets.size(); ++k) {
      auto split = std::make_unique<KvGiVertexSplit>();
      source_.reader->seek(int64_t(source_.offsets[k]));
      readSplitThrough(*source_.reader, *split, source_.attributes > 0);
      loaded.push_back(std::move(split));
    }
  }
  splits_ = std::move(loaded);
  source_.reader = nullptr;
  source_.offsets.clear();
  source_.scratch = KvGiVertexSplit();
}

bool KvGiProgressiveMeshCore::write(KvStreamBuf* stream, int32_t version,
                                    KvGiMeshHandleSource* handles) const {
  // Only the reduced layout (0) and the full one (1 and up) are defined.
  if (!stream || version < 0) return false;
  const bool full = version >= 1;
  Writer w(stream);
  const uint32_t mask = (faceFlags_ & 1u) | (faceFlags_ & 2u) | ((vertexFlags_ & 2u) << 1) |
                        ((vertexFlags_ & 4u) << 1) | ((edgeFlags_ & 1u) << 4);
  if (full) w.u16(mask);
  w.u32(uint32_t(faceAttributes_.size()));
  for (const auto& entry : faceAttributes_) {
    w.u32(uint32_t(entry.first));
    if (!full || (mask & 2u)) w.u32(entry.second.color.color());
    if (full && (mask & 1u)) {
      const uint64_t handle =
          handles && entry.second.material != 0 ? handles->handleOf(entry.second.material) : 0;
      w.u32(uint32_t(handle));
      w.u32(uint32_t(handle >> 32));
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
  w.u32(splitCount());
  if (source_.reader) {
    ReadingScope reading(source_.reader);
    KvGiVertexSplit split;
    for (uint32_t k = 0; k < source_.count && k < source_.offsets.size(); ++k) {
      source_.reader->seek(int64_t(source_.offsets[k]));
      readSplitThrough(*source_.reader, split, source_.attributes > 0);
      writeSplit(w, split, full);
    }
  } else {
    for (const auto& s : splits_) writeSplit(w, *s, full);
  }
  w.point(extents_.minPoint.x, extents_.minPoint.y, extents_.minPoint.z);
  w.point(extents_.maxPoint.x, extents_.maxPoint.y, extents_.maxPoint.z);
  if (full) {
    w.u16(vertexFlags_);
    w.u16(handles ? faceFlags_ : (faceFlags_ & ~1u));  // no handles, no materials
    w.u16(edgeFlags_);
  } else {
    w.u16(((faceFlags_ >> 2) & 1u) | (faceFlags_ & 2u));
  }
  return true;
}

bool KvGiProgressiveMeshCore::read(KvStreamBuf* stream, int32_t version,
                                   KvGiMeshHandleResolver* resolver) {
  return readRecord(stream, nullptr, version, resolver);
}

bool KvGiProgressiveMeshCore::readStreamed(KvStreamBuf* stream, KvGiVertexSplitReader* reader,
                                           int32_t version, KvGiMeshHandleResolver* resolver) {
  if (!reader) return false;
  return readRecord(stream, reader, version, resolver);
}

bool KvGiProgressiveMeshCore::readRecord(KvStreamBuf* stream, KvGiVertexSplitReader* reader,
                                         int32_t version, KvGiMeshHandleResolver* resolver) {
  if (!stream || version < 0) return false;
  const bool full = version >= 1;
  Reader r(stream);
  // Everything goes into a core of its own first: a record refused halfway leaves this one as
  // it was.
  KvGiProgressiveMeshCore next;
  const uint32_t mask = full ? r.u16() : 0;
  const uint64_t attributeBytes = 4 + ((!full || (mask & 2u)) ? 4 : 0) + ((full && (mask & 1u)) ? 8 : 0);
  const uint32_t attributes = r.count(attributeBytes);
  for (uint32_t i = 0; i < attributes; ++i) {
    FaceAttribute& entry = next.faceAttribute(int32_t(r.u32()));
    // An unknown method byte raises eInvalidInput.
    if (!full || (mask & 2u)) entry.color.assignColor(r.u32());
    if (full && (mask & 1u)) {
      const uint32_t low = r.u32();
      const uint32_t high = r.u32();
      entry.material = resolver && (low | high) != 0 ? resolver->materialOf(low, high) : 0;
    }
  }
  if (full) {
    const uint32_t edges = r.count(4 + ((mask & 16u) ? 2 : 0));
    for (uint32_t i = 0; i < edges; ++i) {
      const int32_t key = int32_t(r.u32());
      next.edgeDataTable_[key] = (mask & 16u) ? uint8_t(r.u16() & 0xFFu) : uint8_t(0);
    }
  }
  next.positions_.resize(r.count(24));
  for (KvGePoint3d& p : next.positions_) {
    p.x = r.f64();
    p.y = r.f64();
    p.z = r.f64();
  }
  const uint64_t wedgeBytes = 28 + ((full && (mask & 4u)) ? 4 : 0) + ((full && (mask & 8u)) ? 24 : 0);
  next.wedges_.assign(r.count(wedgeBytes), Wedge());
  for (Wedge& wedge : next.wedges_) {
    wedge.vertex = r.i32();
    if (wedge.vertex < 0 || size_t(wedge.vertex) >= next.positions_.size()) kvThrowError(eInvalidInput);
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
  next.faces_.assign(r.count(full ? 28 : 16), Face());
  for (Face& f : next.faces_) {
    for (int32_t& x : f.wedge) {
      x = r.i32();
      if (x < 0 || size_t(x) >= next.wedges_.size()) kvThrowError(eInvalidInput);
    }
    f.faceKey = r.i32();
    if (full)
      for (int32_t& x : f.edgeKey) x = r.i32();
  }
  next.adjacency_.resize(r.count(12));
  if (next.adjacency_.size() != next.faces_.size()) kvThrowError(eInvalidInput);
  for (Adjacency& a : next.adjacency_)
    for (int32_t& x : a) {
      x = r.i32();
      if (x < -1 || x >= int64_t(next.faces_.size())) kvThrowError(eInvalidInput);
    }
  const uint32_t level = r.u32();
  const uint32_t splits = r.count(splitRecordBytes(full));
  if (level > splits) kvThrowError(eInvalidInput);
  int64_t start = 0, end = 0;
  if (reader) {
    // Each record is read once here to step over it and to check its counts.
    start = int64_t(stream->position());
    next.source_.attributes = full ? 1 : 0;
    next.source_.count = splits;
    next.source_.offsets.resize(splits);
    for (uint32_t k = 0; k < splits; ++k) {
      next.source_.offsets[k] = stream->position() - uint64_t(start);
      readSplit(r, next.source_.scratch, full);
    }
    end = int64_t(stream->position());
  } else {
    for (uint32_t i = 0; i < splits; ++i) {
      auto s = std::make_unique<KvGiVertexSplit>();
      readSplit(r, *s, full);
      next.splits_.push_back(std::move(s));
    }
  }
  next.level_ = level;
  next.extents_.minPoint.x = r.f64();
  next.extents_.minPoint.y = r.f64();
  next.extents_.minPoint.z = r.f64();
  next.extents_.maxPoint.x = r.f64();
  next.extents_.maxPoint.y = r.f64();
  next.extents_.maxPoint.z = r.f64();
  if (full) {
    next.vertexFlags_ = uint8_t(r.u16());
    next.faceFlags_ = uint8_t(r.u16());
    next.edgeFlags_ = uint8_t(r.u16());
    if (!resolver) next.faceFlags_ &= uint8_t(~1u);
  } else {
    const uint32_t flags = r.u16();
    next.faceFlags_ = uint8_t(((flags & 1u) << 2) | (flags & 2u));
  }
  if (next.faceAttributes_.empty()) next.faceFlags_ &= uint8_t(~1u);
  if (next.edgeDataTable_.empty()) next.edgeFlags_ &= uint8_t(~1u);
  if (reader) {
    next.source_.reader = reader;
    next.source_.scratch = KvGiVertexSplit();
    reader->setStart(0, start);
    reader->setEnd(0, end);
  }
  *this = std::move(next);
  return true;
}
