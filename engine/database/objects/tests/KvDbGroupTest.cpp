#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvBagFiler.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDictionary.h"
#include "KvDbGroup.h"
#include "KvDbIdArrayFiling.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLayoutTestSupport.h"
#include "KvDbObjectsFilingTest.h"
#include "KvDbUndoFiler.h"
#include "KvError.h"
#include "KvTestSupport.h"

namespace kvdbgrouptest {

namespace {

using Ids = std::vector<KvDbObjectId>;
using GroupPtr = KvSmartPtr<KvDbGroup>;

// Writes a group record by hand, so that tests can give values no group writes.
class HandWrittenGroup : public KvDbObject {
 public:
  HandWrittenGroup(int16_t selectable, int32_t count, Ids refs)
      : KvDbObject(new KvDbObjectImpl()), selectable_(selectable), count_(count), refs_(refs) {}
  void writeDwgFields(KvDbDwgFiler& filer) const override {
    KvDbObject::writeDwgFields(filer);
    filer.writeString(KvString(u"hand"));
    filer.writeInt16(0);
    filer.writeInt16(selectable_);
    filer.writeInt32(count_);
    for (const KvDbObjectId& id : refs_)
      filer.writeHardPointerRef(id);
  }

 private:
  int16_t selectable_;
  int32_t count_;
  Ids refs_;
};

class Group : public KvDbObjectsFilingTest {
 protected:
  KvDbObjectId addEntity() {
    return database->addObject(KvDbTestEntity::create().get(), drawing->modelSpace);
  }
  KvDbObjectId addGroup(const Ids& members, uint16_t flags = 0, bool selectable = true,
                        const KvString& description = KvString(u"doors")) {
    // Groups live in the drawing's group dictionary.
    if (groups.isNull()) groups = database->addObject(KvDbDictionary::createInstance().get());
    const GroupPtr g = KvDbGroup::createInstance();
    const KvDbObjectId id = database->addObject(g.get(), groups);
    g->setDescription(description);
    g->setFlags(flags);
    g->setSelectable(selectable);
    for (const KvDbObjectId& m : members)
      g->appendMember(m);
    return id;
  }
  // The handle as DXF writes it.
  static std::string hex(KvDbObjectId id) { return ascii(id.handle().toHexText()); }
  KvDbObjectId groups;
  static GroupPtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbGroup::cast(id.openOrThrow(mode).get());
  }
  static Ids members(KvDbObjectId id) {
    const KvArray<KvDbObjectId> ids = open(id)->memberIds();
    return Ids(ids.begin(), ids.end());
  }
  static bool hasReactor(KvDbObjectId member, KvDbObjectId group) {
    return member.openOrThrow(KvDb::openForReading, true)->hasPersistentReactor(group);
  }
  void expectSame(KvDbObjectId copy, KvDbObjectId source, const Ids& liveMembers) {
    EXPECT_EQ(open(copy)->description(), open(source)->description());
    EXPECT_EQ(open(copy)->flags(), open(source)->flags());
    EXPECT_EQ(open(copy)->isSelectable(), open(source)->isSelectable());
    EXPECT_EQ(members(copy), liveMembers);
  }
};

TEST_F(Group, RegistersAsBuiltinClass72) {
  KvRxClass* c = KvDbGroup::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"AcDbGroup"));
  EXPECT_EQ(c->dxfClassName(), KvString(u"GROUP"));
  EXPECT_EQ(c->parentClass(), KvDbObject::staticClass());
  EXPECT_EQ(c->customBits(), 0x183u);
  ASSERT_NE(KvDbGroupIterator::staticClass(), nullptr);
  EXPECT_EQ(KvDbGroupIterator::staticClass()->className(), KvString(u"KvDbGroupIterator"));
  EXPECT_EQ(errorRaisedBy([] { KvDbGroupIterator::registerClass(); }), eExtendedError);
  KvDbGroupIterator::unregisterClass();
  EXPECT_EQ(errorRaisedBy([] { KvDbGroupIterator::unregisterClass(); }), eNotInitializedYet);
  KvDbGroupIterator::registerClass();
  ASSERT_NE(KvDbGroupIterator::staticClass(), nullptr);
  const GroupPtr g = KvDbGroup::createInstance();
  EXPECT_TRUE(g->description().isEmpty());
  EXPECT_EQ(g->dynamicClass(), c);
  EXPECT_TRUE(g->isSelectable());
  EXPECT_EQ(g->flags(), 0);
  EXPECT_TRUE(g->memberIds().isEmpty());
}

TEST_F(Group, DwgFilesKeepOrderedLiveMembersInEveryVersion) {
  const KvDbObjectId a = addEntity(), b = addEntity(), gone = addEntity(), c = addEntity();
  ASSERT_EQ(gone.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  // Flags other than the known bits are carried as they are.
  const KvDbObjectId source =
      addGroup({c, KvDbObjectId(), a, gone, b}, KvDbGroup::kUnnamed | 0x40, false);
  for (KvDb::DwgVersion version : dwgVersions()) {
    SCOPED_TRACE(int(version));
    const KvDbObjectId copy = readDwg(KvDbGroup::staticClass(), writeDwg(source, version), version);
    expectSame(copy, source, {c, a, b});
  }
}

TEST_F(Group, CopyFilersKeepEveryEntry) {
  const KvDbObjectId a = addEntity(), gone = addEntity();
  ASSERT_EQ(gone.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  const KvDbObjectId source = addGroup({KvDbObjectId(), gone, a});
  const KvDbObjectId copy = copyThroughDwg(source, KvDbGroup::staticClass());
  expectSame(copy, source, {KvDbObjectId(), gone, a});
}

TEST_F(Group, HandWrittenRecordsReadSafely) {
  const KvDbObjectId a = addEntity();
  const struct {
    const char* what;
    int16_t selectable;
    int32_t count;
    Ids refs;
    KvResult error;
    bool selectableRead;
    Ids read;
  } cases[] = {
      {"minus one is not selectable", -1, 1, {a}, eOk, false, {a}},
      {"two is selectable", 2, 1, {a}, eOk, true, {a}},
      {"null handles dropped", 1, 3, {KvDbObjectId(), a, KvDbObjectId()}, eOk, true, {a}},
      {"count beyond the data", 1, 0x7fffffff, {a}, eDwgObjectImproperlyRead, true, {}},
      {"negative count", 1, -1, {}, eDwgObjectImproperlyRead, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvSmartPtr<KvDbObject> hand(new HandWrittenGroup(c.selectable, c.count, c.refs), kvAdopt);
    const KvArray<uint8_t> bytes = writeDwg(database->addObject(hand.get()), KvDb::kDwgAC1015);
    const KvDbObjectId id = addGroup({});
    const KvResult result = errorRaisedBy([&] { readDwgInto(id, bytes, KvDb::kDwgAC1015); });
    EXPECT_EQ(result, c.error);
    if (c.error != eOk) continue;
    EXPECT_EQ(open(id)->isSelectable(), c.selectableRead);
    EXPECT_EQ(members(id), c.read);
  }
}

TEST_F(Group, LongMemberListsReadAcrossChunks) {
  // More members than one chunk of 65535 references.
  Ids many;
  for (int i = 0; i < 70000; ++i)
    many.push_back(addEntity());
  KvSmartPtr<KvDbObject> hand(new HandWrittenGroup(1, int32_t(many.size()), many), kvAdopt);
  const KvArray<uint8_t> bytes = writeDwg(database->addObject(hand.get()), KvDb::kDwgAC1018);
  const KvDbObjectId id = addGroup({});
  readDwgInto(id, bytes, KvDb::kDwgAC1018);
  EXPECT_EQ(members(id), many);
}

TEST_F(Group, DxfRoundTripAndGroups) {
  const KvDbObjectId a = addEntity(), b = addEntity(), gone = addEntity();
  ASSERT_EQ(gone.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  const KvDbObjectId source = addGroup({b, gone, a}, KvDbGroup::kUnnamed, false);
  const std::string text = writeDxf(source, KvDb::kDwgAC1015);
  EXPECT_EQ(
      subclassGroups(dxfGroups(text), "AcDbGroup"),
      (Groups{
          {100, "AcDbGroup"}, {300, "doors"}, {70, "1"}, {71, "0"}, {340, hex(b)}, {340, hex(a)}}));
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1012, KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    for (bool binary : {false, true}) {
      SCOPED_TRACE(std::to_string(int(version)) + (binary ? " binary" : " ascii"));
      const KvSmartPtr<KvDbObject> loaded =
          loadDxf(writeDxf(source, version, binary), version, binary);
      const GroupPtr g = KvDbGroup::cast(loaded.get());
      ASSERT_NE(g.get(), nullptr);
      EXPECT_EQ(g->description(), KvString(u"doors"));
      EXPECT_EQ(g->flags(), KvDbGroup::kUnnamed);
      EXPECT_FALSE(g->isSelectable());
      // Loaded into the second database, the members are that database's ids of the handles.
      std::vector<std::string> handles;
      for (const KvDbObjectId& id : g->memberIds())
        handles.push_back(hex(id));
      EXPECT_EQ(handles, (std::vector<std::string>{hex(b), hex(a)}));
    }
  }
}

TEST_F(Group, DxfReadingKeepsARepeatedMemberOnce) {
  const KvDbObjectId a = addEntity(), b = addEntity();
  const KvDbObjectId id = addGroup({}, 0, true, KvString());
  const std::string h = hex(a);
  EXPECT_EQ(readDxfInto(id,
                        dxfText({{0, "GROUP"},
                                 {100, "AcDbGroup"},
                                 {300, "x"},
                                 {340, h},
                                 {340, hex(b)},
                                 {340, h},
                                 {71, "5"}}),
                        KvDb::kDwgAC1018),
            eOk);
  EXPECT_EQ(members(id), (Ids{a, b}));
  EXPECT_TRUE(open(id)->isSelectable());
  // Without the marker the group keeps its defaults.
  const KvDbObjectId plain = addGroup({}, 0, true, KvString(u"kept"));
  EXPECT_EQ(readDxfInto(plain, dxfText({{0, "GROUP"}, {300, "lost"}}), KvDb::kDwgAC1018), eOk);
  EXPECT_EQ(open(plain)->description(), KvString(u"kept"));
  // Release 12 DXF holds no group.
  EXPECT_EQ(writeDxf(plain, KvDb::kDwgAC1009).find("AcDbGroup"), std::string::npos);
}

TEST_F(Group, ClosingKeepsMembershipReactors) {
  const KvDbObjectId a = addEntity(), b = addEntity();
  const KvDbObjectId g = addGroup({a, b});  // closed for the first time when the pointer goes
  EXPECT_TRUE(hasReactor(a, g));
  EXPECT_TRUE(hasReactor(b, g));
  ASSERT_EQ(g.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  EXPECT_FALSE(hasReactor(a, g));
  EXPECT_FALSE(hasReactor(b, g));
  // Reopening an old group changes nothing, and the list keeps no duplicates.
  const KvDbObjectId other = addGroup({a});
  { const GroupPtr again = open(other, KvDb::openForWriting); }
  EXPECT_EQ(a.openOrThrow()->persistentReactorIds().length(), 1);
}

TEST_F(Group, UnerasingReattachesEveryMemberAndLoadingAttachesNone) {
  const KvDbObjectId a = addEntity(), b = addEntity();
  const KvDbObjectId g = addGroup({a, b});
  // With undo on, erased objects stay and can come back.
  ASSERT_NE(KvDbDatabaseImpl::undoFiler(database.get(), true), nullptr);
  ASSERT_EQ(g.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  ASSERT_FALSE(hasReactor(a, g));
  ASSERT_EQ(b.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  ASSERT_EQ(g.openOrThrow(KvDb::openForWriting, true)->setErased(false), eOk);
  EXPECT_TRUE(hasReactor(a, g));
  EXPECT_TRUE(hasReactor(b, g)) << "an erased member is reattached too";
  // A group made while the drawing is being read leaves its members as the file has them.
  database->databaseImpl()->isLoadingFlag_ = true;
  const KvDbObjectId read = addGroup({a});
  database->databaseImpl()->isLoadingFlag_ = false;
  EXPECT_FALSE(hasReactor(a, read));
}

TEST_F(Group, ReadingFromResultBuffersAttachesTheGroupToItsMembers) {
  const KvDbObjectId a = addEntity();
  const KvDbObjectId source = addGroup({a});
  const KvResBufPtr chain = kvdbObjectToResBufChain(open(source).get(), KvString());
  const KvDbObjectId target = addGroup({});
  ASSERT_FALSE(hasReactor(a, target));
  const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
  bag->init(database.get(), KvDb::kDwgAC1032, chain.get());
  ASSERT_EQ(open(target, KvDb::openForWriting)->readDxf(*bag), eOk);
  EXPECT_EQ(members(target), (Ids{a}));
  EXPECT_TRUE(hasReactor(a, target));
}

TEST_F(Group, AuditRepairsMembership) {
  const KvDbObjectId a = addEntity(), b = addEntity();
  const KvDbObjectId g = addGroup({a, b});
  a.openOrThrow(KvDb::openForWriting)->detachPersistentReactor(g);
  // A member that is not an entity: another group.
  const KvDbObjectId notEntity = addGroup({});
  open(g, KvDb::openForWriting)->appendMember(notEntity);

  KvAuditInfo check;
  open(g)->auditObject(check);
  EXPECT_EQ(check.numErrors(), 2);
  EXPECT_FALSE(hasReactor(a, g));

  KvAuditInfo fix;
  fix.setFixErrors(true);
  open(g, KvDb::openForWriting)->auditObject(fix);
  EXPECT_EQ(fix.numErrors(), 2);
  EXPECT_EQ(fix.numFixes(), 2);
  EXPECT_TRUE(hasReactor(a, g));
  EXPECT_EQ(members(g), (Ids{a, b, KvDbObjectId()}));
  // The nulled entry is no longer written.
  const KvDbObjectId copy =
      readDwg(KvDbGroup::staticClass(), writeDwg(g, KvDb::kDwgAC1015), KvDb::kDwgAC1015);
  EXPECT_EQ(members(copy), (Ids{a, b}));
}

TEST_F(Group, AuditReportsEachFaultOnceAndSkipsNullAndErasedMembers) {
  const KvDbObjectId a = addEntity(), gone = addEntity(), notEntity = addGroup({});
  const KvDbObjectId g = addGroup({KvDbObjectId(), gone, a, notEntity});
  ASSERT_EQ(gone.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  a.openOrThrow(KvDb::openForWriting)->detachPersistentReactor(g);
  KvTestRecordingAudit audit;
  open(g)->auditObject(audit);
  const std::vector<KvTestReport> expected = {
      {KvString(("Entity (" + hex(a) + ") in group does not have group as persistent reactor").c_str()),
       KvString(u"Invalid"), KvString(u"Add persistent reactor")},
      {KvString(("Entry object (" + hex(notEntity) + ")").c_str()), KvString(u"Invalid"),
       KvString(u"Removed")}};
  EXPECT_EQ(audit.reports, expected);
  EXPECT_EQ(audit.numErrors(), 2);
  EXPECT_EQ(audit.numFixes(), 0);
}

// A copy placed where no group dictionary exists, nor can be made, has no owner to go to.
TEST_F(Group, ACopyWithoutAGroupDictionaryHasNoOwner) {
  const KvDbObjectId g = addGroup({});
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), database.get(),
                                          KvDbCloneContext::kCopyObjects);
  KvDbCloneIdPair pair{g};
  EXPECT_EQ(errorRaisedBy([&] { open(g, KvDb::openForWriting)->addCloneToOwner(pair, nullptr, map); }),
            eInvalidOwnerObject);
}

TEST_F(Group, AfterLoadingEmptyUnnamedGroupsGo) {
  const struct {
    const char* what;
    uint16_t flags;
    bool withMember;
    bool onDemand;
    bool erased;
  } cases[] = {
      {"unnamed empty", KvDbGroup::kUnnamed, false, false, true},
      {"named empty", 0, false, false, false},
      {"unnamed with member", KvDbGroup::kUnnamed, true, false, false},
      {"unnamed empty, read on demand", KvDbGroup::kUnnamed, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId g = addGroup(c.withMember ? Ids{addEntity()} : Ids{}, c.flags);
    {
      // The after-load step that a load runs once per object.
      const GroupPtr open = Group::open(g, KvDb::openForWriting);
      database->databaseImpl()->loadsOnDemand_ = c.onDemand;
      KvDbObjectImpl::of(open.get())->upgradeAfterLoad(open.get(), 0, KvDb::kDwgAC1032);
      database->databaseImpl()->loadsOnDemand_ = false;
    }
    EXPECT_EQ(g.objectErased(), c.erased);
  }
}

// A class for test entities that copies can make.
KvRxClass* gGroupMemberClass = nullptr;

KvRxObjectPtr newGroupMember() {
  const KvSmartPtr<KvDbTestEntity> entity = KvDbTestEntity::create();
  entity->ownClass = gGroupMemberClass;
  return entity;
}

// Copies need whole drawings: the named objects dictionary, the block table and its spaces.
class GroupCopy : public KvDbLayoutTest {
 protected:
  void SetUp() override {
    KvDbLayoutTest::SetUp();
    KvRxClassDescription d;
    d.name = KvString(u"KvGroupMemberTestEntity");
    d.parent = KvDbEntity::staticClass();
    d.constructor = &newGroupMember;
    kvrxRegisterClassInto(gGroupMemberClass, d);
    source = database;
  }
  void TearDown() override {
    source = nullptr;
    KvDbLayoutTest::TearDown();
    kvrxUnregisterClassFrom(gGroupMemberClass);
  }
  static GroupPtr open(KvDbObjectId id) { return KvDbGroup::cast(id.openOrThrow().get()); }
  static Ids members(KvDbObjectId id) {
    const KvArray<KvDbObjectId> ids = open(id)->memberIds();
    return Ids(ids.begin(), ids.end());
  }
  static bool hasReactor(KvDbObjectId member, KvDbObjectId group) {
    return member.openOrThrow(KvDb::openForReading, true)->hasPersistentReactor(group);
  }
  static std::string ascii(const KvString& text) { return text.toAnsi(); }
  KvSmartPtr<KvDbDatabase> wholeDrawing() {
    KvSmartPtr<KvDbDatabase> made =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    made->databaseImpl()->hostServices_ = &host;
    made->createDefaultObjects(0);
    return made;
  }
  KvDbObjectId addMember() {
    const auto space = KvDbBlockTableRecord::query(
        source->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    return space->addEntity(KvDbTestEntity::cast(newGroupMember().get()).get());
  }
  // A group stored under its name in the drawing's "ACAD_GROUP".
  KvDbObjectId addNamedGroup(const KvChar* name, uint16_t flags, const Ids& members) {
    const GroupPtr g = KvDbGroup::createInstance();
    g->setDescription(KvString(u"stairs"));
    g->setFlags(flags);
    for (const KvDbObjectId& m : members) g->appendMember(m);
    return KvDbDictionary::castByBuiltinClass(
               source->groupDictionaryId(true).openOrThrow(KvDb::openForWriting).get())
        ->store(KvString(name), g.get());
  }
  KvSmartPtr<KvDbDatabase> source;
};

// A copied group is an unnamed group of its destination under a generated key, whatever the
// owner the copy names; bit 0x2 tells a copy made for a bind or insert of another drawing.
TEST_F(GroupCopy, CopiesBecomeUnnamedGroupsOfTheDestination) {
  constexpr uint16_t kKept = 0x4;  // a bit the group does not interpret travels unchanged
  const struct {
    const char* what;
    bool otherDatabase;
    int32_t context;  // 0: the map's own
    bool ownerIsBlock;
    uint16_t sourceFlags;
    uint16_t copyFlags;
  } cases[] = {
      {"deep copy clears 0x2", false, 0, false, 0x2 | kKept, 0x1 | kKept},
      {"deep copy under a block owner", false, 0, true, kKept, 0x1 | kKept},
      {"other drawing, plain copy clears 0x2", true, 0, false, 0x2 | kKept, 0x1 | kKept},
      {"other drawing, bind sets 0x2", true, KvDbCloneContext::kXrefBind, false, kKept,
       0x3 | kKept},
      {"other drawing, insert sets 0x2", true, KvDbCloneContext::kXrefInsert, true, kKept,
       0x3 | kKept},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbDatabase> destination = c.otherDatabase ? wholeDrawing() : source;
    const KvDbObjectId group = addNamedGroup(u"STAIRS", c.sourceFlags, {});
    const KvDbObjectId target = c.ownerIsBlock ? destination->modelSpaceBlockId()
                                               : destination->groupDictionaryId(true);
    KvStaticRxObject<KvDbIdMappingImpl> map;
    if (c.otherDatabase) {
      if (c.context != 0) map.setCloneContext(c.context);
      source->copyObjectsForOtherDatabase({group}, target, map, 1);
    } else {
      source->copyObjectsDeep({group}, target, map);
    }
    const KvDbObjectId copy = kvdbCloneIdOf(map, group);
    ASSERT_FALSE(copy.isNull());
    EXPECT_EQ(copy.database(), destination.get());
    EXPECT_EQ(open(copy)->flags(), c.copyFlags);
    EXPECT_EQ(open(copy)->description(), KvString(u"stairs"));
    const KvDbObjectId groups = destination->groupDictionaryId(false);
    ASSERT_FALSE(groups.isNull());
    EXPECT_EQ(open(copy)->ownerObjectId(), groups);
    const std::string key =
        ascii(KvDbDictionary::castByBuiltinClass(groups.openOrThrow().get())->keyOfId(copy));
    EXPECT_EQ(key.substr(0, 2), "*A") << key;
    EXPECT_GT(key.size(), 2u) << "a generated key carries its number";
    // The source keeps its name and its flags.
    EXPECT_EQ(KvDbDictionary::castByBuiltinClass(source->groupDictionaryId(false).openOrThrow().get())
                  ->idFor(KvString(u"STAIRS")),
              group);
    EXPECT_EQ(open(group)->flags(), c.sourceFlags);
  }
}

// A copied member inherits its reactors; the group is not among the copy's, only the source's.
TEST_F(GroupCopy, ACopiedMemberDoesNotClaimTheGroup) {
  const KvDbObjectId a = addMember();
  const KvDbObjectId g = addNamedGroup(u"ONE", 0, {a});
  ASSERT_TRUE(hasReactor(a, g));
  KvStaticRxObject<KvDbIdMappingImpl> map;
  source->copyObjectsDeep({a}, source->modelSpaceBlockId(), map);
  const KvDbObjectId copy = kvdbCloneIdOf(map, a);
  ASSERT_FALSE(copy.isNull());
  EXPECT_FALSE(hasReactor(copy, g));
  EXPECT_TRUE(hasReactor(a, g));
  EXPECT_EQ(members(g), (Ids{a}));
}

}  // namespace

}  // namespace kvdbgrouptest
