#include "KvDbVertex.h"

#include "KvDbBuiltinClassTable.h"
#include "KvDbCurve.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDxfFiler.h"
#include "KvDbPolylineBase.h"
#include "KvDbSubentPath.h"
#include "KvGeMatrix3d.h"
#include "KvRaise.h"
#include "KvRxClass.h"

KvDbVertexImpl* KvDbVertexImpl::of(const KvDbVertex* vertex) {
  return static_cast<KvDbVertexImpl*>(KvDbEntityImpl::of(vertex));
}

KvResult KvDbVertexImpl::transformVertex(const KvGeMatrix3d& matrix) {
  position_.applyMatrix(matrix);
  return eOk;
}

KvDbVertex::KvDbVertex(KvDbVertexImpl* impl) : KvDbEntity(impl) {}

KvRxClass* KvDbVertex::staticClass() { return kvdbBuiltinClass(KvDbBuiltinType::kVertex); }

KvRxClass* KvDbVertex::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbVertex::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbEntity::extensionFor(requested);
}

KvResult KvDbVertex::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (filer.atSubclassMarker(KvString(u"AcDbVertex")))
    while (!filer.atSubclassDataEnd())
      filer.nextGroupCode();
  static const char16_t* const kMarkers[] = {u"AcDb3dPolylineVertex", u"AcDbPolyFaceMeshVertex",
                                             u"AcDbPolygonMeshVertex", u"AcDb2dVertex"};
  for (const char16_t* marker : kMarkers)
    if (filer.atSubclassMarker(KvString(marker)))
      return KvDbVertexImpl::of(this)->readDxfVertexFields(*this, filer);
  return eOk;
}

void KvDbVertex::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  if (filer.dwgVersion() > KvDb::kDwgAC1009) {
    filer.writeSubclassMarker(KvString(u"AcDbVertex"));
    filer.writeSubclassMarker(dynamicClass()->className());
  }
  KvDbVertexImpl::of(this)->writeDxfVertexFields(*this, filer);
}

KvResult KvDbVertex::transformBy(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  const KvResult result = KvDbVertexImpl::of(this)->transformVertex(matrix);
  if (result != eOk) return result;
  transformXData(matrix);
  return eOk;
}

KvResult KvDbVertex::geometricExtents(KvGeExtents3d& extents) const {
  requireOpenForRead();
  extents = KvGeExtents3d(KvGePoint3d(1e20, 1e20, 1e20), KvGePoint3d(-1e20, -1e20, -1e20));
  extents.include(KvDbVertexImpl::of(this)->position_);
  return eOk;
}

KvSmartPtr<KvDbEntity> KvDbVertex::subentObjectDefault(const KvDbFullSubentPath& path) const {
  requireOpenForRead();
  constexpr int32_t kEdgeKind = 2;
  if (path.subentId.type != kEdgeKind) return nullptr;
  const KvDbObjectPtr owner = ownerObjectId().openOrThrow(KvDb::openForReading);
  const KvSmartPtr<KvDbCurve> curve = KvDbCurve::cast(owner.get());
  if (!curve) kvrxThrowNotThatKindOfClass(owner->dynamicClass(), KvDbCurve::staticClass());
  // Only the four kinds with vertex lists number their vertices; any other curve has none of
  // this vertex's.
  if (!dynamic_cast<KvPolylineBaseImpl*>(KvDbEntityImpl::of(curve.get()))) return nullptr;
  KvDbFullSubentPath ownerPath = path;
  ownerPath.subentId.index = kvdbPolylineVertexIndexOf(*curve, id()) + 1;
  return curve->subentObject(ownerPath);
}
