// The built-in classes of DWG files, held by their fixed object type numbers.
#ifndef KV_DB_DWG_CLASS_MAP_H
#define KV_DB_DWG_CLASS_MAP_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "KvDbBuiltinClassTable.h"
#include "KvDbDwgVersion.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

// What a DWG object type number means besides the map's own entries.
struct KvDbDwgTypeContext {
  KvDb::DwgVersion version = KvDb::kDwgAC1015;
  int32_t maintenanceVersion = 0;
  // The drawing's class table: element i is the class of type number 500 + i, null for a number
  // the drawing leaves unused. The table must outlive the resolution.
  std::span<KvRxClass* const> drawingClasses;
  // The class of colour objects, which number 83 stands for in "AC1018" files of maintenance 0.
  KvRxClass* colorClass = nullptr;
};

// DWG files name the class of each object by a 16-bit type number: numbers below 500 are fixed
// by the format, numbers from 500 index the drawing's own class table. The map holds the class
// objects of the fixed numbers 0 to 86; each is registered by the module that implements it.
// Its class objects live inside the map, count no references and are never allocated, so that
// the lookup by number is one bounds check and one read.
class KvDbDwgClassMap {
 public:
  static constexpr uint16_t kEntryCount = 87;
  // Numbers up to this one appear in files as they are; the rest only through 498 and 499.
  static constexpr uint16_t kLastDirectNumber = 82;
  static constexpr uint16_t kProxyObjectNumber = KvDbBuiltinType::kProxyObject;
  static constexpr uint16_t kProxyEntityNumber = KvDbBuiltinType::kProxyEntity;
  // The application name of every built-in class.
  static constexpr const KvChar* kApplicationName = u"ObjectDBX Classes";

  struct Entry {
    KvStaticRxObject<KvRxClass> classObject;
    // The address of classObject while a class is registered here, null while the entry is free.
    KvRxClass* registered = nullptr;
  };

  KvDbDwgClassMap() = default;
  // Classes still registered leave the class dictionary first, so that it never holds a class
  // object that no longer exists.
  ~KvDbDwgClassMap();
  KvDbDwgClassMap(const KvDbDwgClassMap&) = delete;
  KvDbDwgClassMap& operator=(const KvDbDwgClassMap&) = delete;

  // Fills the entry of the number and enters it into the runtime class dictionary under its
  // class name. eInvalidIndex for a number above 86, eDuplicateKey for an entry in use. The
  // entry holds a reference on the parent while registered.
  void registerClass(uint16_t number, KvRxClass* parent, KvPseudoConstructor pseudoConstructor,
                     const KvString& className, const KvString& dxfName, uint16_t dwgVersion,
                     uint16_t maintenanceVersion, uint32_t proxyFlags, uint32_t classFlags);
  // eInvalidIndex for a number above 86, eNotInitializedYet for a free entry.
  void unregisterClass(uint16_t number);

  // The class registered under the number, null for a free entry; eInvalidInput from 87 on.
  KvRxClass* builtinClass(uint16_t number) const {
    if (number >= kEntryCount) throwInvalidInput();
    return entries_[number].registered;
  }
  // The class object of an entry up to 82, registered or not; eInvalidInput above.
  KvRxClass* classSlot(uint16_t number);
  // True for the class object of one of the entries 0 to 82: a class that files name by its
  // fixed number rather than through their class table.
  bool isDirectNumberClass(const KvRxClass* classObject) const;

  // The class of a DWG object record's type number. eInvalidInput for 0; eDwgNeedsRecovery for
  // 84 to 497 (and 83 outside "AC1018" maintenance 0) and for any number whose class is missing.
  KvRxClass* resolveObjectType(uint16_t number, const KvDbDwgTypeContext& context) const;

  // The map of the database core module while its module object exists, otherwise null.
  static KvDbDwgClassMap* current() noexcept { return current_; }
  [[noreturn]] static void throwInvalidInput();

 private:
  friend class KvDbCoreModule;
  // Every staticClass and dynamicClass of a built-in class reads it: one load, no call.
  static inline KvDbDwgClassMap* current_ = nullptr;

  Entry entries_[kEntryCount];
};

// The map of the database core module while its module object exists, otherwise null.
inline KvDbDwgClassMap* kvdbDwgClassMap() { return KvDbDwgClassMap::current(); }
// The built-in class registered under the number; null for a free number or when there is no
// map; eInvalidInput for a number of 87 or more.
inline KvRxClass* kvdbBuiltinClass(uint16_t number) {
  if (number >= KvDbDwgClassMap::kEntryCount) KvDbDwgClassMap::throwInvalidInput();
  const KvDbDwgClassMap* map = KvDbDwgClassMap::current();
  return map ? map->builtinClass(number) : nullptr;
}
// Whether the class is the built-in class of that number or derives from it; false for a null
// class or a free number.
bool kvdbDerivesFromBuiltin(const KvRxClass* c, uint16_t number);

#endif  // KV_DB_DWG_CLASS_MAP_H
