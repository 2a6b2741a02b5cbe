// One face's triangle mesh as the shaded render builds, draws and caches it: vertices, triangle
// and vertex normals, triangles and their neighbours in the narrowest index width the mesh allows,
// edge kinds packed two bits or one bit each, the face's marker and material mapper. Everything is
// flat arrays; copies share their buffers until one side writes.
#ifndef WR_RENDER_CACHE_ELEMENT_H
#define WR_RENDER_CACHE_ELEMENT_H

#include <cstdint>
#include <memory>
#include <type_traits>

#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiMapper.h"

// Unsigned indices of 32, 16 or 8 bits (width codes 1, 2, 3; any other holds none), stored
// little-endian without gaps.
class wrIndexBuffer {
 public:
  uint32_t count() const;
  // KvError eInvalidIndex at or beyond the count; 0 for a buffer of no width.
  uint32_t at(uint32_t index) const;
  // The value truncated to the entry size; KvError eInvalidIndex at or beyond the count.
  void setAt(uint32_t index, uint32_t value);
  // 8 bits up to 254, 16 bits up to 65534, 32 bits beyond; count zero entries.
  void setWidthAndCount(uint32_t count, uint32_t largestValue);
  // Every value in order when there are as many as the buffer holds; else nothing changes.
  void assignFrom(const KvArray<int32_t>& values);
  // {3, i0, i1, i2} per whole triangle: the face list of a shell.
  void toShellFaceList(KvArray<int32_t>& out) const;
  int32_t width() const { return width_; }
  void trimCapacity() { bytes_.setCapacity(bytes_.length()); }
  // Removes the entries [first, first + n).
  void removeEntries(uint32_t first, uint32_t n);
  // Removes the three entries of each listed triangle (strictly ascending, as they stood before
  // the call) in one pass; KvError eInvalidIndex, with nothing removed, for a triangle beyond the
  // buffer or a list out of order.
  void removeTriples(const KvArray<uint32_t>& sortedTriangles);

 private:
  uint32_t entrySize() const;
  KvArray<uint8_t> bytes_;
  int32_t width_ = 0;
};

// Edge kinds packed two bits each (packing 1, when some value is 2) or one bit each (packing 2);
// packing 0 is empty.
class wrPackedFlags {
 public:
  void pack(const KvArray<uint8_t>& values);
  // Every stored value, four or eight per byte: up to 3 or 7 trailing zeros past the real count.
  void unpack(KvArray<uint8_t>& out) const;
  // KvError eInvalidIndex beyond the stored bytes.
  uint8_t at(uint32_t k) const;
  int32_t packing() const { return packing_; }
  const KvArray<uint8_t>& bytes() const { return bytes_; }
  void trimCapacity() { bytes_.setCapacity(bytes_.length()); }

 private:
  KvArray<uint8_t> bytes_;
  int32_t packing_ = 0;
};

struct wrRenderCacheElement {
  wrRenderCacheElement();

  // Set to 0 by the mesh builders when the face's display flags hide it.
  int32_t visible = 1;
  // One per triangle, or one for every triangle of a planar face.
  KvArray<KvGeVector3d> triangleNormals;
  KvArray<KvGePoint3d> vertices;
  // Parallel to vertices; empty for planar faces.
  KvArray<KvGeVector3d> vertexNormals;
  wrIndexBuffer triangles;
  // Per triangle edge (edge k from vertex k to k + 1): 1 + the triangle on the other side, 0 for
  // none. Empty unless the mesh is for the cache.
  wrIndexBuffer neighbours;
  // Per triangle edge: 0 hidden, 1 boundary, 2 crease.
  wrPackedFlags edgeFlags;
  int32_t faceMarker = -1;
  // A copy of the traits' material mapper, shared by copies of the element (moving the cache moves
  // it for all of them); null without one.
  std::shared_ptr<KvGiMapper> mapper;
  // Per triangle edge, the B-rep edge it lies on; filled by the face assembly only.
  KvArray<int32_t> edgeMarkers;
  // Set by the shaded render when the face's loops were split or its triangulation failed.
  int32_t repaired = 0;

  // One unit normal per triangle, seeded by the first usable triangle so that a degenerate one
  // takes the normal of the last usable one before it; nothing when there are normals already.
  void computeTriangleNormals(bool reverse);
  // One normal standing for every triangle; an entry already present stays.
  void setSingleNormal(const KvGeVector3d& normal);
  // Removes the listed triangles (ascending, as they stood before the call) with their normals
  // (a single shared normal stays), their three edge values and, with fixNeighbours, their
  // neighbour entries, renumbering the others. Vertices stay.
  void removeTriangles(const KvArray<uint32_t>& sortedIndices, KvArray<uint8_t>& edgeValues,
                       bool fixNeighbours);
  // Drops spare capacity before the element goes into the cache.
  void trimCapacity();
};

// Removes from data[0, length) the groups of groupBytes bytes at the listed group positions
// (strictly ascending, as they stood before the call) in one pass, and shortens length; groups
// that do not lie wholly within the data are not there to remove.
void wrRemoveGroups(uint8_t* data, size_t& length, const KvArray<uint32_t>& sortedGroups,
                    size_t groupBytes);

// The same over an array of plain values, groupSize values to a group.
template <typename T>
void wrRemoveGroups(KvArray<T>& values, const KvArray<uint32_t>& sortedGroups, int32_t groupSize) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (sortedGroups.isEmpty() || values.isEmpty()) return;
  size_t bytes = size_t(values.length()) * sizeof(T);
  wrRemoveGroups(reinterpret_cast<uint8_t*>(values.writableData()), bytes, sortedGroups,
                 size_t(groupSize) * sizeof(T));
  values.resize(int32_t(bytes / sizeof(T)));
}

// The triangles, ascending, two of whose corners are one vertex or equal points.
KvArray<uint32_t> wrCollapsedTriangles(const wrRenderCacheElement& element);

#endif  // WR_RENDER_CACHE_ELEMENT_H
