// The system-variable dictionary: every setting with a system-variable name maps, under its
// upper-case name, to one entry of up to three callbacks. The entries keep no value; the values
// stay with their owners (header block, host services, current layout or viewport).
#ifndef KV_SYS_VAR_INFO_H
#define KV_SYS_VAR_INFO_H

#include <cstdint>
#include <span>

#include "KvResBuf.h"
#include "KvRxDictionary.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;

// Directions of a translator. Any value other than kSysVarToStored means towards the shown form.
inline constexpr int kSysVarToShown = 0;
inline constexpr int kSysVarToStored = 1;

// A new buffer holding the value in stored form; getters of drawing- and host-held variables give
// null for a null database.
using KvSysVarGetterFn = KvResBufPtr (*)(KvDbDatabase* database);
// Writes the value; does nothing for a null database.
using KvSysVarSetterFn = void (*)(KvDbDatabase* database, KvResBuf* value);
// Rewrites the buffer in place, type code and value; on failure the buffer may already carry the
// new type code.
using KvSysVarTranslatorFn = void (*)(KvDbDatabase* database, KvResBuf* value, int direction);
// The text an application shows for a value (entries of the formatter dictionary).
using KvSysVarFormatterFn = KvString (*)(KvDbDatabase* database, const KvResBuf& value);

// One entry. It has no runtime class of its own (it reports KvRxObject's), so an object taken out
// of a dictionary is recognised by cast(), which tests the C++ type: any other object stored under
// a variable's name is refused rather than reinterpreted.
class KvSysVarInfo : public KvRxObject {
 public:
  // All three callbacks null.
  static KvSmartPtr<KvSysVarInfo> createInstance();
  // Null for null; KvError_NotThatKindOfClass for an object that is not an entry.
  static KvSmartPtr<KvSysVarInfo> cast(const KvRxObject* object);

  KvSysVarGetterFn getter = nullptr;
  // Null marks a read-only variable.
  KvSysVarSetterFn setter = nullptr;
  // Null when the stored and the shown forms are the same.
  KvSysVarTranslatorFn translator = nullptr;
  // Used only in entries of the formatter dictionary, where it replaces the default text of the
  // variable of the same name. A field of its own rather than the getter's slot: the two
  // signatures differ, and calling a function through a cast to another type is undefined.
  KvSysVarFormatterFn formatter = nullptr;

 protected:
  KvSysVarInfo() = default;
};
using KvSysVarInfoPtr = KvSmartPtr<KvSysVarInfo>;

// The keys of the two dictionaries in the runtime's root dictionary.
inline constexpr const KvChar* kvdbSysVarDictKey = u"KVDB_SYSVARDICT";
inline constexpr const KvChar* kvdbSetVarDictKey = u"KVDB_SETVARDICT";

// One variable of a family's list, in registration order.
struct KvSysVarRow {
  const KvChar* name;
  KvSysVarGetterFn getter;
  KvSysVarSetterFn setter;
  KvSysVarTranslatorFn translator;
};

// Stores one entry per row under the row's name in upper case. A name registered again replaces
// the earlier entry: the last registration wins. A row without a getter or a name raises
// eInvalidInput before anything of that row is stored.
void kvdbRegisterSysVars(KvRxDictionary& dictionary, std::span<const KvSysVarRow> rows);

// Builds both dictionaries, publishes them in the root dictionary (replacing whatever was kept
// under their keys) and registers every variable family in building order. Run by the core
// module's load, on the loading thread, before any reader exists.
void kvdbRegisterDimSysVars();
// The drawing-held, host-held and engine-switch variables, then kvdbRegisterViewSysVars.
void kvdbBuildSysVarDictionary();
// The view-, layout- and environment-dependent variables; their entries are the ones in force
// for names that the earlier families also register.
void kvdbRegisterViewSysVars();
// Removes both keys from the root dictionary; with the last reference every entry goes.
void kvdbRemoveSysVarDictionaries();

// The published system-variable dictionary, or null when the core module is not loaded.
// KvError_NotThatKindOfClass when the key holds another kind of object.
KvRxDictionaryPtr kvdbSysVarDict();
// The formatter dictionary, likewise.
KvRxDictionaryPtr kvdbSetVarDict();
// The entry of a name (any case), or null when the name is not registered or nothing is loaded.
KvSysVarInfoPtr kvdbLookupSysVar(const KvString& name);

#endif  // KV_SYS_VAR_INFO_H
