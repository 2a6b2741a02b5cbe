// The fixed description of each built-in DWG class number, from which the module implementing a
// class registers it into the DWG class map.
#ifndef KV_DB_BUILTIN_CLASS_TABLE_H
#define KV_DB_BUILTIN_CLASS_TABLE_H

#include <cstdint>
#include <span>

#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

struct KvDbBuiltinClassRow {
  const KvChar* className;
  const KvChar* dxfName;
  const KvChar* parentName;
  // The parent's own number when the parent is a built-in class too, else -1: the parent is then
  // an ordinary runtime class outside the map.
  int16_t parentNumber;
  // The file version in which the class appeared.
  uint16_t dwgVersion;
  uint16_t maintenanceVersion;
  // Written as group 90 in the CLASSES section of DXF files.
  uint32_t proxyFlags;
  // The low four bits are the default drawable flags of an object; 0x80 lets the DWG loader read
  // the class's objects on worker threads.
  uint32_t classFlags;
  // An abstract base: its pseudo-constructor raises eNotApplicable.
  bool isAbstract;
};

// The row of a built-in number; null for a free number (0, 9, 54, 55, 58, 59, 75) and from 87 on.
const KvDbBuiltinClassRow* kvdbBuiltinClassRow(uint16_t number);

// The numbers the database core module registers itself, in the order it registers them.
std::span<const uint16_t> kvdbCoreBuiltinNumbers();

// Registers number's class into the map of the loaded core module with the row's names,
// versions and flags. A parent that is itself built in comes from the map and must be
// registered already; any other parent is passed as outsideParent. The pseudo-constructor of an
// abstract row is always the one that raises eNotApplicable, so constructor must be null there.
// eNotInitializedYet without a map or with the built-in parent still free; eInvalidIndex from 87
// on; eInvalidInput for a free number or a parent or constructor that the row does not allow;
// eDuplicateKey for a number registered already.
void kvdbRegisterBuiltinClass(uint16_t number, KvPseudoConstructor constructor,
                              KvRxClass* outsideParent);
// Removes number's class from the map of the loaded core module; eNotInitializedYet without a
// map or for a free number, eInvalidIndex from 87 on.
void kvdbUnregisterBuiltinClass(uint16_t number);

// A new object of the class registered for a built-in number, as the createInstance of each
// built-in class makes it. Without a registered class: KvError with the text "KvDb" + the
// class's own name + "is not loaded" (for type 34 "KvDbKvDbViewportis not loaded"); an instance
// of another class: KvError_NotThatKindOfClass; a class that creates nothing: null.
// eInvalidInput for a free number or one of 87 or more.
KvRxObjectPtr kvdbCreateBuiltinInstance(uint16_t number);

// The same, as the built-in class T that the number stands for.
template <class T>
KvSmartPtr<T> kvdbCreateBuiltinInstanceOf(uint16_t number) {
  const KvRxObjectPtr created = kvdbCreateBuiltinInstance(number);
  return KvSmartPtr<T>(static_cast<T*>(created.get()));
}

#endif  // KV_DB_BUILTIN_CLASS_TABLE_H
