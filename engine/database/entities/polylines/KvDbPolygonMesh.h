// The polygon mesh (POLYLINE, "AcDbPolygonMesh", DWG type 30): a grid of M rows by N columns of
// vertices, optionally closed in either direction and optionally carrying a fitted surface whose
// vertices follow in the same list.
#ifndef KV_DB_POLYGON_MESH_H
#define KV_DB_POLYGON_MESH_H

#include <vector>

#include <cstdint>

#include "KvDbBuiltinEntityMembers.h"
#include "KvDbEntity.h"
#include "KvDbObjectIterator.h"
#include "KvDbPolylineBase.h"

class KvDbPolygonMeshVertex;
class KvDbSequenceEnd;
class KvGeMatrix3d;
class KvGePlane;

namespace KvDb {
enum PolyMeshType : int32_t {
  kSimpleMesh = 0,
  kQuadSurfaceMesh = 5,
  kCubicSurfaceMesh = 6,
  kBezierSurfaceMesh = 8,
};
}  // namespace KvDb

class KvDbPolygonMeshImpl : public KvPolylineBaseImpl {
 public:
  KvDbPolygonMeshImpl() { flags_ = KvDbPolylineFlags::kPolygonMesh; }
  bool isAllowedEntityClass(const KvRxClass* entityClass) const override;

  int16_t mCount_ = 0;
  int16_t nCount_ = 0;
  int16_t mDensity_ = 0;
  int16_t nDensity_ = 0;
};

class KvDbPolygonMesh : public KvDbEntity {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbPolygonMesh)

  KvDbPolygonMesh();

  uint16_t fetchFlags() const;
  KvDb::PolyMeshType fetchPolyMeshType() const;
  // Any smooth type is stored; the audit repairs one outside 0, 5, 6 and 8.
  void putPolyMeshType(KvDb::PolyMeshType kind);
  int16_t fetchMVertexCount() const;
  int16_t fetchNVertexCount() const;
  // No check against the vertices.
  void putMVertexCount(int16_t count);
  void putNVertexCount(int16_t count);
  int16_t fetchMSurfaceDensity() const;
  int16_t fetchNSurfaceDensity() const;
  void putMSurfaceDensity(int16_t density);
  void putNSurfaceDensity(int16_t density);
  bool isMClosed() const;
  bool isNClosed() const;
  void makeMClosed();
  void makeMOpen();
  void makeNClosed();
  void makeNOpen();

  // Sets the vertex's kind first (eInvalidInput raised for a kind outside 0 to 2, nothing
  // appended); a fitted vertex marks the mesh as carrying a surface. The counts stay.
  KvDbObjectId appendVertex(KvDbPolygonMeshVertex* vertex, int32_t kind = 0);
  KvDbObjectIteratorPtr vertexIterator() const;
  KvSmartPtr<KvDbSequenceEnd> openSequenceEnd(KvDb::OpenMode mode) const;

  // Always non-planar: planarity 0 with eNonCoplanarGeometry.
  KvResult fetchPlane(KvGePlane& plane, int32_t& planarity) const override;

  // The grid of the drawing: the surface (fitted vertices, or the frame while SPLFRAME is on)
  // when surface is asked and the mesh is smoothed, else the plain vertices; rows x columns
  // points, closed directions repeating their first row or column. eDegenerateGeometry for
  // fewer than two rows or columns. pad counts the origin points that complete the last row.
  KvResult collectGrid(bool surface, std::vector<KvGePoint3d>& grid, int32_t& rows,
                       int32_t& columns, int32_t& pad) const;
  // One 3DFACE per cell of the grid that touches no filler point, with the mesh's properties.
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;
  // Kind t (1 face, 2 edge, 3 vertex) with index k is the marker 4k + t, as drawn. eInvalidInput
  // for a marker of no part or an index beyond the grid's, eWrongSubentityType for another kind,
  // eNotApplicable for a smoothed mesh outside a database.
  KvResult subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d& pick,
                                      const KvGeMatrix3d& view, KvArray<KvDbFullSubentPath>& paths,
                                      const KvArray<KvDbObjectId>* insertStack) const override;
  KvResult markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                      KvArray<intptr_t>& markers) const override;
  KvResult checkSubentityIndex(intptr_t index, int32_t type) const;

  // Every live vertex moves, without undo records of their own.
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }

  void beforeClose() override;
  void assignOwnerId(KvDbObjectId owner) override;
  void writeDxf(KvDbDxfFiler& filer) const override;
  KvResult readDxf(KvDbDxfFiler& filer) override;
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

  KvDbPolygonMeshImpl* meshImpl() const;

 protected:
  // One mesh of the grid; cells on filler points are hidden.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
};

using KvDbPolygonMeshPtr = KvSmartPtr<KvDbPolygonMesh>;

#endif  // KV_DB_POLYGON_MESH_H
