#include "KvDbObjectContextClassPEs.h"

#include "KvDbAnnotationScaleReference.h"
#include "KvDbAnnotativeDecomposition.h"

#include <cmath>
#include <memory>

#include "KvDbAnnotationScaleReference.h"
#include "KvDbAnnotativeDecomposition.h"
#include "KvDbArcDimension.h"
#include "KvDbAttribute.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlkRefObjectContextData.h"
#include "KvDbBlockReference.h"
#include "KvGeMatrix3d.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDimensionKinds.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbEntityImpl.h"
#include "KvDbFcf.h"
#include "KvDbFcfObjectContextData.h"
#include "KvDbHatch.h"
#include "KvDbHatchScaleContextData.h"
#include "KvDbLeader.h"
#include "KvDbLeaderObjectContextData.h"
#include "KvDbMText.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbText.h"
#include "KvDbTextObjectContextData.h"
#include "KvError.h"
#include "KvGeMatrix2d.h"
#include "KvResBuf.h"

namespace {

// The extension classes make their objects as any runtime class does (the module attaches static
// ones of its own).
template <class Extension>
KvRxObjectPtr makeExtension() {
  return KvRxObjectImpl<Extension>::createObject();
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbObjectContextMTextPE, KvDbObjectContextPE,
                     &makeExtension<KvDbObjectContextMTextPE>)
KV_RX_DEFINE_MEMBERS(KvDbObjectContextTextPE, KvDbObjectContextPE,
                     &makeExtension<KvDbObjectContextTextPE>)
KV_RX_DEFINE_MEMBERS(KvDbObjectContextAttributePE, KvDbObjectContextTextPE,
                     &makeExtension<KvDbObjectContextAttributePE>)
KV_RX_DEFINE_MEMBERS(KvDbObjectContextLeaderPE, KvDbObjectContextPE,
                     &makeExtension<KvDbObjectContextLeaderPE>)
KV_RX_DEFINE_MEMBERS(KvDbObjectContextFcfPE, KvDbObjectContextPE,
                     &makeExtension<KvDbObjectContextFcfPE>)
KV_RX_DEFINE_MEMBERS(KvDbObjectContextBlkRefPE, KvDbObjectContextPE,
                     &makeExtension<KvDbObjectContextBlkRefPE>)
KV_RX_DEFINE_MEMBERS(KvDbObjectContextDimPE, KvDbObjectContextPE, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbObjectContextHatchPE, KvDbObjectContextPE,
                     &makeExtension<KvDbObjectContextHatchPE>)
KV_RX_DEFINE_MEMBERS(KvDbObjectContextAlDimPE, KvDbObjectContextDimPE,
                     &makeExtension<KvDbObjectContextAlDimPE>)
KV_RX_DEFINE_MEMBERS(KvDbObjectContextAngDimPE, KvDbObjectContextDimPE,
                     &makeExtension<KvDbObjectContextAngDimPE>)
KV_RX_DEFINE_MEMBERS(KvDbObjectContextDmDimPE, KvDbObjectContextDimPE,
                     &makeExtension<KvDbObjectContextDmDimPE>)
KV_RX_DEFINE_MEMBERS(KvDbObjectContextOrdDimPE, KvDbObjectContextDimPE,
                     &makeExtension<KvDbObjectContextOrdDimPE>)
KV_RX_DEFINE_MEMBERS(KvDbObjectContextRaDimPE, KvDbObjectContextDimPE,
                     &makeExtension<KvDbObjectContextRaDimPE>)
KV_RX_DEFINE_MEMBERS(KvDbObjectContextRaDimLrgPE, KvDbObjectContextRaDimPE,
                     &makeExtension<KvDbObjectContextRaDimLrgPE>)

KV_DB_DEFINE_CONTEXT_PE_CREATION(KvDbObjectContextMTextPE)
KV_DB_DEFINE_CONTEXT_PE_CREATION(KvDbObjectContextTextPE)
KV_DB_DEFINE_CONTEXT_PE_CREATION(KvDbObjectContextAttributePE)
KV_DB_DEFINE_CONTEXT_PE_CREATION(KvDbObjectContextLeaderPE)
KV_DB_DEFINE_CONTEXT_PE_CREATION(KvDbObjectContextFcfPE)
KV_DB_DEFINE_CONTEXT_PE_CREATION(KvDbObjectContextBlkRefPE)
KV_DB_DEFINE_CONTEXT_PE_CREATION(KvDbObjectContextHatchPE)
KV_DB_DEFINE_CONTEXT_PE_CREATION(KvDbObjectContextAlDimPE)
KV_DB_DEFINE_CONTEXT_PE_CREATION(KvDbObjectContextAngDimPE)
KV_DB_DEFINE_CONTEXT_PE_CREATION(KvDbObjectContextDmDimPE)
KV_DB_DEFINE_CONTEXT_PE_CREATION(KvDbObjectContextOrdDimPE)
KV_DB_DEFINE_CONTEXT_PE_CREATION(KvDbObjectContextRaDimPE)
KV_DB_DEFINE_CONTEXT_PE_CREATION(KvDbObjectContextRaDimLrgPE)

namespace {

constexpr double kFactorTolerance = 1e-10;

// The context's scale factor, when it counts (found and outside +-1e-10).
bool factorOf(const KvDbObjectContext* context, double& factor) {
  factor = 0.0;
  return context && context->getScale(factor) == eOk && std::fabs(factor) > kFactorTolerance;
}

template <class DataClass>
KvSmartPtr<DataClass> copyFor(KvDbObject* object, const KvDbObjectContext* context) {
  const KvSmartPtr<DataClass> data = DataClass::createInstance();
  data->assignFrom(object);
  data->setContext(const_cast<KvDbObjectContext*>(context));
  return data;
}

// Reference and actual sizes by s_ref / s_new; nothing when either factor does not count.
void resizeMText(KvDbMTextObjectContextData& data, const KvDbObjectContext* context,
                 const KvDbObjectContext* referenceContext) {
  double fresh = 0.0, reference = 0.0;
  if (!factorOf(context, fresh) || !factorOf(referenceContext, reference)) return;
  const double ratio = reference / fresh;
  KvMTextRendererData& layout = data.mtextDataImpl()->layout;
  layout.actualHeight *= ratio;
  layout.actualWidth *= ratio;
  layout.definedHeight *= ratio;
  layout.referenceWidth *= ratio;
}

KvDbObjectContextDataPtr attributeData(KvDbObject* object, const KvDbObjectContext* context,
                                       const KvDbObjectContext* referenceContext) {
  const KvDbMTextAttributeObjectContextDataPtr data =
      copyFor<KvDbMTextAttributeObjectContextData>(object, context);
  if (const KvDbMTextObjectContextDataPtr embedded = data->fetchMTextData()) {
    resizeMText(*embedded, context, referenceContext);
    const KvGePoint3d location = embedded->mtextDataImpl()->layout.location;
    data->textDataImpl()->alignmentPoint = KvGePoint2d(location.x, location.y);
    embedded->setContext(const_cast<KvDbObjectContext*>(context));
  }
  return data;
}

KvDbObjectContextDataManager* managerOf(const KvDbObject* object) {
  return object ? KvDbObjectImpl::of(object)->contextDataManager() : nullptr;
}

}  // namespace

KvDbObjectContextDataPtr KvDbObjectContextMTextPE::newContextData(
    KvDbObject* object, const KvDbObjectContext* context,
    const KvDbObjectContext* referenceContext) {
  const KvDbMTextObjectContextDataPtr data = copyFor<KvDbMTextObjectContextData>(object, context);
  resizeMText(*data, context, referenceContext);
  return data;
}

KvDbObjectContextDataPtr KvDbObjectContextTextPE::newContextData(
    KvDbObject* object, const KvDbObjectContext* context,
    const KvDbObjectContext* referenceContext) {
  if (KvSmartPtr<KvDbAttributeDefinition>::queryFrom(object) ||
      KvSmartPtr<KvDbAttribute>::queryFrom(object))
    return attributeData(object, context, referenceContext);
  return copyFor<KvDbTextObjectContextData>(object, context);
}

KvDbObjectContextDataPtr KvDbObjectContextAttributePE::newContextData(
    KvDbObject* object, const KvDbObjectContext* context,
    const KvDbObjectContext* referenceContext) {
  return attributeData(object, context, referenceContext);
}

KvResult KvDbObjectContextAttributePE::attachContext(KvDbObject* object,
                                                  const KvDbObjectContext* context) {
  if (const KvSmartPtr<KvDbAttribute> attribute = KvDbAttribute::query(object))
    if (attribute->isMTextAttribute())
      if (const KvSmartPtr<KvDbMText> held = attribute->fetchMText())
        if (const KvDbObjectContextPEPtr own = kvdbObjectContextPE(held.get()))
          own->attachContext(held.get(), context);
  return KvDbObjectContextTextPE::attachContext(object, context);
}

KvDbObjectContextDataPtr KvDbObjectContextLeaderPE::newContextData(KvDbObject* object,
                                                                   const KvDbObjectContext* context,
                                                                   const KvDbObjectContext*) {
  return copyFor<KvDbLeaderObjectContextData>(object, context);
}

KvDbObjectContextDataPtr KvDbObjectContextFcfPE::newContextData(KvDbObject* object,
                                                                const KvDbObjectContext* context,
                                                                const KvDbObjectContext*) {
  return copyFor<KvDbFcfObjectContextData>(object, context);
}

void KvDbObjectContextBlkRefPE::reconcileAnnotativeState(KvDbObject* object) {
  if (const KvResBufPtr mark = kvdbFindDecompositionXData(object)) {
    const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::cast(object);
    // A block that cannot be put back together keeps its copies, which every version draws.
    if (reference) kvdbRecomposeFromCopies(reference.get(), mark->stringValue());
    return;
  }
  if (object->xDataFor(KvString(kvdbAttributeDecompositionMark))) {
    if (const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::cast(object))
      kvdbRecomposeFromNestedReferences(reference.get());
    return;
  }
  KvDbObjectContextPE::reconcileAnnotativeState(object);
}

namespace {

// The attributes of a reference, each opened for write by the walk.
template <class Fn>
void forEachAttribute(KvDbBlockReference* reference, Fn&& fn) {
  for (KvDbObjectIteratorPtr it = reference->attributeIterator(); !it->done(); it->step())
    if (const KvSmartPtr<KvDbAttribute> attribute =
            KvDbAttribute::query(it->entity(KvDb::openForWriting).get()))
      fn(attribute.get());
}

bool onLockedLayer(const KvDbEntity* entity) {
  KvDbObjectPtr layer;
  if (entity->layerObjectId().openCore(layer, KvDb::openForReading) != eOk || !layer) return false;
  const KvSmartPtr<KvDbLayerTableRecord> record = KvDbLayerTableRecord::query(layer.get());
  return record && record->isLocked();
}

// The first attribute definition of the block with the tag (compared exactly).
KvSmartPtr<KvDbAttributeDefinition> definitionOf(KvDbBlockTableRecord* block, const KvString& tag) {
  for (KvDbObjectIteratorPtr it = block->newEntityIterator(); !it->done(); it->step())
    if (const KvSmartPtr<KvDbAttributeDefinition> definition =
            KvDbAttributeDefinition::query(it->entity(KvDb::openForReading).get()))
      if (definition->fetchTag() == tag) return definition;
  return nullptr;
}

// Makes the scale current for a scope and puts the former one back.
class CurrentScaleScope {
 public:
  CurrentScaleScope(KvDbDatabase* database, const KvDbObjectContext* scale)
      : database_(database), former_(database ? database->currentAnnotationScale() : nullptr) {
    if (database_) database_->assignCANNOSCALE(const_cast<KvDbObjectContext*>(scale));
  }
  ~CurrentScaleScope() {
    if (database_) database_->assignCANNOSCALE(former_.get());
  }
  CurrentScaleScope(const CurrentScaleScope&) = delete;
  CurrentScaleScope& operator=(const CurrentScaleScope&) = delete;

 private:
  KvDbDatabase* database_;
  KvDbObjectContextPtr former_;
};

}  // namespace

KvResult KvDbObjectContextBlkRefPE::attachContext(KvDbObject* object,
                                               const KvDbObjectContext* context) {
  const KvResult shared = KvDbObjectContextPE::attachContext(object, context);
  if (shared != eOk) return shared;
  const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::query(object);
  const KvDbBlkRefObjectContextDataPtr data =
      KvDbBlkRefObjectContextData::query(contextDataFor(object, context).get());
  if (!reference || !data) return eOk;
  KvDbObjectPtr blockObject;
  if (reference->blockRecordId().openCore(blockObject, KvDb::openForReading) != eOk)
    return eOk;
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(blockObject.get());
  if (!block) return eOk;
  // The reference's placement at the new scale.
  const KvGeVector3d normal = reference->fetchNormal();
  const KvGeMatrix3d frame = KvGeMatrix3d::ocsToWcsMatrix(normal);
  const std::array<double, 3> factors = data->fetchScaleFactors();
  KvGeMatrix3d scaling;
  scaling.entry[0][0] = factors[0];
  scaling.entry[1][1] = factors[1];
  scaling.entry[2][2] = factors[2];
  KvGeMatrix3d placement = KvGeMatrix3d::rotationMatrix(data->fetchRotation(), normal);
  placement.multiplyRight(frame).multiplyRight(scaling);
  placement.setTranslationPart((frame * data->fetchPosition()) - KvGePoint3d::kOrigin);
  const KvGePoint3d origin = block->fetchOrigin();
  const KvGeMatrix3d toBlock =
      KvGeMatrix3d(placement).multiplyRight(KvGeMatrix3d::translationMatrix(KvGePoint3d::kOrigin - origin));
  const CurrentScaleScope scope(reference->owningDatabase(), context);
  KvResult result = eOk;
  forEachAttribute(reference.get(), [&](KvDbAttribute* attribute) {
    if (result != eOk || onLockedLayer(attribute)) return;
    const KvDbObjectContextPEPtr own = kvdbObjectContextPE(attribute);
    if (!own) return;
    result = own->attachContext(attribute, context);
    if (result != eOk) return;
    const KvSmartPtr<KvDbTextObjectContextData> text =
        KvDbTextObjectContextData::query(own->contextDataFor(attribute, context).get());
    if (!text) return;
    if (text->isDefaultRepresentation()) {
      text->assignFrom(attribute);
      return;
    }
    const KvSmartPtr<KvDbAttributeDefinition> definition =
        definitionOf(block.get(), attribute->fetchTag());
    if (!definition) return;
    // Block coordinates to the world under this scale's placement; the base point is taken off
    // once (taking it off twice would misplace the attributes of any block whose base point is
    // not the origin).
    KvGePoint3d p = toBlock * definition->fetchPosition();
    KvGePoint3d a = toBlock * definition->fetchAlignmentPoint();
    const KvGePoint3d location = a;
    const KvGeVector3d attributeNormal = attribute->fetchNormal();
    if (!(attributeNormal - KvGeVector3d::kZAxis).isNotLongerThan(1e-10)) {
      const KvGeMatrix3d toPlane = KvGeMatrix3d::wcsToOcsMatrix(attributeNormal);
      p = toPlane * p;
      a = toPlane * a;
    }
    KvDbTextObjectContextDataImpl* impl = text->textDataImpl();
    impl->position = KvGePoint2d(p.x, p.y);
    impl->alignmentPoint = KvGePoint2d(a.x, a.y);
    if (const KvSmartPtr<KvDbMTextAttributeObjectContextData> multiline =
            KvDbMTextAttributeObjectContextData::query(text.get()))
      if (const KvDbMTextObjectContextDataPtr embedded = multiline->fetchMTextData())
        embedded->mtextDataImpl()->layout.location = location;
    if (attribute->isMTextAttribute())
      if (const KvSmartPtr<KvDbMText> mtext = attribute->fetchMText())
        if (const KvDbObjectContextPEPtr mtextPE = kvdbObjectContextPE(mtext.get()))
          if (const KvSmartPtr<KvDbMTextObjectContextData> own =
                  KvDbMTextObjectContextData::query(mtextPE->contextDataFor(mtext.get(), context).get()))
            own->mtextDataImpl()->layout.location = location;
  });
  return result;
}

KvResult KvDbObjectContextBlkRefPE::detachContext(KvDbObject* object,
                                                  const KvDbObjectContext* context) {
  const KvResult shared = KvDbObjectContextPE::detachContext(object, context);
  if (shared != eOk) return shared;
  if (const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::query(object))
    forEachAttribute(reference.get(), [&](KvDbAttribute* attribute) {
      if (const KvDbObjectContextPEPtr own = kvdbObjectContextPE(attribute))
        own->detachContext(attribute, context);
    });
  return eOk;
}

KvResult KvDbObjectContextBlkRefPE::makeDefaultContext(KvDbObject* object,
                                                       const KvDbObjectContext* context) {
  const KvResult shared = KvDbObjectContextPE::makeDefaultContext(object, context);
  if (shared != eOk) return shared;
  if (const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::query(object))
    forEachAttribute(reference.get(), [&](KvDbAttribute* attribute) {
      if (const KvDbObjectContextPEPtr own = kvdbObjectContextPE(attribute))
        own->makeDefaultContext(attribute, context);
    });
  return eOk;
}

KvDbObjectContextDataPtr KvDbObjectContextBlkRefPE::newContextData(
    KvDbObject* object, const KvDbObjectContext* context,
    const KvDbObjectContext* referenceContext) {
  const KvDbBlkRefObjectContextDataPtr data = copyFor<KvDbBlkRefObjectContextData>(object, context);
  std::array<double, 3>& factors = data->blkRefImpl()->scaleFactors;
  double fresh = 0.0;
  const bool freshCounts = factorOf(context, fresh);
  if (context == referenceContext ||
      (context && referenceContext &&
       context->uniqueIdentifier() == referenceContext->uniqueIdentifier())) {
    // The first representation: the reference itself is brought to the scale too.
    if (!freshCounts || std::fabs(fresh - 1.0) <= kFactorTolerance) return data;
    for (double& f : factors)
      f /= fresh;
    const KvSmartPtr<KvDbBlockReference> reference =
        KvSmartPtr<KvDbBlockReference>::queryFrom(object);
    if (reference) reference->putScaleFactors(factors[0], factors[1], factors[2]);
    return data;
  }
  double reference = 0.0;
  if (freshCounts && factorOf(referenceContext, reference))
    for (double& f : factors)
      f *= reference / fresh;
  return data;
}

KvResult KvDbObjectContextDimPE::attachContext(KvDbObject* object, const KvDbObjectContext* context) {
  KvDbObjectContextDataManager* manager = managerOf(object);
  if (!manager || !context) return eInvalidInput;
  const KvString collection = context->collectionName();
  KvDbContextDataSubManager* sub = manager->subManager(collection);
  if (sub && sub->hasDataForContext(context)) return eOk;
  const KvDbObjectContextDataPtr reference = sub ? defaultContextData(object, collection) : nullptr;
  const KvDbObjectContext* referenceContext =
      reference && reference->context() ? reference->context() : context;
  const KvDbDimensionObjectContextDataPtr data =
      KvDbDimensionObjectContextData::cast(newContextData(object, context, referenceContext).get());
  object->requireOpenForWrite();
  if (!sub) {
    auto made = std::make_unique<KvDbContextDataSubManager>(collection);
    sub = made.get();
    const KvResult added = manager->addSubManager(made);
    if (added != eOk) return added;
  }
  // A later scale gets its own block when the dimension is next recomputed.
  if (!sub->entries().empty()) {
    data->putBlockId(KvDbObjectId());
    data->putBlock(nullptr);
  } else {
    data->setDefaultRepresentation(true);
  }
  return sub->addContextData(data.get());
}

KvDbObjectContextDataPtr KvDbObjectContextHatchPE::newContextData(KvDbObject* object,
                                                                  const KvDbObjectContext* context,
                                                                  const KvDbObjectContext*) {
  if (!context) return nullptr;
  const KvString collection = context->collectionName();
  KvDbHatchScaleContextDataPtr data;
  if (collection.compareCodeUnits(KvString(u"ACDB_ANNOTATIONSCALES")) == 0)
    data = KvDbHatchScaleContextData::createInstance();
  else if (collection.compareCodeUnits(KvString(u"ACDB_ANNOTATIONSCALE_VIEW_COLLECTION")) == 0)
    data = KvDbHatchViewContextData::createInstance();
  if (!data) return nullptr;
  // The context comes before the copy: the copy takes the inverse scale from the data's own
  // scale, and without one would leave it at 1 for every scale.
  data->setContext(const_cast<KvDbObjectContext*>(context));
  data->assignFrom(object);
  return data;
}

KvResult KvDbObjectContextHatchPE::attachContext(KvDbObject* object,
                                              const KvDbObjectContext* context) {
  KvDbObjectContextDataManager* manager = managerOf(object);
  if (!manager || !context) return eInvalidInput;
  const KvString collection = context->collectionName();
  KvDbContextDataSubManager* sub = manager->subManager(collection);
  // A second representation of one scale would never be found again.
  if (sub && sub->hasDataForContext(context)) return eOk;
  const KvDbObjectContextDataPtr reference = sub ? defaultContextData(object, collection) : nullptr;
  const KvDbObjectContext* referenceContext =
      reference && reference->context() ? reference->context() : context;
  const KvDbHatchScaleContextDataPtr data =
      KvDbHatchScaleContextData::query(newContextData(object, context, referenceContext).get());
  if (!data) return eNotApplicable;
  double factor = 0.0;
  // A factor of 0 would scale the pattern to infinity: the copy is kept as it is.
  if (!data->hatchDataImpl()->patternLines.isEmpty() && factorOf(context, factor)) {
    KvGePoint2d origin;
    for (KvResBufPtr item = object->xDataFor(KvString(u"ACAD")); item; item = item->nextInChain())
      if (item->groupCode() == 1010) {
        const KvGePoint3d p = item->point3dValue();
        origin = KvGePoint2d(p.x, p.y);
        break;
      }
    data->transformBy(KvGeMatrix2d::uniformScaleMatrix(1.0 / factor, origin));
  }
  object->requireOpenForWrite();
  if (!sub) {
    auto made = std::make_unique<KvDbContextDataSubManager>(collection);
    sub = made.get();
    const KvResult added = manager->addSubManager(made);
    if (added != eOk) return added;
  }
  if (sub->entries().empty()) data->setDefaultRepresentation(true);
  const KvResult added = sub->addContextData(data.get());
  if (added != eOk) return added;
  if (object->hasId()) return manager->saveToExtensionDictionary(object);
  return eOk;
}

KvDbObjectContextDataPtr KvDbObjectContextAlDimPE::newContextData(KvDbObject* object,
                                                                  const KvDbObjectContext* context,
                                                                  const KvDbObjectContext*) {
  return copyFor<KvDbAlignedDimensionObjectContextData>(object, context);
}
KvDbObjectContextDataPtr KvDbObjectContextAngDimPE::newContextData(KvDbObject* object,
                                                                   const KvDbObjectContext* context,
                                                                   const KvDbObjectContext*) {
  return copyFor<KvDbAngularDimensionObjectContextData>(object, context);
}
KvDbObjectContextDataPtr KvDbObjectContextDmDimPE::newContextData(KvDbObject* object,
                                                                  const KvDbObjectContext* context,
                                                                  const KvDbObjectContext*) {
  return copyFor<KvDbDiametricDimensionObjectContextData>(object, context);
}
KvDbObjectContextDataPtr KvDbObjectContextOrdDimPE::newContextData(KvDbObject* object,
                                                                   const KvDbObjectContext* context,
                                                                   const KvDbObjectContext*) {
  return copyFor<KvDbOrdinateDimensionObjectContextData>(object, context);
}
KvDbObjectContextDataPtr KvDbObjectContextRaDimPE::newContextData(KvDbObject* object,
                                                                  const KvDbObjectContext* context,
                                                                  const KvDbObjectContext*) {
  return copyFor<KvDbRadialDimensionObjectContextData>(object, context);
}
KvDbObjectContextDataPtr KvDbObjectContextRaDimLrgPE::newContextData(
    KvDbObject* object, const KvDbObjectContext* context, const KvDbObjectContext*) {
  return copyFor<KvDbRadialDimensionLargeObjectContextData>(object, context);
}

// --- registration -------------------------------------------------------------------------------

namespace {

KvStaticRxObject<KvDbObjectContextMTextPE> gMTextPE;
KvStaticRxObject<KvDbObjectContextHatchPE> gHatchPE;
KvStaticRxObject<KvDbObjectContextTextPE> gTextPE;
KvStaticRxObject<KvDbObjectContextAttributePE> gAttributePE;
KvStaticRxObject<KvDbObjectContextLeaderPE> gLeaderPE;
KvStaticRxObject<KvDbObjectContextFcfPE> gFcfPE;
KvStaticRxObject<KvDbObjectContextBlkRefPE> gBlkRefPE;
KvStaticRxObject<KvDbObjectContextAlDimPE> gAlignedPE;
KvStaticRxObject<KvDbObjectContextAlDimPE> gRotatedPE;
KvStaticRxObject<KvDbObjectContextAngDimPE> gTwoLinePE;
KvStaticRxObject<KvDbObjectContextAngDimPE> gThreePointPE;
KvStaticRxObject<KvDbObjectContextAngDimPE> gArcPE;
KvStaticRxObject<KvDbObjectContextDmDimPE> gDiametricPE;
KvStaticRxObject<KvDbObjectContextOrdDimPE> gOrdinatePE;
KvStaticRxObject<KvDbObjectContextRaDimPE> gRadialPE;
KvStaticRxObject<KvDbObjectContextRaDimLrgPE> gLargeRadialPE;

struct Attachment {
  KvRxClass* (*target)();
  KvRxObject* extension;
};

const Attachment kAttachments[] = {
    {&KvDbHatch::staticClass, &gHatchPE},
    {&KvDbMText::staticClass, &gMTextPE},
    {&KvDbText::staticClass, &gTextPE},
    {&KvDbAttributeDefinition::staticClass, &gTextPE},
    {&KvDbAttribute::staticClass, &gAttributePE},
    {&KvDbBlockReference::staticClass, &gBlkRefPE},
    {&KvDbAlignedDimension::staticClass, &gAlignedPE},
    {&KvDbRotatedDimension::staticClass, &gRotatedPE},
    {&KvDb2LineAngularDimension::staticClass, &gTwoLinePE},
    {&KvDb3PointAngularDimension::staticClass, &gThreePointPE},
    {&KvDbArcDimension::staticClass, &gArcPE},
    {&KvDbDiametricDimension::staticClass, &gDiametricPE},
    {&KvDbOrdinateDimension::staticClass, &gOrdinatePE},
    {&KvDbRadialDimension::staticClass, &gRadialPE},
    {&KvDbRadialDimensionLarge::staticClass, &gLargeRadialPE},
    {&KvDbLeader::staticClass, &gLeaderPE},
    {&KvDbFcf::staticClass, &gFcfPE},
};

using Registration = void (*)();
const Registration kRegistrations[] = {
    &KvDbObjectContextHatchPE::registerClass,  &KvDbObjectContextMTextPE::registerClass,
    &KvDbObjectContextTextPE::registerClass,   &KvDbObjectContextAttributePE::registerClass,
    &KvDbObjectContextBlkRefPE::registerClass, &KvDbObjectContextDimPE::registerClass,
    &KvDbObjectContextAlDimPE::registerClass,  &KvDbObjectContextAngDimPE::registerClass,
    &KvDbObjectContextDmDimPE::registerClass,  &KvDbObjectContextOrdDimPE::registerClass,
    &KvDbObjectContextRaDimPE::registerClass,  &KvDbObjectContextRaDimLrgPE::registerClass,
    &KvDbObjectContextLeaderPE::registerClass, &KvDbObjectContextFcfPE::registerClass,
};
const Registration kUnregistrations[] = {
    &KvDbObjectContextFcfPE::unregisterClass,       &KvDbObjectContextLeaderPE::unregisterClass,
    &KvDbObjectContextRaDimLrgPE::unregisterClass,  &KvDbObjectContextRaDimPE::unregisterClass,
    &KvDbObjectContextOrdDimPE::unregisterClass,    &KvDbObjectContextDmDimPE::unregisterClass,
    &KvDbObjectContextAngDimPE::unregisterClass,    &KvDbObjectContextAlDimPE::unregisterClass,
    &KvDbObjectContextDimPE::unregisterClass,       &KvDbObjectContextBlkRefPE::unregisterClass,
    &KvDbObjectContextAttributePE::unregisterClass, &KvDbObjectContextTextPE::unregisterClass,
    &KvDbObjectContextMTextPE::unregisterClass,     &KvDbObjectContextHatchPE::unregisterClass,
};

}  // namespace

void kvdbRegisterContextClassExtensions() {
  for (Registration r : kRegistrations)
    r();
  for (const Attachment& a : kAttachments)
    if (KvRxClass* target = a.target())
      target->addExtension(KvDbObjectContextInterface::staticClass(), a.extension);
}

void kvdbUnregisterContextClassExtensions() {
  if (KvDbObjectContextInterface::staticClass())
    for (const Attachment& a : kAttachments)
      if (KvRxClass* target = a.target())
        target->removeExtension(KvDbObjectContextInterface::staticClass());
  for (Registration r : kUnregistrations)
    if (r) r();
}
