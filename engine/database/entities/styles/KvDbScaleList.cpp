#include "KvDbScaleList.h"

#include <cmath>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbAnnotationScale.h"
#include "KvDbCurrentAnnotationScale.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseDictionaries.h"
#include "KvDbDictionary.h"
#include "KvDbFilerController.h"
#include "KvDbMessageText.h"
#include "KvDbProxyData.h"
#include "KvProxyClass.h"
#include "KvDbScale.h"
#include "KvError.h"

namespace {

constexpr const KvChar kProxyObjectClass[] = u"AcDbProxyObject";
// Host messages of the report about a scale-list entry that stays a proxy.
constexpr int32_t kInvalidUseOfEntityMessage = 739;
constexpr int32_t kRemovedMessage = 565;
// Proxy flag bit that lets the proxies of a class be erased.
constexpr int32_t kProxyEraseAllowed = 0x1;

constexpr KvDbDefaultScaleRow kMetric[kvdbDefaultScaleCount] = {
    {u"A0", u"1:1", 1, 1},   {u"A1", u"1:2", 1, 2},     {u"A2", u"1:4", 1, 4},
    {u"A3", u"1:5", 1, 5},   {u"A4", u"1:8", 1, 8},     {u"A5", u"1:10", 1, 10},
    {u"A6", u"1:16", 1, 16}, {u"A7", u"1:20", 1, 20},   {u"A8", u"1:30", 1, 30},
    {u"A9", u"1:40", 1, 40}, {u"B0", u"1:50", 1, 50},   {u"B1", u"1:100", 1, 100},
    {u"B2", u"2:1", 2, 1},   {u"B3", u"4:1", 4, 1},     {u"B4", u"8:1", 8, 1},
    {u"B5", u"10:1", 10, 1}, {u"B6", u"100:1", 100, 1},
};

// The imperial list has no key "B0".
constexpr KvDbDefaultScaleRow kImperial[kvdbDefaultScaleCount] = {
    {u"A0", u"1:1", 1, 1},
    {u"A1", u"1/128\" = 1'-0\"", 0.0078125, 12},
    {u"A2", u"1/64\" = 1'-0\"", 0.015625, 12},
    {u"A3", u"1/32\" = 1'-0\"", 0.03125, 12},
    {u"A4", u"1/16\" = 1'-0\"", 0.0625, 12},
    {u"A5", u"3/32\" = 1'-0\"", 0.09375, 12},
    {u"A6", u"1/8\" = 1'-0\"", 0.125, 12},
    {u"A7", u"3/16\" = 1'-0\"", 0.1875, 12},
    {u"A8", u"1/4\" = 1'-0\"", 0.25, 12},
    {u"A9", u"3/8\" = 1'-0\"", 0.375, 12},
    {u"B1", u"1/2\" = 1'-0\"", 0.5, 12},
    {u"B2", u"3/4\" = 1'-0\"", 0.75, 12},
    {u"B3", u"1\" = 1'-0\"", 1, 12},
    {u"B4", u"1-1/2\" = 1'-0\"", 1.5, 12},
    {u"B5", u"3\" = 1'-0\"", 3, 12},
    {u"B6", u"6\" = 1'-0\"", 6, 12},
    {u"B7", u"1'-0\" = 1'-0\"", 12, 12},
};

KvDbDictionaryPtr openNamedObjects(KvDbDatabase* database, KvDb::OpenMode mode) {
  return KvDbDictionary::cast(database->namedObjectsDictionaryId().openOrThrow(mode).get());
}

// The proxy object class belongs to the I/O module, above this one: it is matched by its name,
// which whatever stands for it carries.
bool isProxyObject(const KvDbObject* object) {
  const KvRxClass* c = object->dynamicClass();
  return c && c->className() == KvString(kProxyObjectClass);
}

// One scale-list entry that is no SCALE object: a proxy is asked to turn back into the scale it
// stands for; true when it did.
bool convertProxyEntry(KvDbDatabase* database, KvDbObjectId id, KvDbAuditInfo* recovery) {
  KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting);
  if (!isProxyObject(object.get())) return false;
  object->upgradeOnce(database->readFormat(), database->fileVersion());
  object = nullptr;
  object = id.openOrThrow(KvDb::openForReading);
  if (KvDbScale::query(object.get())) return true;
  if (!recovery) throw KvError(eDwgNeedsRecovery);
  recovery->addErrorsFound(1);
  recovery->addErrorsFixed(1);
  // The report names what the entry was meant to be, not the proxy that stands for it.
  const KvDbProxyData* proxy = kvdbProxyDataOf(object.get());
  KvRxClass* original = proxy ? proxy->originalClass() : nullptr;
  const KvRxClass* named = original ? original : object->dynamicClass();
  const KvString className = named ? named->className() : KvString();
  recovery->printError(object.get(),
                       kvdbMessageText(object.get(), kInvalidUseOfEntityMessage, className.c_str()),
                       kvdbMessageText(object.get(), kRemovedMessage), KvString());
  // A proxy refuses erasing unless its class allows it; the recovery has promised the removal.
  // Only the drawing's own description of the class changes, never a class a module registered.
  if (KvProxyClass* described = dynamic_cast<KvProxyClass*>(original))
    described->addProxyFlags(kProxyEraseAllowed);
  object->upgradeToWrite();
  object->setErased(true);
  return false;
}

}  // namespace

const KvDbDefaultScaleRow* kvdbDefaultScaleRows(bool metric) {
  return metric ? kMetric : kImperial;
}

void kvdbCreateDefaultScaleList(KvDbDatabase* database) {
  if (!database) throw KvError(eNoDatabase);
  KvDbDictionaryPtr list;
  {
    const KvDbDictionaryPtr named = openNamedObjects(database, KvDb::openForWriting);
    const KvDbObjectId existing = named->idFor(KvString(KvDbWellKnownDictionaries::kScaleList.key));
    if (!existing.isNull() && existing.canLoad() && !existing.objectErased()) {
      list = KvDbDictionary::cast(existing.openOrThrow(KvDb::openForWriting).get());
    } else {
      list = KvDbDictionary::createInstance();
      named->store(KvString(KvDbWellKnownDictionaries::kScaleList.key), list.get());
    }
  }
  if (list->entryCount() > 0) return;
  KvDbAnnotationScaleCollectionBase* scales = kvdbAnnotationScales(database);
  KvDbAnnotationScaleCollectionBase* views = kvdbAnnotationScaleViews(database);
  const KvDbDefaultScaleRow* rows = kvdbDefaultScaleRows(database->fetchMEASUREMENT() != 0);
  for (int i = 0; i < kvdbDefaultScaleCount; ++i) {
    const KvDbDefaultScaleRow& row = rows[i];
    const KvDbScalePtr scale = KvDbScale::createInstance();
    KvDbScaleImpl* data = scale->scaleImpl();
    data->name = KvString(row.name);
    data->paperUnits = row.paperUnits;
    data->drawingUnits = row.drawingUnits;
    data->isUnitScale = i == 0;
    const KvDbObjectId id = list->store(KvString(row.key), scale.get());
    KvSmartPtr<KvDbAnnotationScale> first;
    for (KvDbAnnotationScaleCollectionBase* c : {scales, views}) {
      if (!c) continue;
      const KvSmartPtr<KvDbAnnotationScale> context = c->makeContext();
      KvDbAnnotationScaleImpl& fields = context->data();
      fields = static_cast<const KvDbAnnotationScaleImpl&>(*data);
      fields.recordFlag = false;
      fields.scaleId = id;
      c->storeContext(data->name, context.get());
      if (c == scales) first = context;
    }
    if (i == 0 && first) kvdbHoldAnnotationScale(database, first.get());
  }
}

void KvDbAnnotationScaleCollection::syncFromScaleList(KvDbObjectId scaleListId,
                                                      KvDbAuditInfo* recovery) {
  if (scaleListId.isNull() || !scaleListId.canLoad()) return;
  KvDbDatabase* database = scaleListId.database();
  KvDbAnnotationScaleCollectionBase* scales = kvdbAnnotationScales(database);
  if (!scales || scales->size() > 0) return;
  KvDbAnnotationScaleCollectionBase* views = kvdbAnnotationScaleViews(database);
  if (!recovery)
    if (KvDbFilerController* controller = database->filerController())
      recovery = controller->auditInfo();

  std::vector<KvDbObjectId> entries;
  {
    const KvDbDictionaryPtr list =
        KvDbDictionary::cast(scaleListId.openOrThrow(KvDb::openForReading).get());
    for (KvSmartPtr<KvDbDictionaryIterator> it = list->createIterator(); !it->atEnd();
         it->advance())
      entries.push_back(it->id());
  }
  auto add = [&](KvDbObjectId id) {
    const KvDbScalePtr scale = KvDbScale::query(id.openOrThrow(KvDb::openForReading).get());
    if (!scale) return false;
    scales->addScaleObject(scale.get());
    if (views) views->addScaleObject(scale.get());
    return true;
  };
  for (const KvDbObjectId id : entries) {
    if (id.isNull() || !id.canLoad() || id.objectErased()) continue;
    if (add(id)) continue;
    if (convertProxyEntry(database, id, recovery)) add(id);
  }
  const KvDbDictionaryPtr list =
      KvDbDictionary::cast(scaleListId.openOrThrow(KvDb::openForReading).get());
  if (list->entryCount() == 0) kvdbCreateDefaultScaleList(database);
}

void kvdbPrepareScaleListAfterRead(KvDbDatabase* database, KvDbAuditInfo* recoveryAuditInfo) {
  if (!database) throw KvError(eNoDatabase);
  KvDbAnnotationScaleCollection::syncFromScaleList(database->scaleListDictionaryId(true),
                                                   recoveryAuditInfo);
}

bool kvdbScalesEquivalent(double paperA, double drawingA, double paperB, double drawingB) {
  return std::fabs(drawingA - drawingB) <= kvdbScaleUnitsTolerance &&
         std::fabs(paperA - paperB) <= kvdbScaleUnitsTolerance;
}

KvDbObjectId kvdbFindEquivalentScale(const KvString& base, bool bind,
                                     const KvDbAnnotationScaleCollectionBase& collection,
                                     KvString& candidate, const KvDbScale& scale) {
  const KvDbScaleImpl* s = scale.scaleImpl();
  auto equivalent = [&](const KvDbObjectContextPtr& context) {
    const KvSmartPtr<KvDbAnnotationScale> a = KvDbAnnotationScale::query(context.get());
    return a && kvdbScalesEquivalent(a->fetchPaperUnits(), a->fetchDrawingUnits(), s->paperUnits,
                                     s->drawingUnits);
  };
  candidate = base;
  int k = 1;
  if (bind) {
    candidate = base + u"_XREF";
    const KvDbObjectContextPtr under = collection.fetchContext(base);
    if (under && equivalent(under)) return under->uniqueIdentifier();
    k = 2;
  }
  // Each candidate taken by a scale of other units moves on to the next name; the collection
  // is finite, so the walk ends.
  for (;;) {
    const KvDbObjectContextPtr found = collection.fetchContext(candidate);
    if (!found && !collection.hasContext(candidate)) return KvDbObjectId();
    if (bind)
      candidate.setFormatted(u"%ls_XREF(%d)", base.c_str(), k);
    else
      candidate.setFormatted(u"%ls_%d", base.c_str(), k);
    ++k;
    if (found && equivalent(found)) return found->uniqueIdentifier();
  }
}

KvString kvdbStripScaleNameSuffix(const KvString& name) {
  KvString result = name;
  const int32_t length = result.length();
  if (length > 0 && result.charAt(length - 1) == u')') {
    int32_t at = length - 1;
    while (at > 0 && result.charAt(at - 1) >= u'0' && result.charAt(at - 1) <= u'9')
      --at;
    const bool digits = at < length - 1;
    const int32_t open = at - 1;
    if (!digits || open <= 0 || result.charAt(open) != u'(') return result;
    result = result.firstChars(open);
  }
  const KvString tail = result.length() >= 5 ? result.lastChars(5) : result;
  if (tail.compareIgnoringCase(u"_XREF") == 0)
    result = result.firstChars(result.length() - tail.length());
  return result;
}

KvString kvdbScaleKeyInScaleList(KvDbObjectId scaleId) {
  KvDbDatabase* database = scaleId.database();
  if (!database) return KvString();
  const KvDbObjectId listId = database->scaleListDictionaryId(false);
  if (listId.isNull()) return KvString();
  const KvDbObjectPtr list = listId.open(KvDb::openForReading);
  const KvDbDictionaryPtr dictionary = KvDbDictionaryPtr::queryFrom(list.get());
  return dictionary ? dictionary->keyOfId(scaleId) : KvString();
}
