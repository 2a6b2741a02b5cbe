#ifndef KV_GI_PROGRESSIVE_MESH_H
#define KV_GI_PROGRESSIVE_MESH_H

// Level-of-detail meshes. A progressive mesh holds a coarsest base mesh and the vertex splits
// that refine it step by step up to the shell it was built from; the extended mesh holds a plain
// shell and turns it into a progressive mesh on request, answering the same queries either way.

#include <cstdint>
#include <utility>
#include <vector>

#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvStreamBuf;

class KvGiProgressiveMesh : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiProgressiveMesh)
 public:
  // The current level as a shell: 3 and three vertex indices per face.
  virtual bool shell(std::vector<KvGePoint3d>& vertices, std::vector<int32_t>& faceList) const = 0;
  // The number of splits; level 0 is the base mesh, levelCount the finest.
  virtual uint32_t levelCount() const = 0;
  virtual uint32_t currentLevel() const = 0;
  // False when there is nothing to refine; a level above levelCount goes to the finest.
  virtual bool setLevel(uint32_t level) = 0;
  // Screen sizes in pixels below which the base and above which the finest level is shown.
  virtual std::pair<uint32_t, uint32_t> lodRange() const = 0;
  virtual void setLodRange(uint32_t minimum, uint32_t maximum) = 0;
  // The level for a screen size, through square roots or squares of the sizes.
  virtual uint32_t levelForSize(bool useSquareRoot, double size) const = 0;
  virtual uint32_t faceCount() const = 0;
  virtual uint32_t vertexCount() const = 0;
  // The finest level's box.
  virtual const KvGeExtents3d& extents() const = 0;
  virtual uint64_t memoryUsage() const = 0;
  // The core record of the given layout version; false without a stream or a mesh.
  virtual bool write(KvStreamBuf* stream, int32_t version) const = 0;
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
  // 1 without a progressive mesh.
  virtual uint32_t levelCount() const = 0;
  virtual uint32_t currentLevel() const = 0;
  virtual bool setLevel(uint32_t level) = 0;
  virtual uint32_t faceCount() const = 0;
  virtual uint32_t vertexCount() const = 0;
  virtual const KvGeExtents3d& extents() const = 0;
  virtual bool hasProgressiveMesh() const = 0;
  // Holds a plain shell (count and indices per face); the progressive mesh held so far stays
  // until generate replaces it. Returns the report of the faces a generation could not take.
  virtual uint8_t setShell(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListLength,
                           const int32_t* faceList) = 0;
  // Builds the progressive mesh from the shell held; false (the shell kept) when the shell is
  // empty, not a manifold, or has a fault in the reject mask.
  virtual bool generate() = 0;
  virtual void setRejectMask(uint8_t mask) = 0;
  virtual uint8_t rejectMask() const = 0;
  virtual void setProgressiveMesh(const KvGiProgressiveMeshPtr& mesh) = 0;
  virtual KvGiProgressiveMeshPtr progressiveMesh() const = 0;
  // A mesh is held, or the shell has vertices and faces.
  virtual bool isValid() const = 0;
  virtual uint64_t memoryUsage() const = 0;
  // A u16, 1 and the progressive mesh's core record or 0 and the plain shell record.
  virtual bool write(KvStreamBuf* stream, int32_t version) const = 0;
  // Reads what write wrote; the shell held so far goes. False for a null stream; a record cut
  // short or claiming more than the stream holds raises eEndOfFile.
  virtual bool read(KvStreamBuf* stream, int32_t version) = 0;
};
using KvGiProgressiveMeshExPtr = KvSmartPtr<KvGiProgressiveMeshEx>;

#endif  // KV_GI_PROGRESSIVE_MESH_H
