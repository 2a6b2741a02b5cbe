// Transformed copies of block references and the scale factors their drawing uses.
#include <array>
#include <vector>

#include "KvDbAttribute.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockReferenceImpl.h"
#include "KvDbObjectContextData.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbCurrentAnnotationScale.h"
#include "KvDbObjectIterator.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"

namespace {

KvSmartPtr<KvDbEntity> newCopyOf(const KvDbEntity* source) {
  const KvRxClass* c = source->dynamicClass();
  const KvRxObjectPtr made = c ? c->newInstance() : KvRxObjectPtr();
  KvSmartPtr<KvDbEntity> copy = KvDbEntity::cast(made.get());
  if (!copy) kvThrowError(eNotThatKindOfClass);
  copy->assignFrom(source);
  return copy;
}

}  // namespace

KvResult KvDbBlockReferenceImpl::transformedCopyBody(const KvDbBlockReference* reference,
                                                     const KvGeMatrix3d& matrix,
                                                     KvSmartPtr<KvDbEntity>& copy) const {
  copy = nullptr;
  const KvSmartPtr<KvDbEntity> made = newCopyOf(reference);
  const KvSmartPtr<KvDbBlockReference> target = KvDbBlockReference::cast(made.get());
  if (!target) kvThrowError(eNotThatKindOfClass);
  // The own fields and each representation are moved from their own placement: the own fields
  // hold the default representation, whichever scale is current.
  KvDbBlockReferenceImpl* targetImpl = KvDbBlockReferenceImpl::of(target.get());
  const std::vector<MovedRepresentation> representations =
      targetImpl->movedRepresentations(matrix);
  const KvResult result =
      target->putInsertTransform(matrix * targetImpl->insertTransformFor(nullptr));
  if (result != eOk) return result;
  placeRepresentations(representations);
  target->transformXData(matrix);
  // The copy filer leaves the attributes with their reference: each gets a transformed copy.
  for (KvDbObjectIteratorPtr it = reference->attributeIterator(); !it->done(); it->step()) {
    const KvDbObjectPtr object = it->entity();
    const KvSmartPtr<KvDbAttribute> attribute = KvDbAttribute::cast(object.get());
    if (!attribute) continue;
    const KvSmartPtr<KvDbAttribute> attributeCopy =
        KvDbAttribute::cast(newCopyOf(attribute.get()).get());
    if (!attributeCopy) continue;
    attributeCopy->transformBy(matrix);
    target->appendAttribute(attributeCopy.get());
  }
  copy = made;
  return eOk;
}

KvDbObjectContextDataPtr KvDbBlockReferenceImpl::currentRepresentation() const {
  const KvDbObjectContextDataManager* manager = contextDataManager();
  const KvDbContextDataSubManager* scales =
      manager ? manager->subManager(KvString(u"ACDB_ANNOTATIONSCALES")) : nullptr;
  const KvSmartPtr<KvDbObjectContext> current =
      scales && database_ ? kvdbHeldAnnotationScale(database_) : KvSmartPtr<KvDbObjectContext>();
  if (!current) return nullptr;
  KvDbObjectContextDataPtr data = scales->dataForContext(current.get());
  if (!dynamic_cast<const KvDbBlockReferenceContextValues*>(data.get())) return nullptr;
  return data;
}

std::array<double, 3> KvDbBlockReferenceImpl::currentScaleFactors() const {
  const KvDbObjectContextDataPtr data = currentRepresentation();
  if (const auto* values = dynamic_cast<const KvDbBlockReferenceContextValues*>(data.get()))
    return values->contextScaleFactors();
  return scale_;
}
