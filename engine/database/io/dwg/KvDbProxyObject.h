// A non-graphical object of a class this program does not implement: it keeps the object's data
// unchanged and writes it back, in the original class's form where the target allows it.
#pragma once

#include <cstdint>
#include <vector>

#include "KvDbObject.h"
#include "KvProxyStuff.h"

class KvDbFilerController;

class KvDbProxyObject : public KvDbObject {
 public:
  // Built-in DWG type 83, "AcDbProxyObject" (DXF "ACAD_PROXY_OBJECT"); files number its records
  // 499.
  static constexpr uint16_t kBuiltinNumber = 83;

  // The class registered under the built-in number, or null while none is.
  static KvRxClass* staticClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbProxyObject> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbProxyObject>::fromObject(object);
  }
  // The errors of kvdbRegisterBuiltinClass and kvdbUnregisterBuiltinClass.
  static void registerClass();
  static void unregisterClass();
  static KvRxObjectPtr pseudoConstructor();
  // KvError "KvDbKvDbProxyObjectis not loaded" while the class is not registered.
  static KvSmartPtr<KvDbProxyObject> createInstance();

  KvDbProxyObject();
  ~KvDbProxyObject() override;

  // The proxy data; never null.
  KvProxyStuff& proxyData() const;

  // Each needs the object open for read. The edit flags are the proxy flags of the original
  // class.
  int32_t editFlags() const;
  KvString sourceClassName() const;
  KvString sourceDxfName() const;
  KvString sourceAppName() const;
  std::vector<KvProxyReference> referenceList() const;

  // Erasing and un-erasing need edit flag 0x1, else eNotAllowedForThisProxy.
  KvResult eraseHook(bool erasing) override;
  // 2 with flag 0x100, else 4 with flag 0x200, else 1.
  int32_t duplicateRecordCloning() const override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  // The proxy form ("AcDbProxyObject" or "AcDbZombieObject") or the original record's items;
  // eNoClassId when no class is known afterwards.
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  // While writing as the original, the record starts with the original class's DXF name.
  KvRxClass* dxfNameClass() const override;
  // Decides per write whether the original form goes out.
  void writeDxf(KvDbDxfFiler& filer) const override;
  KvResult readDxf(KvDbDxfFiler& filer) override;
};

// Turns a proxy back into an object of its original class when one is registered. Replaying a
// proxy's data into a new object needs the object model to hand an id's identity from one
// object to another, which it cannot do yet: a proxy therefore stays a proxy and the result is
// eOk, whatever its class.
KvResult kvdbRestoreFromProxy(KvDbObject* proxy, KvDbFilerController* controller);

// The proxy data of an object, null for an object that is no proxy.
KvProxyStuff* kvdbProxyStuffOf(const KvDbObject* object);
