#include <gtest/gtest.h>

#include <string>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvDbObjectImpl.h"
#include "KvDbTestObjects.h"
#include "KvTestHostAppServices.h"

namespace kvdbobjectidrulestest {

namespace {

class RenamingHost : public KvTestHostAppServices {
 public:
  KvString messageText(int32_t code) override {
    return code == 532 ? KvString(u"$MADE") : KvTestHostAppServices::messageText(code);
  }
};

class ObjectIdRules : public KvDbObjectModel {
 protected:
  void SetUp() override {
    KvDbObjectModel::SetUp();
    other = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  }
  void TearDown() override {
    other = nullptr;
    KvDbObjectModel::TearDown();
  }
  // A stub of the other database standing for `target` (or for nothing).
  KvDbObjectId redirectedTo(KvDbObjectId target, KvDbHandle handle) {
    const KvDbObjectId id = other->getObjectIdByHandle(handle, true);
    if (!target.isNull())
      KvDbObjectId::setStubExtensionData(id.stub(), KvDbStubFlags::kRedirectTarget, target.stub());
    id.stub()->setFlags(KvDbStubFlags::kRedirected);
    return id;
  }
  KvSmartPtr<KvDbDatabase> other;
};

std::string text(const KvString& s) { return std::string(s.toAnsi()); }

}  // namespace

// A redirected id answers for the stub it stands for; one without a target answers for no object
// at all, while its own stub's database and handle stay readable.
TEST_F(ObjectIdRules, RedirectedIdsAnswerForTheirTargetOrForNothing) {
  const KvDbObjectId target = addClosed(KvDbHandle(0x2A));
  const KvDbObjectId toTarget = redirectedTo(target, KvDbHandle(0x77));
  const KvDbObjectId toNothing = redirectedTo(KvDbObjectId(), KvDbHandle(0x78));
  struct Case {
    const char* name;
    KvDbObjectId id;
    KvDbDatabase* owning;
    uint64_t handleValue;
    KvDbStub* resolved;
    KvDbDatabase* ownDatabase;
    uint64_t ownHandle;
  };
  const Case cases[] = {
      {"null", KvDbObjectId(), nullptr, 0, nullptr, nullptr, 0},
      {"plain", target, database.get(), 0x2A, target.stub(), database.get(), 0x2A},
      {"redirected", toTarget, database.get(), 0x2A, target.stub(), other.get(), 0x77},
      {"redirected without target", toNothing, nullptr, 0, nullptr, other.get(), 0x78},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.id.owningDatabase(), c.owning);
    EXPECT_EQ(c.id.handleValue().value(), c.handleValue);
    EXPECT_EQ(c.id.database(), c.ownDatabase);
    EXPECT_EQ(c.id.handle().value(), c.ownHandle);
    KvDbObjectId resolved = c.id;
    resolved.resolveRedirection();
    EXPECT_EQ(resolved.stub(), c.resolved);
  }
  // Opening a redirected id opens what it stands for.
  KvSmartPtr<KvDbObject> out;
  EXPECT_EQ(toTarget.openCore(out, KvDb::openForReading), eOk);
  EXPECT_EQ(out.get(), target.stub()->object());
  // Ids of two databases are ordered by the stubs they reach.
  EXPECT_FALSE(toTarget < target);
  EXPECT_FALSE(target < toTarget);
}

// Whether an id can be brought into memory, and whether it counts as erased, from what its stub
// holds and whether the database reads objects on demand.
TEST_F(ObjectIdRules, LoadableAndErasedFollowTheStubAndReadingOnDemand) {
  KvDbDatabaseImpl* db = KvDbDatabaseImpl::of(database.get());
  const KvDbObjectId resident = addClosed();
  const KvDbObjectId onFile = database->getObjectIdByHandle(KvDbHandle(0x600), true);
  onFile.stub()->setFlags(KvDbStubFlags::kLoadable);
  const KvDbObjectId erasedOnFile = database->getObjectIdByHandle(KvDbHandle(0x601), true);
  erasedOnFile.stub()->setFlags(KvDbStubFlags::kLoadable | KvDbStubFlags::kErased);
  const KvDbObjectId nothing = database->getObjectIdByHandle(KvDbHandle(0x602), true);
  struct Case {
    const char* name;
    KvDbObjectId id;
    bool onDemand;
    bool canLoad;
    bool erased;
  };
  const Case cases[] = {
      {"null", KvDbObjectId(), true, false, true},
      {"in memory", resident, false, true, false},
      {"on file, read on demand", onFile, true, true, false},
      {"on file, not read on demand", onFile, false, false, true},
      {"erased on file, read on demand", erasedOnFile, true, true, true},
      {"no object and not on file", nothing, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db->loadsOnDemand_ = c.onDemand;
    EXPECT_EQ(c.id.canLoad(), c.canLoad);
    EXPECT_EQ(c.id.objectErased(), c.erased);
  }
  db->loadsOnDemand_ = false;
  EXPECT_EQ(nothing.objectClass(), KvRxObject::staticClass());
  EXPECT_EQ(resident.objectClass(), KvDbObject::staticClass());
}

// While several threads load a drawing that reads on demand, an object still on file is refused
// rather than read a second time; a pinned one is handed out as it is.
TEST_F(ObjectIdRules, LoadingByThreadsRefusesWhatIsStillOnFileAndGivesWhatIsPinned) {
  KvDbDatabaseImpl* db = KvDbDatabaseImpl::of(database.get());
  const KvDbObjectId onFile = database->getObjectIdByHandle(KvDbHandle(0x610), true);
  onFile.stub()->setFlags(KvDbStubFlags::kLoadable);
  const KvDbObjectId pinned = addClosed();
  KvDbObject* const resident = pinned.stub()->object();
  resident->addReference();
  pinned.stub()->setFlags(KvDbStubFlags::kPinned);
  db->loadsOnDemand_ = true;
  db->multiThreadMode_ = 1;
  KvSmartPtr<KvDbObject> out;
  EXPECT_EQ(onFile.openCore(out, KvDb::openForReading), eWrongObjectType);
  EXPECT_FALSE(out);
  EXPECT_EQ(pinned.openCore(out, KvDb::openForWriting), eOk);
  EXPECT_EQ(out.get(), resident);
  EXPECT_EQ(resident->impl()->currentOpenMode(), -1);  // handed out, not opened again
  out = nullptr;
  db->multiThreadMode_ = 0;
  db->loadsOnDemand_ = false;
  pinned.stub()->clearFlags(KvDbStubFlags::kPinned);
  resident->release();
}

// An id is erased when it or any owner above it is.
TEST_F(ObjectIdRules, AnErasedOwnerMakesEverythingBelowItErased) {
  database->startUndoStep();
  const KvDbObjectId top = addClosed();
  const KvDbObjectId middle = addClosed(KvDbHandle(), top);
  const KvDbObjectId leaf = addClosed(KvDbHandle(), middle);
  EXPECT_FALSE(leaf.isErasedOrOwnerErased());
  openTest(top, KvDb::openForWriting)->setErased(true);
  EXPECT_FALSE(leaf.objectErased());
  EXPECT_TRUE(leaf.isErasedOrOwnerErased());
  EXPECT_TRUE(middle.isErasedOrOwnerErased());
}

// The names the audit gives to records it has to make: the host's text 532 as the base when there
// is a host, else a fixed one.
TEST_F(ObjectIdRules, AuditGeneratedNamesTakeTheHostsBase) {
  RenamingHost host;
  const KvDbObjectId id = addClosed(KvDbHandle(0x2A));
  EXPECT_EQ(text(kvdbAuditGeneratedName(nullptr)), "$VZ_AUDIT_GENERATED");
  EXPECT_EQ(text(kvdbAuditGeneratedName(&host)), "$MADE");
  EXPECT_EQ(text(kvdbAuditGeneratedNameForId(id, &host)), "$MADE_(2A)");
  EXPECT_EQ(text(kvdbAuditGeneratedNameNumbered(7, nullptr)), "$VZ_AUDIT_GENERATED_7");
  EXPECT_EQ(text(kvdbAuditGeneratedNameNumbered(12, &host)), "$MADE_12");
}

}  // namespace kvdbobjectidrulestest
