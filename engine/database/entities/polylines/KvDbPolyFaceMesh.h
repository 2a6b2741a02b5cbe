// The polyface mesh (POLYLINE, "AcDbPolyFaceMesh", DWG type 29) and its face records (VERTEX,
// "AcDbFaceRecord", DWG type 14): a pool of vertices followed by faces of up to four corners that
// name the vertices by their 1-based numbers; a negative number hides the edge that starts at
// that corner.
#ifndef KV_DB_POLY_FACE_MESH_H
#define KV_DB_POLY_FACE_MESH_H

#include <cstdint>

#include "KvDbBuiltinEntityMembers.h"
#include "KvDbEntity.h"
#include "KvDbObjectIterator.h"
#include "KvDbPolylineBase.h"
#include "KvGeExtents3d.h"

class KvDbFaceRecord;
class KvDbPolyFaceMeshVertex;
class KvDbSequenceEnd;
class KvGeMatrix3d;
class KvGePlane;

class KvDbPolyFaceMeshImpl : public KvPolylineBaseImpl {
 public:
  bool isAllowedEntityClass(const KvRxClass* entityClass) const override;
  // The counts become those of the live vertices and face records of the list.
  void recount();
  // The entity's and the list's audit, then face records naming a vertex that does not precede
  // them (erased when fixing), a mesh without a valid face (erased when fixing) and the two
  // counts.
  void audit(KvDbObject* self, KvAuditInfo& info) override;

  int16_t vertexCount_ = 0;
  int16_t faceCount_ = 0;
};

class KvDbPolyFaceMesh : public KvDbEntity {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbPolyFaceMesh)

  KvDbPolyFaceMesh();

  uint16_t fetchFlags() const;
  int16_t fetchNumVertices() const;
  int16_t fetchNumFaces() const;
  // eVertexAfterFace (raised, nothing appended) once the mesh has a face.
  KvDbObjectId appendVertex(KvDbPolyFaceMeshVertex* vertex);
  // The corner numbers are not checked here.
  KvDbObjectId appendFaceRecord(KvDbFaceRecord* face);
  KvDbObjectIteratorPtr vertexIterator() const;
  KvSmartPtr<KvDbSequenceEnd> openSequenceEnd(KvDb::OpenMode mode) const;

  // Always non-planar: planarity 0 with eNonCoplanarGeometry.
  KvResult fetchPlane(KvGePlane& plane, int32_t& planarity) const override;
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }

  void beforeClose() override;
  void assignOwnerId(KvDbObjectId owner) override;
  void writeDxf(KvDbDxfFiler& filer) const override;
  // The counts of the file are not used: they are recounted from the records read.
  KvResult readDxf(KvDbDxfFiler& filer) override;
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

  KvDbPolyFaceMeshImpl* meshImpl() const;

  // One 3DFACE per face record with a first corner, with the face record's properties and the
  // mesh's material mapper. A face record naming a vertex that does not precede it (an
  // unaudited file may hold one) raises KvError_InvalidIndex, nothing appended. eOk.
  KvResult explodeThroughGraphics(KvArray<KvDbObjectPtr>& pieces) const;
  // The same faces with the mesh's properties.
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;
  // Kind t (1 face, 2 edge, 3 vertex) with index k is the marker 4k + t. eInvalidInput for a
  // marker of no part or an index beyond the mesh's, eWrongSubentityType for another kind.
  KvResult subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d& pick,
                                      const KvGeMatrix3d& view, KvArray<KvDbFullSubentPath>& paths,
                                      const KvArray<KvDbObjectId>* insertStack) const override;
  KvResult markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                      KvArray<intptr_t>& markers) const override;
  // Faces up to the face count; edges and vertices up to the corners of the face records.
  KvResult checkSubentityIndex(intptr_t index, int32_t type) const;
  // The box of every vertex, drawn or not; eOk also without vertices (the box stays empty).
  KvResult geometricExtents(KvGeExtents3d& extents) const override;

 protected:
  // One shell of the vertices and the faces, each face and edge with its selection marker
  // unless dragged; faces naming no vertex of the mesh are left out.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
};

class KvDbFaceRecordImpl : public KvDbEntityImpl {
 public:
  // A face record's colour survives the restoring of round-trip properties.
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  int16_t corners_[4] = {0, 0, 0, 0};
};

class KvDbFaceRecord : public KvDbEntity {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbFaceRecord)

  KvDbFaceRecord();

  // Corner index 0 to 3, else KvError_InvalidIndex.
  int16_t fetchVertexAt(int32_t corner) const;
  void putVertexAt(int32_t corner, int16_t vertex);
  void makeEdgeInvisibleAt(int32_t corner);

  // Keeps the owning mesh's face count; an owner other than a polyface mesh raises
  // KvError_NotThatKindOfClass.
  KvResult eraseHook(bool erasing) override;
  // A face record has no extents of its own: eInvalidExtents.
  KvResult geometricExtents(KvGeExtents3d& extents) const override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

  KvDbFaceRecordImpl* faceImpl() const;
};

using KvDbPolyFaceMeshPtr = KvSmartPtr<KvDbPolyFaceMesh>;
using KvDbFaceRecordPtr = KvSmartPtr<KvDbFaceRecord>;

#endif  // KV_DB_POLY_FACE_MESH_H
