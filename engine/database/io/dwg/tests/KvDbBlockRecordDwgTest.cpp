#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KvDbBlockBegin.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableImpl.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbTestEntity.h"
#include "KvDbXrecord.h"
#include "KvDwgTestDatabase.h"
#include "KvResBuf.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"
#include "KvXDataStore.h"

namespace kvdbblockrecorddwgtest {

namespace {

std::string narrow(const KvString& s) { return s.toAnsi(); }

class BlockRecordDwg : public KvDwgDatabaseTest {
 protected:
  void SetUp() override {
    KvDwgDatabaseTest::SetUp();
    database->databaseImpl()->hostServices_ = &host;
    table = database->addObject(KvDbBlockTable::createInstance().get(), KvDbObjectId(),
                                KvDbHandle(0x10));
    database->databaseImpl()->header_.ids.blockTable = table;
    layout = add(0x20);
    liveReference = add(0x21);
    erasedReference = add(0x22);
    nestedXref = add(0x23);
    erasedReference.openOrThrow(KvDb::openForWriting)->setErased(true);
    // Extended data in files names its application by the application's record.
    apps = std::make_unique<KvDwgTestAppRegistry>(database.get());
    database->databaseImpl()->xDataApplications_ = apps.get();
    apps->registerApplication(u"ACAD");
    apps->registerApplication(u"AcDbDynamicBlockTrueName");
  }
  static KvDbBlockTableRecordPtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbBlockTableRecord::query(id.openOrThrow(mode).get());
  }
  // A block with every field away from its default.
  KvDbObjectId addFilledBlock(const KvChar* name) {
    const KvDbBlockTableRecordPtr r = KvDbBlockTableRecord::createInstance();
    r->putName(KvString(name));
    KvDbBlockTableRecordImpl* b = r->blockImpl();
    b->origin_ = KvGePoint3d(1.5, -2.25, 3.0);
    b->description_ = KvString(u"Front door");
    b->pathName_ = KvString(u"parts/door.dwg");
    b->layoutId_ = layout;
    for (uint8_t i = 0; i < 5; ++i)
      b->preview_.pushBack(uint8_t(0xA0 + i));
    b->blockReferenceIds_.pushBack(liveReference);
    b->blockReferenceIds_.pushBack(erasedReference);
    b->nestedXrefIds_.pushBack(nestedXref);
    b->insertUnits_ = 4;
    b->blockScaling_ = 1;
    b->explodable_ = false;
    b->flags_ |= KvDbBlockFlags::kHasAttributeDefinitions;
    b->statusWord_ |= KvDbBlockStatus::kUnloaded;
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(r.get());
  }
  void write(KvDbObjectId id, KvDb::DwgVersion version, KvArray<uint8_t>& bytes) {
    controller->setVersion(version, 0);
    KvDwgTestFileStream out;
    out.setController(controller.get());
    out.setCurrentObject(id);
    out.attachForWrite(bytes);
    id.openOrThrow()->writeToDwgFiler(out);
    out.finishWrite();
  }
  void read(KvDbObjectId id, const KvArray<uint8_t>& bytes) {
    KvDwgTestFileStream in;
    in.setController(controller.get());
    in.setCurrentObject(id);
    in.attachArrayForRead(bytes);
    id.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
  }
  KvDbObjectId readNew(const KvArray<uint8_t>& bytes) {
    const KvDbObjectId copy = database->addObject(KvDbBlockTableRecord::createInstance().get());
    read(copy, bytes);
    return copy;
  }
  KvDbObjectId roundTrip(KvDbObjectId id, KvDb::DwgVersion version) {
    KvArray<uint8_t> bytes;
    write(id, version, bytes);
    return readNew(bytes);
  }
  // Appends test entities to a resident block.
  std::vector<KvDbObjectId> addEntities(KvDbObjectId block, int count) {
    std::vector<KvDbObjectId> ids;
    const KvDbBlockTableRecordPtr r = open(block, KvDb::openForWriting);
    for (int i = 0; i < count; ++i) {
      const auto e = KvDbTestEntity::create();
      ids.push_back(r->addEntity(e.get()));
    }
    return ids;
  }
  static std::vector<KvDbObjectId> entitiesOf(KvDbObjectId block) {
    std::vector<KvDbObjectId> ids;
    const KvDbBlockTableRecordPtr r = open(block, KvDb::openForWriting);
    for (const KvDbObjectId& id : r->blockImpl()->entities().ownedIds())
      ids.push_back(id);
    return ids;
  }

  KvTestHostAppServices host;
  std::unique_ptr<KvDwgTestAppRegistry> apps;
  KvDbObjectId table, layout, liveReference, erasedReference, nestedXref;
};

TEST_F(BlockRecordDwg, FieldsOfEachVersionSurviveTheFile) {
  const KvDbObjectId block = addFilledBlock(u"Door");
  const struct {
    KvDb::DwgVersion version;
    bool release2000Fields;  // reference entries, layout, description, preview, unloaded
    bool release2007Fields;  // insert units, explodable, block scaling
  } kCases[] = {
      {KvDb::kDwgAC1014, false, false}, {KvDb::kDwgAC1015, true, false},
      {KvDb::kDwgAC1018, true, false},  {KvDb::kDwgAC701a, true, true},
      {KvDb::kDwgAC1021, true, true},   {KvDb::kDwgAC1032, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.version));
    const KvDbBlockTableRecordPtr copy = open(roundTrip(block, c.version));
    const KvDbBlockTableRecordImpl* b = copy->blockImpl();
    EXPECT_EQ(narrow(copy->fetchName()), "Door");
    EXPECT_EQ(b->origin_, KvGePoint3d(1.5, -2.25, 3.0));
    EXPECT_EQ(narrow(b->pathName_), "parts/door.dwg");
    EXPECT_TRUE(copy->hasAttributeDefinitions());
    EXPECT_FALSE(copy->isAnonymous());
    EXPECT_EQ(copy->isUnloaded(), c.release2000Fields);
    EXPECT_EQ(narrow(b->description_), c.release2000Fields ? "Front door" : "");
    EXPECT_EQ(b->layoutId_, c.release2000Fields ? layout : KvDbObjectId());
    EXPECT_EQ(b->preview_.length(), c.release2000Fields ? 5 : 0);
    if (c.release2000Fields) {
      EXPECT_EQ(b->preview_[4], 0xA4);
    }
    // The erased reference is left out of the file; the nested xref keeps its own code.
    ASSERT_EQ(b->blockReferenceIds_.length(), c.release2000Fields ? 1 : 0);
    if (c.release2000Fields) {
      EXPECT_EQ(b->blockReferenceIds_[0], liveReference);
    }
    ASSERT_EQ(b->nestedXrefIds_.length(), c.release2000Fields ? 1 : 0);
    if (c.release2000Fields) {
      EXPECT_EQ(b->nestedXrefIds_[0], nestedXref);
    }
    EXPECT_EQ(b->insertUnits_, c.release2007Fields ? 4 : 0);
    EXPECT_EQ(b->blockScaling_, c.release2007Fields ? 1 : 0);
    EXPECT_EQ(b->explodable_, !c.release2007Fields);
  }
}

TEST_F(BlockRecordDwg, ARelease14RecordEndsAfterThePath) {
  const KvDbObjectId block = addFilledBlock(u"Door");
  KvArray<uint8_t> r14, r2000;
  write(block, KvDb::kDwgAC1014, r14);
  write(block, KvDb::kDwgAC1015, r2000);
  // Reading the Release 14 form with the Release 2000 rules runs past its end.
  controller->setVersion(KvDb::kDwgAC1015, 0);
  const KvDbObjectId target = database->addObject(KvDbBlockTableRecord::createInstance().get());
  EXPECT_NE(errorRaisedBy([&] { read(target, r14); }), eOk);
  EXPECT_LT(r14.length(), r2000.length());
}

TEST_F(BlockRecordDwg, EntityListsAndMarkersRoundTrip) {
  const KvDbObjectId block = addFilledBlock(u"Door");
  const std::vector<KvDbObjectId> entities = addEntities(block, 3);
  const KvDbObjectId end = add(0x30);
  open(block, KvDb::openForWriting)->blockImpl()->blockEndId_ = end;
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    const KvDbObjectId copy = roundTrip(block, version);
    EXPECT_EQ(entitiesOf(copy), entities);
    EXPECT_EQ(open(copy)->blockEndId(), end);
  }
}

TEST_F(BlockRecordDwg, AnExternalReferenceReadFromAFileHoldsNoEntities) {
  const KvDbObjectId block = addFilledBlock(u"Site");
  addEntities(block, 2);
  open(block, KvDb::openForWriting)->blockImpl()->flags_ |= KvDbBlockFlags::kExternalReference;
  KvArray<uint8_t> bytes;
  write(block, KvDb::kDwgAC1018, bytes);
  read(block, bytes);
  EXPECT_TRUE(entitiesOf(block).empty());
  EXPECT_TRUE(open(block)->isExternalReference());
  EXPECT_EQ(narrow(open(block)->fetchPathName()), "parts/door.dwg");
}

TEST_F(BlockRecordDwg, NamesReadFromTheRecordHeader) {
  struct Case {
    const KvChar* name;
    bool anonymous;
    const char* stored;
    const char* full;
    bool anonymousAfter;
  };
  const Case cases[] = {
      {u"*U12", true, "*U", "*U12", true},
      {u"*Model_Space", true, "*Model_Space", "*Model_Space", false},
      {u"*PAPER_SPACE", true, "*PAPER_SPACE", "*PAPER_SPACE", false},
      {u"Door", false, "Door", "Door", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(KvString(c.name)));
    const KvDbBlockTableRecordPtr r = KvDbBlockTableRecord::createInstance();
    r->blockImpl()->name_ = KvString(c.name);
    r->blockImpl()->fullName_ = KvString(c.name);
    if (c.anonymous) r->blockImpl()->flags_ |= KvDbBlockFlags::kAnonymous;
    const KvDbObjectId id = database->addObject(r.get());
    const KvDbBlockTableRecordPtr copy = open(roundTrip(id, KvDb::kDwgAC1015));
    EXPECT_EQ(narrow(copy->blockImpl()->name_), c.stored);
    EXPECT_EQ(narrow(copy->fetchName()), c.full);
    EXPECT_EQ(copy->isAnonymous(), c.anonymousAfter);
    EXPECT_EQ(copy->blockImpl()->statusWord_ & KvDbBlockStatus::kNameNotNormal, 0);
  }
}

TEST_F(BlockRecordDwg, TheBlockTableFilesItsSpaceRecords) {
  const KvDbBlockTableRecordPtr model = KvDbBlockTableRecord::createInstance();
  model->putName(KvString(u"*Model_Space"));
  const KvDbBlockTableRecordPtr paper = KvDbBlockTableRecord::createInstance();
  paper->putName(KvString(u"*Paper_Space"));
  const KvDbBlockTablePtr t = KvDbBlockTable::query(table.openOrThrow(KvDb::openForWriting).get());
  const KvDbObjectId modelId = t->addRecord(model.get());
  const KvDbObjectId paperId = t->addRecord(paper.get());
  t->downgradeToRead();
  const KvDbObjectId door = addFilledBlock(u"Door");
  KvArray<uint8_t> bytes;
  write(table, KvDb::kDwgAC1018, bytes);
  const KvDbObjectId copy = database->addObject(KvDbBlockTable::createInstance().get());
  read(copy, bytes);
  const KvDbBlockTablePtr c = KvDbBlockTable::query(copy.openOrThrow().get());
  EXPECT_EQ(c->modelSpaceIdRef(), modelId);
  EXPECT_EQ(c->paperSpaceIdRef(), paperId);
  ASSERT_EQ(c->blockTableImpl()->items_.size(), 1u);
  EXPECT_EQ(c->blockTableImpl()->items_[0], door);
}

TEST_F(BlockRecordDwg, AnAnonymousBlockTakesItsNumberedNameFromTheBlockBegin) {
  const KvDbBlockTableRecordPtr r = KvDbBlockTableRecord::createInstance();
  r->putName(KvString(u"*U"));
  const KvDbObjectId block =
      KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(r.get());
  const KvDbObjectId begin = open(block)->openBlockBegin()->id();
  open(block, KvDb::openForWriting)->blockImpl()->fullName_ = KvString(u"*U12");
  KvArray<uint8_t> bytes;
  write(begin, KvDb::kDwgAC1015, bytes);
  open(block, KvDb::openForWriting)->blockImpl()->fullName_ = KvString(u"*U");
  read(begin, bytes);
  EXPECT_EQ(narrow(open(block)->fetchName()), "*U12");
  EXPECT_EQ(narrow(open(block)->blockImpl()->name_), "*U");
  // A record whose stored name is no "*" name takes both names from the block begin, warned.
  open(block, KvDb::openForWriting)->blockImpl()->name_ = KvString(u"Plain");
  read(begin, bytes);
  EXPECT_EQ(narrow(open(block)->fetchName()), "*U12");
  EXPECT_EQ(narrow(open(block)->blockImpl()->name_), "*U");
}

// What the end of a load does to the block records: the numbering of anonymous blocks by their
// places, then the names kept by the block begins and the true names of dynamic blocks.
struct EndOfLoadCase {
  const char* what;
  const char16_t* stored;  // the record's names as its own record gave them
  const char16_t* full;
  bool anonymous;
  const char16_t* beginName;  // what its block begin read from the file; null: nothing read
  const char16_t* trueName;   // "AcDbDynamicBlockTrueName" data; null: none
  bool misplacedBegin;        // the block begin names another owner
  const char* expectStored;
  const char* expectFull;  // "#" stands for the prefix numbered by the record's place
  bool expectAnonymous;
};

TEST_F(BlockRecordDwg, TheEndOfALoadNamesEveryBlockRecord) {
  const EndOfLoadCase cases[] = {
      {"an anonymous block keeps the number its block begin filed", u"*U", u"*U", true, u"*U12",
       nullptr, false, "*U", "*U12", true},
      {"a block begin with another owner is given back to its record", u"*D", u"*D", true, u"*D5",
       nullptr, true, "*D", "*D5", true},
      {"a record without a \"*\" name takes both names from its block begin", u"Plain", u"Plain",
       false, u"*T3", nullptr, false, "*T", "*T3", false},
      {"a block begin without a name leaves the number of the place", u"*U", u"*U", true, nullptr,
       nullptr, false, "*U", "#", true},
      {"an anonymous dynamic block takes its true name again", u"*U", u"*U", true, nullptr, u"Gate",
       false, "Gate", "Gate", false},
      {"a true name another block holds is dropped", u"*U", u"*U", true, nullptr, u"Taken", false,
       "*U", "#", true},
  };
  const KvDbBlockTableRecordPtr holder = KvDbBlockTableRecord::createInstance();
  holder->putName(KvString(u"Taken"));
  KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(holder.get());
  apps->registerApplication(u"AcDbDynamicBlockTrueName");
  struct Made {
    KvDbObjectId block, begin;
    int32_t place;
  };
  std::vector<Made> made;
  int32_t place = 1;  // "Taken" holds place 0
  for (const EndOfLoadCase& c : cases) {
    const KvDbBlockTableRecordPtr r = KvDbBlockTableRecord::createInstance();
    KvString name;
    r->putName(name.setFormatted(u"Block%d", int(place)));
    const KvDbObjectId block =
        KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(r.get());
    const KvDbObjectId begin = open(block)->openBlockBegin()->id();
    if (c.beginName) {
      open(block, KvDb::openForWriting)->blockImpl()->fullName_ = KvString(c.beginName);
      KvArray<uint8_t> bytes;
      write(begin, KvDb::kDwgAC1015, bytes);
      read(begin, bytes);
    }
    {
      const KvDbBlockTableRecordPtr w = open(block, KvDb::openForWriting);
      KvDbBlockTableRecordImpl* b = w->blockImpl();
      b->name_ = KvString(c.stored);
      b->fullName_ = KvString(c.full);
      if (c.anonymous)
        b->flags_ |= KvDbBlockFlags::kAnonymous;
      else
        b->flags_ &= uint8_t(~KvDbBlockFlags::kAnonymous);
      if (c.trueName) {
        const KvResBufPtr chain = KvResBuf::createWithString(1001, u"AcDbDynamicBlockTrueName");
        chain->linkNext(KvResBuf::createWithString(1000, c.trueName).get());
        w->setXData(chain.get());
      }
    }
    if (c.misplacedBegin) begin.openOrThrow(KvDb::openForWriting)->assignOwnerId(table);
    made.push_back({block, begin, place++});
  }
  database->completeLoading();
  for (size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const KvDbBlockTableRecordPtr r = open(made[i].block);
    const std::string stored = narrow(r->blockImpl()->name_);
    EXPECT_EQ(stored, cases[i].expectStored);
    const std::string full = cases[i].expectFull;
    EXPECT_EQ(narrow(r->fetchName()), full == "#" ? stored + std::to_string(made[i].place) : full);
    EXPECT_EQ(r->isAnonymous(), cases[i].expectAnonymous);
    EXPECT_EQ(made[i].begin.openOrThrow()->ownerObjectId(), made[i].block);
  }
  // The table finds the blocks by their new names.
  const KvDbBlockTablePtr blocks = KvDbBlockTable::query(table.openOrThrow().get());
  EXPECT_EQ(blocks->fetchRecordId(KvString(u"*U12")), made[0].block);
  EXPECT_EQ(blocks->fetchRecordId(KvString(u"gate")), made[4].block);
}

// The data of the "Edit" xrecord a block keeps for older files, empty when there is none.
std::vector<int> editItems(const KvDbBlockTableRecordPtr& r) {
  std::vector<int> items;
  const KvDbObjectId dictionaryId = r->extensionDictionaryId();
  if (dictionaryId.isNull()) return items;
  const KvDbDictionaryPtr dictionary = KvDbDictionary::cast(dictionaryId.openOrThrow().get());
  if (!dictionary->hasKey(KvString(u"AcDbBlockTableRecordData"))) return items;
  const KvDbDictionaryPtr data =
      KvDbDictionary::cast(dictionary->openFor(KvString(u"AcDbBlockTableRecordData")).get());
  if (!data->hasKey(KvString(u"Edit"))) return items;
  const KvSmartPtr<KvDbXrecord> edit = KvDbXrecord::cast(data->openFor(KvString(u"Edit")).get());
  for (KvResBufPtr rb = edit->dataChain(nullptr); rb; rb = rb->nextInChain())
    items.push_back(rb->int16Value());
  return items;
}

TEST_F(BlockRecordDwg, ScalingExplodableAndUnitsTravelThroughOlderFiles) {
  const struct {
    KvDb::DwgVersion version;
    bool explodable;
    uint8_t scaling;
    int16_t units;
    std::vector<int> edit;  // the round-trip items written before the save
    bool designCenter;
  } kCases[] = {
      {KvDb::kDwgAC1015, false, 0, 0, {0, 0, 0}, false},
      {KvDb::kDwgAC1015, true, 0, 0, {}, false},
      {KvDb::kDwgAC1018, true, 1, 4, {0, 1, 1}, true},
      {KvDb::kDwgAC1024, false, 1, 4, {}, false},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(n);
    const std::u16string name = u"B" + std::u16string(1, char16_t(u'0' + n++));
    const KvDbObjectId block = addFilledBlock(name.c_str());
    {
      const KvDbBlockTableRecordPtr r = open(block, KvDb::openForWriting);
      KvDbBlockTableRecordImpl* b = r->blockImpl();
      b->explodable_ = c.explodable;
      b->blockScaling_ = c.scaling;
      b->insertUnits_ = c.units;
      b->downgradeForSave(r.get(), 0, c.version);
      EXPECT_EQ(editItems(r), c.edit);
      EXPECT_EQ(b->readDesignCenterUnits(r.get()), c.designCenter ? c.units : 0);
      // Both markers exist for the file.
      EXPECT_FALSE(r->blockBeginId().isNull());
      EXPECT_FALSE(r->blockEndId().isNull());
    }
    const KvDbObjectId copy = roundTrip(block, c.version);
    const KvDbBlockTableRecordPtr r = open(copy, KvDb::openForWriting);
    r->blockImpl()->upgradeAfterLoad(r.get(), 0, c.version);
    EXPECT_EQ(r->isExplodable(), c.explodable);
    EXPECT_EQ(r->fetchBlockScaling(), c.scaling);
    EXPECT_EQ(r->fetchInsertUnits(), c.units);
    EXPECT_TRUE(editItems(r).empty());
  }
}

TEST_F(BlockRecordDwg, ARelease2004FileWithoutUnitsDataLoadsWithoutUnits) {
  const KvDbObjectId block = addFilledBlock(u"Door");
  KvArray<uint8_t> bytes;
  write(block, KvDb::kDwgAC1018, bytes);
  const KvDbObjectId copy = readNew(bytes);
  const KvDbBlockTableRecordPtr r = open(copy, KvDb::openForWriting);
  r->blockImpl()->insertUnits_ = 7;
  r->blockImpl()->upgradeAfterLoad(r.get(), 0, KvDb::kDwgAC1018);
  EXPECT_EQ(r->fetchInsertUnits(), 0);
}

TEST_F(BlockRecordDwg, ADynamicBlockTravelsThroughRelease2007AsAnAnonymousBlock) {
  const KvDbObjectId block = addFilledBlock(u"Valve");
  {
    const KvDbBlockTableRecordPtr r = open(block, KvDb::openForWriting);
    r->blockImpl()->layoutId_ = KvDbObjectId();
    r->ensureExtensionDictionary();
    KvDbDictionary::cast(r->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get())
        ->store(KvString(u"ACAD_ENHANCEDBLOCK"), KvDbDictionary::createInstance().get());
    const KvResBufPtr chain = KvResBuf::createWithString(1001, u"AcDbDynamicBlockTrueName");
    chain->linkNext(KvResBuf::createWithString(1000, u"OldValve").get());
    r->setXData(chain.get());
    r->blockImpl()->downgradeForSave(r.get(), 0, KvDb::kDwgAC1021);
    EXPECT_TRUE(r->isAnonymous());
    EXPECT_EQ(narrow(r->fetchName()), "*U0");
    const KvResBufPtr data = r->xDataFor(KvString(u"AcDbDynamicBlockTrueName"));
    ASSERT_TRUE(data && data->nextInChain());
    EXPECT_EQ(narrow(data->nextInChain()->stringValue()), "Valve");
  }
  KvArray<uint8_t> bytes;
  write(block, KvDb::kDwgAC1021, bytes);
  read(block, bytes);
  const KvDbBlockTableRecordPtr r = open(block, KvDb::openForWriting);
  EXPECT_EQ(narrow(r->blockImpl()->name_), "*U");
  r->restoreDynamicBlockName();
  EXPECT_FALSE(r->isAnonymous());
  EXPECT_EQ(narrow(r->fetchName()), "Valve");
  EXPECT_EQ(KvDbBlockTable::query(table.openOrThrow().get())->fetchRecordId(KvString(u"VALVE")),
            block);
}

}  // namespace

}  // namespace kvdbblockrecorddwgtest
