// The ACDSDATA section: schemas and records written from a drawing's data storage and read back
// by the loader into another, in ASCII and binary DXF; its layout; the values of every type code;
// and the clean errors (or, in recovery, the reports) of damaged sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "KvCollectingAudit.h"
#include "KvDbCommonDxfFilerImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDxfAcDsData.h"
#include "KvDbDxfLoader.h"
#include "KvDsDatabaseStorage.h"
#include "KvDsPreparedSchemas.h"
#include "KvDsRecord.h"
#include "KvDsSchema.h"
#include "KvDxfTestFiles.h"
#include "KvError.h"
#include "KvTestHostAppServices.h"

namespace kvdbdxfacdsdatatest {

namespace {

using Bytes = std::vector<uint8_t>;
using Records = std::multimap<uint64_t, Bytes>;

enum class Encoding { kAscii, kBinary };

KvSmartPtr<KvDbCommonDxfFilerImpl> filerOver(Encoding encoding, KvStreamBuf* stream) {
  if (encoding == Encoding::kAscii)
    return kvTestFiler<KvDbAsciiDxfFilerImpl>(stream, KvDb::kDwgAC1032);
  return kvTestFiler<KvDbBinaryDxfFilerImpl>(stream, KvDb::kDwgAC1032);
}

Bytes dataOf(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i)
    b[i] = uint8_t(seed + 13 * i);
  return b;
}

KvSmartPtr<KvDbDatabase> newDatabase() {
  return KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
}

KvSmartPtr<KvDbDatabase> databaseWith(const Records& solids, const Records& thumbnails) {
  KvSmartPtr<KvDbDatabase> db = newDatabase();
  KvDsRecordIndex& records = kvdsDatabaseStorageOf(db.get()).records;
  for (const auto& [handle, bytes] : solids)
    records.add(KvDs::kSolidKind, KvDbHandle(handle), bytes);
  for (const auto& [handle, bytes] : thumbnails)
    records.add(KvDs::kThumbnailKind, KvDbHandle(handle), bytes);
  return db;
}

// The section of the drawing as the writer makes it, followed by EOF.
std::string sectionBytes(KvDbDatabase* db, Encoding encoding = Encoding::kAscii) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  KvSmartPtr<KvDbCommonDxfFilerImpl> writer = filerOver(encoding, stream.get());
  KvDs::kvdsPrepareSchemas(db);
  kvdbWriteAcDsDataSection(*writer, kvdsDatabaseStorageOf(db));
  writer->writeTagString(0, KvString(u"EOF"));
  std::string text = kvTestStreamBytes(*stream);
  if (encoding == Encoding::kAscii) text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// Reads the bytes from after "2 ACDSDATA" into the database through its loader; the code of
// the KvError it raises. The section must be followed by "0 EOF".
KvResult readSection(const std::string& bytes, KvDbDatabase* into,
                     Encoding encoding = Encoding::kAscii, KvDbAuditInfo* audit = nullptr) {
  const KvSmartPtr<KvMemoryStream> stream = kvTestStreamOf(bytes);
  KvSmartPtr<KvDbCommonDxfFilerImpl> filer = filerOver(encoding, stream.get());
  const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  loader->setStream(stream.get());
  loader->attachDatabase(into, nullptr);
  loader->setVersion(KvDb::kDwgAC1032, 0);
  loader->setFiler(filer.get());
  loader->setAuditInfo(audit);
  try {
    while (filer->nextGroupCode() != 2 || filer->readStringValue() != KvString(u"ACDSDATA")) {
    }
    loader->readAcDsDataSection();
    if (filer->nextGroupCode() != 0 || filer->readStringValue() != KvString(u"EOF"))
      return eBadDxfSequence;
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

// The text with the first occurrence of a piece replaced.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The schemas' own DXF groups, as ASCII text: what a schema read back must write again.
std::string schemasText(const std::vector<KvDs::SchemaPtr>& schemas) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  KvSmartPtr<KvDbCommonDxfFilerImpl> writer = filerOver(Encoding::kAscii, stream.get());
  for (const KvDs::SchemaPtr& schema : schemas)
    schema->writeDxf(*writer);
  return kvTestStreamBytes(*stream);
}

Records recordsOf(KvDbDatabase* db, int32_t kind) {
  return kvdsDatabaseStorageOf(db).records.records(kind);
}

const Records kSolids = {{0x2F, dataOf(300, 1)}, {0x1A, dataOf(5, 2)}};
const Records kThumbnails = {{0x22, dataOf(40, 3)}};

}  // namespace

TEST(KvDbDxfAcDsData, RecordsAndSchemasReadBackFieldByFieldInAsciiAndBinaryFiles) {
  const struct {
    const char* what;
    Records solids, thumbnails;
  } cases[] = {
      {"empty data", {{0x30, Bytes()}}, {}},
      {"many chunks", {{0x31, dataOf(100000, 4)}, {0xFFFFFFFFFFULL, dataOf(128, 5)}}, {}},
      {"solids and thumbnails", {{0x40, dataOf(7, 6)}}, {{0x22, dataOf(64, 7)}, {0x23, dataOf(1, 8)}}},
  };
  for (Encoding encoding : {Encoding::kAscii, Encoding::kBinary}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (encoding == Encoding::kAscii ? " ASCII" : " binary"));
      const KvSmartPtr<KvDbDatabase> source = databaseWith(c.solids, c.thumbnails);
      const std::string bytes = sectionBytes(source.get(), encoding);
      // The writer leaves the drawing's data where they were.
      EXPECT_EQ(recordsOf(source.get(), KvDs::kSolidKind), c.solids);
      EXPECT_EQ(recordsOf(source.get(), KvDs::kThumbnailKind), c.thumbnails);

      const KvSmartPtr<KvDbDatabase> back = newDatabase();
      ASSERT_EQ(readSection(bytes, back.get(), encoding), eOk);
      EXPECT_EQ(recordsOf(back.get(), KvDs::kSolidKind), c.solids);
      EXPECT_EQ(recordsOf(back.get(), KvDs::kThumbnailKind), c.thumbnails);

      const KvDs::DatabaseStorage& written = kvdsDatabaseStorageOf(source.get());
      const KvDs::DatabaseStorage& read = kvdsDatabaseStorageOf(back.get());
      ASSERT_EQ(read.schemas.size(), 6u);
      for (int32_t i = 0; i < 6; ++i) {
        const KvDs::Schema& a = *read.schemas[size_t(i)];
        const KvDs::Schema& b = *written.schemas[size_t(i)];
        EXPECT_EQ(a.index, i);
        EXPECT_EQ(read.findSchema(i), &a);
        EXPECT_EQ(a.name, b.name);
        ASSERT_EQ(a.properties.size(), b.properties.size());
        for (size_t p = 0; p < a.properties.size(); ++p) {
          EXPECT_EQ(a.properties[p].name, b.properties[p].name);
          EXPECT_EQ(a.properties[p].type, b.properties[p].type);
          EXPECT_EQ(a.properties[p].hasDefault(), b.properties[p].hasDefault());
        }
        ASSERT_EQ(a.attributes.size(), b.attributes.size());
        for (size_t e = 0; e < a.attributes.size(); ++e) {
          EXPECT_EQ(a.attributes[e].ownerSchema, b.attributes[e].ownerSchema);
          EXPECT_EQ(a.attributes[e].ownerProperty, b.attributes[e].ownerProperty);
          EXPECT_EQ(a.attributes[e].attributeSchema, b.attributes[e].attributeSchema);
          EXPECT_EQ(a.attributes[e].valueItem.name, b.attributes[e].valueItem.name);
          EXPECT_EQ(a.attributes[e].valueItem.type, b.attributes[e].valueItem.type);
        }
      }
      // Whatever a schema holds in DXF comes back: written again, the groups are the same.
      EXPECT_EQ(schemasText(read.schemas), schemasText(written.schemas));
    }
  }
}

TEST(KvDbDxfAcDsData, SchemasComeFirstThenSolidsThenThumbnailsEachInHandleOrder) {
  const KvSmartPtr<KvDbDatabase> db = databaseWith(kSolids, kThumbnails);
  const std::string text = sectionBytes(db.get());
  std::vector<std::string> objects;
  size_t schemas = 0;
  for (size_t at = text.find("\n  0\n"); at != std::string::npos; at = text.find("\n  0\n", at + 1)) {
    const size_t start = at + 5;
    const std::string name = text.substr(start, text.find('\n', start) - start);
    if (name == "ACDSSCHEMA") ++schemas;
    if (name == "ACDSRECORD") {
      // 90 schema, 2 "AcDbDs::ID", 280 10, 320 handle.
      const size_t handle = text.find("\n320\n", start) + 5;
      objects.push_back(text.substr(handle, text.find('\n', handle) - handle));
    }
  }
  EXPECT_EQ(schemas, 6u);
  EXPECT_EQ(objects, (std::vector<std::string>{"1A", "2F", "22"}));
  EXPECT_EQ(text.rfind("  0\nSECTION\n  2\nACDSDATA\n 70\n     2\n 71\n     2\n  0\nACDSSCHEMA\n"
                       " 90\n        0\n  1\nAcDb_Thumbnail_Schema\n  2\nAcDbDs::ID\n280\n    10\n 91\n"
                       "        8\n  2\nThumbnail_Data\n280\n    15\n 91\n        0\n101\nACDSRECORD\n"
                       " 95\n        0\n 90\n        2\n  2\nAcDbDs::TreatedAsObjectData\n280\n     1\n"
                       "291\n     1\n",
                       0),
            0u)
      << text.substr(0, 500);
  // A property-level attribute names its property; the handle attribute's schema gives its
  // property a default value of 1.
  EXPECT_NE(text.find("101\nACDSRECORD\n  1\nAcDbDs::ID\n 90\n        5\n  2\nAcDbDs::HandleAttribute\n"
                      "280\n     7\n282\n     1\n"),
            std::string::npos);
  EXPECT_NE(text.find("  1\nAcDbDs::HandleAttributeSchema\n  2\nAcDbDs::HandleAttribute\n280\n     "
                      "7\n 91\n        1\n284\n     1\n"),
            std::string::npos);
  EXPECT_NE(text.find(" 90\n        1\n  2\nAcDbDs::ID\n280\n    10\n320\n1A\n  2\nASM_Data\n280\n"
                      "    15\n 94\n        5\n310\n"),
            std::string::npos);
  EXPECT_NE(text.find(" 90\n        0\n  2\nAcDbDs::ID\n280\n    10\n320\n22\n  2\nThumbnail_Data\n"),
            std::string::npos);
}

// A record item of each type code writes its value under the record code of that type and reads
// back to the same value; type 2 is never written under group 0.
TEST(KvDbDxfAcDsData, ItemsOfEveryTypeReadBackWithTheirCodes) {
  const Bytes bytes = dataOf(9, 1);
  KvBinaryData binary;
  for (uint8_t b : bytes)
    binary.append(b);
  const struct {
    int32_t type;
    KvResBufPtr value;
    const char* group;
  } cases[] = {
      {1, KvResBuf::createWithBool(291, true), "291\n"},
      {2, KvResBuf::createWithInt16(70, -3), " 70\n"},
      {3, KvResBuf::createWithInt8(281, 5), "281\n"},
      {4, KvResBuf::createWithInt16(70, 300), " 70\n"},
      {5, KvResBuf::newWithInt32(92, -70000), " 92\n"},
      {6, KvResBuf::createWithInt64(160, 1LL << 40), "160\n"},
      {7, KvResBuf::createWithInt8(282, 1), "282\n"},
      {8, KvResBuf::createWithInt16(71, 9), " 71\n"},
      {9, KvResBuf::newWithInt32(93, 12), " 93\n"},
      {11, KvResBuf::createWithReal(41, 0.5), " 41\n"},
      {12, KvResBuf::createWithReal(40, -2.25), " 40\n"},
      {14, KvResBuf::create(310), " 94\n"},
      {15, KvResBuf::create(310), " 94\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    if (c.type >= 14) c.value->storeByteArray(binary);
    const KvDs::DataItem item(KvString(u"Value"), c.type, c.value);
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    KvSmartPtr<KvDbCommonDxfFilerImpl> writer = filerOver(Encoding::kAscii, stream.get());
    item.writeDxf(*writer);
    writer->writeTagString(0, KvString(u"EOF"));
    std::string text = kvTestStreamBytes(*stream);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    EXPECT_EQ(text.find(std::string("  2\nValue\n280\n")), 0u) << text;
    EXPECT_NE(text.find(std::string("\n") + c.group), std::string::npos) << text;
    EXPECT_EQ(text.find("\n  0\n"), text.rfind("\n  0\nEOF")) << "only EOF has group 0";

    stream->moveTo(0, KvStreamBuf::kBegin);
    KvSmartPtr<KvDbCommonDxfFilerImpl> reader = filerOver(Encoding::kAscii, stream.get());
    KvDs::DataItem back;
    back.readDxf(*reader);
    EXPECT_EQ(back.name, KvString(u"Value"));
    EXPECT_EQ(back.type, c.type);
    ASSERT_TRUE(back.value);
    EXPECT_EQ(back.value->groupCode(), c.type >= 14 ? 310 : c.value->groupCode());
    if (c.type >= 14)
      EXPECT_EQ(Bytes(back.value->byteArrayValue().begin(), back.value->byteArrayValue().end()), bytes);
    else if (c.type == 11 || c.type == 12)
      EXPECT_EQ(back.value->doubleValue(), c.value->doubleValue());
    else if (c.type == 6)
      EXPECT_EQ(back.value->int64Value(), c.value->int64Value());
    else if (c.type == 1)
      EXPECT_EQ(back.value->boolValue(), c.value->boolValue());
    else if (c.type == 3 || c.type == 7)
      EXPECT_EQ(back.value->int8Value(), c.value->int8Value());
    else if (c.type == 5 || c.type == 9)
      EXPECT_EQ(back.value->intValue(), c.value->intValue());
    else
      EXPECT_EQ(back.value->int16Value(), c.value->int16Value());
    EXPECT_EQ(reader->nextGroupCode(), 0) << "the value's groups are read, the object's end is not";
  }
}

TEST(KvDbDxfAcDsData, DamagedSectionsFailWithTheirErrorAndLeaveNoPartialRecord) {
  const KvSmartPtr<KvDbDatabase> source = databaseWith(kSolids, kThumbnails);
  const std::string good = sectionBytes(source.get());
  const struct {
    const char* what;
    std::string text;
    KvResult code;
  } cases[] = {
      {"starts with 71", replaced(good, " 70\n     2\n", ""), eInvalidGroupCode},
      {"another object", replaced(good, "ACDSSCHEMA", "ACDSOTHER"), eInvalidGroupCode},
      {"a group where an object starts",
       replaced(good, " 71\n     2\n  0\nACDSSCHEMA\n", " 71\n     2\n  5\nACDSSCHEMA\n"),
       eInvalidGroupCode},
      {"no schema index", replaced(good, "ACDSRECORD\n 90\n", "ACDSRECORD\n 91\n"),
       eInvalidGroupCode},
      {"no type", replaced(good, "  2\nAcDbDs::ID\n280\n    10\n320", "  2\nAcDbDs::ID\n281\n    10\n320"),
       eInvalidGroupCode},
      {"a value group of another kind", replaced(good, "280\n    10\n320\n1A\n", "280\n    10\n  1\n1A\n"),
       eInvalidGroupCode},
      {"byte count too large", replaced(good, " 94\n        5\n", " 94\n        6\n"), eBadDxfFile},
      {"byte count too small", replaced(good, " 94\n        5\n", " 94\n        4\n"), eBadDxfFile},
      {"negative byte count", replaced(good, " 94\n        5\n", " 94\n       -5\n"), eBadDxfFile},
      {"huge byte count", replaced(good, " 94\n        5\n", " 94\n2147483647\n"), eBadDxfFile},
      {"cut in a record", good.substr(0, good.find("ASM_Data")), eEndOfFile},
      {"cut before ENDSEC", good.substr(0, good.rfind("  0\nENDSEC")), eEndOfFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbDatabase> db = newDatabase();
    EXPECT_EQ(readSection(c.text, db.get()), c.code);
  }
  // In recovery a bad record is reported and left out, and the others are read.
  const KvSmartPtr<KvDbDatabase> db = newDatabase();
  KvCollectingAudit audit;
  EXPECT_EQ(readSection(replaced(good, " 94\n        5\n", " 94\n        6\n"), db.get(),
                        Encoding::kAscii, &audit),
            eOk);
  ASSERT_EQ(audit.findings.size(), 1u);
  EXPECT_EQ(audit.findings[0].substr(0, 11), "ACDSRECORD|");
  EXPECT_EQ(audit.numErrors(), 1);
  const KvDsRecordIndex& records = kvdsDatabaseStorageOf(db.get()).records;
  EXPECT_FALSE(records.contains(KvDs::kSolidKind, KvDbHandle(0x1A)));
  EXPECT_TRUE(records.contains(KvDs::kSolidKind, KvDbHandle(0x2F)));
  EXPECT_TRUE(records.contains(KvDs::kThumbnailKind, KvDbHandle(0x22)));
  EXPECT_EQ(kvdsDatabaseStorageOf(db.get()).schemas.size(), 6u);
}

// A record with more items than two: the first two are read, the rest passed over; a record of
// other data is read and dropped; both are named on the host's warning channel.
TEST(KvDbDxfAcDsData, ExtraItemsArePassedOverAndOtherDataDropped) {
  struct WarningHost : KvTestHostAppServices {
    void reportWarningText(const KvString& text) override { warnings.push_back(text.toAnsi()); }
    std::vector<std::string> warnings;
  } host;
  const KvSmartPtr<KvDbDatabase> source = databaseWith({{0x1A, dataOf(5, 2)}}, {});
  std::string text = sectionBytes(source.get());
  const std::string extra = "  2\nMore\n280\n     5\n 92\n        1\n";
  const size_t end = text.rfind("  0\nENDSEC");
  text.insert(end, extra);
  text.insert(end + extra.size(),
              "  0\nACDSRECORD\n 90\n        1\n  2\nAcDbDs::ID\n280\n    10\n320\n2B\n"
              "  2\nOther_Data\n280\n    15\n 94\n        1\n310\n00\n");
  const KvSmartPtr<KvDbDatabase> db = newDatabase();
  db->databaseImpl()->hostServices_ = &host;
  ASSERT_EQ(readSection(text, db.get()), eOk);
  db->databaseImpl()->hostServices_ = nullptr;
  const KvDsRecordIndex& records = kvdsDatabaseStorageOf(db.get()).records;
  EXPECT_EQ(records.records(KvDs::kSolidKind), (Records{{0x1A, dataOf(5, 2)}}));
  EXPECT_TRUE(records.empty(KvDs::kThumbnailKind));
  EXPECT_FALSE(records.contains(KvDs::kSolidKind, KvDbHandle(0x2B)));
  EXPECT_EQ(host.warnings,
            (std::vector<std::string>{
                "DXF ACDSRECORD of handle 1A: 3 groups after what it reads are left out",
                "Data storage record of handle 2B is left out: its data \"Other_Data\" is "
                "neither solid-model nor thumbnail data"}));
}

// Schemas read from the section live until the next save rebuilds the built-in ones: one of
// another name is named on the host's warning channel as it is read, a built-in one is not.
TEST(KvDbDxfAcDsData, SchemasNoSaveWritesAgainAreNamedToTheHost) {
  const KvSmartPtr<KvDbDatabase> source = databaseWith({{0x1A, dataOf(5, 2)}}, {});
  const std::string plain = sectionBytes(source.get());
  const std::string own =
      "  0\nACDSSCHEMA\n 90\n        6\n  1\nQmNotes_Schema\n  2\nQmNotes::Text\n280\n"
      "     5\n 91\n        0\n";
  std::string extra = plain;
  extra.insert(extra.find("  0\nACDSRECORD"), own);
  const struct {
    const char* label;
    std::string text;
    std::vector<std::string> warnings;
  } cases[] = {
      {"built-in schemas only", plain, {}},
      {"a schema of its own",
       extra,
       {"Data storage schema \"QmNotes_Schema\" is left out: saves write only the solid-model, "
        "thumbnail and attribute schemas"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    KvWarningRecordingHost host;
    const KvSmartPtr<KvDbDatabase> db = newDatabase();
    db->databaseImpl()->hostServices_ = &host;
    ASSERT_EQ(readSection(c.text, db.get()), eOk);
    EXPECT_EQ(host.warnings, c.warnings);
    EXPECT_EQ(kvdsDatabaseStorageOf(db.get()).schemas.size(), 6 + c.warnings.size());
    EXPECT_EQ(recordsOf(db.get(), KvDs::kSolidKind), (Records{{0x1A, dataOf(5, 2)}}));
    db->databaseImpl()->hostServices_ = nullptr;
  }
}

}  // namespace kvdbdxfacdsdatatest
