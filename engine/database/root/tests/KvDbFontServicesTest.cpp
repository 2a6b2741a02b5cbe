#include "KvDbFontServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbRootModule.h"
#include "KvDbTextIterator.h"
#include "KvFakeSystemServices.h"
#include "KvFlatMemStream.h"
#include "KvFont.h"
#include "KvFontDescriptor.h"
#include "KvFontTable.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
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
    const auto found = files.find(name.toAnsi());
    if (found == files.end()) return KvSmartPtr<KvStreamBuf>();
    return KvFlatMemStream::createNew(found->second.data(), found->second.size(), 0);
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
  KvResult getEnvVar(const KvString& name, KvString& value) override {
    if (name != KvString(u"ACAD") || !acad) return eInvalidInput;
    value = KvString(acad, int32_t(std::strlen(acad)), KvCodePage(30));
    return eOk;
  }
  const char* acad = nullptr;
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
      {kKvGiModuleName, kvgiModuleEntry},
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

namespace {

void putBe16(Bytes& out, uint32_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}
void putBe32(Bytes& out, uint32_t v) {
  putBe16(out, v >> 16);
  putBe16(out, v & 0xFFFF);
}
void putUtf16Be(Bytes& out, const std::string& ascii) {
  for (const char c : ascii)
    putBe16(out, uint8_t(c));
}

// A font of one naming table that starts at `base` of its file: the family and the subfamily
// as UTF-16 names.
Bytes sfnt(uint32_t base, const std::string& family, const std::string& subfamily) {
  Bytes out;
  putBe32(out, 0x00010000);
  putBe16(out, 1);  // one table
  putBe16(out, 16), putBe16(out, 0), putBe16(out, 0);
  out.insert(out.end(), {'n', 'a', 'm', 'e'});
  const uint32_t names = uint32_t(family.size() + subfamily.size()) * 2;
  putBe32(out, 0);               // checksum
  putBe32(out, base + 12 + 16);  // the table, from the file's start
  putBe32(out, 6 + 2 * 12 + names);
  putBe16(out, 0), putBe16(out, 2), putBe16(out, 6 + 2 * 12);
  const std::pair<uint32_t, const std::string*> records[] = {{1, &family}, {2, &subfamily}};
  uint32_t at = 0;
  for (const auto& r : records) {
    putBe16(out, 3), putBe16(out, 1), putBe16(out, 0x409), putBe16(out, r.first);
    putBe16(out, uint32_t(r.second->size() * 2)), putBe16(out, at);
    at += uint32_t(r.second->size() * 2);
  }
  putUtf16Be(out, family);
  putUtf16Be(out, subfamily);
  return out;
}

// A collection of fonts of the given (family, subfamily) names.
Bytes collection(const std::vector<std::pair<std::string, std::string>>& fonts) {
  Bytes out = {'t', 't', 'c', 'f'};
  putBe16(out, 1), putBe16(out, 0), putBe32(out, uint32_t(fonts.size()));
  const uint32_t header = 12 + 4 * uint32_t(fonts.size());
  std::vector<Bytes> bodies;
  uint32_t base = header;
  for (const auto& f : fonts) {
    putBe32(out, base);
    bodies.push_back(sfnt(base, f.first, f.second));
    base += uint32_t(bodies.back().size());
  }
  for (const Bytes& b : bodies)
    out.insert(out.end(), b.begin(), b.end());
  return out;
}

KvFontDescriptor face(const char16_t* typeface, bool bold = false, bool italic = false) {
  KvFontDescriptor d;
  d.typeface = KvString(typeface);
  d.flags = (bold ? KvFontDescriptor::kBoldBit : 0u) | (italic ? KvFontDescriptor::kItalicBit : 0u);
  return d;
}

}  // namespace

// The names of font files: one face's family and style, a collection's families joined by " & ";
// damaged files give none.
TEST_F(KvDbFontServicesTest, FontFilesNameTheirFamiliesAndStyles) {
  files.files["/f/alpha.ttf"] = sfnt(0, "Alpha Face", "Bold Italic");
  files.files["/f/pair.ttc"] = collection({{"Alpha Face", "Regular"}, {"Beta Face", "Bold"}});
  KvFontDescriptor d;
  ASSERT_TRUE(services->readFontFileDescriptor(KvString(u"/f/alpha.ttf"), d));
  EXPECT_EQ(d.typeface, KvString(u"Alpha Face"));
  EXPECT_TRUE(d.isBold());
  EXPECT_TRUE(d.isItalic());
  KvFontDescriptor pair;
  ASSERT_TRUE(services->readFontFileDescriptor(KvString(u"/f/pair.ttc"), pair));
  EXPECT_EQ(pair.typeface, KvString(u"Alpha Face & Beta Face"));
  EXPECT_TRUE(pair.isBold());  // one member says so
  EXPECT_FALSE(pair.isItalic());

  // Every cut of the files, and counts and offsets pointing past them, give no names.
  const Bytes whole = files.files["/f/pair.ttc"];
  for (size_t cut : {size_t(0), size_t(3), size_t(11), size_t(19), size_t(30), size_t(60)}) {
    files.files["/f/cut.ttc"] = Bytes(whole.begin(), whole.begin() + long(cut));
    KvFontDescriptor none;
    EXPECT_FALSE(services->readFontFileDescriptor(KvString(u"/f/cut.ttc"), none)) << cut;
  }
  // A collection whose second member is cut within its family name names its first ("Bold",
  // the second's style, and the last bytes of "Beta Face" are gone).
  files.files["/f/half.ttc"] = Bytes(whole.begin(), whole.end() - 2 * 4 - 2);
  KvFontDescriptor half;
  ASSERT_TRUE(services->readFontFileDescriptor(KvString(u"/f/half.ttc"), half));
  EXPECT_EQ(half.typeface, KvString(u"Alpha Face"));
  EXPECT_FALSE(half.isBold());
  Bytes huge = whole;
  huge[8] = huge[9] = huge[10] = huge[11] = 0xFF;  // 4 billion members
  files.files["/f/huge.ttc"] = huge;
  KvFontDescriptor none;
  EXPECT_FALSE(services->readFontFileDescriptor(KvString(u"/f/huge.ttc"), none));
  Bytes far = files.files["/f/alpha.ttf"];
  far[20] = 0x7F;  // the naming table far past the end
  files.files["/f/far.ttf"] = far;
  EXPECT_FALSE(services->readFontFileDescriptor(KvString(u"/f/far.ttf"), none));
  EXPECT_FALSE(services->readFontFileDescriptor(KvString(u"/f/absent.ttf"), none));
}

// Files are learned by asking with an empty typeface (which answers false even so); a typeface
// then finds its file by the list of a collection, by the plain face when bold or italic is
// asked, and without a leading '@'.
TEST_F(KvDbFontServicesTest, TypefacesFindTheFilesLearned) {
  files.files["/f/pair.ttc"] = collection({{"Alpha Face", "Regular"}, {"Beta Face", "Regular"}});
  files.files["/f/gamma.ttf"] = sfnt(0, "Gamma", "Regular");
  for (const char16_t* file : {u"/f/pair.ttc", u"/f/gamma.ttf"}) {
    KvString name(file);
    EXPECT_FALSE(services->trueTypeFileName(KvFontDescriptor(), name, &host));
  }
  const struct {
    KvFontDescriptor asked;
    const char* file;  // null: not found
  } cases[] = {
      {face(u"Beta Face"), "/f/pair.ttc"},
      {face(u"alpha face"), "/f/pair.ttc"},
      {face(u"@Beta Face"), "/f/pair.ttc"},
      {face(u"Gamma"), "/f/gamma.ttf"},
      {face(u"Gamma", true, false), "/f/gamma.ttf"},  // the plain face serves a bold request
      {face(u"Gamma Narrow"), "/f/gamma.ttf"},        // a face name that starts with it
      {face(u"Delta Nowhere"), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.asked.typeface.toAnsi()));
    KvString file;
    EXPECT_EQ(services->trueTypeFileName(c.asked, file, &host), c.file != nullptr);
    if (c.file) EXPECT_EQ(std::string(file.toAnsi()), c.file);
  }
}

// The font folders are the "ACAD" variable's pieces between ';', trimmed, empty ones left out.
TEST_F(KvDbFontServicesTest, SearchFoldersComeFromTheAcadVariable) {
  KvArray<KvString> folders;
  folders.append(KvString(u"stale"));
  host.acad = " /a/fonts ; ;/b;\t/c d\t;";
  ASSERT_TRUE(services->fontSearchPaths(folders, &host));
  ASSERT_EQ(folders.length(), 3);
  EXPECT_EQ(folders[0], KvString(u"/a/fonts"));
  EXPECT_EQ(folders[1], KvString(u"/b"));
  EXPECT_EQ(folders[2], KvString(u"/c d"));
  host.acad = " ; ";
  EXPECT_FALSE(services->fontSearchPaths(folders, &host));
  EXPECT_TRUE(folders.isEmpty());
  host.acad = nullptr;
  EXPECT_FALSE(services->fontSearchPaths(folders, &host));
  EXPECT_FALSE(services->fontSearchPaths(folders, nullptr));
}

// A folder's font files are its files whose names match: never its sub-folders, "." or "..".
TEST_F(KvDbFontServicesTest, FolderListingsHoldFilesOnly) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kv_font_folder_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "sub.shx");
  std::ofstream(dir / "x.shx") << "x";
  std::ofstream(dir / "y.ttf") << "y";
  const KvString folder(dir.string().c_str(), int32_t(dir.string().size()), KvCodePage(30));
  const auto listed = [&](const char16_t* pattern) {
    KvArray<KvString> files;
    services->collectFiles(files, folder, KvString(pattern));
    std::vector<std::string> names;
    for (const KvString& f : files)
      names.push_back(std::string(f.toAnsi()));
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::string base = dir.string() + "/";
  EXPECT_EQ(listed(u"*.shx"), std::vector<std::string>{base + "x.shx"});
  EXPECT_EQ(listed(u"*"), (std::vector<std::string>{base + "x.shx", base + "y.ttf"}));
  EXPECT_TRUE(listed(u"*.otf").empty());
  std::filesystem::remove_all(dir);
  EXPECT_TRUE(listed(u"*").empty());  // a folder that is gone lists nothing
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
    // The stand-in answers with its own name, not that of the font it replaces.
    ASSERT_TRUE(style.font());
    EXPECT_EQ(style.font()->fileName(), KvString(c.gdt ? u"buildin_gdt" : u"buildin_simple"));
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

// A shape font that only says it is one: enough for the iterator to turn characters into the
// bytes of a code page.
class CodePageShapeFont : public KvStaticRxObject<KvFont> {
 public:
  bool isShxFont() const override { return true; }
  uint32_t kindFlags() const override { return KvFontKind::kShapes11; }
  bool hasCharacter(uint32_t) const override { return false; }
  KvString fileName() const override { return KvString(); }
  bool isEscapeCode(uint8_t) const override { return false; }
};

// The characters of a text iterator come in the style's code page, or in the drawing's
// DWGCODEPAGE when the style names none: the Cyrillic capital Zhe is byte 0xC6 in ANSI_1251
// and has no byte in ANSI_1252.
TEST_F(KvDbFontServicesTest, TextIteratorsTakeTheDrawingsCodePageWhenTheStyleNamesNone) {
  const CodePageShapeFont font;
  const struct {
    const char* what;
    int32_t styleCodePage, drawingCodePage;
    KvChar first;
  } cases[] = {
      {"the style's", 29, 30, 0xC6},
      {"the drawing's", 0, 29, 0xC6},
      {"a code page without the character", 0, 30, 0x416},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kvdbSetFileCodePage(database.get(), c.drawingCodePage);
    ASSERT_EQ(database->fetchDWGCODEPAGE(), c.drawingCodePage);
    KvGiTextStyle style;
    style.assignFont(KvSmartPtr<KvFont>(const_cast<CodePageShapeFont*>(&font)));
    style.codePage = c.styleCodePage;
    const KvSmartPtr<KvDbTextIterator> it =
        kvdbNewTextIterator(database.get(), u"\u0416", -1, false, style);
    EXPECT_EQ(it->nextChar(), c.first);
  }
}

}  // namespace kvdbfontservicestest
