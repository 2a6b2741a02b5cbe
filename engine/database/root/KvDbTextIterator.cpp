#include "KvDbTextIterator.h"

#include "KvDbDatabase.h"
#include "KvDbTextIteratorService.h"
#include "KvGiTextStyle.h"
#include "KvRuntimeInterfaces.h"

KvSmartPtr<KvDbTextIterator> kvdbNewTextIterator(KvDbDatabase* database, const KvChar* text,
                                                 int32_t length, bool raw,
                                                 const KvGiTextStyle& style) {
  KvCodePage codePage = KvCodePage(style.codePage);
  if (codePage == kvCodePageUndefined && database)
    codePage = KvCodePage(database->fetchDWGCODEPAGE());
  return KvRxObjectImpl<KvDbTextIteratorImpl>::createObject(
      text, length, raw, codePage, style.font().get(), style.bigFont().get());
}

namespace {

class RootTextIteratorMaker : public KvDbTextIteratorMaker {
 public:
  KvRxObjectPtr newTextIterator(KvDbDatabase* database, const KvChar* text, int32_t length,
                                bool raw, const KvGiTextStyle& style) const override {
    return KvRxObjectPtr(kvdbNewTextIterator(database, text, length, raw, style).get());
  }
};

KvStaticRxObject<RootTextIteratorMaker> gTextIteratorMaker;

}  // namespace

void kvdbProvideRootTextIteratorMaker() { kvdbProvideTextIteratorMaker(&gTextIteratorMaker); }
