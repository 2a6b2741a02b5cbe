// The transforms applied to a proxy entity, which cannot change its own data: kept under
// "ACAD_PROXY_DATA" in the entity's extension dictionary until the entity is real again.
#ifndef KV_DB_PROXY_ENTITY_DATA_H
#define KV_DB_PROXY_ENTITY_DATA_H

#include "KvDbObject.h"
#include "KvGeMatrix3d.h"

class KvDbEntity;

class KvDbProxyEntityData : public KvDbObject {
 public:
  // Registered as "AcDbProxyEntityData" (DXF "ACDB_PROXY_ENTITY_DATA", application "AutoCAD
  // 2000"); a second registration raises eExtendedError, a removal before it eNotInitializedYet.
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbProxyEntityData> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbProxyEntityData>::fromObject(object);
  }
  static KvRxObjectPtr pseudoConstructor();

  KvDbProxyEntityData();
  ~KvDbProxyEntityData() override;

  // The accumulated transform; identity in a new object. matrix needs the object open for read,
  // setMatrix for write.
  KvGeMatrix3d matrix() const;
  void setMatrix(const KvGeMatrix3d& matrix);

  // DWG: the 16 elements as BD, row by row. DXF: the subclass marker "AcDbProxyEntityData" and
  // the elements row by row under 41 to 56, 41-49 as reals and 50-56 as angles (degrees in the
  // file); without the marker nothing is read.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

// Applies the transform recorded for an entity that was a proxy: nothing happens for a proxy
// entity, an entity without extension dictionary or without its "ACAD_PROXY_DATA" entry;
// otherwise the entity (open for write) is transformed by the stored matrix through its
// transform entry, the record is erased and an extension dictionary left empty goes too. An
// entry of another class raises KvError_NotThatKindOfClass.
void kvdbApplyProxyEntityData(KvDbEntity* entity);
// Adds a transform to what the entity (open for write, with an id) records under
// "ACAD_PROXY_DATA" in its extension dictionary, made when missing: the stored matrix becomes
// stored x matrix, or a new record holds the matrix. eNotInitializedYet while the record's class
// is not registered; an entry of another class raises KvError_NotThatKindOfClass.
void kvdbRecordProxyEntityTransform(KvDbEntity* entity, const KvGeMatrix3d& matrix);

#endif  // KV_DB_PROXY_ENTITY_DATA_H
