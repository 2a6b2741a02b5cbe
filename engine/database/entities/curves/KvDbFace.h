// The 3DFACE entity: a three- or four-sided face of four world corners with a visibility flag
// per edge (edge 1 runs from corner 1 to 2, edge 4 from corner 4 back to 1).
#ifndef KV_DB_FACE_H
#define KV_DB_FACE_H

#include <cstdint>

#include "KvDbBuiltinEntityMembers.h"
#include "KvDbEntity.h"
#include "KvGePoint3d.h"

class KvGeMatrix3d;
class KvGePlane;

// Corner and edge indexes run 0 to 3; another raises eInvalidIndex.
class KvDbFace : public KvDbEntity {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbFace)

  KvDbFace();

  KvGePoint3d vertexAt(int32_t index) const;
  void setVertexAt(int32_t index, const KvGePoint3d& point);
  bool isEdgeVisibleAt(int32_t index) const;
  void makeEdgeVisibleAt(int32_t index);
  void makeEdgeInvisibleAt(int32_t index);

  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }
  // The plane through the corners' average; planarity 1 planar, 0 not planar (the fourth corner
  // off the plane of the first two edges), 2 linear (no two edges span a plane).
  KvResult planeOf(KvGePlane& plane, int32_t& planarity) const;
  KvResult fetchPlane(KvGePlane& plane, int32_t& planarity) const override {
    return planeOf(plane, planarity);
  }
  // Edges (kind 2) and corners (kind 3) 1 to 4; anything else eInvalidInput.
  KvResult subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d& pick,
                                      const KvGeMatrix3d& view, KvArray<KvDbFullSubentPath>& paths,
                                      const KvArray<KvDbObjectId>* insertStack) const override;
  KvResult markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                      KvArray<intptr_t>& markers) const override;

  // The extents pass (regeneration kind 7) gets the box of the corners. Other passes draw a mesh
  // of two by two vertices (corners 1, 2 / 4, 3) in the linetype "Continuous" whose edges carry
  // the edge numbers as selection markers and, unless SPLFRAME is on, the edge visibility.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_FACE_H
