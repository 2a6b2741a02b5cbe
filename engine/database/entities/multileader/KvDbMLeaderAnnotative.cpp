// Annotative multileaders: switching annotative scaling on makes the first per-scale record from
// the current geometry, switching it off folds the current record back into the embedded one;
// a record for a further scale is the current one rescaled, its text re-attached to the first
// leader at that scale's sizes. The multileader class attaches both extensions to itself.
#include "KvDbMLeaderAnnotative.h"

#include <cmath>

#include "KvDbDatabase.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbMLeaderObjectContextData.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMText.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"

namespace {

constexpr double kTiny = 1e-10;

template <class T>
KvRxObjectPtr makeExtension() {
  return KvRxObjectImpl<T>::createObject();
}

KvStaticRxObject<KvDbObjectContextMLeaderPE> gContextPE;
KvStaticRxObject<KvDbAnnotativeMLeaderPE> gAnnotativePE;

// The paper units per drawing unit of the scale; 0 when it has none.
double factorOf(const KvDbObjectContext* context) {
  double s = 0.0;
  if (!context || context->getScale(s) != eOk) return 0.0;
  return s;
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbObjectContextMLeaderPE, KvDbObjectContextPE,
                     &makeExtension<KvDbObjectContextMLeaderPE>)
KV_DB_DEFINE_CONTEXT_PE_CREATION(KvDbObjectContextMLeaderPE)
KV_RX_DEFINE_MEMBERS(KvDbAnnotativeMLeaderPE, KvDbAnnotativeObjectPE,
                     &makeExtension<KvDbAnnotativeMLeaderPE>)

// --- per-scale records -------------------------------------------------------------------------

KvDbObjectContextDataPtr KvDbObjectContextMLeaderPE::newContextData(
    KvDbObject* object, const KvDbObjectContext* context, const KvDbObjectContext*) {
  const KvDbMLeaderPtr leader = KvDbMLeader::query(object);
  if (!leader) return {};
  const KvDbMLeaderObjectContextDataPtr data = KvDbMLeaderObjectContextData::createInstance();
  data->assignFrom(object);
  data->setContext(const_cast<KvDbObjectContext*>(context));
  const double s = factorOf(context);
  // Model sizes at this scale are its paper sizes over its factor; a block is laid out again
  // about its leader's end, which it would leave when shrunk about its insertion point.
  if (s > kTiny)
    data->mleaderDataImpl()->context.rescale(*leader->mleaderImpl(), leader.get(), 1.0 / s, true);
  return data;
}

KvResult KvDbObjectContextMLeaderPE::attachContext(KvDbObject* object,
                                                const KvDbObjectContext* context) {
  const KvResult added = KvDbObjectContextPE::attachContext(object, context);
  if (added != eOk) return added;
  if (const KvDbMLeaderPtr leader = KvDbMLeader::query(object)) {
    if (leader->hasId()) leader->mleaderImpl()->reattachTextForScale(leader.get(), context);
    // The close lays the leader out again for the scale just added.
    leader->mleaderImpl()->setState(KvDbObjectState::kGraphicsModified);
  }
  return eOk;
}

void KvDbMLeaderImpl::reattachTextForScale(const KvDbMLeader* leader,
                                           const KvDbObjectContext* scale) {
  if (!annotationScaleEnabled || !scale) return;
  KvDbObjectContextDataManager* manager = contextDataManager();
  KvDbContextDataSubManager* scales =
      manager ? manager->subManager(KvString(kvdbAnnotationScalesCollection)) : nullptr;
  if (!scales) return;
  const KvDbMLeaderObjectContextDataPtr data =
      KvDbMLeaderObjectContextData::query(scales->dataForContext(scale).get());
  if (!data) return;
  reattachText(leader, data->mleaderDataImpl()->context);
}

// --- the annotative switch ---------------------------------------------------------------------

bool KvDbAnnotativeMLeaderPE::isAnnotative(const KvDbObject* object) const {
  const KvDbMLeaderPtr leader = KvDbMLeader::query(object);
  return leader && leader->mleaderImpl()->annotationScaleEnabled;
}

bool KvDbAnnotativeMLeaderPE::readAnnotativeXData(const KvDbObject*) const { return false; }

KvResult KvDbAnnotativeMLeaderPE::setAnnotative(KvDbObject* object, bool on) {
  const KvDbMLeaderPtr leader = KvDbMLeader::query(object);
  if (!leader) return eInvalidInput;
  KvDbMLeaderImpl* impl = leader->mleaderImpl();
  if (impl->annotationScaleEnabled == on) return eOk;
  leader->requireOpenForWrite();
  impl->overrideFlags |=
      KvDbMLeaderImpl::kArrowheadSizeOverride | KvDbMLeaderImpl::kDoglegLengthOverride |
      KvDbMLeaderImpl::kLandingGapOverride | KvDbMLeaderImpl::kTextHeightOverride;
  KvDbDatabase* db = leader->owningDatabase();
  if (!db) throw KvError(eNoDatabase);
  const double s = factorOf(db->currentAnnotationScale().get());
  if (s > kTiny) {
    if (!on) impl->scaleFactor = 1.0 / s;
    impl->contextInUse().contentScale = 1.0 / s;
  }
  return leader->applyAnnotativeState(on);
}

KvResult KvDbMLeader::applyAnnotativeState(bool on) {
  KvDbMLeaderImpl* impl = mleaderImpl();
  if (impl->annotationScaleEnabled == on) return eOk;
  requireOpenForWrite();
  KvDbObjectContextDataManager* manager = impl->contextDataManager();
  if (on) {
    KvDbContextDataSubManager* scales =
        manager ? manager->subManager(KvString(kvdbAnnotationScalesCollection)) : nullptr;
    if (manager && (!scales || scales->entries().empty())) {
      KvDbDatabase* db = owningDatabase();
      if (!db) return eNoDatabase;
      const KvSmartPtr<KvDbObjectContext> scale = db->currentAnnotationScale();
      if (scale) {
        const double s = factorOf(scale.get());
        KvDbMLeaderAnnotContextImpl& current = impl->contextInUse();
        if (current.contentType == 2 && s > kTiny) current.contentScale = 1.0 / s;
        // The record is made at the scale it already has.
        const KvDbMLeaderObjectContextDataPtr data = KvDbMLeaderObjectContextData::createInstance();
        data->assignFrom(this);
        data->setContext(scale.get());
        data->setDefaultRepresentation(true);
        if (!scales) {
          auto made =
              std::make_unique<KvDbContextDataSubManager>(KvString(kvdbAnnotationScalesCollection));
          scales = made.get();
          const KvResult added = manager->addSubManager(made);
          if (added != eOk) return added;
        }
        const KvResult added = scales->addContextData(data.get());
        if (added != eOk) return added;
        scales->setDefaultContext(scale.get());
      }
    }
    // The drawing holds ANNOTATIVEDWG while it has annotative objects.
    if (KvDbDatabase* db = owningDatabase()) db->lockAnnotativeDwg();
  } else {
    KvDbMLeaderAnnotContextImpl& current = impl->contextInUse();
    if (&current != &impl->contextData) impl->contextData.copyFrom(current);
    impl->contextData.isDefault = false;
    if (manager)
      if (KvDbContextDataSubManager* scales =
              manager->subManager(KvString(kvdbAnnotationScalesCollection)))
        scales->removeAllContextData(true);
    if (KvDbDatabase* db = owningDatabase()) db->unlockAnnotativeDwg();
  }
  impl->annotationScaleEnabled = on;
  if (hasId() && manager) return manager->saveToExtensionDictionary(this);
  return eOk;
}

KvResult KvDbMLeader::applyStyleAnnotative(bool& updated) {
  updated = false;
  KvDbMLeaderImpl* impl = mleaderImpl();
  KvDbObjectPtr object;
  if (impl->styleId.isNull() || impl->styleId.openCore(object, KvDb::openForReading) != eOk)
    return eOk;
  const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::query(object.get());
  if (!style) throw KvError(eNotThatKindOfClass);
  const bool annotative = style->styleImpl()->annotative;
  const KvResult state = applyAnnotativeState(annotative);
  if (state != eOk) return state;
  if (annotative) {
    updated = true;
    return eOk;
  }
  const KvResult result = putScaleFactor(impl->scaleFactor);
  updated = result == eOk;
  return result;
}

// --- registration ------------------------------------------------------------------------------

void kvdbAttachMLeaderAnnotativeExtensions() {
  KvDbObjectContextMLeaderPE::registerClass();
  KvDbAnnotativeMLeaderPE::registerClass();
  KvRxClass* mleader = KvDbMLeader::staticClass();
  if (!mleader) return;
  mleader->addExtension(KvDbObjectContextInterface::staticClass(), &gContextPE);
  mleader->addExtension(KvDbAnnotativeObjectPE::staticClass(), &gAnnotativePE);
}

void kvdbDetachMLeaderAnnotativeExtensions() {
  if (KvRxClass* mleader = KvDbMLeader::staticClass()) {
    if (KvDbAnnotativeObjectPE::staticClass())
      mleader->removeExtension(KvDbAnnotativeObjectPE::staticClass());
    if (KvDbObjectContextInterface::staticClass())
      mleader->removeExtension(KvDbObjectContextInterface::staticClass());
  }
  if (KvDbAnnotativeMLeaderPE::staticClass()) KvDbAnnotativeMLeaderPE::unregisterClass();
  if (KvDbObjectContextMLeaderPE::staticClass()) KvDbObjectContextMLeaderPE::unregisterClass();
}
