// The long transaction's work set: what may join it and with which flags, the temporary layer of
// the edited reference, the iterator's filters, and that its state reaches undo filers only.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "KvApLongTransactionManagerImpl.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbEntity.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayoutTestSupport.h"
#include "KvDbLongTransaction.h"
#include "KvDbObjectImpl.h"
#include "KvDbProxyEntity.h"
#include "KvDbSortentsTable.h"
#include "KvDbSymbolTable.h"
#include "KvDbUndoXlateFiler.h"
#include "KvError.h"
#include "KvIdFiler.h"
#include "KvRxEvent.h"
#include "KvTestSupport.h"

namespace kvdblongtransactiontest {

namespace {

// Counts the references written, as a filer of the given kind.
class CountingFiler : public KvStaticRxObject<KvIdFiler> {
 public:
  CountingFiler(KvDb::FilerKind kind, KvDbDatabase* database) : kind_(kind), database_(database) {}
  KvDb::FilerKind filerKind() const override { return kind_; }
  KvDbDatabase* database() const override { return database_; }
  KvDb::DwgVersion dwgVersion(int32_t* maintenance = nullptr) const override {
    if (maintenance) *maintenance = 0;
    return KvDb::kDwgAC1032;
  }
  void writeSoftPointerRef(const KvDbObjectId& id) override { ids.push_back(id); }
  std::vector<KvDbObjectId> ids;

 private:
  KvDb::FilerKind kind_;
  KvDbDatabase* database_;
};

// A class for the test entities that copies can make.
KvRxClass* gEntityClass = nullptr;

KvRxObjectPtr newTestEntity() {
  const KvSmartPtr<KvDbTestEntity> entity = KvDbTestEntity::create();
  entity->ownClass = gEntityClass;
  return entity;
}

class LongTransaction : public KvDbLayoutTest {
 protected:
  void SetUp() override {
    KvDbLayoutTest::SetUp();
    KvRxClassDescription d;
    d.name = KvString(u"KvLongTransactionTestEntity");
    d.parent = KvDbEntity::staticClass();
    d.constructor = &newTestEntity;
    kvrxRegisterClassInto(gEntityClass, d);
    const auto edited = KvDbBlockTableRecord::createInstance();
    edited->putName(KvString(u"EDITED"));
    editedBlock = blocks(KvDb::openForWriting)->addRecord(edited.get());
    const KvSmartPtr<KvDbLongTransaction> transaction = KvDbLongTransaction::createInstance();
    id = database->addObject(transaction.get());
    transaction->putWorkSetBlockId(modelBlock());
    transaction->setEditedBlockId(editedBlock);
  }
  void TearDown() override {
    database = nullptr;
    kvrxUnregisterClassFrom(gEntityClass);
    KvDbLayoutTest::TearDown();
  }
  KvDbObjectId addEntity(KvDbObjectId block) {
    const auto owner = KvDbBlockTableRecord::query(block.openOrThrow(KvDb::openForWriting).get());
    const KvRxObjectPtr made = newTestEntity();
    return owner->addEntity(static_cast<KvDbEntity*>(made.get()));
  }
  KvDbSymbolTablePtr blocks(KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbSymbolTable::cast(database->blockTableId().openOrThrow(mode).get());
  }
  KvDbSymbolTablePtr layers(KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbSymbolTable::cast(database->layerTableId().openOrThrow(mode).get());
  }
  KvDbLongTransactionPtr open(KvDb::OpenMode mode = KvDb::openForWriting) {
    return KvDbLongTransaction::cast(id.openOrThrow(mode).get());
  }
  // A first entry, so that the work set is not empty.
  KvDbObjectId seed() {
    const KvDbObjectId first = addEntity(modelBlock());
    open()->putWorkSetEntry(first, KvDbLongTransaction::kPrimaryEntry);
    return first;
  }
  KvDbObjectId addLayer(const KvChar* name) {
    const auto layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(name));
    return layers(KvDb::openForWriting)->addRecord(layer.get());
  }

  KvDbObjectId editedBlock;
  KvDbObjectId id;
};

TEST_F(LongTransaction, AddToWorkSetChecksInOrder) {
  EXPECT_EQ(open()->addToWorkSet(addEntity(modelBlock())), eNoActiveTransactions)
      << "an empty work set refuses even a valid entity";
  seed();
  const KvDbObjectId erased = addEntity(modelBlock());
  ASSERT_EQ(erased.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  const KvDbObjectId reference = addEntity(modelBlock());
  KvDbLongTransactionImpl::setEditedReference(open().get(), reference);
  const KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  other->createDefaultObjects(0);

  const struct {
    const char* what;
    KvDbObjectId id;
    KvResult result;
    uint8_t flags;
  } cases[] = {
      {"null", KvDbObjectId(), eNullObjectId, 0},
      {"other database", other->modelSpaceBlockId(), eWrongDatabase, 0},
      {"erased", erased, eWasErased, 0},
      {"edited reference", reference, eSelfReference, 0},
      {"not an entity", addLayer(u"L"), eNotAnEntity, 0},
      {"other owner", addEntity(paperBlock()), eInvalidOwnerObject, 0},
      {"in the destination", addEntity(modelBlock()), eOk, 0x09},
      {"in the edited block", addEntity(editedBlock), eOk, 0x0D},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = open(KvDb::openForReading)->workSetSize();
    EXPECT_EQ(open()->addToWorkSet(c.id), c.result);
    if (c.result == eOk)
      EXPECT_EQ(open(KvDb::openForReading)->workSetFlags(c.id), c.flags);
    else
      EXPECT_EQ(open(KvDb::openForReading)->workSetSize(), before) << "a refusal changes nothing";
  }
  EXPECT_EQ(
      errorRaisedBy([&] { open(KvDb::openForReading)->addToWorkSet(addEntity(modelBlock())); }),
      eNotOpenForWrite);
}

// An entity that is still new when it joins carries the mark of it; an erased entry is not
// counted as in the set unless asked.
TEST_F(LongTransaction, ANewEntityJoinsMarkedNewAndErasedEntriesAreOnlyFoundWhenAsked) {
  seed();
  const KvDbObjectId entity = addEntity(modelBlock());
  {
    const KvDbObjectPtr held = entity.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(held.get())->setState(KvDbObjectState::kNew);
    ASSERT_EQ(open()->addToWorkSet(entity), eOk);
  }
  EXPECT_EQ(open(KvDb::openForReading)->workSetFlags(entity), 0x49);
  ASSERT_EQ(entity.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  EXPECT_FALSE(open(KvDb::openForReading)->workSetHas(entity));
  EXPECT_TRUE(open(KvDb::openForReading)->workSetHas(entity, true));
}

// Tells the work set which block an entity of the test class inserts.
class InsertsBlock : public KvStaticRxObject<KvDbBaseBlockRefPE> {
 public:
  KvDbObjectId blockRecordId(const KvRxObject*) const override { return block; }
  KvGeMatrix3d blockTransform(const KvRxObject*) const override { return KvGeMatrix3d(); }
  KvSmartPtr<KvRxIterator> newAttributeIterator(const KvRxObject*, bool) const override {
    return nullptr;
  }
  bool isAttribute(const KvRxObject*) const override { return false; }
  bool trueQuery(const KvRxObject*) const override { return true; }
  bool isMInsert(const KvRxObject*) const override { return false; }
  bool isPlainInsert(const KvRxObject* object) const override { return object != nullptr; }
  bool falseQuery(const KvRxObject*) const override { return false; }
  KvDbObjectId block;
};

// A reference that inserts the edited block cannot join the edit of that block; one that inserts
// another block can.
TEST_F(LongTransaction, AReferenceToTheEditedBlockIsRefused) {
  seed();
  const auto other = KvDbBlockTableRecord::createInstance();
  other->putName(KvString(u"OTHER"));
  const KvDbObjectId otherBlock = blocks(KvDb::openForWriting)->addRecord(other.get());
  InsertsBlock inserts;
  gEntityClass->addExtension(KvDbBaseBlockRefPE::staticClass(), &inserts);
  const struct {
    const char* what;
    KvDbObjectId inserted;
    KvResult result;
  } cases[] = {
      {"the edited block", editedBlock, eSelfReference},
      {"another block", otherBlock, eOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    inserts.block = c.inserted;
    const KvDbObjectId reference = addEntity(modelBlock());
    EXPECT_EQ(open()->addToWorkSet(reference), c.result);
    EXPECT_EQ(open(KvDb::openForReading)->workSetHas(reference), c.result == eOk);
  }
  gEntityClass->removeExtension(KvDbBaseBlockRefPE::staticClass());
}

TEST_F(LongTransaction, AddingARemovedEntryTakesTheMarkOffIt) {
  seed();
  const KvDbObjectId entity = addEntity(modelBlock());
  ASSERT_EQ(open()->addToWorkSet(entity), eOk);
  open()->removeFromWorkSet(entity);
  EXPECT_FALSE(open(KvDb::openForReading)->workSetHas(entity));
  EXPECT_TRUE(open(KvDb::openForReading)->workSetHas(entity, true));
  ASSERT_EQ(open()->addToWorkSet(entity), eOk);
  EXPECT_TRUE(open(KvDb::openForReading)->workSetHas(entity));
  EXPECT_EQ(open(KvDb::openForReading)->workSetFlags(entity), 0x09);
}

TEST_F(LongTransaction, TheEditedReferenceMovesToTheNextFreeRefEditLayerAndBack) {
  addLayer(u"0-RefEdit0");
  const KvDbObjectId reference = addEntity(modelBlock());
  const KvDbObjectId zero = layers()->fetchRecordId(KvString(u"0"));
  KvDbLongTransactionImpl::setEditedReference(open().get(), reference);
  const KvDbObjectId temporary = layers()->fetchRecordId(KvString(u"0-RefEdit1"));
  ASSERT_FALSE(temporary.isNull());
  EXPECT_TRUE(KvDbLayerTableRecord::cast(temporary.openOrThrow().get())->isLocked());
  EXPECT_EQ(KvDbEntity::cast(reference.openOrThrow().get())->layerObjectId(), temporary);
  EXPECT_EQ(open(KvDb::openForReading)->previousLayerId(), zero);

  KvDbLongTransactionImpl::restoreEditedReference(open().get());
  EXPECT_EQ(KvDbEntity::cast(reference.openOrThrow().get())->layerObjectId(), zero);
  EXPECT_TRUE(temporary.objectErased());
}

// The sources of the primary copies hide while the edit runs; showing the originals again passes
// over those whose copies are marked as not hidden.
TEST_F(LongTransaction, TheEditHidesTheSourcesOfPrimaryCopiesAndShowsThemAgain) {
  const struct {
    const char* what;
    uint8_t copyFlags;
    int16_t duringEdit, afterShow;
  } cases[] = {
      {"primary copy", KvDbLongTransaction::kPrimaryEntry, 1, 0},
      {"copy taken along", 0x00, 0, 0},
      {"source not hidden", 0x21, 1, 1},
  };
  const KvSmartPtr<KvDbIdMappingImpl> map = KvRxObjectImpl<KvDbIdMappingImpl>::createObject();
  map->setSourceDatabase(database.get());
  std::vector<KvDbObjectId> sources;
  for (const auto& c : cases) {
    sources.push_back(addEntity(editedBlock));
    const KvDbObjectId copy = addEntity(modelBlock());
    map->record(KvDbCloneIdPair{sources.back(), copy, true});
    open()->putWorkSetEntry(copy, c.copyFlags);
  }
  open()->setIdMap(KvDbIdMappingPtr(map.get()));
  const auto visibilityOf = [](KvDbObjectId id) {
    return KvDbEntity::cast(id.openOrThrow().get())->fetchVisibility();
  };
  KvDbLongTransactionImpl::setEditedReference(open().get(), addEntity(modelBlock()));
  for (size_t i = 0; i < sources.size(); ++i)
    EXPECT_EQ(visibilityOf(sources[i]), cases[i].duringEdit) << cases[i].what;
  KvDbLongTransactionImpl::showOriginals(open().get());
  for (size_t i = 0; i < sources.size(); ++i)
    EXPECT_EQ(visibilityOf(sources[i]), cases[i].afterShow) << cases[i].what;
}

TEST_F(LongTransaction, AReferenceThatCannotBeLoadedLeavesNoPreviousLayer) {
  const KvDbObjectId reference = addEntity(modelBlock());
  KvDbLongTransactionImpl::setEditedReference(open().get(), reference);
  ASSERT_FALSE(open(KvDb::openForReading)->previousLayerId().isNull());
  const KvDbObjectId ghost = database->getObjectIdByHandle(KvDbHandle(0xFFFF1), true);
  ASSERT_FALSE(ghost.canLoad());
  const size_t entriesBefore = open(KvDb::openForReading)->workSetSize();
  KvDbLongTransactionImpl::setEditedReference(open().get(), ghost);
  EXPECT_EQ(open(KvDb::openForReading)->editedReferenceId(), ghost);
  EXPECT_TRUE(open(KvDb::openForReading)->previousLayerId().isNull());
  EXPECT_EQ(open(KvDb::openForReading)->workSetSize(), entriesBefore);
}

TEST_F(LongTransaction, TheIteratorSkipsRemovedAndSecondaryEntriesUnlessAsked) {
  const KvDbObjectId primary = addEntity(modelBlock());
  const KvDbObjectId secondary = addEntity(modelBlock());
  const KvDbObjectId removed = addEntity(modelBlock());
  {
    const KvDbLongTransactionPtr t = open();
    t->putWorkSetEntry(primary, KvDbLongTransaction::kPrimaryEntry);
    t->putWorkSetEntry(secondary, 0);
    t->putWorkSetEntry(removed,
                       KvDbLongTransaction::kPrimaryEntry | KvDbLongTransaction::kRemovedEntry);
  }
  const struct {
    bool removed, notPrimary;
    std::vector<KvDbObjectId> expected;
  } cases[] = {
      {false, false, {primary}},
      {true, false, {primary, removed}},
      {false, true, {primary, secondary}},
      {true, true, {primary, secondary, removed}},
  };
  for (const auto& c : cases) {
    std::vector<KvDbObjectId> seen;
    const auto it = open(KvDb::openForReading)->newWorkSetIterator(c.removed, c.notPrimary);
    auto* own = static_cast<KvDbLongTransWorkSetIteratorImpl*>(it.get());
    for (; !it->done(); it->step()) {
      seen.push_back(it->objectId());
      EXPECT_EQ(own->currentIsRemoved(), it->objectId() == removed);
      EXPECT_EQ(own->currentIsPrimary(), it->objectId() != secondary);
      EXPECT_FALSE(own->currentIsErased());
    }
    std::vector<KvDbObjectId> expected = c.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected) << c.removed << c.notPrimary;
    EXPECT_TRUE(it->objectId().isNull());
  }
}

TEST_F(LongTransaction, OnlyUndoFilersGetTheEditsFields) {
  const KvDbObjectId entity = seed();
  const KvDbLongTransactionPtr t = open(KvDb::openForReading);
  CountingFiler file(KvDb::kFileFiler, database.get());
  t->writeDwgFields(file);
  CountingFiler undo(KvDb::kUndoFiler, database.get());
  t->writeDwgFields(undo);
  // The undo form adds the entry, the edited block, the destination, the edited reference and
  // the previous layer.
  EXPECT_EQ(undo.ids.size(), file.ids.size() + 5);
  EXPECT_NE(std::find(undo.ids.begin(), undo.ids.end(), entity), undo.ids.end());
  EXPECT_EQ(std::find(file.ids.begin(), file.ids.end(), entity), file.ids.end());
}

// A memory filer of the undo kind.
class UndoKindFiler : public KvDbUndoXlateFiler {
 public:
  using KvDbUndoXlateFiler::KvDbUndoXlateFiler;
  KvDb::FilerKind filerKind() const override { return KvDb::kUndoFiler; }
};

TEST_F(LongTransaction, AnUndoFilerCarriesTheWholeEditBack) {
  const KvDbObjectId a = addEntity(modelBlock()), b = addEntity(modelBlock());
  const KvDbObjectId reference = addEntity(modelBlock());
  {
    const KvDbLongTransactionPtr t = open();
    t->putWorkSetEntry(a, 0x01);
    t->putWorkSetEntry(b, 0x0B);
    t->setKind(KvDbLongTransaction::kXrefDatabase);
  }
  KvDbLongTransactionImpl::setEditedReference(open().get(), reference);
  const KvDbObjectId layer = open(KvDb::openForReading)->previousLayerId();
  ASSERT_FALSE(layer.isNull());
  KvStaticRxObject<UndoKindFiler> filer(database.get());
  open(KvDb::openForReading)->writeDwgFields(filer);

  const KvSmartPtr<KvDbLongTransaction> back = KvDbLongTransaction::createInstance();
  database->addObject(back.get());
  const KvDbObjectId stale = addEntity(modelBlock());
  back->putWorkSetEntry(stale, 0x01);
  filer.seek(0, KvDb::kSeekFromStart);
  back->readDwgFields(filer);
  EXPECT_EQ(back->workSetSize(), 2u);
  EXPECT_FALSE(back->workSetHas(stale, true)) << "reading starts from an empty work set";
  EXPECT_EQ(back->workSetFlags(a), 0x01);
  EXPECT_EQ(back->workSetFlags(b), 0x0B);
  EXPECT_EQ(back->editedBlockId(), editedBlock);
  EXPECT_EQ(back->workSetBlockId(), modelBlock());
  EXPECT_EQ(back->editedReferenceId(), reference);
  EXPECT_EQ(back->previousLayerId(), layer);
  EXPECT_EQ(back->kind(), KvDbLongTransaction::kXrefDatabase);
}

TEST_F(LongTransaction, EraseWorkSetModes) {
  // Per entry: its flags, and whether mode false and mode true erase it.
  const struct {
    const char* what;
    uint8_t flags;
    bool erasedInModeFalse, erasedInModeTrue;
  } entries[] = {
      {"primary", 0x01, true, true},
      {"removed", 0x03, false, true},
      {"added by the caller", 0x09, true, false},
      {"added new", 0x49, true, true},
      {"added new, removed since", 0x4B, false, false},
      {"taken along", 0x00, true, true},
  };
  for (const bool mode : {false, true}) {
    std::vector<KvDbObjectId> ids;
    {
      const KvDbLongTransactionPtr t = open();
      for (const auto& e : entries) {
        ids.push_back(addEntity(modelBlock()));
        t->putWorkSetEntry(ids.back(), e.flags);
      }
    }
    KvDbLongTransactionImpl::eraseWorkSet(open().get(), mode);
    for (size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE(entries[i].what);
      EXPECT_EQ(ids[i].objectErased(),
                mode ? entries[i].erasedInModeTrue : entries[i].erasedInModeFalse)
          << "mode " << mode;
    }
    // The next mode starts from a work set of its own entries only.
    for (const KvDbObjectId& id : ids)
      if (!id.objectErased()) id.openOrThrow(KvDb::openForWriting)->setErased(true);
  }
}

// What joins the work set with an entity added to it: the objects it depends on when it lies in
// the destination (its layer, taken along with flags 0), none when the edited block owns it; and
// an entity taken back after it was removed takes the mark off its owned objects, down the
// whole owned tree.
TEST_F(LongTransaction, AddingAnEntityBringsWhatItDependsOnAndTakesBackWhatItOwns) {
  seed();
  const KvDbObjectId layer = layers()->fetchRecordId(KvString(u"0"));
  const struct {
    const char* what;
    bool inEditedBlock;
    bool layerJoins;
  } cases[] = {{"in the destination", false, true}, {"in the edited block", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (open(KvDb::openForReading)->workSetHas(layer, true)) {
      // A fresh transaction, so that the layer's entry of an earlier case does not count.
      const KvSmartPtr<KvDbLongTransaction> fresh = KvDbLongTransaction::createInstance();
      id = database->addObject(fresh.get());
      fresh->putWorkSetBlockId(modelBlock());
      fresh->setEditedBlockId(editedBlock);
      seed();
    }
    const KvDbObjectId entity = addEntity(c.inEditedBlock ? editedBlock : modelBlock());
    ASSERT_EQ(KvDbEntity::cast(entity.openOrThrow().get())->layerObjectId(), layer);
    ASSERT_EQ(open()->addToWorkSet(entity), eOk);
    EXPECT_EQ(open(KvDb::openForReading)->workSetHas(layer, true), c.layerJoins);
    if (c.layerJoins) EXPECT_EQ(open(KvDb::openForReading)->workSetFlags(layer), 0);
  }

  // An entity owning a dictionary that owns an entry, all three marked removed.
  const KvDbObjectId entity = addEntity(modelBlock());
  KvDbObjectId dictionary, entry;
  {
    const KvDbObjectPtr object = entity.openOrThrow(KvDb::openForWriting);
    object->ensureExtensionDictionary();
    dictionary = object->extensionDictionaryId();
    entry = KvDbDictionary::cast(dictionary.openOrThrow(KvDb::openForWriting).get())
                ->store(KvString(u"E"), KvDbDictionary::createInstance().get());
  }
  {
    const KvDbLongTransactionPtr t = open();
    t->putWorkSetEntry(entity, 0x0B);
    t->putWorkSetEntry(dictionary, 0x02);
    t->putWorkSetEntry(entry, 0x02);
  }
  ASSERT_EQ(open()->addToWorkSet(entity), eOk);
  EXPECT_EQ(open(KvDb::openForReading)->workSetFlags(entity), 0x09);
  EXPECT_EQ(open(KvDb::openForReading)->workSetFlags(dictionary), 0x00);
  EXPECT_EQ(open(KvDb::openForReading)->workSetFlags(entry), 0x00);
}

// The working drawing's current layer goes back to the one saved at check-out only for the edit
// of a reference (kind 1), when the saved layer still lives and the current one is the source of
// a copy of the edit.
TEST_F(LongTransaction, TheCurrentLayerGoesBackOnlyForAReferencesEdit) {
  const struct {
    const char* what;
    int32_t kind;
    bool cloned, savedErased, restored;
  } cases[] = {
      {"reference edit", KvDbLongTransaction::kXrefDatabase, true, false, true},
      {"block of the drawing", KvDbLongTransaction::kSameDatabase, true, false, false},
      {"current layer not copied", KvDbLongTransaction::kXrefDatabase, false, false, false},
      {"saved layer erased", KvDbLongTransaction::kXrefDatabase, true, true, false},
  };
  int32_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string index = std::u16string(1, char16_t(u'A' + n++));
    const KvDbObjectId saved = addLayer((u"SAVED" + index).c_str());
    const KvDbObjectId current = addLayer((u"CURRENT" + index).c_str());
    database->assignCLAYER(current);
    const KvSmartPtr<KvDbIdMappingImpl> map = KvRxObjectImpl<KvDbIdMappingImpl>::createObject();
    map->setSourceDatabase(database.get());
    map->record(KvDbCloneIdPair{current, saved, c.cloned});
    {
      const KvDbLongTransactionPtr t = open();
      t->setKind(c.kind);
      t->setSavedCurrentLayerId(saved);
      t->setIdMap(KvDbIdMappingPtr(map.get()));
    }
    if (c.savedErased) saved.openOrThrow(KvDb::openForWriting)->setErased(true);
    KvDbLongTransactionImpl::restoreCurrentLayer(open().get());
    EXPECT_EQ(database->fetchCLAYER(), c.restored ? saved : current);
  }
}

// An erased long transaction lets its id map go.
TEST_F(LongTransaction, ErasingTheTransactionLetsItsIdMapGo) {
  const KvSmartPtr<KvDbIdMappingImpl> map = KvRxObjectImpl<KvDbIdMappingImpl>::createObject();
  const int32_t alone = map->referenceCount();
  open()->setIdMap(KvDbIdMappingPtr(map.get()));
  ASSERT_EQ(map->referenceCount(), alone + 1);
  // Held open across the erase, so that only the erase can let the map go.
  const KvDbLongTransactionPtr transaction = open();
  ASSERT_EQ(transaction->setErased(true), eOk);
  EXPECT_EQ(map->referenceCount(), alone);
}

// The edit's id map steps with undo and redo. A step recorded with the map (operation 0, as a
// check-in records it) brings that map back when undone and drops it again when redone; a step
// recorded to drop the map (operation 2, as a check-out records it) drops it when undone and
// brings it back when redone. Each replay records the operation that steps the other way.
TEST_F(LongTransaction, UndoRecordsStepTheIdMapBackAndForth) {
  using Pairs = std::vector<std::pair<KvDbObjectId, KvDbObjectId>>;
  const KvDbObjectId source = addEntity(editedBlock);
  const KvDbObjectId copy = addEntity(modelBlock());
  const KvDbObjectId other = addEntity(modelBlock());
  const auto pairsNow = [&] {
    Pairs pairs;
    if (const KvDbIdMappingPtr map = open(KvDb::openForReading)->idMap())
      for (const KvDbCloneIdPair& pair : kvdbLivePairs(*map))
        pairs.emplace_back(pair.key, pair.value);
    return pairs;
  };
  const auto mapOf = [&](KvDbObjectId key, KvDbObjectId value) {
    const KvSmartPtr<KvDbIdMappingImpl> map = KvRxObjectImpl<KvDbIdMappingImpl>::createObject();
    map->setSourceDatabase(database.get());
    map->setDestinationDatabase(database.get());
    KvDbCloneIdPair pair;
    pair.key = key;
    pair.value = value;
    pair.cloned = true;
    map->record(pair);
    return KvDbIdMappingPtr(map.get());
  };
  const Pairs recorded = {{source, copy}};
  const struct {
    const char* name;
    bool restoreStep;  // operation 0, else operation 2
    Pairs afterUndo, afterRedo;
  } cases[] = {
      {"restore step", true, recorded, {}},
      {"drop step", false, {}, recorded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open()->setIdMap(mapOf(source, copy));
    database->startUndoStep();
    {
      const KvDbLongTransactionPtr t = open();
      if (c.restoreStep) {
        KvDbLongTransactionImpl::recordMapRestoreStep(t.get());
        // The step goes on to replace the map, as a check-in does.
        t->setIdMap(mapOf(other, other));
      } else {
        KvDbLongTransactionImpl::recordMapDropStep(t.get());
      }
    }
    ASSERT_TRUE(database->hasUndoData());
    database->undo();
    EXPECT_EQ(pairsNow(), c.afterUndo) << "undone";
    database->redo();
    EXPECT_EQ(pairsNow(), c.afterRedo) << "redone";
    // The redo recorded the way back again.
    database->undo();
    EXPECT_EQ(pairsNow(), c.afterUndo) << "undone again";
  }
}

class Recorder : public KvApLongTransactionReactor {
 public:
  void beginCheckOut(KvDbLongTransaction&, KvArray<KvDbObjectId>&) override {
    events.push_back("begin");
    veto = vetoing;
  }
  void endCheckOut(KvDbLongTransaction&) override { events.push_back("end"); }
  void abortLongTransaction(KvDbLongTransaction&) override { events.push_back("abort"); }
  void beginCheckIn(KvDbLongTransaction&) override { events.push_back("begin in"); }
  void endCheckIn(KvDbLongTransaction&) override { events.push_back("end in"); }
  bool vetoing = false;
  std::vector<std::string> events;
};

class Manager : public LongTransaction {
 protected:
  void SetUp() override {
    LongTransaction::SetUp();
    KvDbProxyEntity::registerClass();
    manager = kvApLongTransactionManager();
    ASSERT_NE(manager, nullptr) << "the objects module stores the full manager";
    manager->addReactor(&recorder);
  }
  void TearDown() override {
    if (manager) manager->removeReactor(&recorder);
    database = nullptr;
    KvDbProxyEntity::unregisterClass();
    LongTransaction::TearDown();
  }
  KvResult checkOut(KvArray<KvDbObjectId> ids, KvDbObjectId& out) {
    return manager->checkOut(out, ids, modelBlock(), excluded, KvDbObjectId());
  }
  int32_t modelCount() {
    int32_t n = 0;
    const auto block = KvDbBlockTableRecord::query(modelBlock().openOrThrow().get());
    for (auto it = block->newEntityIterator(); !it->done(); it->step())
      ++n;
    return n;
  }

  KvApLongTransactionManagerImpl* manager = nullptr;
  KvStaticRxObject<KvDbIdMappingImpl> excluded;
  Recorder recorder;
};

TEST_F(Manager, CheckOutResults) {
  const KvDbObjectId a = addEntity(editedBlock);
  const KvDbObjectId b = addEntity(editedBlock);
  const KvDbObjectId elsewhere = addEntity(paperBlock());
  const KvSmartPtr<KvDbProxyEntity> proxy = KvDbProxyEntity::createInstance();
  const KvDbObjectId proxyId =
      KvDbBlockTableRecord::query(editedBlock.openOrThrow(KvDb::openForWriting).get())
          ->addEntity(proxy.get());
  const int32_t before = modelCount();
  KvDbObjectId out;
  EXPECT_EQ(checkOut({}, out), eInvalidInput);
  EXPECT_EQ(checkOut({a, elsewhere}, out), eInvalidOwnerObject);
  EXPECT_EQ(checkOut({a, proxyId}, out), eLongTransReferenceError);
  KvDbCloneIdPair pair;
  pair.key = proxyId;
  EXPECT_TRUE(excluded.lookup(pair));
  EXPECT_TRUE(pair.value.isNull()) << "an excluded entity is paired with no clone";
  EXPECT_TRUE(recorder.events.empty()) << "refused before anything was made";
  EXPECT_EQ(modelCount(), before);

  recorder.vetoing = true;
  EXPECT_EQ(checkOut({a}, out), eVetoed);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin", "abort"}));
  EXPECT_EQ(modelCount(), before);
  EXPECT_EQ(database->longTransaction(), nullptr);
  recorder.vetoing = false;

  recorder.events.clear();
  EXPECT_EQ(checkOut({KvDbObjectId(), a}, out), eInvalidIndex) << "nothing to copy";
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin", "abort"}));
  EXPECT_EQ(database->longTransaction(), nullptr);

  recorder.events.clear();
  ASSERT_EQ(checkOut({a, KvDbObjectId(), b}, out), eOk);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin", "end"}));
  EXPECT_EQ(modelCount(), before + 1) << "only the ids before the null id are copied";
  const auto transaction = KvDbLongTransaction::cast(out.openOrThrow().get());
  EXPECT_EQ(transaction->workSetFlags(b), 5);
  const KvDbObjectId clone = kvdbCloneIdOf(*transaction->idMap(), a);
  ASSERT_FALSE(clone.isNull());
  EXPECT_EQ(transaction->workSetFlags(clone), 1);
  EXPECT_EQ(database->longTransaction(), transaction.get());
}

// More refusals, and what a check-out records: the kind of the edit, the flags of a copy whose
// source is invisible, the copies of owned objects, the draw order set aside, the current edit.
TEST_F(Manager, CheckOutRefusesNonEntitiesAndMarksWhatItCopies) {
  KvDbObjectId out;
  const KvDbObjectId layer = database->zeroLayerId();
  EXPECT_EQ(checkOut({layer}, out), eNotAnEntity);
  const KvDbObjectId ghost = database->getObjectIdByHandle(KvDbHandle(0xFFFF1), true);
  {
    KvArray<KvDbObjectId> ids{addEntity(editedBlock)};
    EXPECT_EQ(manager->checkOut(out, ids, ghost, excluded, KvDbObjectId()), eInvalidInput);
  }
  EXPECT_TRUE(recorder.events.empty());

  const KvDbObjectId hidden = addEntity(editedBlock);
  KvDbEntity::cast(hidden.openOrThrow(KvDb::openForWriting).get())->putVisibility(1);
  const KvDbObjectId owning = addEntity(editedBlock);
  owning.openOrThrow(KvDb::openForWriting)->ensureExtensionDictionary();
  const KvDbObjectId dictionary = owning.openOrThrow()->extensionDictionaryId();
  // The destination's own draw order is set aside for the edit.
  const KvDbObjectPtr model = modelBlock().openOrThrow(KvDb::openForWriting);
  model->ensureExtensionDictionary();
  const KvDbObjectId order =
      KvDbDictionary::cast(model->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get())
          ->store(KvString(u"ACAD_SORTENTS"), KvDbDictionary::createInstance().get());
  const KvDbObjectId modelExtension = model->extensionDictionaryId();
  model->downgradeToRead();

  ASSERT_EQ(checkOut({hidden, owning}, out), eOk);
  const auto transaction = KvDbLongTransaction::cast(out.openOrThrow().get());
  EXPECT_EQ(transaction->kind(), KvDbLongTransaction::kSameDatabase);
  EXPECT_EQ(manager->currentLongTransactionFor(database.get()), out);
  const KvDbIdMapping& map = *transaction->idMap();
  EXPECT_EQ(transaction->workSetFlags(kvdbCloneIdOf(map, hidden)), 0x21);
  EXPECT_EQ(transaction->workSetFlags(kvdbCloneIdOf(map, owning)), 0x01);
  const KvDbObjectId dictionaryCopy = kvdbCloneIdOf(map, dictionary);
  ASSERT_FALSE(dictionaryCopy.isNull());
  EXPECT_EQ(transaction->workSetFlags(dictionaryCopy), 0x00);
  const auto extension = KvDbDictionary::cast(modelExtension.openOrThrow().get());
  EXPECT_EQ(extension->idFor(KvString(u"ACAD_REFEDIT")), order);
  EXPECT_TRUE(extension->idFor(KvString(u"ACAD_SORTENTS")).isNull());
}

TEST_F(Manager, AReactorAddedTwiceIsToldOnceAndARemovedOneNotAtAll) {
  manager->addReactor(&recorder);
  KvDbObjectId out;
  ASSERT_EQ(checkOut({addEntity(editedBlock)}, out), eOk);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin", "end"}));
  manager->removeReactor(&recorder);
  recorder.events.clear();
  manager->abortLongTransaction(out, false);
  EXPECT_TRUE(recorder.events.empty());
  manager->addReactor(&recorder);
}

// The check-out's copy is a copy of chosen objects like any other: announced to the event
// reactors from its start, in a map of the default context.
// A drawing attached to a host as a reference is edited through the host, not on its own.
TEST_F(Manager, ADrawingAttachedToAHostRefusesACheckOut) {
  const KvSmartPtr<KvDbDatabase> host =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  host->createDefaultObjects(0);
  const KvSmartPtr<KvDbIdMappingImpl> attachment =
      KvRxObjectImpl<KvDbIdMappingImpl>::createObject();
  attachment->setContextBlockId(host->modelSpaceBlockId());
  database->setPendingLongTransaction(KvDbIdMappingPtr(attachment.get()));
  ASSERT_FALSE(database->pendingLongTransactionId().isNull());
  KvDbObjectId out;
  const KvResult refused = checkOut({addEntity(editedBlock)}, out);
  database->setPendingLongTransaction(KvDbIdMappingPtr());
  EXPECT_EQ(refused, eWrongDatabase);
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_EQ(database->longTransaction(), nullptr);
}

TEST_F(Manager, TheCheckOutCopyIsAnnouncedFromItsStart) {
  struct Listener : public KvRxEventReactor {
    void cloneStarting(KvDbDatabase*, KvDbIdMapping& map) override {
      heard.push_back("starting " + std::to_string(map.cloneContext()));
    }
    void cloneTranslationStarting(KvDbIdMapping&) override { heard.push_back("translation"); }
    void cloneFinished(KvDbIdMapping&) override { heard.push_back("finished"); }
    std::vector<std::string> heard;
  };
  const KvSmartPtr<Listener> listener = KvRxObjectImpl<Listener>::createObject();
  const KvSmartPtr<KvRxEventImpl> events = KvRxEventImpl::query(kvrxEventService().get());
  ASSERT_TRUE(events);
  events->addReactor(listener.get());
  KvDbObjectId out;
  const KvResult result = checkOut({addEntity(editedBlock)}, out);
  events->removeReactor(listener.get());
  ASSERT_EQ(result, eOk);
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"starting 8", "translation", "finished"}));
  EXPECT_EQ(KvDbLongTransaction::cast(out.openOrThrow().get())->idMap()->cloneContext(),
            KvDbCloneContext::kCopyObjects);
  EXPECT_EQ(database->transactionDepth(), 0);
}

TEST_F(Manager, ClassFilters) {
  EXPECT_EQ(manager->addClassFilter(nullptr), eNullObjectPointer);
  EXPECT_EQ(manager->addClassFilter(KvDbEntity::staticClass()), eWrongObjectType);
  EXPECT_EQ(manager->addClassFilter(KvDbObject::staticClass()), eWrongObjectType);
  EXPECT_TRUE(manager->isFiltered(KvDbProxyEntity::staticClass()));
  // The exact class only: its base is not filtered.
  EXPECT_FALSE(manager->isFiltered(KvDbEntity::staticClass()));
  KvRxClass* layers = KvDbLayerTableRecord::staticClass();
  EXPECT_EQ(manager->addClassFilter(layers), eOk);
  EXPECT_EQ(manager->addClassFilter(layers), eOk);
  EXPECT_TRUE(manager->isFiltered(layers));
}

TEST_F(Manager, CheckInKeepsOutsideReferencesOnTheEditedObject) {
  const KvDbObjectId source = addEntity(editedBlock);
  KvDbObjectId out;
  ASSERT_EQ(checkOut({source}, out), eOk);
  const KvDbObjectId clone =
      kvdbCloneIdOf(*KvDbLongTransaction::cast(out.openOrThrow().get())->idMap(), source);
  ASSERT_FALSE(clone.isNull());
  const KvDbObjectId red = addLayer(u"RED");
  ASSERT_EQ(KvDbEntity::cast(clone.openOrThrow(KvDb::openForWriting).get())->putLayerId(red), eOk);
  ASSERT_EQ(manager->checkIn(out, nullptr, false), eOk);
  // The id outside references hold now opens the edited version, still in the edited block.
  const KvSmartPtr<KvDbEntity> now = KvDbEntity::cast(source.openOrThrow().get());
  EXPECT_EQ(now->layerObjectId(), red);
  EXPECT_EQ(now->ownerObjectId(), editedBlock);
  EXPECT_EQ(now->fetchVisibility(), 0);
  EXPECT_TRUE(clone.objectErased());
  EXPECT_EQ(database->longTransaction(), nullptr);
  EXPECT_TRUE(out.objectErased());
  EXPECT_EQ(manager->checkIn(KvDbObjectId(), nullptr, false), eInvalidInput);
}

// References among the edited objects reach the edited versions under their sources' ids, and
// an owned object (the extension dictionary with its entry) follows its owner's identity.
TEST_F(Manager, CheckInTranslatesReferencesAmongTheEditedObjectsAndKeepsOwnedOnes) {
  const KvDbObjectId a = addEntity(editedBlock);
  const KvDbObjectId b = addEntity(editedBlock);
  a.openOrThrow(KvDb::openForWriting)->attachPersistentReactor(b);
  KvDbObjectId out;
  ASSERT_EQ(checkOut({a, b}, out), eOk);
  const KvDbIdMappingPtr map = KvDbLongTransaction::cast(out.openOrThrow().get())->idMap();
  const KvDbObjectId cloneA = kvdbCloneIdOf(*map, a);
  const KvDbObjectId cloneB = kvdbCloneIdOf(*map, b);
  ASSERT_FALSE(cloneA.isNull());
  ASSERT_FALSE(cloneB.isNull());
  EXPECT_TRUE(cloneA.openOrThrow()->hasPersistentReactor(cloneB)) << "the copy names the copy";
  // The edit gives the copy of b an extension dictionary with an entry, and a layer.
  const KvDbObjectId red = addLayer(u"RED");
  KvDbObjectId entry;
  {
    const KvDbObjectPtr editedB = cloneB.openOrThrow(KvDb::openForWriting);
    ASSERT_EQ(KvDbEntity::cast(editedB.get())->putLayerId(red), eOk);
    editedB->ensureExtensionDictionary();
    const KvSmartPtr<KvDbDictionary> extensions = KvDbDictionary::cast(
        editedB->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    entry = extensions->store(KvString(u"NOTE"), KvDbDictionary::createInstance().get());
  }
  ASSERT_EQ(manager->checkIn(out, nullptr, false), eOk);

  const KvDbObjectPtr nowA = a.openOrThrow();
  const KvDbObjectPtr nowB = b.openOrThrow();
  EXPECT_TRUE(nowA->hasPersistentReactor(b)) << "translated to the source's id";
  EXPECT_FALSE(nowA->hasPersistentReactor(cloneB));
  EXPECT_EQ(KvDbEntity::cast(nowB.get())->layerObjectId(), red);
  const KvDbObjectId extensions = nowB->extensionDictionaryId();
  ASSERT_FALSE(extensions.isNull());
  EXPECT_FALSE(extensions.objectErased());
  EXPECT_EQ(extensions.openOrThrow()->ownerObjectId(), b);
  const KvDbObjectId stored =
      KvDbDictionary::cast(extensions.openOrThrow().get())->idFor(KvString(u"NOTE"));
  ASSERT_FALSE(stored.isNull());
  EXPECT_FALSE(stored.objectErased());
  for (const KvDbObjectId& id : {a, b}) {
    EXPECT_FALSE(id.objectErased());
    EXPECT_EQ(id.openOrThrow()->ownerObjectId(), editedBlock);
  }
  EXPECT_TRUE(cloneA.objectErased());
  EXPECT_TRUE(cloneB.objectErased());
  // The edited block lists each object once alive: the superseded versions are erased.
  int32_t live = 0;
  const auto block = KvDbBlockTableRecord::query(editedBlock.openOrThrow().get());
  for (auto it = block->newEntityIterator(); !it->done(); it->step())
    ++live;
  EXPECT_EQ(live, 2);
}

// A check-in tells the reactors it begins and ends; an entity drawn into the destination during
// the edit comes into the edited block; the edited block takes the draw order the copies had;
// keeping the objects leaves the copies in the destination.
TEST_F(Manager, CheckInBringsNewEntitiesAndTheDrawOrderAndCanKeepTheCopies) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "keeping the objects" : "erasing the copies");
    const KvDbObjectId a = addEntity(editedBlock);
    const KvDbObjectId b = addEntity(editedBlock);
    KvDbObjectId out;
    ASSERT_EQ(checkOut({a, b}, out), eOk);
    const KvDbIdMappingPtr map = KvDbLongTransaction::cast(out.openOrThrow().get())->idMap();
    const KvDbObjectId cloneA = kvdbCloneIdOf(*map, a), cloneB = kvdbCloneIdOf(*map, b);
    // In the destination b's copy is drawn first.
    KvDbBlockTableRecord::query(modelBlock().openOrThrow(KvDb::openForWriting).get())
        ->sortentsTable(true, KvDb::openForWriting)
        ->applyRelativeOrder(KvArray<KvDbObjectId>{cloneB, cloneA});
    const KvDbObjectId added = addEntity(modelBlock());
    ASSERT_TRUE(KvDbLongTransaction::cast(out.openOrThrow().get())->workSetHas(added));
    recorder.events.clear();
    ASSERT_EQ(manager->checkIn(out, nullptr, keep), eOk);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin in", "end in"}));
    std::vector<KvDbObjectId> inEdited;
    const auto block = KvDbBlockTableRecord::query(editedBlock.openOrThrow().get());
    for (auto it = block->newEntityIterator(); !it->done(); it->step())
      inEdited.push_back(it->objectId());
    EXPECT_EQ(inEdited.size(), 3u) << "a, b and the entity drawn during the edit";
    EXPECT_NE(std::find(inEdited.begin(), inEdited.end(), a), inEdited.end());
    EXPECT_NE(std::find(inEdited.begin(), inEdited.end(), b), inEdited.end());
    const KvSmartPtr<KvDbSortentsTable> order = block->sortentsTable(false);
    ASSERT_TRUE(order);
    KvArray<KvDbObjectId> drawn;
    order->collectDrawOrder(drawn);
    const auto at = [&](KvDbObjectId id) {
      return std::find(drawn.begin(), drawn.end(), id) - drawn.begin();
    };
    EXPECT_LT(at(b), at(a));
    EXPECT_EQ(cloneA.objectErased(), !keep);
    EXPECT_EQ(cloneB.objectErased(), !keep);
    // Each case starts from an edited block of its own entities only.
    for (const KvDbObjectId& id : inEdited)
      id.openOrThrow(KvDb::openForWriting)->setErased(true);
    for (const KvDbObjectId& id : {cloneA, cloneB, added})
      if (!id.objectErased()) id.openOrThrow(KvDb::openForWriting)->setErased(true);
  }
}

// Sources whose copies went during the edit go at check-in; with every copy gone nothing is
// copied back.
TEST_F(Manager, CheckInErasesTheSourcesOfCopiesErasedDuringTheEdit) {
  for (const bool all : {false, true}) {
    SCOPED_TRACE(all ? "every copy erased" : "one copy erased");
    const KvDbObjectId a = addEntity(editedBlock);
    const KvDbObjectId b = addEntity(editedBlock);
    KvDbObjectId out;
    ASSERT_EQ(checkOut({a, b}, out), eOk);
    const KvDbIdMappingPtr map = KvDbLongTransaction::cast(out.openOrThrow().get())->idMap();
    ASSERT_EQ(kvdbCloneIdOf(*map, a).openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
    if (all)
      ASSERT_EQ(kvdbCloneIdOf(*map, b).openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
    const int32_t before = modelCount();
    ASSERT_EQ(manager->checkIn(out, nullptr, false), eOk);
    EXPECT_TRUE(a.objectErased());
    EXPECT_EQ(b.objectErased(), all);
    EXPECT_EQ(database->longTransaction(), nullptr);
    EXPECT_LE(modelCount(), before);
  }
}

// A failure that is no KvError (here a reactor's own exception) ends a check-out or a check-in
// with 5, "Invalid input", rolled back as any failure is; its reason goes to the host's warning
// channel.
TEST_F(Manager, AFailureOfAnotherKindGivesInvalidInputAndTellsItsReason) {
  struct Thrower : public KvApLongTransactionReactor {
    void beginCheckOut(KvDbLongTransaction&, KvArray<KvDbObjectId>&) override { fail("begin"); }
    void endCheckOut(KvDbLongTransaction&) override { fail("end"); }
    void beginCheckIn(KvDbLongTransaction&) override { fail("check-in"); }
    void fail(const std::string& at) {
      if (at == where) throw std::runtime_error("the reactor broke at " + at);
    }
    std::string where;
  } thrower;
  manager->addReactor(&thrower);
  struct Remove {
    KvApLongTransactionManagerImpl* manager;
    Thrower* reactor;
    ~Remove() { manager->removeReactor(reactor); }
  } remove{manager, &thrower};
  for (const char* where : {"begin", "end", "check-in"}) {
    SCOPED_TRACE(where);
    thrower.where = where;
    host.warnings.clear();
    recorder.events.clear();
    const KvDbObjectId source = addEntity(editedBlock);
    const int32_t before = modelCount();
    KvDbObjectId out;
    const bool atCheckIn = thrower.where == "check-in";
    if (!atCheckIn) {
      EXPECT_EQ(checkOut({source}, out), eInvalidInput);
      EXPECT_EQ(database->longTransaction(), nullptr);
      EXPECT_EQ(modelCount(), before) << "no copy is left";
      EXPECT_EQ(recorder.events.back(), "abort");
      EXPECT_EQ(KvDbEntity::cast(source.openOrThrow().get())->fetchVisibility(), 0);
    } else {
      ASSERT_EQ(checkOut({source}, out), eOk);
      const KvDbObjectId clone =
          kvdbCloneIdOf(*KvDbLongTransaction::cast(out.openOrThrow().get())->idMap(), source);
      EXPECT_EQ(manager->checkIn(out, nullptr, false), eInvalidInput);
      EXPECT_FALSE(out.objectErased()) << "the check-in is rolled back";
      EXPECT_FALSE(clone.objectErased());
      EXPECT_FALSE(source.objectErased());
    }
    EXPECT_NE(std::find(host.warnings.begin(), host.warnings.end(),
                        "Long transaction: the reactor broke at " + thrower.where),
              host.warnings.end());
  }
}

// An exception that is no error at all still rolls the check-out back and gives invalid input.
TEST_F(Manager, AnExceptionOfNoKnownKindRollsTheCheckOutBack) {
  struct Thrower : public KvApLongTransactionReactor {
    void beginCheckOut(KvDbLongTransaction&, KvArray<KvDbObjectId>&) override {
      if (atBegin) throw 42;
    }
    void endCheckOut(KvDbLongTransaction&) override {
      if (!atBegin) throw 43;
    }
    bool atBegin = true;
  } thrower;
  manager->addReactor(&thrower);
  struct Remove {
    KvApLongTransactionManagerImpl* manager;
    Thrower* reactor;
    ~Remove() { manager->removeReactor(reactor); }
  } remove{manager, &thrower};
  for (const bool atBegin : {true, false}) {
    SCOPED_TRACE(atBegin ? "at the beginning" : "at the end");
    thrower.atBegin = atBegin;
    recorder.events.clear();
    const KvDbObjectId source = addEntity(editedBlock);
    const int32_t before = modelCount();
    KvDbObjectId out;
    EXPECT_EQ(checkOut({source}, out), eInvalidInput);
    EXPECT_TRUE(out.isNull());
    EXPECT_EQ(database->longTransaction(), nullptr);
    EXPECT_EQ(database->transactionDepth(), 0);
    EXPECT_EQ(modelCount(), before);
    ASSERT_FALSE(recorder.events.empty());
    EXPECT_EQ(recorder.events.back(), "abort");
    EXPECT_EQ(KvDbEntity::cast(source.openOrThrow().get())->fetchVisibility(), 0);
  }
}

// A check-in that fails leaves the edit running as it was: the long transaction stays, and an
// entity added to the destination block afterwards still joins the work set.
TEST_F(Manager, AFailedCheckInLeavesTheEditWatchingItsBlock) {
  struct Thrower : public KvApLongTransactionReactor {
    void beginCheckIn(KvDbLongTransaction&) override {
      if (what == "error") throw KvError(eInvalidOwnerObject);
      if (what == "std") throw std::runtime_error("the reactor broke");
      throw 44;
    }
    std::string what;
  } thrower;
  struct Case {
    const char* what;
    KvResult expected;
  };
  const Case cases[] = {
      {"error", eInvalidOwnerObject}, {"std", eInvalidInput}, {"unknown", eInvalidInput}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId source = addEntity(editedBlock);
    KvDbObjectId out;
    ASSERT_EQ(checkOut({source}, out), eOk);
    thrower.what = c.what;
    manager->addReactor(&thrower);
    const KvResult result = manager->checkIn(out, nullptr, false);
    manager->removeReactor(&thrower);
    EXPECT_EQ(result, c.expected);
    ASSERT_FALSE(out.objectErased());
    EXPECT_EQ(database->longTransaction(), out.openOrThrow().get());
    const KvDbObjectId added = addEntity(modelBlock());
    EXPECT_TRUE(KvDbLongTransaction::cast(out.openOrThrow().get())->workSetHas(added, false))
        << "the destination block is still watched";
    // The edit can still be checked in.
    EXPECT_EQ(manager->checkIn(out, nullptr, false), eOk);
    EXPECT_TRUE(out.objectErased());
  }
}

TEST_F(Manager, AbortShowsTheSourcesAndErasesTheCopies) {
  const KvDbObjectId source = addEntity(editedBlock);
  KvDbObjectId out;
  ASSERT_EQ(checkOut({source}, out), eOk);
  const KvDbObjectId clone =
      kvdbCloneIdOf(*KvDbLongTransaction::cast(out.openOrThrow().get())->idMap(), source);
  manager->abortLongTransaction(out, false);
  EXPECT_TRUE(clone.objectErased());
  EXPECT_FALSE(source.objectErased());
  EXPECT_EQ(KvDbEntity::cast(source.openOrThrow().get())->fetchVisibility(), 0);
  EXPECT_EQ(recorder.events.back(), "abort");
  EXPECT_EQ(database->longTransaction(), nullptr);
}

}  // namespace

}  // namespace kvdblongtransactiontest
