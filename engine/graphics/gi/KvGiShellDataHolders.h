// Owning copies of the attribute arrays of meshes and shells, for nodes that keep a primitive
// beyond the call that handed it over (clipping nodes, recorders). Each holder exposes its arrays
// in the primitive's own structures. A mask is an attribute structure whose non-null members
// select the arrays an operation touches; a null mask selects them all. Exposed pointers are valid
// until the selected arrays change; an empty array is exposed as null, as a primitive without
// that attribute carries it.
#ifndef KV_GI_SHELL_DATA_HOLDERS_H
#define KV_GI_SHELL_DATA_HOLDERS_H

#include <cstdint>

#include "KvArray.h"
#include "KvCmEntityColor.h"
#include "KvGeVector3d.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiMapper.h"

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

#endif  // KV_GI_SHELL_DATA_HOLDERS_H
