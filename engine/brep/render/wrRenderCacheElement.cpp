#include "wrRenderCacheElement.h"

#include <algorithm>
#include <cstring>

#include "KvError.h"
#include "KvGeTolerance.h"

namespace {

constexpr KvGeTolerance kNormalTolerance{1e-10, 1e-10};

// The listed triangles must be strictly ascending and lie within a mesh of `triangles` triangles;
// checked before anything is removed, so that a bad list leaves the mesh whole.
void checkRemovalList(const KvArray<uint32_t>& sortedTriangles, uint32_t triangles) {
  for (int32_t i = 0; i < sortedTriangles.length(); ++i) {
    if (sortedTriangles[i] >= triangles) throw KvError(eInvalidIndex);
    if (i > 0 && sortedTriangles[i] <= sortedTriangles[i - 1]) throw KvError(eInvalidIndex);
  }
}

}  // namespace

void wrRemoveGroups(uint8_t* data, size_t& length, const KvArray<uint32_t>& sortedGroups,
                    size_t groupBytes) {
  const size_t total = length;
  size_t to = 0, from = 0;
  for (const uint32_t group : sortedGroups) {
    const size_t start = size_t(group) * groupBytes;
    // Groups past the end are not there to remove; nor is any after them, the list ascending.
    if (start + groupBytes > total) break;
    if (start > from) {
      std::memmove(data + to, data + from, start - from);
      to += start - from;
    }
    from = start + groupBytes;
  }
  if (from == 0) return;
  if (total > from) std::memmove(data + to, data + from, total - from);
  to += total - from;
  length = to;
}

// --- index buffer ----------------------------------------------------------------------------

uint32_t wrIndexBuffer::entrySize() const {
  switch (width_) {
    case 1:
      return 4;
    case 2:
      return 2;
    case 3:
      return 1;
    default:
      return 0;
  }
}

uint32_t wrIndexBuffer::count() const {
  const uint32_t size = entrySize();
  return size == 0 ? 0 : uint32_t(bytes_.length()) / size;
}

uint32_t wrIndexBuffer::at(uint32_t index) const {
  const uint32_t size = entrySize();
  if (size == 0) return 0;
  if (index >= count()) throw KvError(eInvalidIndex);
  uint32_t value = 0;
  for (uint32_t b = 0; b < size; ++b) value |= uint32_t(bytes_[int32_t(index * size + b)]) << (8 * b);
  return value;
}

void wrIndexBuffer::setAt(uint32_t index, uint32_t value) {
  const uint32_t size = entrySize();
  if (size == 0) return;
  if (index >= count()) throw KvError(eInvalidIndex);
  uint8_t* at = bytes_.writableData() + index * size;
  for (uint32_t b = 0; b < size; ++b) at[b] = uint8_t(value >> (8 * b));
}

void wrIndexBuffer::setWidthAndCount(uint32_t n, uint32_t largestValue) {
  width_ = largestValue <= 254 ? 3 : largestValue <= 65534 ? 2 : 1;
  const uint64_t bytes = uint64_t(n) * entrySize();
  if (bytes > uint64_t(INT32_MAX)) throw KvError(eOutOfMemory);
  bytes_.clear();
  bytes_.resize(int32_t(bytes), uint8_t(0));
}

void wrIndexBuffer::assignFrom(const KvArray<int32_t>& values) {
  if (uint32_t(values.length()) != count()) return;
  for (int32_t i = 0; i < values.length(); ++i) setAt(uint32_t(i), uint32_t(values[i]));
}

void wrIndexBuffer::toShellFaceList(KvArray<int32_t>& out) const {
  const uint32_t n = count();
  out.clear();
  out.reserve(int32_t(n + n / 3));
  for (uint32_t t = 0; t / 3 < n / 3; t += 3) {
    out.pushBack(3);
    for (uint32_t k = 0; k < 3; ++k) out.pushBack(int32_t(at(t + k)));
  }
}

void wrIndexBuffer::removeTriples(const KvArray<uint32_t>& sortedTriangles) {
  const uint32_t size = entrySize();
  if (size == 0 || sortedTriangles.isEmpty()) return;
  checkRemovalList(sortedTriangles, count() / 3);
  size_t length = size_t(bytes_.length());
  wrRemoveGroups(bytes_.writableData(), length, sortedTriangles, 3 * size_t(size));
  bytes_.resize(int32_t(length));
}

void wrIndexBuffer::removeEntries(uint32_t first, uint32_t n) {
  const uint32_t size = entrySize();
  if (size == 0 || n == 0) return;
  if (first + n > count()) throw KvError(eInvalidIndex);
  bytes_.eraseRange(int32_t(first * size), int32_t((first + n) * size));
}

// --- packed flags ----------------------------------------------------------------------------

void wrPackedFlags::pack(const KvArray<uint8_t>& values) {
  bool crease = false;
  for (int32_t i = 0; i < values.length(); ++i) crease = crease || values[i] == 2;
  packing_ = crease ? 1 : 2;
  const int32_t n = values.length();
  bytes_.clear();
  bytes_.resize(crease ? (n + 3) / 4 : (n + 7) / 8, uint8_t(0));
  uint8_t* out = bytes_.writableData();
  for (int32_t k = 0; k < n; ++k) {
    if (crease)
      out[k / 4] |= uint8_t((values[k] & 3) << (2 * (k % 4)));
    else
      out[k / 8] |= uint8_t((values[k] & 1) << (k % 8));
  }
}

void wrPackedFlags::unpack(KvArray<uint8_t>& out) const {
  out.clear();
  if (packing_ != 1 && packing_ != 2) return;
  const int32_t perByte = packing_ == 1 ? 4 : 8;
  out.reserve(bytes_.length() * perByte);
  for (int32_t k = 0; k < bytes_.length() * perByte; ++k) out.pushBack(at(uint32_t(k)));
}

uint8_t wrPackedFlags::at(uint32_t k) const {
  if (packing_ != 1 && packing_ != 2) return 0;
  const uint32_t byte = packing_ == 1 ? k / 4 : k / 8;
  if (byte >= uint32_t(bytes_.length())) throw KvError(eInvalidIndex);
  if (packing_ == 1) return uint8_t((bytes_[int32_t(byte)] >> (2 * (k % 4))) & 3);
  return uint8_t((bytes_[int32_t(byte)] >> (k % 8)) & 1);
}

// --- element ---------------------------------------------------------------------------------

// The byte arrays of the index buffers and edge flags keep the default growth: they are only
// ever sized whole, by setWidthAndCount and pack, so their growth never comes into play.
wrRenderCacheElement::wrRenderCacheElement() {
  triangleNormals.setGrowLength(-100);
  vertices.setGrowLength(-100);
  vertexNormals.setGrowLength(-100);
  edgeMarkers.setGrowLength(-100);
}

void wrRenderCacheElement::computeTriangleNormals(bool reverse) {
  if (!triangleNormals.isEmpty()) return;
  const uint32_t n = triangles.count();
  triangleNormals.reserve(int32_t(n / 3));
  // The unit normal of a triangle whose corners differ and whose normal normalises.
  auto normalOf = [&](uint32_t t, KvGeVector3d& normal) {
    const uint32_t i0 = triangles.at(3 * t), i1 = triangles.at(3 * t + 1),
                   i2 = triangles.at(3 * t + 2);
    if (i0 >= uint32_t(vertices.length()) || i1 >= uint32_t(vertices.length()) ||
        i2 >= uint32_t(vertices.length()))
      throw KvError(eInvalidIndex);
    const KvGePoint3d &p0 = vertices[int32_t(i0)], &p1 = vertices[int32_t(i1)],
                      &p2 = vertices[int32_t(i2)];
    if (p0.isEqualTo(p1) || p1.isEqualTo(p2) || p2.isEqualTo(p0)) return false;
    KvGe::ErrorCondition status = KvGe::kOk;
    normal = (p1 - p0).cross(p2 - p0);
    normal.normalizeChecked(kNormalTolerance, status);
    if (status != KvGe::kOk) return false;
    if (reverse) normal = -normal;
    return true;
  };
  KvGeVector3d running(0, 0, 0), normal;
  for (uint32_t t = 0; t < n / 3; ++t)
    if (normalOf(t, normal)) {
      running = normal;
      break;
    }
  for (uint32_t t = 0; t < n / 3; ++t) {
    if (normalOf(t, normal)) running = normal;
    triangleNormals.pushBack(running);
  }
}

void wrRenderCacheElement::setSingleNormal(const KvGeVector3d& normal) {
  if (triangleNormals.isEmpty()) triangleNormals.pushBack(normal);
  while (triangleNormals.length() > 1) triangleNormals.removeLast();
  triangleNormals.setCapacity(1);
}

// One pass over each array, so that a mesh with many degenerate triangles (the fans at a sphere's
// poles under a fine angle) costs its length once, not once per removed triangle. The result is
// that of removing the triangles one at a time, each from the already shortened mesh.
void wrRenderCacheElement::removeTriangles(const KvArray<uint32_t>& sortedIndices,
                                           KvArray<uint8_t>& edgeValues, bool fixNeighbours) {
  if (sortedIndices.isEmpty()) return;
  checkRemovalList(sortedIndices, triangles.count() / 3);
  if (fixNeighbours) checkRemovalList(sortedIndices, neighbours.count() / 3);
  triangles.removeTriples(sortedIndices);
  if (triangleNormals.length() != 1) wrRemoveGroups(triangleNormals, sortedIndices, 1);
  wrRemoveGroups(edgeValues, sortedIndices, 3);
  if (!fixNeighbours) return;
  neighbours.removeTriples(sortedIndices);
  // An entry names triangle e - 1 as it stood before the call: 0 when that one went, else shifted
  // down by the removed triangles before it.
  const int32_t removed = sortedIndices.length();
  for (uint32_t k = 0, n = neighbours.count(); k < n; ++k) {
    const uint32_t e = neighbours.at(k);
    if (e == 0) continue;
    const uint32_t* first = sortedIndices.data();
    const uint32_t* below = std::lower_bound(first, first + removed, e - 1);
    if (below != first + removed && *below == e - 1)
      neighbours.setAt(k, 0);
    else if (below != first)
      neighbours.setAt(k, e - uint32_t(below - first));
  }
}

void wrRenderCacheElement::trimCapacity() {
  triangleNormals.setCapacity(triangleNormals.length());
  vertices.setCapacity(vertices.length());
  vertexNormals.setCapacity(vertexNormals.length());
  if (triangles.width() >= 1 && triangles.width() <= 3) triangles.trimCapacity();
  if (neighbours.width() >= 1 && neighbours.width() <= 3) neighbours.trimCapacity();
  edgeFlags.trimCapacity();
}

KvArray<uint32_t> wrCollapsedTriangles(const wrRenderCacheElement& element) {
  KvArray<uint32_t> collapsed;
  const uint32_t count = element.triangles.count() / 3;
  const int32_t points = element.vertices.length();
  for (uint32_t t = 0; t < count; ++t) {
    const uint32_t a = element.triangles.at(3 * t), b = element.triangles.at(3 * t + 1),
                   c = element.triangles.at(3 * t + 2);
    if (a == b || b == c || c == a) {
      collapsed.pushBack(t);
      continue;
    }
    if (int32_t(a) >= points || int32_t(b) >= points || int32_t(c) >= points) continue;
    const KvGePoint3d& p = element.vertices[int32_t(a)];
    const KvGePoint3d& q = element.vertices[int32_t(b)];
    const KvGePoint3d& r = element.vertices[int32_t(c)];
    if (p.isEqualTo(q) || q.isEqualTo(r) || r.isEqualTo(p)) collapsed.pushBack(t);
  }
  return collapsed;
}
