#include "KvDbDimStyleTableRecord.h"

#include <type_traits>

#include "KvAuditInfo.h"
#include "KvDbArrowheads.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDimStyleTableRecordImpl.h"
#include "KvDbDimVarSetters.h"
#include "KvDbDwgClassMap.h"
#include "KvDbHeaderValueAudit.h"
#include "KvDbMessageText.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"

namespace {

namespace Kind = KvDbDimVarKind;

enum DimVarPosition : int32_t {
#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric) k##NAME,
#include "KvDbDimVarList.inc"
  kDimVarCount
};

// Texts and colours take any value; everything else goes through the setters' shared checks.
template <class K>
void checkValue(DimVarPosition position, const char16_t* name, const typename K::Type& value,
                KvDbDatabase* database) {
  if constexpr (std::is_same_v<K, Kind::Real> || std::is_same_v<K, Kind::Id>)
    kvdbCheckDimVarValue(position, name, value, database);
  else if constexpr (std::is_integral_v<typename K::Type>)
    kvdbCheckDimVarValue(position, name, int32_t(value), database);
}

}  // namespace

// --- implementation -----------------------------------------------------------------------------

KvDbDimStyleTableRecordImpl* KvDbDimStyleTableRecordImpl::of(const KvDbObject* record) {
  return static_cast<KvDbDimStyleTableRecordImpl*>(KvDbObjectImpl::of(record));
}

void KvDbDimStyleTableRecordImpl::setModified(bool modified) {
  KvDbSymbolTableRecordImpl::setModified(modified);
  if (!modified) variablesChanged_ = false;
}

void KvDbDimStyleTableRecordImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbSymbolTableRecordImpl::audit(self, info);
  vars_.audit(info, database_, self);
  if (vars_.dimlfac != 0.0) return;
  info.addErrorsFound(1);
  info.printError(self, kvdbDatabaseMessageText(database_, KvDbAuditMsg::kBareName, u"Dimlfac"),
                  kvdbDatabaseMessageText(database_, KvDbAuditMsg::kNotPositive),
                  kvdbDatabaseMessageText(database_, KvDbAuditMsg::kSetToReal, 1.0));
  if (!info.isFixing()) return;
  info.addErrorsFixed(1);
  vars_.dimlfac = 1.0;
}

// --- class --------------------------------------------------------------------------------------

KvRxClass* KvDbDimStyleTableRecord::staticClass() {
  return kvdbBuiltinClass(KvDbBuiltinType::kDimStyleTableRecord);
}

void KvDbDimStyleTableRecord::registerClass() {
  kvdbRegisterBuiltinClass(KvDbBuiltinType::kDimStyleTableRecord,
                           &KvDbDimStyleTableRecord::pseudoConstructor,
                           KvDbSymbolTableRecord::staticClass());
}

void KvDbDimStyleTableRecord::unregisterClass() {
  kvdbUnregisterBuiltinClass(KvDbBuiltinType::kDimStyleTableRecord);
}

KvRxClass* KvDbDimStyleTableRecord::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbDimStyleTableRecord::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbSymbolTableRecord::extensionFor(requested);
}

KvRxObjectPtr KvDbDimStyleTableRecord::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbDimStyleTableRecord(), kvAdopt);
}

KvSmartPtr<KvDbDimStyleTableRecord> KvDbDimStyleTableRecord::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbDimStyleTableRecord>(
      KvDbBuiltinType::kDimStyleTableRecord);
}

KvDbDimStyleTableRecord::KvDbDimStyleTableRecord()
    : KvDbSymbolTableRecord(new KvDbDimStyleTableRecordImpl()) {}

KvDbDimStyleTableRecordImpl* KvDbDimStyleTableRecord::dimStyleImpl() const {
  return KvDbDimStyleTableRecordImpl::of(this);
}

void KvDbDimStyleTableRecord::storeDimVars(const KvDbDimVarSet& vars) {
  requireOpenForWrite();
  KvDbDimStyleTableRecordImpl* r = dimStyleImpl();
  r->markChanged();
  r->vars_ = vars;
}

const KvDbDimVarSet& KvDbDimStyleTableRecord::storedDimVars() const {
  requireOpenForRead();
  return dimStyleImpl()->vars_;
}

// --- accessors ----------------------------------------------------------------------------------

// The check runs before the write check, so a refused value leaves no undo record behind; undo
// puts back whatever was stored, checked or not.
#define KV_DB_DIMSTYLE_ACCESSOR(Suffix, NAME, field, kind)                            \
  Kind::kind::Type KvDbDimStyleTableRecord::fetch##Suffix() const {                   \
    requireOpenForRead();                                                             \
    return dimStyleImpl()->vars_.field;                                               \
  }                                                                                   \
  void KvDbDimStyleTableRecord::put##Suffix(const Kind::kind::Type& value) {          \
    if (!isBeingUndone())                                                             \
      checkValue<Kind::kind>(k##NAME, u"" #Suffix, value, dimStyleImpl()->database_); \
    requireOpenForWrite();                                                            \
    KvDbDimStyleTableRecordImpl* r = dimStyleImpl();                                  \
    r->markChanged();                                                                 \
    r->vars_.field = value;                                                           \
  }
#include "KvDbDimStyleAccessorList.inc"

KvDbObjectId KvDbDimStyleTableRecord::arrowBlockId(int32_t end) const {
  if (fetchDimsah()) {
    KvDbObjectId own;
    if (end == 0) own = fetchDimblk1();
    if (end == 1) own = fetchDimblk2();
    if (!own.isNull()) return own;
  }
  return fetchDimblk();
}

KvDbObjectId KvDbDimStyleTableRecord::peekDimltype() const {
  return dimStyleImpl()->vars_.dimltype;
}
KvDbObjectId KvDbDimStyleTableRecord::peekDimltex1() const {
  return dimStyleImpl()->vars_.dimltex1;
}
KvDbObjectId KvDbDimStyleTableRecord::peekDimltex2() const {
  return dimStyleImpl()->vars_.dimltex2;
}

KvResult KvDbDimStyleTableRecord::eraseHook(bool erasing) {
  const KvDbDimStyleTableRecordImpl* r = dimStyleImpl();
  if (erasing && r->database_ && !r->id_.isNull() &&
      r->database_->fetchDIMSTYLE() == r->id_)
    return eCannotBeErasedByCaller;
  return KvDbSymbolTableRecord::eraseHook(erasing);
}

bool kvdbDimStyleVariablesChanged(const KvDbObject* object) {
  const KvDbDimStyleTableRecordPtr record = KvDbDimStyleTableRecord::query(object);
  return record && record->dimStyleImpl()->variablesChanged_;
}

// --- arrowhead block names ----------------------------------------------------------------------

KvString kvdbArrowBlockName(KvDbObjectId blockId) { return kvdbArrowNameOfBlock(blockId); }

KvDbObjectId kvdbFindArrowBlock(KvDbDatabase* database, const KvString& name) {
  return database ? kvdbFindArrowBlockId(name, database) : KvDbObjectId();
}

KvDbObjectId kvdbGetArrowBlock(KvDbDatabase* database, const KvString& name) {
  if (!database) return KvDbObjectId();
  try {
    return kvdbArrowBlockId(name, database);
  } catch (const KvError& e) {
    if (e.resultCode() != eNotImplementedYet) throw;
    return KvDbObjectId();
  }
}
