#include "KvDbPlotStyleNameText.h"

#include <string>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionaryWithDefault.h"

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
  const KvDbDictionaryPtr dictionary = KvDbDictionary::cast(object.get());
  if (plotStyleId.isNull()) {
    const KvSmartPtr<KvDbDictionaryWithDefault> withDefault =
        KvSmartPtr<KvDbDictionaryWithDefault>::queryFrom(object.get());
    if (withDefault) plotStyleId = withDefault->defaultId();
  }
  return dictionary->keyOfId(plotStyleId);
}
