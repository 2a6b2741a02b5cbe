#include "KvDbAuditTestDrawing.h"

namespace kvdbobjectaudittest {

namespace {

class ObjectAudit : public KvDbAuditTestDrawing {
 protected:
  static std::string describe(KvDbObjectId id) {
    return std::string(
        kvdbObjectDescription(id.openOrThrow(KvDb::openForReading, true).get()).toAnsi());
  }
  // Audits the object as the audit pass does: open for write when fixing.
  static void audit(KvDbRecordingAudit& info, KvDbObjectId id, bool fixing) {
    info.setFixErrors(fixing);
    id.openOrThrow(fixing ? KvDb::openForWriting : KvDb::openForReading)->auditObject(info);
  }
};

TEST_F(ObjectAudit, ExtensionDictionaryMustBeAnOwnDictionary) {
  const KvDbObjectId plain = database->addObject(KvDbTestObject::create().get());
  const KvDbObjectId good = addDictionary();
  struct {
    const char* what;
    KvDbObjectId dictionary;
    bool refused;
  } const cases[] = {
      {"the root dictionary", ids().namedObjectsDictionary, true},
      {"an object that is no dictionary", plain, true},
      {"a dictionary", good, false},
  };
  for (const bool fixing : {false, true}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(k.what) + (fixing ? " fixing" : ""));
      const KvDbObjectId o = database->addObject(KvDbTestObject::create().get());
      KvDbObjectImpl::of(o.openOrThrow().get())->setExtensionDictionary(k.dictionary);
      KvDbRecordingAudit info;
      audit(info, o, fixing);
      const KvDbObjectId after = KvDbObjectImpl::of(o.openOrThrow().get())->extensionDictionary();
      if (!k.refused) {
        EXPECT_TRUE(info.errors.empty());
        EXPECT_EQ(after, k.dictionary);
        continue;
      }
      EXPECT_EQ(info.errors,
                std::vector<std::string>{describe(o) + "|Extension dictionary Id " +
                                         describe(k.dictionary) + "|Invalid|Set to Null"});
      EXPECT_EQ(info.numErrors(), 1);
      EXPECT_EQ(info.numFixes(), fixing ? 1 : 0);
      EXPECT_EQ(after, fixing ? KvDbObjectId() : k.dictionary);
    }
  }
}

TEST_F(ObjectAudit, ReactorsWithoutObjectGoAndLiveOnesStay) {
  const KvDbObjectId gone = database->getObjectIdByHandle(KvDbHandle(0x7777), true);
  const KvDbObjectId live = database->addObject(KvDbTestObject::create().get());
  // Erased with an undo filer in place, the object is kept: the reactor still opens.
  database->startUndoStep();
  const KvDbObjectId erased = database->addObject(KvDbTestObject::create().get());
  ASSERT_EQ(erased.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  for (const bool fixing : {false, true}) {
    SCOPED_TRACE(fixing ? "fixing" : "not fixing");
    const KvDbObjectId o = database->addObject(KvDbTestObject::create().get());
    {
      KvDbObjectPtr open = o.openOrThrow(KvDb::openForWriting);
      open->attachPersistentReactor(gone);
      open->attachPersistentReactor(live);
      open->attachPersistentReactor(erased);
    }
    KvDbRecordingAudit info;
    audit(info, o, fixing);
    EXPECT_EQ(info.errors, std::vector<std::string>{describe(o) + "|Reactor Id " +
                                                    std::string(gone.handleText().toAnsi()) +
                                                    "|Invalid|Removed"});
    const KvArray<KvDbObjectId> left = o.openOrThrow()->persistentReactorIds();
    EXPECT_EQ(left.length(), fixing ? 2 : 3);
    EXPECT_TRUE(left.contains(live));
    EXPECT_TRUE(left.contains(erased));
  }
}

TEST_F(ObjectAudit, CleanAuditWithFixingLeavesTheObjectUnmodified) {
  const KvDbObjectId o = database->addObject(KvDbTestObject::create().get());
  KvDbRecordingAudit info;
  info.setFixErrors(true);
  KvDbObjectPtr open = o.openOrThrow(KvDb::openForWriting);
  KvDbObjectImpl::of(open.get())->setModified(false);
  open->auditObject(info);
  EXPECT_TRUE(info.errors.empty());
  EXPECT_FALSE(KvDbObjectImpl::of(open.get())->hasState(KvDbObjectState::kModified));
}

TEST_F(ObjectAudit, ExtensionDictionaryOwnedElsewhereIsGivenBackToItsObject) {
  for (const bool withInfo : {true, false}) {
    SCOPED_TRACE(withInfo ? "with audit information" : "host warning");
    const KvDbObjectId o = database->addObject(KvDbTestObject::create().get());
    const KvDbObjectId other = database->addObject(KvDbTestObject::create().get());
    const KvDbObjectId dictionary = addDictionary();
    dictionary.openOrThrow(KvDb::openForWriting)->assignOwnerId(other);
    KvDbObjectImpl::of(o.openOrThrow().get())->setExtensionDictionary(dictionary);
    host.warnings.clear();
    KvDbRecordingAudit info;
    const KvDbObjectPtr open = o.openOrThrow(KvDb::openForWriting);
    {
      const KvSmartPtr<KvDbDictionary> repaired = KvDbObjectImpl::of(open.get())
          ->openXDictRepairingOwner(open.get(), withInfo ? &info : nullptr);
      ASSERT_NE(repaired.get(), nullptr);
      EXPECT_EQ(repaired->id(), dictionary);
      EXPECT_TRUE(repaired->isOpenForWrite());
      EXPECT_EQ(repaired->ownerObjectId(), o);
    }
    if (withInfo) {
      EXPECT_EQ(info.errors,
                std::vector<std::string>{describe(o) + "|Owner Id " +
                                         std::string(other.handleText().toAnsi()) +
                                         "|Invalid|Set to " + std::string(o.handleText().toAnsi())});
      EXPECT_EQ(info.countedErrors(), 1);
      EXPECT_EQ(info.numFixes(), 1);
      EXPECT_TRUE(host.warnings.empty());
    } else {
      EXPECT_EQ(host.warnings.size(), 1u);
    }
    // A dictionary that is the object's own is opened without a report.
    KvDbRecordingAudit again;
    EXPECT_NE(KvDbObjectImpl::of(open.get())->openXDictRepairingOwner(open.get(), &again).get(),
              nullptr);
    EXPECT_TRUE(again.errors.empty());
    EXPECT_EQ(again.countedErrors(), 0);
  }
}

TEST_F(ObjectAudit, CountedErrorsLeaveOutTheDiscountedOnes) {
  KvDbRecordingAudit info;
  info.addErrorsFound(5);
  info.addErrorsNotCounted(2);
  EXPECT_EQ(info.countedErrors(), 3);
}

}  // namespace

}  // namespace kvdbobjectaudittest
