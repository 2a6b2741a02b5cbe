#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbAbstractViewTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDictionary.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLoadedCore.h"
#include "KvDbRecordingHost.h"
#include "KvDbRegAppTable.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTables.h"
#include "KvDbViewTableRecord.h"
#include "KvDbXrecord.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbsymboltabletest {

namespace {

// A record class whose names may start with an asterisk, as block and layer names may.
class StarRecordImpl : public KvDbSymbolTableRecordImpl {
 public:
  int32_t findInvalidNameChar(const KvString& name, bool) const override {
    return KvDbSymbolTableRecordImpl::findInvalidNameChar(name, true);
  }
};

class StarRecord : public KvDbSymbolTableRecord {
 public:
  StarRecord() : KvDbSymbolTableRecord(new StarRecordImpl()) {}
};

KvDbSymbolTableRecordPtr plainRecord(const KvString& name = KvString()) {
  KvDbSymbolTableRecordPtr r =
      KvDbSymbolTableRecord::cast(KvDbSymbolTableRecord::createInstance().get());
  if (!name.isEmpty()) r->putName(name);
  return r;
}

std::string narrow(const KvString& s) { return s.toAnsi(); }

class SymbolTable : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    database->databaseImpl()->hostServices_ = &host;
  }
  // Erased records keep their objects (and names) only while the database records undo.
  void keepErasedRecords() { database->startUndoStep(); }
  KvDbObjectId addTable(KvDbObject* table) { return database->addObject(table); }
  KvDbObjectId newViewTable() {
    return addTable(
        KvDbAbstractViewTable::cast(KvDbAbstractViewTable::createInstance().get()).get());
  }
  KvDbSymbolTablePtr open(KvDbObjectId table, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbSymbolTable::cast(table.openOrThrow(mode).get());
  }
  KvDbSymbolTableRecordPtr openRecord(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading,
                                      bool erased = false) {
    return KvDbSymbolTableRecord::cast(id.openOrThrow(mode, erased).get());
  }
  KvDbObjectId add(KvDbObjectId table, const KvString& name) {
    return open(table, KvDb::openForWriting)->addRecord(plainRecord(name).get());
  }
  void erase(KvDbObjectId id, bool erasing = true) {
    ASSERT_EQ(openRecord(id, KvDb::openForWriting, true)->setErased(erasing), eOk);
  }
  std::vector<std::string> walk(KvDbObjectId table, bool skipErased = true) {
    std::vector<std::string> names;
    for (auto it = open(table)->newIterator(true, skipErased); !it->done();
         it->step(true, skipErased))
      names.push_back(narrow(kvdbRecordNameOf(it->recordId())));
    return names;
  }

  KvDbRecordingHost host;
};

TEST_F(SymbolTable, ValidityFollowsTheCharacterRules) {
  const KvDbSymbolTableRecordPtr record = plainRecord();
  const KvDbSymbolTableRecordImpl* r = record->recordImpl();
  const struct {
    const KvChar* name;
    bool allowAsterisk;
    int32_t invalidAt;
  } kCases[] = {
      {u"", false, -1},       {u"A|B", false, -1},    {u"|AB", false, 0},
      {u"AB|", false, 2},     {u" AB", false, 0},     {u"AB ", false, 2},
      {u"A B", false, -1},    {u"{A}", false, -1},    {u"[A]", false, -1},
      {u"A<B", false, 1},     {u"A=B", false, 1},     {u"A,B", false, 1},
      {u"A;B", false, 1},     {u"A*B", false, 1},     {u"*AB", false, 0},
      {u"*AB", true, -1},     {u"*", true, 0},        {u"A>B", false, 1},
      {u"A/B", false, 1},     {u"A:B", false, 1},     {u"A?B", false, 1},
      {u"A\\B", false, 1},    {u"A`B", false, 1},     {u"A\"B", false, 1},
      {u"A\tB", false, 1},    {u"$-_.#", false, -1},  {u"\u00C4\u4E2D", false, -1},
      {u"A\u0600", false, 1}, {u"A\u200B", false, 1}, {u"A\uFFF9", false, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(narrow(KvString(c.name)));
    EXPECT_EQ(r->findInvalidNameChar(KvString(c.name), c.allowAsterisk), c.invalidAt);
  }
  EXPECT_EQ(errorRaisedBy([&] { r->findInvalidNameChar(KvString(u'A', 65535), false); }),
            eInvalidInput);
  EXPECT_EQ(r->findInvalidNameChar(KvString(u'A', 65534), false), -1);
}

TEST_F(SymbolTable, PutNameRefusesInvalidNamesAndDecodesEscapes) {
  const KvDbSymbolTableRecordPtr record = plainRecord(KvString(u"Start"));
  for (const KvChar* bad : {u"A<B", u"A=B", u"A,B", u"A;B", u"|A", u"A ", u"*A", u"*"}) {
    EXPECT_EQ(errorRaisedBy([&] { record->putName(KvString(bad)); }), eInvalidSymbolTableName);
    EXPECT_EQ(record->fetchName(), KvString(u"Start"));
  }
  record->putName(KvString(u"A\\U+00C4B"));
  EXPECT_EQ(record->fetchName(), KvString(u"A\u00C4B"));
  const KvDbSymbolTableRecordPtr star(new StarRecord(), kvAdopt);
  star->putName(KvString(u"*U1"));
  EXPECT_EQ(star->fetchName(), KvString(u"*U1"));
  EXPECT_EQ(errorRaisedBy([&] { star->putName(KvString(u"*")); }), eInvalidSymbolTableName);
}

TEST_F(SymbolTable, ByLayerAndByBlockIgnoreCase) {
  EXPECT_TRUE(kvdbIsByLayerName(KvString(u"BYLAYER")));
  EXPECT_TRUE(kvdbIsByBlockName(KvString(u"byblock")));
  EXPECT_FALSE(kvdbIsByLayerName(KvString(u"ByBlock")));
  EXPECT_FALSE(kvdbIsByBlockName(KvString(u"ByBlocks")));
}

TEST_F(SymbolTable, SuffixesCountInBase36) {
  KvDbNameSuffix s;
  std::vector<std::string> seen;
  for (int i = 0; i < 38; ++i) {
    seen.push_back(narrow(s.text()));
    s.increment();
  }
  EXPECT_EQ(seen[0], "0");
  EXPECT_EQ(seen[9], "9");
  EXPECT_EQ(seen[10], "A");
  EXPECT_EQ(seen[35], "Z");
  EXPECT_EQ(seen[36], "00");
  EXPECT_EQ(seen[37], "01");
  for (int i = 38; i < 36 + 36 * 36; ++i)
    s.increment();
  EXPECT_EQ(narrow(s.text()), "000");
}

TEST_F(SymbolTable, XrefNamesForAttachBindAndInsert) {
  const KvDbSymbolTableRecordPtr record = plainRecord();
  KvDbSymbolTableRecordImpl* r = record->recordImpl();
  const KvString site(u"Site"), doors(u"Doors");
  EXPECT_TRUE(r->composeXrefName(1, 1, doors, 0, site));
  EXPECT_EQ(r->name_, KvString(u"Site$0$Doors"));
  EXPECT_TRUE(r->composeXrefName(0, 5, doors, 0, site));
  EXPECT_EQ(r->name_, KvString(u"Doors"));
  EXPECT_TRUE(r->composeXrefName(4, 3, doors, 0, site));
  EXPECT_EQ(r->name_, KvString(u"Site|Doors"));
  EXPECT_TRUE(r->composeXrefName(0, 5, doors, 0, site));
  EXPECT_EQ(r->name_, KvString(u"Doors"));

  r->putXrefBlockId(KvDbObjectId(reinterpret_cast<KvDbStub*>(0x10)));
  EXPECT_TRUE(record->isDependent());
  r->putXrefBlockId(KvDbObjectId());
  EXPECT_FALSE(record->isDependent());
}

TEST_F(SymbolTable, ViewRecordPointersTakeOnlyViewRecords) {
  const KvSmartPtr<KvDbViewTableRecord> view = KvDbViewTableRecord::createInstance();
  const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
  const KvDbSymbolTableRecordPtr plain = plainRecord();
  const struct {
    const char* what;
    const KvRxObject* object;
    bool accepted;
  } kCases[] = {
      {"null", nullptr, true},
      {"view", view.get(), true},
      {"layer", layer.get(), false},
      {"plain record", plain.get(), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    if (c.accepted) {
      EXPECT_EQ(KvDbViewTableRecordPtr::fromObject(c.object).get(), c.object);
    } else {
      EXPECT_EQ(errorRaisedBy([&] { KvDbViewTableRecordPtr::fromObject(c.object); }),
                eNotThatKindOfClass);
    }
  }
}

// How a cloned record joins its destination table, by clone context and duplicate handling.
TEST_F(SymbolTable, ClonesJoinTheTableUnderANameThatDoesNotCollide) {
  using namespace KvDbCloneContext;
  constexpr int32_t kIgnore = KvDbDuplicateRecord::kIgnore;
  constexpr int32_t kReplace = KvDbDuplicateRecord::kReplace;
  enum Result { kAdded, kMappedToTaken, kTookOverTaken };
  const struct {
    const char* what;
    int32_t context;
    int32_t policy;
    bool xref;  // the map names the external reference's block Site
    const KvChar* cloneName;
    std::vector<const KvChar*> taken;
    const KvChar* expected;  // the clone's name afterwards (nullptr: a generated one)
    Result result;
    uint8_t flags;
  } kCases[] = {
      {"bind", kXrefBind, kIgnore, true, u"Front", {}, u"Site$0$Front", kAdded, 0},
      {"bind again", kXrefBind, kIgnore, true, u"Front", {u"Site$0$Front"}, u"Site$1$Front",
       kAdded, 0},
      {"bind while prefixes go", kXrefBind, 5, true, u"Front", {}, u"Site$0$Front", kAdded, 0},
      {"bind in rename mode", kXrefBind, 4, true, u"Front", {u"site$0$front"}, u"Site$1$Front",
       kAdded, 0},
      {"attach", kXrefAttach, kIgnore, true, u"Front", {}, u"Site|Front", kAdded, 0x30},
      {"rename", kCopyObjects, 4, false, u"Front", {u"Front"}, u"$0$Front", kAdded, 0},
      {"rename again", kCopyObjects, 4, false, u"Front", {u"Front", u"$0$Front"}, u"$1$Front",
       kAdded, 0},
      {"prefixes go", kCopyObjects, 5, false, u"Site|Front", {}, u"Front", kAdded, 0},
      {"ignore", kCopyObjects, kIgnore, false, u"Front", {u"FRONT"}, u"Front", kMappedToTaken, 0},
      {"replace", kCopyObjects, kReplace, false, u"Front", {u"FRONT"}, u"Front", kTookOverTaken,
       0},
      {"no name", kCopyObjects, kIgnore, false, u"", {u"Front"}, nullptr, kAdded, 0},
  };
  const KvDbObjectId blocks = newViewTable();
  const KvDbObjectId site = add(blocks, KvString(u"Site"));
  const KvDbObjectId sources = newViewTable();
  const KvDbObjectId source = add(sources, KvString(u"Source"));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId table = newViewTable();
    KvDbObjectId taken;
    for (const KvChar* name : c.taken)
      taken = add(table, KvString(name));
    KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), database.get(), c.context, c.policy);
    if (c.xref) map.setContextBlockId(site);
    const KvDbSymbolTableRecordPtr clone = plainRecord(KvString(c.cloneName));
    const KvDbObjectId cloneId = database->addObject(clone.get());
    KvDbCloneIdPair pair{source, cloneId};
    pair.cloned = true;
    const bool added = clone->addCloneToOwner(pair, open(table).get(), map);
    EXPECT_EQ(added, c.result == kAdded);
    const KvString name = clone->fetchName();
    if (c.expected) {
      EXPECT_EQ(narrow(name), narrow(KvString(c.expected)));
    } else {
      EXPECT_NE(narrow(name).find(narrow(cloneId.handleValue().toHexText())), std::string::npos)
          << narrow(name);
    }
    EXPECT_EQ(clone->recordImpl()->flags_, c.flags);
    EXPECT_EQ(clone->recordImpl()->xrefBlockId_, c.flags ? site : KvDbObjectId());
    const KvDbObjectId found = open(table)->fetchRecordId(name);
    switch (c.result) {
      case kAdded:
        EXPECT_EQ(found, cloneId);
        EXPECT_EQ(pair.value, cloneId);
        break;
      case kMappedToTaken:
        EXPECT_EQ(pair.value, taken);
        EXPECT_FALSE(pair.cloned);
        EXPECT_EQ(found, taken);
        EXPECT_FALSE(open(table)->containsId(cloneId));
        break;
      case kTookOverTaken:
        EXPECT_EQ(pair.value, taken);
        EXPECT_EQ(clone->id(), taken);
        EXPECT_EQ(found, taken);
        EXPECT_EQ(kvdbRecordNameOf(taken), KvString(u"Front"));
        break;
    }
  }
}

TEST_F(SymbolTable, SecondRecordOfANameInAnyCaseIsRefused) {
  const KvDbObjectId table = newViewTable();
  const KvDbObjectId doors = add(table, KvString(u"Doors"));
  try {
    add(table, KvString(u"doors"));
    FAIL() << "duplicate accepted";
  } catch (const KvError_DuplicateRecordName& e) {
    EXPECT_EQ(e.resultCode(), eDuplicateRecordName);
    EXPECT_EQ(e.existingRecordId(), doors);
  }
  EXPECT_EQ(walk(table), (std::vector<std::string>{"Doors"}));
}

TEST_F(SymbolTable, ARecordTakingAnotherRecordsPlaceIsFoundUnderItsOwnName) {
  const KvDbObjectId table = newViewTable();
  const KvDbObjectId alpha = add(table, KvString(u"Alpha"));
  add(table, KvString(u"Beta"));
  ASSERT_EQ(open(table)->fetchRecordId(KvString(u"Alpha")), alpha);  // the index is sorted now
  const KvDbSymbolTableRecordPtr taker = plainRecord(KvString(u"Zulu"));
  taker->handOverTo(alpha);
  EXPECT_FALSE(KvDbSymbolTableImpl::of(open(table).get())->sorted_);
  EXPECT_EQ(open(table)->fetchRecordId(KvString(u"Zulu")), alpha);
  EXPECT_TRUE(open(table)->fetchRecordId(KvString(u"Alpha")).isNull());
  EXPECT_EQ(walk(table), (std::vector<std::string>{"Zulu", "Beta"}));
}

TEST_F(SymbolTable, AddRefusesWhatTheTableCannotHold) {
  const KvDbObjectId table = newViewTable();
  EXPECT_EQ(
      errorRaisedBy([&] { open(table, KvDb::openForWriting)->addRecord(plainRecord().get()); }),
      eEmptyRecordName);
  const KvSmartPtr<KvDbRegAppTable> apps = KvDbRegAppTable::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { apps->addRecord(plainRecord(KvString(u"X")).get()); }),
            eNoDatabase);
  const KvDbObjectId appTable = addTable(apps.get());
  EXPECT_EQ(errorRaisedBy([&] {
              open(appTable, KvDb::openForWriting)->addRecord(plainRecord(KvString(u"X")).get());
            }),
            eNotThatKindOfClass);
  const KvSmartPtr<KvDbUCSTable> ucs = KvDbUCSTable::createInstance();
  EXPECT_EQ(KvDbSymbolTableImpl::of(ucs.get())->tableDxfName(), KvString(u"UCS"));
  EXPECT_FALSE(
      KvDbSymbolTableImpl::of(ucs.get())->acceptsRecordClass(KvDbRegAppTableRecord::staticClass()));
}

TEST_F(SymbolTable, ErasedNamesCanBeTakenAgainButNotRevived) {
  keepErasedRecords();
  const KvDbObjectId table = newViewTable();
  const KvDbObjectId old = add(table, KvString(u"Doors"));
  erase(old);
  {
    KvDbSymbolTablePtr t = open(table);
    EXPECT_FALSE(t->containsName(KvString(u"DOORS")));
    EXPECT_EQ(t->fetchRecordId(KvString(u"doors"), true), old);
    EXPECT_TRUE(t->containsId(old));
    EXPECT_TRUE(t->fetchRecordId(KvString(u"doors")).isNull());
  }
  const KvDbObjectId fresh = add(table, KvString(u"DOORS"));
  {
    KvDbSymbolTablePtr t = open(table);
    EXPECT_EQ(t->fetchRecordId(KvString(u"doors")), fresh);
    EXPECT_EQ(t->fetchRecordId(KvString(u"doors"), true), fresh);
  }
  EXPECT_EQ(openRecord(old, KvDb::openForWriting, true)->setErased(false), eDuplicateRecordName);
  EXPECT_TRUE(old.objectErased());
}

TEST_F(SymbolTable, IterationKeepsTheOrderOfAddition) {
  const KvDbObjectId table = newViewTable();
  const KvDbObjectId b = add(table, KvString(u"B"));
  const KvDbObjectId a = add(table, KvString(u"a"));
  const KvDbObjectId c = add(table, KvString(u"C"));
  EXPECT_EQ(walk(table), (std::vector<std::string>{"B", "a", "C"}));
  KvDbSymbolTablePtr t = open(table);
  EXPECT_EQ(t->fetchRecordId(KvString(u"b")), b);
  EXPECT_EQ(t->fetchRecordId(KvString(u"A")), a);
  EXPECT_EQ(t->fetchRecordId(KvString(u"c")), c);
  EXPECT_EQ(t->tableImpl()->indexOfName(KvString(u"c")), 2);
  EXPECT_EQ(t->tableImpl()->indexOfId(a), 1);
  EXPECT_EQ(t->tableImpl()->nameAtIndex(0), KvString(u"B"));
  EXPECT_EQ(errorRaisedBy([&] { t->tableImpl()->idAtIndex(3); }), eInvalidIndex);
}

TEST_F(SymbolTable, IteratorsSkipErasedRecordsAndPlaceholdersOnlyWhenAsked) {
  keepErasedRecords();
  const KvDbObjectId table = newViewTable();
  add(table, KvString(u"One"));
  const KvDbObjectId two = add(table, KvString(u"Two"));
  add(table, KvString(u"Three"));
  erase(two);
  open(table, KvDb::openForWriting)->tableImpl()->items_.push_back(KvDbObjectId());
  EXPECT_EQ(walk(table), (std::vector<std::string>{"One", "Three"}));
  EXPECT_EQ(walk(table, false), (std::vector<std::string>{"One", "Two", "Three", ""}));

  auto it = open(table)->newIterator(false, true);
  EXPECT_EQ(kvdbRecordNameOf(it->recordId()), KvString(u"Three"));
  EXPECT_TRUE(it->step(false));
  EXPECT_EQ(kvdbRecordNameOf(it->recordId()), KvString(u"One"));
  EXPECT_FALSE(it->step(false));
  EXPECT_TRUE(it->done());
  EXPECT_EQ(it->position(), -1);
  EXPECT_EQ(errorRaisedBy([&] { it->recordId(); }), eInvalidIndex);
  // A step forward from outside first comes back to the first item, then moves on.
  EXPECT_TRUE(it->step(true));
  EXPECT_EQ(kvdbRecordNameOf(it->recordId()), KvString(u"Three"));
  EXPECT_TRUE(it->seekId(two));
  EXPECT_EQ(it->position(), 1);
  EXPECT_NE(it->openRecord(KvDb::openForReading, true).get(), nullptr);
}

TEST_F(SymbolTable, RenamesGoThroughTheTable) {
  const KvDbObjectId table = newViewTable();
  const KvDbObjectId doors = add(table, KvString(u"Doors"));
  const KvDbObjectId walls = add(table, KvString(u"Walls"));
  openRecord(doors, KvDb::openForWriting)->putName(KvString(u"DOORS"));
  EXPECT_EQ(kvdbRecordNameOf(doors), KvString(u"DOORS"));
  EXPECT_EQ(open(table)->fetchRecordId(KvString(u"doors")), doors);

  try {
    openRecord(walls, KvDb::openForWriting)->putName(KvString(u"doors"));
    FAIL() << "rename onto a taken name accepted";
  } catch (const KvError_DuplicateRecordName& e) {
    EXPECT_EQ(e.existingRecordId(), doors);
  }
  EXPECT_EQ(kvdbRecordNameOf(walls), KvString(u"Walls"));
  EXPECT_EQ(open(table)->fetchRecordId(KvString(u"walls")), walls);

  openRecord(walls, KvDb::openForWriting)->putName(KvString(u"Windows"));
  EXPECT_TRUE(open(table)->fetchRecordId(KvString(u"walls")).isNull());
  EXPECT_EQ(open(table)->fetchRecordId(KvString(u"WINDOWS")), walls);
  EXPECT_EQ(errorRaisedBy([&] { openRecord(walls, KvDb::openForWriting)->putName(KvString()); }),
            eEmptyRecordName);

  // A record outside every table may take any name.
  const KvDbSymbolTableRecordPtr loose = plainRecord(KvString(u"Doors"));
  EXPECT_EQ(loose->fetchName(), KvString(u"Doors"));
}

TEST_F(SymbolTable, DetachingADatabaseLeavesPlaceholders) {
  const KvDbObjectId table = newViewTable();
  const KvDbObjectId own = add(table, KvString(u"Own"));
  KvSmartPtr<KvDbDatabase> other =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  const KvDbObjectId foreign = other->addObject(plainRecord(KvString(u"Foreign")).get());
  open(table, KvDb::openForWriting)->tableImpl()->appendLoadedItem(foreign);
  EXPECT_EQ(open(table)->fetchRecordId(KvString(u"foreign")), foreign);
  KvDbSymbolTable::detachDatabaseRecords(table, other.get());
  KvDbSymbolTablePtr t = open(table);
  EXPECT_EQ(t->tableImpl()->items_, (std::vector<KvDbObjectId>{own, KvDbObjectId()}));
  EXPECT_TRUE(t->fetchRecordId(KvString(u"foreign")).isNull());
  EXPECT_FALSE(t->containsId(foreign));
  EXPECT_EQ(t->fetchRecordId(KvString(u"own")), own);
  EXPECT_EQ(errorRaisedBy([&] { KvDbSymbolTable::detachDatabaseRecords(own, other.get()); }),
            eNotThatKindOfClass);
}

TEST_F(SymbolTable, MovingToTheFrontKeepsLookupsRight) {
  const KvDbObjectId table = newViewTable();
  const KvDbObjectId a = add(table, KvString(u"A"));
  add(table, KvString(u"B"));
  const KvDbObjectId c = add(table, KvString(u"C"));
  EXPECT_TRUE(open(table, KvDb::openForWriting)->moveRecordToFront(c));
  EXPECT_EQ(walk(table), (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(open(table)->fetchRecordId(KvString(u"a")), a);
  EXPECT_EQ(open(table)->fetchRecordId(KvString(u"c")), c);
  EXPECT_FALSE(open(table, KvDb::openForWriting)->moveRecordToFront(KvDbObjectId()));
}

TEST_F(SymbolTable, UniqueNamesTakeBase36Suffixes) {
  const KvDbObjectId table = newViewTable();
  add(table, KvString(u"Layer1"));
  add(table, KvString(u"Layer10"));
  const KvDbObjectId other = add(table, KvString(u"Other"));
  const KvDbSymbolTableRecordPtr record = openRecord(other);
  KvString name(u"Layer1");
  kvdbMakeUniqueRecordName(record.get(), name, kvCodePageUndefined);
  EXPECT_EQ(name, KvString(u"Layer11"));
  name = KvString(u"Fresh");
  kvdbMakeUniqueRecordName(record.get(), name, kvCodePageUndefined);
  EXPECT_EQ(name, KvString(u"Fresh"));

  // 24 characters: one-digit suffixes are appended, two-digit ones replace the last two.
  const KvString base(u'N', 24);
  add(table, base);
  KvDbNameSuffix s;
  for (int i = 0; i < 36; ++i, s.increment())
    add(table, base + s.text());
  name = base;
  kvdbMakeUniqueRecordName(record.get(), name, kvCodePageUndefined);
  EXPECT_EQ(name, KvString(u'N', 22) + u"00");
}

TEST_F(SymbolTable, FortyThousandAnonymousNamesStayApart) {
  const KvDbObjectId table = newViewTable();
  constexpr int kCount = 40000;
  std::vector<KvDbObjectId> ids;
  ids.reserve(kCount);
  {
    KvDbSymbolTablePtr t = open(table, KvDb::openForWriting);
    for (int i = 0; i < kCount; ++i) {
      KvSmartPtr<KvDbSymbolTableRecord> r(new StarRecord(), kvAdopt);
      KvString name;
      name.setFormatted(u"*U%d", i);
      r->putName(name);
      ids.push_back(t->addRecord(r.get()));
    }
  }
  KvDbSymbolTablePtr t = open(table);
  for (int i : {0, 1, 32767, 32768, 32769, 39999}) {
    KvString name;
    name.setFormatted(u"*u%d", i);
    EXPECT_EQ(t->fetchRecordId(name), ids[size_t(i)]) << i;
    EXPECT_EQ(t->tableImpl()->indexOfId(ids[size_t(i)]), i);
  }
  int visited = 0;
  for (auto it = t->newIterator(); !it->done(); it->step())
    ++visited;
  EXPECT_EQ(visited, kCount);
}

TEST_F(SymbolTable, AcadApplicationIsCreatedAndMovedToTheFront) {
  const struct {
    bool withOthers;
    bool withAudit;
    int32_t errors;
  } kCases[] = {{false, true, 1}, {true, true, 2}, {true, false, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.withOthers << c.withAudit);
    const KvSmartPtr<KvDbRegAppTable> apps = KvDbRegAppTable::createInstance();
    const KvDbObjectId table = addTable(apps.get());
    if (c.withOthers) {
      for (const KvChar* n : {u"ONE", u"TWO"}) {
        const KvSmartPtr<KvDbRegAppTableRecord> r = KvDbRegAppTableRecord::createInstance();
        r->putName(KvString(n));
        open(table, KvDb::openForWriting)->addRecord(r.get());
      }
    }
    KvDbRecordingAudit audit;
    audit.setFixErrors(true);
    KvDbRegAppTable::ensureAcadRegApp(table, c.withAudit ? &audit : nullptr);
    const std::vector<std::string> names = walk(table);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], "ACAD");
    EXPECT_EQ(audit.numErrors(), c.errors);
    EXPECT_EQ(audit.numFixes(), c.errors);
    EXPECT_EQ(audit.errors.size(), size_t(c.errors));
    if (c.errors == 2) {
      EXPECT_NE(audit.errors[1].find("RegApp ACAD has invalid index 2"), std::string::npos);
    }
  }
}

TEST_F(SymbolTable, OnlyTheDatabasesAcadApplicationRefusesErasure) {
  const KvSmartPtr<KvDbRegAppTable> apps = KvDbRegAppTable::createInstance();
  const KvDbObjectId table = addTable(apps.get());
  const KvSmartPtr<KvDbRegAppTable> others = KvDbRegAppTable::createInstance();
  const KvDbObjectId otherTable = addTable(others.get());
  database->databaseImpl()->header_.ids.regAppTable = table;
  KvDbRegAppTable::ensureAcadRegApp(table, nullptr);
  KvDbRegAppTable::ensureAcadRegApp(otherTable, nullptr);
  const KvDbObjectId acad = open(table)->fetchRecordId(KvString(u"ACAD"));
  EXPECT_EQ(openRecord(acad, KvDb::openForWriting)->setErased(true), eCannotBeErasedByCaller);
  EXPECT_FALSE(acad.objectErased());
  const KvDbObjectId copy = open(otherTable)->fetchRecordId(KvString(u"ACAD"));
  EXPECT_EQ(openRecord(copy, KvDb::openForWriting)->setErased(true), eOk);
}

TEST_F(SymbolTable, EnsuringAnApplicationTellsWhetherItWasAdded) {
  // Without an application table there is nowhere to add it.
  EXPECT_FALSE(database->ensureRegApp(KvString(u"MYAPP")));
  const KvSmartPtr<KvDbRegAppTable> apps = KvDbRegAppTable::createInstance();
  const KvDbObjectId table = addTable(apps.get());
  database->databaseImpl()->header_.ids.regAppTable = table;
  const struct {
    const char16_t* name;
    bool added;
  } cases[] = {
      {u"MYAPP", true},
      {u"MYAPP", false},
      {u"myapp", false},  // record names ignore case
      {u"OTHER", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    EXPECT_EQ(database->ensureRegApp(KvString(c.name)), c.added);
    EXPECT_FALSE(open(table)->fetchRecordId(KvString(c.name)).isNull());
  }
  int records = 0;
  for (const auto it = open(table)->newIterator(true, false); !it->done(); it->step())
    ++records;
  EXPECT_EQ(records, 2);
}

TEST_F(SymbolTable, CachedAcadApplicationFollowsRenamesAndReplacements) {
  const KvSmartPtr<KvDbRegAppTable> apps = KvDbRegAppTable::createInstance();
  const KvDbObjectId table = addTable(apps.get());
  database->databaseImpl()->header_.ids.regAppTable = table;
  KvDbRegAppTable::ensureAcadRegApp(table, nullptr);
  const KvDbObjectId first = open(table)->fetchRecordId(KvString(u"ACAD"));
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(database->acadRegAppId(), first);
  EXPECT_EQ(database->databaseImpl()->acadRegAppId_, first);

  // Renamed away, the record is an ordinary application: no "ACAD" answers, and it may go.
  openRecord(first, KvDb::openForWriting)->putName(KvString(u"OLD"));
  EXPECT_TRUE(database->acadRegAppId().isNull());
  EXPECT_EQ(openRecord(first, KvDb::openForWriting)->setErased(true), eOk);

  // A new record of the name, in any case, takes the place and the protection.
  const KvSmartPtr<KvDbRegAppTableRecord> second = KvDbRegAppTableRecord::createInstance();
  second->putName(KvString(u"acad"));
  const KvDbObjectId secondId = open(table, KvDb::openForWriting)->addRecord(second.get());
  EXPECT_EQ(database->acadRegAppId(), secondId);
  EXPECT_EQ(openRecord(secondId, KvDb::openForWriting)->setErased(true), eCannotBeErasedByCaller);

  // A table that is no APPID table is refused once the cache has to look again.
  database->databaseImpl()->acadRegAppId_ = KvDbObjectId();
  const KvSmartPtr<KvDbLayerTable> layers = KvDbLayerTable::createInstance();
  database->databaseImpl()->header_.ids.regAppTable = addTable(layers.get());
  EXPECT_THROW(database->acadRegAppId(), KvError_NotThatKindOfClass);
  database->databaseImpl()->header_.ids.regAppTable = table;
}

// --- names across versions ------------------------------------------------------------------

class RecordNameConversion : public SymbolTable {
 protected:
  void SetUp() override {
    SymbolTable::SetUp();
    table = newViewTable();
  }
  void downgrade(KvDb::DwgVersion version, int32_t format = 0) {
    KvDbSymbolTablePtr t = open(table, KvDb::openForWriting);
    KvDbObjectImpl::of(t.get())->downgradeForSave(t.get(), format, version);
  }
  void upgrade(KvDb::DwgVersion version) {
    for (auto it = open(table)->newIterator(); !it->done(); it->step())
      it->recordId().stub()->clearFlags(KvDbStubFlags::kConvertedAfterLoad);
    KvDbSymbolTablePtr t = open(table, KvDb::openForWriting);
    KvDbObjectImpl::of(t.get())->upgradeAfterLoad(t.get(), 0, version);
  }
  // The round-trip xrecord's chain of the record as "code=text" items; empty without one.
  std::vector<std::string> roundTrip(KvDbObjectId record) {
    std::vector<std::string> out;
    const KvDbObjectId xdict = openRecord(record)->extensionDictionaryId();
    if (xdict.isNull()) return out;
    KvDbDictionaryPtr d = KvDbDictionary::cast(xdict.openOrThrow().get());
    KvDbObjectPtr x = d->openFor(KvString(u"ACAD_XREC_ROUNDTRIP"));
    if (!x) return out;
    for (KvResBufPtr b = KvDbXrecord::cast(x.get())->dataChain(database.get()); b;
         b = b->nextInChain())
      out.push_back(std::to_string(b->groupCode()) + "=" + narrow(b->stringValue()));
    return out;
  }
  KvDbObjectId table;
};

TEST_F(RecordNameConversion, R14NamesAreShortAndComeBackOnLoad) {
  const KvDbObjectId floor = add(table, KvString(u"Floor Plan"));
  const KvDbObjectId mixed = add(table, KvString(u"MyLayer"));
  downgrade(KvDb::kDwgAC1014);
  EXPECT_EQ(kvdbRecordNameOf(floor), KvString(u"FLOOR_PLAN"));
  EXPECT_EQ(kvdbRecordNameOf(mixed), KvString(u"MYLAYER"));
  EXPECT_EQ(roundTrip(floor),
            (std::vector<std::string>{"102=EXTNAMES", "1=FLOOR_PLAN", "2=Floor Plan"}));
  EXPECT_EQ(open(table)->fetchRecordId(KvString(u"floor_plan")), floor);

  upgrade(KvDb::kDwgAC1014);
  EXPECT_EQ(kvdbRecordNameOf(floor), KvString(u"Floor Plan"));
  EXPECT_EQ(kvdbRecordNameOf(mixed), KvString(u"MyLayer"));
  EXPECT_TRUE(openRecord(floor)->extensionDictionaryId().isNull());
  EXPECT_EQ(open(table)->fetchRecordId(KvString(u"FLOOR PLAN")), floor);
}

TEST_F(RecordNameConversion, LongNamesAreCutAndMadeUnique) {
  const KvString head(u"abcdefghijklmnopqrstuvwxyz");
  const KvDbObjectId first = add(table, head + u"-first-tail-1");
  const KvDbObjectId second = add(table, head + u"-second-tail");
  downgrade(KvDb::kDwgAC1014);
  EXPECT_EQ(kvdbRecordNameOf(first), KvString(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  EXPECT_EQ(kvdbRecordNameOf(second), KvString(u"ABCDEFGHIJKLMNOPQRSTUVWXY0"));
  upgrade(KvDb::kDwgAC1014);
  EXPECT_EQ(kvdbRecordNameOf(first), head + u"-first-tail-1");
  EXPECT_EQ(kvdbRecordNameOf(second), head + u"-second-tail");
}

TEST_F(RecordNameConversion, DxfAndNewerVersionsWriteNoRoundTrip) {
  const KvDbObjectId floor = add(table, KvString(u"Floor Plan"));
  downgrade(KvDb::kDwgAC1015);
  EXPECT_EQ(kvdbRecordNameOf(floor), KvString(u"Floor Plan"));
  downgrade(KvDb::kDwgAC1014, 1);
  EXPECT_EQ(kvdbRecordNameOf(floor), KvString(u"FLOOR_PLAN"));
  EXPECT_TRUE(roundTrip(floor).empty());
}

TEST_F(RecordNameConversion, AUserRenameWinsOverTheRoundTrip) {
  const KvDbObjectId floor = add(table, KvString(u"Floor Plan"));
  downgrade(KvDb::kDwgAC1014);
  openRecord(floor, KvDb::openForWriting)->putName(KvString(u"Ground"));
  upgrade(KvDb::kDwgAC1014);
  EXPECT_EQ(kvdbRecordNameOf(floor), KvString(u"Ground"));
  EXPECT_TRUE(roundTrip(floor).empty());
}

TEST_F(RecordNameConversion, ADamagedEntryIsDroppedWithTheRestOfTheChain) {
  const KvDbObjectId floor = add(table, KvString(u"FLOOR_PLAN"));
  {
    KvDbSymbolTableRecordPtr r = openRecord(floor, KvDb::openForWriting);
    KvSmartPtr<KvDbXrecord> x = r->openExtensionXrecord(KvString(u"ACAD_XREC_ROUNDTRIP"), 1);
    KvResBufPtr a = KvResBuf::createWithString(1, u"keep");
    KvResBufPtr b = KvResBuf::createWithString(102, u"EXTNAMES");
    KvResBufPtr c = KvResBuf::createWithString(2, u"Floor Plan");
    a->linkNext(b.get());
    b->linkNext(c.get());
    x->storeResBufChain(a.get(), database.get());
  }
  upgrade(KvDb::kDwgAC1014);
  EXPECT_EQ(kvdbRecordNameOf(floor), KvString(u"FLOOR_PLAN"));
  EXPECT_EQ(roundTrip(floor), (std::vector<std::string>{"1=keep"}));
}

TEST_F(RecordNameConversion, XrefBlocksWithLongDependentNamesGetFourCharacters) {
  // A plain record stands in for the xref block: a block that does not open as a block record
  // gives dependent names their own first four characters as prefix.
  const KvDbObjectId blocks = newViewTable();
  const KvDbObjectId plans = add(blocks, KvString(u"Plans"));
  const KvDbObjectId shortName = add(table, KvString(u"Plans|Doors"));
  const KvDbObjectId longName = add(table, KvString(u"Plans|") + KvString(u'w', 30));
  const KvDbObjectId loose = add(table, KvString(u"Abc|") + KvString(u'x', 40));
  for (KvDbObjectId id : {shortName, longName}) {
    KvDbSymbolTableRecordPtr r = openRecord(id, KvDb::openForWriting);
    r->recordImpl()->flags_ = KvDbRecordFlags::kXrefDependent;
    r->recordImpl()->xrefBlockId_ = plans;
  }
  std::vector<KvDbObjectId> marked;
  kvdbCollectLongXrefNames(open(table).get(), marked);
  kvdbCollectLongXrefNames(open(table).get(), marked);
  EXPECT_EQ(marked, (std::vector<KvDbObjectId>{plans}));

  downgrade(KvDb::kDwgAC1014);
  {
    KvDbSymbolTablePtr t = open(blocks, KvDb::openForWriting);
    KvDbObjectImpl::of(t.get())->downgradeForSave(t.get(), 0, KvDb::kDwgAC1014);
  }
  EXPECT_EQ(kvdbRecordNameOf(plans), KvString(u"PLAN"));
  EXPECT_EQ(kvdbRecordNameOf(shortName), KvString(u"PLAN|DOORS"));
  EXPECT_EQ(kvdbRecordNameOf(longName), KvString(u"PLAN|") + KvString(u'W', 26));
  // A bar within the first four characters keeps 31 characters.
  EXPECT_EQ(kvdbRecordNameOf(loose), KvString(u"ABC|") + KvString(u'X', 27));
}

// With a block record as the xref block, a dependent name takes the block's name as its prefix:
// four characters when the block is marked for long dependent names, 26 otherwise.
TEST_F(RecordNameConversion, DependentNamesTakeTheXrefBlockNameAsPrefix) {
  const KvDbObjectId holder = newViewTable();
  const auto blockNamed = [&](const char16_t* name) {
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
    block->recordImpl()->assignName(KvString(name));
    return database->addObject(block.get(), holder);
  };
  const KvDbObjectId survey = blockNamed(u"Survey");
  const KvDbObjectId site = blockNamed(u"Site");
  const KvDbObjectId doors = add(table, KvString(u"Plans|Doors"));
  const KvDbObjectId longName = add(table, KvString(u"Plans|") + KvString(u'w', 30));
  const KvDbObjectId trees = add(table, KvString(u"Garden|Trees"));
  const std::pair<KvDbObjectId, KvDbObjectId> dependents[] = {
      {doors, survey}, {longName, survey}, {trees, site}};
  for (const auto& [record, block] : dependents) {
    KvDbSymbolTableRecordPtr r = openRecord(record, KvDb::openForWriting);
    r->recordImpl()->flags_ = KvDbRecordFlags::kXrefDependent;
    r->recordImpl()->xrefBlockId_ = block;
  }
  std::vector<KvDbObjectId> marked;
  kvdbCollectLongXrefNames(open(table).get(), marked);
  EXPECT_EQ(marked, (std::vector<KvDbObjectId>{survey}));

  downgrade(KvDb::kDwgAC1014);
  EXPECT_EQ(kvdbRecordNameOf(doors), KvString(u"SURV|DOORS"));
  EXPECT_EQ(kvdbRecordNameOf(longName), KvString(u"SURV|") + KvString(u'W', 26));
  EXPECT_EQ(kvdbRecordNameOf(trees), KvString(u"SITE|TREES"));
}

TEST_F(RecordNameConversion, XrefDependentRecordsGoWithoutVisretain) {
  const KvDbObjectId dependent = add(table, KvString(u"Plans|Doors"));
  const KvDbObjectId stray = add(table, KvString(u"Stray"));
  for (KvDbObjectId id : {dependent, stray})
    openRecord(id, KvDb::openForWriting)->recordImpl()->flags_ = 0x30;
  database->databaseImpl()->header_.vars.VISRETAIN = false;
  upgrade(KvDb::kDwgAC1014);
  EXPECT_TRUE(dependent.objectErased());
  EXPECT_FALSE(stray.objectErased());
  EXPECT_EQ(openRecord(stray)->recordImpl()->flags_, 0);
}

}  // namespace

}  // namespace kvdbsymboltabletest
