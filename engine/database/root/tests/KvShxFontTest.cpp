#include "KvShxFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "KvFlatMemStream.h"
#include "KvFont.h"
#include "KvFakeSystemServices.h"
#include "KvRxRuntime.h"
#include "KvShxTestFiles.h"
#include "KvTestSupport.h"

namespace kvshxfonttest {

using namespace kvshxtest;

namespace {

class KvShxFontTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kvrxStartRuntime(&services)); }
  void TearDown() override { kvrxStopRuntime(); }

  // The font read from the bytes, which the test keeps alive.
  static KvShxFontPtr read(Bytes& bytes) {
    const KvSmartPtr<KvFlatMemStream> stream =
        KvFlatMemStream::createNew(bytes.empty() ? nullptr : bytes.data(), bytes.size(), 0);
    return KvShxFont::createFromStream(stream.get());
  }
  static std::vector<uint16_t> codesOf(const KvShxFont& font) {
    KvArray<uint16_t> codes;
    const int32_t n = font.characterCodes(codes);
    EXPECT_EQ(n, codes.length());
    return std::vector<uint16_t>(codes.begin(), codes.end());
  }

  KvFakeSystemServices services;
};

// A line, a square and a letter of three strokes, as byte code.
const Bytes kLine = {0x01, 0x8c, 0};
const Bytes kBox = {0x01, 0x20, 0x2c, 0x28, 0x24, 0};
const Bytes kLetterA = {0x01, 0x0a, 0x8e, 0x0a, 0x82, 0};

}  // namespace

TEST_F(KvShxFontTest, SignatureDecidesTheKind) {
  const struct {
    std::string signature;
    uint32_t kind;
  } cases[] = {
      {kShapes10, 0x4},
      {kShapes11, 0x108},
      {kUnifont, 0x2},
      {kBigfont, 0x1},
      // "bigfont" wins whatever else the text holds.
      {"AutoCAD-86 bigfont shapes 1.1\r\n\x1a", 0x1},
      // A version alone names a shape file of that version.
      {"AutoCAD-86 glyphs 1.1\r\n\x1a", 0x8},
      {"Compiled by a tool 1.0, 2024\x1a", 0x4},
      {"AutoCAD-86 shapes 2.0\r\n\x1a", 0},
      // The signature ends at the byte 0x1A or with the 41st byte: what follows is not read.
      {std::string(41, '-') + "bigfont 1.0\x1a", 0},
      {std::string(33, '-') + "bigfont\x1a", 0x1},
      {std::string(23, '-') + "\x1a" + "bigfont", 0},
  };
  for (const auto& c : cases) {
    Bytes bytes(c.signature.begin(), c.signature.end());
    bytes.resize(64, 0);
    const KvSmartPtr<KvFlatMemStream> stream =
        KvFlatMemStream::createNew(bytes.data(), bytes.size(), 0);
    EXPECT_EQ(KvShxFont::readSignature(stream.get()), c.kind) << c.signature;
  }
}

TEST_F(KvShxFontTest, ReadsShapeFileIndexNamesAndFontInformation) {
  Bytes bytes = shapeFile({infoShape("Test shapes", 21, 7, 2), {65, "A", kLetterA},
                           {130, "BOX", kBox}, {131, "track1", kLine}},
                          kShapes10, 65, 131);
  const KvShxFontPtr font = read(bytes);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->kindFlags(), 0x4u);
  EXPECT_TRUE(font->isShxFont());
  EXPECT_EQ(font->firstShapeNumber(), 65);
  EXPECT_EQ(font->lastShapeNumber(), 131);
  EXPECT_EQ(codesOf(*font), (std::vector<uint16_t>{0, 65, 130, 131}));
  EXPECT_TRUE(font->hasCharacter(130));
  EXPECT_FALSE(font->hasCharacter(66));
  EXPECT_FALSE(font->hasCharacter(0x10000 + 65));
  EXPECT_EQ(font->above(), 21.0);
  EXPECT_EQ(font->below(), 7.0);
  EXPECT_EQ(font->height(), 28.0);
  EXPECT_TRUE(font->supportsVertical());

  EXPECT_EQ(font->shapeName(0), KvString(u"Test shapes"));
  EXPECT_EQ(font->shapeName(130), KvString(u"BOX"));
  EXPECT_EQ(font->shapeName(131), KvString(u"track1"));
  EXPECT_EQ(font->shapeName(7), KvString());
  EXPECT_EQ(font->codeOfShapeName(u"box"), 130);
  EXPECT_EQ(font->codeOfShapeName(u"TRACK1"), 131);
  EXPECT_EQ(font->codeOfShapeName(u"a"), 65);
  EXPECT_EQ(font->codeOfShapeName(u"CIRC1"), 0);
}

TEST_F(KvShxFontTest, FirstOfRepeatedCodesAndSmallestCodeOfSharedNameCount) {
  Bytes bytes = shapeFile({{140, "TWIN", kLine}, {135, "TWIN", kBox}, {140, "LATER", kBox}});
  const KvShxFontPtr font = read(bytes);
  ASSERT_TRUE(font);
  EXPECT_EQ(codesOf(*font), (std::vector<uint16_t>{135, 140}));
  EXPECT_EQ(font->shapeName(140), KvString(u"TWIN"));
  EXPECT_EQ(font->codeOfShapeName(u"twin"), 135);
  EXPECT_EQ(font->codeOfShapeName(u"LATER"), 0);
}

TEST_F(KvShxFontTest, ShapeFileWithoutHeightStandsOneUnitOrItsAHigh) {
  // An 'A' of a vector 5 up and a step of (1, 0.5): its top is 5.5.
  const Bytes tallA = {0x01, 0x54, 0x11, 0};
  const struct {
    std::vector<Shape> shapes;
    double above;
  } cases[] = {
      // Without shape 0 'A' is not measured.
      {{{65, "A", tallA}}, 1.0},
      // Shape 0 that declares no height: the rounded-up top of 'A'.
      {{infoShape("flat", 0, 4, 0), {65, "A", tallA}}, 6.0},
      // ... and without an 'A', one unit.
      {{infoShape("flat", 0, 4, 0), {66, "B", tallA}}, 1.0},
      // 'A' is measured as text is measured: its pen-up moves count, here 3 above its top of 5.
      {{infoShape("flat", 0, 4, 0), {65, "A", {0x01, 0x54, 0x02, 0x34, 0}}}, 8.0},
      // An 'A' that draws nothing stands as high as its pen ends.
      {{infoShape("flat", 0, 4, 0), {65, "A", {0x02, 0x34, 0}}}, 3.0},
  };
  for (const auto& c : cases) {
    Bytes bytes = shapeFile(c.shapes);
    const KvShxFontPtr font = read(bytes);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->above(), c.above);
    EXPECT_EQ(font->below(), 0.0);
  }
}

TEST_F(KvShxFontTest, PcSymbolCodesMarkShapeFilesOfVersionOneZero) {
  const struct {
    std::string signature;
    std::vector<uint16_t> codes;
    uint32_t kind;
  } cases[] = {
      {kShapes10, {127, 248}, 0x14},
      {kShapes10, {127, 250}, 0x4},
      {kShapes11, {127, 248}, 0x108},
      {"AutoCAD-86 glyphs 1.1\r\n\x1a", {248, 127}, 0x18},
  };
  for (const auto& c : cases) {
    std::vector<Shape> shapes;
    for (uint16_t code : c.codes) shapes.push_back({code, "S", kLine});
    Bytes bytes = shapeFile(shapes, c.signature);
    const KvShxFontPtr font = read(bytes);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->kindFlags(), c.kind) << c.signature;
  }
}

TEST_F(KvShxFontTest, ReadsUnicodeFontRecords) {
  Bytes bytes = unicodeFont({infoShape("Unicode test", 30, 10, 0), {0x41, "", kLetterA},
                             {0x4e2d, "zhong", kBox}, {0x41, "again", kLine}});
  const KvShxFontPtr font = read(bytes);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->kindFlags(), uint32_t(KvFontKind::kUnicodeFont));
  EXPECT_EQ(codesOf(*font), (std::vector<uint16_t>{0, 0x41, 0x4e2d}));
  EXPECT_EQ(font->above(), 30.0);
  EXPECT_EQ(font->below(), 10.0);
  EXPECT_FALSE(font->supportsVertical());
  EXPECT_EQ(font->shapeName(0x4e2d), KvString(u"zhong"));
  EXPECT_EQ(font->shapeName(0x41), KvString());
  EXPECT_EQ(font->codeOfShapeName(u"ZHONG"), 0x4e2d);
  EXPECT_EQ(font->firstShapeNumber(), 0);
}

TEST_F(KvShxFontTest, UnicodeFontInformationComesOnlyFromAFirstRecordOfCodeZero) {
  Bytes bytes = unicodeFont({{0x41, "", kLetterA}, infoShape("late", 30, 10, 2)});
  const KvShxFontPtr font = read(bytes);
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->hasCharacter(0));
  EXPECT_EQ(font->above(), 1.0);
  EXPECT_EQ(font->below(), 0.0);
  EXPECT_FALSE(font->supportsVertical());
}

TEST_F(KvShxFontTest, ReadsBigFontEscapesIndexAndFontInformation) {
  const struct {
    std::vector<uint8_t> info;  // b0..b4 after the first shape's name
    double above, below;
    uint8_t height, width, modes;
  } cases[] = {
      {{16, 4, 2, 12, 0}, 16, 4, 16, 16, 2},
      // A zero height is 8; without a depth the width is the fourth byte.
      {{0, 0, 0, 14, 0}, 8, 0, 8, 14, 0},
  };
  for (const auto& c : cases) {
    Bytes info = c.info;
    info.push_back(0);
    Bytes bytes = bigFont({{0x81, 0x9f}, {0xe0, 0xfc}},
                          {{0, "Big test", info},
                           {0x8140, "ideographic space", kLine},
                           {0xFFFF, "", {}},
                           {0x889f, "A", kBox},
                           {0xFFFF, "", {}}});
    const KvShxFontPtr font = read(bytes);
    ASSERT_TRUE(font);
    const auto* big = dynamic_cast<const KvShxBigFont*>(font.get());
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(font->kindFlags(), uint32_t(KvFontKind::kBigFont));
    EXPECT_EQ(big->kindCode(), 3);
    EXPECT_EQ(font->above(), c.above);
    EXPECT_EQ(font->below(), c.below);
    EXPECT_EQ(font->modes(), c.modes);
    EXPECT_EQ(big->bigFontHeight(), c.height);
    EXPECT_EQ(big->bigFontWidth(), c.width);
    EXPECT_EQ(codesOf(*font), (std::vector<uint16_t>{0, 0x8140, 0x889f}));
    // The unused entries of code 0 do not replace the first one.
    EXPECT_EQ(font->shapeName(0), KvString(u"Big test"));
    EXPECT_EQ(font->shapeName(0x889f), KvString(u"A"));
    EXPECT_EQ(font->codeOfShapeName(u"IDEOGRAPHIC SPACE"), 0x8140);
    for (const auto& [byte, escape] : std::vector<std::pair<uint8_t, bool>>{
             {0x80, false}, {0x81, true}, {0x9f, true}, {0xa0, false}, {0xe0, true}, {0xfc, true},
             {0xfd, false}, {0x41, false}})
      EXPECT_EQ(font->isEscapeCode(byte), escape) << int(byte);
  }
}

TEST_F(KvShxFontTest, BigFontInformationIsTheDataBlocksFirstShape) {
  // The first entry of the index is not the first shape of the data block.
  Bytes bytes = bigFont({}, {{0, "first in data", {20, 5, 0, 0, 0, 0}}, {0x8140, "x", kLine}});
  // Swap the two index entries: code 0x8140 now comes first in the index.
  const size_t index = kBigfont.size() + 6;
  std::swap_ranges(bytes.begin() + std::ptrdiff_t(index), bytes.begin() + std::ptrdiff_t(index + 8),
                   bytes.begin() + std::ptrdiff_t(index + 8));
  const KvShxFontPtr font = read(bytes);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->above(), 20.0);
  EXPECT_EQ(font->below(), 5.0);
  EXPECT_FALSE(dynamic_cast<const KvShxBigFont&>(*font).isEscapeCode(0x81));
}

TEST_F(KvShxFontTest, BigFontEntriesOutsideTheDataAreMissing) {
  Bytes bytes = bigFont({}, {{0, "info", {8, 2, 0, 0, 0, 0}}, {0x8140, "x", kLine}});
  // The second entry's offset points far past the file.
  const size_t offset = kBigfont.size() + 6 + 8 + 4;
  bytes[offset + 3] = 0x70;
  const KvShxFontPtr font = read(bytes);
  ASSERT_TRUE(font);
  EXPECT_FALSE(font->hasCharacter(0x8140));
  EXPECT_EQ(font->shapeName(0x8140), KvString());
  EXPECT_EQ(font->codeOfShapeName(u"x"), 0);
}

TEST_F(KvShxFontTest, TruncatedFilesGiveNoFont) {
  const std::vector<Shape> shapes = {infoShape("Test", 21, 7, 2), {65, "A", kLetterA},
                                     {130, "BOX", kBox}};
  const struct {
    const char* kind;
    Bytes bytes;
    size_t firstLoadable;  // the shortest prefix that still loads
  } cases[] = {
      {"shape file", shapeFile(shapes), 0},
      {"unicode font", unicodeFont(shapes), 0},
      // Big fonts need their index and the first shape's font information; the rest of the data
      // block is not checked.
      {"big font", bigFont({{0x81, 0x9f}}, {{0, "Test", {21, 7, 2, 0, 0, 0}}, {0x8140, "A", kBox}}),
       kBigfont.size() + 10 + 16 + 10},
  };
  for (const auto& c : cases) {
    const size_t full = c.bytes.size();
    for (size_t n = 0; n < full; ++n) {
      Bytes prefix(c.bytes.begin(), c.bytes.begin() + std::ptrdiff_t(n));
      const bool loads = bool(read(prefix));
      EXPECT_EQ(loads, c.firstLoadable != 0 && n >= c.firstLoadable) << c.kind << " of " << n;
    }
    Bytes whole = c.bytes;
    EXPECT_TRUE(read(whole)) << c.kind;
  }
}

TEST_F(KvShxFontTest, CountsBeyondTheFileGiveNoFont) {
  Bytes shapes = shapeFile({{65, "A", kLetterA}});
  Bytes unicode = unicodeFont({{65, "A", kLetterA}});
  Bytes big = bigFont({{0x81, 0x9f}}, {{0, "info", {8, 2, 0, 0, 0, 0}}});
  Bytes negative = shapeFile({{65, "A", kLetterA}, {66, "B", kBox}});
  const struct {
    const char* what;
    Bytes* bytes;
    size_t at;
    std::vector<uint8_t> value;
  } cases[] = {
      {"shape count", &shapes, kShapes10.size() + 4, {0xff, 0xff}},
      {"shape length", &shapes, kShapes10.size() + 8, {0xff, 0x7f}},
      {"negative length", &negative, kShapes10.size() + 8, {0xfe, 0xff}},
      {"record count", &unicode, kUnifont.size(), {0xff, 0xff}},
      {"record length", &unicode, kUnifont.size() + 4, {0x00, 0x40}},
      {"escape ranges", &big, kBigfont.size() + 4, {0xff, 0xff}},
      {"index entries", &big, kBigfont.size() + 2, {0xff, 0xff}},
  };
  for (const auto& c : cases) {
    Bytes bytes = *c.bytes;
    std::copy(c.value.begin(), c.value.end(), bytes.begin() + std::ptrdiff_t(c.at));
    EXPECT_FALSE(read(bytes)) << c.what;
  }
}

TEST_F(KvShxFontTest, GarbledFilesNeverCrash) {
  const Bytes sources[] = {
      shapeFile({infoShape("Test", 21, 7, 2), {65, "A", kLetterA}, {130, "BOX", kBox}}),
      unicodeFont({infoShape("Test", 21, 7, 2), {65, "A", kLetterA}}),
      bigFont({{0x81, 0x9f}}, {{0, "Test", {21, 7, 2, 0, 0, 0}}, {0x8140, "A", kBox}}),
  };
  std::mt19937 random(20261215);
  for (const Bytes& source : sources) {
    for (int round = 0; round < 300; ++round) {
      Bytes bytes = source;
      // Keep the signature so that the index readers see the damage.
      const size_t start = 25;
      for (int k = 0; k < 4; ++k)
        bytes[start + random() % (bytes.size() - start)] = uint8_t(random());
      if (const KvShxFontPtr font = read(bytes)) {
        KvArray<uint16_t> codes;
        font->characterCodes(codes);
        for (uint16_t code : codes) (void)font->shapeName(code);
        (void)font->codeOfShapeName(u"A");
      }
    }
  }
}

TEST_F(KvShxFontTest, CompiledDataGivesTheIndexAsItStands) {
  Bytes bytes;
  put16(bytes, 32);
  put32(bytes, 4);
  put16(bytes, 40);
  put32(bytes, 0);
  const Bytes data = {'Z', 'E', 'D', 0, 0, 0x02, 0x08, 0x0a, 0x00, 0x00};
  bytes.insert(bytes.end(), data.begin(), data.end());
  const KvSmartPtr<KvFlatMemStream> stream =
      KvFlatMemStream::createNew(bytes.data(), bytes.size(), 0);
  const KvShxFontPtr font = KvRxObjectImpl<KvShxFont>::createObject();
  EXPECT_EQ(font->loadCompiledData(stream.get(), 2, uint32_t(data.size()), 21, 6, 2, 0x42), eOk);
  EXPECT_EQ(font->kindFlags(), 0x42u);
  EXPECT_EQ(font->above(), 21.0);
  EXPECT_EQ(font->below(), 6.0);
  EXPECT_TRUE(font->supportsVertical());
  EXPECT_EQ(font->shapeName(40), KvString(u"ZED"));
  EXPECT_EQ(font->shapeName(32), KvString());
  EXPECT_EQ(font->codeOfShapeName(u"zed"), 40);
}

TEST_F(KvShxFontTest, NameAndCompanionAreSetAfterLoading) {
  Bytes bytes = bigFont({}, {{0, "info", {8, 2, 0, 0, 0, 0}}});
  const KvShxFontPtr big = read(bytes);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->fileName(), KvString());
  big->setFontName(u"/fonts/bigtest.shx");
  EXPECT_EQ(big->fileName(), KvString(u"/fonts/bigtest.shx"));
  EXPECT_EQ(big->fontName(), KvString(u"/fonts/bigtest.shx"));
  Bytes mainBytes = shapeFile({{65, "A", kLetterA}});
  const KvShxFontPtr main = read(mainBytes);
  EXPECT_FALSE(big->companionFont());
  big->setCompanionFont(main);
  EXPECT_EQ(big->companionFont().get(), main.get());
}

}  // namespace kvshxfonttest
