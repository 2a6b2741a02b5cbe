// Per-face and per-vertex attributes of meshes and shells: arrays borrowed for the one call that
// hands them over, each optional (null when absent). Face arrays hold one entry per face (a
// shell's outer loops in face-list order; a mesh's (rows - 1) x (columns - 1) faces row by row).
#ifndef KV_GI_FACE_DATA_H
#define KV_GI_FACE_DATA_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvGiSubEntityTraits.h"

class KvGiMapper;

class KvGiFaceData {
 public:
  const int16_t* colors = nullptr;
  const KvCmEntityColor* trueColors = nullptr;
  const KvGiObjectId* layers = nullptr;
  const intptr_t* selectionMarkers = nullptr;
  // 0 hides the face.
  const uint8_t* visibility = nullptr;
  const KvGeVector3d* normals = nullptr;
  const KvGiObjectId* materials = nullptr;
  const KvGiMapper* mappers = nullptr;
  const KvCmTransparency* transparencies = nullptr;
  // Origin and direction of a face's hatch pattern in the face plane.
  const KvGePoint2d* fillOrigins = nullptr;
  const KvGeVector2d* fillDirections = nullptr;

  // True when a member besides the normals is present.
  bool hasAttributes() const {
    return colors || trueColors || layers || selectionMarkers || visibility || materials ||
           mappers || transparencies;
  }
};

class KvGiVertexData {
 public:
  const KvGeVector3d* normals = nullptr;
  // Orientation of the normals for the whole primitive.
  int32_t orientation = 0;
  const KvCmEntityColor* trueColors = nullptr;
  const KvGePoint3d* mappingCoords = nullptr;
};

// The per-vertex attributes of a shell or mesh under the name shell code uses for them.
using KvGiShellVertexData = KvGiVertexData;

#endif  // KV_GI_FACE_DATA_H
