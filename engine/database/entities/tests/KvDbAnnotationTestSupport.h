// Entities in a drawing with its default contents (dimension and multiline styles, block
// table): added to model space, their DWG records written and read back through the file
// stream, and whole drawings through the real DXF writer and loader.
#ifndef KV_DB_ANNOTATION_TEST_SUPPORT_H
#define KV_DB_ANNOTATION_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDimStyleTestSupport.h"
#include "KvDbEntity.h"

inline void expectPoint(const KvGePoint3d& a, const KvGePoint3d& b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
  EXPECT_NEAR(a.z, b.z, 1e-9);
}

inline void expectVector(const KvGeVector3d& a, const KvGeVector3d& b) {
  EXPECT_NEAR(a.x, b.x, 1e-12);
  EXPECT_NEAR(a.y, b.y, 1e-12);
  EXPECT_NEAR(a.z, b.z, 1e-12);
}

// The object as T when it is one, else null.
template <class T>
KvSmartPtr<T> kindOf(const KvRxObject* object) {
  return object && object->isKindOf(T::staticClass()) ? T::cast(object) : KvSmartPtr<T>();
}

class KvDbAnnotationTest : public KvDbDimStyleTest {
 protected:
  KvDbObjectId addToModel(KvDbEntity* entity, KvDbDatabase* db = nullptr) {
    if (!db) db = database.get();
    const KvSmartPtr<KvDbBlockTableRecord> model = KvDbBlockTableRecord::query(
        db->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    model->addEntity(entity);
    return entity->id();
  }

  // The object's DWG record as a file stream of the version writes it.
  KvArray<uint8_t> dwgBytes(KvDbObjectId id, KvDb::DwgVersion version) {
    KvArray<uint8_t> bytes;
    const KvSmartPtr<KvDimStyleTestController> controller = KvDimStyleTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(version, 0);
    KvStaticRxObject<KvDwgFileStream> out;
    out.setController(controller.get());
    out.setCurrentObject(id);
    out.attachForWrite(bytes);
    id.openOrThrow()->writeToDwgFiler(out);
    out.finishWrite();
    return bytes;
  }

  // A new entity of the class in model space, filled from the record.
  KvDbObjectId readDwg(KvRxClass* c, const KvArray<uint8_t>& bytes, KvDb::DwgVersion version,
                       KvDbAuditInfo* audit = nullptr) {
    const KvDbObjectId id = addToModel(KvDbEntity::cast(c->newInstance().get()).get());
    const KvSmartPtr<KvDimStyleTestController> controller = KvDimStyleTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(version, 0);
    controller->setAuditInfo(audit);
    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(controller.get());
    in.setCurrentObject(id);
    in.attachArrayForRead(bytes);
    id.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
    return id;
  }

  KvDbObjectId dwgRoundTrip(KvDbObjectId id, KvDb::DwgVersion version) {
    return readDwg(id.openOrThrow()->dynamicClass(), dwgBytes(id, version), version);
  }

  // The entities of model space, in order.
  static std::vector<KvDbObjectId> modelEntities(KvDbDatabase* db) {
    std::vector<KvDbObjectId> ids;
    const auto model = KvDbBlockTableRecord::query(db->modelSpaceBlockId().openOrThrow().get());
    for (KvDbObjectId id = model->nextEntityId(KvDbObjectId()); !id.isNull();
         id = model->nextEntityId(id))
      ids.push_back(id);
    return ids;
  }

  // The model space entities of the class in the drawing read back from the DXF of the version.
  std::vector<KvDbObjectId> dxfRoundTrip(KvRxClass* c, KvDb::DwgVersion version, bool binary,
                                         KvSmartPtr<KvDbDatabase>& back,
                                         KvDbAuditInfo* audit = nullptr) {
    back = loadDxf(saveDxf(database.get(), version, binary), binary, audit);
    std::vector<KvDbObjectId> found;
    for (const KvDbObjectId& id : modelEntities(back.get()))
      if (id.openOrThrow()->dynamicClass() == c) found.push_back(id);
    return found;
  }
};

class KvRecordingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString&, const KvString& value, const KvString& validation,
                      const KvString& fix) override {
    errors.push_back(std::string(value.toAnsi()) + "|" + validation.toAnsi() + "|" + fix.toAnsi());
  }
  std::vector<std::string> errors;
};

#endif  // KV_DB_ANNOTATION_TEST_SUPPORT_H
