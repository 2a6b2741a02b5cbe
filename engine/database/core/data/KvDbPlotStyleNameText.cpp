#include "KvDbPlotStyleNameText.h"

#include <string>

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbDwgClassMap.h"
#include "KvRaise.h"

KvString kvdbPlotStyleNameText(KvDbDatabase* database, KvDbObjectId plotStyleId,
                               int32_t colorIndex) {
  if (!database) return KvString();
  if (database->databaseImpl()->header_.vars.PSTYLEMODE) {
    if (colorIndex == 0) return KvString(u"ByBlock");
    if (colorIndex < 0 || colorIndex >= 256) return KvString(u"ByLayer");
    std::u16string text = u"Color_";
    for (const char digit : std::to_string(colorIndex))
      text.push_back(char16_t(digit));
    return KvString(std::u16string_view(text));
  }
  const KvDbObjectId dictionaryId = database->plotStyleNameDictionaryId(false);
  KvDbObjectPtr object;
  if (dictionaryId.isNull() || dictionaryId.openCore(object, KvDb::openForReading) != eOk)
    return KvString(u"Normal");
  // A damaged drawing can hold any object under the dictionary's key: it names no style, and
  // the layer conversions that ask for the text must not fail the save over it.
  const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(object.get());
  if (!dictionary) return KvString(u"Normal");
  if (plotStyleId.isNull()) {
    const KvSmartPtr<KvDbDictionaryWithDefault> withDefault =
        KvSmartPtr<KvDbDictionaryWithDefault>::queryFrom(object.get());
    if (withDefault) plotStyleId = withDefault->defaultId();
  }
  return dictionary->keyOfId(plotStyleId);
}

KvResult kvdbPlotStyleIdForName(KvDbDatabase* database, const KvString& name, KvDbObjectId& id) {
  id = KvDbObjectId();
  if (!database) return eNoDatabase;
  if (database->databaseImpl()->header_.vars.PSTYLEMODE) return ePlotStyleInColorDependentMode;
  const KvDbObjectId dictionaryId = database->plotStyleNameDictionaryId(true);
  KvDbObjectPtr object;
  if (dictionaryId.isNull() || dictionaryId.openCore(object, KvDb::openForReading) != eOk)
    return eInvalidDrawing;
  const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(object.get());
  if (!dictionary) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbDictionary::staticClass());
  KvResult status = eOk;
  id = dictionary->idFor(name, &status);
  if (!id.isNull()) return eOk;
  // A name the drawing does not know yet still needs an entry to refer to; the placeholder's
  // class belongs to the objects module, without which the name stays unresolved.
  const KvRxClass* placeHolder = kvdbBuiltinClass(KvDbBuiltinType::kPlaceHolder);
  if (!placeHolder) return eKeyNotFound;
  object = nullptr;
  const KvDbDictionaryPtr writable =
      KvDbDictionary::castByBuiltinClass(dictionaryId.openOrThrow(KvDb::openForWriting).get());
  const KvRxObjectPtr made = kvdbCreateBuiltinObject(placeHolder, nullptr, "KvDbPlaceHolder");
  id = writable->store(name, KvDbObject::cast(made.get()).get());
  return eKeyNotFound;
}
