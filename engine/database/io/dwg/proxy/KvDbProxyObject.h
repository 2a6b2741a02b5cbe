// A non-graphical object of a class this program does not implement: it keeps the object's data
// unchanged and writes it back, in the original class's form where the target allows it.
#ifndef KV_DB_PROXY_OBJECT_H
#define KV_DB_PROXY_OBJECT_H

#include <cstdint>
#include <vector>

#include "KvDbBuiltinClassTable.h"
#include "KvDbObject.h"
#include "KvProxyStuff.h"

class KvDbFilerController;

class KvDbProxyObject : public KvDbObject {
 public:
  // Built-in DWG type 83, "AcDbProxyObject" (DXF "ACAD_PROXY_OBJECT"); files number its records
  // 499.
  static constexpr uint16_t kBuiltinNumber = KvDbBuiltinType::kProxyObject;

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
  // kDrcReplace with flag 0x100, else kDrcMangleName with flag 0x200, else kDrcIgnore.
  int32_t duplicateRecordCloning() const override;
  // Copies need edit flag 0x80. Without it a deep copy gives nothing for the plain copy contexts
  // and raises KvError_WithId eNotAllowedForThisProxy for the others; a copy into another
  // database is made only where kvdbProxyCopiedAcrossDatabases allows it and raises otherwise.
  KvSmartPtr<KvDbObject> copyDeep(KvDbObject* owner, KvDbIdMapping& map, bool primary) override;
  KvSmartPtr<KvDbObject> copyForOtherDatabase(KvDbObject* owner, KvDbIdMapping& map,
                                              bool primary) override;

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

// Turns a proxy back into an object of its original class when one is registered
// (KvDbProxyRestore.cpp): the proxy's stored data is replayed into a new object of that class,
// which then takes the proxy's identity (id, handle, owner, reactors, extended data, extension
// dictionary). The proxy must be open for write. Answers eOk both when the object was restored
// and when the proxy stays a proxy: no class of that name (or one whose constructor fails), a
// class that makes proxies itself (its round-trip mark is taken over), an entity class for an
// object proxy or the other way round, or data of a format newer than "AC1032". Data stored as
// DWG bits is replayed as the data's own version files it, with the stored references handed
// out in their order. A restoration that fails is reported
// (to the controller's audit information, else as a host warning) and answers eObjectToBeDeleted
// for a proxy of a built-in class, the scale or the material class, which the caller drops; a
// proxy of another class is kept. An instance that is no database object raises
// KvError_NotThatKindOfClass.
KvResult kvdbRestoreFromProxy(KvDbObject* proxy, KvDbFilerController* controller);

// The proxy data of an object, null for an object that is no proxy.
KvProxyStuff* kvdbProxyStuffOf(const KvDbObject* object);

#endif  // KV_DB_PROXY_OBJECT_H
