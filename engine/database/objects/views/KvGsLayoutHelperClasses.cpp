// The runtime classes of the layout helpers, and the filer creator that gives a device's state
// stream the fingerprint and handles of a drawing database.
#include <vector>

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

// The database's FINGERPRINTGUID as UTF-16 code units; a filer made without a database writes
// and expects an empty fingerprint.
class KvGsDatabaseStreamFiler : public KvGsStreamFiler {
 public:
  KvGsDatabaseStreamFiler(KvStreamBuf* stream, bool write, KvDbDatabase* database)
      : KvGsStreamFiler(stream, write), database_(database) {}

 protected:
  std::vector<uint8_t> fingerprintOf(const KvRxObject* database) const override {
    std::vector<uint8_t> bytes;
    const auto* db = dynamic_cast<const KvDbDatabase*>(database);
    if (!db) return bytes;
    const KvString text = db->fetchFINGERPRINTGUID();
    for (int32_t i = 0; i < text.length(); ++i) {
      const auto unit = uint16_t(text[i]);
      bytes.push_back(uint8_t(unit));
      bytes.push_back(uint8_t(unit >> 8));
    }
    return bytes;
  }
  uint64_t handleOf(KvDbStub* id) const override { return KvDbObjectId(id).handle().value(); }
  KvDbStub* idOf(uint64_t handle) const override {
    return database_ ? database_->getObjectIdByHandle(KvDbHandle(handle)).stub() : nullptr;
  }

 private:
  KvDbDatabase* database_;
};

class KvGsDatabaseFilerCreator : public KvStaticRxObject<KvGsFilerCreatorPE> {
 public:
  KvSmartPtr<KvGsFiler> createFiler(KvStreamBuf* stream, bool write,
                                    const KvRxObject* database) const override {
    if (!stream) return {};
    auto* db = dynamic_cast<KvDbDatabase*>(const_cast<KvRxObject*>(database));
    return KvSmartPtr<KvGsFiler>(
        KvRxObjectImpl<KvGsDatabaseStreamFiler>::createObject(stream, write, db));
  }
};

KvGsDatabaseFilerCreator gFilerCreator;

}  // namespace

void kvgsRegisterLayoutHelperClasses() {
  KvGsLayoutHelper::registerClass();
  KvGsPaperLayoutHelper::registerClass();
  KvGsModelLayoutHelper::registerClass();
  KvGsFiler::registerClass();
  KvGsFilerCreatorPE::registerClass();
  KvGsDevice::staticClass()->addExtension(KvGsFilerCreatorPE::staticClass(), &gFilerCreator);
}

void kvgsUnregisterLayoutHelperClasses() {
  if (KvRxClass* device = KvGsDevice::staticClass())
    device->removeExtension(KvGsFilerCreatorPE::staticClass());
  KvGsFilerCreatorPE::unregisterClass();
  KvGsFiler::unregisterClass();
  KvGsLayoutHelper::unregisterClass();
  KvGsPaperLayoutHelper::unregisterClass();
  KvGsModelLayoutHelper::unregisterClass();
}
