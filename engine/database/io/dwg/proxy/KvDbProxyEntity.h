// An entity of a class this program does not implement: it keeps the entity's data and its
// stored proxy graphics unchanged and writes them back.
#ifndef KV_DB_PROXY_ENTITY_H
#define KV_DB_PROXY_ENTITY_H

#include <cstdint>
#include <vector>

#include "KvDbBuiltinClassTable.h"
#include "KvDbEntity.h"
#include "KvProxyStuff.h"

class KvDbProxyEntity : public KvDbEntity {
 public:
  // Built-in DWG type 84, "AcDbProxyEntity" (DXF "ACAD_PROXY_ENTITY"); files number its records
  // 498.
  static constexpr uint16_t kBuiltinNumber = KvDbBuiltinType::kProxyEntity;

  static KvRxClass* staticClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbProxyEntity> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbProxyEntity>::fromObject(object);
  }
  static void registerClass();
  static void unregisterClass();
  static KvRxObjectPtr pseudoConstructor();
  // KvError "KvDbKvDbProxyEntityis not loaded" while the class is not registered.
  static KvSmartPtr<KvDbProxyEntity> createInstance();

  KvDbProxyEntity();
  ~KvDbProxyEntity() override;

  KvProxyStuff& proxyData() const;

  // 0 no graphics, 1 graphics read while PROXYGRAPHICS was 0, 2 while it was not.
  int32_t graphicsKind() const;
  int32_t editFlags() const;
  KvString sourceClassName() const;
  KvString sourceDxfName() const;
  KvString sourceAppName() const;
  std::vector<KvProxyReference> referenceList() const;

  // Erasing and un-erasing need edit flag 0x1, else eNotAllowedForThisProxy.
  KvResult eraseHook(bool erasing) override;
  // A property setter needs the edit flag of its property, else eNotAllowedForThisProxy; a proxy
  // whose class is not known yet allows none.
  KvResult propertyEditCheck(PropertyEdit edit) const override;
  // The entities module's explode of the proxy's graphics, played whatever PROXYSHOW holds;
  // eNotImplementedYet without the module.
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;
  // Edit flag 0x2, else eNotAllowedForThisProxy; a matrix that does not scale uniformly,
  // eCannotScaleNonUniformly; eNotInDatabase outside a database. The graphics are recorded
  // again through the matrix for the drawing's file version, the matrix is added to the
  // "ACAD_PROXY_DATA" record of the extension dictionary (so that the entity the proxy stands
  // for is transformed alike once its class is there) and the extended data is transformed.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override;
  // A copy into another database needs the class's edit flag 0x80, except where proxies always
  // travel (KvProxyStuff::copiedToOtherDatabaseAnyway); else it is refused (KvError_WithId,
  // eNotAllowedForThisProxy). A deep copy within the drawing is made whatever the flags: the
  // read of an annotative block decomposed for an older file puts a copy of its proxy in the
  // reference's place.
  KvSmartPtr<KvDbObject> copyForOtherDatabase(KvDbObject* owner, KvDbIdMapping& map,
                                              bool primary) override;
  // Release 12 and older hold no proxies: a save to them writes the proxy's explosion in its
  // place (a single piece, or a reference to a new block of them), through the entities module.
  // None when the graphics explode into nothing; the writer then leaves the proxy out and
  // counts it.
  void replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                          KvSmartPtr<KvDbObject>& replacement, KvDbObjectId& replacementId,
                          bool& keepData) const override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // Release 12 and older DXF holds no proxies: nothing is written there.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  KvRxClass* dxfNameClass() const override;
  void writeDxf(KvDbDxfFiler& filer) const override;
  KvResult readDxf(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_PROXY_ENTITY_H
