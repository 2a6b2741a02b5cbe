#include "KvDbXrefPlaceholderTextMaker.h"

#include "KvDbText.h"
#include "KvDbXrefResolve.h"

namespace {

class KvDbXrefPlaceholderTextMaker : public KvDbXrefPlaceholderText {
  KV_RX_DECLARE_MEMBERS(KvDbXrefPlaceholderTextMaker)
 public:
  KvSmartPtr<KvDbEntity> makeText(KvDbDatabase* database, const KvString& text, double height,
                                  KvDbObjectId style) override {
    const KvSmartPtr<KvDbText> entity = KvDbText::createInstance();
    entity->putHeight(height);
    if (!style.isNull()) entity->putTextStyle(style);
    entity->applyDatabaseDefaults(database);
    entity->putTextString(text);
    return entity;
  }
};

KvRxObjectPtr constructMaker() {
  return KvRxObjectImpl<KvDbXrefPlaceholderTextMaker>::createObject();
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbXrefPlaceholderTextMaker, KvRxObject, &constructMaker)

void kvdbRegisterXrefPlaceholderText() { KvDbXrefPlaceholderTextMaker::registerClass(); }
void kvdbUnregisterXrefPlaceholderText() { KvDbXrefPlaceholderTextMaker::unregisterClass(); }
