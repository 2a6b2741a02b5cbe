#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "KvDbBlockBegin.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableImpl.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDxfTestFiles.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"

namespace kvdbblockrecorddxftest {

namespace {

using Groups = std::vector<std::pair<int, std::string>>;

std::string narrow(const KvString& s) { return s.toAnsi(); }

class RecordingHost : public KvTestHostAppServices {
 public:
  void reportWarningTextInGroup(const char*, const KvString& text) override {
    warnings.push_back(text.toAnsi());
  }
  std::vector<std::string> warnings;
};

class BlockRecordDxf : public ::testing::Test {
 protected:
  // The runtime and the core module run for the whole test program (KvDxfTestFiles.cpp).
  void SetUp() override {
    database = newDatabase();
    table = newTable(database.get());
  }
  KvSmartPtr<KvDbDatabase> newDatabase() {
    KvSmartPtr<KvDbDatabase> d =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    d->databaseImpl()->hostServices_ = &host;
    return d;
  }
  static KvDbObjectId newTable(KvDbDatabase* d) {
    const KvDbObjectId id = d->addObject(KvDbBlockTable::createInstance().get());
    d->databaseImpl()->header_.ids.blockTable = id;
    return id;
  }
  static KvDbBlockTableRecordPtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbBlockTableRecord::query(id.openOrThrow(mode).get());
  }
  KvDbObjectId addBlock(KvDbObjectId t, const KvChar* name) {
    const KvDbBlockTableRecordPtr r = KvDbBlockTableRecord::createInstance();
    r->putName(KvString(name));
    return KvDbSymbolTable::cast(t.openOrThrow(KvDb::openForWriting).get())->addRecord(r.get());
  }
  // Writes one object as a DXF file of the version would.
  std::string write(KvDbObjectId id, KvDb::DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream.get());
    writer->attachDatabase(database.get(), nullptr);
    writer->setVersion(version, 0);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setController(writer.get());
    id.openOrThrow()->writeDxf(*filer);
    filer->writeString(0, KvString(u"EOF"));
    return kvTestStreamBytes(*stream);
  }
  Groups groupsOf(const std::string& text) {
    const KvSmartPtr<KvMemoryStream> stream = kvTestStreamOf(text);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer =
        kvTestFiler<KvDbAsciiDxfFilerImpl>(stream.get(), KvDb::kDwgAC1015);
    Groups groups;
    for (;;) {
      const int code = filer->nextGroupCode();
      KvString value;
      filer->readString(value);
      std::string t = value.toAnsi();
      t.erase(0, t.find_first_not_of(' '));
      if (code == 0 && t == "EOF") break;
      groups.emplace_back(code, t);
    }
    return groups;
  }
  // Reads what write() made (its leading group 0 skipped) into an object of a database.
  KvResult read(KvDbDatabase* into, KvDbObjectId target, std::string text,
                KvDb::DwgVersion version) {
    text.erase(0, text.find('\n', text.find_first_not_of(" 0\r\n")) + 1);
    const size_t eof = text.rfind("EOF");
    if (eof != std::string::npos) text.erase(text.rfind("  0", eof));
    const KvSmartPtr<KvMemoryStream> stream = kvTestStreamOf(text + "  0\nEOF\n");
    loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(into, nullptr);
    loader->setVersion(version, 0);
    loader->setCurrentObjectId(target);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setController(loader.get());
    return target.openOrThrow(KvDb::openForWriting)->readDxf(*filer);
  }
  static bool has(const Groups& groups, int code, const std::string& value) {
    for (const auto& g : groups)
      if (g.first == code && g.second == value) return true;
    return false;
  }
  static bool hasCode(const Groups& groups, int code) {
    for (const auto& g : groups)
      if (g.first == code) return true;
    return false;
  }

  RecordingHost host;
  KvSmartPtr<KvDbDatabase> database;
  KvSmartPtr<KvDbDxfWriter> writer;
  KvSmartPtr<KvDbDxfLoader> loader;
  KvDbObjectId table;
};

TEST_F(BlockRecordDxf, RecordGroupsPerVersionRoundTrip) {
  const KvDbObjectId block = addBlock(table, u"Door");
  const KvDbObjectId reference = database->addObject(KvDbBlockBegin::createInstance().get());
  const KvDbObjectId nested = addBlock(table, u"Site");
  {
    KvDbBlockTableRecordImpl* b = open(block, KvDb::openForWriting)->blockImpl();
    b->insertUnits_ = 6;
    b->blockScaling_ = 1;
    b->explodable_ = false;
    for (int i = 0; i < 300; ++i)
      b->preview_.pushBack(uint8_t(i));
    b->blockReferenceIds_.pushBack(reference);
    b->nestedXrefIds_.pushBack(nested);
  }
  const struct {
    KvDb::DwgVersion version;
    bool release2000Groups;
    bool release2007Groups;
  } kCases[] = {
      {KvDb::kDwgAC1014, false, false},
      {KvDb::kDwgAC1015, true, false},
      {KvDb::kDwgAC1021, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.version));
    const std::string file = write(block, c.version);
    const Groups groups = groupsOf(file);
    EXPECT_TRUE(has(groups, 100, "AcDbBlockTableRecord"));
    EXPECT_TRUE(has(groups, 2, "Door"));
    EXPECT_EQ(has(groups, 102, "{BLKREFS"), c.release2000Groups);
    EXPECT_EQ(hasCode(groups, 331), c.release2000Groups);
    EXPECT_EQ(hasCode(groups, 310), c.release2000Groups);
    EXPECT_EQ(has(groups, 70, "6"), c.release2007Groups);
    EXPECT_EQ(has(groups, 280, "0"), c.release2007Groups);
    EXPECT_EQ(has(groups, 281, "1"), c.release2007Groups);

    const KvDbObjectId copy = database->addObject(KvDbBlockTableRecord::createInstance().get());
    ASSERT_EQ(read(database.get(), copy, file, c.version), eOk);
    const KvDbBlockTableRecordImpl* b = open(copy)->blockImpl();
    EXPECT_EQ(narrow(b->fullName_), "Door");
    EXPECT_EQ(narrow(b->name_), "Door");
    // The reference list is rebuilt from the references; nested xrefs come from the file.
    EXPECT_TRUE(b->blockReferenceIds_.isEmpty());
    ASSERT_EQ(b->nestedXrefIds_.length(), c.release2000Groups ? 1 : 0);
    if (c.release2000Groups) {
      EXPECT_EQ(b->nestedXrefIds_[0], nested);
    }
    ASSERT_EQ(b->preview_.length(), c.release2000Groups ? 300 : 0);
    if (c.release2000Groups) {
      EXPECT_EQ(b->preview_[299], uint8_t(299));
    }
    EXPECT_EQ(b->insertUnits_, c.release2007Groups ? 6 : 0);
    EXPECT_EQ(b->blockScaling_, c.release2007Groups ? 1 : 0);
    EXPECT_EQ(b->explodable_, !c.release2007Groups);
  }
}

TEST_F(BlockRecordDxf, NestedXrefsAloneOpenNoReferenceList) {
  const KvDbObjectId block = addBlock(table, u"Door");
  open(block, KvDb::openForWriting)->blockImpl()->nestedXrefIds_.pushBack(table);
  const Groups groups = groupsOf(write(block, KvDb::kDwgAC1032));
  EXPECT_FALSE(has(groups, 102, "{BLKREFS"));
  EXPECT_FALSE(hasCode(groups, 332));
}

TEST_F(BlockRecordDxf, TheTableReadsSpaceRecordsIntoTheirSlotsAndKeepsNamesRead) {
  const KvDbObjectId model = addBlock(table, u"*Model_Space");
  const KvDbObjectId paper = addBlock(table, u"*Paper_Space");
  const KvDbObjectId anonymous = addBlock(table, u"*U");
  addBlock(table, u"Door");
  EXPECT_EQ(narrow(kvdbRecordNameOf(anonymous)), "*U0");
  const std::string file = write(table, KvDb::kDwgAC1015);
  const Groups groups = groupsOf(file);
  // Iterator order: the space records first.
  std::vector<std::string> names;
  for (const auto& g : groups)
    if (g.first == 2) names.push_back(g.second);
  EXPECT_EQ(names, (std::vector<std::string>{"BLOCK_RECORD", "*Model_Space", "*Paper_Space", "*U0",
                                             "Door"}));

  const KvSmartPtr<KvDbDatabase> other = newDatabase();
  const KvDbObjectId copy = newTable(other.get());
  ASSERT_EQ(read(other.get(), copy, file, KvDb::kDwgAC1015), eOk);
  const KvDbBlockTablePtr t = KvDbBlockTable::query(copy.openOrThrow().get());
  EXPECT_EQ(t->modelSpaceIdRef().handle(), model.handle());
  EXPECT_EQ(t->paperSpaceIdRef().handle(), paper.handle());
  EXPECT_EQ(other->modelSpaceBlockId(), t->modelSpaceIdRef());
  const KvDbObjectId u0 = t->fetchRecordId(KvString(u"*U0"));
  ASSERT_FALSE(u0.isNull());
  EXPECT_EQ(u0.handle(), anonymous.handle());
  EXPECT_FALSE(t->fetchRecordId(KvString(u"Door")).isNull());
  EXPECT_EQ(t->blockTableImpl()->items_.size(), 2u);
}

TEST_F(BlockRecordDxf, BlockGroupsRoundTripIntoTheRecord) {
  const KvDbObjectId block = addBlock(table, u"Door");
  KvDbObjectId begin;
  {
    const KvDbBlockTableRecordPtr r = open(block, KvDb::openForWriting);
    KvDbBlockTableRecordImpl* b = r->blockImpl();
    b->origin_ = KvGePoint3d(1.0, 2.0, 3.0);
    b->description_ = KvString(u"Front");
    b->pathName_ = KvString(u"door.dwg");
    b->flags_ |= KvDbBlockFlags::kExternalReference | KvDbBlockFlags::kHasAttributeDefinitions;
    b->statusWord_ |= KvDbBlockStatus::kUnloaded;
    begin = r->openBlockBegin()->id();
  }
  const std::string file = write(begin, KvDb::kDwgAC1015);
  const Groups groups = groupsOf(file);
  EXPECT_TRUE(has(groups, 100, "AcDbBlockBegin"));
  EXPECT_TRUE(has(groups, 70, "6"));
  EXPECT_TRUE(has(groups, 71, "1"));
  EXPECT_TRUE(has(groups, 3, "Door"));
  EXPECT_TRUE(has(groups, 1, "door.dwg"));
  EXPECT_TRUE(has(groups, 4, "Front"));

  // Read into a drawing whose table declares no such block: the record is made and reported.
  const KvSmartPtr<KvDbDatabase> other = newDatabase();
  const KvDbObjectId otherTable = newTable(other.get());
  const KvDbObjectId readBegin = other->addObject(KvDbBlockBegin::createInstance().get());
  host.warnings.clear();
  ASSERT_EQ(read(other.get(), readBegin, file, KvDb::kDwgAC1015), eOk);
  const KvDbBlockTablePtr t = KvDbBlockTable::query(otherTable.openOrThrow().get());
  const KvDbObjectId created = t->fetchRecordId(KvString(u"Door"));
  ASSERT_FALSE(created.isNull());
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].find(": BlockTableRecord Door is missing"), std::string::npos)
      << host.warnings[0];
  EXPECT_EQ(readBegin.openOrThrow()->ownerObjectId(), created);
  const KvDbBlockTableRecordPtr r = open(created);
  EXPECT_EQ(r->fetchOrigin(), KvGePoint3d(1.0, 2.0, 3.0));
  EXPECT_EQ(narrow(r->fetchDescription()), "Front");
  EXPECT_EQ(narrow(r->fetchPathName()), "door.dwg");
  EXPECT_TRUE(r->isExternalReference());
  EXPECT_TRUE(r->isUnloaded());
  // Group 70 bit 2 is not taken: the flag follows the attribute definitions themselves.
  EXPECT_FALSE(r->hasAttributeDefinitions());
  // A second read finds the record and reports nothing.
  const KvDbObjectId again = other->addObject(KvDbBlockBegin::createInstance().get());
  ASSERT_EQ(read(other.get(), again, file, KvDb::kDwgAC1015), eOk);
  EXPECT_EQ(host.warnings.size(), 1u);
}

TEST_F(BlockRecordDxf, Release12BlockGroups) {
  const KvDbObjectId paper = addBlock(table, u"*Paper_Space");
  const KvDbObjectId door = addBlock(table, u"Door");
  open(door, KvDb::openForWriting)->blockImpl()->origin_ = KvGePoint3d(4.0, 5.0, 6.0);
  const KvDbObjectId paperBegin = open(paper)->openBlockBegin()->id();
  const KvDbObjectId doorBegin = open(door)->openBlockBegin()->id();
  const Groups paperGroups = groupsOf(write(paperBegin, KvDb::kDwgAC1009));
  ASSERT_GE(paperGroups.size(), 3u);
  EXPECT_EQ(paperGroups[1], (std::pair<int, std::string>(67, "1")));
  const std::string file = write(doorBegin, KvDb::kDwgAC1009);
  const Groups doorGroups = groupsOf(file);
  EXPECT_FALSE(hasCode(doorGroups, 67));
  EXPECT_FALSE(has(doorGroups, 100, "AcDbEntity"));
  EXPECT_TRUE(has(doorGroups, 8, "0"));
  EXPECT_TRUE(has(doorGroups, 3, "Door"));
  EXPECT_TRUE(hasCode(doorGroups, 30));

  // A block begin read without owner makes its record; a second one of the name is erased.
  const KvSmartPtr<KvDbDatabase> other = newDatabase();
  const KvDbObjectId otherTable = newTable(other.get());
  const KvDbObjectId first = other->addObject(KvDbBlockBegin::createInstance().get());
  ASSERT_EQ(read(other.get(), first, file, KvDb::kDwgAC1009), eOk);
  const KvDbObjectId record = first.openOrThrow()->ownerObjectId();
  ASSERT_FALSE(record.isNull());
  EXPECT_EQ(narrow(kvdbRecordNameOf(record)), "Door");
  EXPECT_EQ(open(record)->fetchOrigin(), KvGePoint3d(4.0, 5.0, 6.0));
  const KvDbObjectId second = other->addObject(KvDbBlockBegin::createInstance().get());
  EXPECT_EQ(read(other.get(), second, file, KvDb::kDwgAC1009), eWasErased);
  EXPECT_TRUE(second.objectErased());
  EXPECT_EQ(KvDbBlockTable::query(otherTable.openOrThrow().get())->blockTableImpl()->items_.size(),
            1u);
}

}  // namespace

}  // namespace kvdbblockrecorddxftest
