// The dimension variables a new dimension takes: the database's current set, except where a
// value merely repeats the current style and that style has a child for the dimension's kind.
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDimVarHolder.h"
#include "KvDbDimVarSet.h"
#include "KvDbDwgClassMap.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvError.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

namespace {

// Built-in dimension classes by DWG type number, and the suffix of their child style.
struct BuiltinKind {
  uint16_t type;
  const KvChar* suffix;
};
constexpr BuiltinKind kBuiltinKinds[] = {
    {22, u"$0"}, {21, u"$0"}, {24, u"$2"}, {23, u"$2"}, {26, u"$3"},
    {25, u"$4"}, {20, u"$6"}, {45, u"$7"}, {46, u"$7"},
};
// Classes without a fixed number, looked up by name when the comparison is made: a module that
// registers them may come and go.
struct NamedKind {
  const KvChar* className;
  const KvChar* suffix;
};
constexpr NamedKind kNamedKinds[] = {
    {u"AcDbArcDimension", u"$0"},
    {u"AcDbRadialDimensionLarge", u"$4"},
};

bool derivesFrom(const KvRxClass* c, const KvRxClass* base) {
  return c && base && c->derivesFrom(base);
}

const KvChar* childSuffix(const KvRxClass* dimensionClass) {
  if (!dimensionClass) return nullptr;
  for (const BuiltinKind& k : kBuiltinKinds)
    if (derivesFrom(dimensionClass, kvdbBuiltinClass(k.type))) return k.suffix;
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  if (!classes) return nullptr;
  for (const NamedKind& k : kNamedKinds) {
    const KvRxObjectPtr found = classes->lookup(KvString(k.className));
    if (found && derivesFrom(dimensionClass, static_cast<const KvRxClass*>(found.get())))
      return k.suffix;
  }
  return nullptr;
}

// The record as a dimension style: KvError_NotThatKindOfClass for another class.
KvDbSymbolTableRecordPtr asDimStyle(const KvDbObjectPtr& object) {
  const KvRxClass* wanted = kvdbBuiltinClass(KvDbBuiltinType::kDimStyleTableRecord);
  if (!object || !wanted || !object->isKindOf(wanted))
    throw KvError_NotThatKindOfClass(object ? object->dynamicClass() : nullptr, wanted);
  return KvDbSymbolTableRecord::cast(object.get());
}

KvDbDimVarHolder& holderOf(KvDbObject* object) {
  auto* holder = dynamic_cast<KvDbDimVarHolder*>(object);
  if (!holder)
    throw KvError_NotThatKindOfClass(object ? object->dynamicClass() : nullptr,
                                     kvdbBuiltinClass(KvDbBuiltinType::kDimStyleTableRecord));
  return *holder;
}

template <class T>
bool sameValue(const T& a, const T& b) {
  return a == b;
}
// Texts compare by their characters, exactly.
bool sameValue(const KvString& a, const KvString& b) { return a.compareCodeUnits(b) == 0; }

}  // namespace

KvDbObjectId KvDbDatabase::dimStyleChildId(KvDbObjectId styleId, const KvRxClass* dimensionClass) {
  const KvChar* suffix = childSuffix(dimensionClass);
  if (!suffix) return KvDbObjectId();
  KvDbObjectPtr object;
  if (styleId.openCore(object, KvDb::openForReading) != eOk) return KvDbObjectId();
  const KvDbSymbolTableRecordPtr style = asDimStyle(object);
  const KvString childName = style->fetchName() + suffix;
  // Only the dimension style table holds children: a record of another table under the child's
  // name (a damaged owner link) would otherwise be handed out as a dimension style.
  const KvDbObjectPtr owner = style->ownerObjectId().openOrThrow(KvDb::openForReading);
  const KvRxClass* tableClass = kvdbBuiltinClass(KvDbBuiltinType::kDimStyleTable);
  if (!tableClass || !owner->isKindOf(tableClass))
    throw KvError_NotThatKindOfClass(owner->dynamicClass(), tableClass);
  return KvDbSymbolTable::cast(owner.get())->fetchRecordId(childName);
}

KvResult KvDbDatabase::dimVarsForDimensionClass(const KvRxClass* dimensionClass,
                                                KvDbObject* target, KvDbObjectId& styleId) {
  KvDbDimVarHolder& holder = holderOf(target);
  const KvDbObjectId current = fetchDIMSTYLE();
  const KvDbObjectId child = dimStyleChildId(current, dimensionClass);
  const KvDbDimVarSet& own = dbImpl_->header_.dim;
  if (child.isNull()) {
    styleId = current;
    target->requireOpenForWrite();
    holder.storeDimVars(own);
    return eOk;
  }
  styleId = child;
  const KvDbObjectPtr parentObject = current.openOrThrow(KvDb::openForReading);
  const KvDbObjectPtr childObject = child.openOrThrow(KvDb::openForReading);
  asDimStyle(parentObject);
  asDimStyle(childObject);
  const KvDbDimVarSet& parent = holderOf(parentObject.get()).storedDimVars();
  const KvDbDimVarSet& fromChild = holderOf(childObject.get()).storedDimVars();
  // Built whole and stored once: a value refused half-way would leave the target half-filled.
  KvDbDimVarSet merged = own;
#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric) \
  if (sameValue(own.field, parent.field)) merged.field = fromChild.field;
#include "KvDbDimVarList.inc"
  target->requireOpenForWrite();
  holder.storeDimVars(merged);
  return eOk;
}

void KvDbDatabase::copyDimVarsToDimStyle(KvDbObject* record) {
  KvDbDimVarHolder& holder = holderOf(record);
  record->requireOpenForWrite(true, true);
  holder.storeDimVars(dbImpl_->header_.dim);
}
