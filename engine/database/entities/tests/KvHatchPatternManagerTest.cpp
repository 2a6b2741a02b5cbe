#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "KvDbCoreModule.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvError.h"
#include "KvGeVector2d.h"
#include "KvFakeSystemServices.h"
#include "KvGiModule.h"
#include "KvHatchPatternFile.h"
#include "KvHatchPatternManager.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"

namespace kvhatchpatternmanagertest {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int32_t kUser = 0;
constexpr int32_t kPreDefined = 1;
constexpr int32_t kCustom = 2;

// Pattern files held in memory, opened through the system services by their full path.
class MemoryFiles : public KvFakeSystemServices {
 public:
  KvSmartPtr<KvStreamBuf> createFile(const KvString& name, uint32_t, uint32_t,
                                     uint32_t) override {
    const auto found = files.find(name.toAnsi());
    if (found == files.end()) return {};
    opened.push_back(found->first);
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    if (!found->second.empty())
      stream->writeBytes(found->second.data(), uint32_t(found->second.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    return stream;
  }
  std::map<std::string, std::string> files;
  std::vector<std::string> opened;
};

// Finds a file in the one folder "/patterns/" of the memory files.
class FolderHost : public KvTestHostAppServices {
 public:
  explicit FolderHost(MemoryFiles& files) : files_(files) {}
  KvString findFile(const KvString& name, const KvDbBaseDatabase* database,
                    int32_t hint) override {
    searched.push_back(name.toAnsi());
    EXPECT_EQ(hint, kvFindPatternFile);
    EXPECT_EQ(database, nullptr);
    const std::string path = "/patterns/" + std::string(name.toAnsi());
    return files_.files.count(path) ? KvString(path.c_str(), kvCodePageUtf8) : KvString();
  }
  void reportWarningText(const KvString& text) override { warnings.push_back(text.toAnsi()); }
  std::vector<std::string> searched;
  std::vector<std::string> warnings;

 private:
  MemoryFiles& files_;
};

struct Line {
  double degrees;
  double baseX, baseY, offsetX, offsetY;
  std::vector<double> dashes;
};

void expectLines(const KvArray<KvHatchPatternLine>& got, const std::vector<Line>& want) {
  ASSERT_EQ(got.length(), int32_t(want.size()));
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i));
    const KvHatchPatternLine& g = got[int32_t(i)];
    EXPECT_NEAR(g.angle, want[i].degrees * kPi / 180.0, 1e-12);
    EXPECT_DOUBLE_EQ(g.basePoint.x, want[i].baseX);
    EXPECT_DOUBLE_EQ(g.basePoint.y, want[i].baseY);
    EXPECT_DOUBLE_EQ(g.offset.x, want[i].offsetX);
    EXPECT_DOUBLE_EQ(g.offset.y, want[i].offsetY);
    ASSERT_EQ(g.dashes.length(), int32_t(want[i].dashes.size()));
    for (size_t d = 0; d < want[i].dashes.size(); ++d)
      EXPECT_DOUBLE_EQ(g.dashes[int32_t(d)], want[i].dashes[d]);
  }
}

std::vector<std::string> names(const KvArray<KvString>& list) {
  std::vector<std::string> out;
  for (const KvString& n : list)
    out.push_back(n.toAnsi());
  return out;
}

class HatchPatternManager : public ::testing::Test {
 protected:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
      {nullptr, nullptr},
  };
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&files));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get(), nullptr);
    manager = KvHatchPatternManager::cast(
        kvrxCreateObjectOfClass(KvString(u"KvHatchPatternManager"), KvString()).get());
    ASSERT_NE(manager.get(), nullptr);
    manager->setServices(&host);
  }
  void TearDown() override {
    manager = nullptr;
    kvrxDynamicLinker()->closeModule(KvString(kvdbEntitiesModuleName));
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  void addFile(const std::string& name, const std::string& text) {
    files.files["/patterns/" + name] = text;
  }
  KvArray<KvHatchPatternLine> load(int32_t type, const KvChar* name, int32_t measurement,
                                   KvResult expected = eOk) {
    KvArray<KvHatchPatternLine> lines;
    EXPECT_EQ(manager->loadPattern(type, KvString(name), measurement, lines), expected)
        << KvString(name).toAnsi();
    return lines;
  }

  MemoryFiles files;
  FolderHost host{files};
  KvHatchPatternManagerPtr manager;
};

// Without "acad.pat" and "acadiso.pat" the built-in tables serve, each read once.
TEST_F(HatchPatternManager, BuiltInTablesServeWithoutPatternFiles) {
  const struct {
    const KvChar* name;
    int32_t measurement;
    std::vector<Line> lines;
  } cases[] = {
      {u"ANSI31", 0, {{45, 0, 0, 0, 0.125, {}}}},
      {u"ANSI31", 1, {{45, 0, 0, 0, 3.175, {}}}},
      {u"SOLID", 0, {{45, 0, 0, 0, 0.125, {}}}},
      {u"SOLID", 1, {{45, 0, 0, 0, 0.125, {}}}},
      {u"ANGLE", 0, {{0, 0, 0, 0, 0.275, {0.2, -0.075}}, {90, 0, 0, 0, 0.275, {0.2, -0.075}}}},
      {u"ACAD_ISO02W100", 0, {{0, 0, 0, 0, 5, {12, -3}}}},
      {u"ACAD_ISO02W100", 1, {{0, 0, 0, 0, 5, {12, -3}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(KvString(c.name).toAnsi()) + " measurement " +
                 std::to_string(c.measurement));
    expectLines(load(kPreDefined, c.name, c.measurement), c.lines);
  }
  // Names the tables leave out are unknown; so is ANGLE in the metric table.
  load(kPreDefined, u"AR-CONC", 0, eHatchInvalidPatternName);
  load(kPreDefined, u"ANGLE", 1, eHatchInvalidPatternName);
  EXPECT_EQ(host.searched, (std::vector<std::string>{"acad.pat", "acadiso.pat"}));
}

TEST_F(HatchPatternManager, NamesAreFoundWithoutRegardToCase) {
  addFile("acad.pat", "*MixedCase, a pattern\n30, 0,0, 0,1\n");
  expectLines(load(kPreDefined, u"mixedcase", 0), {{30, 0, 0, 0, 1, {}}});
  expectLines(load(kPreDefined, u"MIXEDCASE", 0), {{30, 0, 0, 0, 1, {}}});
  // The imperial and metric entries of one name are apart: no acadiso.pat, the metric table.
  load(kPreDefined, u"mixedcase", 1, eHatchInvalidPatternName);
  KvArray<KvString> listed;
  ASSERT_EQ(manager->patternNames(kPreDefined, 0, listed), eOk);
  EXPECT_EQ(names(listed), (std::vector<std::string>{"MixedCase"}));
}

// The line rules of a pattern file, one pattern for each.
TEST_F(HatchPatternManager, PatternFileLinesFollowTheRules) {
  addFile("acad.pat",
          "; a comment line\n"
          "*CONT, five values: a continuous line ; and a comment\n"
          "45, 0,0, 0,0.125\n"
          "*DASHED\r\n"
          "0, 0,0, 0,0.275, 0.2,-0.075\r\n"
          "*FIRST,defined twice\n"
          "10, 1,2, 3,4\n"
          "*FIRST,the second definition is not taken\n"
          "20, 1,2, 3,4\n"
          "*ENDED\n"
          "0,0,0,0,1\n"
          "a line without a comma or a star is skipped\n"
          "90,0,0,0\n"
          "*AFTER\n"
          "15, 0,0, 1,1, 0.5, junk, 7\n"
          "*NOTNUMBERS\n"
          "x, 0,0, 1,1\n"
          "*STOP\n"
          "0,0,0,0\n"
          "5, 0,0, 1,1\n"
          "*NEVER\n"
          "0,0,0,0,1\n");
  const struct {
    const KvChar* name;
    std::vector<Line> lines;
  } cases[] = {
      {u"CONT", {{45, 0, 0, 0, 0.125, {}}}},
      {u"DASHED", {{0, 0, 0, 0, 0.275, {0.2, -0.075}}}},
      {u"FIRST", {{10, 1, 2, 3, 4, {}}}},
      {u"ENDED", {{0, 0, 0, 0, 1, {}}}},
      // Reading a line stops at the first field that is no number.
      {u"AFTER", {{15, 0, 0, 1, 1, {0.5}}}},
      {u"NOTNUMBERS", {}},
      {u"STOP", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    expectLines(load(kPreDefined, c.name, 0), c.lines);
  }
  // After a pattern ended a header must follow, else the file ends there.
  load(kPreDefined, u"NEVER", 0, eHatchInvalidPatternName);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].find("/patterns/acad.pat"), std::string::npos) << host.warnings[0];
  KvArray<KvString> listed;
  ASSERT_EQ(manager->patternNames(kPreDefined, 0, listed), eOk);
  EXPECT_EQ(names(listed), (std::vector<std::string>{"AFTER", "CONT", "DASHED", "ENDED", "FIRST",
                                                     "NOTNUMBERS", "STOP"}));
}

// A file that ends inside a pattern keeps the lines read so far; an appended custom pattern is
// kept under its bare name and served without any file.
TEST_F(HatchPatternManager, AFileEndingInAPatternAndAppendedCustomPatternsAreKept) {
  addFile("acad.pat", "*FIRST\n0,0,0,0,1\n*LAST\n0,0,0,0,1\n10, 0,0, 0,2");
  expectLines(load(kPreDefined, u"LAST", 0), {{0, 0, 0, 0, 1, {}}, {10, 0, 0, 0, 2, {}}});
  KvArray<KvHatchPatternLine> lines;
  KvHatchPatternLine line;
  line.offset = KvGeVector2d(0, 4);
  lines.pushBack(line);
  manager->appendPattern(kCustom, KvString(u"Added"), lines, 1);
  host.searched.clear();
  expectLines(load(kCustom, u"ADDED", 0), {{0, 0, 0, 0, 4, {}}});
  EXPECT_TRUE(host.searched.empty());
  KvArray<KvString> listed;
  ASSERT_EQ(manager->patternNames(kCustom, 0, listed), eOk);
  EXPECT_EQ(names(listed), (std::vector<std::string>{"Added"}));
}

TEST_F(HatchPatternManager, UserPatternsAreNotTheManagers) {
  KvArray<KvHatchPatternLine> lines;
  lines.pushBack(KvHatchPatternLine());
  EXPECT_EQ(manager->loadPattern(kUser, KvString(u"ANSI31"), 0, lines), eInvalidInput);
  EXPECT_EQ(lines.length(), 1);
  KvArray<KvString> listed;
  EXPECT_EQ(manager->patternNames(kUser, 0, listed), eInvalidInput);
  EXPECT_TRUE(host.searched.empty());
  EXPECT_THROW(manager->appendPattern(kUser, KvString(u"X"), lines, 0), KvError);
  EXPECT_EQ(manager->patternNames(kCustom, 0, listed), eOk);
  EXPECT_TRUE(listed.isEmpty());
}

TEST_F(HatchPatternManager, CustomPatternsComeFromTheirOwnFile) {
  addFile("mine.pat", "*MINE, my own\n60, 1,1, 0,2, 1,-1\n*OTHER\n0,0,0,0,3\n");
  expectLines(load(kCustom, u"mine", 0), {{60, 1, 1, 0, 2, {1, -1}}});
  // Read once: the second request is served from the cache.
  expectLines(load(kCustom, u"MINE", 1), {{60, 1, 1, 0, 2, {1, -1}}});
  EXPECT_EQ(files.opened.size(), 1u);
  load(kCustom, u"absent", 0, eFileNotFound);
  // A file without the wanted pattern.
  addFile("empty.pat", "*SOMETHINGELSE\n0,0,0,0,1\n");
  load(kCustom, u"empty", 0, eHatchInvalidPatternName);
  // A name is matched as it stands: "#" is no wildcard for a digit here.
  addFile("my#1.pat", "*MY11\n0,0,0,0,1\n*MY#1\n0,0,0,0,2\n");
  expectLines(load(kCustom, u"my#1", 0), {{0, 0, 0, 0, 2, {}}});
  KvArray<KvString> listed;
  ASSERT_EQ(manager->patternNames(kCustom, 0, listed), eOk);
  EXPECT_EQ(names(listed), (std::vector<std::string>{"MINE", "MY#1"}));
}

// A custom name comes from a drawing: only a plain file name is looked for.
TEST_F(HatchPatternManager, CustomNamesThatAreNoPlainFileNameAreNotLookedFor) {
  addFile("a..b.pat", "*A..B\n0,0,0,0,1\n");
  for (const KvChar* name : {u"../etc/secret", u"sub/mine", u"sub\\mine", u"..", u"",
                             u"a..b"}) {
    SCOPED_TRACE(KvString(name).toAnsi());
    load(kCustom, name, 0, eInvalidInput);
  }
  EXPECT_TRUE(host.searched.empty());
  EXPECT_TRUE(files.opened.empty());
}

TEST_F(HatchPatternManager, PredefinedNamesAreListedOnlyOnceTheirFileIsRead) {
  addFile("acadiso.pat", "*ISOONE\n0,0,0,0,5\n*ISOTWO\n0,0,0,0,6\n");
  KvArray<KvString> listed;
  ASSERT_EQ(manager->patternNames(kPreDefined, 1, listed), eOk);
  EXPECT_TRUE(listed.isEmpty());
  EXPECT_TRUE(host.searched.empty());
  load(kPreDefined, u"ISOTWO", 1);
  ASSERT_EQ(manager->patternNames(kPreDefined, 1, listed), eOk);
  EXPECT_EQ(names(listed), (std::vector<std::string>{"ISOONE", "ISOTWO"}));
  ASSERT_EQ(manager->patternNames(kPreDefined, 0, listed), eOk);
  EXPECT_TRUE(listed.isEmpty());
  // An appended pattern joins its list; an entry of that key keeps its lines.
  KvArray<KvHatchPatternLine> lines;
  lines.pushBack(KvHatchPatternLine());
  manager->appendPattern(kPreDefined, KvString(u"ISOTWO"), lines, 1);
  manager->appendPattern(kPreDefined, KvString(u"ADDED"), lines, 1);
  ASSERT_EQ(manager->patternNames(kPreDefined, 1, listed), eOk);
  EXPECT_EQ(names(listed), (std::vector<std::string>{"ADDED", "ISOONE", "ISOTWO"}));
  expectLines(load(kPreDefined, u"isotwo", 1), {{0, 0, 0, 0, 6, {}}});
  // Cleared, the file is read again on the next request.
  manager->clear();
  ASSERT_EQ(manager->patternNames(kPreDefined, 1, listed), eOk);
  EXPECT_TRUE(listed.isEmpty());
  load(kPreDefined, u"ADDED", 1, eHatchInvalidPatternName);
  EXPECT_EQ(files.opened.size(), 2u);
}

TEST_F(HatchPatternManager, OverlongLinesAndFilesAreNotRead) {
  addFile("acad.pat", "*SHORT\n0,0,0,0,1\n*LONG\n0,0,0,0,1" +
                          std::string(size_t(kvHatchPatternMaxLineLength), ' ') + "\n*LATER\n0,0,0,0,1\n");
  expectLines(load(kPreDefined, u"SHORT", 0), {{0, 0, 0, 0, 1, {}}});
  load(kPreDefined, u"LONG", 0);
  load(kPreDefined, u"LATER", 0, eHatchInvalidPatternName);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].find("too long"), std::string::npos);
  addFile("huge.pat", "*HUGE\n0,0,0,0,1\n" + std::string(size_t(kvHatchPatternMaxFileSize), ';'));
  load(kCustom, u"huge", 0, eHatchInvalidPatternName);
  EXPECT_EQ(host.warnings.size(), 2u);
}

TEST_F(HatchPatternManager, WithoutServicesNoFileIsSearched) {
  manager->setServices(nullptr);
  addFile("mine.pat", "*MINE\n0,0,0,0,1\n");
  load(kCustom, u"mine", 0, eFileNotFound);
  expectLines(load(kPreDefined, u"ANSI31", 0), {{45, 0, 0, 0, 0.125, {}}});
  EXPECT_TRUE(host.searched.empty());
}

TEST_F(HatchPatternManager, RegisteringTheClassTwiceRaises) {
  try {
    KvHatchPatternManager::registerClass();
    FAIL() << "registered twice";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eExtendedError);
  }
}

// --- the readers ---------------------------------------------------------------------------------

struct Read {
  std::vector<std::u16string> names;
  std::vector<KvArray<KvHatchPatternLine>> lines;
};

Read readText(const std::string& bytes, KvHatchPatternTextEnd expected) {
  Read read;
  EXPECT_EQ(kvReadHatchPatternText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                   [&](const KvString& name, const KvArray<KvHatchPatternLine>& l) {
                                     read.names.push_back(std::u16string(name.view()));
                                     read.lines.push_back(l);
                                   }),
            expected);
  return read;
}

std::string utf16(const std::u16string& text, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t c : text) {
    const char lo = char(c & 0xFF), hi = char(c >> 8);
    out += little ? std::string{lo, hi} : std::string{hi, lo};
  }
  return out;
}

std::string utf32(const std::u16string& text, bool little) {
  std::string out = little ? std::string("\xFF\xFE\0\0", 4) : std::string("\0\0\xFE\xFF", 4);
  for (char16_t c : text) {
    const std::string le{char(c & 0xFF), char(c >> 8), '\0', '\0'};
    out += little ? le : std::string(le.rbegin(), le.rend());
  }
  return out;
}

TEST(HatchPatternText, EveryEncodingReadsAlike) {
  const std::u16string text = u"*ÜBER, ok\r\n30, 1,2, 3,4, -0.5\r\n*ZWEI\n0,0,0,0,1\n";
  const std::string utf8 = "\xEF\xBB\xBF*\xC3\x9C" "BER, ok\r\n30, 1,2, 3,4, -0.5\r\n*ZWEI\n0,0,0,0,1\n";
  for (const std::string& bytes : {utf8, utf16(text, true), utf16(text, false), utf32(text, true),
                                   utf32(text, false)}) {
    const Read read = readText(bytes, KvHatchPatternTextEnd::kComplete);
    ASSERT_EQ(read.names.size(), 2u);
    EXPECT_EQ(read.names[0], u"ÜBER");
    expectLines(read.lines[0], {{30, 1, 2, 3, 4, {-0.5}}});
    EXPECT_EQ(read.names[1], u"ZWEI");
  }
  // A pattern cut short by the end of the text keeps its lines.
  const Read cut = readText("*CUT\n1,0,0,0,1\n2,0,0,0,1", KvHatchPatternTextEnd::kComplete);
  ASSERT_EQ(cut.lines.size(), 1u);
  EXPECT_EQ(cut.lines[0].length(), 2);
}

TEST(HatchPatternText, AFileOfOnlyAByteOrderMarkHoldsNoPattern) {
  // Exactly sized on the heap, so that a read past the mark is reported.
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{0xEF, 0xBB, 0xBF},
                                            std::vector<uint8_t>{0xFF, 0xFE},
                                            std::vector<uint8_t>{0xFF, 0xFE, 0, 0}}) {
    int patterns = 0;
    EXPECT_EQ(kvReadHatchPatternText(bytes.data(), bytes.size(),
                                     [&](const KvString&, const KvArray<KvHatchPatternLine>&) {
                                       ++patterns;
                                     }),
              KvHatchPatternTextEnd::kComplete);
    EXPECT_EQ(patterns, 0);
  }
}

// A table made by hand: two patterns, the second cut short.
TEST(HatchPatternTable, ReadsLittleEndianAndTakesNonFiniteValuesAsZero) {
  std::vector<uint8_t> body;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i)
      body.push_back(uint8_t(v >> (8 * i)));
  };
  auto f64bits = [&](uint64_t bits) {
    for (int i = 0; i < 8; ++i)
      body.push_back(uint8_t(bits >> (8 * i)));
  };
  auto f64 = [&](double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    f64bits(bits);
  };
  u32(2);
  body.push_back(3);
  body.insert(body.end(), {'O', 'N', 'E'});
  u32(1);
  f64(kPi / 2);
  f64bits(0x7FF0000000000000ull);  // infinity
  f64bits(0x7FF8000000000000ull);  // not a number
  f64bits(0x0000000000000001ull);  // subnormal
  f64(-2.5);
  u32(1);
  f64(0.25);
  body.push_back(3);
  body.insert(body.end(), {'T', 'W', 'O'});
  u32(1000);  // more lines than the bytes hold
  std::vector<uint8_t> table;
  const uint32_t size = uint32_t(body.size());
  for (int i = 0; i < 4; ++i)
    table.push_back(uint8_t(size >> (8 * i)));
  table.insert(table.end(), body.begin(), body.end());
  std::vector<std::u16string> read;
  KvArray<KvHatchPatternLine> first;
  const bool whole = kvReadHatchPatternTable(
      table.data(), table.size(), [&](const KvString& name, const KvArray<KvHatchPatternLine>& l) {
        read.push_back(std::u16string(name.view()));
        if (read.size() == 1) first = l;
      });
  EXPECT_FALSE(whole);
  EXPECT_EQ(read, std::vector<std::u16string>{u"ONE"});
  expectLines(first, {{90, 0, 0, 0, -2.5, {0.25}}});
  // A size field larger than what follows is no table.
  table[0] = 0xFF;
  read.clear();
  EXPECT_FALSE(kvReadHatchPatternTable(table.data(), table.size(),
                                       [&](const KvString& n, const KvArray<KvHatchPatternLine>&) {
                                         read.push_back(std::u16string(n.view()));
                                       }));
  EXPECT_TRUE(read.empty());
}

TEST(HatchPatternTable, BuiltInTablesAreWholeTables) {
  for (const bool metric : {false, true}) {
    const std::vector<uint8_t>& table = kvBuiltinHatchPatternTable(metric);
    std::vector<std::u16string> read;
    EXPECT_TRUE(kvReadHatchPatternTable(table.data(), table.size(),
                                        [&](const KvString& n, const KvArray<KvHatchPatternLine>&) {
                                          read.push_back(std::u16string(n.view()));
                                        }));
    const std::vector<std::u16string> want =
        metric ? std::vector<std::u16string>{u"SOLID", u"ANSI31", u"ACAD_ISO02W100"}
               : std::vector<std::u16string>{u"SOLID", u"ANGLE", u"ANSI31", u"ACAD_ISO02W100"};
    EXPECT_EQ(read, want);
  }
}

}  // namespace

}  // namespace kvhatchpatternmanagertest
