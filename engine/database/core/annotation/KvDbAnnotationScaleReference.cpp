#include "KvDbAnnotationScaleReference.h"

#include "KvDbDictionary.h"
#include "KvDbDxfValueKind.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvXDataStore.h"

namespace {

const KvChar kScaleInfoKey[] = u"ASDK_XREC_ANNO_SCALE_INFO";

// Whether the item refers to an object: an id, or a handle under a reference group code.
bool holdsReference(const KvResBuf* item) {
  const int32_t code = item->groupCode();
  return code == -1 || code == -2 || code == KvResBufCode::kObjectId ||
         kvdbIsReferenceKind(kvdbGroupCodeKind(code));
}

KvDbObjectId idOf(const KvResBuf* item, KvDbDatabase* database) {
  if (!item) return KvDbObjectId();
  try {
    return item->objectIdValue(database);
  } catch (const KvError&) {
    // An item that holds no id refers to nothing.
    return KvDbObjectId();
  }
}

// The next item from item on that refers to an object; null when none is left.
KvResBufPtr nextReference(KvResBufPtr item) {
  while (item && !holdsReference(item.get())) item = item->nextInChain();
  return item;
}

}  // namespace

KvDbObjectId kvdbAnnotationScaleReference(KvDbObjectId object, KvDbObjectId* second) {
  if (second) *second = KvDbObjectId();
  KvDbObjectPtr owner;
  if (object.openCore(owner, KvDb::openForReading, true) != eOk || !owner) return KvDbObjectId();
  const KvDbObjectId dictionaryId = owner->extensionDictionaryId();
  if (dictionaryId.isNull() || !dictionaryId.canLoad()) return KvDbObjectId();
  KvDbObjectPtr opened;
  if (dictionaryId.openCore(opened, KvDb::openForReading) != eOk) return KvDbObjectId();
  const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(opened.get());
  if (!dictionary || !dictionary->hasKey(KvString(kScaleInfoKey))) return KvDbObjectId();
  const KvDbObjectPtr entry = dictionary->openFor(KvString(kScaleInfoKey), KvDb::openForReading);
  if (!entry) return KvDbObjectId();
  const KvSmartPtr<KvDbXrecord> xrecord = KvDbXrecord::cast(entry.get());
  if (!xrecord) throw KvError_NotThatKindOfClass(entry->dynamicClass(), KvDbXrecord::staticClass());
  KvDbDatabase* database = object.owningDatabase();
  // Only the references count: a per-scale layer frames its two ids with a 70 item before and
  // after them, an older writer stored the bare ids.
  const KvResBufPtr firstItem = nextReference(xrecord->dataChain(database));
  const KvDbObjectId first = idOf(firstItem.get(), database);
  if (!first.isNull() && second)
    *second = idOf(nextReference(firstItem->nextInChain()).get(), database);
  return first;
}

KvResBufPtr kvdbFindDecompositionXData(const KvDbObject* object) {
  if (!object) return nullptr;
  // Asked of every block reference the audit meets; most hold no extended data (a DXF read
  // leaves them an empty store), and then no name need be built and looked for three times.
  const KvDbObjectImpl* impl = object->requireOpenForRead();
  if (!impl->xData_ || impl->xData_->bytes().isEmpty()) return nullptr;
  for (const KvChar* application :
       {u"AcadAnnotativeDecomposition", u"AcadAnnotativeMTextDecomposition",
        u"AcadNonAnnoHatchDecomposition"})
    if (KvResBufPtr data = object->xDataFor(KvString(application))) return data;
  return nullptr;
}
