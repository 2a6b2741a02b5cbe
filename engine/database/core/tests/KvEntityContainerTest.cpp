#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "KvCmColor.h"
#include "KvDbBlockBegin.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvDbLoadedCore.h"
#include "KvDbNamedColors.h"
#include "KvDbObjectId.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectIteratorImpl.h"
#include "KvDbRecordingHost.h"
#include "KvDbSequenceEnd.h"
#include "KvDbTestEntity.h"
#include "KvEntityContainer.h"
#include "KvTestSupport.h"

namespace kventitycontainertest {

namespace {

// A colour object stand-in: the colour-object class lives in a later library.
class TestColorObject : public KvDbObject, public KvDbColorHolder {
 public:
  TestColorObject() : KvDbObject(new KvDbObjectImpl()) {}
  KvCmColor heldColor() const override { return color; }
  void assignHeldColor(const KvCmColor& c) override { color = c; }
  KvCmColor color;
};

// An entity that owns sub-entities closed by a sequence end, as a polyline or a block reference
// does; its container accepts every entity but sequence ends.
class OwnerEntityImpl : public KvDbEntityImpl, public KvEntitySeqEndContainer {
 public:
  KvDbObjectImpl* ownerImpl() const override { return const_cast<OwnerEntityImpl*>(this); }
  bool isAllowedEntityClass(const KvRxClass* c) const override {
    return c && c->derivesFrom(KvDbEntity::staticClass()) &&
           !c->derivesFrom(KvDbSequenceEnd::staticClass());
  }
  KvEntityContainer* subEntityContainer() override { return this; }
  // A block reference without attributes needs none.
  bool needsSequenceEnd() const override { return needsEnd; }
  bool needsEnd = true;
};

class OwnerEntity : public KvDbEntity {
 public:
  OwnerEntity() : KvDbEntity(new OwnerEntityImpl()) {}
  static KvSmartPtr<OwnerEntity> create() {
    return KvSmartPtr<OwnerEntity>(new OwnerEntity(), kvAdopt);
  }
  OwnerEntityImpl* list() const { return static_cast<OwnerEntityImpl*>(entityImpl()); }
};

class EntityContainer : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    database->databaseImpl()->hostServices_ = &host;
    KvDbSequenceEnd::registerClass();
    // With undo recording erased entities stay in the database and can still be opened.
    database->startUndoStep();
    drawing = std::make_unique<KvDbTestDrawing>(database.get());
    owner = OwnerEntity::create();
    ownerId = database->addObject(owner.get(), drawing->modelSpace);
  }
  void TearDown() override {
    owner = nullptr;
    drawing.reset();
    database = nullptr;
    KvDbSequenceEnd::unregisterClass();
    KvDbLoadedCore::TearDown();
  }
  OwnerEntityImpl* list() { return owner->list(); }
  // A new entity appended to the owner's list and closed again.
  KvDbObjectId appendNew() { return list()->appendEntity(KvDbTestEntity::create().get()); }
  static void erase(KvDbObjectId id) {
    ASSERT_EQ(id.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  }
  static KvSmartPtr<KvDbEntity> entityOf(KvDbObjectId id) {
    return KvDbEntity::cast(id.openOrThrow(KvDb::openForReading, true).get());
  }
  std::vector<KvDbObjectId> walk() {
    std::vector<KvDbObjectId> ids;
    for (KvDbObjectId id = list()->nextEntityId(KvDbObjectId()); !id.isNull();
         id = list()->nextEntityId(id)) {
      ids.push_back(id);
      if (ids.size() > 1000) break;
    }
    return ids;
  }

  KvDbRecordingHost host;
  std::unique_ptr<KvDbTestDrawing> drawing;
  KvSmartPtr<OwnerEntity> owner;
  KvDbObjectId ownerId;
};

TEST_F(EntityContainer, AppendingOutsideADatabaseHoldsTheEntitiesUntilMoveToDatabase) {
  const auto outside = OwnerEntity::create();
  const auto a = KvDbTestEntity::create();
  const auto b = KvDbTestEntity::create();
  // An entity added to the database directly has the reference count an owned one ends with.
  const auto plain = KvDbTestEntity::create();
  const int32_t refsBefore = a->referenceCount();
  OwnerEntityImpl* held = outside->list();
  EXPECT_TRUE(held->appendEntity(a.get()).isNull());
  EXPECT_TRUE(held->insertEntityAfter(a.get(), b.get()).isNull());
  EXPECT_EQ(a->referenceCount(), refsBefore + 1);
  EXPECT_FALSE(held->holdsIds());
  EXPECT_TRUE(held->firstEntityId().isNull());
  // The held entities have no ids to answer.
  EXPECT_EQ(errorRaisedBy([&] { held->newIterator()->objectId(); }), eNotApplicable);
  EXPECT_EQ(held->newIterator()->entity().get(), a.get());
  // A resident "after" entity or entity does not fit a list of held ones.
  EXPECT_EQ(errorRaisedBy([&] { held->appendEntity(entityOf(appendNew()).get()); }),
            eOwnerNotInDatabase);

  const KvDbObjectId outsideId = database->addObject(outside.get(), drawing->modelSpace);
  held->moveToDatabase();
  EXPECT_TRUE(held->holdsIds());
  database->addObject(plain.get(), outsideId);
  EXPECT_EQ(a->referenceCount(), plain->referenceCount());
  EXPECT_EQ(held->ownedIds(), (std::vector<KvDbObjectId>{a->id(), b->id()}));
  EXPECT_EQ(a->ownerObjectId(), outsideId);
  EXPECT_EQ(b->ownerObjectId(), outsideId);

  // Destroying a container that still holds entities releases them.
  const auto c = KvDbTestEntity::create();
  {
    const auto dropped = OwnerEntity::create();
    dropped->list()->appendEntity(c.get());
    EXPECT_EQ(c->referenceCount(), refsBefore + 1);
  }
  EXPECT_EQ(c->referenceCount(), refsBefore);
}

TEST_F(EntityContainer, AppendRefusesWhatTheOwnerCannotTake) {
  const auto other = OwnerEntity::create();
  database->addObject(other.get(), drawing->modelSpace);
  const KvDbObjectId ofOther = other->list()->appendEntity(KvDbTestEntity::create().get());
  const auto end = KvDbSequenceEnd::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { list()->appendEntity(nullptr); }), eNullObjectPointer);
  EXPECT_EQ(errorRaisedBy([&] { list()->appendEntity(end.get()); }), eIllegalEntityType);
  EXPECT_EQ(errorRaisedBy([&] { list()->insertEntityAfter(nullptr, nullptr); }),
            eNullObjectPointer);
  EXPECT_EQ(errorRaisedBy([&] { list()->insertEntityAfter(nullptr, end.get()); }),
            eIllegalEntityType);
  EXPECT_TRUE(list()->ownedIds().empty());
  EXPECT_EQ(errorRaisedBy([&] { list()->appendEntity(entityOf(ofOther).get()); }), eAlreadyInDb);
  // An entity of this owner is listed a second time.
  const KvDbObjectId a = appendNew();
  EXPECT_EQ(list()->appendEntity(entityOf(a).get()), a);
  EXPECT_EQ(list()->ownedIds(), (std::vector<KvDbObjectId>{a, a}));
}

TEST_F(EntityContainer, InsertAndRemoveKeepOrderAcrossPages) {
  // Twenty entities in pages of eight, then insertions at the front, after an entity in a full
  // page, and after an entity that is not listed.
  std::vector<KvDbObjectId> expected;
  for (int i = 0; i < 20; ++i)
    expected.push_back(appendNew());
  const auto front = KvDbTestEntity::create();
  list()->insertEntityAfter(nullptr, front.get());
  expected.insert(expected.begin(), front->id());
  const auto middle = KvDbTestEntity::create();
  list()->insertEntityAfter(entityOf(expected[5]).get(), middle.get());
  expected.insert(expected.begin() + 6, middle->id());
  const auto stranger = KvDbTestEntity::create();
  database->addObject(stranger.get(), drawing->modelSpace);
  const auto last = KvDbTestEntity::create();
  list()->insertEntityAfter(stranger.get(), last.get());
  expected.push_back(last->id());
  EXPECT_EQ(list()->ownedIds(), expected);
  EXPECT_EQ(walk(), expected);

  list()->removeEntityId(expected[6]);
  expected.erase(expected.begin() + 6);
  list()->removeEntityId(expected.back());
  expected.pop_back();
  EXPECT_EQ(walk(), expected);
  EXPECT_EQ(errorRaisedBy([&] { list()->removeEntityId(middle->id()); }), eInvalidIndex);
  const auto empty = OwnerEntity::create();
  database->addObject(empty.get(), drawing->modelSpace);
  EXPECT_EQ(errorRaisedBy([&] { empty->list()->removeEntityId(expected[0]); }), eInvalidIndex);
}

TEST_F(EntityContainer, WalkTakesInChangesMadeToTheListWhileItGoes) {
  // Twenty entities in pages of eight. Mid-walk an entity goes in after the one just given, one
  // further on is erased, one is appended and one already passed is removed: the walk gives the
  // inserted and the appended ones in their places and passes the erased one.
  std::vector<KvDbObjectId> ids;
  for (int i = 0; i < 20; ++i)
    ids.push_back(appendNew());
  std::vector<KvDbObjectId> expected(ids.begin(), ids.begin() + 6);
  KvDbObjectId inserted, appended;
  std::vector<KvDbObjectId> walked;
  for (KvDbObjectId id = list()->nextEntityId(KvDbObjectId()); !id.isNull();
       id = list()->nextEntityId(id)) {
    walked.push_back(id);
    if (walked.size() > 100) break;
    if (id != ids[5]) continue;
    const auto entity = KvDbTestEntity::create();
    list()->insertEntityAfter(entityOf(id).get(), entity.get());
    inserted = entity->id();
    erase(ids[12]);
    appended = appendNew();
    list()->removeEntityId(ids[2]);
  }
  expected.push_back(inserted);
  for (int i = 6; i < 20; ++i)
    if (i != 12) expected.push_back(ids[i]);
  expected.push_back(appended);
  EXPECT_EQ(walked, expected);
}

TEST_F(EntityContainer, WalkPassesErasedEntitiesAndEndsWithTheSequenceEnd) {
  const KvDbObjectId a = appendNew();
  const KvDbObjectId b = appendNew();
  const KvDbObjectId c = appendNew();
  erase(b);
  EXPECT_EQ(walk(), (std::vector<KvDbObjectId>{a, c}));
  EXPECT_EQ(list()->firstEntityId(), a);
  EXPECT_EQ(list()->indexAmongLive(c), 1);
  EXPECT_EQ(list()->indexAmongLive(drawing->layer0), -1);

  list()->ensureSequenceEnd();
  const KvDbObjectId end = list()->sequenceEndId();
  ASSERT_FALSE(end.isNull());
  EXPECT_EQ(walk(), (std::vector<KvDbObjectId>{a, c, end}));
  EXPECT_TRUE(list()->nextEntityId(end).isNull());
  // A second call keeps the sequence end it has.
  list()->ensureSequenceEnd();
  EXPECT_EQ(list()->sequenceEndId(), end);

  erase(a);
  erase(c);
  EXPECT_EQ(list()->nextEntityId(KvDbObjectId()), end);
  EXPECT_TRUE(list()->firstEntityId().isNull());
}

TEST_F(EntityContainer, CopyingEntitiesReplacesTheListByCopiesOfTheLiveOnes) {
  // A resident source with an erased entity between two live ones, and a source outside the
  // database that holds its entities; colour indexes tell the copies apart. The entities are of
  // a class that makes instances, as a copy needs.
  const auto resident = OwnerEntity::create();
  database->addObject(resident.get(), drawing->modelSpace);
  const auto outside = OwnerEntity::create();
  for (int16_t color : {1, 2, 3}) {
    const auto entity = KvDbBlockEnd::createInstance();
    entity->putColorIndex(color);
    resident->list()->appendEntity(entity.get());
    const auto held = KvDbBlockEnd::createInstance();
    held->putColorIndex(int16_t(color + 10));
    outside->list()->appendEntity(held.get());
  }
  const std::vector<KvDbObjectId> originals = resident->list()->ownedIds();
  erase(originals[1]);
  struct Case {
    const char* name;
    KvEntityContainer* source;
    std::vector<int16_t> colors;
  };
  const Case cases[] = {
      {"resident source", resident->list(), {1, 3}},
      {"source outside the database", outside->list(), {11, 12, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    appendNew();
    list()->copyEntitiesFrom(c.source);
    const std::vector<KvDbObjectId> copies = list()->ownedIds();
    std::vector<int16_t> colors;
    for (const KvDbObjectId& id : copies) {
      const KvSmartPtr<KvDbEntity> copy = entityOf(id);
      EXPECT_EQ(copy->ownerObjectId(), ownerId);
      EXPECT_EQ(std::count(originals.begin(), originals.end(), id), 0);
      colors.push_back(copy->fetchColorIndex());
    }
    EXPECT_EQ(colors, c.colors);
  }
  // Without a source the list stays.
  const std::vector<KvDbObjectId> before = list()->ownedIds();
  list()->copyEntitiesFrom(nullptr);
  EXPECT_EQ(list()->ownedIds(), before);
  EXPECT_EQ(resident->list()->ownedIds(), originals);
  EXPECT_FALSE(outside->list()->holdsIds());
}

TEST_F(EntityContainer, RestoreAtPutsAnEntityBackAmongTheLiveOnes) {
  const KvDbObjectId a = appendNew();
  const KvDbObjectId b = appendNew();
  const KvDbObjectId c = appendNew();
  const int32_t place = list()->indexAmongLive(b);
  list()->removeEntityId(b);
  list()->restoreAt(place, b);
  EXPECT_EQ(list()->ownedIds(), (std::vector<KvDbObjectId>{a, b, c}));
  // The entry already standing there is not repeated.
  list()->restoreAt(place, b);
  EXPECT_EQ(list()->ownedIds(), (std::vector<KvDbObjectId>{a, b, c}));
  list()->removeEntityId(c);
  list()->restoreAt(2, c);
  EXPECT_EQ(list()->ownedIds(), (std::vector<KvDbObjectId>{a, b, c}));
}

TEST_F(EntityContainer, SequenceEndTakesTheOwnersPropertiesAndRefusesErasure) {
  ASSERT_EQ(owner->putLayerId(drawing->walls, false), eOk);
  owner->putColorIndex(3, false);
  appendNew();
  list()->ensureSequenceEnd();
  const KvSmartPtr<KvDbSequenceEnd> end = list()->openSequenceEnd(KvDb::openForWriting);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->layerObjectId(), drawing->walls);
  EXPECT_EQ(end->fetchColorIndex(), 3);
  EXPECT_EQ(end->ownerObjectId(), ownerId);
  EXPECT_EQ(end->setErased(true), eCannotBeErasedByCaller);
  EXPECT_FALSE(end->isMarkedErased());

  // An id that opens as another class is no sequence end.
  list()->setSequenceEndId(drawing->layer0);
  EXPECT_EQ(errorRaisedBy([&] { list()->openSequenceEnd(KvDb::openForReading); }),
            eNotThatKindOfClass);
}

TEST_F(EntityContainer, EnsureSequenceEndNeedsAResidentLiveOwner) {
  const auto outside = OwnerEntity::create();
  outside->list()->ensureSequenceEnd();
  EXPECT_TRUE(outside->list()->sequenceEndId().isNull());
}

// One property per row: the owner's setter (with or without sub-entities) and the test whether
// an entity carries the new value.
struct PropagationCase {
  const char* name;
  std::function<void(KvDbEntity*, bool)> set;
  std::function<bool(const KvDbEntity*)> carries;
};

TEST_F(EntityContainer, PropertiesReachOwnedEntitiesErasedOnesAndTheSequenceEnd) {
  KvDbHeader::Variables& vars = database->databaseImpl()->header_.vars;
  vars.PSTYLEMODE = false;
  const KvDbObjectId walls = drawing->walls, dashed = drawing->dashed;
  const KvDbObjectId other =
      database->addObject(KvSmartPtr<KvDbObject>(new TestColorObject(), kvAdopt).get());
  const auto source = KvDbTestEntity::create();
  database->addObject(source.get(), drawing->modelSpace);
  ASSERT_EQ(source->putLayerId(walls, false), eOk);
  source->putColorIndex(6, false);
  KvCmColor green;
  green.setIndexColor(3);

  const PropagationCase cases[] = {
      {"colour index", [](KvDbEntity* e, bool s) { e->putColorIndex(5, s); },
       [](const KvDbEntity* e) { return e->fetchColorIndex() == 5; }},
      {"colour", [&](KvDbEntity* e, bool s) { e->setColorValue(green, s); },
       [](const KvDbEntity* e) { return e->fetchColorIndex() == 3; }},
      {"transparency", [](KvDbEntity* e, bool s) { e->putTransparency(0x02000080u, s); },
       [](const KvDbEntity* e) { return e->fetchTransparency() == 0x02000080u; }},
      {"colour object", [&](KvDbEntity* e, bool s) { e->putColorId(other, s); },
       [&](const KvDbEntity* e) { return e->fetchColorId() == other; }},
      {"layer", [&](KvDbEntity* e, bool s) { e->putLayerId(walls, s); },
       [&](const KvDbEntity* e) { return e->layerObjectId() == walls; }},
      {"hidden layer", [&](KvDbEntity* e, bool s) { e->putLayerId(drawing->hidden, s, true); },
       [&](const KvDbEntity* e) { return e->layerObjectId() == drawing->hidden; }},
      {"linetype", [&](KvDbEntity* e, bool s) { e->putLinetypeId(dashed, s); },
       [&](const KvDbEntity* e) { return e->fetchLinetypeId() == dashed; }},
      {"material", [&](KvDbEntity* e, bool s) { e->putMaterialId(other, s); },
       [&](const KvDbEntity* e) { return e->fetchMaterialId() == other; }},
      {"visual style", [&](KvDbEntity* e, bool s) { e->putVisualStyleId(other, 2, s); },
       [&](const KvDbEntity* e) { return e->fetchVisualStyleId(2) == other; }},
      {"plot style", [&](KvDbEntity* e, bool s) { e->assignPlotStyleName(3, other, s); },
       [&](const KvDbEntity* e) {
         return e->fetchPlotStyleNameType() == 3 && e->fetchPlotStyleNameId() == other;
       }},
      {"linetype scale", [](KvDbEntity* e, bool s) { e->putLinetypeScale(2.5, s); },
       [](const KvDbEntity* e) { return e->fetchLinetypeScale() == 2.5; }},
      {"visibility", [](KvDbEntity* e, bool s) { e->putVisibility(1, s); },
       [](const KvDbEntity* e) { return e->fetchVisibility() == 1; }},
      {"lineweight", [](KvDbEntity* e, bool s) { e->putLineWeight(50, s); },
       [](const KvDbEntity* e) { return e->fetchLineWeight() == 50; }},
      {"database defaults",
       [&](KvDbEntity* e, bool s) {
         vars.CELTSCALE = 3.25;
         e->applyDatabaseDefaults(nullptr, s);
       },
       [](const KvDbEntity* e) { return e->fetchLinetypeScale() == 3.25; }},
      {"all properties", [&](KvDbEntity* e, bool s) { e->copyPropertiesFrom(source.get(), s); },
       [&](const KvDbEntity* e) {
         return e->layerObjectId() == walls && e->fetchColorIndex() == 6;
       }},
  };
  for (const PropagationCase& c : cases) {
    SCOPED_TRACE(c.name);

    const auto fresh = OwnerEntity::create();
    database->addObject(fresh.get(), drawing->modelSpace);
    OwnerEntityImpl* owned = fresh->list();
    const KvDbObjectId live = owned->appendEntity(KvDbTestEntity::create().get());
    const KvDbObjectId erased = owned->appendEntity(KvDbTestEntity::create().get());
    erase(erased);
    owned->ensureSequenceEnd();
    const KvDbObjectId end = owned->sequenceEndId();

    // Without sub-entities only the owner changes.
    c.set(fresh.get(), false);
    EXPECT_TRUE(c.carries(fresh.get()));
    EXPECT_FALSE(c.carries(entityOf(live).get()));
    EXPECT_FALSE(c.carries(entityOf(erased).get()));
    EXPECT_FALSE(c.carries(entityOf(end).get()));

    c.set(fresh.get(), true);
    EXPECT_TRUE(c.carries(entityOf(live).get()));
    EXPECT_TRUE(c.carries(entityOf(erased).get()));
    EXPECT_TRUE(c.carries(entityOf(end).get()));
    vars.CELTSCALE = 1.0;
  }
}

TEST_F(EntityContainer, IdIteratorFromTheEndSkipsErasedAndEndsBeforeTheFirst) {
  const KvDbObjectId a = appendNew();
  const KvDbObjectId b = appendNew();
  for (int i = 0; i < 9; ++i)
    erase(appendNew());
  KvDbObjectIteratorPtr it = list()->newIterator(false, true);
  ASSERT_FALSE(it->done());
  EXPECT_EQ(it->objectId(), b);
  it->step(false, true);
  EXPECT_EQ(it->objectId(), a);
  it->step(false, true);
  EXPECT_TRUE(it->done());
  EXPECT_TRUE(it->objectId().isNull());
  // Without skipping the walk from the end starts on the last (erased) entry.
  EXPECT_NE(list()->newIterator(false, false)->objectId(), b);

  EXPECT_TRUE(it->seekId(b));
  EXPECT_EQ(it->objectId(), b);
  EXPECT_EQ(it->entity()->id(), b);
  EXPECT_FALSE(it->seekId(drawing->layer0));
  EXPECT_TRUE(it->done());
}

TEST_F(EntityContainer, ChainIteratorStartsAtTheFirstLiveEntity) {
  // A chain a <-> b <-> c as a Release 2000 file leaves it, with a erased.
  const KvDbObjectId a = appendNew();
  const KvDbObjectId b = appendNew();
  const KvDbObjectId c = appendNew();
  const std::vector<std::pair<KvDbObjectId, KvDbEntityLinks>> links = {
      {a, {KvDbObjectId(), b}}, {b, {a, c}}, {c, {b, KvDbObjectId()}}};
  for (const auto& [id, link] : links)
    KvDbEntityImpl::of(entityOf(id).get())->putEntityLinks(link);
  erase(a);

  KvRxObjectImpl<KvDbAc15ListObjectIteratorImpl> it(a, c);
  it.start(true, true);
  EXPECT_EQ(it.objectId(), b);
  it.step(true, true);
  EXPECT_EQ(it.objectId(), c);
  it.step(true, true);
  EXPECT_TRUE(it.done());
  it.start(false, true);
  EXPECT_EQ(it.objectId(), c);
  it.step(false, true);
  EXPECT_EQ(it.objectId(), b);
  it.step(false, true);
  EXPECT_TRUE(it.done()) << "the erased first entity is passed over backwards too";
  EXPECT_TRUE(it.seekId(c));
  EXPECT_FALSE(it.seekId(drawing->layer0));

  // A chain that loops back ends instead of walking for ever.
  KvDbEntityImpl::of(entityOf(c).get())->putEntityLinks({b, b});
  it.start(true, false);
  std::vector<KvDbObjectId> seen;
  for (; !it.done() && seen.size() < 10; it.step(true, false))
    seen.push_back(it.objectId());
  EXPECT_EQ(seen, (std::vector<KvDbObjectId>{a, b, c}));
}

// --- audit -------------------------------------------------------------------------------------

TEST_F(EntityContainer, AuditNullsASecondEntryOfAnIdWhenFixing) {
  const KvDbObjectId a = appendNew();
  const KvDbObjectId b = appendNew();
  list()->appendEntity(entityOf(a).get());
  list()->ensureSequenceEnd();
  for (bool fixing : {false, true}) {
    SCOPED_TRACE(fixing);
    KvDbRecordingAudit audit;
    audit.setFixErrors(fixing);
    list()->auditEntityList(&audit);
    ASSERT_EQ(audit.errors.size(), 1u);
    EXPECT_NE(audit.errors[0].find("Multiple entries of reference"), std::string::npos)
        << audit.errors[0];
    EXPECT_NE(audit.errors[0].find(a.handleText().toAnsi()), std::string::npos);
    EXPECT_EQ(audit.numErrors(), 1);
    EXPECT_EQ(audit.numFixes(), fixing ? 1 : 0);
    EXPECT_EQ(list()->ownedIds(), (std::vector<KvDbObjectId>{a, b, fixing ? KvDbObjectId() : a}));
  }
  EXPECT_EQ(walk(), (std::vector<KvDbObjectId>{a, b, list()->sequenceEndId()}));
  // The marks of the audit are gone: a second audit finds nothing.
  KvDbRecordingAudit again;
  again.setFixErrors(true);
  list()->auditEntityList(&again);
  EXPECT_EQ(again.numErrors(), 0);
}

// An entity that counts how often entities of its kind are opened, by mode.
class CountedEntity : public KvDbTestEntity {
 public:
  static KvSmartPtr<CountedEntity> create() {
    return KvSmartPtr<CountedEntity>(new CountedEntity(), kvAdopt);
  }
  KvResult openHook(KvDb::OpenMode mode) override {
    ++(mode == KvDb::openForWriting ? writeOpens : readOpens);
    return KvDbEntity::openHook(mode);
  }
  static void resetCounts() { readOpens = writeOpens = 0; }
  static inline int readOpens = 0;
  static inline int writeOpens = 0;
};

TEST_F(EntityContainer, AuditTellsTheClassOfEntitiesInMemoryWithoutOpeningThem) {
  std::vector<KvDbObjectId> ids;
  for (int i = 0; i < 3; ++i)
    ids.push_back(list()->appendEntity(CountedEntity::create().get()));
  // An entry the owner may not hold is still found, from the object opened.
  list()->restoreAt(3, drawing->layer0);
  list()->ensureSequenceEnd();
  CountedEntity::resetCounts();
  KvDbRecordingAudit audit;
  audit.setFixErrors(true);
  list()->auditEntityList(&audit);
  ASSERT_EQ(audit.errors.size(), 1u);
  EXPECT_NE(audit.errors[0].find("Invalid subentity type"), std::string::npos) << audit.errors[0];
  EXPECT_EQ(CountedEntity::readOpens, 0);
  EXPECT_EQ(CountedEntity::writeOpens, 0);

  // An erased entity is passed over; one whose class is refused is opened and reported.
  erase(ids[0]);
  {
    const KvDbObjectPtr refused = ids[1].openOrThrow(KvDb::openForWriting);
    static_cast<CountedEntity*>(refused.get())->ownClass = KvDbSequenceEnd::staticClass();
  }
  CountedEntity::resetCounts();
  KvDbRecordingAudit again;
  again.setFixErrors(false);
  list()->auditEntityList(&again);
  ASSERT_EQ(again.errors.size(), 1u);
  EXPECT_NE(again.errors[0].find("Invalid subentity type"), std::string::npos) << again.errors[0];
  EXPECT_EQ(CountedEntity::readOpens, 1);
  EXPECT_EQ(CountedEntity::writeOpens, 0);
}

TEST_F(EntityContainer, AuditRemovesObjectsTheOwnerMayNotHold) {
  const KvDbObjectId a = appendNew();
  // Undo puts back whatever it recorded, without the class check of appending.
  list()->restoreAt(1, drawing->layer0);
  list()->ensureSequenceEnd();
  KvDbRecordingAudit audit;
  audit.setFixErrors(true);
  list()->auditEntityList(&audit);
  ASSERT_EQ(audit.errors.size(), 1u);
  EXPECT_NE(audit.errors[0].find("Invalid subentity type"), std::string::npos) << audit.errors[0];
  // The finding names the object, class and handle, not just its class.
  const std::string layerText =
      kvdbObjectDescription(drawing->layer0.openOrThrow(KvDb::openForReading).get()).toAnsi();
  EXPECT_NE(layerText.find(drawing->layer0.handleText().toAnsi()), std::string::npos);
  EXPECT_NE(audit.errors[0].find(layerText), std::string::npos) << audit.errors[0];
  EXPECT_EQ(list()->ownedIds(), (std::vector<KvDbObjectId>{a, KvDbObjectId()}));
  EXPECT_FALSE(drawing->layer0.objectErased());
  // The entry taken out of the list leaves no mark on its object for a later pass to trip on.
  EXPECT_FALSE(drawing->layer0.stub()->hasFlag(KvDbStubFlags::kTemporaryMark));
  EXPECT_FALSE(a.stub()->hasFlag(KvDbStubFlags::kTemporaryMark));
}

TEST_F(EntityContainer, AuditGivesAMissingOrWrongSequenceEndANewOne) {
  // Owner needs a sequence end, the id it holds, fixing, and whether an error is found.
  struct Case {
    const char* name;
    bool needs;
    bool wrongId;
    bool fixing;
    int32_t errors;
  };
  const Case cases[] = {
      {"not needed and missing", false, false, true, 0},
      {"missing, not fixing", true, false, false, 1},
      {"missing, fixing", true, false, true, 1},
      {"another class, fixing", true, true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fresh = OwnerEntity::create();
    database->addObject(fresh.get(), drawing->modelSpace);
    OwnerEntityImpl* owned = fresh->list();
    owned->needsEnd = c.needs;
    if (c.wrongId) owned->setSequenceEndId(drawing->layer0);
    KvDbRecordingAudit audit;
    audit.setFixErrors(c.fixing);
    owned->auditEntityList(&audit);
    EXPECT_EQ(audit.numErrors(), c.errors);
    EXPECT_EQ(audit.numFixes(), c.fixing ? c.errors : 0);
    const bool replaced = c.errors > 0 && c.fixing;
    if (c.errors > 0) {
      ASSERT_EQ(audit.errors.size(), 1u);
      EXPECT_NE(audit.errors[0].find("SEQEND"), std::string::npos) << audit.errors[0];
    }
    if (replaced) {
      ASSERT_TRUE(owned->openSequenceEnd(KvDb::openForReading));
      EXPECT_EQ(entityOf(owned->sequenceEndId())->ownerObjectId(), fresh->id());
    } else {
      EXPECT_EQ(owned->sequenceEndId(), c.wrongId ? drawing->layer0 : KvDbObjectId());
    }
    EXPECT_FALSE(drawing->layer0.objectErased());
  }
}

}  // namespace

namespace {

struct SubObjectEvents : KvDbObjectReactor {
  void onSubObjectModified(const KvDbObject* object, const KvDbObject* subObject) override {
    seen.push_back({object->id(), subObject->id()});
  }
  std::vector<std::pair<KvDbObjectId, KvDbObjectId>> seen;
};

// A persistent reactor of the owner.
class SubObjectWatcher : public KvDbObject {
 public:
  SubObjectWatcher() : KvDbObject(new KvDbObjectImpl()) {}
  void reactToSubObjectChanged(const KvDbObject* object, const KvDbObject* subObject) override {
    heard.push_back({object->id(), subObject->id()});
  }
  static std::vector<std::pair<KvDbObjectId, KvDbObjectId>> heard;
};
std::vector<std::pair<KvDbObjectId, KvDbObjectId>> SubObjectWatcher::heard;

}  // namespace

// A changed vertex or attribute reaches the owner's transient and persistent reactors once per
// change of the owner, and only for an entity the owner's list can hold.
TEST_F(EntityContainer, SubObjectChangesReachTheOwnersReactorsOncePerChange) {
  const KvDbObjectId vertex = appendNew();
  list()->ensureSequenceEnd();
  const KvDbObjectId end = list()->sequenceEndId();
  SubObjectWatcher::heard.clear();
  const KvDbObjectId watcher =
      database->addObject(KvSmartPtr<KvDbObject>(new SubObjectWatcher(), kvAdopt).get());
  owner->attachPersistentReactor(watcher);
  const KvSmartPtr<SubObjectEvents> events = KvRxObjectImpl<SubObjectEvents>::createObject();
  owner->addTransientReactor(events.get());
  owner = nullptr;

  {
    const KvSmartPtr<KvDbEntity> writable =
        KvDbEntity::cast(ownerId.openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbEntity> changed = entityOf(vertex);
    const KvSmartPtr<KvDbEntity> sequenceEnd = entityOf(end);
    kvdbSubObjectModified(writable.get(), sequenceEnd.get());  // not a list member's class
    EXPECT_TRUE(events->seen.empty());
    kvdbSubObjectModified(writable.get(), changed.get());
    kvdbSubObjectModified(writable.get(), changed.get());  // the owner is already changed
    const std::vector<std::pair<KvDbObjectId, KvDbObjectId>> once = {{ownerId, vertex}};
    EXPECT_EQ(events->seen, once);
    EXPECT_EQ(SubObjectWatcher::heard, once);
    EXPECT_TRUE(KvDbObjectImpl::of(writable.get())->hasState(KvDbObjectState::kModified));
    writable->removeTransientReactor(events.get());
  }
}

}  // namespace kventitycontainertest
