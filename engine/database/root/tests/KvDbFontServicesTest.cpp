#include "KvDbFontServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbRootModule.h"
#include "KvFakeSystemServices.h"
#include "KvFlatMemStream.h"
#include "KvFont.h"
#include "KvFontTable.h"
#include "KvGiClasses.h"
#include "KvGiTextStyle.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvShxFont.h"
#include "KvShxTestFiles.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"

namespace kvdbfontservicestest {

using namespace kvshxtest;

namespace {

// Font files served from memory under "/f/".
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

// A host that finds the files in memory and whose font map sends one font to another.
class MappingHost : public KvTestHostAppServices {
 public:
  explicit MappingHost(FileServices& files) : files_(files) {}
  KvString findFile(const KvString& name, const KvDbBaseDatabase*, int32_t) override {
    searched.push_back(name.toAnsi());
    const KvString path = KvString(u"/f/") + name;
    return files_.files.count(path.toAnsi()) ? path : KvString();
  }
  KvString mappedFontName(const KvString& name, int32_t) override {
    asked.push_back(name.toAnsi());
    const auto found = map.find(name.toAnsi());
    if (found == map.end()) return KvString();
    return KvString(found->second.c_str(), int32_t(found->second.size()), KvCodePage(30));
  }
  void reportWarningTextInGroup(const char* group, const KvString& text) override {
    warnings.push_back(std::string(group) + ": " + text.toAnsi());
  }
  std::map<std::string, std::string> map;
  std::vector<std::string> asked;
  std::vector<std::string> searched;
  std::vector<std::string> warnings;

 private:
  FileServices& files_;
};

class KvDbFontServicesTest : public ::testing::Test {
 protected:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kvDbRootModuleName, kvDbRootModuleEntry},
      {nullptr, nullptr},
  };
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&files));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(), nullptr);
    ASSERT_NE(kvFontTableGlobal(), nullptr);  // the core module holds the root module
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    database->databaseImpl()->hostServices_ = &host;
    services = KvRxObjectImpl<KvDbFontServices>::createObject();
  }
  void TearDown() override {
    services = nullptr;
    database = nullptr;
    kvrxDynamicLinker()->closeModule(KvString(kvdbCoreModuleName));
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  FileServices files;
  MappingHost host{files};
  KvSmartPtr<KvDbDatabase> database;
  KvSmartPtr<KvDbFontServices> services;
};

const Bytes kBox = {0x01, 0x20, 0x2c, 0x28, 0x24, 0};

}  // namespace

// A style that must not be mapped loads the file it names, and so does its path; the mapped and
// the unmapped load of one name are cached apart, so neither answers the other.
TEST_F(KvDbFontServicesTest, StylesWithoutHostMappingLoadTheFontTheyName) {
  files.files["/f/chosen.shx"] = shapeFile({{65, "A", kBox}});
  files.files["/f/remapped.shx"] = shapeFile({{66, "B", kBox}});
  host.map = {{"chosen.shx", "remapped.shx"}};
  const struct {
    bool unmapped;
    const char* font;
    bool mapAsked;
  } loads[] = {
      {true, "chosen.shx", false},
      {false, "remapped.shx", true},  // not the unmapped font cached by the first load
      {true, "chosen.shx", false},    // nor the mapped one cached by the second
      {false, "remapped.shx", false},  // from the cache
  };
  for (const auto& load : loads) {
    SCOPED_TRACE(std::string(load.font) + (load.unmapped ? " unmapped" : " mapped"));
    host.asked.clear();
    KvGiTextStyle style;
    style.assignFontFile(u"chosen.shx");
    style.assignNoHostFontMapping(load.unmapped);
    services->loadStyleFonts(style, database.get());
    ASSERT_TRUE(style.font());
    EXPECT_EQ(std::string(style.font()->fontName().toAnsi()), load.font);
    EXPECT_EQ(style.fontPath().toAnsi(), std::string("/f/") + load.font);
    EXPECT_TRUE(style.font()->hasCharacter(load.unmapped ? 65 : 66));
    EXPECT_EQ(!host.asked.empty(), load.mapAsked);
    EXPECT_TRUE(style.fontsLoaded());
    EXPECT_EQ(style.noHostFontMapping(), load.unmapped);  // the caller's to clear
  }
}

// Shape file names of the ".shp" source form are looked up as the compiled ".shx" file.
TEST_F(KvDbFontServicesTest, ShapeSourceNamesAreSearchedAsCompiledFiles) {
  files.files["/f/box.shx"] = shapeFile({{65, "A", kBox}});
  KvGiTextStyle style;
  style.assignFontFile(u"  box.shp");
  services->loadStyleFonts(style, database.get());
  ASSERT_TRUE(style.font());
  EXPECT_TRUE(style.font()->hasCharacter(65));
  EXPECT_EQ(std::string(style.fontPath().toAnsi()), "/f/box.shx");
  ASSERT_FALSE(host.searched.empty());
  EXPECT_EQ(host.searched.front(), "box.shx");
  EXPECT_TRUE(host.warnings.empty());
}

// A missing font ends in a built-in font, reported once per name in the substitution group.
TEST_F(KvDbFontServicesTest, MissingFontsFallBackToBuiltInFontsReportedOncePerName) {
  KvFontTable* table = kvFontTableGlobal();
  const struct {
    const char* file;
    bool unmapped;  // cached under a key of its own, so the load runs again
    bool gdt;
    const char* warning;
  } cases[] = {
      {"GDT.SHX", false, true, "FNTSUBST: Substituting font \"GDT.SHX\" by default gdt font."},
      {"GDT.SHX", true, true, nullptr},  // the same name is not reported again
      {"amgdt.shx", false, true, "FNTSUBST: Substituting font \"amgdt.shx\" by default gdt font."},
      {"lost.shx", false, false, "FNTSUBST: Substituting font \"lost.shx\" by default font."},
      {"lost.shx", true, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.unmapped ? " unmapped" : ""));
    host.warnings.clear();
    KvGiTextStyle style;
    style.assignFontFile(KvString(c.file, int32_t(std::strlen(c.file)), KvCodePage(30)));
    style.assignNoHostFontMapping(c.unmapped);
    services->loadStyleFonts(style, database.get());
    EXPECT_EQ(style.font(), c.gdt ? table->gdtFont() : table->simpleFont());
    EXPECT_TRUE(style.fontsLoaded());
    if (c.warning) {
      ASSERT_EQ(host.warnings.size(), 1u);
      EXPECT_EQ(host.warnings[0], c.warning);
    } else {
      EXPECT_TRUE(host.warnings.empty());
    }
  }
}

// Without a drawing nothing is searched or reported: the built-in fonts stand in silently.
TEST_F(KvDbFontServicesTest, WithoutDatabaseMissingFontsAreBuiltInAndSilent) {
  files.files["/f/box.shx"] = shapeFile({{65, "A", kBox}});
  for (const char* file : {"box.shx", "lost.shx", "gdt.shx"}) {
    SCOPED_TRACE(file);
    KvGiTextStyle style;
    style.assignFontFile(KvString(file, int32_t(std::strlen(file)), KvCodePage(30)));
    services->loadStyleFonts(style, nullptr);
    EXPECT_EQ(style.font(), std::string(file) == "gdt.shx" ? kvFontTableGlobal()->gdtFont()
                                                           : kvFontTableGlobal()->simpleFont());
    EXPECT_TRUE(style.fontsLoaded());
  }
  EXPECT_TRUE(host.searched.empty());
  EXPECT_TRUE(host.warnings.empty());
}

// A missing line-type shape file is replaced by the built-in line-type shapes.
TEST_F(KvDbFontServicesTest, MissingLineTypeShapesAreTheBuiltInOnes) {
  KvGiTextStyle style;
  style.assignFontFile(u"ltypeshp.shx");
  style.assignShapeFile(true);
  services->loadStyleFonts(style, database.get());
  KvShxFont* font = dynamic_cast<KvShxFont*>(style.font().get());
  ASSERT_NE(font, nullptr);
  KvArray<uint16_t> codes;
  ASSERT_EQ(font->characterCodes(codes), 7);
  const uint16_t expected[] = {32, 130, 131, 132, 133, 134, 135};
  for (int32_t i = 0; i < 7; ++i)
    EXPECT_EQ(codes[i], expected[i]);
  const char* names[] = {"TRACK1", "ZIG", "BOX", "CIRC1", "BAT", "AMZIGZAG"};
  for (uint16_t code = 130; code <= 135; ++code)
    EXPECT_EQ(std::string(font->shapeName(code).toAnsi()), names[code - 130]);
  EXPECT_EQ(font->codeOfShapeName(u"zig"), 131);
  EXPECT_EQ(font->above(), 1.0);
  // Another shape file that cannot be found gets the one-space font.
  KvGiTextStyle other;
  other.assignFontFile(u"nowhere.shx");
  other.assignShapeFile(true);
  services->loadStyleFonts(other, database.get());
  EXPECT_EQ(other.font(), kvFontTableGlobal()->emptyShapeFont());
}

// A big font named as a style's main font becomes its big font beside the simple font.
TEST_F(KvDbFontServicesTest, BigFontNamedAsTheMainFontServesAsTheBigFont) {
  files.files["/f/big.shx"] =
      bigFont({{0x81, 0x9F}}, {infoShape("big", 8, 0, 0), {0x8140, "", kBox}});
  KvGiTextStyle style;
  style.assignFontFile(u"big.shx");
  services->loadStyleFonts(style, database.get());
  ASSERT_TRUE(style.bigFont());
  EXPECT_TRUE(style.bigFont()->kindFlags() & KvFontKind::kBigFont);
  EXPECT_TRUE(style.bigFont()->hasCharacter(0x8140));
  EXPECT_EQ(std::string(style.bigFontPath().toAnsi()), "/f/big.shx");
  EXPECT_EQ(style.font(), kvFontTableGlobal()->simpleFont());
}

}  // namespace kvdbfontservicestest
