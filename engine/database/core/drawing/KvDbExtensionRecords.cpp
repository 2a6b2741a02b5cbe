#include "KvDbExtensionRecords.h"

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"

namespace {

const KvChar kAcadApp[] = u"ACAD";
const KvChar kSavedByNote[] = u"AcDbSavedByObjectVersion";

}  // namespace

KvSmartPtr<KvDbXrecord> kvdbExtensionRecord(KvDbObject* object, const KvString& key, bool create) {
  if (kvdbExtensionEntryNotXrecord(object, key)) return nullptr;
  return kvdbXrecordAtKey(object, key, create);
}

void kvdbRemoveExtensionRecord(KvDbObject* object, const KvString& key) {
  if (kvdbExtensionEntryNotXrecord(object, key)) return;
  kvdbRemoveExtensionEntry(object, key);
}

KvResBufPtr kvdbAppendItem(KvResBufPtr& head, const KvResBufPtr& tail, const KvResBufPtr& item) {
  if (!head)
    head = item;
  else
    tail->linkNext(item.get());
  return item;
}

bool kvdbSaveRoundTrip(KvDbObject* object) {
  KvDbDatabase* database = object->owningDatabase();
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  return host ? host->fetchSAVEROUNDTRIP() : true;
}

void kvdbAppendSavedByObjectVersion(KvDbObject* object) {
  KvResBufPtr chain = object->xDataFor(KvString(kAcadApp));
  if (!chain) chain = KvResBuf::createWithString(1001, kAcadApp);
  KvResBufPtr tail = KvResBuf::lastInChain(chain.get());
  tail = kvdbAppendItem(chain, tail, KvResBuf::createWithString(1000, kSavedByNote));
  kvdbAppendItem(chain, tail, KvResBuf::createWithInt16(1070, 0));
  object->setXData(chain.get());
}

bool kvdbRemoveSavedByObjectVersion(KvDbObject* object) {
  KvResBufPtr chain = object->xDataFor(KvString(kAcadApp));
  KvResBufPtr before;
  for (KvResBufPtr b = chain; b; before = b, b = b->nextInChain()) {
    if (b->groupCode() != 1000 || b->stringValue() != KvString(kSavedByNote)) continue;
    // Only the mark's own value goes with it; whatever else follows belongs to someone else.
    KvResBufPtr after = b->nextInChain();
    if (after && after->groupCode() == 1070) after = after->nextInChain();
    if (before)
      before->linkNext(after.get());
    else
      chain = after;
    if (!chain || chain->groupCode() != 1001) {
      // Only the application's own name remains to be written back.
      KvResBufPtr head = KvResBuf::createWithString(1001, kAcadApp);
      head->linkNext(chain.get());
      chain = head;
    }
    object->setXData(chain.get());
    return true;
  }
  return false;
}
