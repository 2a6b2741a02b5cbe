#include "KvDbSymbolTables.h"

#include "KvAuditInfo.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbBuiltinTableImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbDwgClassMap.h"
#include "KvDbHostAppServices.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbMessageText.h"
#include "KvError.h"

namespace {

// Message numbers of the layer table audit.
constexpr int32_t kMsgLayerZeroMissing = 505;
constexpr int32_t kMsgLayerZeroIndex = 506;
constexpr int32_t kMsgNot = 535;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetTo = 552;
constexpr int32_t kMsgCreated = 564;
constexpr KvChar kLayerZero[] = u"0";

// The layer table checks that layer "0" exists and comes first.
class LayerTableImpl : public KvDbBuiltinTableImpl {
 public:
  LayerTableImpl() : KvDbBuiltinTableImpl(KvDbBuiltinType::kLayerTableRecord, u"LAYER") {}

  void audit(KvDbObject* self, KvAuditInfo& info) override {
    KvDbBuiltinTableImpl::audit(self, info);
    auto* table = static_cast<KvDbLayerTable*>(self);
    const bool fixing = info.isFixing();
    // A drawing without host services reports with the runtime's own texts.
    auto text = [self](int32_t id, auto... args) { return kvdbMessageText(self, id, args...); };
    const KvString tableText = kvdbObjectDescription(self);
    int32_t errors = 0;
    KvDbObjectId zero = table->fetchRecordId(KvString(kLayerZero));
    if (zero.isNull()) {
      ++errors;
      info.printErrorText(tableText, text(kMsgLayerZeroMissing), text(kMsgInvalid),
                          text(kMsgCreated));
      if (fixing) zero = table->layerZero();
    }
    if (!zero.isNull() && (items_.empty() || items_[0] != zero)) {
      ++errors;
      info.printErrorText(tableText, text(kMsgLayerZeroIndex, int(indexOfId(zero))),
                          text(kMsgNot, 0), text(kMsgSetTo, 0));
      if (fixing) table->moveRecordToFront(zero);
    }
    if (errors) {
      info.addErrorsFound(errors);
      if (fixing) info.addErrorsFixed(errors);
    }
  }
};

bool isTextStyle(const KvRxObject* object) {
  const KvRxClass* style = kvdbBuiltinClass(KvDbBuiltinType::kTextStyleTableRecord);
  const KvRxClass* c = object ? object->dynamicClass() : nullptr;
  return c && style && c->derivesFrom(style);
}

class TextStyleTableImpl : public KvDbBuiltinTableImpl {
 public:
  TextStyleTableImpl() : KvDbBuiltinTableImpl(KvDbBuiltinType::kTextStyleTableRecord, u"STYLE") {}
  // Shape-file styles normally have empty names and need none of their own.
  bool needsUniqueName(const KvDbObject* record) const override {
    if (!record) return true;
    if (!isTextStyle(record))
      throw KvError_NotThatKindOfClass(record->dynamicClass(),
                                       kvdbBuiltinClass(KvDbBuiltinType::kTextStyleTableRecord));
    return !kvdbIsShapeFileStyle(static_cast<const KvDbSymbolTableRecord*>(record));
  }
};

}  // namespace

bool kvdbIsShapeFileStyle(const KvDbSymbolTableRecord* record) {
  return record && (KvDbSymbolTableRecordImpl::of(record)->flags_ & KvDbRecordFlags::kShapeFile);
}

#define KV_DB_DEFINE_BUILTIN_TABLE(Class, Base, Number, ImplExpression)                          \
  KvRxClass* Class::staticClass() { return kvdbBuiltinClass(Number); }                           \
  void Class::registerClass() {                                                                  \
    kvdbRegisterBuiltinClass(Number, &Class::pseudoConstructor, KvDbSymbolTable::staticClass()); \
  }                                                                                              \
  void Class::unregisterClass() { kvdbUnregisterBuiltinClass(Number); }                          \
  KvRxClass* Class::dynamicClass() const { return staticClass(); }                               \
  KvRxObject* Class::extensionFor(const KvRxClass* requested) const {                            \
    if (!requested) return nullptr;                                                              \
    if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;          \
    return Base::extensionFor(requested);                                                        \
  }                                                                                              \
  KvRxObjectPtr Class::pseudoConstructor() { return KvRxObjectPtr(new Class(), kvAdopt); }       \
  KvSmartPtr<Class> Class::createInstance() {                                                    \
    const KvRxObjectPtr created = kvdbCreateBuiltinInstance(Number);                             \
    return KvSmartPtr<Class>(static_cast<Class*>(created.get()));                                \
  }                                                                                              \
  Class::Class() : Base(ImplExpression) {}

KV_DB_DEFINE_BUILTIN_TABLE(KvDbLayerTable, KvDbSymbolTable, KvDbBuiltinType::kLayerTable,
                           new LayerTableImpl())
KV_DB_DEFINE_BUILTIN_TABLE(KvDbTextStyleTable, KvDbSymbolTable, KvDbBuiltinType::kTextStyleTable,
                           new TextStyleTableImpl())
KV_DB_DEFINE_BUILTIN_TABLE(KvDbViewTable, KvDbAbstractViewTable, KvDbBuiltinType::kViewTable,
                           new KvDbBuiltinTableImpl(KvDbBuiltinType::kViewTableRecord, u"VIEW"))
KV_DB_DEFINE_BUILTIN_TABLE(KvDbUCSTable, KvDbSymbolTable, KvDbBuiltinType::kUCSTable,
                           new KvDbBuiltinTableImpl(KvDbBuiltinType::kUCSTableRecord, u"UCS"))

KvDbObjectId KvDbLayerTable::layerZero() {
  const KvDbObjectId found = fetchRecordId(KvString(kLayerZero));
  if (!found.isNull()) return found;
  const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
  layer->putName(KvString(kLayerZero));
  const KvDbObjectId made = addRecord(layer.get());
  if (KvDbDatabase* database = made.database()) {
    const KvDbObjectPtr styles =
        database->plotStyleNameDictionaryId(true).openOrThrow(KvDb::openForReading);
    const auto* withDefault = dynamic_cast<const KvDbDictionaryWithDefault*>(styles.get());
    if (!withDefault)
      throw KvError_NotThatKindOfClass(styles->dynamicClass(),
                                       KvDbDictionaryWithDefault::staticClass());
    layer->putPlotStyleNameId(withDefault->defaultId());
  }
  return made;
}

KvDbObjectId KvDbTextStyleTable::addRecord(KvDbSymbolTableRecord* record) {
  if (record && !isTextStyle(record))
    throw KvError_NotThatKindOfClass(record->dynamicClass(),
                                     kvdbBuiltinClass(KvDbBuiltinType::kTextStyleTableRecord));
  requireOpenForWrite();
  if (!record || !kvdbIsShapeFileStyle(record)) return KvDbSymbolTable::addRecord(record);
  KvDbSymbolTableImpl* t = tableImpl();
  KvDbObjectId id = KvDbObjectImpl::of(record)->id_;
  if (!id.isNull()) {
    record->assignOwnerId(t->id_);
  } else {
    if (!t->database_) throw KvError(eNoDatabase);
    id = t->database_->addObject(record, t->id_);
  }
  // In the items only: name lookups never find a shape file.
  t->items_.push_back(id);
  return id;
}
