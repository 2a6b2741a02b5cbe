// The ACDSDATA section: written from a record index and read back into one, in ASCII and binary
// DXF; its layout; and the clean errors of damaged sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KvDbCommonDxfFilerImpl.h"
#include "KvDbDxfAcDsData.h"
#include "KvDsRecordIndex.h"
#include "KvDxfTestFiles.h"
#include "KvError.h"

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

// The section as the writer makes it, followed by EOF, as ASCII text.
std::string sectionText(const KvDsRecordIndex& index) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  KvSmartPtr<KvDbCommonDxfFilerImpl> writer = filerOver(Encoding::kAscii, stream.get());
  kvdbWriteAcDsDataSection(*writer, index);
  writer->writeTagString(0, KvString(u"EOF"));
  std::string text = kvTestStreamBytes(*stream);
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// Reads the text from after "2 ACDSDATA" into the index; the code of the KvError it raises.
KvResult readSection(const std::string& text, KvDsRecordIndex& index,
                     const std::function<bool(const KvError&)>& skip = nullptr) {
  const KvSmartPtr<KvMemoryStream> stream = kvTestStreamOf(text);
  KvSmartPtr<KvDbCommonDxfFilerImpl> reader = filerOver(Encoding::kAscii, stream.get());
  try {
    while (reader->nextGroupCode() != 2 || reader->readStringValue() != KvString(u"ACDSDATA")) {
    }
    kvdbReadAcDsDataSection(*reader, index, skip ? skip : [](const KvError&) { return false; });
    if (reader->nextGroupCode() != 0 || reader->readStringValue() != KvString(u"EOF"))
      return eBadDxfSequence;
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

// The text with the first occurrence of a line replaced.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

KvDsRecordIndex sampleIndex() {
  KvDsRecordIndex index;
  index.add(KvDsRecordIndex::kSolidSchema, KvDbHandle(0x2F), dataOf(300, 1));
  index.add(KvDsRecordIndex::kSolidSchema, KvDbHandle(0x1A), dataOf(5, 2));
  index.add(KvDsRecordIndex::kThumbnailSchema, KvDbHandle(0x22), dataOf(40, 3));
  return index;
}

}  // namespace

TEST(KvDbDxfAcDsData, EveryRecordReadsBackUnderItsHandleInAsciiAndBinaryFiles) {
  const struct {
    const char* what;
    Records solids, thumbnails;
  } cases[] = {
      {"nothing", {}, {}},
      {"empty data", {{0x30, Bytes()}}, {}},
      {"many chunks", {{0x31, dataOf(100000, 4)}, {0xFFFFFFFFFFULL, dataOf(128, 5)}}, {}},
      {"solids and thumbnails", {{0x40, dataOf(7, 6)}}, {{0x22, dataOf(64, 7)}, {0x23, dataOf(1, 8)}}},
  };
  for (Encoding encoding : {Encoding::kAscii, Encoding::kBinary}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (encoding == Encoding::kAscii ? " ASCII" : " binary"));
      KvDsRecordIndex index;
      for (const auto& [handle, bytes] : c.solids)
        index.add(KvDsRecordIndex::kSolidSchema, KvDbHandle(handle), bytes);
      for (const auto& [handle, bytes] : c.thumbnails)
        index.add(KvDsRecordIndex::kThumbnailSchema, KvDbHandle(handle), bytes);
      const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
      KvSmartPtr<KvDbCommonDxfFilerImpl> writer = filerOver(encoding, stream.get());
      kvdbWriteAcDsDataSection(*writer, index);
      writer->writeTagString(0, KvString(u"EOF"));
      stream->moveTo(0, KvStreamBuf::kBegin);
      KvSmartPtr<KvDbCommonDxfFilerImpl> reader = filerOver(encoding, stream.get());
      ASSERT_EQ(reader->nextGroupCode(), 0);
      ASSERT_EQ(reader->readStringValue(), KvString(u"SECTION"));
      ASSERT_EQ(reader->nextGroupCode(), 2);
      ASSERT_EQ(reader->readStringValue(), KvString(u"ACDSDATA"));
      KvDsRecordIndex back;
      kvdbReadAcDsDataSection(*reader, back, [](const KvError&) { return false; });
      EXPECT_EQ(back.records(KvDsRecordIndex::kSolidSchema), c.solids);
      EXPECT_EQ(back.records(KvDsRecordIndex::kThumbnailSchema), c.thumbnails);
      ASSERT_EQ(reader->nextGroupCode(), 0);
      EXPECT_EQ(reader->readStringValue(), KvString(u"EOF"));
    }
  }
}

TEST(KvDbDxfAcDsData, SchemasComeFirstThenSolidsThenThumbnailsEachInHandleOrder) {
  const std::string text = sectionText(sampleIndex());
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
                       "        8\n",
                       0),
            0u)
      << text.substr(0, 300);
  // The handle attribute's schema: its property with a default value of 1.
  EXPECT_NE(text.find("  1\nAcDbDs::HandleAttributeSchema\n  2\nAcDbDs::HandleAttribute\n280\n     "
                      "7\n 91\n        1\n284\n     1\n"),
            std::string::npos);
  EXPECT_NE(text.find("  2\nASM_Data\n280\n    15\n 94\n        5\n310\n"), std::string::npos);
}

TEST(KvDbDxfAcDsData, DamagedSectionsFailWithTheirErrorAndLeaveNoPartialRecord) {
  const std::string good = sectionText(sampleIndex());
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
      {"byte count too large", replaced(good, " 94\n        5\n", " 94\n        6\n"), eBadDxfFile},
      {"byte count too small", replaced(good, " 94\n        5\n", " 94\n        4\n"), eBadDxfFile},
      {"negative byte count", replaced(good, " 94\n        5\n", " 94\n       -5\n"), eBadDxfFile},
      {"huge byte count", replaced(good, " 94\n        5\n", " 94\n2147483647\n"), eBadDxfFile},
      {"cut in a record", good.substr(0, good.find("ASM_Data")), eEndOfFile},
      {"cut before ENDSEC", good.substr(0, good.rfind("  0\nENDSEC")), eEndOfFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvDsRecordIndex index;
    EXPECT_EQ(readSection(c.text, index), c.code);
  }
  // In recovery a bad record is left out and the others are read.
  KvDsRecordIndex index;
  int skipped = 0;
  EXPECT_EQ(readSection(replaced(good, " 94\n        5\n", " 94\n        6\n"), index,
                        [&skipped](const KvError& e) {
                          EXPECT_EQ(e.resultCode(), eBadDxfFile);
                          return ++skipped > 0;
                        }),
            eOk);
  EXPECT_EQ(skipped, 1);
  EXPECT_FALSE(index.contains(KvDsRecordIndex::kSolidSchema, KvDbHandle(0x1A)));
  EXPECT_TRUE(index.contains(KvDsRecordIndex::kSolidSchema, KvDbHandle(0x2F)));
  EXPECT_TRUE(index.contains(KvDsRecordIndex::kThumbnailSchema, KvDbHandle(0x22)));
}

}  // namespace kvdbdxfacdsdatatest
