#include <span>

#include "KvDbViewSysVars.h"
#include "KvError.h"
#include "KvRxDynamicLinker.h"
#include "KvSysVarDrawingHeld.h"
#include "KvSysVarHostSettings.h"
#include "KvSysVarInfo.h"

namespace {

// The lists of the variable families, in building order. A family's list joins its place here
// when the family is built; until then its names are simply absent from the dictionary.
//   kvdbRegisterDimSysVars: the 78 dimension variables (DIMADEC ... DIMALTMZS), after which the
//     DIMADEC entry takes the range-checking setter kvdbSysVarSetDIMADECChecked.
//   kvdbBuildSysVarDictionary: the drawing-held variables ANGBASE ... CENTERMARKEXE, the
//     host-held editor settings and engine switches, then TDCREATE, TDUPDATE, UNDOMARKS,
//     USERS1 ... USERS5 and BINDTYPE.
//   kvdbRegisterViewSysVars: the view-, layout- and environment-dependent variables.
std::span<const KvSysVarRow> dimensionRows() { return kvdbDimensionSysVarRows(); }
std::span<const KvSysVarRow> viewRows() { return kvdbViewSysVarRows(); }

KvRxDictionaryPtr publishedDictionary(const KvChar* key) {
  KvRxDictionary* root = kvrxRootDictionary();
  if (!root) return nullptr;
  const KvRxObjectPtr held = root->lookup(KvString(key));
  return KvRxDictionaryPtr::fromObject(held.get());
}

KvRxDictionaryPtr publishNewDictionary(const KvChar* key) {
  KvRxDictionary* root = kvrxRootDictionary();
  if (!root) throw KvError(eNotInitializedYet);
  KvRxDictionaryPtr dictionary = kvrxCreateCaseInsensitiveDictionary();
  // The object the key held before is released with the returned pointer.
  root->store(KvString(key), dictionary.get());
  return dictionary;
}

}  // namespace

KvSmartPtr<KvSysVarInfo> KvSysVarInfo::createInstance() {
  return KvRxObjectImpl<KvSysVarInfo>::createObject();
}

KvSmartPtr<KvSysVarInfo> KvSysVarInfo::cast(const KvRxObject* object) {
  if (!object) return nullptr;
  const auto* entry = dynamic_cast<const KvSysVarInfo*>(object);
  if (!entry) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvRxObject::staticClass());
  return KvSmartPtr<KvSysVarInfo>(const_cast<KvSysVarInfo*>(entry));
}

void kvdbRegisterSysVars(KvRxDictionary& dictionary, std::span<const KvSysVarRow> rows) {
  for (const KvSysVarRow& row : rows) {
    if (!row.name || !row.name[0] || !row.getter) throw KvError(eInvalidInput);
    KvString name(row.name);
    name.toUpper();
    KvSysVarInfoPtr entry = KvSysVarInfo::createInstance();
    entry->getter = row.getter;
    entry->setter = row.setter;
    entry->translator = row.translator;
    dictionary.store(name, entry.get());
  }
}

void kvdbRegisterDimSysVars() {
  KvRxDictionaryPtr variables = publishNewDictionary(kvdbSysVarDictKey);
  publishNewDictionary(kvdbSetVarDictKey);
  kvdbRegisterSysVars(*variables, dimensionRows());
  kvdbBuildSysVarDictionary();
}

void kvdbBuildSysVarDictionary() {
  KvRxDictionaryPtr variables = kvdbSysVarDict();
  if (!variables) throw KvError(eNotInitializedYet);
  kvdbRegisterSysVars(*variables, kvdbDrawingHeldRows());
  kvdbRegisterSysVars(*variables, kvdbHostSettingRows());
  kvdbRegisterSysVars(*variables, kvdbDrawingHeldLateRows());
  kvdbRegisterViewSysVars();
}

void kvdbRegisterViewSysVars() {
  KvRxDictionaryPtr variables = kvdbSysVarDict();
  if (!variables) throw KvError(eNotInitializedYet);
  kvdbRegisterSysVars(*variables, viewRows());
}

void kvdbRemoveSysVarDictionaries() {
  KvRxDictionary* root = kvrxRootDictionary();
  if (!root) return;
  root->removeByKey(KvString(kvdbSysVarDictKey));
  root->removeByKey(KvString(kvdbSetVarDictKey));
}

KvRxDictionaryPtr kvdbSysVarDict() { return publishedDictionary(kvdbSysVarDictKey); }

KvRxDictionaryPtr kvdbSetVarDict() { return publishedDictionary(kvdbSetVarDictKey); }

KvSysVarInfoPtr kvdbLookupSysVar(const KvString& name) {
  const KvRxDictionaryPtr variables = kvdbSysVarDict();
  if (!variables) return nullptr;
  const KvRxObjectPtr found = variables->lookup(name);
  return KvSysVarInfo::cast(found.get());
}
