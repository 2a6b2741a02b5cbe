#include "KvFontTable.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>
#include <string>

#include "KvDbRootModule.h"
#include "KvDbShapeFileFonts.h"
#include "KvFakeSystemServices.h"
#include "KvFlatMemStream.h"
#include "KvFont.h"
#include "KvGePoint2d.h"
#include "KvGiTextStyle.h"
#include "KvRxRuntime.h"
#include "KvShxFont.h"
#include "KvShxTestFiles.h"
#include "KvTestSupport.h"

namespace kvfonttabletest {

using namespace kvshxtest;

namespace {

// Files served from memory: the font table reads them through the system services.
class FileServices : public KvFakeSystemServices {
 public:
  bool accessFile(const KvString& name, uint32_t) override {
    return files.count(name.toAnsi()) != 0;
  }
  KvSmartPtr<KvStreamBuf> createFile(const KvString& name, uint32_t, uint32_t,
                                     uint32_t) override {
    Bytes& bytes = files.at(name.toAnsi());
    return KvFlatMemStream::createNew(bytes.data(), bytes.size(), 0);
  }
  std::map<std::string, Bytes> files;
};

class KvFontTableTest : public ::testing::Test {
 protected:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvDbRootModuleName, kvDbRootModuleEntry},
      {nullptr, nullptr},
  };
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    kvDbRootModuleAcquire();
    table = kvFontTableGlobal();
    ASSERT_NE(table, nullptr);
  }
  void TearDown() override {
    table = nullptr;
    kvDbRootModuleRelease();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  FileServices services;
  KvFontTable* table = nullptr;
};

const Bytes kBox = {0x01, 0x20, 0x2c, 0x28, 0x24, 0};

}  // namespace

TEST(KvFontTableKey, NamesFileTypefaceAndDescription) {
  const struct {
    uint32_t flags;
    int32_t referenceGlyph;
    const char16_t* tail;
  } cases[] = {
      {KvFontDescriptor::kBoldBit | KvFontDescriptor::kItalicBit | 34, 1, u"1100003401"},
      {0, 0, u"0000000000"},
      {KvFontDescriptor::kItalicBit | (128u << 8) | 2, 12, u"0112800212"},
  };
  for (const auto& c : cases) {
    KvFontDescriptor d;
    d.flags = c.flags;
    d.fileName = u"romans.shx";
    d.typeface = u"Arial";
    d.referenceGlyph = c.referenceGlyph;
    EXPECT_EQ(KvFontTable::makeFontKey(d), KvString(u"_File#romans.shx#_Font#Arial#") + c.tail);
  }
}

TEST_F(KvFontTableTest, LivesWithTheRootModule) {
  EXPECT_EQ(kvFontTableGlobal(), table);
  // The module registers the font classes.
  ASSERT_NE(KvShxFont::staticClass(), nullptr);
  ASSERT_NE(KvShxBigFont::staticClass(), nullptr);
  EXPECT_TRUE(table->emptyShapeFont()->isKindOf(KvShxFont::staticClass()));
  EXPECT_TRUE(table->emptyShapeFont()->isKindOf(KvFont::staticClass()));
  kvDbRootModuleRelease();
  EXPECT_EQ(kvFontTableGlobal(), nullptr);
  EXPECT_EQ(KvShxFont::staticClass(), nullptr);
  kvDbRootModuleAcquire();
  EXPECT_NE(kvFontTableGlobal(), nullptr);
}

TEST_F(KvFontTableTest, CreatesFontsByTheirExtension) {
  services.files["/f/shapes.shx"] = shapeFile({{130, "BOX", kBox}});
  services.files["/f/SHAPES.SHX"] = services.files["/f/shapes.shx"];
  services.files["/f/big.Shx"] = bigFont({}, {{0, "info", {8, 2, 0, 0, 0, 0}}});
  services.files["/f/bad.shx"] = shapeFile({{130, "BOX", kBox}}, "AutoCAD-86 text 2.0\r\n\x1a");
  services.files["/f/shapes.ttf"] = services.files["/f/shapes.shx"];
  const struct {
    const char16_t* name;
    int kind;  // -1: no font
  } cases[] = {
      {u"/f/shapes.shx", 0x4}, {u"/f/SHAPES.SHX", 0x4}, {u"/f/big.Shx", 0x1},
      // A file that is not an SHX font gives no font; one that cannot be read the simple font.
      {u"/f/bad.shx", -1},     {u"/f/missing.shx", 0x2},
      // Other names go to the TrueType engine, which reads no shape file and finds no family
      // of that name.
      {u"/f/shapes.ttf", -1},  {u"/f/shapes", -1},
  };
  for (const auto& c : cases) {
    const KvSmartPtr<KvFont> font = table->createFont(c.name);
    if (c.kind < 0) {
      EXPECT_FALSE(font) << KvString(c.name).toAnsi();
      continue;
    }
    ASSERT_TRUE(font) << KvString(c.name).toAnsi();
    EXPECT_EQ(font->kindFlags(), uint32_t(c.kind));
  }
  EXPECT_EQ(table->createFont(u"/f/missing.shx").get(), table->simpleFont().get());
}

TEST_F(KvFontTableTest, BuiltInFontsHaveTheirCodesMetricsAndNames) {
  std::vector<uint16_t> simpleCodes = {0, 10};
  for (uint16_t c = 32; c <= 126; ++c) simpleCodes.push_back(c);
  std::vector<uint16_t> gdtCodes = simpleCodes;
  for (uint16_t c : {176, 177, 216, 248, 256, 257, 258, 8709}) simpleCodes.push_back(c);
  for (uint16_t c : {130, 131, 132, 256, 257, 258}) gdtCodes.push_back(c);
  const struct {
    KvSmartPtr<KvFont> font;
    const std::vector<uint16_t>* codes;
    uint32_t kind;
    const char16_t* name;
  } cases[] = {
      {table->simpleFont(), &simpleCodes, 0x2, u"romansmr font"},
      {table->gdtFont(), &gdtCodes, 0x42, u"tolerance font"},
  };
  for (const auto& c : cases) {
    const KvShxFontPtr font(dynamic_cast<KvShxFont*>(c.font.get()));
    ASSERT_TRUE(font);
    KvArray<uint16_t> codes;
    ASSERT_EQ(font->characterCodes(codes), int32_t(c.codes->size()));
    EXPECT_EQ(std::vector<uint16_t>(codes.begin(), codes.end()), *c.codes);
    EXPECT_EQ(font->above(), 21.0);
    EXPECT_EQ(font->below(), 6.0);
    EXPECT_EQ(font->modes(), 2);
    EXPECT_EQ(font->kindFlags(), c.kind);
    EXPECT_EQ(font->shapeName(0), KvString(c.name));
    // Every character draws: letters with strokes, the space with its advance alone.
    KvCharacterParams params;
    for (const uint16_t code : codes) {
      if (code == 0) continue;
      KvGePoint2d advance;
      EXPECT_EQ(font->drawCharacter(code, advance, nullptr, params), eOk) << code;
      if (code >= 32) {
        EXPECT_GT(advance.x, 0.0) << code;
      }
    }
  }
  const KvShxFontPtr letters(dynamic_cast<KvShxFont*>(table->simpleFont().get()));
  KvCharacterParams params;
  const KvShxGlyphPtr a = letters->glyphFor('A', params, false, nullptr);
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->points.empty());
  EXPECT_DOUBLE_EQ(a->extentsMax.y, 21.0);
  const KvShxGlyphPtr space = letters->glyphFor(' ', params, false, nullptr);
  ASSERT_TRUE(space);
  EXPECT_TRUE(space->points.empty());
}

// The built-in fonts are made on first use; every text that falls back on one must still share
// one object, whichever thread asked first.
TEST_F(KvFontTableTest, BuiltInFontsAreOneObjectEachAcrossCallsAndThreads) {
  using Getter = KvSmartPtr<KvFont> (KvFontTable::*)();
  for (const Getter getter :
       {&KvFontTable::simpleFont, &KvFontTable::gdtFont, &KvFontTable::emptyShapeFont}) {
    KvSmartPtr<KvFont> fromThreads[4];
    std::vector<std::thread> threads;
    for (KvSmartPtr<KvFont>& font : fromThreads)
      threads.emplace_back([&font, getter, this] { font = (table->*getter)(); });
    for (std::thread& thread : threads)
      thread.join();
    const KvSmartPtr<KvFont> again = (table->*getter)();
    ASSERT_TRUE(again);
    for (const KvSmartPtr<KvFont>& font : fromThreads)
      EXPECT_EQ(font.get(), again.get());
  }
}

TEST_F(KvFontTableTest, KeepsTheFirstFontOfAKey) {
  const KvSmartPtr<KvFont> first = table->emptyShapeFont();
  const KvSmartPtr<KvFont> second = kvdbLineTypeShapeFont();
  KvString path;
  EXPECT_FALSE(table->lookup(u"key", path));
  EXPECT_TRUE(path.isEmpty());
  table->add(u"key", first, u"first.shx");
  table->add(u"key", second, u"second.shx");
  EXPECT_EQ(table->lookup(u"key", path).get(), first.get());
  EXPECT_EQ(path, KvString(u"first.shx"));
}

TEST_F(KvFontTableTest, BuiltInShapeFontsCarryTheirShapes) {
  const KvShxFontPtr empty = KvShxFontPtr(dynamic_cast<KvShxFont*>(table->emptyShapeFont().get()));
  ASSERT_TRUE(empty);
  KvArray<uint16_t> codes;
  EXPECT_EQ(empty->characterCodes(codes), 1);
  EXPECT_EQ(codes[0], 32);
  EXPECT_EQ(empty->above(), 21.0);
  EXPECT_EQ(empty->below(), 6.0);

  const KvShxFontPtr lines = kvdbLineTypeShapeFont();
  const struct {
    uint16_t code;
    const char16_t* name;
  } shapes[] = {{32, u""},      {130, u"TRACK1"}, {131, u"ZIG"},     {132, u"BOX"},
                {133, u"CIRC1"}, {134, u"BAT"},    {135, u"AMZIGZAG"}};
  EXPECT_EQ(lines->characterCodes(codes), 7);
  for (const auto& s : shapes) {
    EXPECT_EQ(lines->shapeName(s.code), KvString(s.name));
    if (*s.name) {
      EXPECT_EQ(lines->codeOfShapeName(KvString(s.name).toLower()), s.code);
    }
  }
  EXPECT_EQ(lines->above(), 1.0);
  EXPECT_EQ(lines->kindFlags(), uint32_t(KvFontKind::kShapes11Named));
}

TEST_F(KvFontTableTest, ShapeStyleWithoutDatabaseTakesTheTablesFontOrTheSpace) {
  KvGiTextStyle style;
  style.assignFontFile(u"ltypeshp.shx");
  style.assignShapeFile(true);
  kvdbLoadShapeFileFont(style, nullptr);
  // Nothing is searched without a database, not even the linetype shapes.
  EXPECT_EQ(style.font().get(), table->emptyShapeFont().get());
  EXPECT_TRUE(style.isShapeResolved());
  EXPECT_TRUE(style.fontsLoaded());

  KvFontDescriptor d;
  d.fileName = u"ltypeshp.shx";
  const KvShxFontPtr lines = kvdbLineTypeShapeFont();
  table->add(KvFontTable::makeFontKey(d), lines, u"/fonts/ltypeshp.shx");
  KvGiTextStyle again;
  again.assignFontFile(u"ltypeshp.shx");
  again.assignShapeFile(true);
  kvdbLoadShapeFileFont(again, nullptr);
  EXPECT_EQ(again.font().get(), lines.get());
  EXPECT_EQ(again.fontPath(), KvString(u"/fonts/ltypeshp.shx"));
}

TEST(KvFontTableNoRoot, ShapeStylesNeedTheRootModule) {
  KvFakeSystemServices services;
  ASSERT_TRUE(kvrxStartRuntime(&services));
  KvGiTextStyle style;
  style.assignFontFile(u"shapes.shx");
  EXPECT_EQ(errorRaisedBy([&] { kvdbLoadShapeFileFont(style, nullptr); }), eNotInitializedYet);
  kvrxStopRuntime();
}

}  // namespace kvfonttabletest
