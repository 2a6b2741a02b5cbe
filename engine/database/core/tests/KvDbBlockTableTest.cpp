#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "KvDbBlockBegin.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableImpl.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseLoadState.h"
#include "KvFileDependencyManager.h"
#include "KvDbLoadedCore.h"
#include "KvDbRecordingHost.h"
#include "KvDbUndoFiler.h"
#include "KvDbTestEntity.h"
#include "KvTestSupport.h"

namespace kvdbblocktabletest {

namespace {

std::string narrow(const KvString& s) { return s.toAnsi(); }

class BlockTable : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    table = database->addObject(KvDbBlockTable::createInstance().get());
    database->databaseImpl()->header_.ids.blockTable = table;
  }
  KvDbBlockTablePtr open(KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbBlockTable::query(table.openOrThrow(mode).get());
  }
  static KvDbBlockTableRecordPtr record(KvDbObjectId id,
                                        KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbBlockTableRecord::query(id.openOrThrow(mode).get());
  }
  // A new record named through the public rename, then added to the table.
  KvDbObjectId add(const KvChar* name) {
    const KvDbBlockTableRecordPtr r = KvDbBlockTableRecord::createInstance();
    r->putName(KvString(name));
    return open(KvDb::openForWriting)->addRecord(r.get());
  }
  std::vector<std::string> walk(bool forward) {
    std::vector<std::string> names;
    auto it = open()->newIterator(forward);
    for (; !it->done(); it->step(forward)) {
      const KvDbObjectId id = it->recordId();
      names.push_back(id.isNull() ? "(null)" : narrow(kvdbRecordNameOf(id)));
    }
    return names;
  }

  KvDbObjectId table;
};

struct NormaliseCase {
  const char* label;
  const KvChar* read;
  KvDb::DwgVersion version;
  const char* stored;
  const char* full;
  bool normal;
};

TEST(BlockNames, NormalFormOfNamesReadFromFiles) {
  const NormaliseCase cases[] = {
      {"numbered anonymous", u"*U12", KvDb::kDwgAC1015, "*U", "*U12", true},
      {"letters only, newer file", u"*ABC", KvDb::kDwgAC1015, "*ABC", "*ABC", false},
      {"letters only, Release 12", u"*ABC", KvDb::kDwgAC1009, "*ABC", "*ABC", true},
      {"asterisk alone", u"*", KvDb::kDwgAC1015, "*U", "*U", false},
      {"prefix alone", u"*D", KvDb::kDwgAC1018, "*D", "*D", false},
      {"paper space in capitals + 3", u"*PAPER_SPACE3", KvDb::kDwgAC1015, "*PAPER_SPACE",
       "*PAPER_SPACE3", true},
      {"paper space keeps its letters", u"*Paper_Space12", KvDb::kDwgAC1032, "*Paper_Space",
       "*Paper_Space12", true},
      {"model space", u"*MODEL_SPACE", KvDb::kDwgAC1015, "*MODEL_SPACE", "*MODEL_SPACE", true},
      {"digit later than the prefix", u"*UA1", KvDb::kDwgAC1015, "*UA1", "*UA1", false},
      {"ordinary name", u"Door", KvDb::kDwgAC1015, "Door", "Door", true},
      {"old space name", u"$MODEL_SPACE", KvDb::kDwgAC1009, "$MODEL_SPACE", "$MODEL_SPACE", true},
  };
  for (const NormaliseCase& c : cases) {
    KvString name(c.read);
    KvString full;
    const bool normal = kvdbNormaliseBlockName(name, full, c.version);
    EXPECT_EQ(narrow(name), c.stored) << c.label;
    EXPECT_EQ(narrow(full), c.full) << c.label;
    EXPECT_EQ(normal, c.normal) << c.label;
  }
}

TEST_F(BlockTable, NamesFromFilesSetTheStatusWhenNotInNormalForm) {
  struct Case {
    const KvChar* read;
    const char* stored;
    const char* full;
    bool pending;
  };
  const Case cases[] = {
      {u"*U12", "*U", "*U12", false},
      {u"*ABC", "*ABC", "*ABC", true},
      {u"*", "*U", "*U", true},
  };
  for (const Case& c : cases) {
    const KvDbBlockTableRecordPtr r = KvDbBlockTableRecord::createInstance();
    KvDbBlockTableRecordImpl* impl = r->blockImpl();
    impl->putNameFromFile(KvString(c.read), KvDb::kDwgAC1015);
    EXPECT_EQ(narrow(impl->name_), c.stored);
    EXPECT_EQ(narrow(impl->fullName_), c.full);
    EXPECT_EQ((impl->statusWord_ & KvDbBlockStatus::kNameNotNormal) != 0, c.pending);
  }
  const KvDbBlockTableRecordPtr r = KvDbBlockTableRecord::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { r->blockImpl()->putNameFromFile(KvString(), KvDb::kDwgAC1015); }),
            eEmptyRecordName);
  r->blockImpl()->putNameFromFile(KvString(), KvDb::kDwgAC1015, true);
  EXPECT_EQ(narrow(r->blockImpl()->name_), ",");
}

TEST_F(BlockTable, AnonymousRecordsAreNumberedByTheirPlaceInTheItemList) {
  const KvDbObjectId door = add(u"Door");
  const KvDbObjectId u1 = add(u"*U");
  const KvDbObjectId u2 = add(u"*U");
  const KvDbObjectId d3 = add(u"*D");
  EXPECT_EQ(narrow(kvdbRecordNameOf(u1)), "*U1");
  EXPECT_EQ(narrow(kvdbRecordNameOf(u2)), "*U2");
  EXPECT_EQ(narrow(kvdbRecordNameOf(d3)), "*D3");
  EXPECT_TRUE(record(u1)->isAnonymous());
  EXPECT_FALSE(record(door)->isAnonymous());
  EXPECT_EQ(narrow(record(u2)->blockImpl()->name_), "*U");
  EXPECT_EQ(open()->fetchRecordId(KvString(u"*u2")), u2);
  // A record whose name came in normal form from a file keeps the number it was read with.
  const KvDbBlockTableRecordPtr read = KvDbBlockTableRecord::createInstance();
  read->blockImpl()->putNameFromFile(KvString(u"*U40"), KvDb::kDwgAC1015);
  const KvDbObjectId u40 = open(KvDb::openForWriting)->addRecord(read.get());
  EXPECT_EQ(narrow(kvdbRecordNameOf(u40)), "*U40");
  // Renumbering after a load gives every listed record its place.
  open(KvDb::openForWriting)->blockTableImpl()->renumberRecords();
  EXPECT_EQ(narrow(kvdbRecordNameOf(u40)), "*U4");
  EXPECT_EQ(open()->fetchRecordId(KvString(u"*U4")), u40);
}

TEST_F(BlockTable, TheFirstSpaceRecordsTakeTheSlots) {
  EXPECT_TRUE(open()->containsName(KvString(u"*MODEL_SPACE")));
  EXPECT_TRUE(open()->containsName(KvString(u"*paper_space")));
  EXPECT_FALSE(open()->containsName(KvString(u"Door")));
  const KvDbObjectId model = add(u"*Model_Space");
  const KvDbObjectId paper = add(u"*Paper_Space");
  const KvDbObjectId second = add(u"*Model_Space");
  EXPECT_EQ(open()->modelSpaceIdRef(), model);
  EXPECT_EQ(open()->paperSpaceIdRef(), paper);
  EXPECT_EQ(database->modelSpaceBlockId(), model);
  EXPECT_EQ(record(model)->ownerObjectId(), table);
  EXPECT_FALSE(record(model)->isAnonymous());
  // The second one went into the item list, as any numbered "*" record.
  ASSERT_EQ(open()->blockTableImpl()->items_.size(), 1u);
  EXPECT_EQ(open()->blockTableImpl()->items_[0], second);
  EXPECT_EQ(narrow(kvdbRecordNameOf(second)), "*Model_Space0");
  EXPECT_TRUE(open()->containsId(model));
  EXPECT_FALSE(open()->containsId(KvDbObjectId()));
  // Looked up by name only while carrying it, opened by the space name whatever its name.
  EXPECT_EQ(open()->fetchRecordId(KvString(u"*MODEL_SPACE")), model);
  record(model, KvDb::openForWriting)->putName(KvString(u"Elsewhere"));
  EXPECT_TRUE(open()->fetchRecordId(KvString(u"*Model_Space")).isNull());
  EXPECT_EQ(open()->fetchRecordId(KvString(u"Elsewhere")), model);
  EXPECT_EQ(open()->openRecord(KvString(u"*Model_Space"))->id(), model);
}

TEST_F(BlockTable, IteratesTheSpaceSlotsFirstAndBackwardsInReverse) {
  add(u"Door");
  add(u"*Paper_Space");
  add(u"Window");
  // Model space is still missing: its slot is visited all the same.
  EXPECT_EQ(walk(true), (std::vector<std::string>{"(null)", "*Paper_Space", "Door", "Window"}));
  EXPECT_EQ(walk(false), (std::vector<std::string>{"Window", "Door", "*Paper_Space", "(null)"}));
  auto it = open()->newIterator();
  ASSERT_TRUE(it->seekId(open()->paperSpaceIdRef()));
  it->step();
  EXPECT_EQ(narrow(kvdbRecordNameOf(it->recordId())), "Door");
}

TEST_F(BlockTable, AddRecordRefusals) {
  const KvDbBlockTablePtr t = open(KvDb::openForWriting);
  EXPECT_EQ(errorRaisedBy([&] { t->addRecord(nullptr); }), eInvalidInput);
  const KvSmartPtr<KvDbSymbolTableRecord> plain =
      KvDbSymbolTableRecord::cast(KvDbSymbolTableRecord::createInstance().get());
  plain->putName(KvString(u"Plain"));
  EXPECT_EQ(errorRaisedBy([&] { t->addRecord(plain.get()); }), eNotThatKindOfClass);
  t->downgradeToRead();
  const KvDbObjectId u = add(u"*U");
  const KvDbBlockTableRecordPtr again = record(u, KvDb::openForWriting);
  EXPECT_EQ(errorRaisedBy([&] { open(KvDb::openForWriting)->addRecord(again.get()); }),
            eDuplicateRecordName);
}

TEST_F(BlockTable, RenamesFollowTheAnonymousRules) {
  add(u"Door");
  const KvDbObjectId block = add(u"Window");
  {
    const KvDbBlockTableRecordPtr r = record(block, KvDb::openForWriting);
    EXPECT_EQ(errorRaisedBy([&] { r->putName(KvString(u"*U5")); }), eInvalidBlockName);
    EXPECT_EQ(errorRaisedBy([&] { r->putName(KvString(u"DOOR")); }), eDuplicateRecordName);
    EXPECT_EQ(errorRaisedBy([&] { r->putName(KvString()); }), eEmptyRecordName);
    EXPECT_EQ(narrow(r->fetchName()), "Window");
    EXPECT_FALSE(r->isAnonymous());
    r->putName(KvString(u"*U"));
    EXPECT_TRUE(r->isAnonymous());
    EXPECT_EQ(narrow(r->fetchName()), "*U1");
    EXPECT_EQ(narrow(r->blockImpl()->name_), "*U");
  }
  EXPECT_EQ(open()->fetchRecordId(KvString(u"*U1")), block);
  EXPECT_TRUE(open()->fetchRecordId(KvString(u"Window")).isNull());
  record(block, KvDb::openForWriting)->putName(KvString(u"Shutter"));
  EXPECT_FALSE(record(block)->isAnonymous());
  EXPECT_EQ(open()->fetchRecordId(KvString(u"shutter")), block);
}

TEST_F(BlockTable, EntitiesAddedBeforeTheRecordIsResidentJoinWithIt) {
  const KvDbBlockTableRecordPtr r = KvDbBlockTableRecord::createInstance();
  r->putName(KvString(u"Door"));
  const auto first = KvDbTestEntity::create();
  const auto second = KvDbTestEntity::create();
  EXPECT_TRUE(r->addEntity(first.get()).isNull());
  EXPECT_TRUE(r->addEntity(second.get()).isNull());
  EXPECT_EQ(errorRaisedBy([&] { r->addEntity(nullptr); }), eNullObjectPointer);
  const KvDbObjectId id = open(KvDb::openForWriting)->addRecord(r.get());
  ASSERT_TRUE(first->hasId());
  EXPECT_EQ(first->ownerObjectId(), id);
  EXPECT_EQ(r->nextEntityId(KvDbObjectId()), first->id());
  EXPECT_EQ(r->nextEntityId(first->id()), second->id());
  EXPECT_TRUE(r->nextEntityId(second->id()).isNull());
  const auto third = KvDbTestEntity::create();
  const KvDbObjectId thirdId = r->addEntity(third.get());
  EXPECT_EQ(thirdId, third->id());
  EXPECT_EQ(third->ownerObjectId(), id);
}

TEST_F(BlockTable, ClearingOwnedEntitiesReleasesEachHeldEntityOnce) {
  KvDbBlockTableRecordPtr r = KvDbBlockTableRecord::createInstance();
  r->putName(KvString(u"Door"));
  const auto first = KvDbTestEntity::create();
  const auto second = KvDbTestEntity::create();
  r->addEntity(first.get());
  r->addEntity(second.get());
  ASSERT_EQ(first->referenceCount(), 2);
  r->clearOwnedEntities();
  EXPECT_EQ(first->referenceCount(), 1);
  EXPECT_EQ(second->referenceCount(), 1);
  EXPECT_TRUE(r->newEntityIterator(true, false)->done());
  // A second pass finds nothing left to release.
  r->clearOwnedEntities();
  EXPECT_EQ(first->referenceCount(), 1);
  // Nothing joins the drawing with the record.
  const KvDbObjectId id = open(KvDb::openForWriting)->addRecord(r.get());
  r.release();
  EXPECT_FALSE(first->hasId());
  EXPECT_TRUE(record(id)->nextEntityId(KvDbObjectId()).isNull());
  // Write access comes first; an object owning no list has nothing more to clear.
  EXPECT_EQ(errorRaisedBy([&] { record(id)->clearOwnedEntities(); }), eNotOpenForWrite);
  const auto plain = KvDbTestEntity::create();
  plain->clearOwnedEntities();
  EXPECT_EQ(plain->referenceCount(), 1);
}

TEST_F(BlockTable, MarkersAndSubEntitiesAreRefusedAsBlockEntities) {
  const KvDbObjectId block = add(u"Door");
  const KvDbBlockTableRecordPtr r = record(block, KvDb::openForWriting);
  const KvSmartPtr<KvDbEntity> refused[] = {KvDbBlockBegin::createInstance(),
                                            KvDbBlockEnd::createInstance()};
  for (const KvSmartPtr<KvDbEntity>& e : refused)
    EXPECT_EQ(errorRaisedBy([&] { r->addEntity(e.get()); }), eIllegalEntityType);
  EXPECT_TRUE(r->nextEntityId(KvDbObjectId()).isNull());
  // A class of the test's own that derives from the entity base is taken.
  const auto accepted = KvDbTestEntity::create();
  EXPECT_FALSE(r->addEntity(accepted.get()).isNull());
}

TEST_F(BlockTable, MarkersAreMadeOnDemandAndOwnedByTheRecord) {
  const KvDbObjectId block = add(u"Door");
  const KvDbBlockTableRecordPtr r = record(block);
  const KvSmartPtr<KvDbEntity> begin = r->openBlockBegin();
  const KvSmartPtr<KvDbEntity> end = r->openBlockEnd();
  ASSERT_TRUE(begin && end);
  EXPECT_TRUE(KvDbBlockBegin::query(begin.get()));
  EXPECT_EQ(begin->ownerObjectId(), block);
  EXPECT_EQ(end->ownerObjectId(), block);
  EXPECT_EQ(r->blockBeginId(), begin->id());
  EXPECT_EQ(r->openBlockBegin()->id(), begin->id());
  // The list walk passes from the block begin to the first entity.
  r->upgradeToWrite();
  const auto first = KvDbTestEntity::create();
  const KvDbObjectId firstId = r->addEntity(first.get());
  EXPECT_EQ(r->nextEntityId(begin->id()), firstId);
  // A record outside any database has no markers to make.
  const KvDbBlockTableRecordPtr loose = KvDbBlockTableRecord::createInstance();
  EXPECT_FALSE(loose->openBlockBegin());
}

TEST_F(BlockTable, AuditRemovesABlockBeginThatNoBlockRecordOwns) {
  KvDbRecordingHost host;
  KvDbHostAppServices* const previousHost = database->databaseImpl()->hostServices_;
  database->databaseImpl()->hostServices_ = &host;
  const KvDbObjectId block = add(u"Door");
  enum Owner { kRecord, kTable, kNone };
  struct Case {
    const char* name;
    Owner owner;
    bool fixing;
  };
  const Case cases[] = {
      {"owned by its block", kRecord, true},
      {"owned by the table, reported only", kTable, false},
      {"owned by the table, fixed", kTable, true},
      {"without owner, fixed", kNone, true},
  };
  // What the entity base finds in a marker of this bare drawing, counted apart.
  auto audited = [&](KvDbObjectId owner, bool fixing, std::vector<std::string>& lines) {
    const KvDbObjectId begin = database->addObject(KvDbBlockBegin::createInstance().get(), owner);
    KvDbRecordingAudit audit;
    audit.setFixErrors(fixing);
    begin.openOrThrow(KvDb::openForWriting)->auditObject(audit);
    for (const std::string& line : audit.errors)
      if (line.find("BlockBegin owner Id is invalid") != std::string::npos) lines.push_back(line);
    return std::make_tuple(begin, audit.numErrors(), audit.numFixes());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> none;
    const auto [good, baseErrors, baseFixes] = audited(block, c.fixing, none);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(good.objectErased());
    const KvDbObjectId owner = c.owner == kRecord ? block
                               : c.owner == kTable ? table
                                                   : KvDbObjectId();
    std::vector<std::string> lines;
    const auto [begin, errors, fixes] = audited(owner, c.fixing, lines);
    const bool wrong = c.owner != kRecord;
    EXPECT_EQ(errors - baseErrors, wrong ? 1 : 0);
    EXPECT_EQ(fixes - baseFixes, wrong && c.fixing ? 1 : 0);
    EXPECT_EQ(begin.objectErased(), wrong && c.fixing);
    ASSERT_EQ(lines.size(), wrong ? 1u : 0u);
    if (!wrong) continue;
    // The wrong owner is named by its description; a missing one as "Null".
    const std::string ownerText =
        c.owner == kNone
            ? "Null"
            : narrow(kvdbObjectDescription(table.openOrThrow(KvDb::openForReading).get()));
    EXPECT_NE(lines[0].find(ownerText), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("|Removed"), std::string::npos) << lines[0];
  }
  database->databaseImpl()->hostServices_ = previousHost;
}

TEST_F(BlockTable, UndoingAnAppendRemovesTheLastEntityOnly) {
  const KvDbObjectId block = add(u"Door");
  const auto kept = KvDbTestEntity::create();
  record(block, KvDb::openForWriting)->addEntity(kept.get());
  database->startUndoStep();
  const auto undone = KvDbTestEntity::create();
  record(block, KvDb::openForWriting)->addEntity(undone.get());
  database->undo();
  const KvDbBlockTableRecordPtr r = record(block);
  EXPECT_EQ(r->nextEntityId(KvDbObjectId()), kept->id());
  EXPECT_TRUE(r->nextEntityId(kept->id()).isNull());
}

TEST_F(BlockTable, ReferenceListKeepsPlacesAndUndoPutsEntriesBack) {
  const KvDbObjectId block = add(u"Door");
  const KvDbObjectId model = add(u"*Model_Space");
  const KvDbObjectId first =
      record(model, KvDb::openForWriting)->addEntity(KvDbTestEntity::create().get());
  const KvDbObjectId second =
      record(model, KvDb::openForWriting)->addEntity(KvDbTestEntity::create().get());
  const KvDbObjectId erased =
      record(model, KvDb::openForWriting)->addEntity(KvDbTestEntity::create().get());
  EXPECT_FALSE(record(block, KvDb::openForWriting)->addBlockReferenceId(KvDbObjectId()));
  for (const KvDbObjectId& id : {first, second, erased})
    EXPECT_TRUE(kvdbRegisterBlockReference(block, id));
  // Registering is idempotent.
  EXPECT_TRUE(kvdbRegisterBlockReference(block, first));
  erased.openOrThrow(KvDb::openForWriting)->setErased(true);
  database->startUndoStep();
  EXPECT_TRUE(record(block, KvDb::openForWriting)->removeBlockReferenceId(first));
  EXPECT_FALSE(record(block, KvDb::openForWriting)->removeBlockReferenceId(first));
  KvArray<KvDbObjectId> ids;
  record(block, KvDb::openForWriting)->blockReferenceIds(ids);
  ASSERT_EQ(ids.length(), 1);
  EXPECT_EQ(ids[0], second);
  EXPECT_EQ(record(block)->blockImpl()->blockReferenceIds_.length(), 3);
  EXPECT_TRUE(record(block)->hasBlockReferences());
  database->undo();
  ASSERT_EQ(record(block)->blockImpl()->blockReferenceIds_.length(), 3);
  EXPECT_EQ(record(block)->blockImpl()->blockReferenceIds_[0], first);
}

TEST_F(BlockTable, RegisteringAgainInAnyOrderListsEachReferenceOnce) {
  const KvDbObjectId model = add(u"*Model_Space");
  std::vector<KvDbObjectId> references;
  for (int i = 0; i < 7; ++i)
    references.push_back(
        record(model, KvDb::openForWriting)->addEntity(KvDbTestEntity::create().get()));
  // Orders an audit may meet: the list's own, backwards, every third, a repeat of one entry,
  // the last then the first.
  const std::vector<std::vector<int>> orders = {{0, 1, 2, 3, 4, 5, 6},
                                                {6, 5, 4, 3, 2, 1, 0},
                                                {0, 3, 6, 2, 5, 1, 4},
                                                {3, 3, 3, 4, 4, 2},
                                                {6, 0, 6, 0}};
  const KvChar* const names[] = {u"Own", u"Backwards", u"Thirds", u"Repeats", u"Ends"};
  for (size_t o = 0; o < orders.size(); ++o) {
    SCOPED_TRACE(o);
    const KvDbObjectId block = add(names[o]);
    for (const KvDbObjectId& id : references)
      ASSERT_TRUE(kvdbRegisterBlockReference(block, id));
    for (int k : orders[o])
      ASSERT_TRUE(kvdbRegisterBlockReference(block, references[size_t(k)]));
    const KvArray<KvDbObjectId>& listed = record(block)->blockImpl()->blockReferenceIds_;
    ASSERT_EQ(listed.length(), int32_t(references.size()));
    for (size_t i = 0; i < references.size(); ++i)
      EXPECT_EQ(listed[int32_t(i)], references[i]);
  }
  // A list that undo shortened below where the last search ended is still searched whole.
  const KvDbObjectId block = add(u"Shortened");
  database->startUndoStep();
  for (const KvDbObjectId& id : references)
    record(block, KvDb::openForWriting)->addBlockReferenceId(id);
  ASSERT_TRUE(kvdbRegisterBlockReference(block, references.back()));
  database->startUndoStep();
  record(block, KvDb::openForWriting)->addBlockReferenceId(references[0]);
  database->undo();
  ASSERT_EQ(record(block)->blockImpl()->blockReferenceIds_.length(), 7);
  database->undo();
  ASSERT_EQ(record(block)->blockImpl()->blockReferenceIds_.length(), 0);
  ASSERT_TRUE(kvdbRegisterBlockReference(block, references[2]));
  ASSERT_TRUE(kvdbRegisterBlockReference(block, references[2]));
  EXPECT_EQ(record(block)->blockImpl()->blockReferenceIds_.length(), 1);
}

TEST_F(BlockTable, NestedReferencesAreCollectedThroughTheBlocksThatHoldThem) {
  const KvDbObjectId inner = add(u"Handle");
  const KvDbObjectId outer = add(u"Door");
  const KvDbObjectId model = add(u"*Model_Space");
  const auto insertInto = [&](KvDbObjectId owner, KvDbObjectId block) {
    const KvDbObjectId id =
        record(owner, KvDb::openForWriting)->addEntity(KvDbTestEntity::create().get());
    kvdbRegisterBlockReference(block, id);
    return id;
  };
  const KvDbObjectId handleInDoor = insertInto(outer, inner);
  const KvDbObjectId door1 = insertInto(model, outer);
  const KvDbObjectId door2 = insertInto(model, outer);
  KvArray<KvDbObjectId> ids;
  record(inner)->blockReferenceIds(ids, false);
  ASSERT_EQ(ids.length(), 3);
  EXPECT_EQ(ids[0], handleInDoor);
  EXPECT_EQ(ids[1], door1);
  EXPECT_EQ(ids[2], door2);
  record(inner)->blockReferenceIds(ids, true);
  EXPECT_EQ(ids.length(), 1);
  const KvDbBlockTableRecordPtr loose = KvDbBlockTableRecord::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { loose->blockReferenceIds(ids, true, true); }), eNoDatabase);
}

TEST_F(BlockTable, XrefNamesAreComposedByTheBlockRules) {
  constexpr uint8_t kXref = KvDbBlockFlags::kExternalReference;
  constexpr uint8_t kOverlay = KvDbBlockFlags::kExternalReference | KvDbBlockFlags::kOverlaidReference;
  constexpr uint8_t kAnon = KvDbBlockFlags::kAnonymous;
  const struct {
    const char* what;
    uint8_t flags;
    const KvChar* stored;
    int32_t context;
    int32_t mode;
    int32_t number;
    bool renamed;
    const char* name;
  } kCases[] = {
      {"attached xref is never renamed", kXref, u"Site", 4, 3, 0, false, "Site"},
      {"attached xref kept when bound", kXref, u"Site", 3, 0, 1, false, "Site"},
      {"overlay kept when attached", kOverlay, u"Site", 4, 3, 0, false, "Site"},
      {"overlay in mode 1 takes the numbered form", kOverlay, u"Site", 3, 1, 2, true,
       "Host$2$Door"},
      {"overlay loses its prefix on insert", kOverlay, u"Host|Site", 0, 5, 0, true, "Site"},
      {"named block attached", 0, u"Door", 4, 3, 0, true, "Host|Door"},
      {"named block bound", 0, u"Door", 3, 0, 0, true, "Host$0$Door"},
      {"anonymous block attached", kAnon, u"*U", 4, 3, 0, true, "*U|REF"},
      {"anonymous block attached again", kAnon, u"*U|REF", 4, 3, 0, true, "*U|REF"},
      {"anonymous block inserted", kAnon, u"*U|REF", 0, 5, 0, true, "*U"},
      {"anonymous block bound", kAnon, u"*U", 3, 0, 0, true, "*U"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const KvDbBlockTableRecordPtr r = KvDbBlockTableRecord::createInstance();
    KvDbBlockTableRecordImpl* impl = r->blockImpl();
    impl->name_ = KvString(c.stored);
    impl->fullName_ = KvString(c.stored);
    impl->flags_ = c.flags;
    EXPECT_EQ(impl->composeXrefName(c.context, c.mode, KvString(u"Door"), c.number,
                                    KvString(u"Host")),
              c.renamed);
    EXPECT_EQ(narrow(impl->name_), c.name);
    EXPECT_EQ(narrow(impl->fullName_), c.name);
  }
}

// A name not in normal form is read again as the version of the file it came from wrote it, not
// as the version the read converted the drawing to.
TEST_F(BlockTable, RenumberingReadsPendingNamesInTheLoadedFilesVersion) {
  add(u"Door");
  const struct {
    const char* what;
    KvDb::DwgVersion loaded;
    const char* stored;
  } kCases[] = {
      {"Release 12 keeps the letters", KvDb::kDwgAC1009, "*ABC"},
      {"Release 2000 cuts to the prefix", KvDb::kDwgAC1015, "*A"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const KvDbBlockTableRecordPtr read = KvDbBlockTableRecord::createInstance();
    read->blockImpl()->putNameFromFile(KvString(u"*ABC"), c.loaded);
    read->blockImpl()->statusWord_ |= KvDbBlockStatus::kNameNotNormal;
    const KvDbObjectId id = open(KvDb::openForWriting)->addRecord(read.get());
    kvdbSetLoadingVersion(database.get(), c.loaded);
    open(KvDb::openForWriting)->blockTableImpl()->renumberRecords();
    EXPECT_EQ(narrow(record(id)->blockImpl()->name_), c.stored);
    const int32_t place = open()->blockTableImpl()->indexOfId(id);
    ASSERT_GE(place, 1);
    EXPECT_EQ(narrow(kvdbRecordNameOf(id)), std::string(c.stored) + std::to_string(place));
    record(id, KvDb::openForWriting)->setErased(true);
  }
}

TEST_F(BlockTable, ClosingAChangedRecordMakesItsMarkers) {
  const KvDbObjectId block = add(u"Door");
  const KvDbBlockTableRecordPtr r = record(block);
  ASSERT_FALSE(r->blockBeginId().isNull());
  ASSERT_FALSE(r->blockEndId().isNull());
  EXPECT_EQ(r->blockBeginId().openOrThrow()->ownerObjectId(), block);
  EXPECT_EQ(r->blockEndId().openOrThrow()->ownerObjectId(), block);
}

}  // namespace

// A preview larger than one slice of the reader goes through the undo filer and back, so that the
// rollback after a save gives the record back whole.
TEST_F(BlockTable, APreviewOfManySlicesComesBackFromTheUndoFiler) {
  const KvDbObjectId id = add(u"Door");
  KvArray<uint8_t> preview;
  for (int32_t i = 0; i < 10000; ++i)
    preview.pushBack(uint8_t(i * 7));
  KvDbBlockTableRecordImpl::of(record(id, KvDb::openForWriting).get())->preview_ = preview;
  KvSmartPtr<KvDbUndoFiler> filer = KvDbUndoFiler::create(database.get());
  filer->startUndoStep(0);
  {
    const KvDbBlockTableRecordPtr r = record(id, KvDb::openForWriting);
    filer->writeObjectRecord(r.get(), true);
    KvDbBlockTableRecordImpl::of(r.get())->preview_.clear();
  }
  filer->undoToMark(0);
  const KvArray<uint8_t>& back = KvDbBlockTableRecordImpl::of(record(id).get())->preview_;
  ASSERT_EQ(back.length(), preview.length());
  EXPECT_TRUE(std::equal(back.begin(), back.end(), preview.begin()));
}

// The referenced drawing of an xref block is listed among the file dependencies while the block
// lives, under its current path.
TEST_F(BlockTable, AnXrefPathIsListedWhileTheBlockLives) {
  database->startUndoStep();  // an erased record stays to be revived
  auto listed = [this](const KvChar* path) {
    return kvdbFileDependencies(database.get())
        .registrationCount(KvString(u"Acad:XRef"), KvString(path));
  };
  const KvDbObjectId site = add(u"Site");
  const KvDbObjectId reference = database->addObject(KvDbBlockTableRecord::createInstance().get());
  const struct {
    const char* step;
    std::function<void()> act;
    int32_t first, second;  // registrations of first.dwg and second.dwg afterwards
  } kSteps[] = {
      {"path set", [&] { record(site, KvDb::openForWriting)->putPathName(KvString(u"first.dwg")); },
       1, 0},
      {"same path again",
       [&] { record(site, KvDb::openForWriting)->putPathName(KvString(u"first.dwg")); }, 1, 0},
      {"path changed",
       [&] { record(site, KvDb::openForWriting)->putPathName(KvString(u"second.dwg")); }, 0, 1},
      {"erased", [&] { ASSERT_EQ(record(site, KvDb::openForWriting)->setErased(true), eOk); }, 0,
       0},
      {"unerased",
       [&] {
         const KvDbObjectPtr o = site.openOrThrow(KvDb::openForWriting, true);
         ASSERT_EQ(o->setErased(false), eOk);
       },
       0, 1},
      {"identity handed over",
       [&] {
         record(site, KvDb::openForWriting)->addBlockReferenceId(reference);
         const KvDbBlockTableRecordPtr taker = KvDbBlockTableRecord::createInstance();
         taker->handOverTo(site);
       },
       0, 0},
  };
  for (const auto& s : kSteps) {
    SCOPED_TRACE(s.step);
    s.act();
    EXPECT_EQ(listed(u"first.dwg"), s.first);
    EXPECT_EQ(listed(u"second.dwg"), s.second);
  }
  // The record now at the id holds the references to it.
  const KvDbBlockTableRecordPtr now = record(site);
  const KvArray<KvDbObjectId>& references = KvDbBlockTableRecordImpl::of(now.get())->blockReferenceIds_;
  ASSERT_EQ(references.length(), 1);
  EXPECT_EQ(references[0], reference);

  // A path given before the record joins the drawing is listed when it is first closed there.
  {
    const KvDbBlockTableRecordPtr late = KvDbBlockTableRecord::createInstance();
    late->putName(KvString(u"Late"));
    late->putPathName(KvString(u"late.dwg"));
    open(KvDb::openForWriting)->addRecord(late.get());
    EXPECT_EQ(listed(u"late.dwg"), 0);
  }
  EXPECT_EQ(listed(u"late.dwg"), 1);
}

// After its block begin, a resolved xref block goes on in the model space of its drawing.
TEST_F(BlockTable, AResolvedXrefContinuesInTheModelSpaceOfItsDrawing) {
  KvSmartPtr<KvDbDatabase> xref =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  const KvDbObjectId xrefTable = xref->addObject(KvDbBlockTable::createInstance().get());
  xref->databaseImpl()->header_.ids.blockTable = xrefTable;
  KvDbObjectId shown;
  {
    const KvDbBlockTableRecordPtr space = KvDbBlockTableRecord::createInstance();
    space->putName(KvString(u"*Model_Space"));
    const KvDbObjectId spaceId =
        KvDbBlockTable::query(xrefTable.openOrThrow(KvDb::openForWriting).get())
            ->addRecord(space.get());
    xref->databaseImpl()->header_.ids.modelSpaceBlock = spaceId;
    const KvDbObjectId gone = space->addEntity(KvDbTestEntity::create().get());
    ASSERT_EQ(gone.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
    shown = space->addEntity(KvDbTestEntity::create().get());
  }
  const struct {
    const char* what;
    bool xrefFlag;
    bool attached;
    bool fromXref;
  } kCases[] = {
      {"resolved xref", true, true, true},
      {"xref without its drawing", true, false, false},
      {"drawing without the xref flag", false, true, false},
  };
  // The iterator shows the attached drawing's model space, live entities only, whatever the flag.
  const auto walked = [](const KvDbBlockTableRecordPtr& r) {
    std::vector<KvDbObjectId> ids;
    for (auto it = r->newEntityIterator(true, true, false); !it->done(); it->step())
      ids.push_back(it->objectId());
    return ids;
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = add(u"Host");
    KvDbObjectId own, begin;
    {
      const KvDbBlockTableRecordPtr r = record(id, KvDb::openForWriting);
      own = r->addEntity(KvDbTestEntity::create().get());
      begin = r->openBlockBegin()->id();
      if (c.xrefFlag) KvDbBlockTableRecordImpl::of(r.get())->flags_ |= KvDbBlockFlags::kExternalReference;
      if (c.attached) r->setXrefDatabase(xref.get());
    }
    {
      const KvDbBlockTableRecordPtr r = record(id);
      EXPECT_EQ(r->nextEntityId(begin), c.fromXref ? shown : own);
      EXPECT_EQ(walked(r), std::vector<KvDbObjectId>{c.attached ? shown : own});
    }
    const KvDbBlockTableRecordPtr r = record(id, KvDb::openForWriting);
    r->setXrefDatabase(nullptr);
    ASSERT_EQ(r->setErased(true), eOk);
  }
}

// Attaching a drawing resolves the block and takes the drawing's base point and units; detaching
// leaves it unresolved. Either way the block may be resolved again.
TEST_F(BlockTable, AttachingAnXrefDrawingResolvesTheBlock) {
  KvSmartPtr<KvDbDatabase> xref =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  xref->databaseImpl()->header_.vars.INSBASE = KvGePoint3d(1, 2, 3);
  xref->databaseImpl()->header_.vars.INSUNITS = 6;
  const KvDbObjectId id = add(u"Site");
  const KvDbBlockTableRecordPtr r = record(id, KvDb::openForWriting);
  KvDbBlockTableRecordImpl* impl = KvDbBlockTableRecordImpl::of(r.get());
  r->putOrigin(KvGePoint3d(7, 7, 7));
  r->putInsertUnits(4);
  const struct {
    const char* what;
    KvDbDatabase* attached;
    bool resolved;
    KvGePoint3d origin;
    int16_t units;
  } kSteps[] = {
      {"attached", xref.get(), true, KvGePoint3d(1, 2, 3), 6},
      {"detached", nullptr, false, KvGePoint3d(1, 2, 3), 6},
  };
  for (const auto& s : kSteps) {
    SCOPED_TRACE(s.what);
    impl->statusWord_ |= KvDbBlockStatus::kNoFurtherResolution;
    r->setXrefDatabase(s.attached);
    EXPECT_EQ(r->xrefDatabase(), s.attached);
    EXPECT_EQ((impl->flags_ & KvDbRecordFlags::kXrefResolved) != 0, s.resolved);
    EXPECT_EQ(impl->statusWord_ & KvDbBlockStatus::kNoFurtherResolution, 0);
    EXPECT_TRUE(r->fetchOrigin().isEqualTo(s.origin));
    EXPECT_EQ(r->fetchInsertUnits(), s.units);
  }
}

// The undo copy of an xref block keeps it resolved only while its drawing is still attached.
TEST_F(BlockTable, UndoKeepsAnXrefResolvedWhileItsDrawingIsAttached) {
  KvSmartPtr<KvDbDatabase> xref =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  const struct {
    const char* what;
    bool detachAfterChange;
    bool resolvedAfterUndo;
  } kCases[] = {{"still attached", false, true}, {"detached meanwhile", true, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = add(c.detachAfterChange ? u"Gone" : u"Kept");
    {
      const KvDbBlockTableRecordPtr r = record(id, KvDb::openForWriting);
      KvDbBlockTableRecordImpl::of(r.get())->flags_ |= KvDbBlockFlags::kExternalReference;
      r->setXrefDatabase(xref.get());
    }
    database->startUndoStep();
    record(id, KvDb::openForWriting)->putDescription(KvString(u"changed"));
    if (c.detachAfterChange) record(id, KvDb::openForWriting)->setXrefDatabase(nullptr);
    database->undo();
    const KvDbBlockTableRecordPtr r = record(id);
    EXPECT_EQ(narrow(r->fetchDescription()), "");
    EXPECT_EQ(r->isResolved(), c.resolvedAfterUndo);
    EXPECT_EQ(r->xrefStatus() == KvDb::kXrfResolved, c.resolvedAfterUndo);
    r->upgradeToWrite();
    r->setXrefDatabase(nullptr);
  }
}

}  // namespace kvdbblocktabletest
