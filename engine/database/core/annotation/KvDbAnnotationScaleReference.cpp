#include "KvDbAnnotationScaleReference.h"

#include "KvDbDictionary.h"
#include "KvDbObject.h"
#include "KvDbXrecord.h"
#include "KvError.h"

namespace {

const KvChar kScaleInfoKey[] = u"ASDK_XREC_ANNO_SCALE_INFO";

KvDbObjectId idOf(const KvResBuf* item, KvDbDatabase* database) {
  if (!item) return KvDbObjectId();
  try {
    return item->objectIdValue(database);
  } catch (const KvError&) {
    // An item that holds no id refers to nothing.
    return KvDbObjectId();
  }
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
  const KvResBufPtr chain = xrecord->dataChain(database);
  const KvDbObjectId first = idOf(chain.get(), database);
  if (!first.isNull() && second && chain) *second = idOf(chain->nextInChain().get(), database);
  return first;
}

KvResBufPtr kvdbFindDecompositionXData(const KvDbObject* object) {
  if (!object) return nullptr;
  for (const KvChar* application :
       {u"AcadAnnotativeDecomposition", u"AcadAnnotativeMTextDecomposition",
        u"AcadNonAnnoHatchDecomposition"})
    if (KvResBufPtr data = object->xDataFor(KvString(application))) return data;
  return nullptr;
}
