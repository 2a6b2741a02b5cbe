#include "KvDbAnnotativeObjectPEImpl.h"

#include <memory>

#include "KvDbAnnotativeDecomposition.h"
#include "KvDbBlockReference.h"
#include "KvDbDatabase.h"
#include "KvDbEntityImpl.h"
#include "KvDbFcf.h"
#include "KvDbHatch.h"
#include "KvDbLeader.h"
#include "KvDbMText.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectContextPE.h"
#include "KvDbText.h"
#include "KvError.h"
#include "KvResBuf.h"

KV_RX_DEFINE_MEMBERS(KvDbAnnotativeObjectPEImpl, KvDbAnnotativeObjectPE, nullptr)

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

KvRxClass* (*const kTargets[])() = {&KvDbMText::staticClass, &KvDbText::staticClass,
                                    &KvDbHatch::staticClass,  &KvDbBlockReference::staticClass,
                                    &KvDbLeader::staticClass, &KvDbFcf::staticClass};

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
  kvdbWriteAnnotativeXData(object, annotative);
  const KvDbObjectContextPEPtr contexts = kvdbObjectContextPE(object);
  if (annotative) {
    if (sub->entries().empty() && contexts) {
      const KvDbObjectContextPtr current = database->currentAnnotationScale();
      if (current) {
        const KvResult attached = contexts->addContext(object, current.get());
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

bool KvDbAnnotativeObjectPEImpl::decomposeForSave(KvDbObject* object, int32_t fileType,
                                                  int32_t version) {
  return kvdbDecomposeForSave(object, fileType, version);
}

void kvdbRegisterAnnotativeExtensions() {
  KvDbAnnotativeObjectPEImpl::registerClass();
  for (auto target : kTargets)
    if (KvRxClass* c = target()) c->addExtension(KvDbAnnotativeObjectPE::staticClass(), &gObjectPE);
}

void kvdbUnregisterAnnotativeExtensions() {
  if (KvDbAnnotativeObjectPE::staticClass())
    for (auto target : kTargets)
      if (KvRxClass* c = target()) c->removeExtension(KvDbAnnotativeObjectPE::staticClass());
  KvDbAnnotativeObjectPEImpl::unregisterClass();
}
