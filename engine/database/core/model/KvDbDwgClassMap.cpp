#include "KvDbDwgClassMap.h"

#include <cstring>

#include "KvError.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

namespace {

// Type numbers with a meaning of their own outside the map's entries.
constexpr uint16_t kColorOrProxyNumber = 83;
constexpr uint16_t kProxyEntityTypeNumber = 498;
constexpr uint16_t kProxyObjectTypeNumber = 499;
constexpr uint16_t kFirstDrawingClassNumber = 500;

void checkNumber(uint16_t number) {
  if (number >= KvDbDwgClassMap::kEntryCount) throw KvError(eInvalidIndex);
}

}  // namespace

KvDbDwgClassMap::~KvDbDwgClassMap() {
  for (uint16_t number = 0; number < kEntryCount; ++number)
    if (entries_[number].registered) unregisterClass(number);
}

void KvDbDwgClassMap::throwInvalidInput() { throw KvError(eInvalidInput); }

void KvDbDwgClassMap::registerClass(uint16_t number, KvRxClass* parent,
                                    KvPseudoConstructor pseudoConstructor,
                                    const KvString& className, const KvString& dxfName,
                                    uint16_t dwgVersion, uint16_t maintenanceVersion,
                                    uint32_t proxyFlags, uint32_t classFlags) {
  checkNumber(number);
  Entry& entry = entries_[number];
  if (entry.registered) throw KvError(eDuplicateKey);
  KvRxClassDescription d;
  d.name = className;
  d.parent = parent;
  d.constructor = pseudoConstructor;
  d.dwgVersion = dwgVersion;
  d.maintenanceVersion = maintenanceVersion;
  d.proxyFlags = int32_t(proxyFlags);
  d.dxfClassName = dxfName;
  d.applicationName = KvString(kApplicationName);
  d.customFlags = classFlags;
  kvrxInitializeClass(entry.classObject, d);
  if (parent) parent->addReference();
  entry.registered = &entry.classObject;
  if (KvRxDictionaryPtr classes = kvrxClassDictionary())
    classes->store(className, entry.registered);
}

void KvDbDwgClassMap::unregisterClass(uint16_t number) {
  checkNumber(number);
  Entry& entry = entries_[number];
  if (!entry.registered) throw KvError(eNotInitializedYet);
  // Only this very class leaves the dictionary: another class may have taken the name since.
  if (KvRxDictionaryPtr classes = kvrxClassDictionary()) {
    const KvString name = entry.classObject.className();
    if (classes->lookup(name).get() == entry.registered) classes->removeByKey(name);
  }
  KvRxClass* parent = entry.classObject.parentClass();
  entry.registered = nullptr;
  kvrxResetClass(entry.classObject);
  if (parent) parent->release();
}

KvRxClass* KvDbDwgClassMap::classSlot(uint16_t number) {
  if (number > kLastDirectNumber) throwInvalidInput();
  return &entries_[number].classObject;
}

bool KvDbDwgClassMap::isDirectNumberClass(const KvRxClass* classObject) const {
  // Every entry holds its class object at the same offset, so the address alone tells.
  const auto first =
      reinterpret_cast<uintptr_t>(static_cast<const KvRxClass*>(&entries_[0].classObject));
  const auto address = reinterpret_cast<uintptr_t>(classObject);
  if (address < first) return false;
  const uintptr_t offset = address - first;
  return offset % sizeof(Entry) == 0 && offset / sizeof(Entry) <= kLastDirectNumber;
}

KvRxClass* KvDbDwgClassMap::resolveObjectType(uint16_t number,
                                              const KvDbDwgTypeContext& context) const {
  KvRxClass* found = nullptr;
  if (number == 0) {
    throwInvalidInput();
  } else if (number <= kLastDirectNumber) {
    // A free entry's class object exists but describes nothing: the record cannot be read.
    found = entries_[number].registered;
  } else if (number == kColorOrProxyNumber && context.maintenanceVersion == 0 &&
             std::strcmp(kvdbDwgVersionString(context.version),
                         kvdbDwgVersionString(KvDb::kDwgAC1018)) == 0) {
    found = context.colorClass;
  } else if (number < kProxyEntityTypeNumber) {
    // 83 elsewhere and 84 to 497 name no class: the record is damaged.
    throw KvError(eDwgNeedsRecovery);
  } else if (number == kProxyEntityTypeNumber) {
    found = entries_[kProxyEntityNumber].registered;
  } else if (number == kProxyObjectTypeNumber) {
    found = entries_[kProxyObjectNumber].registered;
  } else {
    const size_t index = size_t(number - kFirstDrawingClassNumber);
    if (index < context.drawingClasses.size()) found = context.drawingClasses[index];
  }
  if (!found) throw KvError(eDwgNeedsRecovery);
  return found;
}
