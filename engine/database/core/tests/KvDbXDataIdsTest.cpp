// Handle items of extended data after a copy: they follow the objects the copy's id map
// translates, stay or become zero as the copy's context and databases say.
#include <string>

#include "KvDbAuditTestDrawing.h"
#include "KvDbIdMapping.h"
#include "KvDbIdMappingImpl.h"

namespace kvdbxdataidstest {

namespace {

class XDataIds : public KvDbAuditTestDrawing {
 protected:
  // An object whose application "APP" holds one handle item naming the handle.
  KvDbObjectId objectWithHandle(KvDbHandle handle) {
    applications->registerApplication(KvString(u"APP"));
    const KvDbObjectId id = database->addObject(KvDbTestObject::create().get());
    const KvResBufPtr head = KvResBuf::createWithString(1001, u"APP");
    const KvResBufPtr item = KvResBuf::create(1005);
    item->storeHandle(handle);
    head->linkNext(item.get());
    id.openOrThrow(KvDb::openForWriting)->setXData(head.get());
    return id;
  }
  static KvDbHandle handleItem(KvDbObjectId id) {
    const KvResBufPtr chain = id.openOrThrow()->xDataFor(KvString(u"APP"));
    return chain && chain->nextInChain() ? chain->nextInChain()->handleValue() : KvDbHandle();
  }
};

TEST_F(XDataIds, HandleItemsFollowTheMapOrStayOrBecomeZero) {
  const KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  const KvDbObjectId original = database->addObject(KvDbTestObject::create().get());
  const KvDbObjectId copy = database->addObject(KvDbTestObject::create().get());
  const KvDbHandle nothing(0xFFFFF0);
  struct {
    const char* what;
    KvDbHandle item;
    bool mapped;
    int32_t context;
    bool intoOther;
    KvDbHandle expected;
  } const cases[] = {
      {"mapped, deep copy", original.handle(), true, KvDbCloneContext::kDeepCopy, false,
       copy.handle()},
      {"not mapped, same drawing", original.handle(), false, KvDbCloneContext::kDeepCopy, false,
       original.handle()},
      {"mapped, another context in the same drawing", original.handle(), true,
       KvDbCloneContext::kObjectMove, false, original.handle()},
      {"not mapped, another drawing", original.handle(), false,
       KvDbCloneContext::kCopyToOtherDatabase, true, KvDbHandle()},
      {"naming nothing", nothing, true, KvDbCloneContext::kDeepCopy, false, KvDbHandle()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = objectWithHandle(c.item);
    KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), c.intoOther ? other.get() : database.get(), c.context);
    if (c.mapped) {
      KvDbCloneIdPair pair;
      pair.key = original;
      pair.value = copy;
      map.record(pair);
    }
    KvDbObjectImpl::of(id.openOrThrow(KvDb::openForWriting).get())->translateXDataIds(map);
    EXPECT_EQ(handleItem(id), c.expected);
  }
}

}  // namespace

}  // namespace kvdbxdataidstest
