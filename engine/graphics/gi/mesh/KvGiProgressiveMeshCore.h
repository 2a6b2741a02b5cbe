#ifndef KV_GI_PROGRESSIVE_MESH_CORE_H
#define KV_GI_PROGRESSIVE_MESH_CORE_H

// A level-of-detail triangle mesh: a coarsest base mesh and an ordered list of vertex splits,
// each adding one vertex and one or two triangles. Only the current level is held, in plain
// arrays; moving between levels applies splits upward or undoes them downward, so the arrays
// change only at their ends. Face corners point to wedges (a vertex with one set of corner
// attributes), so that attribute seams survive simplification.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiProgressiveMesh.h"

class KvGiMeshHandleResolver;
class KvGiMeshHandleSource;
class KvStreamBuf;

// A signed change of a red-green-blue colour, or the three components themselves when a split
// makes a wedge from scratch.
struct KvGiColorDelta {
  int16_t red = 0;
  int16_t green = 0;
  int16_t blue = 0;
  // Component-wise, clamped to 0..255; a colour without a value (method none) stays as it is.
  KvCmEntityColor addTo(KvCmEntityColor color) const;
  KvCmEntityColor subtractFrom(KvCmEntityColor color) const;
  // The three components, clamped, as a true colour.
  KvCmEntityColor toColor() const;
  // The change that takes `from` to `to`; zero when either has no value.
  static KvGiColorDelta between(KvCmEntityColor from, KvCmEntityColor to);
  static KvGiColorDelta of(KvCmEntityColor color);
};

// A corner's change in a split, or its absolute attributes when the split makes a new wedge.
struct KvGiCornerDelta {
  KvGeVector3d normal;
  KvGiColorDelta color;
  KvGePoint3d mapping;
};

// One refinement step. Code word: bits 0-1 the split vertex's corner in the reference face,
// 2-3 the interpolation case, 4-6 and 7-9 the wedges of the split and new vertex's corners of the
// new faces, 10-11 and 12-13 the third corners of the first and second new face, 14 and 15 the
// explicit face keys.
struct KvGiVertexSplit {
  int32_t referenceFace = 0;
  int32_t rotationCount = 0;
  uint32_t code = 0;
  int32_t firstFaceKey = 0;
  int32_t secondFaceKey = 0;
  KvGeVector3d largeDelta;
  KvGeVector3d smallDelta;
  // Deviation of the collapse the split undoes.
  double mu = 0.0;
  double delta = 0.0;
  // Index 0 the corner at the split vertex, 1 at the new vertex, 2 the third corner.
  std::array<int32_t, 3> firstEdgeKeys{-1, -1, -1};
  std::array<int32_t, 3> secondEdgeKeys{-1, -1, -1};
  // Consumed in order by the split.
  std::vector<KvGiCornerDelta> corners;
};

// Reads the vertex-split records of a streamed core on demand, from wherever the caller keeps
// the bytes the core was read from. Offsets are relative to the start it was given; reads are
// little-endian and sequential from the last seek.
class KvGiVertexSplitReader {
 public:
  virtual ~KvGiVertexSplitReader() = default;
  // The stream positions of the first split record and of the byte after the last one.
  virtual void setStart(int32_t zero, int64_t position) = 0;
  virtual void setEnd(int32_t zero, int64_t position) = 0;
  // Every level change and every bulk read is bracketed by these two.
  virtual void beginReading(int32_t zero) = 0;
  virtual void endReading(int32_t zero) = 0;
  virtual void seek(int64_t offset) = 0;
  virtual double readDouble() = 0;
  virtual int32_t readInt32() = 0;
  virtual int16_t readInt16() = 0;
};

class KvGiProgressiveMeshCore {
 public:
  struct WedgeAttributes {
    KvGeVector3d normal;
    KvCmEntityColor color{uint32_t(KvCmEntityColor::kNone) << 24};
    KvGePoint3d mapping;
  };
  struct Wedge {
    int32_t vertex = -1;
    WedgeAttributes attributes;
  };
  struct Face {
    std::array<int32_t, 3> wedge{-1, -1, -1};
    std::array<int32_t, 3> edgeKey{-1, -1, -1};
    int32_t faceKey = 0;
  };
  // Entry k: the face across the edge opposite corner k, or -1 on the boundary.
  using Adjacency = std::array<int32_t, 3>;
  // What a face-attribute key stands for; the material is an object identifier.
  struct FaceAttribute {
    KvCmEntityColor color{uint32_t(KvCmEntityColor::kNone) << 24};
    uint64_t material = 0;
  };
  // Per vertex and per face of the current level: the attributes the mesh objects hand out.
  using VertexData = KvGiMeshVertexAttributes;
  using FaceData = KvGiMeshFaceAttributes;

  // False only when there are no splits; a level above the split count is clamped.
  bool setLevel(uint32_t level);
  uint32_t splitCount() const {
    return source_.reader ? source_.count : static_cast<uint32_t>(splits_.size());
  }
  // True while the splits stay in their stream and are read through the reader.
  bool isStreamed() const { return source_.reader != nullptr; }
  uint32_t currentLevel() const { return level_; }
  uint32_t vertexCount() const { return static_cast<uint32_t>(positions_.size()); }
  uint32_t faceCount() const { return static_cast<uint32_t>(faces_.size()); }
  uint32_t wedgeCount() const { return static_cast<uint32_t>(wedges_.size()); }
  const KvGeExtents3d& extents() const { return extents_; }
  // A streamed core reads the record through its reader into one scratch record, valid until
  // the next read; outside setLevel the caller brackets such reads itself.
  const KvGiVertexSplit& splitAt(uint32_t i) const;
  // The current level as a shell: the positions and, per face, 3 and its vertex indices.
  bool shell(std::vector<KvGePoint3d>& vertices, std::vector<int32_t>& faceList) const;
  uint64_t memoryUsage() const;

  // The core record: version 0 the reduced layout (no colours, mapping coordinates or edge keys),
  // 1 or more the full one. False, nothing written, for a null stream or a negative version. A
  // streamed core writes its splits as it reads them through its reader. Materials travel as
  // database handles: without a handle source they are written as handle 0 and the material flag
  // is left out; without a resolver they read as identifier 0.
  bool write(KvStreamBuf* stream, int32_t version, KvGiMeshHandleSource* handles = nullptr) const;
  // Reads a core record, every split into memory. False for a null stream or a negative version.
  // A count larger than the bytes left raises eEndOfFile before it sizes anything, an index
  // outside its array eInvalidInput; the core changes only when the whole record has been read.
  bool read(KvStreamBuf* stream, int32_t version, KvGiMeshHandleResolver* resolver = nullptr);
  // As read, but the splits stay in the stream: only their offsets are kept, and every level
  // change reads the splits it needs through the reader, which must outlive the streamed state.
  bool readStreamed(KvStreamBuf* stream, KvGiVertexSplitReader* reader, int32_t version,
                    KvGiMeshHandleResolver* resolver = nullptr);
  // Reads every streamed split into memory and lets the reader go; nothing changes when a read
  // fails. Does nothing for a core whose splits are in memory.
  void loadAllSplits();

  // Bit 0 normals, 1 colours, 2 mapping coordinates.
  uint8_t vertexDataFlags() const { return vertexFlags_; }
  // Bit 0 materials, 1 colours, 2 normals.
  uint8_t faceDataFlags() const { return faceFlags_; }
  uint8_t edgeDataFlags() const { return edgeFlags_; }
  void setDataFlags(uint8_t vertex, uint8_t face, uint8_t edge) {
    vertexFlags_ = vertex;
    faceFlags_ = face;
    edgeFlags_ = edge;
  }

  // Each returns the flags it delivered: the requested ones the core has. Arrays it does not
  // deliver are left empty. A face or edge key missing from its table gives zeros (true-colour
  // black, material 0, byte 0).
  uint8_t vertexData(VertexData& out, uint8_t requested) const;
  uint8_t faceData(FaceData& out, uint8_t requested) const;
  // Three bytes per face, byte 3f + k for face f's edge key k.
  uint8_t edgeData(std::vector<uint8_t>& out, uint8_t requested) const;
  // t on a: normal t a + (1 - t) b made unit, colour and mapping coordinate alike.
  static WedgeAttributes interpolateCorner(const WedgeAttributes& a, const WedgeAttributes& b,
                                           double t);

  void setFaceAttributes(const std::map<int32_t, FaceAttribute>& table) { faceAttributes_ = table; }
  void setEdgeDataTable(const std::map<int32_t, uint8_t>& table) { edgeDataTable_ = table; }
  // The entry of the key, made (no colour, material 0) when there is none.
  FaceAttribute& faceAttribute(int32_t key) { return faceAttributes_[key]; }
  const std::map<int32_t, FaceAttribute>& faceAttributes() const { return faceAttributes_; }
  const std::map<int32_t, uint8_t>& edgeDataTable() const { return edgeDataTable_; }

  // Filling, for the builder.
  void setExtents(const KvGeExtents3d& extents) { extents_ = extents; }
  std::vector<KvGePoint3d>& positions() { return positions_; }
  std::vector<Wedge>& wedges() { return wedges_; }
  std::vector<Face>& faces() { return faces_; }
  std::vector<Adjacency>& adjacency() { return adjacency_; }
  void appendSplit(std::unique_ptr<KvGiVertexSplit> split) { splits_.push_back(std::move(split)); }
  void setCurrentLevel(uint32_t level) { level_ = level; }

  // x + d: normal and mapping coordinate added, colour moved by the delta.
  static WedgeAttributes addCornerDelta(const WedgeAttributes& base, const KvGiCornerDelta& delta);
  // The reflection of x + d about x: normal (2 x.d + 1) x - d, colour and mapping coordinate
  // moved back by the delta.
  static WedgeAttributes mirrorCornerDelta(const WedgeAttributes& base,
                                           const KvGiCornerDelta& delta);
  // A wedge made from scratch takes the record's values as they stand.
  static WedgeAttributes cornerFromDelta(const KvGiCornerDelta& delta);
  // x - d, the inverse of addCornerDelta.
  static WedgeAttributes subtractCornerDelta(const WedgeAttributes& base,
                                             const KvGiCornerDelta& delta);

  // The corner 0..2 of the face whose wedge lies at the vertex, or -1.
  int32_t cornerOfVertex(int32_t vertex, int32_t face) const;

 private:
  void applySplit(const KvGiVertexSplit& split);
  void applyCollapse(const KvGiVertexSplit& split);
  // Step of a split that sets the new and changed corners' attributes from the record's corners.
  void applyCornerDeltas(const KvGiVertexSplit& split, int32_t bigL, int32_t smallL, int32_t bigM,
                         int32_t smallH, int32_t thirdFirst, int32_t thirdSecond);
  int32_t vertexOfCorner(int32_t face, int32_t corner) const;
  int32_t wedgeOfVertexIn(int32_t face, int32_t vertex) const;
  int32_t appendWedge(int32_t vertex, const WedgeAttributes& attributes);
  // The ring of faces around the split vertex: (face, corner) pairs.
  std::vector<std::pair<int32_t, int32_t>> ringFrom(int32_t face, int32_t vertex,
                                                    int32_t count) const;

  std::vector<KvGePoint3d> positions_;
  std::vector<Wedge> wedges_;
  std::vector<Face> faces_;
  std::vector<Adjacency> adjacency_;
  // Where the splits of a streamed core are: the reader, whether their records carry the
  // attribute fields, their count and offsets, and the record read last.
  struct SplitSource {
    KvGiVertexSplitReader* reader = nullptr;
    int32_t attributes = 1;
    uint32_t count = 0;
    std::vector<uint64_t> offsets;
    KvGiVertexSplit scratch;
  };
  bool readRecord(KvStreamBuf* stream, KvGiVertexSplitReader* reader, int32_t version,
                  KvGiMeshHandleResolver* resolver);

  std::vector<std::unique_ptr<KvGiVertexSplit>> splits_;
  // The split read last is a cache of the stream, not a state of the mesh.
  mutable SplitSource source_;
  uint32_t level_ = 0;
  KvGeExtents3d extents_;
  uint8_t vertexFlags_ = 0;
  uint8_t faceFlags_ = 0;
  uint8_t edgeFlags_ = 0;
  std::map<int32_t, FaceAttribute> faceAttributes_;
  std::map<int32_t, uint8_t> edgeDataTable_;
};

#endif  // KV_GI_PROGRESSIVE_MESH_CORE_H
