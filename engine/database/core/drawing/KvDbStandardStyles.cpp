#include "KvDbStandardStyles.h"

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvError.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

KvSmartPtr<KvDbStandardStyleMaker> kvdbStandardStyleMaker() {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  if (!classes) return nullptr;
  const KvRxObjectPtr found = classes->lookup(KvString(u"KvDbStandardStyleMaker"));
  if (!found) return nullptr;
  const KvRxObjectPtr maker = static_cast<KvRxClass*>(found.get())->newInstance();
  return KvSmartPtr<KvDbStandardStyleMaker>(dynamic_cast<KvDbStandardStyleMaker*>(maker.get()));
}

void kvdbEnsureStandardStyles(KvDbDatabase* database) {
  if (const KvSmartPtr<KvDbStandardStyleMaker> maker = kvdbStandardStyleMaker()) {
    maker->ensureStandardMaterials(database);
    maker->createDefaultVisualStyles(database);
  }
}

KvDbObjectId kvdbVisualStyleNamed(KvDbDatabase* database, const KvString& name,
                                  bool createDictionary) {
  KvDbObjectId dictionaryId;
  try {
    dictionaryId = database->visualStyleDictionaryId(createDictionary);
  } catch (const KvError&) {
    // Only looking: a drawing whose named objects cannot be opened holds no style by that name.
    if (createDictionary) throw;
  }
  KvDbObjectPtr object;
  if (dictionaryId.isNull() || dictionaryId.openCore(object, KvDb::openForReading) != eOk)
    return KvDbObjectId();
  const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(object.get());
  KvResult status = eOk;  // a missing entry gives the null id
  return dictionary ? dictionary->idFor(name, &status) : KvDbObjectId();
}
