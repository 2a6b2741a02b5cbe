#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "KvDbCopyProbe.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbDictionary.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectUndo.h"
#include "KvDbSubentPath.h"
#include "KvRuntimeInterfaces.h"
#include "KvTestSupport.h"

namespace kvdbobjectidentitytest {

namespace {

using Identity = KvDbCopyProbeTest;

class SwapReactor : public KvStaticRxObject<KvDbTransactionReactor> {
 public:
  void onIdentitiesSwapped(KvDbObject* object, KvDbObject* other, KvDbDatabase*) override {
    seen.push_back({object->id(), other->id()});
  }
  std::vector<std::pair<KvDbObjectId, KvDbObjectId>> seen;
};

// A graphics node of a model, noting each replacement by the probes' values (old, new).
class ReplacementNotices : public KvGsCache, public KvDbGsReplacementTarget {
 public:
  explicit ReplacementNotices(const void* model) : model_(model) {}
  const void* graphicsModel() const override { return model_; }
  void objectReplaced(const KvDbObject* oldObject, const KvDbObject* newObject) override {
    heard.push_back({valueOf(oldObject), valueOf(newObject)});
  }
  static int32_t valueOf(const KvDbObject* object) {
    const auto* probe = dynamic_cast<const KvDbCopyProbe*>(object);
    return probe ? probe->value() : -1;
  }
  std::vector<std::pair<int32_t, int32_t>> heard;

 private:
  const void* model_;
};

using Heard = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(Identity, ThePassedIdentityTakesTheGraphicsNodeToTheNewObject) {
  const int modelTag = 0;
  KvStaticRxObject<ReplacementNotices> node(&modelTag);
  const KvDbObjectId id = addProbe(1);
  const KvSmartPtr<KvDbCopyProbe> giver = openProbe(id, KvDb::openForWriting);
  giver->attachGsNode(&node);
  const KvSmartPtr<KvDbCopyProbe> taker = KvDbCopyProbe::create(2);
  giver->passIdentityTo(taker.get(), false, false);
  EXPECT_EQ(giver->attachedGsNode(), nullptr);
  EXPECT_EQ(taker->attachedGsNode(), &node);
  EXPECT_EQ(node.heard, (Heard{{1, 2}}));
  taker->attachGsNode(nullptr);
}

TEST_F(Identity, SwappedObjectsExchangeNodesOfOneModelAndDropNodesOfTwo) {
  const int modelOne = 0, modelTwo = 0;
  struct Case {
    const char* what;
    const void* firstModel;  // null: the object has no node
    const void* secondModel;
    bool exchanged;  // else both nodes are gone
    Heard firstHeard, secondHeard;
  };
  const Case cases[] = {
      {"nodes of one model follow the ids", &modelOne, &modelOne, true, {}, {}},
      {"nodes of two models are told and dropped", &modelOne, &modelTwo, false, {{1, 2}}, {{2, 1}}},
      {"a lone node is told and dropped", &modelOne, nullptr, false, {{1, 2}}, {}},
      {"the other's lone node is told and dropped", nullptr, &modelTwo, false, {}, {{2, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId a = addProbe(1), b = addProbe(2);
    KvStaticRxObject<ReplacementNotices> firstNode(c.firstModel), secondNode(c.secondModel);
    const KvSmartPtr<KvDbCopyProbe> first = openProbe(a, KvDb::openForWriting);
    const KvSmartPtr<KvDbCopyProbe> second = openProbe(b, KvDb::openForWriting);
    if (c.firstModel) first->attachGsNode(&firstNode);
    if (c.secondModel) second->attachGsNode(&secondNode);
    first->swapIdentityWith(b, false, false);
    KvGsCache* expectFirst = c.exchanged ? static_cast<KvGsCache*>(&secondNode) : nullptr;
    KvGsCache* expectSecond = c.exchanged ? static_cast<KvGsCache*>(&firstNode) : nullptr;
    EXPECT_EQ(first->attachedGsNode(), expectFirst);
    EXPECT_EQ(second->attachedGsNode(), expectSecond);
    EXPECT_EQ(firstNode.heard, c.firstHeard);
    EXPECT_EQ(secondNode.heard, c.secondHeard);
    first->attachGsNode(nullptr);
    second->attachGsNode(nullptr);
  }
}

TEST_F(Identity, PassingTheIdentityMovesIdOwnerAndReactorsAndMarksTheGiverNew) {
  const KvDbObjectId dictionary = addDictionary();
  const KvDbObjectId id =
      openDictionary(dictionary, KvDb::openForWriting)->store(u"A", KvDbCopyProbe::create(1).get());
  const KvDbObjectId child = addProbe(7, id);
  const KvDbObjectId watcher = addProbe(9);
  Log reactorLog;
  const KvSmartPtr<RecordingObjectReactor> transient(new RecordingObjectReactor(reactorLog, "t"),
                                                     kvAdopt);
  KvSmartPtr<KvDbCopyProbe> giver = openProbe(id, KvDb::openForWriting);
  giver->setChild(child);
  giver->attachPersistentReactor(watcher);
  giver->addTransientReactor(transient.get());
  giver->ensureExtensionDictionary();
  const KvDbObjectId extension = giver->extensionDictionaryId();

  const KvSmartPtr<KvDbCopyProbe> taker = KvDbCopyProbe::create(2);
  giver->passIdentityTo(taker.get(), false, true);

  EXPECT_FALSE(giver->hasId());
  EXPECT_TRUE(giver->testState0x200());
  EXPECT_TRUE(giver->persistentReactorIds().isEmpty());
  EXPECT_TRUE(giver->transientReactors().isEmpty());
  EXPECT_EQ(taker->id(), id);
  EXPECT_EQ(taker->ownerObjectId(), dictionary);
  EXPECT_EQ(taker->persistentReactorIds().length(), 2);  // the dictionary and the watcher
  EXPECT_TRUE(taker->hasPersistentReactor(watcher));
  EXPECT_EQ(taker->transientReactors().length(), 1);
  EXPECT_EQ(taker->extensionDictionaryId(), extension);
  // The giver's owned child lost its owner: the taker owns nothing.
  EXPECT_TRUE(child.stub()->owner().isNull());
  EXPECT_EQ(log, (Log{"passing 1", "hand-over hook 1"}));
  taker->removeTransientReactor(transient.get());  // its log goes before the database
  giver = nullptr;
  EXPECT_EQ(openProbe(id)->value(), 2);
  EXPECT_EQ(openDictionary(dictionary, KvDb::openForReading)->idFor(u"A"), id);
}

TEST_F(Identity, TheTakerKeepsItsOwnDataUnlessAskedAndPointsItsOwnedObjectsAtItself) {
  const KvDbObjectId id = addProbe(1);
  KvSmartPtr<KvDbCopyProbe> giver = openProbe(id, KvDb::openForWriting);
  giver->ensureExtensionDictionary();
  const KvDbObjectId orphan = addProbe(5);
  const KvSmartPtr<KvDbCopyProbe> taker = KvDbCopyProbe::create(2);
  taker->setChild(orphan);
  giver->passIdentityTo(taker.get(), false, false);
  EXPECT_TRUE(taker->extensionDictionaryId().isNull());
  EXPECT_EQ(orphan.stub()->owner(), id);
}

TEST_F(Identity, PassingIsRefusedForBadPartners) {
  const KvDbObjectId id = addProbe(1);
  const KvDbObjectId other = addProbe(2);
  KvSmartPtr<KvDbCopyProbe> resident = openProbe(id, KvDb::openForWriting);
  KvSmartPtr<KvDbCopyProbe> residentToo = openProbe(other, KvDb::openForWriting);
  const KvSmartPtr<KvDbCopyProbe> loose = KvDbCopyProbe::create(3);
  const KvSmartPtr<KvDbCopyProbe> looseToo = KvDbCopyProbe::create(4);
  struct Case {
    const char* what;
    KvDbCopyProbe* giver;
    KvDbCopyProbe* taker;
    KvResult expected;
  };
  const Case cases[] = {
      {"giver without id", loose.get(), looseToo.get(), eIllegalReplacement},
      {"taker with id", resident.get(), residentToo.get(), eIllegalReplacement},
      {"no taker", resident.get(), nullptr, eNullObjectPointer},
  };
  for (const Case& c : cases)
    EXPECT_EQ(errorRaisedBy([&] { c.giver->passIdentityTo(c.taker, false, false); }), c.expected)
        << c.what;
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(resident->id(), id);
}

TEST_F(Identity, HandOverToTakesAnErasedObjectsPlaceAndRunsBothSidesHooks) {
  const KvDbObjectId id = addProbe(1);
  database->startUndoStep();  // kept by undo, the erased object stays in memory
  ASSERT_EQ(openProbe(id, KvDb::openForWriting)->setErased(true), eOk);
  const KvSmartPtr<KvDbCopyProbe> taker = KvDbCopyProbe::create(2);
  taker->handOverTo(id);
  EXPECT_EQ(taker->id(), id);
  EXPECT_TRUE(id.objectErased());
  EXPECT_EQ(log, (Log{"taking 2", "passing 1", "hand-over hook 1"}));
  // A resident taker cannot take another identity.
  EXPECT_EQ(errorRaisedBy([&] { taker->handOverTo(addProbe(3)); }), eIllegalReplacement);
}

TEST_F(Identity, UndoingAHandOverGivesTheIdBackToTheOriginalData) {
  const KvDbObjectId dictionary = addDictionary();
  const KvDbObjectId id =
      openDictionary(dictionary, KvDb::openForWriting)->store(u"A", KvDbCopyProbe::create(1).get());
  const KvDbObjectId child = addProbe(7, id);
  openProbe(id, KvDb::openForWriting)->setChild(child);
  database->startUndoStep();
  {
    const KvSmartPtr<KvDbCopyProbe> taker = KvDbCopyProbe::create(2);
    openProbe(id, KvDb::openForWriting)->passIdentityTo(taker.get(), false, false);
  }
  ASSERT_EQ(openProbe(id)->value(), 2);
  ASSERT_TRUE(child.stub()->owner().isNull());

  database->undo();
  const KvSmartPtr<KvDbCopyProbe> back = openProbe(id);
  EXPECT_EQ(back->value(), 1);
  EXPECT_EQ(back->child(), child);
  EXPECT_EQ(back->ownerObjectId(), dictionary);
  EXPECT_EQ(child.stub()->owner(), id);
}

// A record of changed context data has the object read its context data again when undone.
TEST_F(Identity, AContextDataRecordIsUndoneByReadingTheContextDataAgain) {
  KvDbCopyProbe::withContexts = true;
  // As when a save is taken back, closing the probe keeps what its context data manager read.
  KvDbDatabaseImpl::of(database.get())->revertingAfterSave_ = true;
  const KvDbObjectId id = addProbe(1);
  openProbe(id, KvDb::openForWriting)->ensureExtensionDictionary();
  const KvDbObjectId extension = openProbe(id)->extensionDictionaryId();
  const KvDbObjectId entry = openDictionary(extension, KvDb::openForWriting)
                                 ->store(kvdbContextDataManagerKey, KvDbCopyProbe::create(9).get());
  database->startUndoStep();
  {
    const KvSmartPtr<KvDbCopyProbe> probe = openProbe(id, KvDb::openForWriting);
    probe->setValue(2);
    kvdbRecordContextDataUndo(probe.get());
  }
  ASSERT_TRUE(KvDbObjectImpl::of(openProbe(id).get())->contextDataManager()->dictionaryId().isNull());
  database->undo();
  KvDbDatabaseImpl::of(database.get())->revertingAfterSave_ = false;
  const KvSmartPtr<KvDbCopyProbe> back = openProbe(id);
  EXPECT_EQ(KvDbObjectImpl::of(back.get())->contextDataManager()->dictionaryId(), entry);
}

// A hand-over after the object's state was already recorded in the step is recorded too: undone,
// the id belongs to an object of the giver's class with the data from before the step again,
// not to the taker with the giver's data read into it.
TEST_F(Identity, AHandOverAfterAChangeInTheSameStepIsUndoneToTheGiversClass) {
  const KvDbObjectId dictionary = addDictionary();
  const KvDbObjectId id =
      openDictionary(dictionary, KvDb::openForWriting)->store(u"A", KvDbCopyProbe::create(1).get());
  database->startUndoStep();
  openProbe(id, KvDb::openForWriting)->setValue(5);
  {
    const KvSmartPtr<KvDbTestObject> taker = KvDbTestObject::create();
    openProbe(id, KvDb::openForWriting)->passIdentityTo(taker.get(), false, false);
  }
  ASSERT_NE(dynamic_cast<KvDbTestObject*>(id.openOrThrow().get()), nullptr);

  database->undo();
  const KvDbObjectPtr back = id.openOrThrow();
  const KvDbCopyProbe* probe = dynamic_cast<const KvDbCopyProbe*>(back.get());
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->value(), 1);
  EXPECT_EQ(back->ownerObjectId(), dictionary);
}

// The same within one opening, as a save's conversion changes an object and then replaces it: the
// hand-over is a record of its own, taken back before the record of the change.
TEST_F(Identity, AHandOverInTheOpeningThatChangedTheObjectIsUndoneToTheGiversClass) {
  const KvDbObjectId dictionary = addDictionary();
  const KvDbObjectId id =
      openDictionary(dictionary, KvDb::openForWriting)->store(u"A", KvDbCopyProbe::create(1).get());
  database->startUndoStep();
  {
    const KvSmartPtr<KvDbCopyProbe> giver = openProbe(id, KvDb::openForWriting);
    giver->setValue(5);
    const KvSmartPtr<KvDbTestObject> taker = KvDbTestObject::create();
    giver->passIdentityTo(taker.get(), false, false);
  }
  ASSERT_NE(dynamic_cast<KvDbTestObject*>(id.openOrThrow().get()), nullptr);

  database->undo();
  const KvDbObjectPtr back = id.openOrThrow();
  const KvDbCopyProbe* probe = dynamic_cast<const KvDbCopyProbe*>(back.get());
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->value(), 1);
  EXPECT_EQ(back->ownerObjectId(), dictionary);
}

TEST_F(Identity, SwappingExchangesIdsAndOwnedObjectsNameTheirNewOwner) {
  const KvDbObjectId dictionary = addDictionary();
  KvDbObjectId a, b;
  {
    KvDbDictionaryPtr d = openDictionary(dictionary, KvDb::openForWriting);
    a = d->store(u"A", KvDbCopyProbe::create(1).get());
    b = d->store(u"B", KvDbCopyProbe::create(2).get());
  }
  const KvDbObjectId childOfA = addProbe(11, a), childOfB = addProbe(12, b);
  openProbe(a, KvDb::openForWriting)->setChild(childOfA);
  openProbe(b, KvDb::openForWriting)->setChild(childOfB);
  database->startUndoStep();
  ASSERT_EQ(openProbe(b, KvDb::openForWriting)->setErased(true), eOk);
  KvSmartPtr<KvDbCopyProbe> first = openProbe(a, KvDb::openForWriting);
  first->ensureExtensionDictionary();
  const KvDbObjectId extension = first->extensionDictionaryId();

  first->swapIdentityWith(b, false, true);
  EXPECT_EQ(first->id(), b);
  EXPECT_TRUE(first->extensionDictionaryId().isNull());  // the other object had none
  first = nullptr;
  EXPECT_EQ(openProbe(a)->value(), 2);
  EXPECT_EQ(openProbe(a)->extensionDictionaryId(), extension);
  EXPECT_EQ(openProbe(b)->value(), 1);
  // Each object keeps its erase state.
  EXPECT_TRUE(a.objectErased());
  EXPECT_FALSE(b.objectErased());
  EXPECT_EQ(childOfA.stub()->owner(), b);
  EXPECT_EQ(childOfB.stub()->owner(), a);
  EXPECT_EQ(log, (Log{"swap hook 1"}));
}

TEST_F(Identity, UndoingASwapSwapsBackAndTransactionsAreTold) {
  const KvDbObjectId a = addFamily(1), b = addFamily(10);
  const KvDbObjectId childOfA = openProbe(a)->child(), childOfB = openProbe(b)->child();
  SwapReactor reactor;
  database->addTransactionReactor(&reactor);
  database->startUndoStep();
  database->startTransaction();
  openProbe(a, KvDb::openForWriting)->swapIdentityWith(b, true, false);
  database->endTransaction();
  database->removeTransactionReactor(&reactor);
  ASSERT_EQ(reactor.seen.size(), 1u);
  EXPECT_EQ(reactor.seen[0].first, b);  // the calling object, after the swap
  EXPECT_EQ(reactor.seen[0].second, a);
  ASSERT_EQ(openProbe(a)->value(), 10);

  database->undo();
  EXPECT_EQ(openProbe(a)->value(), 1);
  EXPECT_EQ(openProbe(b)->value(), 10);
  EXPECT_EQ(childOfA.stub()->owner(), a);
  EXPECT_EQ(childOfB.stub()->owner(), b);
}

TEST_F(Identity, SwappingIsRefusedAcrossDatabasesAndWithoutIds) {
  const KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  const KvDbObjectId a = addProbe(1);
  const KvDbObjectId elsewhere = addProbe(2, KvDbObjectId(), other.get());
  const KvSmartPtr<KvDbCopyProbe> loose = KvDbCopyProbe::create(3);
  KvSmartPtr<KvDbCopyProbe> resident = openProbe(a, KvDb::openForWriting);
  EXPECT_EQ(errorRaisedBy([&] { resident->swapIdentityWith(elsewhere, false, false); }),
            eWrongDatabase);
  EXPECT_EQ(errorRaisedBy([&] { resident->swapIdentityWith(KvDbObjectId(), false, false); }),
            eNoDatabase);
  EXPECT_EQ(errorRaisedBy([&] { loose->swapIdentityWith(a, false, false); }), eNoDatabase);
  EXPECT_EQ(resident->id(), a);
}

TEST_F(Identity, AReplacementForSaveTakesTheIdentityAndTheConversionGoesOnWithIt) {
  const KvDbObjectId owner = addDictionary();
  const KvDbObjectId id =
      openDictionary(owner, KvDb::openForWriting)->store(u"A", KvDbCopyProbe::create(1).get());
  KvDbObjectId extension;
  {
    KvSmartPtr<KvDbCopyProbe> original = openProbe(id, KvDb::openForWriting);
    original->ensureExtensionDictionary();
    extension = original->extensionDictionaryId();
    KvDbCopyProbe::replacementValue = 50;
    KvDbObjectImpl::of(original.get())->downgradeForSave(original.get(), 0, KvDb::kDwgAC1015);
    KvDbCopyProbe::replacementValue = 0;
    EXPECT_FALSE(original->hasId());
  }
  const KvSmartPtr<KvDbCopyProbe> saved = openProbe(id);
  EXPECT_EQ(saved->value(), 50);
  EXPECT_EQ(saved->ownerObjectId(), owner);
  EXPECT_EQ(saved->extensionDictionaryId(), extension);  // kept with the data
  EXPECT_TRUE(id.stub()->hasFlag(KvDbStubFlags::kConvertedForSave));
  // Once per save: a second run leaves the replacement in place.
  KvDbCopyProbe::replacementValue = 60;
  KvSmartPtr<KvDbCopyProbe> again = openProbe(id, KvDb::openForWriting);
  KvDbObjectImpl::of(again.get())->downgradeForSave(again.get(), 0, KvDb::kDwgAC1015);
  EXPECT_EQ(again->value(), 50);
  EXPECT_EQ(again->id(), id);
}

}  // namespace

}  // namespace kvdbobjectidentitytest
