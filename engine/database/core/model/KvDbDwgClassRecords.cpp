#include "KvDbDwgClassRecords.h"

#include <span>

#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbFilerController.h"
#include "KvError.h"
#include "KvProxyClass.h"
#include "KvRaise.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

namespace {

constexpr int32_t kFirstClassNumber = 500;
// The item class ids: the class's objects are entities, or other objects.
constexpr int16_t kEntityItemClass = 498;
constexpr int16_t kObjectItemClass = 499;
constexpr int32_t kNoStopNumber = 0x7FFF;
// Files after "AC1012" keep the bit of proxy flags that marks a class as R13-only out.
constexpr int32_t kR13OnlyProxyBit = 0x8000;

bool isEntityClass(const KvRxClass* c, const KvRxDictionary* classes) {
  if (!classes) return false;
  const KvSmartPtr<KvRxClass> entity =
      KvSmartPtr<KvRxClass>::queryFrom(classes->lookup(KvString(u"AcDbEntity")).get());
  return entity && c->derivesFrom(entity.get());
}

}  // namespace

void kvdbWriteDwgClassRecords(KvDbDwgFiler& filer) {
  KvDbDatabase* database = filer.database();
  if (!database) kvThrowError(eNoDatabase);
  const KvDb::DwgVersion version = filer.dwgVersion();
  const std::span<KvRxClass* const> table = database->drawingClasses();
  int32_t last = int32_t(table.size()) + kFirstClassNumber - 1;
  if (version > KvDb::kDwgAC1015) {
    while (last >= kFirstClassNumber && !table[size_t(last - kFirstClassNumber)])
      --last;
    filer.writeInt32(last);
    filer.writeBool(true);
  }
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  for (int32_t number = kFirstClassNumber; number <= last; ++number) {
    KvRxClass* stored = table[size_t(number - kFirstClassNumber)];
    if (!stored) continue;
    const KvSmartPtr<KvProxyClass> proxy = KvProxyClass::query(stored);
    // A class that has become known since the file was read is written as that class.
    const KvRxClass* used = stored;
    bool known = false;
    if (classes) {
      const KvRxObjectPtr registered = classes->lookup(stored->className());
      if (registered) {
        const KvSmartPtr<KvRxClass> real = KvSmartPtr<KvRxClass>::queryFrom(registered.get());
        if (!real)
          kvrxThrowNotThatKindOfClass(registered->dynamicClass(), KvRxClass::staticClass());
        used = real.get();
        known = true;
      }
    }
    filer.writeInt16(int16_t(number));
    int32_t flags = used->proxyBits();
    if (version > KvDb::kDwgAC1012) flags &= ~kR13OnlyProxyBit;
    filer.writeInt16(int16_t(flags));
    KvString application = used->applicationName();
    if (KvAppNameHook hook = used->applicationNameHook()) hook(used, application, int32_t(version));
    filer.writeString(application);
    filer.writeString(used->className());
    filer.writeString(used->dxfClassName());
    filer.writeBool(!known);
    const KvSmartPtr<KvProxyClass> usedProxy = KvProxyClass::query(used);
    const bool entity = usedProxy ? usedProxy->isEntity() : isEntityClass(used, classes.get());
    filer.writeInt16(entity ? kEntityItemClass : kObjectItemClass);
    if (version > KvDb::kDwgAC1015) {
      uint16_t maintenance = 0;
      const uint16_t classVersion = used->classVersion(&maintenance);
      // The records the save wrote, where its controller counted them: a class the system
      // implements keeps no count of its own.
      uint32_t instances = proxy ? proxy->instanceCount() : 1;
      if (KvDbFilerController* controller = filer.controller()) {
        uint32_t written = 0;
        if (controller->writtenInstances(number, written)) instances = written;
      }
      filer.writeInt32(int32_t(instances));
      filer.writeInt32(classVersion);
      filer.writeInt32(maintenance);
      filer.writeInt32(0);
      filer.writeInt32(0);
    }
  }
}

void kvdbReadDwgClassRecords(KvDbFilerController& loader, KvDbDwgFiler& filer, int64_t end) {
  const KvDb::DwgVersion version = filer.dwgVersion();
  int32_t stop = kNoStopNumber;
  if (version > KvDb::kDwgAC1015) {
    stop = filer.readInt32();
    filer.readBool();
  }
  while (filer.tell() < end) {
    const int16_t number = filer.readInt16();
    const KvSmartPtr<KvProxyClass> proxy = KvProxyClass::createInstance();
    KvRxClassDescription d;
    // Proxy flags are a 16-bit field of unsigned bits, widened without sign: with sign, the
    // R13-only bit 0x8000 of an "AC1012" file would set the sixteen upper flag bits as well.
    d.proxyFlags = int32_t(uint16_t(filer.readInt16()));
    d.applicationName = filer.readString();
    d.name = filer.readString();
    d.dxfClassName = filer.readString();
    const bool zombie = filer.readBool();
    const int16_t itemClass = filer.readInt16();
    uint32_t instances = proxy->instanceCount();
    if (version > KvDb::kDwgAC1015) {
      instances = uint32_t(filer.readInt32());
      d.dwgVersion = uint16_t(filer.readInt32());
      d.maintenanceVersion = uint16_t(filer.readInt32());
      filer.readInt32();
      filer.readInt32();
    }
    // A record that straddles the end of the section is not registered: its last fields were
    // read from the bytes that follow the section, so the recovery loader takes over.
    if (filer.tell() > end) kvThrowError(eDwgNeedsRecovery);
    proxy->describe(d);
    proxy->setWasZombie(zombie ? 1 : 0);
    proxy->setEntity(itemClass == kEntityItemClass);
    proxy->setInstanceCount(instances);
    loader.registerFileClass(proxy.get(), int32_t(uint16_t(number)), instances);
    if (number == stop) break;
  }
}
