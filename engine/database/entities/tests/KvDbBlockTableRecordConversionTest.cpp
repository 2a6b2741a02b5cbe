// What a block record keeps for Release 14 and older files in its extension dictionary, and the
// layout link it checks after a load.
#include <gtest/gtest.h>

#include <string>

#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDimStyleTestSupport.h"
#include "KvDbFileType.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbIdBuffer.h"
#include "KvDbLine.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbSymbolTable.h"
#include "KvDbXrecord.h"
#include "KvResBuf.h"

namespace kvdbblocktablerecordconversiontest {

namespace {

KvDbBlockTableRecordPtr openRecordForConversion(KvDbObjectId id) {
  return KvDbBlockTableRecord::query(id.openOrThrow(KvDb::openForWriting).get());
}

KvDbDictionaryPtr extensionOf(const KvDbBlockTableRecordPtr& record) {
  const KvDbObjectId id = record->extensionDictionaryId();
  if (id.isNull() || id.objectErased()) return nullptr;
  return KvDbDictionary::cast(id.openOrThrow().get());
}

// How many round-trip records of the entity lineweight (1000 "RTLwPs") the line's "ACAD" data
// holds: one for each time its conversion for Release 14 ran.
int lineweightRecords(KvDbObjectId line) {
  const KvResBufPtr chain = line.openOrThrow()->xDataFor(KvString(u"ACAD"));
  int n = 0;
  for (KvResBufPtr item = chain; item; item = item->nextInChain())
    n += item->groupCode() == 1000 && item->stringValue() == KvString(u"RTLwPs") ? 1 : 0;
  return n;
}

// A line of lineweight 0.25 mm in the block: one that Release 14 files keep in extended data.
KvDbObjectId addLine(KvDbDatabase* db, KvDbObjectId block) {
  const auto line = KvDbLine::createInstance();
  line->applyDatabaseDefaults(db);
  line->putLineWeight(25);
  return openRecordForConversion(block)->addEntity(line.get());
}

KvDbObjectId addBlockWithLine(KvDbDatabase* db, const KvChar* name) {
  const auto record = KvDbBlockTableRecord::createInstance();
  record->putName(KvString(name));
  const KvDbObjectId block =
      KvDbSymbolTable::cast(db->blockTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(record.get());
  addLine(db, block);
  return block;
}

KvDbObjectId firstEntityOf(KvDbObjectId block) {
  return KvDbBlockTableRecord::query(block.openOrThrow().get())->nextEntityId(KvDbObjectId());
}

}  // namespace

class BlockRecordConversion : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(0);
  }
  KvDbObjectId addXref(const KvChar* name, bool unloaded) {
    const auto part = KvDbBlockTableRecord::createInstance();
    part->putName(KvString(name));
    const KvDbObjectId id =
        KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
            ->addRecord(part.get());
    const KvDbBlockTableRecordPtr r = openRecordForConversion(id);
    r->blockImpl()->flags_ |= KvDbBlockFlags::kExternalReference;
    r->putPathName(KvString(u"site.dwg"));
    r->putUnloaded(unloaded);
    return id;
  }
};

TEST_F(BlockRecordConversion, AnUnloadedXrefTravelsAsAnEmptyIdBufferInRelease14Files) {
  const struct {
    const char* what;
    const KvChar* name;
    KvDb::DwgVersion version;
    bool unloaded;
    bool otherEntry;
    bool marked;
    bool dictionaryAfterLoad;
  } kCases[] = {
      {"unloaded, Release 14", u"Site1", KvDb::kDwgAC1014, true, false, true, false},
      {"unloaded, Release 14, other entry", u"Site2", KvDb::kDwgAC1014, true, true, true, true},
      {"loaded, Release 14", u"Site3", KvDb::kDwgAC1014, false, false, false, false},
      {"unloaded, Release 2000", u"Site4", KvDb::kDwgAC1015, true, false, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = addXref(c.name, c.unloaded);
    const KvDbBlockTableRecordPtr r = openRecordForConversion(id);
    KvDbBlockTableRecordImpl* impl = r->blockImpl();
    if (c.otherEntry) {
      r->ensureExtensionDictionary();
      const auto note = KvDbXrecord::createInstance();
      const KvDbDictionaryPtr dictionary = extensionOf(r);
      dictionary->upgradeToWrite();
      dictionary->store(KvString(u"NOTE"), note.get());
    }
    impl->downgradeForSave(r.get(), 0, c.version);
    const KvDbDictionaryPtr saved = extensionOf(r);
    const bool marked = saved && saved->hasKey(KvString(u"ACAD_UNLOAD"));
    ASSERT_EQ(marked, c.marked);
    if (marked)
      EXPECT_TRUE(
          KvDbIdBuffer::cast(saved->openFor(KvString(u"ACAD_UNLOAD"), KvDb::openForReading).get()));
    // Read back as a file of the same version reads it: the mark alone tells the state.
    r->putUnloaded(false);
    impl->upgradeAfterLoad(r.get(), 0, c.version);
    EXPECT_EQ(r->isUnloaded(), c.marked);
    const KvDbDictionaryPtr loaded = extensionOf(r);
    EXPECT_EQ(loaded != nullptr, c.dictionaryAfterLoad);
    if (loaded) EXPECT_FALSE(loaded->hasKey(KvString(u"ACAD_UNLOAD")));
  }
}

// A block record's own conversion converts its entities, unless the block is an external
// reference.
TEST_F(BlockRecordConversion, ABlocksEntitiesConvertWithIt) {
  const KvDbObjectId plain = addBlockWithLine(database.get(), u"Plain");
  const KvDbObjectId site = addXref(u"Site", false);
  const KvDbObjectId siteLine = addLine(database.get(), site);
  for (const KvDbObjectId block : {plain, site}) {
    const KvDbBlockTableRecordPtr r = openRecordForConversion(block);
    r->blockImpl()->downgradeForSave(r.get(), kFileTypeDwg, KvDb::kDwgAC1014);
  }
  EXPECT_EQ(lineweightRecords(firstEntityOf(plain)), 1);
  EXPECT_EQ(lineweightRecords(siteLine), 0);
}

// Under the header conversion of a save the entities convert once, after every table.
using BlockRecordSave = KvDbDimStyleTest;

TEST_F(BlockRecordSave, ABlocksEntitiesConvertOnceInASave) {
  const KvDbObjectId block = addBlockWithLine(database.get(), u"Plain");
  kvdbDownConvertHeader(database.get(), KvDb::kDwgAC1014, kFileTypeDwg);
  EXPECT_EQ(lineweightRecords(firstEntityOf(block)), 1);
}

TEST_F(BlockRecordConversion, ReferenceListsOfOldFilesAreDroppedAndLayoutLinksChecked) {
  const KvDbObjectId model = database->modelSpaceBlockId();
  const KvDbObjectId layout = openRecordForConversion(model)->owningLayoutId();
  ASSERT_FALSE(layout.isNull());
  const struct {
    const char* what;
    KvDbObjectId link;
    bool kept;
  } kCases[] = {
      {"a layout", layout, true},
      {"a dictionary", database->namedObjectsDictionaryId(), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const KvDbBlockTableRecordPtr r = openRecordForConversion(model);
    r->ensureExtensionDictionary();
    KvDbObjectId list;
    {
      const auto entry = KvDbXrecord::createInstance();
      const KvDbDictionaryPtr dictionary = extensionOf(r);
      dictionary->upgradeToWrite();
      list = dictionary->store(KvString(u"ACAD_BLKREFS"), entry.get());
    }
    r->putLayoutId(c.link);
    r->blockImpl()->upgradeAfterLoad(r.get(), 0, KvDb::kDwgAC1014);
    EXPECT_TRUE(list.objectErased());
    EXPECT_EQ(extensionOf(r), nullptr);
    EXPECT_EQ(r->owningLayoutId(), c.kept ? c.link : KvDbObjectId());
    r->putLayoutId(layout);
  }
}

}  // namespace kvdbblocktablerecordconversiontest
