// The base of every vertex entity that a polyline or mesh owns in its vertex list (VERTEX
// records): the position, the DXF subclass framing all vertex kinds share, extents,
// transformation and the sub-entity lookup through the owner. Abstract: DWG class-map entry 85,
// "AcDbVertex".
#ifndef KV_DB_VERTEX_H
#define KV_DB_VERTEX_H

#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"

class KvDbVertex;
class KvGeMatrix3d;

class KvDbVertexImpl : public KvDbEntityImpl {
 public:
  static KvDbVertexImpl* of(const KvDbVertex* vertex);

  // The kind's own groups after its subclass marker.
  virtual KvResult readDxfVertexFields(KvDbVertex& self, KvDbDxfFiler& filer) = 0;
  virtual void writeDxfVertexFields(const KvDbVertex& self, KvDbDxfFiler& filer) const = 0;
  // The kind's own share of a transformation (the position for the 3D kinds).
  virtual KvResult transformVertex(const KvGeMatrix3d& matrix);

  KvGePoint3d position_;
};

class KvDbVertex : public KvDbEntity {
 public:
  // The class of entry 85, null while the entities module is not loaded.
  static KvRxClass* staticClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbVertex> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbVertex>::fromObject(object);
  }

  // The entity groups, "AcDbVertex", then the first kind marker found (3D polyline, polyface
  // mesh, polygon mesh, 2D, in that order) followed by this object's own groups; without a kind
  // marker the kind's groups stay unread.
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  // From Release 13 on, the markers "AcDbVertex" and the class's own name precede the groups.
  void writeDxfFields(KvDbDxfFiler& filer) const override;

  // The position (and the kind's own data) through the matrix; then the extended data.
  virtual KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here, so that a vertex
  // moved on its own or copied transformed follows the matrix as it does inside its owner.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }
  // The single point of the position.
  KvResult geometricExtents(KvGeExtents3d& extents) const override;
  // An edge path names the owner's edge that starts at this vertex: the owner's own lookup for
  // the path with this vertex's position among the owner's live vertices plus 1. Null for any
  // other kind; an owner that is not a curve raises KvError_NotThatKindOfClass.
  KvSmartPtr<KvDbEntity> subentObjectDefault(const KvDbFullSubentPath& path) const override;

 protected:
  explicit KvDbVertex(KvDbVertexImpl* impl);
};

using KvDbVertexPtr = KvSmartPtr<KvDbVertex>;

#endif  // KV_DB_VERTEX_H
