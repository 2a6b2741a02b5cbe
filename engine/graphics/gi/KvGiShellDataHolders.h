// Owning copies of the attribute arrays of meshes and shells, for nodes that keep a primitive
// beyond the call that handed it over (clipping nodes, recorders). Each holder exposes its arrays
// in the primitive's own structures. A mask is an attribute structure whose non-null members
// select the arrays an operation touches; a null mask selects them all. Exposed pointers are valid
// until the selected arrays change; an empty array is exposed as null, as a primitive without
// that attribute carries it.
#ifndef KV_GI_SHELL_DATA_HOLDERS_H
#define KV_GI_SHELL_DATA_HOLDERS_H

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "KvArray.h"
#include "KvCmEntityColor.h"
#include "KvGeVector3d.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiMapper.h"
#include "KvRaise.h"

class KvGiEdgeDataHolder {
 public:
  void expose(const KvGiShellEdgeData* mask);
  void reserve(const KvGiShellEdgeData* mask, int32_t count);
  void clear(const KvGiShellEdgeData* mask);

  KvGiShellEdgeData data;
  KvArray<int16_t> colors;
  KvArray<KvCmEntityColor> trueColors;
  KvArray<KvGiObjectId> layers;
  KvArray<KvGiObjectId> linetypes;
  KvArray<intptr_t> selectionMarkers;
  KvArray<uint8_t> visibility;
};

// Fill origins and directions are never held: a kept face keeps its hatch placement no more.
class KvGiFaceDataHolder {
 public:
  void expose(const KvGiFaceData* mask);
  void reserve(const KvGiFaceData* mask, int32_t count);
  void clear(const KvGiFaceData* mask);

  KvGiFaceData data;
  KvArray<int16_t> colors;
  KvArray<KvCmEntityColor> trueColors;
  KvArray<KvGiObjectId> layers;
  KvArray<intptr_t> selectionMarkers;
  KvArray<uint8_t> visibility;
  KvArray<KvGeVector3d> normals;
  KvArray<KvGiObjectId> materials;
  KvArray<KvGiMapper> mappers;
  KvArray<KvCmTransparency> transparencies;
};

// A whole shell: vertices, face list and the three attribute holders. For the shell, a mask that
// is not given leaves that attribute structure unexposed (its pointer null).
class KvGiShellDataHolder {
 public:
  void expose(const KvGiShellEdgeData* edgeMask, const KvGiFaceData* faceMask,
              const KvGiShellVertexData* vertexMask);
  // Vertices and vertex attributes to vertexCount, the face list to faceListSize, edge and face
  // attributes to their counts.
  void reserve(const KvGiShellEdgeData* edgeMask, const KvGiFaceData* faceMask,
               const KvGiShellVertexData* vertexMask, int32_t vertexCount, int32_t faceListSize,
               int32_t edgeCount, int32_t faceCount);
  // Always empties the vertices and the face list.
  void clear(const KvGiShellEdgeData* edgeMask, const KvGiFaceData* faceMask,
             const KvGiShellVertexData* vertexMask);

  KvArray<KvGePoint3d> vertices;
  const KvGePoint3d* vertexList = nullptr;
  KvArray<int32_t> faceList;
  const int32_t* faceListData = nullptr;
  KvGiEdgeDataHolder edges;
  const KvGiShellEdgeData* edgeData = nullptr;
  KvGiFaceDataHolder faces;
  const KvGiFaceData* faceData = nullptr;
  KvGiShellVertexData vertexAttributes;
  KvArray<KvGeVector3d> vertexNormals;
  KvArray<KvCmEntityColor> vertexColors;
  KvArray<KvGePoint3d> vertexPoints;
  const KvGiShellVertexData* vertexData = nullptr;
};

// count elements of a caller's array into a held one, replacing what it held; a null array or a
// count of 0 leaves it empty. An array cannot hold more than INT32_MAX elements: eOutOfMemory.
template <class T>
void kvgiCopyRecordArray(KvArray<T>& to, const T* from, int64_t count) {
  static_assert(std::is_trivially_copyable_v<T>);
  to.clear();
  if (!from || count <= 0) return;
  if (count > INT32_MAX) kvThrowError(eOutOfMemory);
  to.resize(int32_t(count));
  std::memcpy(static_cast<void*>(to.writableData()), from, size_t(count) * sizeof(T));
}

// Copies the present arrays of data (count elements each) and exposes the copies in the holder's
// structure; the arrays data lacks are null there.
void kvgiCopyEdgeData(KvGiEdgeDataHolder& holder, const KvGiShellEdgeData& data, int64_t count);
// The fill origins and directions are not copied (the holder never holds them).
void kvgiCopyFaceData(KvGiFaceDataHolder& holder, const KvGiFaceData& data, int64_t count);

// The counts a shell or mesh implies for its parts: a structure is kept (and its pointer set)
// only when it is given and its count is above 0, the vertices and the face list only when given.
struct KvGiShellDataCounts {
  int32_t vertexCount = 0;
  int32_t faceListSize = 0;
  int64_t edgeCount = 0;
  int64_t faceCount = 0;
};

// Fills the holder with copies of a primitive's arrays and exposes them: afterwards its vertex
// list, face list and three structure pointers are what the primitive was called with, in
// storage of the holder's own.
void kvgiCopyShellData(KvGiShellDataHolder& holder, const KvGiShellDataCounts& counts,
                       const KvGePoint3d* vertices, const int32_t* faceList,
                       const KvGiShellEdgeData* edgeData, const KvGiFaceData* faceData,
                       const KvGiShellVertexData* vertexData);

#endif  // KV_GI_SHELL_DATA_HOLDERS_H
