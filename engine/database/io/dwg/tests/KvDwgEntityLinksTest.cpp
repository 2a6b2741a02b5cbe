#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbEntityChain.h"
#include "KvDbFilerController.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDwgFileStream.h"
#include "KvDwgTestDatabase.h"
#include "KvFakeSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvdwgentitylinkstest {

namespace {

// The entities' own links by handle: 0 ends the chain, a missing handle is an entity without
// links; one handle may stand for an object that is no entity.
class Links : public KvDbEntityLinkSource {
 public:
  Links(std::map<uint64_t, uint64_t> next, uint64_t notAnEntity)
      : next_(std::move(next)), notAnEntity_(notAnEntity) {}
  bool takeNextLink(const KvDbObjectId& id, KvDbObjectId& next) override {
    const uint64_t handle = id.handle().value();
    asked.push_back(handle);
    if (handle == notAnEntity_) throw KvError(eNotThatKindOfClass);
    const auto found = next_.find(handle);
    if (found == next_.end()) return false;
    next = found->second ? id.database()->getObjectIdByHandle(KvDbHandle(found->second))
                         : KvDbObjectId();
    return true;
  }
  std::vector<uint64_t> asked;

 private:
  std::map<uint64_t, uint64_t> next_;
  uint64_t notAnEntity_;
};

class EntityLinks : public KvDwgDatabaseTest {
 protected:
  void SetUp() override {
    KvDwgDatabaseTest::SetUp();
    for (uint64_t handle = 0x20; handle <= 0x24; ++handle)
      add(handle);
    controller->setVersion(KvDb::kDwgAC1015, 0);
  }
  KvDbObjectId id(uint64_t handle) const {
    return handle ? database->getObjectIdByHandle(KvDbHandle(handle)) : KvDbObjectId();
  }
  // The two links as a writer of version 23 stores them: soft-pointer references.
  KvArray<uint8_t> linksRecord(uint64_t first, uint64_t last) {
    KvArray<uint8_t> bytes;
    KvDwgTestFileStream out;
    out.setController(controller.get());
    out.attachForWrite(bytes);
    out.writeSoftPointerRef(id(first));
    out.writeSoftPointerRef(id(last));
    out.finishWrite();
    return bytes;
  }
  std::vector<uint64_t> handlesOf(const std::vector<KvDbObjectId>& ids) const {
    std::vector<uint64_t> handles;
    for (const KvDbObjectId& i : ids)
      handles.push_back(i.handle().value());
    return handles;
  }
};

}  // namespace

TEST_F(EntityLinks, ContainersOfOlderFilesListTheirChainInChainOrder) {
  const struct {
    const char* what;
    uint64_t first, last;
    std::map<uint64_t, uint64_t> next;
    uint64_t notAnEntity;
    bool audit;
    std::vector<uint64_t> listed;
    KvResult error;
  } cases[] = {
      {"chain",
       0x22,
       0x24,
       {{0x22, 0x20}, {0x20, 0x24}, {0x24, 0}},
       0,
       false,
       {0x22, 0x20, 0x24},
       eOk},
      {"null first link", 0, 0x24, {{0x22, 0x20}}, 0, false, {}, eOk},
      {"entity without links ends the chain",
       0x20,
       0x24,
       {{0x20, 0x21}},
       0,
       false,
       {0x20, 0x21},
       eOk},
      {"chain back to an entity walked",
       0x20,
       0x22,
       {{0x20, 0x21}, {0x21, 0x20}},
       0,
       false,
       {0x20, 0x21},
       eOk},
      {"entity linked to itself", 0x23, 0x23, {{0x23, 0x23}}, 0, false, {0x23}, eOk},
      {"no entity, plain walk",
       0x20,
       0x22,
       {{0x20, 0x21}, {0x21, 0x22}},
       0x21,
       false,
       {0x20, 0x21},
       eNotThatKindOfClass},
      {"no entity, audited walk",
       0x20,
       0x22,
       {{0x20, 0x21}, {0x21, 0x22}},
       0x21,
       true,
       {0x20, 0x21},
       eOk},
  };
  KvDbAuditInfo audit;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvArray<uint8_t> bytes = linksRecord(c.first, c.last);
    controller->setAuditInfo(c.audit ? &audit : nullptr);
    KvDwgTestFileStream in;
    in.setController(controller.get());
    in.attachArrayForRead(bytes);
    Links links(c.next, c.notAnEntity);
    KvDbEntityChainLinks read;
    std::vector<KvDbObjectId> entities;
    EXPECT_EQ(errorRaisedBy([&] { kvdbReadEntityLinks(in, read, links, entities); }), c.error);
    EXPECT_EQ(read.first, id(c.first));
    EXPECT_EQ(read.last, id(c.last));
    EXPECT_EQ(handlesOf(entities), c.listed);
    if (c.first == 0) {
      EXPECT_TRUE(links.asked.empty());
    }
  }
}

TEST_F(EntityLinks, LinksThatCannotBeReadLeaveTheListAsItWas) {
  const KvArray<uint8_t> whole = linksRecord(0x20, 0x21);
  for (int32_t length = 0; length < whole.length(); ++length) {
    SCOPED_TRACE(length);
    KvArray<uint8_t> cut;
    for (int32_t i = 0; i < length; ++i)
      cut.pushBack(whole[i]);
    KvDwgTestFileStream in;
    in.setController(controller.get());
    in.attachArrayForRead(cut);
    Links links({{0x20, 0x21}}, 0);
    KvDbEntityChainLinks read;
    std::vector<KvDbObjectId> entities{id(0x24)};
    EXPECT_NE(errorRaisedBy([&] { kvdbReadEntityLinks(in, read, links, entities); }), eOk);
    EXPECT_EQ(handlesOf(entities), std::vector<uint64_t>{0x24});
    EXPECT_TRUE(links.asked.empty());
  }
}

}  // namespace kvdwgentitylinkstest
