#ifndef KV_GI_PROGRESSIVE_MESH_H
#define KV_GI_PROGRESSIVE_MESH_H

// Level-of-detail meshes. A progressive mesh holds a coarsest base mesh and the vertex splits
// that refine it step by step up to the shell it was built from; the extended mesh holds a plain
// shell and turns it into a progressive mesh on request, answering the same queries either way.

#include <cstdint>
#include <utility>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGiEdgeData;
class KvGiFaceData;
class KvGiVertexData;
class KvGiVertexSplitReader;
class KvGiViewport;
class KvStreamBuf;
class KvGiProgressiveMesh;

// Per-vertex attributes of a mesh's current level (or of a held shell), one entry per vertex.
struct KvGiMeshVertexAttributes {
  std::vector<KvGeVector3d> normals;
  std::vector<KvCmEntityColor> colors;
  std::vector<KvGePoint3d> mappings;
};

// Per-face attributes, one entry per face. A material is an opaque identifier (the drawing's
// material object as the caller knows it, 0 for none); it travels through streams as a handle.
struct KvGiMeshFaceAttributes {
  std::vector<uint64_t> materials;
  std::vector<KvCmEntityColor> colors;
  std::vector<KvGeVector3d> normals;
};

// Flag bits of the attribute queries.
enum KvGiMeshDataFlags : uint8_t {
  kKvGiVertexNormals = 0x01,
  kKvGiVertexColors = 0x02,
  kKvGiVertexMappings = 0x04,
  kKvGiFaceMaterials = 0x01,
  kKvGiFaceColors = 0x02,
  kKvGiFaceNormals = 0x04,
  kKvGiEdgeValues = 0x01,
};

// Turns a material identifier into the database handle a stream stores (0 for none).
class KvGiMeshHandleSource {
 public:
  virtual ~KvGiMeshHandleSource() = default;
  virtual uint64_t handleOf(uint64_t material) = 0;
};

// Turns a stored handle, given as its low and high halves, back into a material identifier.
class KvGiMeshHandleResolver {
 public:
  virtual ~KvGiMeshHandleResolver() = default;
  virtual uint64_t materialOf(uint32_t low, uint32_t high) = 0;
};

// The caller's own choice of level for a view; the mesh does not own it.
class KvGiProgressiveMeshLevelSelector {
 public:
  virtual ~KvGiProgressiveMeshLevelSelector() = default;
  virtual int32_t selectLevel(KvGiProgressiveMesh* mesh, const KvGiViewport* view,
                              void* argument) = 0;
};

class KvGiProgressiveMesh : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiProgressiveMesh)
 public:
  // The current level as a shell: 3 and three vertex indices per face.
  virtual bool shell(std::vector<KvGePoint3d>& vertices, std::vector<int32_t>& faceList) const = 0;
  // Each returns the requested flags it delivered; arrays not delivered are left empty.
  virtual uint8_t vertexData(KvGiMeshVertexAttributes& out, uint8_t requested) const = 0;
  virtual uint8_t faceData(KvGiMeshFaceAttributes& out, uint8_t requested) const = 0;
  // Three bytes per face of the current level.
  virtual uint8_t edgeData(std::vector<uint8_t>& out, uint8_t requested) const = 0;
  // The number of splits; level 0 is the base mesh, levelCount the finest.
  virtual uint32_t levelCount() const = 0;
  virtual uint32_t currentLevel() const = 0;
  // False when there is nothing to refine; a level above levelCount goes to the finest.
  virtual bool setLevel(uint32_t level) = 0;
  // Mode 0 asks the level selector; mode 2 maps the box's size on screen to a level through
  // square roots, any other mode through squares. The level set, or -1 (no view, no mesh, no
  // selector, or a level beyond levelCount, which leaves the level as it was).
  virtual int32_t selectLevel(int32_t mode, const KvGiViewport* view, void* argument) = 0;
  // Screen sizes in pixels below which the base and above which the finest level is shown.
  virtual std::pair<uint32_t, uint32_t> lodRange() const = 0;
  virtual void setLodRange(uint32_t minimum, uint32_t maximum) = 0;
  // The level for a screen size, through square roots or squares of the sizes.
  virtual uint32_t levelForSize(bool useSquareRoot, double size) const = 0;
  virtual void setLevelSelector(KvGiProgressiveMeshLevelSelector* selector) = 0;
  virtual KvGiProgressiveMeshLevelSelector* levelSelector() const = 0;
  virtual uint32_t faceCount() const = 0;
  virtual uint32_t vertexCount() const = 0;
  // The finest level's box.
  virtual const KvGeExtents3d& extents() const = 0;
  // The core record of the given layout version; false without a stream or a mesh, or for a
  // negative version. Materials are written as handles only with a handle source.
  virtual bool write(KvStreamBuf* stream, KvGiMeshHandleSource* handles,
                     int32_t version) const = 0;
  // True while the splits stay in their stream and are read on demand.
  virtual bool isStreamed() const = 0;
  // Reads every split into memory and lets the split reader go; nothing changes when a read fails.
  virtual void loadAllSplits() = 0;
  virtual uint64_t memoryUsage() const = 0;
  virtual uint8_t vertexDataFlags() const = 0;
  virtual uint8_t faceDataFlags() const = 0;
  virtual uint8_t edgeDataFlags() const = 0;
};
using KvGiProgressiveMeshPtr = KvSmartPtr<KvGiProgressiveMesh>;

// Report bits of setShell: which faces could not be taken.
enum KvGiShellReport : uint8_t {
  kKvGiShellRepeatedVertex = 0x01,
  kKvGiShellDirectedEdgeInUse = 0x02,
  kKvGiShellBadFace = 0x04,
  kKvGiShellDegenerateNormal = 0x08,
  kKvGiShellQuadsSplit = 0x10,
};

class KvGiProgressiveMeshEx : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiProgressiveMeshEx)
 public:
  virtual bool shell(std::vector<KvGePoint3d>& vertices, std::vector<int32_t>& faceList) const = 0;
  // Without a mesh: the held arrays that are non-empty and requested.
  virtual uint8_t vertexData(KvGiMeshVertexAttributes& out, uint8_t requested) const = 0;
  virtual uint8_t faceData(KvGiMeshFaceAttributes& out, uint8_t requested) const = 0;
  // One byte per edge of the held shell, in face-list order.
  virtual uint8_t edgeData(std::vector<uint8_t>& out, uint8_t requested) const = 0;
  // 1 without a progressive mesh.
  virtual uint32_t levelCount() const = 0;
  virtual uint32_t currentLevel() const = 0;
  virtual bool setLevel(uint32_t level) = 0;
  virtual uint32_t faceCount() const = 0;
  virtual uint32_t vertexCount() const = 0;
  virtual const KvGeExtents3d& extents() const = 0;
  // A u16, 1 and the progressive mesh's core record or 0 and the plain shell record. False for a
  // null stream or a negative version.
  virtual bool write(KvStreamBuf* stream, KvGiMeshHandleSource* handles,
                     int32_t version) const = 0;
  virtual bool hasProgressiveMesh() const = 0;
  // Holds a plain shell (count and indices per face) without attributes; the progressive mesh
  // held so far stays until generate replaces it. Returns the report of the faces a generation
  // could not take.
  virtual uint8_t setShell(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListLength,
                           const int32_t* faceList) = 0;
  // Keeps the given attributes with the shell and builds the progressive mesh from it; false
  // (the shell kept) when the shell is empty, not a manifold, or has a fault in the reject mask.
  // Face and edge attributes reach the mesh only when every face was taken as it stands. The
  // arrays hold one entry per vertex, per face and per edge of the shell.
  virtual bool generate(const KvGiVertexData* vertexData, const KvGiFaceData* faceData,
                        const KvGiEdgeData* edgeData) = 0;
  // Reads what write wrote; the shell and the mesh held so far go. False for a null stream or a
  // negative version (nothing changes) or a core record that does not read; a record cut short,
  // claiming more than the stream holds or holding arrays that do not fit its shell raises, and
  // the object then holds neither a shell nor a mesh.
  virtual bool read(KvStreamBuf* stream, KvGiMeshHandleResolver* resolver,
                    int32_t version) = 0;
  // As read, the splits of a core record left in the stream for the reader to fetch; the reader
  // must outlive the mesh or its loadAllSplits. Without a reader, as read.
  virtual bool readStreamed(KvStreamBuf* stream, KvGiVertexSplitReader* splits,
                            KvGiMeshHandleResolver* resolver, int32_t version) = 0;
  virtual void setRejectMask(uint8_t mask) = 0;
  virtual uint8_t rejectMask() const = 0;
  // Clears the held shell, then holds the mesh (null allowed).
  virtual void setProgressiveMesh(const KvGiProgressiveMeshPtr& mesh) = 0;
  virtual KvGiProgressiveMeshPtr progressiveMesh() const = 0;
  // A mesh is held, or the shell has vertices and faces.
  virtual bool isValid() const = 0;
  virtual uint64_t memoryUsage() const = 0;
};
using KvGiProgressiveMeshExPtr = KvSmartPtr<KvGiProgressiveMeshEx>;

#endif  // KV_GI_PROGRESSIVE_MESH_H
