#include "KvDbAnnotativeObjectPEImpl.h"

#include <cmath>
#include <memory>
#include <vector>

#include "KvDbAnnotativeDecomposition.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimension.h"
#include "KvDbEntityImpl.h"
#include "KvDbFcf.h"
#include "KvDbHatch.h"
#include "KvDbLeader.h"
#include "KvDbMText.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectContextPE.h"
#include "KvDbText.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvError.h"
#include "KvResBuf.h"

KV_RX_DEFINE_MEMBERS(KvDbAnnotativeObjectPEImpl, KvDbAnnotativeObjectPE, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbAnnotativeDimensionPE, KvDbAnnotativeObjectPEImpl, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbAnnotativeStylePE, KvDbAnnotativeObjectPEImpl, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbAnnotativeBlockPE, KvDbAnnotativeObjectPEImpl, nullptr)

namespace {

constexpr const KvChar* kApplication = u"AcadAnnotative";
constexpr const KvChar* kScales = u"ACDB_ANNOTATIONSCALES";

bool isString(const KvResBuf* item, int32_t code, const KvChar* text) {
  return item && item->groupCode() == code && item->stringValue() == KvString(text);
}
bool isInt16(const KvResBuf* item) { return item && item->groupCode() == 1070; }

// Steps onto the next item when it is what is wanted, else inserts a new one after the current
// item and steps onto that.
KvResBufPtr stepOrInsert(const KvResBufPtr& current, bool matches, const KvResBufPtr& fresh) {
  if (matches) return current->nextInChain();
  return current->insertChain(fresh.get());
}

// The chain repaired up to and including item 4 (flag) and item 5 when trailing is given; the
// chain's first item.
KvResBufPtr repairedChain(const KvDbObject* object, bool flag, const bool* trailing) {
  KvResBufPtr chain = object->xDataFor(KvString(kApplication));
  if (!chain) chain = KvResBuf::createWithString(1001, kApplication);
  KvResBufPtr at = chain;
  KvResBufPtr next = at->nextInChain();
  at = stepOrInsert(at, isString(next.get(), 1000, u"AnnotativeData"),
                    KvResBuf::createWithString(1000, u"AnnotativeData"));
  next = at->nextInChain();
  at = stepOrInsert(at, isString(next.get(), 1002, u"{"), KvResBuf::createWithString(1002, u"{"));
  next = at->nextInChain();
  at = stepOrInsert(at, isInt16(next.get()) && next->int16Value() == 1,
                    KvResBuf::createWithInt16(1070, 1));
  next = at->nextInChain();
  if (isInt16(next.get())) {
    if (!trailing) next->storeInt16(flag ? 1 : 0);
    at = next;
  } else {
    at = at->insertChain(KvResBuf::createWithInt16(1070, flag ? 1 : 0).get());
  }
  next = at->nextInChain();
  if (isInt16(next.get())) {
    if (trailing) next->storeInt16(*trailing ? 1 : 0);
    at = next;
  } else if (trailing) {
    at = at->insertChain(KvResBuf::createWithInt16(1070, *trailing ? 1 : 0).get());
  }
  next = at->nextInChain();
  if (!isString(next.get(), 1002, u"}"))
    at->insertChain(KvResBuf::createWithString(1002, u"}").get());
  return chain;
}

KvDbObjectContextDataManager* managerOf(const KvDbObject* object) {
  return object ? KvDbObjectImpl::of(object)->contextDataManager() : nullptr;
}

KvStaticRxObject<KvDbAnnotativeObjectPEImpl> gObjectPE;
KvStaticRxObject<KvDbAnnotativeDimensionPE> gDimensionPE;
KvStaticRxObject<KvDbAnnotativeStylePE> gStylePE;
KvStaticRxObject<KvDbAnnotativeBlockPE> gBlockPE;

struct Attachment {
  KvRxClass* (*target)();
  KvDbAnnotativeObjectPE* extension;
};
const Attachment kTargets[] = {
    {&KvDbMText::staticClass, &gObjectPE},
    {&KvDbText::staticClass, &gObjectPE},
    {&KvDbHatch::staticClass, &gObjectPE},
    {&KvDbBlockReference::staticClass, &gObjectPE},
    {&KvDbFcf::staticClass, &gObjectPE},
    {&KvDbLeader::staticClass, &gObjectPE},
    {&KvDbDimension::staticClass, &gDimensionPE},
    {&KvDbDimStyleTableRecord::staticClass, &gStylePE},
    {&KvDbTextStyleTableRecord::staticClass, &gStylePE},
    {&KvDbBlockTableRecord::staticClass, &gBlockPE},
};

KvDbContextDataSubManager* ensureScales(KvDbObjectContextDataManager* manager, KvResult& result) {
  result = eOk;
  KvDbContextDataSubManager* sub = manager->subManager(KvString(kScales));
  if (sub) return sub;
  auto made = std::make_unique<KvDbContextDataSubManager>(KvString(kScales));
  sub = made.get();
  result = manager->addSubManager(made);
  return result == eOk ? sub : nullptr;
}

constexpr double kFactorCounts = 1e-10;

}  // namespace

void kvdbWriteAnnotativeXData(KvDbObject* object, bool annotative) {
  const KvResBufPtr chain = repairedChain(object, annotative, nullptr);
  if (KvDbDatabase* database = object->owningDatabase()) database->ensureRegApp(kApplication);
  object->setXData(chain.get());
}

void kvdbWriteTrailingAnnotativeFlag(KvDbObject* object, bool flag) {
  const KvResBufPtr current = object->xDataFor(KvString(kApplication));
  // Item 4 keeps its value; a missing one is written as 1.
  bool annotative = true;
  if (current) {
    int n = 0;
    for (KvResBufPtr i = current; i; i = i->nextInChain(), ++n)
      if (n == 4 && isInt16(i.get())) annotative = i->int16Value() == 1;
  }
  object->setXData(repairedChain(object, annotative, &flag).get());
}

// The count moves only when the flag changes: counting every call would leave ANNOTATIVEDWG
// locked by an object made annotative twice and non-annotative once.
void kvdbWriteAnnotativeXDataCounted(KvDbObject* object, bool annotative) {
  const bool before = KvDbObjectImpl::of(object)->isAnnotativeByXData();
  kvdbWriteAnnotativeXData(object, annotative);
  KvDbDatabase* database = object->owningDatabase();
  if (!database || before == annotative) return;
  if (annotative)
    database->lockAnnotativeDwg();
  else
    database->unlockAnnotativeDwg();
}

bool KvDbAnnotativeObjectPEImpl::isAnnotative(const KvDbObject* object) const {
  if (!object) return false;
  const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::query(object);
  if (!reference) return KvDbAnnotativeObjectPE::isAnnotative(object);
  const KvDbObjectContextDataManager* manager = managerOf(object);
  const KvDbContextDataSubManager* scales =
      manager ? manager->subManager(KvString(kScales)) : nullptr;
  if (!scales || scales->entries().empty()) return false;
  if (KvDbObjectImpl::of(object)->isAnnotativeByXData()) return true;
  KvDbObjectPtr block;
  if (reference->blockRecordId().openCore(block, KvDb::openForReading) != eOk || !block)
    return false;
  const KvSmartPtr<KvDbBlockTableRecord> record = KvDbBlockTableRecord::query(block.get());
  return record && record->blockImpl()->isAnnotative(record.get());
}

bool KvDbAnnotativeBlockPE::isAnnotative(const KvDbObject* object) const {
  const KvSmartPtr<KvDbBlockTableRecord> record = KvDbBlockTableRecord::query(object);
  return record ? record->blockImpl()->isAnnotative(record.get())
                : KvDbAnnotativeObjectPE::isAnnotative(object);
}

bool kvdbTrailingAnnotativeFlag(const KvDbObject* object) {
  KvResBufPtr item = object->xDataFor(KvString(kApplication));
  for (int n = 0; item && n < 5; ++n)
    item = item->nextInChain();
  return isInt16(item.get()) && item->int16Value() == 1;
}

KvResult KvDbAnnotativeObjectPEImpl::setAnnotative(KvDbObject* object, bool annotative) {
  if (KvSmartPtr<KvDbBlockReference>::queryFrom(object)) return eNotApplicable;
  KvDbDatabase* database = object->owningDatabase();
  if (!database) return eNoDatabase;
  KvDbObjectContextDataManager* manager = managerOf(object);
  if (!manager) return eInvalidInput;
  object->requireOpenForWrite();
  KvDbContextDataSubManager* sub = manager->subManager(KvString(kScales));
  if (!sub) {
    auto made = std::make_unique<KvDbContextDataSubManager>(KvString(kScales));
    sub = made.get();
    const KvResult added = manager->addSubManager(made);
    if (added != eOk) return added;
  }
  kvdbWriteAnnotativeXDataCounted(object, annotative);
  const KvDbObjectContextPEPtr contexts = kvdbObjectContextPE(object);
  if (annotative) {
    if (sub->entries().empty() && contexts) {
      const KvDbObjectContextPtr current = database->currentAnnotationScale();
      if (current) {
        const KvResult attached = contexts->attachContext(object, current.get());
        if (attached != eOk) return attached;
      }
    }
    return eOk;
  }
  KvDbEntity* entity = KvDbEntity::cast(object).get();
  if (contexts && entity) {
    const KvDbObjectContextPtr current = database->currentAnnotationScale();
    if (const KvDbObjectContextDataPtr data =
            current ? contexts->contextDataFor(object, current.get()) : nullptr)
      KvDbEntityImpl::of(entity)->applyContextData(object, data.get());
  }
  sub->removeAllContextData(true);
  if (object->hasId()) return manager->saveToExtensionDictionary(object);
  return eOk;
}

KvResult KvDbAnnotativeObjectPEImpl::evaluateAnnotative(KvDbObject*, bool& annotative) {
  annotative = false;
  return eNotImplementedYet;
}

bool KvDbAnnotativeObjectPEImpl::trailingAnnotativeFlag(const KvDbObject* object) const {
  return object && kvdbTrailingAnnotativeFlag(object);
}

KvResult KvDbAnnotativeObjectPEImpl::setTrailingAnnotativeFlag(KvDbObject* object, bool flag) {
  object->requireOpenForWrite();
  kvdbWriteTrailingAnnotativeFlag(object, flag);
  return eOk;
}

KvResult KvDbAnnotativeObjectPEImpl::writeAnnotativeXData(KvDbObject* object, bool annotative) {
  kvdbWriteAnnotativeXData(object, annotative);
  return eOk;
}

bool KvDbAnnotativeObjectPEImpl::decomposeForSave(KvDbObject* object, int32_t fileType,
                                                  int32_t version) {
  return kvdbDecomposeForSave(object, fileType, version);
}

bool KvDbAnnotativeObjectPEImpl::leavesAsIs(const KvDbObject*, int32_t fileType,
                                            int32_t version) const {
  // Only the shared extension is known to decompose as kvdbDecomposeForSave does.
  return this == &gObjectPE && kvdbDecompositionLeavesAsIs(fileType, version);
}

KvResult KvDbAnnotativeObjectPEImpl::refreshContextData(KvDbObject* object) {
  KvDbObjectContextDataManager* manager = managerOf(object);
  KvDbContextDataSubManager* sub = manager ? manager->subManager(KvString(kScales)) : nullptr;
  const KvDbObjectContextPEPtr contexts = kvdbObjectContextPE(object);
  if (!sub || !contexts) return eOk;
  object->requireOpenForWrite();
  const KvDbObjectContextDataPtr standard = contexts->defaultContextData(object, KvString(kScales));
  const KvDbObjectContext* standardContext = standard ? standard->context() : nullptr;
  for (const KvDbContextDataEntry& entry : std::vector<KvDbContextDataEntry>(sub->entries())) {
    if (!entry.data) continue;
    if (!entry.data->isOpenForWrite()) entry.data->upgradeToWrite();
    // The default is the object's own state; making it through newContextData would take a
    // block reference's first-scale sizing to the reference once more.
    if (entry.data.get() == standard.get()) {
      entry.data->assignFrom(object);
      entry.data->contextDataImpl()->isDefault = true;
      continue;
    }
    const KvDbObjectContext* context = entry.data->context();
    if (!context) continue;
    const KvDbObjectContextDataPtr fresh =
        contexts->newContextData(object, context, standardContext ? standardContext : context);
    if (!fresh) continue;
    entry.data->assignFrom(fresh.get());
    entry.data->contextDataImpl()->isDefault = false;
  }
  if (object->hasId()) return manager->saveToExtensionDictionary(object);
  return eOk;
}

KvResult KvDbAnnotativeDimensionPE::setAnnotative(KvDbObject* object, bool annotative) {
  KvDbDatabase* database = object->owningDatabase();
  if (!database) return eNoDatabase;
  KvDbObjectContextDataManager* manager = managerOf(object);
  const KvSmartPtr<KvDbDimension> dimension = KvSmartPtr<KvDbDimension>::queryFrom(object);
  if (!manager || !dimension) return eInvalidInput;
  object->requireOpenForWrite();
  KvResult made = eOk;
  KvDbContextDataSubManager* sub = ensureScales(manager, made);
  if (!sub) return made;
  const bool wasEmpty = sub->entries().empty();
  kvdbWriteAnnotativeXDataCounted(object, annotative);
  const KvDbObjectContextPEPtr contexts = kvdbObjectContextPE(object);
  const KvDbObjectContextPtr current = database->currentAnnotationScale();
  if (annotative) {
    if (!wasEmpty || !contexts || !current) return eOk;
    const KvResult attached = contexts->attachContext(object, current.get());
    if (attached != eOk) return attached;
    const KvDbObjectContextDataPtr data = contexts->contextDataFor(object, current.get());
    double s = 0.0;
    // A scale with 0 paper or drawing units (a damaged file's) has no factor to size by:
    // multiplying by it would give the dimension no text or arrows at all.
    if (!data || data->getScale(s) != eOk || !(std::fabs(s) > kFactorCounts)) return eOk;
    if (!object->hasId()) {
      dimension->putDimscale(0.0);
      return eOk;
    }
    // Sizes in the drawing become sizes on paper at the scale.
    const double f = dimension->fetchDimscale() * s;
    dimension->putDimscale(0.0);
    dimension->putDimtxt(dimension->fetchDimtxt() * f);
    dimension->putDimasz(dimension->fetchDimasz() * f);
    dimension->putDimexe(dimension->fetchDimexe() * f);
    dimension->putDimexo(dimension->fetchDimexo() * f);
    dimension->putDimcen(dimension->fetchDimcen() * f);
    dimension->putDimgap(dimension->fetchDimgap() * f);
    if (std::fabs(dimension->fetchDimtsz()) > kFactorCounts) {
      dimension->putDimtsz(dimension->fetchDimtsz() * f);
      dimension->putDimdle(dimension->fetchDimdle() * f);
    }
    if (dimension->fetchDimfxlon()) {
      dimension->putDimfxlon(true);
      dimension->putDimfxl(dimension->fetchDimfxl());
    }
    return eOk;
  }
  if (contexts && current)
    if (const KvDbObjectContextDataPtr data = contexts->contextDataFor(object, current.get())) {
      double s = 0.0;
      if (data->getScale(s) == eOk && std::fabs(s) > kFactorCounts) dimension->putDimscale(1.0 / s);
      KvDbEntityImpl::of(dimension.get())->applyContextData(object, data.get());
    }
  sub->removeAllContextData(true);
  if (object->hasId()) return manager->saveToExtensionDictionary(object);
  return eOk;
}

KvResult KvDbAnnotativeStylePE::setAnnotative(KvDbObject* object, bool annotative) {
  object->requireOpenForWrite();
  kvdbWriteAnnotativeXData(object, annotative);
  return eOk;
}

KvResult KvDbAnnotativeBlockPE::setAnnotative(KvDbObject* object, bool annotative) {
  KvDbDatabase* database = object->owningDatabase();
  if (!database) return eNoDatabase;
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(object);
  if (!block) return eInvalidInput;
  object->requireOpenForWrite();
  kvdbWriteAnnotativeXDataCounted(object, annotative);
  KvArray<KvDbObjectId> references;
  block->blockReferenceIds(references);
  const KvDbObjectContextPtr current = database->currentAnnotationScale();
  for (int32_t i = 0; i < references.length(); ++i) {
    KvDbObjectPtr opened;
    if (references[i].openCore(opened, KvDb::openForWriting) != eOk || !opened) continue;
    const KvDbObjectContextPEPtr contexts = kvdbObjectContextPE(opened.get());
    KvDbObjectContextDataManager* manager = managerOf(opened.get());
    if (!contexts || !manager) continue;
    if (annotative) {
      if (current) contexts->attachContext(opened.get(), current.get());
      continue;
    }
    KvDbContextDataSubManager* sub = manager->subManager(KvString(kScales));
    if (!sub) continue;
    if (current)
      if (const KvDbObjectContextDataPtr data = contexts->contextDataFor(opened.get(), current.get()))
        if (KvDbEntity* entity = KvDbEntity::cast(opened.get()).get())
          KvDbEntityImpl::of(entity)->applyContextData(opened.get(), data.get());
    sub->removeAllContextData(true);
    manager->saveToExtensionDictionary(opened.get());
  }
  return eOk;
}

void kvdbRegisterAnnotativeExtensions() {
  KvDbAnnotativeObjectPEImpl::registerClass();
  KvDbAnnotativeDimensionPE::registerClass();
  KvDbAnnotativeStylePE::registerClass();
  KvDbAnnotativeBlockPE::registerClass();
  for (const Attachment& a : kTargets)
    if (KvRxClass* c = a.target()) c->addExtension(KvDbAnnotativeObjectPE::staticClass(), a.extension);
}

void kvdbUnregisterAnnotativeExtensions() {
  if (KvDbAnnotativeObjectPE::staticClass())
    for (const Attachment& a : kTargets)
      if (KvRxClass* c = a.target()) c->removeExtension(KvDbAnnotativeObjectPE::staticClass());
  KvDbAnnotativeBlockPE::unregisterClass();
  KvDbAnnotativeStylePE::unregisterClass();
  KvDbAnnotativeDimensionPE::unregisterClass();
  KvDbAnnotativeObjectPEImpl::unregisterClass();
}
