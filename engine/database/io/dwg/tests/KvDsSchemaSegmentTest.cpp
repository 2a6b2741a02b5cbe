// The schema segment (schdat) of the data-storage stream: the schemas write their own bodies
// into it, and what a save writes is byte for byte the segment that files of the 2013 format
// carry for the six built-in schemas.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KvDsDataStorageReader.h"
#include "KvDsDataStorageTestSupport.h"
#include "KvDsDataStorageWriter.h"
#include "KvDsDatabaseStorage.h"
#include "KvDsFileController.h"
#include "KvDsPreparedSchemas.h"
#include "KvDsRecordIndex.h"
#include "KvDbDatabaseImpl.h"
#include "KvDwgTestDatabase.h"
#include "KvError.h"
#include "KvTestHostAppServices.h"

namespace kvdsschemasegmenttest {

namespace {

using kvdstest::Bytes;

// The schdat segment of the built-in schemas in a stream without records (segment index 5):
// the eight attribute instances, the six schema bodies and the name table, padded to 64.
Bytes builtinSegment() {
  const char* hex =
      "acd57363686461740500000000000000c0010000000000000100000000000000"
      "1400000000000000555555555555555508000000010000000800000001000000"
      "0800000001000000080000000000000008000000010000000800000001000000"
      "0800000001000000080000000000000002000400000000000000050000000000"
      "0000020000000000000000000a00000002000600000000000000070000000000"
      "000000000000010000000f000000000002000000000000000000010000000000"
      "0000020000000000000000000a00000002000200000000000000030000000000"
      "000000000000020000000f000000000000000100000000000300000001000000"
      "0000000001000000000004000000010000000000000001000000000005000000"
      "0100000000000000010008000000060000000700000001000000010000737373"
      "070000004163446244733a3a4944005468756d626e61696c5f44617461004153"
      "4d5f44617461004163446244733a3a5472656174656441734f626a6563744461"
      "7461004163446244733a3a4c656761637900416344733a496e64657861626c65"
      "004163446244733a3a48616e646c654174747269627574650070707070707070";
  Bytes out;
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
    out.push_back(uint8_t(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  return out;
}

uint32_t word(const Bytes& s, size_t at) {
  uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

// The segment named "schdat", located by its header (signature, name, index, ..., size).
Bytes schdatOf(const Bytes& stream) {
  const std::string name = "schdat";
  for (size_t at = 0; at + 48 <= stream.size(); at += 64) {
    if (std::memcmp(stream.data() + at + 2, name.data(), name.size()) != 0) continue;
    const uint32_t size = word(stream, at + 16);
    if (at + size > stream.size()) break;
    return Bytes(stream.begin() + ptrdiff_t(at), stream.begin() + ptrdiff_t(at + size));
  }
  ADD_FAILURE() << "no schdat segment";
  return {};
}

KvResult errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

TEST(KvDsSchemaSegment, TheBuiltinSchemasGiveTheSegmentOfTheFormat) {
  EXPECT_EQ(schdatOf(kvdsDataStorageBytes(KvDsRecordIndex())), builtinSegment());
}

// The segment does not depend on the records: only its index word moves with the segments
// written before it (here the pages of a record too large to stand inline).
TEST(KvDsSchemaSegment, RecordsLeaveTheSegmentsBodyAsItIs) {
  KvDsRecordIndex index;
  index.add(KvDsRecordIndex::kSolidSchema, KvDbHandle(0x2F), Bytes(0x40001, 3));
  index.add(KvDsRecordIndex::kThumbnailSchema, KvDbHandle(0x22), Bytes(70, 9));
  Bytes written = schdatOf(kvdsDataStorageBytes(index));
  Bytes expected = builtinSegment();
  ASSERT_EQ(written.size(), expected.size());
  EXPECT_NE(word(written, 8), word(expected, 8));
  std::memset(written.data() + 8, 0, 4);
  std::memset(expected.data() + 8, 0, 4);
  EXPECT_EQ(written, expected);
}

// Each property refers to its name by its place in the table, which holds every name once.
TEST(KvDsSchemaSegment, PropertiesTakeTheirPlaceInTheSharedNameTable) {
  std::vector<KvDs::SchemaPtr> schemas;
  std::vector<KvDs::AttributeInstance> instances;
  KvDs::kvdsMakeBuiltinSchemas(schemas, instances);
  kvdsDataStorageBytes(KvDsRecordIndex(), schemas, instances, {});
  const std::vector<std::pair<size_t, int32_t>> expected = {{0, 0}, {0, 1}, {1, 0}, {1, 2},
                                                            {2, 3}, {3, 4}, {4, 5}, {5, 6}};
  std::vector<std::pair<size_t, int32_t>> seen;
  for (size_t s = 0; s < schemas.size(); ++s)
    for (const KvDs::SchemaProperty& p : schemas[s]->properties)
      seen.emplace_back(s, p.nameIndex);
  EXPECT_EQ(seen, expected);
}

// The writer writes the schemas it is given: one of its own reads back with the records, and
// one the body cannot hold is refused rather than cut.
TEST(KvDsSchemaSegment, TheGivenSchemasAreWrittenAndOnesTooLargeRefused) {
  std::vector<KvDs::SchemaPtr> schemas;
  std::vector<KvDs::AttributeInstance> instances;
  KvDs::kvdsMakeBuiltinSchemas(schemas, instances);
  KvDs::SchemaProperty extra;
  extra.name = KvString(u"Extra");
  extra.type = KvDs::kTypeInt8;
  extra.rawValues = {{7}, {8}};
  schemas[1]->properties.push_back(extra);
  KvDsRecordIndex index;
  index.add(KvDsRecordIndex::kSolidSchema, KvDbHandle(0x40), Bytes{4, 5});
  const Bytes stream =
      kvdsDataStorageBytes(index, schemas, instances, KvDs::kvdsMakeSearchList(index));
  EXPECT_GT(schdatOf(stream).size(), 0u);
  // Names take their places in the order the schemas use them first.
  EXPECT_EQ(schemas[1]->properties.back().nameIndex, 3);
  EXPECT_EQ(schemas[5]->properties.back().nameIndex, 7);
  KvDsRecordIndex back;
  kvdsReadDataStorage(*kvdstest::streamOf(stream), back);
  EXPECT_EQ(back.records(KvDsRecordIndex::kSolidSchema),
            index.records(KvDsRecordIndex::kSolidSchema));

  schemas[1]->properties.back().rawValues.assign(0x10000, {1});
  EXPECT_EQ(errorOf([&] {
              kvdsDataStorageBytes(index, schemas, instances, KvDs::kvdsMakeSearchList(index));
            }),
            eInvalidInput);
}

// A save writes the database's own prepared schemas: the section holds what the bare writer
// gives for the same records, and the database keeps the six schemas it wrote, their values
// made now that the engine runs.
// The I/O module registers the controller's class with the container's classes; these tests do
// it themselves.
class RegisteredFileController : public KvDwgDatabaseTest {
 protected:
  void SetUp() override {
    KvDwgDatabaseTest::SetUp();
    KvDs::FileController::registerClass();
  }
  void TearDown() override {
    KvDs::FileController::unregisterClass();
    KvDwgDatabaseTest::TearDown();
  }
};

class FileControllerWrite : public RegisteredFileController {};

TEST_F(FileControllerWrite, TheSectionHoldsTheStreamOfThePreparedSchemas) {
  KvDs::DatabaseStorage& storage = kvdsDatabaseStorageOf(database.get());
  storage.records.add(KvDsRecordIndex::kSolidSchema, KvDbHandle(0x2F), Bytes(0x40001, 3));
  storage.records.add(KvDsRecordIndex::kThumbnailSchema, KvDbHandle(0x22), Bytes(70, 9));
  auto section = KvMemoryStreamImpl<>::createNew();
  KvDs::FileController::createObject(database.get(), section.get())->write();
  Bytes written(section->size());
  section->moveTo(0, KvStreamBuf::kBegin);
  section->readBytes(written.data(), uint32_t(written.size()));
  EXPECT_EQ(written, kvdsDataStorageBytes(storage.records));

  ASSERT_EQ(storage.schemas.size(), 6u);
  const KvDs::SchemaProperty& handle = storage.schemas[5]->properties.at(0);
  EXPECT_TRUE(handle.hasDefault());
  EXPECT_EQ(handle.nameIndex, 6);
  EXPECT_EQ(storage.attributeInstances.size(), 8u);
}

// A read keeps the solid-model and thumbnail records; every other record of the stream is named
// on the host's warning channel: those of another schema once per schema with their count and
// first handle (their data not read, so a lost page of theirs harms no other record), a damaged
// one by its handle, one whose entry is damaged by its place in the data index. A schema of
// another name that has no records is named by itself: saves write the built-in schemas only. A
// read that damage ends keeps and names what it met before.
class FileControllerRead : public RegisteredFileController {};

TEST_F(FileControllerRead, RecordsTheDrawingDoesNotKeepAreNamedToTheHost) {
  struct WarningHost : KvTestHostAppServices {
    void reportWarningText(const KvString& text) override { warnings.push_back(text.toAnsi()); }
    std::vector<std::string> warnings;
  } host;
  KvDbHostAppServices* const before = database->databaseImpl()->hostServices_;
  database->databaseImpl()->hostServices_ = &host;
  KvDsRecordIndex index;
  index.add(KvDsRecordIndex::kSolidSchema, KvDbHandle(0x2F), Bytes(90, 3));
  index.add(KvDsRecordIndex::kThumbnailSchema, KvDbHandle(0x22), Bytes(70, 9));
  index.add(KvDsRecordIndex::kThumbnailSchema, KvDbHandle(0x23), Bytes(50, 5));
  std::vector<KvDs::SchemaPtr> schemas;
  std::vector<KvDs::AttributeInstance> attributes;
  KvDs::kvdsMakeBuiltinSchemas(schemas, attributes);
  const Bytes plain =
      kvdsDataStorageBytes(index, schemas, attributes, KvDs::kvdsMakeSearchList(index));
  // A schema of the drawing's own beside the built-in ones, with no records.
  std::vector<KvDs::SchemaPtr> more;
  std::vector<KvDs::AttributeInstance> moreAttributes;
  KvDs::kvdsMakeBuiltinSchemas(more, moreAttributes);
  const KvDs::SchemaPtr notes = more[2];
  notes->index = 6;
  notes->name = KvString(u"QmNotes_Schema");
  schemas.push_back(notes);
  const Bytes unusedSchema =
      kvdsDataStorageBytes(index, schemas, attributes, KvDs::kvdsMakeSearchList(index));
  schemas.pop_back();
  // The thumbnails' schema under a name the drawing does not know.
  schemas[0]->name = KvString(u"QmNotes_Schema");
  const Bytes otherSchema =
      kvdsDataStorageBytes(index, schemas, attributes, KvDs::kvdsMakeSearchList(index));
  // The solid record's size word made larger than its segment holds.
  Bytes damaged = plain;
  const Bytes sizeAndData = {90, 0, 0, 0, 3, 3, 3, 3};
  const auto at = std::search(damaged.begin(), damaged.end(), sizeAndData.begin(), sizeAndData.end());
  ASSERT_NE(at, damaged.end());
  at[1] = 0x7F;
  // The other schema's second record placed past the end of the stream: the read ends there.
  Bytes cut = otherSchema;
  const Bytes entry = {20, 0, 0, 0, 1, 0, 0, 0, 0x23, 0, 0, 0, 0, 0, 0, 0};
  const auto second = std::search(cut.begin(), cut.end(), entry.begin(), entry.end());
  ASSERT_NE(second, cut.end());
  std::fill(second + 16, second + 20, uint8_t(0x7F));
  // The solid record's entry (size word 20, a word 1, its handle) with another size word.
  Bytes absentEntry = plain;
  const Bytes solidEntry = {20, 0, 0, 0, 1, 0, 0, 0, 0x2F, 0, 0, 0, 0, 0, 0, 0};
  const auto entryAt = std::search(absentEntry.begin(), absentEntry.end(), solidEntry.begin(),
                                   solidEntry.end());
  ASSERT_NE(entryAt, absentEntry.end());
  entryAt[0] = 21;
  // A thumbnail of the unknown schema large enough for a blob, its page list naming no segment.
  KvDsRecordIndex withBlob = index;
  withBlob.add(KvDsRecordIndex::kThumbnailSchema, KvDbHandle(0x24), Bytes(0x40001, 7));
  Bytes lostPage =
      kvdsDataStorageBytes(withBlob, schemas, attributes, KvDs::kvdsMakeSearchList(withBlob));
  const Bytes marker = {0xB1, 0x6B, 0x10, 0xBB};
  const auto markerAt = std::search(lostPage.begin(), lostPage.end(), marker.begin(), marker.end());
  ASSERT_NE(markerAt, lostPage.end());
  markerAt[36] = 99;  // the first page's segment index
  struct Case {
    const char* label;
    const Bytes* stream;
    std::vector<uint64_t> kept;
    std::vector<std::string> warnings;
    KvResult error = eOk;
  };
  const Case cases[] = {
      {"all kept", &plain, {0x22, 0x23, 0x2F}, {}},
      {"a schema without records",
       &unusedSchema,
       {0x22, 0x23, 0x2F},
       {"Data storage schema \"QmNotes_Schema\" is left out: saves write only the solid-model, "
        "thumbnail and attribute schemas"}},
      {"another schema",
       &otherSchema,
       {0x2F},
       {"Data storage records of schema \"QmNotes_Schema\" are left out (2, the first of handle "
        "22): only solid-model and thumbnail data are kept"}},
      {"damaged size",
       &damaged,
       {0x22, 0x23},
       {"Data storage record of handle 2F is left out: its stored size does not fit its "
        "segment"}},
      {"a read that ends early names what it left out before",
       &cut,
       {0x2F},
       {"Data storage records of schema \"QmNotes_Schema\" are left out (1, the first of handle "
        "22): only solid-model and thumbnail data are kept"},
       eDwgObjectImproperlyRead},
      {"damaged entry",
       &absentEntry,
       {0x22, 0x23},
       {"Data storage record 0 of the data index is left out: its entry in its segment is "
        "damaged"}},
      {"another schema's blob with a lost page",
       &lostPage,
       {0x2F},
       {"Data storage records of schema \"QmNotes_Schema\" are left out (3, the first of handle "
        "22): only solid-model and thumbnail data are kept"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    host.warnings.clear();
    KvDs::DatabaseStorage& storage = kvdsDatabaseStorageOf(database.get());
    storage.records = KvDsRecordIndex();
    EXPECT_EQ(errorOf([&] {
                KvDs::FileController::createObject(database.get(),
                                                   kvdstest::streamOf(*c.stream).get())
                    ->read();
              }),
              c.error);
    std::vector<uint64_t> kept;
    for (int schema : {KvDsRecordIndex::kThumbnailSchema, KvDsRecordIndex::kSolidSchema})
      for (uint64_t handle : {0x22, 0x23, 0x2F})
        if (storage.records.contains(schema, KvDbHandle(handle))) kept.push_back(handle);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(host.warnings, c.warnings);
  }
  database->databaseImpl()->hostServices_ = before;
}

}  // namespace

}  // namespace kvdsschemasegmenttest
