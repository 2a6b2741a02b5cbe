// The world draw a body is meshed into: it keeps every shell the renderer emits, triangulated,
// with the colour, material and mapping in force for each face, and welds them into one indexed
// mesh. The shell grabber in front of it notes the selection marker and colour of every shell.
#ifndef MODELER_GEOMETRY_MESH_COLLECTOR_H
#define MODELER_GEOMETRY_MESH_COLLECTOR_H

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvCmEntityColor.h"
#include "KvDbObjectId.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGiMapper.h"

class KvDbDatabase;
class KvGiFaceData;
class KvGiWorldDraw;

// A material mapping under the name meshes give it.
using KvGiMaterialMapping = KvGiMapper;

namespace ModelerGeometryUtilsVZ {

// What the grabber notes of one shell as it passes.
struct CollectedShell {
  int32_t marker = -1;
  KvCmEntityColor color{uint32_t(KvCmEntityColor::kByColor) << 24};
};

// The collector (see the file comment). Its traits keep only colour, material and mapper; its
// geometry keeps only shells and the last transform pushed (pushes replace, they do not stack).
class MeshCollector_Dummy {
 public:
  // Option bit 0: faces go through as they come; clear, they are triangulated.
  static constexpr uint32_t kPassFacesThrough = 0x1;

  explicit MeshCollector_Dummy(uint32_t options);
  ~MeshCollector_Dummy();
  MeshCollector_Dummy(const MeshCollector_Dummy&) = delete;
  MeshCollector_Dummy& operator=(const MeshCollector_Dummy&) = delete;

  // The world draw the body draws into: it lives as long as the collector.
  KvGiWorldDraw& worldDraw();

  // A shell of the drawing. Counts and indices are checked: a face whose count runs past the
  // list or whose index names no vertex of the shell ends the shell's faces there.
  void collectShell(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                    const int32_t* faceList);
  // The material of the handle in the database; the null id for a zero handle, no database, no
  // object or one that is not a material.
  static KvDbObjectId materialIdFromHandle(const KvDbDatabase* database, uint64_t handle);
  // The welded mesh: vertices within 1e-10 become one, in order of first appearance, under the
  // current transform. faceData is filled (buildFaceData) only when it is null.
  void buildMesh(KvArray<KvGePoint3d>& vertices, KvArray<int32_t>& faces,
                 KvGiFaceData*& faceData) const;
  // A new record of the per-face colours, materials and mappings that were present (the others
  // stay null); null when none was. Free it with releaseFaceData.
  KvGiFaceData* buildFaceData() const;

  const KvArray<KvGePoint3d>& collectedVertices() const;
  const KvArray<int32_t>& collectedFaces() const;
  size_t collectedFaceCount() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Frees a record of buildFaceData with its arrays; null does nothing.
void releaseFaceData(KvGiFaceData* faceData);

}  // namespace ModelerGeometryUtilsVZ

// A world draw in front of another that notes, for every shell, the selection marker and colour
// in force, then hands everything on unchanged.
class KvShellGrabber {
 public:
  // The wrapped draw and the output array must outlive the grabber.
  KvShellGrabber(KvGiWorldDraw& wrapped, KvArray<ModelerGeometryUtilsVZ::CollectedShell>& out,
                 int32_t marker);
  ~KvShellGrabber();
  KvShellGrabber(const KvShellGrabber&) = delete;
  KvShellGrabber& operator=(const KvShellGrabber&) = delete;

  KvGiWorldDraw& worldDraw();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

#endif  // MODELER_GEOMETRY_MESH_COLLECTOR_H
