#include "KvDbTransformedCopy.h"

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDb3dSolid.h"
#include "KvDbArc.h"
#include "KvDbAttribute.h"
#include "KvDbBlockReference.h"
#include "KvDbBody.h"
#include "KvDbCircle.h"
#include "KvDbDimension.h"
#include "KvDbEllipse.h"
#include "KvDbFace.h"
#include "KvDbFcf.h"
#include "KvDbHatch.h"
#include "KvDbLeader.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbMline.h"
#include "KvDbPoint.h"
#include "KvDbPolyFaceMesh.h"
#include "KvDbPolygonMesh.h"
#include "KvDbPolyline.h"
#include "KvDbPolylineBase.h"
#include "KvDbRegion.h"
#include "KvDbSolid.h"
#include "KvDbSpline.h"
#include "KvDbText.h"
#include "KvDbXline.h"
#include "KvError.h"

namespace {

// The object as a T, or null for an object of another class.
template <class T>
KvSmartPtr<T> as(const KvRxObject* object) {
  return KvSmartPtr<T>::queryFrom(object);
}

template <class T>
bool transformAs(KvDbEntity* entity, const KvGeMatrix3d& matrix, KvResult& result) {
  const KvSmartPtr<T> typed = as<T>(entity);
  if (!typed) return false;
  result = typed->transformBy(matrix);
  return true;
}

// The entity classes have no common transform operation; each has its own.
KvResult transformEntity(KvDbEntity* e, const KvGeMatrix3d& m) {
  KvResult r = eNotApplicable;
  transformAs<KvDbLine>(e, m, r) || transformAs<KvDbArc>(e, m, r) ||
      transformAs<KvDbCircle>(e, m, r) || transformAs<KvDbEllipse>(e, m, r) ||
      transformAs<KvDbPolyline>(e, m, r) || transformAs<KvDb2dPolyline>(e, m, r) ||
      transformAs<KvDb3dPolyline>(e, m, r) || transformAs<KvDbPolyFaceMesh>(e, m, r) ||
      transformAs<KvDbPolygonMesh>(e, m, r) || transformAs<KvDbBlockReference>(e, m, r) ||
      transformAs<KvDbText>(e, m, r) || transformAs<KvDbMText>(e, m, r) ||
      transformAs<KvDbDimension>(e, m, r) || transformAs<KvDbLeader>(e, m, r) ||
      transformAs<KvDbHatch>(e, m, r) || transformAs<KvDbSpline>(e, m, r) ||
      transformAs<KvDbPoint>(e, m, r) || transformAs<KvDbSolid>(e, m, r) ||
      transformAs<KvDbFace>(e, m, r) || transformAs<KvDbFcf>(e, m, r) ||
      transformAs<KvDbMline>(e, m, r) || transformAs<KvDb3dSolid>(e, m, r) ||
      transformAs<KvDbRegion>(e, m, r) || transformAs<KvDbBody>(e, m, r) ||
      transformAs<KvDbXline>(e, m, r) || transformAs<KvDbRay>(e, m, r);
  return r;
}

KvDbEntityPtr newCopy(const KvDbEntity* source);

// A copy through the copy filer owns no sub-entities: the source's are copied and appended.
void copySubEntities(const KvDbEntity* source, KvDbEntity* copy) {
  if (const KvSmartPtr<KvDbBlockReference> reference = as<KvDbBlockReference>(source)) {
    const KvSmartPtr<KvDbBlockReference> target = as<KvDbBlockReference>(copy);
    for (KvDbObjectIteratorPtr it = reference->attributeIterator(); !it->done(); it->step()) {
      const KvDbObjectPtr attribute = it->entity();
      if (!as<KvDbAttribute>(attribute.get())) continue;
      const KvDbEntityPtr made = newCopy(as<KvDbEntity>(attribute.get()).get());
      target->appendAttribute(as<KvDbAttribute>(made.get()).get());
    }
    return;
  }
  const KvSmartPtr<KvDb2dPolyline> p2 = as<KvDb2dPolyline>(copy);
  const KvSmartPtr<KvDb3dPolyline> p3 = as<KvDb3dPolyline>(copy);
  const KvSmartPtr<KvDbPolyFaceMesh> faces = as<KvDbPolyFaceMesh>(copy);
  const KvSmartPtr<KvDbPolygonMesh> mesh = as<KvDbPolygonMesh>(copy);
  if (!p2 && !p3 && !faces && !mesh) return;
  for (KvDbObjectIteratorPtr it = kvdbPolylineVertexIterator(*source); !it->done(); it->step()) {
    const KvDbEntityPtr vertex = as<KvDbEntity>(it->entity().get());
    if (!vertex) continue;
    const KvDbEntityPtr made = newCopy(vertex.get());
    if (p2) {
      if (const auto v = as<KvDb2dVertex>(made.get())) p2->appendVertex(v.get());
    } else if (p3) {
      if (const auto v = as<KvDb3dPolylineVertex>(made.get())) p3->appendVertex(v.get());
    } else if (faces) {
      if (const auto v = as<KvDbPolyFaceMeshVertex>(made.get()))
        faces->appendVertex(v.get());
      else if (const auto f = as<KvDbFaceRecord>(made.get()))
        faces->appendFaceRecord(f.get());
    } else if (const auto v = as<KvDbPolygonMeshVertex>(made.get())) {
      mesh->appendVertex(v.get());
    }
  }
}

KvDbEntityPtr newCopy(const KvDbEntity* source) {
  const KvRxClass* c = source->dynamicClass();
  const KvRxObjectPtr made = c ? c->newInstance() : KvRxObjectPtr();
  KvDbEntityPtr copy = as<KvDbEntity>(made.get());
  if (!copy) throw KvError(eNotApplicable);
  copy->assignFrom(source);
  copySubEntities(source, copy.get());
  return copy;
}

}  // namespace

KvResult kvdbTransformedCopy(const KvDbEntity* entity, const KvGeMatrix3d& matrix,
                             KvSmartPtr<KvDbEntity>& copy) {
  copy = nullptr;
  KvDbEntityPtr made;
  try {
    made = newCopy(entity);
  } catch (const KvError& error) {
    return error.resultCode();
  }
  const KvResult result = transformEntity(made.get(), matrix);
  if (result == eOk) copy = made;
  return result;
}
