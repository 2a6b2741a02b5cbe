#include "KvDbBinaryDxfFilerImpl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <string>
#include <string_view>

#include "KvDxfTestFiles.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvTestSupport.h"

namespace kvdbbinarydxffilertest {

namespace {

using namespace std::string_literals;
using KvDb::kDwgAC1009;
using KvDb::kDwgAC1015;
using KvDb::kDwgAC1021;

struct Writer {
  explicit Writer(KvDb::DwgVersion version, KvCodePage codePage = KvCodePage(30))
      : stream(KvMemoryStream::createNew(4096)),
        filer(kvTestFiler<KvDbBinaryDxfFilerImpl>(stream.get(), version, codePage)) {}
  std::string bytes() { return kvTestStreamBytes(*stream); }
  KvSmartPtr<KvMemoryStream> stream;
  KvSmartPtr<KvDbBinaryDxfFilerImpl> filer;
};

struct Reader {
  Reader(const std::string& bytes, KvDb::DwgVersion version, KvCodePage codePage = KvCodePage(30))
      : stream(kvTestStreamOf(bytes)),
        filer(kvTestFiler<KvDbBinaryDxfFilerImpl>(stream.get(), version, codePage)) {}
  KvSmartPtr<KvMemoryStream> stream;
  KvSmartPtr<KvDbBinaryDxfFilerImpl> filer;
};

std::string doubleBytes(double value) {
  std::string bytes(8, '\0');
  std::memcpy(bytes.data(), &value, 8);
  return bytes;
}

TEST(KvDbBinaryDxfFilerTest, GroupCodeWidthFollowsTheVersion) {
  const struct {
    KvDb::DwgVersion version;
    int code;
    std::string bytes;
  } cases[] = {
      {kDwgAC1015, 0, "\0\0SECTION\0"s},
      {kDwgAC1009, 0, "\0SECTION\0"s},
      {kDwgAC1009, 1001, "\xFF\xE9\x03SECTION\0"s},
      {kDwgAC1009, 9, "\x09SECTION\0"s},
      {kDwgAC1015, 1001, "\xE9\x03SECTION\0"s},
      {kDwgAC1015, 300, "\x2C\x01SECTION\0"s},
      {kDwgAC1015, -4, "\xFC\xFFSECTION\0"s},
  };
  for (const auto& c : cases) {
    Writer w(c.version);
    w.filer->writeString(c.code, KvString(u"SECTION"));
    EXPECT_EQ(w.bytes(), c.bytes) << c.code;
    Reader r(c.bytes, c.version);
    EXPECT_EQ(r.filer->nextGroupCode(), c.code);
    EXPECT_EQ(r.filer->readStringValue(), KvString(u"SECTION"));
  }
}

TEST(KvDbBinaryDxfFilerTest, OneByteCodesRefuseWhatTheyCannotHold) {
  for (int code : {255, 300, 999, -1, -5}) {
    Writer w(kDwgAC1009);
    EXPECT_EQ(errorRaisedBy([&] { w.filer->writeInt16(code, 1); }), eInvalidGroupCode) << code;
    EXPECT_EQ(w.bytes(), "");
  }
  Writer w(kDwgAC1015);
  EXPECT_EQ(errorRaisedBy([&] { w.filer->writeInt16(32768, 1); }), eInvalidGroupCode);
}

TEST(KvDbBinaryDxfFilerTest, AnglesAreStoredInDegrees) {
  Writer w(kDwgAC1015);
  w.filer->writeAngle(50, std::numbers::pi / 2);
  w.filer->writeDouble(51, std::numbers::pi);
  EXPECT_EQ(w.bytes(), "\x32\0"s + doubleBytes(90.0) + "\x33\0"s + doubleBytes(180.0));
  Reader r(w.bytes(), kDwgAC1015);
  r.filer->nextGroupCode();
  EXPECT_DOUBLE_EQ(r.filer->readAngle(), std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(r.filer->readDouble(), std::numbers::pi / 2);
  r.filer->nextGroupCode();
  EXPECT_DOUBLE_EQ(r.filer->readDouble(), std::numbers::pi);
}

TEST(KvDbBinaryDxfFilerTest, TwoDimensionalPointLeavesTheNextItem) {
  const std::string file = "\x0A\0"s + doubleBytes(1) + "\x14\0"s + doubleBytes(2) + "\x2A\0"s +
                           doubleBytes(7.5) + "\0\0EOF\0"s;
  Reader r(file, kDwgAC1015);
  ASSERT_EQ(r.filer->nextGroupCode(), 10);
  KvGePoint3d p(9, 9, 9);
  r.filer->readPoint3d(p);
  EXPECT_EQ(p, KvGePoint3d(1, 2, 0));
  ASSERT_EQ(r.filer->nextGroupCode(), 42);
  EXPECT_EQ(r.filer->readDouble(), 7.5);
  EXPECT_EQ(r.filer->nextGroupCode(), 0);
}

TEST(KvDbBinaryDxfFilerTest, Release12PointsAreItemsPerCoordinate) {
  Writer w(kDwgAC1009);
  w.filer->writePoint3d(10, KvGePoint3d(1, 2, 3));
  w.filer->writePoint2d(11, KvGePoint2d(4, 5));
  w.filer->writeInt16(70, 1);
  EXPECT_EQ(w.bytes().substr(0, 9), "\x0A"s + doubleBytes(1));
  Reader r(w.bytes(), kDwgAC1009);
  ASSERT_EQ(r.filer->nextGroupCode(), 10);
  KvGePoint3d p;
  r.filer->readPoint3d(p);
  EXPECT_EQ(p, KvGePoint3d(1, 2, 3));
  ASSERT_EQ(r.filer->nextGroupCode(), 11);
  KvGePoint3d q(0, 0, 9);
  r.filer->readPoint3d(q);  // no code 31: Z keeps the caller's value
  EXPECT_EQ(q, KvGePoint3d(4, 5, 9));
  EXPECT_EQ(r.filer->nextGroupCode(), 70);
}

TEST(KvDbBinaryDxfFilerTest, ChunksOfAtMost127Bytes) {
  std::string data(300, '\0');
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = char(i);
  Writer w(kDwgAC1015);
  w.filer->writeBinaryChunk(310, reinterpret_cast<const uint8_t*>(data.data()), 300);
  w.filer->writeBinaryChunk(310, nullptr, 0);
  EXPECT_EQ(w.bytes().size(), 3 * 3 + 300u);
  Reader r(w.bytes(), kDwgAC1015);
  std::string back;
  for (int expected : {127, 127, 46}) {
    ASSERT_EQ(r.filer->nextGroupCode(), 310);
    KvBinaryData part;
    r.filer->readBinaryChunk(part);
    EXPECT_EQ(part.length(), expected);
    back.append(reinterpret_cast<const char*>(part.data()), size_t(part.length()));
  }
  EXPECT_EQ(back, data);
  EXPECT_EQ(errorRaisedBy([&] { r.filer->nextGroupCode(); }), eEndOfFile);
}

TEST(KvDbBinaryDxfFilerTest, SentinelFixesTheCodeWidth) {
  const std::string sentinel = "AutoCAD Binary DXF\r\n\x1A\0"s;
  const struct {
    std::string file;
    int width;
  } cases[] = {
      {sentinel + "\0\0SECTION\0"s, 2},
      {sentinel + "\0SECTION\0"s, 1},
      {"autocad binary dxf\r\n\x1A\0"s + "\0SECTION\0"s, 1},
  };
  for (const auto& c : cases) {
    Reader r(c.file, kDwgAC1015);
    r.filer->startReading();
    EXPECT_EQ(r.filer->groupCodeWidth(), c.width);
    EXPECT_EQ(r.filer->nextGroupCode(), 0);
    EXPECT_EQ(r.filer->readStringValue(), KvString(u"SECTION"));
  }
  for (const std::string& bad : {"AutoCAD ASCII DXF\r\n\x1A\0\0\0"s, "AutoCAD"s, ""s}) {
    Reader r(bad, kDwgAC1015);
    EXPECT_EQ(errorRaisedBy([&] { r.filer->startReading(); }), eBadDxfFile);
  }
  Writer w(kDwgAC1015);
  w.filer->writeSentinel();
  EXPECT_EQ(w.bytes(), sentinel);
}

TEST(KvDbBinaryDxfFilerTest, ExtendedDataLayerNameIsText) {
  Reader r("\xEB\x03"s + "0\0"s, kDwgAC1015);
  EXPECT_EQ(r.filer->nextGroupCode(), 1003);
  EXPECT_EQ(r.filer->readStringValue(), KvString(u"0"));
}

TEST(KvDbBinaryDxfFilerTest, NarrowTextUsesTheDrawingCodePage) {
  constexpr KvCodePage kAnsi1251 = KvCodePage(29);
  Writer w(kDwgAC1015, kAnsi1251);
  w.filer->writeString(1, KvString(u"\u0416"));
  EXPECT_EQ(w.bytes(), "\x01\0\xC6\0"s);
  Reader r(w.bytes(), kDwgAC1015, kAnsi1251);
  r.filer->nextGroupCode();
  EXPECT_EQ(r.filer->readStringValue(), KvString(u"\u0416"));

  Writer utf8(kDwgAC1021, kAnsi1251);
  utf8.filer->writeString(1, KvString(u"\u0416"));
  EXPECT_EQ(utf8.bytes(), "\x01\0\xD0\x96\0"s);
}

// A text item ends at its NUL byte: a NUL character within a text is written as an ASCII file
// writes it, and the items after it read as they were written.
TEST(KvDbBinaryDxfFilerTest, NulCharacterInATextKeepsTheItemsAfterIt) {
  for (const KvDb::DwgVersion version : {kDwgAC1015, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    Writer w(version);
    w.filer->writeString(1000, KvString(u"a\0b", 3));
    w.filer->writeString(1000, KvString(u"\0", 1));
    w.filer->writeString(1000, KvString(u"next"));
    Reader r(w.bytes(), version);
    const KvString expected[] = {KvString(u"a^@b"), KvString(u"^@"), KvString(u"next")};
    for (const KvString& text : expected) {
      EXPECT_EQ(r.filer->nextGroupCode(), 1000);
      EXPECT_EQ(r.filer->readStringValue(), text);
    }
  }
}

TEST(KvDbBinaryDxfFilerTest, BadFiles) {
  // A read that the item's kind cannot give.
  Reader kind("\x46\0\x01\0"s, kDwgAC1015);
  ASSERT_EQ(kind.filer->nextGroupCode(), 70);
  EXPECT_EQ(errorRaisedBy([&] { kind.filer->readDouble(); }), eInvalidResBuf);
  EXPECT_EQ(errorRaisedBy([&] { kind.filer->readStringValue(); }), eInvalidResBuf);
  EXPECT_EQ(kind.filer->readInt16(), 1);

  const std::string truncated[] = {"\x28\0\0\0\0"s, "\x01\0abc"s, "\x36\x01\x05\x01\x02"s,
                                   "\x0A\0"s + doubleBytes(1) + "\x14"s};
  for (const std::string& file : truncated) {
    Reader r(file, kDwgAC1015);
    EXPECT_EQ(errorRaisedBy([&] { r.filer->nextGroupCode(); }), eEndOfFile);
  }
  Reader longText("\x01\0"s + std::string(70000, 'x') + "\0"s, kDwgAC1015);
  EXPECT_EQ(errorRaisedBy([&] { longText.filer->nextGroupCode(); }), eBadDxfFile);

  Reader utf8("\x01\0\xFF\xFE\0"s, kDwgAC1021);
  utf8.filer->nextGroupCode();
  EXPECT_EQ(errorRaisedBy([&] { utf8.filer->readStringValue(); }), eBadDxfFile);
}

// Only text that readString gives byte for byte is handed out as it stands.
TEST(KvDbBinaryDxfFilerTest, PlainTextValuesAreAsciiTextItemsOnly) {
  Writer w(KvDb::kDwgAC1032);
  w.filer->writeString(0, KvString(u"LINE"));
  w.filer->writeString(1, KvString(u"LIN\u00C9"));
  w.filer->writeInt16(70, 3);
  w.filer->writeString(1, KvString());
  w.filer->writeTagString(0, KvString(u"EOF"));
  Reader r(w.bytes(), KvDb::kDwgAC1032);
  std::string_view bytes;
  ASSERT_EQ(r.filer->nextGroupCode(), 0);
  ASSERT_TRUE(r.filer->plainTextValue(bytes));
  EXPECT_EQ(bytes, "LINE");
  EXPECT_EQ(r.filer->readStringValue(), KvString(u"LINE"));
  ASSERT_EQ(r.filer->nextGroupCode(), 1);
  EXPECT_FALSE(r.filer->plainTextValue(bytes));
  EXPECT_EQ(r.filer->readStringValue(), KvString(u"LIN\u00C9"));
  ASSERT_EQ(r.filer->nextGroupCode(), 70);
  EXPECT_FALSE(r.filer->plainTextValue(bytes));
  ASSERT_EQ(r.filer->nextGroupCode(), 1);
  ASSERT_TRUE(r.filer->plainTextValue(bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(r.filer->readStringValue().isEmpty());
}

TEST(KvDbBinaryDxfFilerTest, PositionTestsStepBack) {
  Writer w(kDwgAC1015);
  w.filer->writeSubclassMarker(KvString(u"AcDbEntity"));
  w.filer->writeEmbeddedObjectStart();
  w.filer->writeString(1001, KvString(u"ACAD"));
  w.filer->writeTagString(0, KvString(u"EOF"));
  Reader r(w.bytes(), kDwgAC1015);
  EXPECT_TRUE(r.filer->atSubclassDataEnd());
  EXPECT_FALSE(r.filer->atSubclassMarker(KvString(u"AcDbLine")));
  EXPECT_TRUE(r.filer->atSubclassMarker(KvString(u"AcDbEntity")));
  EXPECT_TRUE(r.filer->atEmbeddedObjectStart());
  EXPECT_TRUE(r.filer->atExtendedData());
  EXPECT_EQ(r.filer->nextGroupCode(), 1001);
  EXPECT_TRUE(r.filer->atEndOfObject());
  EXPECT_EQ(r.filer->nextGroupCode(), 0);
  r.filer->pushBackItem();
  EXPECT_EQ(r.filer->nextGroupCode(), 0);
  EXPECT_EQ(r.filer->readStringValue(), KvString(u"EOF"));
}

}  // namespace

}  // namespace kvdbbinarydxffilertest
