// The runtime classes of the layout helpers, the graphics-cache filer classes with the creator
// attached to the device class, and the link through which a filer reaches a drawing database.
#include "KvDbDatabase.h"
#include "KvDbObjectId.h"
#include "KvError.h"
#include "KvGsFiler.h"
#include "KvGsLayoutHelper.h"
#include "KvString.h"

KV_RX_DEFINE_MEMBERS(KvGsLayoutHelper, KvGsDevice, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsPaperLayoutHelper, KvGsLayoutHelper, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsModelLayoutHelper, KvGsLayoutHelper, nullptr)

namespace {

// How a graphics-cache filer reaches a drawing database: its FINGERPRINTGUID (as UTF-16 code
// units) tells drawings apart, and ids travel as handles.
class KvGsDatabaseFilerLink : public KvStaticRxObject<KvGsFilerDbLinkPE> {
 public:
  KvBinaryData databaseHash(const KvRxObject* database) const override {
    KvBinaryData bytes;
    const auto* db = dynamic_cast<const KvDbDatabase*>(database);
    if (!db) return bytes;
    const KvString text = db->fetchFINGERPRINTGUID();
    for (int32_t i = 0; i < text.length(); ++i) {
      const auto unit = uint16_t(text[i]);
      bytes.pushBack(uint8_t(unit));
      bytes.pushBack(uint8_t(unit >> 8));
    }
    return bytes;
  }
  uint64_t handleOfId(KvDbStub* id) const override {
    return id ? KvDbObjectId(id).handle().value() : 0;
  }
  KvDbStub* idOfHandle(const KvRxObject* database, uint64_t handle) const override {
    auto* db = dynamic_cast<KvDbDatabase*>(const_cast<KvRxObject*>(database));
    if (!db || !handle) return nullptr;
    return db->getObjectIdByHandle(KvDbHandle(handle)).stub();
  }
  KvRxObjectPtr forward(const KvRxObject*, KvRxObject*) const override { return {}; }
};

KvGsDatabaseFilerLink gFilerLink;

}  // namespace

void kvgsRegisterLayoutHelperClasses() {
  // Registered with the objects module, which holds the helpers, not with the database core below
  // it; the order (helper, paper, model) is the same for registering and unregistering.
  KvGsLayoutHelper::registerClass();
  KvGsPaperLayoutHelper::registerClass();
  KvGsModelLayoutHelper::registerClass();
  // The filer and its creator are the graphics-system module's: a device stores its helpers'
  // state only while that module is loaded.
  KvGsFilerDbLinkPE::registerClass();
  KvDbDatabase::staticClass()->addExtension(KvGsFilerDbLinkPE::staticClass(), &gFilerLink);
}

void kvgsUnregisterLayoutHelperClasses() {
  if (KvRxClass* database = KvDbDatabase::staticClass())
    database->removeExtension(KvGsFilerDbLinkPE::staticClass());
  KvGsFilerDbLinkPE::unregisterClass();
  KvGsLayoutHelper::unregisterClass();
  KvGsPaperLayoutHelper::unregisterClass();
  KvGsModelLayoutHelper::unregisterClass();
}
