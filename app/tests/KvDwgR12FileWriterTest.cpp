// Release 12 DWG files written by the program: every kind the format holds comes back group by
// group (the Release 12 DXF text of the drawing before the write and after the read is the
// oracle), the file has the layout of its format, the same drawing gives the same bytes, and an
// entity the format cannot take is left out, named, while the rest is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "KvCmColor.h"
#include "KvDb2dPolyline.h"
#include "KvDbAbstractViewTableRecord.h"
#include "KvDbArrowheads.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbEngineTest.h"
#include "KvDbHandle.h"
#include "KvDbHostAppProgressMeter.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbPolyline.h"
#include "KvDbRawHeader.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbText.h"
#include "KvDbTextImpl.h"
#include "KvDbVXTable.h"
#include "KvDbViewport.h"
#include "KvDwgCrc.h"
#include "KvDwgFileTestSupport.h"
#include "KvDwgR12FileLoader.h"
#include "KvDwgR12FileWriter.h"
#include "KvDwgR12Format.h"
#include "KvDwgR12TestFile.h"
#include "KvIndependentReader.h"
#include "KvqCorpusSupport.h"
#include "KvqProgramRun.h"

namespace kvdwgr12filewritertest {

namespace fmt = KvDwgR12Format;

namespace {

using namespace kvdwgfiletest;

// The host's meter as a save drives it: what it shows, its limit and its return.
class RecordingMeter : public KvDbHostAppProgressMeter {
 public:
  void start(const KvString& text) override {
    log.push_back(std::string("start ") + text.toAnsi());
  }
  void stop() override { log.push_back("stop"); }
  void meterProgress() override {}
  void setLimit(int32_t max) override { limit = max; }
  std::vector<std::string> log;
  int32_t limit = -1;
};

class CountingHost : public KvTestHostAppServices {
 public:
  void reportObjectWarning(KvResult code, KvDbObjectId id) override {
    if (code != eStringTooLong) return KvTestHostAppServices::reportObjectWarning(code, id);
    ++cut;
    cutRecords.push_back(id);
  }
  std::vector<KvDbObjectId> cutRecords;
  KvDbHostAppProgressMeter* progressMeter() override { return &meter; }
  void releaseProgressMeter(KvDbHostAppProgressMeter*) override { meter.log.push_back("released"); }
  RecordingMeter meter;
  // The files are read back as they hold their records: 2D polylines are not made lightweight.
  CountingHost() { assignPLINETYPE(0); }
  void reportWarningCode(KvResult code) override {
    if (code == eStringTooLong) ++cut;
  }
  void reportWarningText(const KvString& text) override {
    ++texts;
    said += std::string(text.toAnsi()) + "\n";
  }
  int cut = 0;
  int texts = 0;
  std::string said;
};

// A drawing with every kind Release 12 holds, as Release 12 DXF: "code value" groups separated
// by "|", one record a line.
constexpr const char* kEveryKind =
    "0 SECTION|2 HEADER|9 $ACADVER|1 AC1009|9 $HANDLING|70 1|9 $HANDSEED|5 400|9 $CLAYER|"
    "8 WALLS|9 $CELTYPE|6 DASHED|9 $UCSNAME|2 TILTED|9 $MENU|1 ACADMENUWITHALONGNAME|"
    "9 $TDCREATE|40 2451545.25\n"
    "0 ENDSEC\n"
    "0 SECTION|2 TABLES\n"
    "0 TABLE|2 LTYPE|70 2\n"
    "0 LTYPE|2 CONTINUOUS|70 0|3 Solid line|72 65|73 0|40 0.0\n"
    "0 LTYPE|2 DASHED|70 0|3 __ __|72 65|73 2|40 0.75|49 0.5|49 -0.25\n"
    "0 ENDTAB\n"
    "0 TABLE|2 LAYER|70 2\n"
    "0 LAYER|2 0|70 0|62 7|6 CONTINUOUS\n"
    "0 LAYER|2 WALLS|70 0|62 -1|6 DASHED\n"
    "0 ENDTAB\n"
    "0 TABLE|2 STYLE|70 2\n"
    "0 STYLE|2 STANDARD|70 0|40 0.0|41 1.0|50 0.0|71 0|42 0.2|3 txt|4 \n"
    "0 STYLE|2 NOTES|70 0|40 0.0|41 0.75|50 15.0|71 2|42 0.3|3 romans.shx|4 \n"
    "0 ENDTAB\n"
    "0 TABLE|2 VIEW|70 1\n"
    "0 VIEW|2 FRONT|70 0|40 10.0|10 5.0|20 6.0|41 20.0|11 0.0|21 0.0|31 1.0|12 1.0|22 2.0|"
    "32 3.0|42 50.0|43 0.0|44 0.0|50 0.0\n"
    "0 ENDTAB\n"
    "0 TABLE|2 UCS|70 1\n"
    "0 UCS|2 TILTED|70 0|10 1.0|20 2.0|30 3.0|11 0.0|21 1.0|31 0.0|12 -1.0|22 0.0|32 0.0\n"
    "0 ENDTAB\n"
    "0 TABLE|2 APPID|70 2\n"
    "0 APPID|2 ACAD|70 0\n"
    "0 APPID|2 QM_APP|70 0\n"
    "0 ENDTAB\n"
    "0 TABLE|2 DIMSTYLE|70 1\n"
    "0 DIMSTYLE|2 STANDARD|70 0|40 1.0|41 0.18|42 0.0625|43 0.38|44 0.18|140 0.18|141 0.09|"
    "147 0.09\n"
    "0 ENDTAB\n"
    "0 ENDSEC\n"
    "0 SECTION|2 BLOCKS\n"
    "0 BLOCK|8 0|2 DOOR|70 2|10 1.0|20 2.0|30 0.0|3 DOOR\n"
    "0 LINE|5 101|8 0|10 0.0|20 0.0|30 0.0|11 0.9|21 0.0|31 0.0\n"
    "0 ATTDEF|5 102|8 0|10 0.1|20 0.2|30 0.0|40 0.25|1 D1|3 Door number?|2 NUMBER|70 0|50 30.0|"
    "7 NOTES\n"
    "0 ENDBLK|5 103|8 0\n"
    "0 ENDSEC\n"
    "0 SECTION|2 ENTITIES\n"
    "0 LINE|5 110|8 WALLS|6 DASHED|62 3|39 0.5|10 1.5|20 -2.25|30 0.125|11 10.0|21 20.0|31 30.0\n"
    "0 POINT|5 111|8 0|10 7.0|20 8.0|30 9.0|50 45.0\n"
    "0 CIRCLE|5 112|8 0|62 6|10 4.0|20 5.0|30 1.5|40 2.25\n"
    "0 ARC|5 113|8 0|39 0.25|10 -1.0|20 3.0|30 0.0|40 1.75|50 30.0|51 200.0|210 0.0|220 0.6|"
    "230 0.8\n"
    "0 TEXT|5 114|8 0|10 1.0|20 1.0|30 0.5|40 0.3|1 Hello R12|50 10.0|41 0.8|51 5.0|7 NOTES|"
    "72 1|11 3.0|21 1.0|31 0.5\n"
    "0 SOLID|5 115|8 0|10 0.0|20 0.0|30 2.0|11 1.0|21 0.0|31 2.0|12 0.0|22 1.0|32 2.0|13 1.0|"
    "23 1.0|33 2.0\n"
    "0 TRACE|5 116|8 0|10 0.0|20 0.0|30 0.0|11 1.0|21 0.0|31 0.0|12 0.0|22 1.0|32 0.0|13 1.0|"
    "23 1.0|33 0.0\n"
    "0 3DFACE|5 117|8 0|10 0.0|20 0.0|30 0.0|11 1.0|21 0.0|31 1.0|12 1.0|22 1.0|32 2.0|13 0.0|"
    "23 1.0|33 3.0|70 5\n"
    "0 INSERT|5 118|8 0|66 1|2 DOOR|10 3.0|20 3.0|30 0.0|41 2.0|42 1.5|50 43.0\n"
    "0 ATTRIB|5 119|8 0|10 3.1|20 3.2|30 0.0|40 0.25|1 101|2 NUMBER|70 0|50 30.0|7 NOTES\n"
    "0 SEQEND|5 11A|8 0\n"
    "0 POLYLINE|5 120|8 0|66 1|10 0.0|20 0.0|30 2.0|70 1|40 0.1|41 0.2\n"
    "0 VERTEX|5 121|8 0|10 0.0|20 0.0|30 2.0|42 0.5\n"
    "0 VERTEX|5 122|8 0|10 4.0|20 0.0|30 2.0|40 0.3|41 0.4\n"
    "0 VERTEX|5 123|8 0|10 4.0|20 3.0|30 2.0\n"
    "0 SEQEND|5 124|8 0\n"
    "0 POLYLINE|5 130|8 0|66 1|10 0.0|20 0.0|30 0.0|70 8\n"
    "0 VERTEX|5 131|8 0|10 0.0|20 0.0|30 1.0|70 32\n"
    "0 VERTEX|5 132|8 0|10 4.0|20 5.0|30 6.0|70 32\n"
    "0 SEQEND|5 133|8 0\n"
    "0 POLYLINE|5 140|8 0|66 1|10 0.0|20 0.0|30 0.0|70 64|71 3|72 1\n"
    "0 VERTEX|5 141|8 0|10 0.0|20 0.0|30 0.0|70 192\n"
    "0 VERTEX|5 142|8 0|10 1.0|20 0.0|30 0.0|70 192\n"
    "0 VERTEX|5 143|8 0|10 0.0|20 1.0|30 1.0|70 192\n"
    "0 VERTEX|5 144|8 0|10 0.0|20 0.0|30 0.0|70 128|71 1|72 2|73 -3\n"
    "0 SEQEND|5 145|8 0\n"
    "0 POLYLINE|5 150|8 0|66 1|10 0.0|20 0.0|30 0.0|70 16|71 2|72 2\n"
    "0 VERTEX|5 151|8 0|10 0.0|20 0.0|30 0.0|70 64\n"
    "0 VERTEX|5 152|8 0|10 1.0|20 0.0|30 1.0|70 64\n"
    "0 VERTEX|5 153|8 0|10 0.0|20 1.0|30 2.0|70 64\n"
    "0 VERTEX|5 154|8 0|10 1.0|20 1.0|30 3.0|70 64\n"
    "0 SEQEND|5 155|8 0\n"
    "0 DIMENSION|5 160|8 0|2 *D1|10 5.0|20 3.0|30 0.0|11 2.5|21 3.2|31 0.0|70 0|1 <>|13 0.0|"
    "23 0.0|33 0.0|14 5.0|24 0.0|34 0.0|50 0.0\n"
    "0 LINE|5 170|8 0|10 0.0|20 0.0|30 0.0|11 1.0|21 1.0|31 0.0|1001 QM_APP|1000 note|1002 {|"
    "1070 7|1071 70000|1040 2.5|1041 3.5|1042 4.5|1010 1.0|1020 2.0|1030 3.0|1011 4.0|1021 5.0|"
    "1031 6.0|1003 WALLS|1005 110|1004 0A0B0C|1002 }\n"
    "0 CIRCLE|5 171|8 0|67 1|10 1.0|20 1.0|30 0.0|40 0.5\n"
    "0 VIEWPORT|5 180|8 0|67 1|10 5.0|20 4.0|30 0.0|40 10.0|41 8.0|68 1|69 1\n"
    "0 VIEWPORT|5 181|8 0|67 1|10 2.0|20 2.0|30 0.0|40 3.0|41 2.0|68 0|69 2\n"
    "0 ENDSEC\n"
    "0 EOF\n";

// DXF text of the compact form.
std::string dxfOf(const std::string& compact, const std::string& insertBeforeEntitiesEnd = "") {
  std::string text = compact;
  if (!insertBeforeEntitiesEnd.empty()) {
    const size_t at = text.rfind("0 ENDSEC");
    text.insert(at, insertBeforeEntitiesEnd);
  }
  std::string dxf;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t start = 0;
    while (start <= line.size()) {
      size_t end = line.find('|', start);
      if (end == std::string::npos) end = line.size();
      const std::string group = line.substr(start, end - start);
      const size_t space = group.find(' ');
      dxf += group.substr(0, space) + "\n" + group.substr(space + 1) + "\n";
      start = end + 1;
    }
  }
  return dxf;
}

struct Group {
  int code;
  std::string value;
};

std::vector<Group> groupsOf(const std::string& dxf) {
  std::vector<Group> groups;
  std::istringstream lines(dxf);
  std::string code, value;
  while (std::getline(lines, code) && std::getline(lines, value)) {
    if (!value.empty() && value.back() == '\r') value.pop_back();
    groups.push_back({std::atoi(code.c_str()), value});
  }
  return groups;
}

bool sameValue(const std::string& a, const std::string& b) {
  if (a == b) return true;
  char* endA = nullptr;
  char* endB = nullptr;
  const double x = std::strtod(a.c_str(), &endA);
  const double y = std::strtod(b.c_str(), &endB);
  if (*endA || *endB || a.empty() || b.empty()) return false;
  return std::fabs(x - y) <= 1e-9 + 1e-12 * std::fabs(x);
}

// The groups a Release 12 DWG write and read cannot keep apart from the drawing's content: the
// save's own dates and handle seed, and the handles the reader gives the block begin and end
// records.
std::vector<Group> comparable(const std::vector<Group>& groups) {
  std::vector<Group> kept;
  std::string record, variable;
  for (size_t i = 0; i < groups.size(); ++i) {
    const Group& g = groups[i];
    if (g.code == 0) record = g.value;
    if (g.code == 9) variable = g.value;
    if (g.code == 0) variable.clear();
    if (g.code != 9 && (variable == "$TDUPDATE" || variable == "$TDINDWG" ||
                        variable == "$TDUSRTIMER" || variable == "$HANDSEED"))
      continue;
    if (g.code == 5 && (record == "BLOCK" || record == "ENDBLK")) continue;
    kept.push_back(g);
  }
  return kept;
}

void expectSameGroups(const std::string& before, const std::string& after) {
  const std::vector<Group> a = comparable(groupsOf(before));
  const std::vector<Group> b = comparable(groupsOf(after));
  ASSERT_GT(a.size(), 100u);
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i].code == b[i].code && sameValue(a[i].value, b[i].value)) continue;
    std::string context;
    for (size_t k = i > 12 ? i - 12 : 0; k <= i; ++k)
      context += std::to_string(a[k].code) + " " + a[k].value + "\n";
    FAIL() << "group " << i << ": " << a[i].code << " " << a[i].value << " became " << b[i].code
           << " " << b[i].value << " after\n" << context;
  }
  EXPECT_EQ(a.size(), b.size());
}

uint16_t le16(const std::string& b, size_t at) {
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

class KvDwgR12Writer : public KvDbEngineTest<CountingHost> {
 protected:
  KvSmartPtr<KvDbDatabase> load(const std::string& bytes, const char16_t* name,
                                std::string* error = nullptr) {
    KvSmartPtr<KvDbDatabase> loaded = newDatabase();
    const auto stream = namedStream(bytes, name);
    try {
      loaded->loadFromStream(stream.get(), false, nullptr, KvString(), false);
    } catch (const KvError& e) {
      if (error) *error = e.fullText().toAnsi();
      ADD_FAILURE() << "the load failed: " << e.fullText().toAnsi();
      return KvSmartPtr<KvDbDatabase>();
    }
    return loaded;
  }

  // fileType 0 DWG, 1 ASCII DXF.
  std::string save(KvDbDatabase* drawing, int32_t fileType) {
    const auto stream = namedStream(std::string(), fileType ? u"saved.dxf" : u"saved.dwg");
    try {
      drawing->saveToStream(stream.get(), fileType, KvDb::kDwgAC1009, false, 16);
    } catch (const KvError& e) {
      ADD_FAILURE() << "the save failed: " << e.fullText().toAnsi();
      return std::string();
    }
    return contentOf(stream.get());
  }

  // The Release 12 DXF text of a drawing, and of the same drawing after a Release 12 DWG write
  // and read. Each save gets a drawing of its own: a viewport's save leaves its MVIEW data behind
  // in the drawing, so a second save of one drawing would not show the writer alone.
  template <class Make>
  void expectRoundTrip(Make&& make) {
    const KvSmartPtr<KvDbDatabase> first = make();
    const KvSmartPtr<KvDbDatabase> second = make();
    ASSERT_TRUE(first && second);
    const std::string before = save(first.get(), 1);
    const std::string dwg = save(second.get(), 0);
    ASSERT_EQ(dwg.substr(0, 6), "AC1009");
    const KvSmartPtr<KvDbDatabase> loaded = load(dwg, u"round trip.dwg");
    ASSERT_TRUE(loaded);
    expectSameGroups(before, save(loaded.get(), 1));
  }

  KvSmartPtr<KvDbDatabase> everyKind(const std::string& extra = "") {
    return load(dxfOf(kEveryKind, extra), u"every kind.dxf");
  }
};

}  // namespace

TEST_F(KvDwgR12Writer, EveryRelease12KindComesBackGroupByGroup) {
  expectRoundTrip([&] { return everyKind(); });
}

TEST_F(KvDwgR12Writer, TheSampleDrawingComesBackGroupByGroup) {
  expectRoundTrip([&] {
    KvSmartPtr<KvDbDatabase> drawing = newDatabase();
    drawing->createDefaultObjects(0);
    makeSampleDrawing(drawing.get());
    return drawing;
  });
}

TEST_F(KvDwgR12Writer, LongExtendedDataTextsAreCutToWholeCharacters) {
  // The text of the line's long 1000 item as Release 12 DXF writes it, from the drawing as loaded
  // or after a Release 12 DWG write and read.
  auto textOf = [&](const char* codePage, const std::string& text, bool throughDwg) {
    std::string drawing = kEveryKind;
    drawing.insert(drawing.find("9 $HANDLING"),
                   std::string("9 $DWGCODEPAGE|3 ") + codePage + "|");
    KvSmartPtr<KvDbDatabase> loaded =
        load(dxfOf(drawing, "0 LINE|5 180|8 0|10 0.0|20 0.0|30 0.0|11 1.0|21 0.0|31 0.0|"
                            "1001 QM_APP|1000 " + text + "\n"),
             u"long text.dxf");
    if (loaded && throughDwg) loaded = load(save(loaded.get(), 0), u"long text.dwg");
    if (!loaded) return std::string("(not loaded)");
    const std::vector<Group> groups = groupsOf(save(loaded.get(), 1));
    // The drawing's other 1000 items are short texts of other letters.
    for (const Group& g : groups)
      if (g.code == 1000 && g.value.compare(0, 10, std::string(10, 'x')) == 0) return g.value;
    return std::string("(no text)");
  };
  const std::string a = "\\U+3042", chinese = "\\U+4E2D";
  const struct {
    const char* what;
    const char* codePage;
    std::string text;
    std::string kept;
  } cases[] = {
      {"300 single bytes", "ANSI_1252", std::string(300, 'x'), std::string(255, 'x')},
      {"double-byte character across byte 255", "ANSI_932", std::string(254, 'x') + a,
       std::string(254, 'x')},
      {"double-byte character ending at byte 255", "ANSI_932", std::string(253, 'x') + a + a,
       std::string(253, 'x') + a},
      {"escape across byte 255", "ANSI_1252", std::string(250, 'x') + chinese,
       std::string(250, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string written = textOf(c.codePage, c.text, true);
    EXPECT_EQ(written.substr(0, 250), std::string(250, 'x'));
    EXPECT_EQ(written, textOf(c.codePage, c.kept, false));
  }
}

TEST_F(KvDwgR12Writer, TheSameDrawingGivesTheSameBytesWriteAfterWrite) {
  const KvSmartPtr<KvDbDatabase> drawing = everyKind();
  ASSERT_TRUE(drawing);
  // One writer for both files: nothing of the first may reach the second.
  const KvSmartPtr<KvDwgR12FileWriter> writer = KvDwgR12FileWriter::createInstance();
  std::string files[2];
  for (std::string& bytes : files) {
    const auto stream = namedStream(std::string(), u"saved.dwg");
    writer->setVersion(KvDb::kDwgAC1009, 0);
    writer->setStreamAndPreview(stream.get(), nullptr);
    writer->writeFile(drawing.get());
    bytes = contentOf(stream.get());
  }
  ASSERT_GT(files[0].size(), size_t(fmt::kHeaderSize));
  EXPECT_EQ(files[0], files[1]);
}

// Every header field the writer fills from a variable, each variable given a value other than its
// default, read back from the field's own offset and width; the fields the writer fills with
// constants, the settings the application holds and the view's centre height are checked too.
TEST_F(KvDwgR12Writer, EveryHeaderFieldIsWrittenAtItsOwnOffset) {
  const KvSmartPtr<KvDbDatabase> drawing = everyKind();
  ASSERT_TRUE(drawing);
  KvDbHeaderVariables& h = kvdbRawHeader(drawing.get());
  enum Width { kI8, kI16, kReal };
  const struct {
    const char* name;
    size_t offset;
    Width width;
    double value;
    std::function<void(KvDbHeaderVariables&, double)> set;
  } rows[] = {
      {"INSBASE x", 0x05E, kReal, 2.5, [](auto& v, double x) { v.vars.INSBASE.x = x; }},
      {"INSBASE z", 0x06E, kReal, 3.5, [](auto& v, double x) { v.vars.INSBASE.z = x; }},
      {"PLINEGEN", 0x076, kI16, 1, [](auto& v, double x) { v.vars.PLINEGEN = x != 0; }},
      {"LIMMIN y", 0x0B0, kReal, 0.75, [](auto& v, double x) { v.vars.LIMMIN.y = x; }},
      {"LIMMAX x", 0x0B8, kReal, 24.0, [](auto& v, double x) { v.vars.LIMMAX.x = x; }},
      {"ORTHOMODE", 0x128, kI16, 1, [](auto& v, double x) { v.vars.ORTHOMODE = x != 0; }},
      {"REGENMODE", 0x12A, kI16, 0, [](auto& v, double x) { v.vars.REGENMODE = x != 0; }},
      {"FILLMODE", 0x12C, kI16, 0, [](auto& v, double x) { v.vars.FILLMODE = x != 0; }},
      {"QTEXTMODE", 0x12E, kI16, 1, [](auto& v, double x) { v.vars.QTEXTMODE = x != 0; }},
      {"LTSCALE", 0x132, kReal, 2.5, [](auto& v, double x) { v.vars.LTSCALE = x; }},
      {"TEXTSIZE", 0x13A, kReal, 0.75, [](auto& v, double x) { v.vars.TEXTSIZE = x; }},
      {"TRACEWID", 0x142, kReal, 0.125, [](auto& v, double x) { v.vars.TRACEWID = x; }},
      {"PSLTSCALE", 0x156, kI8, 0, [](auto& v, double x) { v.vars.PSLTSCALE = x != 0; }},
      {"TREEDEPTH", 0x158, kI16, 2000, [](auto& v, double x) { v.vars.TREEDEPTH = int16_t(x); }},
      {"LUNITS", 0x164, kI16, 4, [](auto& v, double x) { v.vars.LUNITS = int16_t(x); }},
      {"LUPREC", 0x166, kI16, 6, [](auto& v, double x) { v.vars.LUPREC = int16_t(x); }},
      {"SKETCHINC", 0x17A, kReal, 0.25, [](auto& v, double x) { v.vars.SKETCHINC = x; }},
      {"FILLETRAD", 0x182, kReal, 1.5, [](auto& v, double x) { v.vars.FILLETRAD = x; }},
      {"AUNITS", 0x18A, kI16, 3, [](auto& v, double x) { v.vars.AUNITS = int16_t(x); }},
      {"AUPREC", 0x18C, kI16, 2, [](auto& v, double x) { v.vars.AUPREC = int16_t(x); }},
      {"ATTMODE", 0x192, kI16, 2, [](auto& v, double x) { v.vars.ATTMODE = int16_t(x); }},
      {"DIMSCALE", 0x1A3, kReal, 2.5, [](auto& v, double x) { v.dim.dimscale = x; }},
      {"DIMTSZ", 0x1EB, kReal, 0.1875, [](auto& v, double x) { v.dim.dimtsz = x; }},
      {"DIMSE2", 0x1F8, kI8, 1, [](auto& v, double x) { v.dim.dimse2 = x != 0; }},
      {"DIMTAD", 0x1F9, kI8, 2, [](auto& v, double x) { v.dim.dimtad = int16_t(x); }},
      {"LIMCHECK", 0x1FA, kI16, 1, [](auto& v, double x) { v.vars.LIMCHECK = x != 0; }},
      {"ELEVATION", 0x229, kReal, 1.25, [](auto& v, double x) { v.vars.ELEVATION = x; }},
      {"THICKNESS", 0x231, kReal, 0.5, [](auto& v, double x) { v.vars.THICKNESS = x; }},
      {"DIMZIN", 0x2E5, kI8, 3, [](auto& v, double x) { v.dim.dimzin = int16_t(x); }},
      {"DIMRND", 0x2E6, kReal, 0.25, [](auto& v, double x) { v.dim.dimrnd = x; }},
      {"DIMDLE", 0x2EE, kReal, 0.375, [](auto& v, double x) { v.dim.dimdle = x; }},
      {"CECOLOR", 0x31B, kI16, 3, [](auto& v, double x) { v.vars.CECOLOR.setIndexColor(int16_t(x)); }},
      {"USRTIMER", 0x33F, kI16, 0, [](auto& v, double x) { v.vars.USRTIMER = x != 0; }},
      {"SKPOLY", 0x343, kI16, 1, [](auto& v, double x) { v.vars.SKPOLY = x != 0; }},
      {"ANGBASE", 0x353, kReal, 0.5, [](auto& v, double x) { v.vars.ANGBASE = x; }},
      {"ANGDIR", 0x35B, kI16, 1, [](auto& v, double x) { v.vars.ANGDIR = x != 0; }},
      {"PDMODE", 0x35D, kI16, 3, [](auto& v, double x) { v.vars.PDMODE = int16_t(x); }},
      {"PDSIZE", 0x35F, kReal, 0.25, [](auto& v, double x) { v.vars.PDSIZE = x; }},
      {"PLINEWID", 0x367, kReal, 0.125, [](auto& v, double x) { v.vars.PLINEWID = x; }},
      {"USERI1", 0x36F, kI16, 11, [](auto& v, double x) { v.vars.USERI1 = int16_t(x); }},
      {"USERI5", 0x377, kI16, 15, [](auto& v, double x) { v.vars.USERI5 = int16_t(x); }},
      {"USERR1", 0x379, kReal, 1.5, [](auto& v, double x) { v.vars.USERR1 = x; }},
      {"USERR5", 0x399, kReal, 5.5, [](auto& v, double x) { v.vars.USERR5 = x; }},
      {"DIMALT", 0x3A1, kI8, 1, [](auto& v, double x) { v.dim.dimalt = x != 0; }},
      {"DIMALTD", 0x3A2, kI8, 3, [](auto& v, double x) { v.dim.dimaltd = int16_t(x); }},
      {"DIMASO", 0x3A3, kI8, 0, [](auto& v, double x) { v.vars.DIMASO = x != 0; }},
      {"DIMSHO", 0x3A4, kI8, 0, [](auto& v, double x) { v.vars.DIMSHO = uint8_t(x); }},
      {"DIMALTF", 0x3C5, kReal, 2.5, [](auto& v, double x) { v.dim.dimaltf = x; }},
      {"DIMLFAC", 0x3CD, kReal, 0.5, [](auto& v, double x) { v.dim.dimlfac = x; }},
      {"SPLINESEGS", 0x3D5, kI16, 12, [](auto& v, double x) { v.vars.SPLINESEGS = int16_t(x); }},
      {"SPLFRAME", 0x3D7, kI16, 1, [](auto& v, double x) { v.vars.SPLFRAME = x != 0; }},
      {"CHAMFERA", 0x3DD, kReal, 0.25, [](auto& v, double x) { v.vars.CHAMFERA = x; }},
      {"CHAMFERB", 0x3E5, kReal, 0.75, [](auto& v, double x) { v.vars.CHAMFERB = x; }},
      {"MIRRTEXT", 0x3ED, kI16, 0, [](auto& v, double x) { v.vars.MIRRTEXT = x != 0; }},
      {"UCSORG z", 0x40B, kReal, 1.5, [](auto& v, double x) { v.vars.UCSORG.z = x; }},
      {"DIMTOFL", 0x47D, kI8, 1, [](auto& v, double x) { v.dim.dimtofl = x != 0; }},
      {"DIMSOXD", 0x4C2, kI8, 1, [](auto& v, double x) { v.dim.dimsoxd = x != 0; }},
      {"DIMTVP", 0x4C3, kReal, 0.5, [](auto& v, double x) { v.dim.dimtvp = x; }},
      {"SURFU", 0x4F6, kI16, 10, [](auto& v, double x) { v.vars.SURFU = int16_t(x); }},
      {"SURFTAB2", 0x4FE, kI16, 13, [](auto& v, double x) { v.vars.SURFTAB2 = int16_t(x); }},
      {"SPLINETYPE", 0x50C, kI16, 5, [](auto& v, double x) { v.vars.SPLINETYPE = int16_t(x); }},
      {"DIMCLRT", 0x535, kI16, 4, [](auto& v, double x) { v.dim.dimclrt.setIndexColor(int16_t(x)); }},
      {"SHADEDGE", 0x537, kI16, 1, [](auto& v, double x) { v.vars.SHADEDGE = int16_t(x); }},
      {"SHADEDIF", 0x539, kI16, 50, [](auto& v, double x) { v.vars.SHADEDIF = int16_t(x); }},
      {"UNITMODE", 0x53B, kI16, 1, [](auto& v, double x) { v.vars.UNITMODE = int16_t(x); }},
      {"fourth unnamed real", 0x557, kReal, 4.5, [](auto& v, double x) { v.dwg.reservedReal4 = x; }},
      {"DIMTFAC", 0x5DF, kReal, 0.75, [](auto& v, double x) { v.dim.dimtfac = x; }},
      {"PUCSORG x", 0x5E7, kReal, 3.5, [](auto& v, double x) { v.vars.PUCSORG.x = x; }},
      {"PLIMCHECK", 0x633, kI16, 1, [](auto& v, double x) { v.vars.PLIMCHECK = x != 0; }},
      {"PLIMMAX x", 0x677, kReal, 36.0, [](auto& v, double x) { v.vars.PLIMMAX.x = x; }},
      {"PINSBASE z", 0x697, kReal, 1.75, [](auto& v, double x) { v.vars.PINSBASE.z = x; }},
      {"MAXACTVP", 0x6A9, kI16, 32, [](auto& v, double x) { v.vars.MAXACTVP = int16_t(x); }},
      {"DIMGAP", 0x6AB, kReal, 0.125, [](auto& v, double x) { v.dim.dimgap = x; }},
      {"PELEVATION", 0x6B3, kReal, 0.5, [](auto& v, double x) { v.vars.PELEVATION = x; }},
      {"VISRETAIN", 0x6BB, kI16, 0, [](auto& v, double x) { v.vars.VISRETAIN = x != 0; }},
  };
  for (const auto& row : rows) row.set(h, row.value);
  host.assignDRAGMODE(1);
  host.assignOSMODE(37);
  host.assignBLIPMODE(true);
  host.assignCOORDS(2);
  host.assignATTREQ(false);
  host.assignATTDIA(true);
  const std::string file = save(drawing.get(), 0);
  ASSERT_GT(file.size(), size_t(fmt::kHeaderSize));
  const auto at = [&](size_t offset, Width width) {
    if (width == kI8) return double(int8_t(file[offset]));
    if (width == kI16) return double(int16_t(le16(file, offset)));
    double value;
    std::memcpy(&value, file.data() + offset, sizeof value);
    return value;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(at(row.offset, row.width), row.value);
  }
  // The application's settings.
  const struct {
    const char* name;
    size_t offset;
    int value;
  } settings[] = {{"DRAGMODE", 0x130, 1}, {"OSMODE", 0x190, 37}, {"BLIPMODE", 0x2E3, 1},
                  {"COORDS", 0x319, 2},   {"ATTREQ", 0x3D9, 0},  {"ATTDIA", 0x3DB, 1}};
  for (const auto& s : settings) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(int16_t(le16(file, s.offset)), s.value);
  }
  // The fields of fixed content: offset, length and bytes.
  const std::string zeros(146, '\0');
  const struct {
    size_t offset;
    std::string bytes;
  } fixed[] = {
      {0x0D8, zeros.substr(0, 8)},         // the view centre's height
      {0x14C, "\x0F" + zeros.substr(0, 9)}, {0x157, zeros.substr(0, 1)},
      {0x15A, zeros.substr(0, 10)},        {0x168, zeros.substr(0, 2 + 16)},
      {0x251, zeros},                      {0x315, zeros.substr(0, 4)},
      {0x345, zeros.substr(0, 14)},        {0x47B, zeros.substr(0, 2)},
      {0x49E, zeros.substr(0, 1)},         {0x4BF, zeros.substr(0, 1)},
      {0x4CB, zeros.substr(0, 33)},        {0x4EC, std::string("\x01\x00", 2)},
      {0x50A, zeros.substr(0, 2)},         {0x51C, zeros.substr(0, 2)},
      {0x51E, std::string("\x05\x00\x01\x00", 4)}, {0x52E, zeros.substr(0, 3)},
      {0x53D, zeros.substr(0, 2)},
  };
  for (const auto& f : fixed) {
    SCOPED_TRACE(f.offset);
    EXPECT_EQ(file.substr(f.offset, f.bytes.size()), f.bytes);
  }
}

TEST_F(KvDwgR12Writer, TheFileHasTheLayoutOfItsFormat) {
  const KvSmartPtr<KvDbDatabase> drawing = everyKind();
  ASSERT_TRUE(drawing);
  const std::string file = save(drawing.get(), 0);
  ASSERT_GT(file.size(), size_t(fmt::kHeaderSize));
  EXPECT_EQ(kvdbCrc16(0, file.data(), fmt::kHeaderCrcOffset) ^ fmt::kHeaderCrcXor,
            le16(file, fmt::kHeaderCrcOffset));
  const uint32_t entitiesStart = le32(file, 20), entitiesEnd = le32(file, 24);
  ASSERT_EQ(entitiesStart, fmt::kHeaderSize + 16);
  EXPECT_EQ(file.compare(fmt::kHeaderSize, 16, reinterpret_cast<const char*>(fmt::kEntitySectionBegin), 16), 0);
  EXPECT_EQ(file.compare(entitiesEnd, 32, reinterpret_cast<const char*>(fmt::kEntitySectionEnd), 32), 0);
  // Every record checks, and the records are the fixture's entities by kind.
  std::map<int, int> kinds;
  for (size_t at = entitiesStart; at < entitiesEnd;) {
    const uint16_t length = le16(file, at + 2);
    ASSERT_GE(length, 8u);
    EXPECT_EQ(kvdbCrc16(fmt::kEntityCrcSeed, file.data() + at, length), 0) << at;
    ++kinds[uint8_t(file[at])];
    at += length;
  }
  const std::map<int, int> expected = {
      {fmt::kLine, 2},     {fmt::kPoint, 1},       {fmt::kCircle, 2},     {fmt::kText, 1},
      {fmt::kArc, 1},      {fmt::kTrace, 1},       {fmt::kSolid, 1},      {fmt::kInsert, 1},
      {fmt::kAttrib, 1},   {fmt::kSequenceEnd, 5}, {fmt::kPolyline, 4},   {fmt::kVertex, 13},
      {fmt::kFace3d, 1},   {fmt::kDimension, 1},   {fmt::kViewport, 2}};
  EXPECT_EQ(kinds, expected);
  // The tables: each behind its sentinel, each record with its check value, 320 bytes of
  // sentinels and the records in all.
  const size_t descriptorAt[fmt::kTableCount] = {44, 74, 54, 64, 84, 0x3EF, 0x500, 0x512, 0x522, 0x69F};
  size_t area = 0;
  for (int kind = 1; kind <= fmt::kTableCount; ++kind) {
    SCOPED_TRACE(kind);
    const size_t d = descriptorAt[kind - 1];
    const size_t size = le16(file, d), count = le32(file, d + 2), address = le32(file, d + 6);
    EXPECT_EQ(int(size), fmt::kTableRecordSizes[kind - 1]);
    EXPECT_EQ(file.compare(address - 32, 32, reinterpret_cast<const char*>(fmt::kTableSentinels[kind - 1]), 32), 0);
    for (size_t i = 0; i < count; ++i) {
      const size_t at = address + i * size;
      EXPECT_EQ(kvdbCrc16(0, file.data() + at, size - 2) ^ fmt::kTableCheckXors[kind - 1],
                le16(file, at + size - 2));
    }
    area += 32 + size * count;
  }
  EXPECT_EQ(area, 320 + 45 * 1 + 191 * 2 + 41 * 2 + 198 * 2 + 153 * 1 + 109 * 1 + 253 * 1 + 37 * 2 + 324 * 1 + 43 * 2);
  // The viewport records point at their viewport entities; the one that is on says so.
  const size_t vx = le32(file, 0x69F + 6);
  for (int i = 0; i < 2; ++i) {
    const size_t record = vx + size_t(i) * 43;
    EXPECT_EQ(uint8_t(file[record]), i == 0 ? 1 : 0);
    EXPECT_EQ(uint8_t(file[le32(file, record + 35)]), fmt::kViewport);
  }
  // References of the header by record index: WALLS, DASHED and TILTED are second, second and
  // first of their tables; the menu name runs on into its extension field.
  EXPECT_EQ(le16(file, 0x14A), 1);
  EXPECT_EQ(le16(file, 0x31D), 1);
  EXPECT_EQ(le16(file, 0x510), 0);
  EXPECT_EQ(file.substr(0x194, 15), "ACADMENUWITHALO");
  EXPECT_EQ(file.substr(0x1FC, 7), std::string("NGNAME\0", 7));
  EXPECT_EQ(host.cut, 1);
  // The second header: behind the blocks, its check value, the tables in kind order.
  const std::string begin(reinterpret_cast<const char*>(fmt::kSecondHeaderBegin), 64);
  const size_t second = file.find(begin);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(second, size_t(le32(file, 28)) + (le32(file, 32) & fmt::kAddressMask));
  const size_t block = second + 64;
  EXPECT_EQ(le16(file, block), 16);
  EXPECT_EQ(le16(file, block + 2), 138);
  EXPECT_EQ(le16(file, block + 30), 10);
  // Both copies of the handle seed are 64-bit little-endian behind a handles-present 1: the
  // header's at 0x4EE and the second header's.
  const auto le64 = [&](size_t at) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | uint8_t(file[at + size_t(i)]);
    return value;
  };
  EXPECT_EQ(le16(file, 0x4EC), 1u);
  EXPECT_EQ(le16(file, block + 20), 1u);
  EXPECT_GT(le64(block + 22), 1u);
  EXPECT_LT(le64(block + 22), 0x10000u);
  EXPECT_EQ(le64(0x4EE), le64(block + 22));
  const int numbers[fmt::kTableCount] = {1, 5, 2, 3, 6, 7, 8, 9, 10, 11};
  for (int i = 0; i < fmt::kTableCount; ++i) EXPECT_EQ(le16(file, block + 32 + 10 * i), numbers[i]);
  // Its copies of the locators and the table descriptors agree with the header's; the extras
  // and the reserved field point into the second header itself.
  for (const size_t at : {size_t(4), size_t(8), size_t(12)})
    EXPECT_EQ(le32(file, block + at), le32(file, 20 + (at - 4))) << at;
  EXPECT_EQ(size_t(le32(file, block + 16)), second + 32);
  for (int kind = 1; kind <= fmt::kTableCount; ++kind) {
    SCOPED_TRACE(kind);
    const size_t entry = block + 32 + 10 * size_t(kind - 1), d = descriptorAt[kind - 1];
    EXPECT_EQ(le16(file, entry + 2), le16(file, d));
    EXPECT_EQ(le16(file, entry + 4), le32(file, d + 2) & 0xFFFF);
    EXPECT_EQ(le32(file, entry + 6), le32(file, d + 6));
  }
  EXPECT_EQ(size_t(le32(file, block + 132)), second + 48);
  EXPECT_EQ(kvdbCrc16(0, file.data() + block, 136) ^ fmt::kSecondHeaderCrcXor, le16(file, block + 136));
  EXPECT_EQ(file.compare(block + 138, 16, reinterpret_cast<const char*>(fmt::kSecondHeaderEnd), 16), 0);
  EXPECT_EQ(file.size(), block + 138 + 16);
}

namespace {

// One entity record of a written file, its common part taken apart.
struct EntityRecord {
  size_t at = 0;
  uint8_t kind = 0;
  uint8_t flags = 0;
  uint16_t opts = 0;
  uint8_t extra = 0;
  double elevation = 0.0;
  bool paperWord = false;
  size_t xdataSize = 0;
  std::string xdata;
  int color = -1;     // -1: none
  int linetype = -1;  // -1: none
  double thickness = 0.0;
  std::string handle;  // the count byte and the handle's bytes
  std::string body;
};

double f64(const std::string& b, size_t at) {
  double v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

std::vector<EntityRecord> entityRecords(const std::string& file, size_t from, size_t to) {
  std::vector<EntityRecord> records;
  for (size_t at = from; at < to;) {
    EntityRecord r;
    r.at = at;
    r.kind = uint8_t(file[at]);
    r.flags = uint8_t(file[at + 1]);
    const size_t length = le16(file, at + 2);
    if (length < 8 || at + length > to) {
      ADD_FAILURE() << "a record of " << length << " bytes at " << at;
      break;
    }
    size_t p = at + 6;  // kind, flags, length, layer
    r.opts = le16(file, p);
    p += 2;
    if (r.flags & fmt::kHasExtraFlags) r.extra = uint8_t(file[p++]);
    if (r.extra & fmt::kHasXData) {
      r.xdataSize = le16(file, p);
      r.xdata = file.substr(p + 2, r.xdataSize);
      p += 2 + r.xdataSize;
    }
    if (r.flags & fmt::kHasColor) r.color = uint8_t(file[p++]);
    if (r.flags & fmt::kHasLinetype) {
      r.linetype = le16(file, p);
      p += 2;
    }
    const bool pointsCarryZ = r.kind == fmt::kLine || r.kind == fmt::kPoint ||
                              r.kind == fmt::kLine3d || r.kind == fmt::kFace3d;
    if ((r.flags & fmt::kHasElevation) && !pointsCarryZ) {
      r.elevation = f64(file, p);
      p += 8;
    }
    if (r.flags & fmt::kHasThickness) {
      r.thickness = f64(file, p);
      p += 8;
    }
    if (r.flags & fmt::kHasHandle) {
      const size_t n = uint8_t(file[p]);
      r.handle = file.substr(p, n + 1);
      p += n + 1;
    }
    if (r.extra & fmt::kHasPaperSpaceWord) {
      r.paperWord = le16(file, p) == 1;
      p += 2;
    }
    r.body = file.substr(p, at + length - 2 - p);
    records.push_back(r);
    at += length;
  }
  return records;
}

// The bytes a record body is expected to hold.
class Body {
 public:
  Body& d(double v) {
    char b[8];
    std::memcpy(b, &v, 8);
    bytes_.append(b, 8);
    return *this;
  }
  Body& s16(int v) {
    bytes_ += char(v & 0xFF);
    bytes_ += char((v >> 8) & 0xFF);
    return *this;
  }
  Body& s32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_ += char((v >> (8 * i)) & 0xFF);
    return *this;
  }
  Body& u8(int v) {
    bytes_ += char(v);
    return *this;
  }
  Body& text(const std::string& t) {
    s16(int(t.size()));
    bytes_ += t;
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

std::string hexOf(const std::string& bytes) {
  std::string out;
  char b[4];
  for (const char c : bytes) {
    std::snprintf(b, sizeof b, "%02X ", unsigned(uint8_t(c)));
    out += b;
  }
  return out;
}

// The handle field of a handle given in hexadecimal: its byte count and bytes.
std::string handleField(uint64_t handle) {
  std::string bytes;
  for (uint64_t h = handle; h; h >>= 8) bytes.insert(bytes.begin(), char(h & 0xFF));
  return char(bytes.size()) + bytes;
}

}  // namespace

// Each kind's record as its layout gives it: the flags the body and the common part set, the
// option word, and the body byte by byte, for entities of every Release 12 kind with and
// without their optional fields.
TEST_F(KvDwgR12Writer, EachKindWritesTheRecordItsLayoutGives) {
  const double halfTurn = std::acos(-1.0) / 2;
  const struct {
    const char* what;
    std::string entity;  // compact form with the handle given
    uint64_t handle;
    uint8_t kind;
    uint8_t flags;
    uint16_t opts;
    std::string body;
    double elevation;
  } cases[] = {
      {"line at z 0, ByLayer: four reals, points without z",
       "0 LINE|5 1F3|8 0|10 0.0|20 0.0|30 0.0|11 1.0|21 1.0|31 0.0", 0x1F3, fmt::kLine, 0x24, 0,
       Body().d(0).d(0).d(1).d(1).bytes(), 0.0},
      {"line with a z: six reals", "0 LINE|5 201|8 0|10 0.0|20 0.0|30 0.0|11 1.0|21 1.0|31 5.0",
       0x201, fmt::kLine, 0x20, 0, Body().d(0).d(0).d(0).d(1).d(1).d(5).bytes(), 0.0},
      {"line at z 2 keeps its z values",
       "0 LINE|5 202|8 0|10 0.0|20 0.0|30 2.0|11 1.0|21 1.0|31 2.0", 0x202, fmt::kLine, 0x20, 0,
       Body().d(0).d(0).d(2).d(1).d(1).d(2).bytes(), 0.0},
      {"circle under normal (0,0,-1) at (1,2,3): plane centre and elevation",
       "0 CIRCLE|5 203|8 0|10 -1.0|20 2.0|30 -3.0|40 0.5|210 0.0|220 0.0|230 -1.0", 0x203,
       fmt::kCircle, 0x24, 0x01, Body().d(-1).d(2).d(0.5).d(0).d(0).d(-1).bytes(), -3.0},
      {"text of defaults: only the style bit",
       "0 TEXT|5 204|8 0|10 1.0|20 2.0|30 0.0|40 0.5|1 abc", 0x204, fmt::kText, 0x20, 0x08,
       Body().d(1).d(2).d(0.5).text("abc").u8(0).bytes(), 0.0},
      {"text mirrored both ways: generation flags 6",
       "0 TEXT|5 205|8 0|10 1.0|20 2.0|30 0.0|40 0.5|1 abc|71 6", 0x205, fmt::kText, 0x20,
       0x08 | 0x10, Body().d(1).d(2).d(0.5).text("abc").u8(0).u8(6).bytes(), 0.0},
      {"attribute definition without field length: style bit 0x10",
       "0 ATTDEF|5 206|8 0|10 0.0|20 0.0|30 0.0|40 1.0|1 d|3 p|2 T|70 0", 0x206, fmt::kAttDef,
       0x20, 0x10, Body().d(0).d(0).d(1).text("d").text("p").text("T").u8(0).u8(0).bytes(), 0.0},
      {"plain block reference: block position and two reals",
       "0 INSERT|5 207|8 0|2 DOOR|10 3.0|20 4.0|30 0.0", 0x207, fmt::kInsert, 0x20, 0,
       Body().s16(0).d(3).d(4).bytes(), 0.0},
      {"block reference with a rotation", "0 INSERT|5 208|8 0|2 DOOR|10 3.0|20 4.0|30 0.0|50 90",
       0x208, fmt::kInsert, 0x20, 0x04, Body().s16(0).d(3).d(4).d(halfTurn).bytes(), 0.0},
      {"multiple insert of 2 by 3, row spacing only",
       "0 INSERT|5 209|8 0|2 DOOR|10 3.0|20 4.0|30 0.0|70 2|71 3|45 5.0", 0x209, fmt::kInsert,
       0x20, 0x10 | 0x20 | 0x80, Body().s16(0).d(3).d(4).s16(2).s16(3).d(5).bytes(), 0.0},
      {"block reference whose only option is its normal",
       "0 INSERT|5 20A|8 0|2 DOOR|10 -3.0|20 4.0|30 0.0|210 0.0|220 0.0|230 -1.0", 0x20A,
       fmt::kInsert, 0x20, 0x100, Body().s16(0).d(-3).d(4).d(0).d(0).d(-1).bytes(), 0.0},
      {"3D face with one z: twelve reals and the invisible edges",
       "0 3DFACE|5 20B|8 0|10 0.0|20 0.0|30 0.0|11 1.0|21 0.0|31 0.0|12 1.0|22 1.0|32 1.0|"
       "13 0.0|23 1.0|33 0.0|70 5",
       0x20B, fmt::kFace3d, 0x20, 0x01,
       Body().d(0).d(0).d(0).d(1).d(0).d(0).d(1).d(1).d(1).d(0).d(1).d(0).s16(5).bytes(), 0.0},
      {"flat 3D face: eight reals",
       "0 3DFACE|5 20C|8 0|10 0.0|20 0.0|30 0.0|11 1.0|21 0.0|31 0.0|12 1.0|22 1.0|32 0.0|"
       "13 0.0|23 1.0|33 0.0",
       0x20C, fmt::kFace3d, 0x24, 0, Body().d(0).d(0).d(1).d(0).d(1).d(1).d(0).d(1).bytes(), 0.0},
      {"line in paper space: the paper space word",
       "0 LINE|5 20D|8 0|67 1|10 0.0|20 0.0|30 0.0|11 1.0|21 1.0|31 0.0", 0x20D, fmt::kLine,
       0x64, 0, Body().d(0).d(0).d(1).d(1).bytes(), 0.0},
      {"point with an x-axis angle", "0 POINT|5 20E|8 0|10 1.0|20 2.0|30 3.0|50 90", 0x20E,
       fmt::kPoint, 0x20, 0x02, Body().d(1).d(2).d(3).d(halfTurn).bytes(), 0.0},
      {"rotated dimension without a block, with an angle: no block, type byte, the angle",
       "0 DIMENSION|5 20F|8 0|2 *D1|10 5.0|20 3.0|30 0.0|11 2.5|21 3.2|31 0.0|70 0|13 1.0|"
       "23 0.0|33 0.0|14 5.0|24 0.0|34 0.0|50 90",
       0x20F, fmt::kDimension, 0x20, 0x02 | 0x08 | 0x10 | 0x100 | 0x8000,
       Body().s16(-1).d(5).d(3).d(0).d(2.5).d(3.2).u8(0x20).d(1).d(0).d(0).d(5).d(0).d(0)
           .d(halfTurn).s16(0).bytes(), 0.0},
  };
  std::string extra;
  for (const auto& c : cases) extra += c.entity + "\n";
  extra +=
      "0 POLYLINE|5 230|8 0|66 1|10 0.0|20 0.0|30 0.0|70 0\n"
      "0 VERTEX|5 231|8 0|10 1.0|20 1.0|30 0.0\n"
      "0 SEQEND|5 232|8 0\n"
      "0 POLYLINE|5 240|8 0|66 1|10 0.0|20 0.0|30 0.0|70 64|71 3|72 1\n"
      "0 VERTEX|5 241|8 0|10 0.0|20 0.0|30 0.0|70 192\n"
      "0 VERTEX|5 242|8 0|10 1.0|20 0.0|30 0.0|70 192\n"
      "0 VERTEX|5 243|8 0|10 0.0|20 1.0|30 1.0|70 192\n"
      "0 VERTEX|5 244|8 0|10 0.0|20 0.0|30 0.0|70 128|71 1|72 2|73 -3\n"
      "0 SEQEND|5 245|8 0\n";
  const KvSmartPtr<KvDbDatabase> drawing = everyKind(extra);
  ASSERT_TRUE(drawing);
  const std::string file = save(drawing.get(), 0);
  ASSERT_GT(file.size(), size_t(fmt::kHeaderSize));
  const std::vector<EntityRecord> records = entityRecords(file, le32(file, 20), le32(file, 24));
  auto byHandle = [&](uint64_t handle) -> const EntityRecord* {
    for (const EntityRecord& r : records)
      if (r.handle == handleField(handle)) return &r;
    return nullptr;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const EntityRecord* r = byHandle(c.handle);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, c.kind);
    EXPECT_EQ(r->flags, c.flags);
    EXPECT_EQ(r->opts, c.opts);
    EXPECT_EQ(hexOf(r->body), hexOf(c.body));
    EXPECT_EQ(r->elevation, c.elevation);
    EXPECT_EQ(r->paperWord, (c.flags & fmt::kHasExtraFlags) != 0);
  }
  // Handle 0x1F3 is its count and two bytes.
  EXPECT_EQ(hexOf(byHandle(0x1F3)->handle), "02 01 F3 ");
  // A 2D polyline of flags 0 and no widths has an empty body; its sequence end holds where the
  // polyline's record starts.
  const EntityRecord* polyline = byHandle(0x230);
  ASSERT_TRUE(polyline);
  EXPECT_EQ(polyline->opts, 0);
  EXPECT_EQ(polyline->body, "");
  EXPECT_EQ(hexOf(byHandle(0x232)->body), hexOf(Body().s32(uint32_t(polyline->at)).bytes()));
  // A polyface mesh: its flag byte and counts; a face record with indices (1, 2, -3, 0): no
  // position, flag byte 0x80, three indices.
  const EntityRecord* mesh = byHandle(0x240);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->opts, 0x01 | 0x10 | 0x20);
  EXPECT_EQ(hexOf(mesh->body), hexOf(Body().u8(64).s16(3).s16(1).bytes()));
  const EntityRecord* face = byHandle(0x244);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->opts, 0x4000 | 0x08 | 0x20 | 0x40 | 0x80);
  EXPECT_EQ(hexOf(face->body), hexOf(Body().u8(0x80).s16(1).s16(2).s16(-3).bytes()));
  const EntityRecord* meshVertex = byHandle(0x243);
  ASSERT_TRUE(meshVertex);
  EXPECT_EQ(meshVertex->opts, 0x08);
  EXPECT_EQ(hexOf(meshVertex->body), hexOf(Body().d(0).d(1).u8(192).bytes()));
  EXPECT_EQ(meshVertex->elevation, 1.0);
  // Inside block definitions no record is marked as paper space.
  const size_t blocks = le32(file, 28);
  for (const EntityRecord& r :
       entityRecords(file, blocks, blocks + (le32(file, 32) & fmt::kAddressMask)))
    EXPECT_FALSE(r.extra & fmt::kHasPaperSpaceWord) << int(r.kind);
}

// Every optional field of each kind's body, under its option bit and in the order its layout
// gives, and the fields the common part holds: entities with all their optional values set, one
// row a record; a sequence member is found by its handle like any record.
TEST_F(KvDwgR12Writer, EveryOptionalFieldIsWrittenUnderItsOwnOptionBit) {
  const auto rad = [](double degrees) { return degrees * (std::acos(-1.0) / 180.0); };
  const struct {
    const char* what;
    uint64_t handle;
    uint8_t kind;
    uint8_t flags;
    uint16_t opts;
    std::string body;
    double elevation;
  } cases[] = {
      {"line with a normal", 0x300, fmt::kLine, 0x24, 0x01,
       Body().d(0).d(0).d(1).d(1).d(0).d(0).d(-1).bytes(), 0.0},
      {"point with a normal and an x-axis angle", 0x301, fmt::kPoint, 0x20, 0x01 | 0x02,
       Body().d(1).d(2).d(3).d(0).d(0).d(-1).d(rad(90)).bytes(), 0.0},
      {"arc with a normal: plane centre, radius, angles", 0x302, fmt::kArc, 0x24, 0x01,
       Body().d(1).d(2).d(1.5).d(rad(90)).d(0).d(0).d(0).d(-1).bytes(), 3.0},
      {"solid with a normal: plane corners, elevation from corner 4", 0x303, fmt::kSolid, 0x2C,
       0x01, Body().d(0).d(0).d(1).d(0).d(0).d(1).d(1).d(1).d(0).d(0).d(-1).bytes(), 4.0},
      {"trace: four corners", 0x304, fmt::kTrace, 0x20, 0,
       Body().d(0).d(0).d(2).d(0).d(0).d(2).d(2).d(2).bytes(), 0.0},
      {"text with every field of its tail", 0x305, fmt::kText, 0x24, 0x1FF,
       Body().d(1).d(2).d(0.3).text("abc").d(rad(90)).d(0.8).d(rad(15)).u8(1).u8(4).u8(2)
           .d(3).d(4).d(0).d(0).d(-1).u8(1).bytes(),
       0.5},
      {"attribute definition with a field length and its tail from bit 0x02", 0x306,
       fmt::kAttDef, 0x20, 0x01 | 0x02 | 0x04 | 0x10 | 0x40 | 0x80 | 0x200,
       Body().d(0).d(0).d(1).text("d").text("p").text("T").u8(2).u8(5).d(rad(90)).d(0.5).u8(1)
           .u8(1).d(2).d(3).u8(2).bytes(),
       0.0},
      {"insert with attributes: flag 0x80", 0x307, fmt::kInsert, 0xA0, 0,
       Body().s16(0).d(0).d(0).bytes(), 0.0},
      {"attribute: no prompt, a field length and a style", 0x308, fmt::kAttrib, 0x20,
       0x01 | 0x10, Body().d(1).d(2).d(0.25).text("v").text("NUMBER").u8(1).u8(12).u8(1).bytes(),
       0.0},
      {"multiple insert with every field", 0x30A, fmt::kInsert, 0x20, 0x1FF,
       Body().s16(0).d(3).d(4).d(2).d(3).d(rad(90)).d(4).s16(2).s16(3).d(1.5).d(2.5).d(0).d(0)
           .d(-1).bytes(),
       0.0},
      {"2D polyline with every field", 0x310, fmt::kPolyline, 0x2C, 0x01 | 0x02 | 0x04 | 0x08 | 0x100,
       Body().u8(5).d(0.1).d(0.2).d(0).d(0).d(-1).s16(5).bytes(), 1.5},
      {"2D vertex with every field", 0x311, fmt::kVertex, 0x24, 0x1F,
       Body().d(1).d(2).d(0.3).d(0.4).d(0.5).u8(2).d(rad(45)).bytes(), 1.5},
      {"3D polyline: its flags with 0x08 and its fit type", 0x320, fmt::kPolyline, 0x20, 0x101,
       Body().u8(12).s16(6).bytes(), 0.0},
      {"polygon mesh: counts, densities and fit type", 0x330, fmt::kPolyline, 0x20,
       0x01 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100,
       Body().u8(20).s16(2).s16(2).s16(6).s16(7).s16(8).bytes(), 0.0},
      {"polygon mesh vertex: position and flag byte", 0x331, fmt::kVertex, 0x20, 0x08,
       Body().d(0).d(0).u8(64).bytes(), 0.0},
      {"aligned dimension: clone point, text, points 13 and 14, oblique, tail", 0x340,
       fmt::kDimension, 0x24, 0x0001 | 0x0002 | 0x0004 | 0x0008 | 0x0010 | 0x0200 | 0x0400 |
                                  0x2000 | 0x8000,
       Body().s16(-1).d(5).d(3).d(0.5).d(2.5).d(3.2).d(1).d(1).u8(0x01).text("abc").d(1).d(0)
           .d(0.5).d(5).d(0).d(0.5).d(rad(30)).d(rad(45)).d(rad(10)).s16(0).bytes(),
       0.5},
      {"two-line angular dimension: points 13 to 15 with z, 16 without", 0x341, fmt::kDimension,
       0x20, 0x0002 | 0x0008 | 0x0010 | 0x0020 | 0x0040 | 0x8000,
       Body().s16(-1).d(5).d(5).d(0).d(3).d(3).u8(0x02).d(1).d(0).d(0).d(2).d(0).d(0).d(0).d(1)
           .d(0).d(0).d(2).s16(0).bytes(),
       0.0},
      {"diametric dimension: point 15 and the leader length", 0x342, fmt::kDimension, 0x20,
       0x0002 | 0x0020 | 0x0080 | 0x8000,
       Body().s16(-1).d(2).d(0).d(0).d(1).d(1).u8(0x03).d(-2).d(0).d(0).d(0.75).s16(0).bytes(),
       0.0},
      {"radial dimension with a normal, its point 15 at the origin: no point 15", 0x343,
       fmt::kDimension, 0x20, 0x0002 | 0x0080 | 0x4000 | 0x8000,
       Body().s16(-1).d(2).d(0).d(0).d(1).d(1).u8(0x04).d(0.5).d(0).d(0).d(-1).s16(0).bytes(),
       0.0},
      {"three-point angular dimension: points 13 to 15, no 16", 0x344, fmt::kDimension, 0x20,
       0x0002 | 0x0008 | 0x0010 | 0x0020 | 0x8000,
       Body().s16(-1).d(5).d(5).d(0).d(3).d(3).u8(0x05).d(1).d(0).d(0).d(0).d(1).d(0).d(0.5).d(0.5)
           .d(0).s16(0).bytes(),
       0.0},
      {"shape with every field", 0x360, fmt::kShape, 0x24, 0x01 | 0x04 | 0x08 | 0x10,
       Body().d(1).d(2).d(2).u8(0).d(rad(90)).u8(0).d(0.5).d(rad(15)).d(0).d(0).d(-1).bytes(),
       0.5},
      {"paper space viewport: centre, width, height, number", 0x180, fmt::kViewport, 0x60, 0,
       Body().d(5).d(4).d(0).d(10).d(8).s16(1).bytes(), 0.0},
      {"ordinate dimension: points 13 and 14", 0x345, fmt::kDimension, 0x20,
       0x0002 | 0x0008 | 0x0010 | 0x8000,
       Body().s16(-1).d(1).d(1).d(0).d(4).d(2).u8(0x46).d(2).d(2).d(0).d(4).d(2).d(0).s16(0)
           .bytes(),
       0.0},
  };
  const std::string extra =
      "0 LINE|5 300|8 0|10 0.0|20 0.0|30 0.0|11 1.0|21 1.0|31 0.0|210 0.0|220 0.0|230 -1.0\n"
      "0 POINT|5 301|8 0|10 1.0|20 2.0|30 3.0|210 0.0|220 0.0|230 -1.0|50 90\n"
      "0 ARC|5 302|8 0|10 1.0|20 2.0|30 3.0|40 1.5|50 90|51 0|210 0.0|220 0.0|230 -1.0\n"
      "0 SOLID|5 303|8 0|39 2.0|10 0.0|20 0.0|30 4.0|11 1.0|21 0.0|31 4.0|12 0.0|22 1.0|32 4.0|"
      "13 1.0|23 1.0|33 4.0|210 0.0|220 0.0|230 -1.0\n"
      "0 TRACE|5 304|8 0|10 0.0|20 0.0|30 0.0|11 2.0|21 0.0|31 0.0|12 0.0|22 2.0|32 0.0|13 2.0|"
      "23 2.0|33 0.0\n"
      "0 TEXT|5 305|8 0|10 1.0|20 2.0|30 0.5|40 0.3|1 abc|50 90|41 0.8|51 15|7 NOTES|71 4|72 2|"
      "11 3.0|21 4.0|31 0.5|210 0.0|220 0.0|230 -1.0|73 1\n"
      "0 ATTDEF|5 306|8 0|10 0.0|20 0.0|30 0.0|40 1.0|1 d|3 p|2 T|70 2|73 5|50 90|41 0.5|"
      "7 NOTES|72 1|11 2.0|21 3.0|31 0.0|74 2\n"
      "0 INSERT|5 307|8 0|66 1|2 DOOR|10 0.0|20 0.0|30 0.0\n"
      "0 ATTRIB|5 308|8 0|10 1.0|20 2.0|30 0.0|40 0.25|1 v|2 NUMBER|70 1|73 12|7 NOTES\n"
      "0 SEQEND|5 309|8 0\n"
      "0 INSERT|5 30A|8 0|2 DOOR|10 3.0|20 4.0|30 0.0|41 2.0|42 3.0|50 90|43 4.0|70 2|71 3|"
      "44 1.5|45 2.5|210 0.0|220 0.0|230 -1.0\n"
      "0 POLYLINE|5 310|8 0|66 1|39 0.5|10 0.0|20 0.0|30 1.5|70 5|40 0.1|41 0.2|75 5|210 0.0|"
      "220 0.0|230 -1.0\n"
      "0 VERTEX|5 311|8 0|10 1.0|20 2.0|30 1.5|40 0.3|41 0.4|42 0.5|70 2|50 45\n"
      "0 VERTEX|5 312|8 0|10 3.0|20 2.0|30 1.5\n"
      "0 SEQEND|5 313|8 0\n"
      "0 POLYLINE|5 320|8 0|66 1|10 0.0|20 0.0|30 0.0|70 12|75 6\n"
      "0 VERTEX|5 321|8 0|10 0.0|20 0.0|30 0.0|70 32\n"
      "0 VERTEX|5 322|8 0|10 1.0|20 1.0|30 1.0|70 32\n"
      "0 SEQEND|5 323|8 0\n"
      "0 POLYLINE|5 330|8 0|66 1|10 0.0|20 0.0|30 0.0|70 20|71 2|72 2|73 6|74 7|75 8\n"
      "0 VERTEX|5 331|8 0|10 0.0|20 0.0|30 0.0|70 64\n"
      "0 VERTEX|5 332|8 0|10 1.0|20 0.0|30 0.0|70 64\n"
      "0 VERTEX|5 333|8 0|10 0.0|20 1.0|30 0.0|70 64\n"
      "0 VERTEX|5 334|8 0|10 1.0|20 1.0|30 0.0|70 64\n"
      "0 SEQEND|5 335|8 0\n"
      "0 DIMENSION|5 340|8 0|10 5.0|20 3.0|30 0.5|11 2.5|21 3.2|31 0.5|12 1.0|22 1.0|32 0.5|"
      "70 1|1 abc|13 1.0|23 0.0|33 0.5|14 5.0|24 0.0|34 0.5|52 30|53 45|51 10|3 STANDARD\n"
      "0 DIMENSION|5 341|8 0|10 5.0|20 5.0|30 0.0|11 3.0|21 3.0|31 0.0|70 2|13 1.0|23 0.0|"
      "33 0.0|14 2.0|24 0.0|34 0.0|15 0.0|25 1.0|35 0.0|16 0.0|26 2.0|36 0.0|3 STANDARD\n"
      "0 DIMENSION|5 342|8 0|10 2.0|20 0.0|30 0.0|11 1.0|21 1.0|31 0.0|70 3|15 -2.0|25 0.0|"
      "35 0.0|40 0.75|3 STANDARD\n"
      "0 DIMENSION|5 343|8 0|10 2.0|20 0.0|30 0.0|11 1.0|21 1.0|31 0.0|70 4|15 0.0|25 0.0|"
      "35 0.0|40 0.5|210 0.0|220 0.0|230 -1.0|3 STANDARD\n"
      "0 DIMENSION|5 344|8 0|10 5.0|20 5.0|30 0.0|11 3.0|21 3.0|31 0.0|70 5|13 1.0|23 0.0|"
      "33 0.0|14 0.0|24 1.0|34 0.0|15 0.5|25 0.5|35 0.0|3 STANDARD\n"
      "0 DIMENSION|5 345|8 0|10 1.0|20 1.0|30 0.0|11 4.0|21 2.0|31 0.0|70 70|13 2.0|23 2.0|"
      "33 0.0|14 4.0|24 2.0|34 0.0|3 STANDARD\n"
      "0 SHAPE|5 360|8 0|10 1.0|20 2.0|30 0.5|40 2.0|2 NOSUCHSHAPE|50 90|41 0.5|51 15|"
      "210 0.0|220 0.0|230 -1.0\n";
  std::string text = dxfOf(kEveryKind, extra);
  const std::string blocks =
      dxfOf("0 BLOCK|5 370|8 0|2 PLAN|70 4|10 1.0|20 2.0|30 0.5|3 PLAN|1 plan.dwg\n"
            "0 ENDBLK|5 372|8 0\n"
            "0 BLOCK|5 371|8 0|2 SIGN|70 0|10 3.0|20 4.0|30 0.0|3 SIGN\n"
            "0 ENDBLK|5 373|8 0");
  text.insert(text.find("0\nENDBLK\n"), blocks);
  const KvSmartPtr<KvDbDatabase> drawing = load(text, u"every field.dxf");
  ASSERT_TRUE(drawing);
  const std::string file = save(drawing.get(), 0);
  ASSERT_GT(file.size(), size_t(fmt::kHeaderSize));
  std::vector<EntityRecord> records = entityRecords(file, le32(file, 20), le32(file, 24));
  // Model space entities first, then paper space ones, though the text gives paper space
  // entities before these rows' model space ones.
  bool paper = false;
  for (const EntityRecord& r : records) {
    if (r.paperWord) paper = true;
    EXPECT_TRUE(r.paperWord || !paper) << hexOf(r.handle);
  }
  const size_t blocksStart = le32(file, 28);
  for (const EntityRecord& r :
       entityRecords(file, blocksStart, blocksStart + (le32(file, 32) & fmt::kAddressMask)))
    records.push_back(r);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const EntityRecord* r = nullptr;
    for (const EntityRecord& candidate : records)
      if (candidate.handle == handleField(c.handle)) r = &candidate;
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, c.kind);
    EXPECT_EQ(r->flags, c.flags);
    EXPECT_EQ(r->opts, c.opts);
    EXPECT_EQ(hexOf(r->body), hexOf(c.body));
    EXPECT_EQ(r->elevation, c.elevation);
  }
  // Block begin and end records, found by the handles of their block's markers, which they
  // carry like any entity record and keep through the file.
  auto block = [](KvDbDatabase* db, const char16_t* name) {
    const auto table = KvDbSymbolTable::query(db->blockTableId().openOrThrow().get());
    return KvDbBlockTableRecord::query(table->fetchRecordId(KvString(name)).openOrThrow().get());
  };
  const KvSmartPtr<KvDbDatabase> loaded = load(file, u"every field.dwg");
  ASSERT_TRUE(loaded);
  const struct {
    const char* what;
    const char16_t* block;
    uint16_t opts;
    std::string body;
    double elevation;
  } markers[] = {
      {"block begin of a reference: base point and path", u"PLAN", 0x02,
       Body().d(1).d(2).text("plan.dwg").bytes(), 0.5},
      {"block begin whose secondary name is its name: base point only", u"SIGN", 0,
       Body().d(3).d(4).bytes(), 0.0},
  };
  for (const auto& m : markers) {
    SCOPED_TRACE(m.what);
    const auto written = block(drawing.get(), m.block);
    ASSERT_TRUE(written);
    const uint64_t begin = written->blockBeginId().handle().value();
    const uint64_t end = written->blockEndId().handle().value();
    const EntityRecord* r = nullptr;
    const EntityRecord* e = nullptr;
    for (const EntityRecord& candidate : records) {
      if (candidate.handle == handleField(begin)) r = &candidate;
      if (candidate.handle == handleField(end)) e = &candidate;
    }
    ASSERT_TRUE(r && e);
    EXPECT_EQ(r->kind, fmt::kBlockBegin);
    EXPECT_EQ(r->opts, m.opts);
    EXPECT_EQ(hexOf(r->body), hexOf(m.body));
    EXPECT_EQ(r->elevation, m.elevation);
    EXPECT_EQ(e->kind, fmt::kBlockEnd);
    EXPECT_EQ(e->body, "");
    const auto read = block(loaded.get(), m.block);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->blockBeginId().handle().value(), begin);
    EXPECT_EQ(read->blockEndId().handle().value(), end);
    EXPECT_EQ(read->fetchPathName(), written->fetchPathName());
    EXPECT_EQ(read->fetchOrigin(), written->fetchOrigin());
  }
}

// The common part of lines at z 0 (flag 0x04, points without z): each field its flags announce,
// with the value it holds, and the extended data block item by item (code byte, then the value
// as the Release 12 layout gives it).
TEST_F(KvDwgR12Writer, TheCommonPartHoldsEachFieldItsFlagsAnnounce) {
  const struct {
    const char* what;
    uint64_t handle;
    uint8_t flags;
    int color;
    int linetype;
    double thickness;
    int layer;
  } cases[] = {
      {"colour ByBlock: colour byte 0", 0x350, 0x25, 0, -1, 0.0, 0},
      {"an indexed colour", 0x351, 0x25, 200, -1, 0.0, 0},
      {"colour ByLayer: no colour field", 0x352, 0x24, -1, -1, 0.0, 0},
      {"linetype ByBlock: 32766", 0x353, 0x26, -1, 32766, 0.0, 0},
      {"a linetype by its position in the table", 0x354, 0x26, -1, 1, 0.0, 0},
      {"a thickness, on the layer at position 1", 0x355, 0x2C, -1, -1, 2.5, 1},
  };
  const std::string extra =
      "0 LINE|5 350|8 0|62 0|10 0.0|20 0.0|30 0.0|11 1.0|21 1.0|31 0.0\n"
      "0 LINE|5 351|8 0|62 200|10 0.0|20 0.0|30 0.0|11 1.0|21 1.0|31 0.0\n"
      "0 LINE|5 352|8 0|62 256|10 0.0|20 0.0|30 0.0|11 1.0|21 1.0|31 0.0\n"
      "0 LINE|5 353|8 0|6 BYBLOCK|10 0.0|20 0.0|30 0.0|11 1.0|21 1.0|31 0.0\n"
      "0 LINE|5 354|8 0|6 DASHED|10 0.0|20 0.0|30 0.0|11 1.0|21 1.0|31 0.0\n"
      "0 LINE|5 355|8 WALLS|6 BYLAYER|39 2.5|10 0.0|20 0.0|30 0.0|11 1.0|21 1.0|31 0.0\n"
      "0 LINE|5 356|8 0|10 0.0|20 0.0|30 0.0|11 1.0|21 1.0|31 0.0|1001 QM_APP|1000 ab|1002 {|"
      "1003 WALLS|1004 0A0B|1005 1F3|1010 1.0|1020 2.0|1030 3.0|1040 0.5|1070 -2|1071 70000|"
      "1002 }\n"
      "0 LINE|5 357|8 0|10 0.0|20 0.0|30 0.0|11 1.0|21 1.0|31 0.0|1001 QM_APP|1003 NOSUCH\n";
  const KvSmartPtr<KvDbDatabase> drawing = everyKind(extra);
  ASSERT_TRUE(drawing);
  const std::string file = save(drawing.get(), 0);
  ASSERT_GT(file.size(), size_t(fmt::kHeaderSize));
  const std::vector<EntityRecord> records = entityRecords(file, le32(file, 20), le32(file, 24));
  auto byHandle = [&](uint64_t handle) -> const EntityRecord* {
    for (const EntityRecord& r : records)
      if (r.handle == handleField(handle)) return &r;
    return nullptr;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const EntityRecord* r = byHandle(c.handle);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->flags, c.flags);
    EXPECT_EQ(r->color, c.color);
    EXPECT_EQ(r->linetype, c.linetype);
    EXPECT_EQ(r->thickness, c.thickness);
    EXPECT_EQ(le16(file, r->at + 4), c.layer);
    EXPECT_EQ(r->xdataSize, 0u);
  }
  // The application and layer by their positions (QM_APP is the second application, WALLS the
  // second layer), the handle most significant byte first.
  const EntityRecord* x = byHandle(0x356);
  ASSERT_TRUE(x);
  EXPECT_EQ(x->flags, 0x24 | fmt::kHasExtraFlags);
  EXPECT_EQ(x->extra, fmt::kHasXData);
  const std::string items = Body()
                                .u8(1).s16(1)
                                .u8(0).u8(2).u8('a').u8('b')
                                .u8(2).u8(0)
                                .u8(3).s16(1)
                                .u8(4).u8(2).u8(0x0A).u8(0x0B)
                                .u8(5).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0x01).u8(0xF3)
                                .u8(10).d(1).d(2).d(3)
                                .u8(40).d(0.5)
                                .u8(70).s16(-2)
                                .u8(71).s32(70000)
                                .u8(2).u8(1)
                                .bytes();
  EXPECT_EQ(hexOf(x->xdata), hexOf(items));
  // A layer the file holds no record of is written as position 0.
  const EntityRecord* noLayer = byHandle(0x357);
  ASSERT_TRUE(noLayer);
  EXPECT_EQ(hexOf(noLayer->xdata), hexOf(Body().u8(1).s16(1).u8(3).s16(0).bytes()));
}

// Each table's record as its layout gives it: the flag byte, the 32-byte name and the
// reference block's position (-1 for none), then the table's own fields, zero-filled to the
// record's size but for its two check bytes.
TEST_F(KvDwgR12Writer, EachTableRecordHoldsItsFieldsInItsLayout) {
  const auto rad = [](double degrees) { return degrees * (std::acos(-1.0) / 180.0); };
  auto fixed = [](const std::string& text, size_t width) {
    std::string field = text;
    field.resize(width, '\0');
    return field;
  };
  auto common = [&](const std::string& name) {
    return Body().u8(0).bytes() + fixed(name, 32) + Body().s16(-1).bytes();
  };
  const struct {
    const char* what;
    int kind;
    size_t index;
    std::string fields;
  } cases[] = {
      {"linetype: description, alignment, dashes, pattern length and each dash", fmt::kLinetypeTable,
       1,
       common("DASHED") + fixed("__ __", 48) +
           Body().u8('A').u8(2).d(0.75).d(0.5).d(-0.25).bytes()},
      // The layer's third word is the record's check value.
      {"layer that is off: colour negated, linetype position", fmt::kLayerTable, 1,
       common("WALLS") + Body().s16(-1).s16(1).bytes()},
      {"layer 0: colour 7 on Continuous", fmt::kLayerTable, 0,
       common("0") + Body().s16(7).s16(0).bytes()},
      {"text style: height, width, oblique, flags, last height, font and big font",
       fmt::kStyleTable, 1,
       common("NOTES") + Body().d(0).d(0.75).d(rad(15)).u8(2).d(0.3).bytes() +
           fixed("romans.shx", 64) + fixed("", 64)},
      {"view: mode stored XOR 0x10, render mode last", fmt::kViewTable, 0,
       common("FRONT") + Body().d(10).d(5).d(6).d(20).d(0).d(0).d(1).s16(0x10).d(1).d(2).d(3)
                             .d(50).d(0).d(0).d(0).s16(0).bytes()},
      {"UCS: origin and axes", fmt::kUcsTable, 0,
       common("TILTED") + Body().d(1).d(2).d(3).d(0).d(1).d(0).d(-1).d(0).d(0).bytes()},
      {"registered application: no fields of its own", fmt::kAppIdTable, 1, common("QM_APP")},
      {"dimension style: the first reals in their order", fmt::kDimStyleTable, 0,
       common("STANDARD") + Body().d(1.0).d(0.18).d(0.0625).d(0.38).d(0.18).bytes()},
  };
  const KvSmartPtr<KvDbDatabase> drawing = everyKind();
  ASSERT_TRUE(drawing);
  const std::string file = save(drawing.get(), 0);
  ASSERT_GT(file.size(), size_t(fmt::kHeaderSize));
  const size_t descriptorAt[fmt::kTableCount] = {44, 74, 54, 64, 84, 0x3EF, 0x500, 0x512, 0x522, 0x69F};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t d = descriptorAt[c.kind - 1];
    const size_t size = le16(file, d), count = le32(file, d + 2), address = le32(file, d + 6);
    ASSERT_LT(c.index, count);
    const std::string record = file.substr(address + c.index * size, size - 2);
    ASSERT_LE(c.fields.size(), record.size());
    EXPECT_EQ(hexOf(record.substr(0, c.fields.size())), hexOf(c.fields));
    if (c.kind != fmt::kDimStyleTable)
      EXPECT_EQ(record.find_first_not_of('\0', c.fields.size()), std::string::npos);
  }
  // The dimension style's last two reals: DIMTFAC and DIMGAP, behind the bytes, the texts and
  // the colours.
  const size_t d = descriptorAt[fmt::kDimStyleTable - 1];
  const size_t style = le32(file, d + 6) + 35 + 15 * 8 + 14 + 16 + 16 + 3 * 33 + 3 * 2;
  EXPECT_EQ(f64(file, style), 1.0);
  EXPECT_EQ(f64(file, style + 8), 0.09);
}

// An insert record comes back as a multiple insert only when it carries counts or spacings: a
// plain reference under a normal of its own stays a plain reference.
TEST_F(KvDwgR12Writer, AnInsertReadsBackAsAMultipleInsertOnlyWithItsCounts) {
  const struct {
    const char* entity;
    uint64_t handle;
    const char* className;
  } cases[] = {
      {"0 INSERT|5 20A|8 0|2 DOOR|10 -3.0|20 4.0|30 0.0|210 0.0|220 0.0|230 -1.0", 0x20A,
       "AcDbBlockReference"},
      {"0 INSERT|5 20B|8 0|2 DOOR|10 3.0|20 4.0|30 0.0|70 1|71 1", 0x20B, "AcDbMInsertBlock"},
      {"0 INSERT|5 20C|8 0|2 DOOR|10 3.0|20 4.0|30 0.0", 0x20C, "AcDbBlockReference"},
  };
  std::string extra;
  for (const auto& c : cases)
    extra += std::string(c.entity) + "\n";
  const KvSmartPtr<KvDbDatabase> drawing = everyKind(extra);
  ASSERT_TRUE(drawing);
  const KvSmartPtr<KvDbDatabase> loaded = load(save(drawing.get(), 0), u"inserts.dwg");
  ASSERT_TRUE(loaded);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entity);
    const KvDbObjectPtr read = loaded->getObjectIdByHandle(KvDbHandle(c.handle)).openOrThrow();
    EXPECT_EQ(std::string(read->dynamicClass()->className().toAnsi()), c.className);
  }
}

// A linetype of 15 dashes keeps the first 12: the record has room for no more.
TEST_F(KvDwgR12Writer, ALinetypeKeepsTwelveDashes) {
  std::string dashes;
  for (int i = 0; i < 15; ++i) dashes += "|49 " + std::to_string(0.1 * (i + 1));
  std::string text = kEveryKind;
  text.insert(text.find("0 ENDTAB"), "0 LTYPE|2 MANY|70 0|3 many|72 65|73 15|40 12.0" + dashes +
                                         "\n");
  const KvSmartPtr<KvDbDatabase> drawing = load(dxfOf(text), u"dashes.dxf");
  ASSERT_TRUE(drawing);
  const std::string file = save(drawing.get(), 0);
  ASSERT_GT(file.size(), size_t(fmt::kHeaderSize));
  const size_t linetypes = le32(file, 74 + 6), count = le32(file, 74 + 2);
  bool found = false;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = linetypes + i * 191;
    if (file.substr(at + 1, 5) != std::string("MANY\0", 5)) continue;
    found = true;
    const size_t body = at + 35;
    EXPECT_EQ(uint8_t(file[body + 49]), 12);
    EXPECT_EQ(f64(file, body + 50), 12.0);
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(f64(file, body + 58 + 8 * k), 0.1 * (k + 1), 1e-12);
  }
  EXPECT_TRUE(found);
}

// Extended data too long for a record goes, with a warning, rather than the entity.
TEST_F(KvDwgR12Writer, ExtendedDataTooLongForARecordIsLeftOutWithAWarning) {
  std::string entity = "0 TEXT|5 250|8 0|10 0.0|20 0.0|30 0.0|40 1.0|1 " +
                       std::string(30000, 'w') + "|1001 QM_APP";
  for (int i = 0; i < 60; ++i) entity += "|1000 " + std::string(250, char('a' + i % 26));
  const KvSmartPtr<KvDbDatabase> drawing = everyKind(entity + "\n");
  ASSERT_TRUE(drawing);
  const std::string file = save(drawing.get(), 0);
  ASSERT_GT(file.size(), size_t(fmt::kHeaderSize));
  bool found = false;
  for (const EntityRecord& r : entityRecords(file, le32(file, 20), le32(file, 24))) {
    if (r.handle != handleField(0x250)) continue;
    found = true;
    EXPECT_EQ(r.xdataSize, 0u);
    EXPECT_EQ(r.flags, 0x20);
    EXPECT_GT(r.body.size(), 30000u);
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(host.texts, 1);
}

// Written, read back and written again, a drawing of every kind gives the same file: the reader
// takes every field as the writer put it.
TEST_F(KvDwgR12Writer, WrittenReadAndWrittenAgainGivesTheSameBytes) {
  // Values the drawing keeps in another form than the file are chosen so that the conversions
  // are exact. The arc's tilted plane is turned to one whose plane and world coordinates convert
  // exactly:
  // the arc itself keeps world coordinates, and each save's conversion into its plane may move
  // the last bit of a coordinate (an entity's matter, not the file's).
  std::string text = kEveryKind;
  const std::string tilted = "210 0.0|220 0.6|230 0.8";
  text.replace(text.find(tilted), tilted.size(), "210 0.0|220 0.0|230 -1.0");
  // The record keeps the viewport's height over width, the drawing its width over height: an
  // aspect of 2 inverts exactly.
  text.insert(text.find("0 TABLE|2 LTYPE"),
              "0 TABLE|2 VPORT|70 1\n0 VPORT|2 *ACTIVE|70 0|10 0.0|20 0.0|11 1.0|21 1.0|12 5.0|"
              "22 5.0|40 10.0|41 2.0\n0 ENDTAB\n");
  const KvSmartPtr<KvDbDatabase> drawing = load(dxfOf(text), u"every kind.dxf");
  ASSERT_TRUE(drawing);
  const std::string first = save(drawing.get(), 0);
  ASSERT_GT(first.size(), size_t(fmt::kHeaderSize));
  const KvSmartPtr<KvDbDatabase> loaded = load(first, u"first.dwg");
  ASSERT_TRUE(loaded);
  const std::string second = save(loaded.get(), 0);
  ASSERT_EQ(second.size(), first.size());
  // The header's dates are the saves' own; everything else, the paper space viewports' numbers
  // and status included, comes back as the first write put it.
  auto comparable = [](std::string file) {
    // The handle seed of the second header, with its check value: table records carry no
    // handles in the file, so every read numbers them (and the objects a drawing makes for
    // itself) anew above the entities' handles, and the seed moves on.
    const size_t second =
        file.find(std::string(reinterpret_cast<const char*>(fmt::kSecondHeaderBegin), 64)) + 64;
    file.replace(second + 22, 8, 8, '\0');
    file.replace(second + 136, 2, 2, '\0');
    return file.substr(fmt::kHeaderSize);
  };
  const std::string a = comparable(first), b = comparable(second);
  size_t differ = 0;
  while (differ < a.size() && a[differ] == b[differ]) ++differ;
  EXPECT_EQ(differ, a.size()) << "first difference at " << differ + fmt::kHeaderSize << ": "
                              << hexOf(a.substr(differ > 40 ? differ - 40 : 0, 80)) << "\nbecame "
                              << hexOf(b.substr(differ > 40 ? differ - 40 : 0, 80));
}

// A view keeps its render mode through a Release 12 file: its record has a field for it, though
// the Release 12 DXF walk the writer reads carries none.
TEST_F(KvDwgR12Writer, AViewKeepsItsRenderModeThroughTheFile) {
  for (const int mode : {0, 1, 3, 6}) {
    SCOPED_TRACE(mode);
    const KvSmartPtr<KvDbDatabase> drawing = everyKind();
    ASSERT_TRUE(drawing);
    const auto viewIn = [](KvDbDatabase* db, KvDb::OpenMode openMode) {
      const auto views = KvDbSymbolTable::query(db->viewTableId().openOrThrow().get());
      return KvSmartPtr<KvDbAbstractViewTableRecord>::queryFrom(
          views->fetchRecordId(KvString(u"FRONT")).openOrThrow(openMode).get());
    };
    {
      const auto view = viewIn(drawing.get(), KvDb::openForWriting);
      ASSERT_TRUE(view);
      view->putRenderMode(uint8_t(mode));
    }
    const std::string file = save(drawing.get(), 0);
    ASSERT_GT(file.size(), size_t(fmt::kHeaderSize));
    const KvSmartPtr<KvDbDatabase> loaded = load(file, u"views.dwg");
    ASSERT_TRUE(loaded);
    const auto view = viewIn(loaded.get(), KvDb::openForReading);
    ASSERT_TRUE(view);
    EXPECT_EQ(int(view->fetchRenderMode()), mode);
    EXPECT_EQ(view->fetchViewHeight(), 10.0);
  }
}

// Table 10 of the file gives the drawing its viewport entity header records, one per record in
// the file's order: each names the viewport whose record address it holds, links to the record
// at the position it gives and is on as its flag says; a record without an address, or with a
// cleared flag, gives a record without viewport, or one that is off.
TEST_F(KvDwgR12Writer, ViewportHeaderRecordsAreMadeFromTheFilesTable) {
  const KvSmartPtr<KvDbDatabase> drawing = everyKind();
  ASSERT_TRUE(drawing);
  const std::string written = save(drawing.get(), 0);
  ASSERT_GT(written.size(), size_t(fmt::kHeaderSize));
  const size_t descriptor = 0x69F;
  const size_t size = le16(written, descriptor), count = le32(written, descriptor + 2),
               address = le32(written, descriptor + 6);
  ASSERT_EQ(size, 43u);
  ASSERT_EQ(count, 2u);
  // The handle of each viewport record in the file, by its address.
  std::map<size_t, uint64_t> handleAt;
  std::map<size_t, int> numberAt;
  for (const EntityRecord& r : entityRecords(written, le32(written, 20), le32(written, 24))) {
    if (r.kind != fmt::kViewport) continue;
    uint64_t h = 0;
    for (size_t i = 1; i < r.handle.size(); ++i) h = h << 8 | uint8_t(r.handle[i]);
    handleAt[r.at] = h;
    numberAt[r.at] = int16_t(le16(r.body, 40));
  }
  ASSERT_EQ(handleAt.size(), 2u);

  struct Variant {
    const char* what;
    int record;        // -1: the file as written
    bool dropAddress;  // the record's address becomes -1
    bool clearFlag;
  };
  const Variant variants[] = {
      {"as written", -1, false, false},
      {"the second record without an address", 1, true, false},
      {"the first record switched off", 0, false, true},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.what);
    std::string file = written;
    if (v.record >= 0) {
      const size_t at = address + size_t(v.record) * size;
      if (v.dropAddress)
        for (size_t i = 0; i < 4; ++i) file[at + 35 + i] = char(0xFF);
      if (v.clearFlag) file[at] = char(uint8_t(file[at]) & ~0x01);
      const uint16_t check =
          uint16_t(kvdbCrc16(0, reinterpret_cast<const uint8_t*>(file.data()) + at, size - 2) ^
                   fmt::kTableCheckXors[fmt::kVxTable - 1]);
      file[at + size - 2] = char(check & 0xFF);
      file[at + size - 1] = char(check >> 8);
    }
    const KvSmartPtr<KvDbDatabase> loaded = load(file, u"viewports.dwg");
    ASSERT_TRUE(loaded);
    const KvDbObjectId tableId = kvdbRawHeader(loaded.get()).ids.vxTable;
    ASSERT_FALSE(tableId.isNull());
    const auto table = KvSmartPtr<KvDbVXTable>::queryFrom(tableId.open().get());
    ASSERT_TRUE(table);
    std::vector<KvSmartPtr<KvDbVXTableRecord>> records;
    for (auto it = table->newIterator(); !it->done(); it->step())
      records.push_back(KvSmartPtr<KvDbVXTableRecord>::queryFrom(it->recordId().open().get()));
    ASSERT_EQ(records.size(), count);
    for (size_t i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(records[i]);
      const size_t at = address + i * size;
      const bool on = (uint8_t(file[at]) & 0x01) != 0;
      const int64_t offset = int32_t(le32(file, at + 35));
      const int link = int16_t(le16(file, at + 39));
      EXPECT_EQ(records[i]->isViewportOn(), on);
      if (offset == -1) {
        EXPECT_TRUE(records[i]->fetchViewportId().isNull());
        EXPECT_TRUE(records[i]->fetchNextRecordId().isNull());
        continue;
      }
      ASSERT_TRUE(handleAt.count(size_t(offset)));
      const KvDbObjectId viewport = records[i]->fetchViewportId();
      ASSERT_FALSE(viewport.isNull());
      EXPECT_EQ(viewport.handle(), KvDbHandle(handleAt[size_t(offset)]));
      EXPECT_TRUE(KvSmartPtr<KvDbViewport>::queryFrom(viewport.open().get()));
      EXPECT_EQ(records[i]->fetchName(),
                numberAt[size_t(offset)] == 1 ? KvString(u"1") : KvString());
      if (link > 0 && size_t(link) < count)
        EXPECT_EQ(records[i]->fetchNextRecordId(), records[size_t(link)]->id());
      else
        EXPECT_TRUE(records[i]->fetchNextRecordId().isNull());
    }
  }
}

namespace {

// The paper-space viewports of a drawing with the VX record each is linked to, and the viewport
// each VX record names, by the record's place in the table.
struct ViewportLinks {
  std::vector<KvSmartPtr<KvDbViewport>> viewports;
  std::vector<KvDbObjectId> records;
  std::vector<KvDbObjectId> namedByRecord;
};

ViewportLinks viewportLinksOf(KvDbDatabase* drawing) {
  ViewportLinks links;
  const auto space =
      KvSmartPtr<KvDbBlockTableRecord>::queryFrom(drawing->paperSpaceBlockId().open().get());
  if (space)
    for (KvDbObjectId id = space->nextEntityId(KvDbObjectId()); !id.isNull();
         id = space->nextEntityId(id))
      if (auto viewport = KvSmartPtr<KvDbViewport>::queryFrom(id.open().get()))
        links.viewports.push_back(viewport);
  const KvDbObjectId tableId = kvdbRawHeader(drawing).ids.vxTable;
  if (tableId.isNull()) return links;
  const auto table = KvSmartPtr<KvDbVXTable>::queryFrom(tableId.open().get());
  if (!table) return links;
  for (auto it = table->newIterator(); !it->done(); it->step()) {
    const auto record = KvSmartPtr<KvDbVXTableRecord>::queryFrom(it->recordId().open().get());
    links.records.push_back(it->recordId());
    links.namedByRecord.push_back(record ? record->fetchViewportId() : KvDbObjectId());
  }
  return links;
}

// A Release 12 file made record by record whose entity records carry no handles: paper-space
// viewports with the given centres (x; numbered 1, 2, ...), then a VX record per entry of
// `named`, each naming the viewport at that position (-1: none).
std::string viewportsWithoutHandles(const std::vector<double>& centres,
                                    const std::vector<int>& named) {
  namespace tf = KvDwgR12TestFile;
  tf::R12File f("AC1009");
  f.record(fmt::kLinetypeTable, 0, "CONTINUOUS",
           tf::Bytes().text("Solid line", 48).i8('A').i8(0).d(0.0));
  f.record(fmt::kLayerTable, 0, "0", tf::Bytes().i16(7).i16(0));
  f.record(fmt::kStyleTable, 0, "STANDARD",
           tf::Bytes().d(0.0).d(1.0).d(0.0).i8(0).d(0.2).text("txt", 64).text("", 64));
  // The entity section starts right after the header and its sentinel.
  size_t at = size_t(fmt::kHeaderCrcOffset) + 2 + 16;
  std::vector<size_t> addresses;
  for (size_t i = 0; i < centres.size(); ++i) {
    tf::Record viewport;
    viewport.kind = fmt::kViewport;
    viewport.paperSpace = true;
    viewport.body.pt(centres[i], 1.0, 0.0).d(4.0).d(3.0).i16(int(i + 1));
    const tf::Bytes bytes = f.encode(viewport);
    addresses.push_back(at);
    at += bytes.size();
    f.entityBytes(bytes);
  }
  for (size_t i = 0; i < named.size(); ++i) {
    const int64_t address = named[i] < 0 ? -1 : int64_t(addresses[size_t(named[i])]);
    const int link = i + 1 < named.size() ? int(i + 1) : 0;
    f.record(fmt::kVxTable, 0x01, "", tf::Bytes().i32(address).i16(link));
  }
  std::string file = f.build();
  EXPECT_EQ(f.entitiesStart, size_t(fmt::kHeaderCrcOffset) + 2 + 16);
  // Each VX record with its check value.
  const size_t size = le16(file, 0x69F), address = le32(file, 0x69F + 6);
  for (size_t i = 0; i < named.size(); ++i) {
    const size_t r = address + i * size;
    const uint16_t check =
        uint16_t(kvdbCrc16(0, reinterpret_cast<const uint8_t*>(file.data()) + r, size - 2) ^
                 fmt::kTableCheckXors[fmt::kVxTable - 1]);
    file[r + size - 2] = char(check & 0xFF);
    file[r + size - 1] = char(check >> 8);
  }
  return file;
}

}  // namespace

// After a read, every viewport is linked back to the VX record that names it, and only to that
// one: by the handle the record's viewport carries, or, in a file whose records carry no
// handles, by the place of the viewport's record among the viewports read.
// The header's current viewport is the one whose VX record the drawing holds as its active one
// (the layout's first viewport, the overall one), wherever that viewport stands among those
// written; the file read back holds that viewport's record as the active one.
TEST_F(KvDwgR12Writer, TheCurrentViewportNumberIsTheActiveRecordsViewports) {
  const std::string overall = "0 VIEWPORT|5 180|8 0|67 1|10 5.0|20 4.0|30 0.0|40 10.0|41 8.0|68 1|69 1\n";
  const std::string second = "0 VIEWPORT|5 181|8 0|67 1|10 2.0|20 2.0|30 0.0|40 3.0|41 2.0|68 0|69 2\n";
  const std::string third = "0 VIEWPORT|5 182|8 0|67 1|10 7.0|20 1.0|30 0.0|40 2.0|41 1.0|68 0|69 3\n";
  const struct {
    const char* what;
    std::string viewports;
  } cases[] = {
      {"the overall viewport written first", overall + second + third},
      {"the overall viewport written last", second + third + overall},
      {"the overall viewport between the others", third + overall + second},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = kEveryKind;
    const size_t from = text.find("0 VIEWPORT|5 180");
    const size_t to = text.find("0 ENDSEC", from);
    text.replace(from, to - from, c.viewports);
    const KvSmartPtr<KvDbDatabase> drawing = load(dxfOf(text), u"viewports.dxf");
    ASSERT_TRUE(drawing);
    const KvSmartPtr<KvDbDatabase> loaded = load(save(drawing.get(), 0), u"viewports.dwg");
    ASSERT_TRUE(loaded);
    const KvDbObjectId active = kvdbRawHeader(loaded.get()).ids.currentViewportEntity;
    ASSERT_FALSE(active.isNull());
    const auto record = KvSmartPtr<KvDbVXTableRecord>::queryFrom(active.open().get());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->fetchViewportId().handle(), KvDbHandle(0x180));
  }
}

TEST_F(KvDwgR12Writer, EachViewportIsLinkedToItsHeaderRecordAfterARead) {
  auto expectLinked = [](const ViewportLinks& links, size_t viewports) {
    ASSERT_EQ(links.viewports.size(), viewports);
    for (const KvSmartPtr<KvDbViewport>& viewport : links.viewports) {
      SCOPED_TRACE(viewport->fetchCenterPoint().x);
      size_t naming = 0;
      KvDbObjectId record;
      for (size_t i = 0; i < links.records.size(); ++i)
        if (links.namedByRecord[i] == viewport->id()) ++naming, record = links.records[i];
      EXPECT_EQ(naming, 1u);
      EXPECT_EQ(viewport->fetchVXRecordId(), record);
    }
  };
  {
    SCOPED_TRACE("records with handles");
    const KvSmartPtr<KvDbDatabase> drawing = everyKind();
    ASSERT_TRUE(drawing);
    const KvSmartPtr<KvDbDatabase> loaded = load(save(drawing.get(), 0), u"linked.dwg");
    ASSERT_TRUE(loaded);
    const ViewportLinks links = viewportLinksOf(loaded.get());
    ASSERT_EQ(links.records.size(), 2u);
    expectLinked(links, 2);
    // Each record names the viewport it did in the drawing written.
    for (size_t i = 0; i < 2; ++i)
      EXPECT_FALSE(links.namedByRecord[i].isNull()) << i;
    EXPECT_NE(links.namedByRecord[0], links.namedByRecord[1]);
  }
  {
    SCOPED_TRACE("records without handles");
    // The records name the viewports out of their order, and the last names none.
    const std::vector<double> centres = {10.0, 20.0, 30.0};
    const std::vector<int> named = {0, 2, 1, -1};
    host.said.clear();
    const KvSmartPtr<KvDbDatabase> loaded =
        load(viewportsWithoutHandles(centres, named), u"no handles.dwg");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(host.said.find("viewport"), std::string::npos) << host.said;
    const ViewportLinks links = viewportLinksOf(loaded.get());
    ASSERT_EQ(links.records.size(), named.size());
    expectLinked(links, centres.size());
    for (size_t i = 0; i < named.size(); ++i) {
      SCOPED_TRACE(i);
      if (named[i] < 0) {
        EXPECT_TRUE(links.namedByRecord[i].isNull());
        continue;
      }
      ASSERT_FALSE(links.namedByRecord[i].isNull());
      const auto viewport =
          KvSmartPtr<KvDbViewport>::queryFrom(links.namedByRecord[i].open().get());
      ASSERT_TRUE(viewport);
      EXPECT_EQ(viewport->fetchCenterPoint().x, centres[size_t(named[i])]);
    }
  }
}

namespace {

KvDbObjectId blockNamed(KvDbDatabase* drawing, const KvChar* name) {
  const KvDbSymbolTablePtr blocks =
      KvDbSymbolTable::cast(drawing->blockTableId().openOrThrow().get());
  return blocks ? blocks->fetchRecordId(KvString(name)) : KvDbObjectId();
}

std::vector<KvDbObjectId> entitiesOfBlock(KvDbObjectId block) {
  std::vector<KvDbObjectId> ids;
  const auto record = KvSmartPtr<KvDbBlockTableRecord>::queryFrom(block.open().get());
  if (!record) return ids;
  for (KvDbObjectId id = record->nextEntityId(KvDbObjectId()); !id.isNull();
       id = record->nextEntityId(id))
    ids.push_back(id);
  return ids;
}

size_t blockCount(KvDbDatabase* drawing) {
  const KvDbSymbolTablePtr blocks =
      KvDbSymbolTable::cast(drawing->blockTableId().openOrThrow().get());
  size_t n = 0;
  for (auto it = blocks->newIterator(); !it->done(); it->step()) ++n;
  return n;
}

// The groups of one block definition, BLOCK to ENDBLK, as Release 12 DXF writes it, without
// handles.
std::vector<Group> blockGroups(const std::string& dxf, const std::string& upperName) {
  const std::vector<Group> groups = groupsOf(dxf);
  std::vector<Group> out;
  for (size_t i = 0; i + 1 < groups.size(); ++i) {
    if (groups[i].code != 0 || groups[i].value != "BLOCK") continue;
    size_t k = i + 1;
    while (k < groups.size() && groups[k].code != 0 && groups[k].code != 2) ++k;
    if (k == groups.size() || groups[k].code != 2 || groups[k].value != upperName) continue;
    for (size_t j = i; j < groups.size(); ++j) {
      if (groups[j].code != 5) out.push_back(groups[j]);
      if (groups[j].code == 0 && groups[j].value == "ENDBLK") {
        while (j + 1 < groups.size() && groups[j + 1].code != 0) {
          if (groups[j + 1].code != 5) out.push_back(groups[j + 1]);
          ++j;
        }
        return out;
      }
    }
  }
  return out;
}

std::string groupsText(const std::vector<Group>& groups) {
  std::string text;
  for (const Group& g : groups) text += std::to_string(g.code) + " " + g.value + "\n";
  return text;
}

// The header field of a Release 12 DWG that holds the name, from its first occurrence on.
size_t headerNameAt(const std::string& file, const std::string& name, size_t from) {
  const size_t at = file.find(name + '\0', from);
  return at < size_t(fmt::kHeaderCrcOffset) ? at : std::string::npos;
}

void putHeaderName(std::string& file, size_t at, const std::string& name, size_t width) {
  for (size_t i = 0; i < width; ++i) file[at + i] = i < name.size() ? name[i] : '\0';
  const uint16_t check =
      uint16_t(kvdbCrc16(0, reinterpret_cast<const uint8_t*>(file.data()), fmt::kHeaderCrcOffset) ^
               fmt::kHeaderCrcXor);
  file[fmt::kHeaderCrcOffset] = char(check & 0xFF);
  file[fmt::kHeaderCrcOffset + 1] = char(check >> 8);
}

}  // namespace

// A Release 12 header that names a traced arrowhead whose block the file lacks ("_Dot",
// "_DotSmall") gets no block from the read, through DWG or DXF: the drawing holds what its file
// held, and a block the file has under that name is the one taken. Asked for later, the block is
// made, in a drawing of Release 12 origin as 2D polylines (lightweight ones in a newer drawing),
// the same through either path, and it comes back the same through a Release 12 DWG.
TEST_F(KvDwgR12Writer, TracedArrowheadsAreMadeOnDemandNeverByARelease12Read) {
  const std::string archTickBlock =
      "0 BLOCK|8 0|2 _ARCHTICK|70 0|10 0.0|20 0.0|30 0.0|3 _ARCHTICK\n"
      "0 LINE|5 104|8 0|10 -0.5|20 -0.5|30 0.0|11 0.5|21 0.5|31 0.0\n"
      "0 ENDBLK|5 105|8 0\n";
  auto withArrows = [&](const char* dimblk, const char* dimblk1) {
    std::string text = kEveryKind;
    text.insert(text.find("9 $MENU"), std::string("9 $DIMBLK|1 ") + dimblk + "|9 $DIMBLK1|1 " +
                                          dimblk1 + "|9 $DIMBLK2|1 _ARCHTICK|");
    text.insert(text.find("0 ENDSEC\n0 SECTION|2 ENTITIES"), archTickBlock);
    return dxfOf(text);
  };

  // Through Release 12 DXF.
  const KvSmartPtr<KvDbDatabase> fromDxf = load(withArrows("_DOT", "DOTSMALL"), u"arrows.dxf");
  ASSERT_TRUE(fromDxf);
  // Through Release 12 DWG: a file whose header names the block it holds three times, two of
  // the names then made ones it lacks.
  KvSmartPtr<KvDbDatabase> fromDwg;
  {
    const KvSmartPtr<KvDbDatabase> source =
        load(withArrows("_ARCHTICK", "_ARCHTICK"), u"source.dxf");
    ASSERT_TRUE(source);
    std::string file = save(source.get(), 0);
    // Arrowhead names are written without the standard blocks' leading "_".
    const size_t dimblk = headerNameAt(file, "ARCHTICK", 0);
    ASSERT_NE(dimblk, std::string::npos);
    const size_t dimblk1 = headerNameAt(file, "ARCHTICK", dimblk + 1);
    ASSERT_NE(dimblk1, std::string::npos);
    ASSERT_NE(headerNameAt(file, "ARCHTICK", dimblk1 + 1), std::string::npos)
        << "DIMBLK2 is written after DIMBLK1";
    putHeaderName(file, dimblk, "DOT", 31);
    putHeaderName(file, dimblk1, "DOTSMALL", 32);
    fromDwg = load(file, u"arrows.dwg");
    ASSERT_TRUE(fromDwg);
  }

  for (const auto& [path, drawing] : {std::pair{"DXF", fromDxf.get()},
                                      std::pair{"DWG", fromDwg.get()}}) {
    SCOPED_TRACE(path);
    // Read, the drawing is of the current version, and remembers the one it came from.
    EXPECT_EQ(kvdbLoadedFileVersion(drawing), KvDb::kDwgAC1009);
    EXPECT_TRUE(blockNamed(drawing, u"_Dot").isNull());
    EXPECT_TRUE(blockNamed(drawing, u"_DotSmall").isNull());
    EXPECT_TRUE(drawing->fetchDIMBLK().isNull());
    EXPECT_TRUE(drawing->fetchDIMBLK1().isNull());
    // The file's own block, with its own line, is the one its name gives.
    const KvDbObjectId archTick = blockNamed(drawing, u"_ArchTick");
    ASSERT_FALSE(archTick.isNull());
    EXPECT_EQ(drawing->fetchDIMBLK2(), archTick);
    const std::vector<KvDbObjectId> own = entitiesOfBlock(archTick);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_TRUE(KvSmartPtr<KvDbLine>::queryFrom(own[0].open().get()));
    EXPECT_EQ(kvdbArrowBlockId(KvString(u"ArchTick"), drawing), archTick);
  }
  EXPECT_EQ(blockCount(fromDxf.get()), blockCount(fromDwg.get()));

  // Made on demand, as 2D polylines of the traced shape.
  for (const KvChar* name : {u"_Dot", u"_DotSmall"}) {
    SCOPED_TRACE(KvString(name).toAnsi());
    for (KvDbDatabase* drawing : {fromDxf.get(), fromDwg.get()}) {
      const size_t before = blockCount(drawing);
      const KvDbObjectId made = kvdbArrowBlockId(KvString(name), drawing);
      ASSERT_FALSE(made.isNull());
      EXPECT_EQ(kvdbRecordNameOf(made), KvString(name));
      EXPECT_EQ(blockCount(drawing), before + 1);
      const std::vector<KvDbObjectId> shapes = entitiesOfBlock(made);
      ASSERT_FALSE(shapes.empty());
      const auto polyline = KvSmartPtr<KvDb2dPolyline>::queryFrom(shapes[0].open().get());
      ASSERT_TRUE(polyline) << shapes[0].objectClass()->className().toAnsi();
      // A circle traced by two half-circle bulges.
      EXPECT_EQ(polyline->fetchFlags() & 0x01, 0x01);
      size_t vertices = 0;
      for (auto it = polyline->vertexIterator(); !it->done(); it->step()) ++vertices;
      EXPECT_EQ(vertices, 2u);
    }
  }
  // The two Release 12 paths give the same blocks, and a Release 12 DWG keeps them.
  const std::string dxfText = save(fromDxf.get(), 1), dwgText = save(fromDwg.get(), 1);
  const KvSmartPtr<KvDbDatabase> again = load(save(fromDwg.get(), 0), u"again.dwg");
  ASSERT_TRUE(again);
  const std::string againText = save(again.get(), 1);
  for (const char* upper : {"_DOT", "_DOTSMALL"}) {
    SCOPED_TRACE(upper);
    const std::vector<Group> a = blockGroups(dxfText, upper);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(groupsText(a), groupsText(blockGroups(dwgText, upper)));
    EXPECT_EQ(groupsText(a), groupsText(blockGroups(againText, upper)));
    EXPECT_NE(groupsText(a).find("0 POLYLINE"), std::string::npos) << groupsText(a);
  }

  // A drawing of its own, newer than Release 12, gets lightweight polylines.
  const KvSmartPtr<KvDbDatabase> recent = newDatabase();
  recent->createDefaultObjects(0);
  for (const KvChar* name : {u"Dot", u"DotSmall", u"ArchTick"}) {
    SCOPED_TRACE(KvString(name).toAnsi());
    const KvDbObjectId made = kvdbArrowBlockId(KvString(name), recent.get());
    ASSERT_FALSE(made.isNull());
    const std::vector<KvDbObjectId> shapes = entitiesOfBlock(made);
    ASSERT_FALSE(shapes.empty());
    EXPECT_TRUE(KvSmartPtr<KvDbPolyline>::queryFrom(shapes[0].open().get()));
  }
}

// The drawing read back from a Release 12 DWG, saved as Release 12 DXF, reads and audits clean in
// the independent reader.
TEST_F(KvDwgR12Writer, TheIndependentReaderAuditsTheDrawingReadBackClean) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  // The dimension's block as its file would hold it: without one (and without the recompute
  // module here to make it), readers drop the dimension.
  std::string text = kEveryKind;
  text.insert(text.find("0 ENDSEC\n0 SECTION|2 ENTITIES"),
              "0 BLOCK|8 0|2 *D1|70 1|10 0.0|20 0.0|30 0.0|3 *D1\n"
              "0 LINE|5 170|8 0|10 0.0|20 3.0|30 0.0|11 5.0|21 3.0|31 0.0\n"
              "0 ENDBLK|5 171|8 0\n");
  const KvSmartPtr<KvDbDatabase> drawing = load(dxfOf(text), u"every kind.dxf");
  ASSERT_TRUE(drawing);
  const KvSmartPtr<KvDbDatabase> loaded = load(save(drawing.get(), 0), u"audit.dwg");
  ASSERT_TRUE(loaded);
  const std::string path = ::testing::TempDir() + "kv_r12_dwg_read_back.dxf";
  std::ofstream(path, std::ios::binary) << save(loaded.get(), 1);
  const KvIndependentVerdict verdict = kvIndependentAudit({path});
  EXPECT_EQ(verdict.status, 0);
  EXPECT_EQ(verdict.findings, "");
  std::remove(path.c_str());
}

// Names are written in the code page the header names, byte for byte.
TEST_F(KvDwgR12Writer, TextsAreWrittenInTheCodePageTheHeaderNames) {
  const struct {
    const char* codePage;
    int number;
    const char* name;
    std::string bytes;
  } cases[] = {
      {"ANSI_1251", 29, "\\U+0421\\U+0422", "\xD1\xD2"},
      {"ANSI_1252", 30, "\\U+00C9T\\U+00C9", "\xC9T\xC9"},
      {"ANSI_932", 38, "\\U+3042", "\x82\xA0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    std::string text = kEveryKind;
    text.insert(text.find("9 $HANDLING"), std::string("9 $DWGCODEPAGE|3 ") + c.codePage + "|");
    text.insert(text.find("0 LAYER|2 WALLS"),
                std::string("0 LAYER|2 ") + c.name + "|70 0|62 7|6 CONTINUOUS\n");
    const KvSmartPtr<KvDbDatabase> drawing = load(dxfOf(text), u"code page.dxf");
    ASSERT_TRUE(drawing);
    const std::string file = save(drawing.get(), 0);
    ASSERT_GT(file.size(), size_t(fmt::kHeaderSize));
    EXPECT_EQ(le16(file, 0x3F9), c.number);
    const size_t layers = le32(file, 54 + 6), count = le32(file, 54 + 2);
    bool found = false;
    for (size_t i = 0; i < count; ++i)
      found = found || file.substr(layers + i * 41 + 1, c.bytes.size() + 1) == c.bytes + '\0';
    EXPECT_TRUE(found);
  }
}

TEST_F(KvDwgR12Writer, CurrentLinetypeAndNamedUcsGoByIndexOrMark) {
  const struct {
    const char* header;
    size_t offset;
    uint16_t written;
  } cases[] = {
      {"9 $CELTYPE|6 BYLAYER", 0x31D, 0x7FFF},
      {"9 $CELTYPE|6 BYBLOCK", 0x31D, 0x7FFE},
      {"9 $CELTYPE|6 CONTINUOUS", 0x31D, 0},
      {"9 $UCSNAME|2 ", 0x510, 0xFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    std::string text = kEveryKind;
    const size_t at = text.find("9 $MENU");
    text.insert(at, std::string(c.header) + "|");
    // The later setting counts: the fixture sets both variables before.
    const KvSmartPtr<KvDbDatabase> drawing = load(dxfOf(text), u"variant.dxf");
    ASSERT_TRUE(drawing);
    const std::string file = save(drawing.get(), 0);
    ASSERT_GT(file.size(), 0x520u);
    EXPECT_EQ(le16(file, c.offset), c.written);
  }
}

// A menu name longer than its first field runs on into the extension field and reads back whole,
// one cut reported; in a double-byte code page the extension starts at the character the first
// field could not hold.
TEST_F(KvDwgR12Writer, ALongMenuNameRunsOnIntoItsExtensionAndReadsBackWhole) {
  const struct {
    const char* codePage;
    const char* menu;
    int characters;
    std::string first;
    std::string extension;
  } cases[] = {
      {"ANSI_1252", "ABCDEFGHIJKLMNOPQRST", 20, "ABCDEFGHIJKLMNO", "PQRST"},
      {"ANSI_932",
       "\\U+3042\\U+3044\\U+3046\\U+3048\\U+304A\\U+304B\\U+304D\\U+304F\\U+3051\\U+3053", 10,
       "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8\x82\xA9\x82\xAB",
       "\x82\xAD\x82\xAF\x82\xB1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    std::string text = kEveryKind;
    text.insert(text.find("9 $HANDLING"), std::string("9 $DWGCODEPAGE|3 ") + c.codePage + "|");
    const std::string oldMenu = "9 $MENU|1 ACADMENUWITHALONGNAME|";
    text.replace(text.find(oldMenu), oldMenu.size(), std::string("9 $MENU|1 ") + c.menu + "|");
    const KvSmartPtr<KvDbDatabase> drawing = load(dxfOf(text), u"menu.dxf");
    ASSERT_TRUE(drawing);
    const KvString name = drawing->fetchMENUNAME();
    ASSERT_EQ(name.length(), c.characters);
    host.cut = 0;
    const std::string file = save(drawing.get(), 0);
    ASSERT_GT(file.size(), size_t(fmt::kHeaderSize));
    EXPECT_EQ(host.cut, 1);
    const std::string first = file.substr(0x194, 15), extension = file.substr(0x1FC, 45);
    EXPECT_EQ(std::string(first.c_str()), c.first);
    EXPECT_EQ(first.find_first_not_of('\0', c.first.size()), std::string::npos);
    EXPECT_EQ(std::string(extension.c_str()), c.extension);
    EXPECT_EQ(extension.find_first_not_of('\0', c.extension.size()), std::string::npos);
    const KvSmartPtr<KvDbDatabase> loaded = load(file, u"menu.dwg");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->fetchMENUNAME(), name);
  }
}

// Each header field the writer does not copy from the variable of its name: the locators' marks,
// the current records by their index, the colour by its nearest index, the arrowhead blocks by
// name, the active viewport's values, the application's settings and the larger handle seed.
TEST_F(KvDwgR12Writer, TheHeaderTakesEachValueFromItsSource) {
  std::string text = kEveryKind;
  text.insert(text.find("9 $MENU"),
              "9 $TEXTSTYLE|7 NOTES|9 $DIMSTYLE|2 NARROW|9 $PUCSNAME|2 TILTED|9 $DIMBLK|1 DOOR|"
              "9 $DIMBLK1|1 DOOR|9 $DIMBLK2|1 DOOR|");
  text.insert(text.find("0 TABLE|2 DIMSTYLE|70 1"),
              "0 TABLE|2 VPORT|70 1\n"
              "0 VPORT|2 *ACTIVE|70 0|10 0.0|20 0.0|11 1.0|21 1.0|12 3.0|22 4.0|13 0.0|23 0.0|"
              "14 0.5|24 0.5|15 0.0|25 0.0|16 0.0|26 0.0|36 1.0|17 0.0|27 0.0|37 0.0|40 7.5|"
              "41 1.5|42 50.0|43 0.0|44 0.0|50 0.0|51 0.0|71 0|72 100|73 0|74 3|75 1|76 0|77 0|"
              "78 0\n"
              "0 ENDTAB\n");
  text.insert(text.find("0 ENDTAB", text.find("0 TABLE|2 DIMSTYLE")),
              "0 DIMSTYLE|2 NARROW|70 0|40 1.0|41 0.18|42 0.0625|43 0.38|44 0.18|140 0.18|"
              "141 0.09|147 0.09\n");
  const KvSmartPtr<KvDbDatabase> drawing = load(dxfOf(text), u"sources.dxf");
  ASSERT_TRUE(drawing);
  KvCmColor red;
  red.assignRgb(250, 2, 3);
  drawing->assignCECOLOR(red);
  kvdbRawHeader(drawing.get()).handseed = KvDbHandle(0x5000);
  host.assignDRAGMODE(1);
  host.assignOSMODE(5);
  host.assignCOORDS(2);
  host.assignBLIPMODE(true);
  host.assignATTREQ(false);
  host.assignATTDIA(true);
  const std::string file = save(drawing.get(), 0);
  ASSERT_GT(file.size(), size_t(fmt::kHeaderSize));

  EXPECT_EQ(le32(file, 32) & 0xC0000000u, 0x40000000u);
  EXPECT_EQ(le32(file, 36), 0u);
  EXPECT_EQ(le32(file, 40), 0x80000000u);
  const auto real = [&](size_t at) {
    double value = 0;
    std::memcpy(&value, file.data() + at, 8);
    return value;
  };
  const struct {
    const char* what;
    size_t offset;
    uint16_t written;
  } integers[] = {
      {"TEXTSTYLE", 0x18E, 1}, {"DIMSTYLE", 0x52C, 1},  {"PUCSNAME", 0x62F, 0},
      {"CECOLOR", 0x31B, 1},   {"SNAPMODE", 0xE8, 1},   {"FASTZOOM", 0x341, 0},
      {"UCSICON", 0x50E, 3},   {"DRAGMODE", 0x130, 1},  {"OSMODE", 0x190, 5},
      {"COORDS", 0x319, 2},    {"BLIPMODE", 0x2E3, 1},  {"ATTREQ", 0x3D9, 0},
      {"ATTDIA", 0x3DB, 1},
  };
  for (const auto& row : integers) EXPECT_EQ(le16(file, row.offset), row.written) << row.what;
  EXPECT_EQ(real(0xC8), 3.0);
  EXPECT_EQ(real(0xD0), 4.0);
  EXPECT_EQ(real(0xE0), 7.5);
  for (const size_t at : {size_t(0x2F6), size_t(0x47E), size_t(0x49F)})
    EXPECT_EQ(std::string(file.substr(at, 31).c_str()), "DOOR") << at;
  uint64_t seed = 0;
  for (int i = 7; i >= 0; --i) seed = (seed << 8) | uint8_t(file[0x4EE + size_t(i)]);
  // The save's own objects take handles after the stored seed.
  EXPECT_GE(seed, 0x5000u);
  EXPECT_LT(seed, 0x5100u);
}

// The definition of an external reference lives in its own file: the block section holds only
// its BLOCK and ENDBLK records, whatever the drawing keeps inside it.
TEST_F(KvDwgR12Writer, AnExternalReferenceIsWrittenAsItsFrameAlone) {
  const struct {
    int flags;
    std::vector<int> kinds;
  } cases[] = {{0, {fmt::kBlockBegin, fmt::kLine, fmt::kBlockEnd}},
               {4, {fmt::kBlockBegin, fmt::kBlockEnd}},
               {4 | 8, {fmt::kBlockBegin, fmt::kBlockEnd}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    const std::string text =
        "0 SECTION|2 HEADER|9 $ACADVER|1 AC1009\n"
        "0 ENDSEC\n"
        "0 SECTION|2 BLOCKS\n"
        "0 BLOCK|8 0|2 PLAN|70 " +
        std::to_string(c.flags) + "|10 0.0|20 0.0|30 0.0|3 PLAN|1 plan.dwg\n"
        "0 LINE|8 0|10 0.0|20 0.0|30 0.0|11 1.0|21 0.0|31 0.0\n"
        "0 ENDBLK|8 0\n"
        "0 ENDSEC\n"
        "0 SECTION|2 ENTITIES\n"
        "0 ENDSEC\n"
        "0 EOF\n";
    const KvSmartPtr<KvDbDatabase> drawing = load(dxfOf(text), u"reference.dxf");
    ASSERT_TRUE(drawing);
    const std::string file = save(drawing.get(), 0);
    ASSERT_GT(file.size(), size_t(fmt::kHeaderSize));
    const size_t start = le32(file, 28), end = start + (le32(file, 32) & fmt::kAddressMask);
    std::vector<int> kinds;
    for (size_t at = start; at + 4 <= end && kinds.size() < 10; at += le16(file, at + 2))
      kinds.push_back(uint8_t(file[at]) & 0x7F);
    EXPECT_EQ(kinds, c.kinds);
  }
}

TEST_F(KvDwgR12Writer, ADrawingOfDefaultsHasEmptySectionsAndNoSpaceBlocks) {
  const KvSmartPtr<KvDbDatabase> drawing = newDatabase();
  drawing->createDefaultObjects(0);
  const std::string file = save(drawing.get(), 0);
  ASSERT_GT(file.size(), size_t(fmt::kHeaderSize));
  EXPECT_EQ(le32(file, 20), fmt::kHeaderSize + 16);
  EXPECT_EQ(le32(file, 24), le32(file, 20));
  // The tables follow the entities' end sentinel; the BLOCK table leaves both spaces out.
  const size_t blocks = le32(file, 44 + 6);
  EXPECT_EQ(blocks, le32(file, 24) + 32 + 32);
  for (size_t i = 0; i < le32(file, 44 + 2); ++i) {
    const std::string name = file.substr(blocks + i * 45 + 1, 32).c_str();
    EXPECT_NE(name, "*MODEL_SPACE");
    EXPECT_NE(name, "*PAPER_SPACE");
    EXPECT_NE(name, "$MODEL_SPACE");
    EXPECT_NE(name, "$PAPER_SPACE");
  }
  EXPECT_TRUE(load(file, u"defaults.dwg"));
}

// The save shows one meter, named for the file it writes and limited to the drawing's object
// count, and gives it back when the file is written.
TEST_F(KvDwgR12Writer, TheSaveShowsOneMeterNamedForItsFile) {
  const KvSmartPtr<KvDbDatabase> drawing = everyKind();
  ASSERT_TRUE(drawing);
  host.meter = RecordingMeter();
  const std::string file = save(drawing.get(), 0);
  ASSERT_EQ(file.substr(0, 6), "AC1009");
  // The version conversion around the save has a meter of its own.
  const std::vector<std::string>& log = host.meter.log;
  std::vector<std::string> saving;
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i].rfind("start Saving", 0) == 0)
      saving.assign(log.begin() + std::ptrdiff_t(i), log.begin() + std::ptrdiff_t(std::min(i + 3, log.size())));
  EXPECT_EQ(saving,
            (std::vector<std::string>{"start Saving to saved.dwg ...", "stop", "released"}));
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("start Saving", 0) == 0; }),
            1);
}

// The four numbers and four texts of the header that no variable names go into the file from
// the header block and come back into it on reading.
TEST_F(KvDwgR12Writer, TheUnnamedHeaderValuesGoThroughTheFile) {
  // The drawing's own long texts (its menu name) are cut as well.
  const KvSmartPtr<KvDbDatabase> plain = everyKind();
  ASSERT_TRUE(plain);
  host.cut = 0;
  save(plain.get(), 0);
  const int ownCuts = host.cut;
  const KvSmartPtr<KvDbDatabase> drawing = everyKind();
  ASSERT_TRUE(drawing);
  KvDbHeader::DwgOnlyFields& kept = kvdbRawHeader(drawing.get()).dwg;
  kept.reservedReal1 = 412148564080.0;
  kept.reservedReal2 = 2.5;
  kept.reservedReal3 = -3.0;
  kept.reservedReal4 = 4.0;
  kept.reservedText1 = KvString(u"m");
  kept.reservedText2 = KvString(u"");
  kept.reservedText3 = KvString(u"second");
  kept.reservedText4 = KvString(u"a text longer than the thirty-two bytes of its field");
  host.cut = 0;
  const std::string file = save(drawing.get(), 0);
  ASSERT_EQ(file.substr(0, 6), "AC1009");
  EXPECT_EQ(host.cut, ownCuts + 1);
  const double reals[4] = {412148564080.0, 2.5, -3.0, 4.0};
  for (int i = 0; i < 4; ++i) {
    double value = 0;
    std::memcpy(&value, file.data() + 0x53F + 8 * i, 8);
    EXPECT_EQ(value, reals[i]) << i;
  }
  const std::string texts[4] = {"m", "", "second", "a text longer than the thirty-tw"};
  for (int i = 0; i < 4; ++i) {
    const std::string field = file.substr(0x55F + 32 * size_t(i), 32);
    EXPECT_EQ(std::string(field.c_str()), texts[i]) << i;
    EXPECT_EQ(field.find_first_not_of('\0', texts[i].size()), std::string::npos) << i;
  }

  const KvSmartPtr<KvDbDatabase> loaded = load(file, u"unnamed.dwg");
  ASSERT_TRUE(loaded);
  const KvDbHeader::DwgOnlyFields& back = kvdbRawHeader(loaded.get()).dwg;
  EXPECT_EQ(back.reservedReal1, 412148564080.0);
  EXPECT_EQ(back.reservedReal2, 2.5);
  EXPECT_EQ(back.reservedReal3, -3.0);
  EXPECT_EQ(back.reservedReal4, 4.0);
  EXPECT_EQ(back.reservedText1, KvString(u"m"));
  EXPECT_TRUE(back.reservedText2.isEmpty());
  EXPECT_EQ(back.reservedText3, KvString(u"second"));
  EXPECT_EQ(back.reservedText4, KvString(u"a text longer than the thirty-tw"));
}

// A text of a table record cut to its field names that record; a header text names nothing.
TEST_F(KvDwgR12Writer, ACutRecordTextNamesItsRecord) {
  const KvSmartPtr<KvDbDatabase> drawing = everyKind();
  ASSERT_TRUE(drawing);
  const KvDbObjectId dashed = KvDbSymbolTable::cast(drawing->linetypeTableId().openOrThrow().get())
                                  ->fetchRecordId(KvString(u"DASHED"));
  ASSERT_FALSE(dashed.isNull());
  openAs<KvDbLinetypeTableRecord>(dashed)->putDescription(
      KvString(u"Dashes of half a unit with a quarter unit between them, drawn long"));
  host.cut = 0;
  host.cutRecords.clear();
  ASSERT_EQ(save(drawing.get(), 0).substr(0, 6), "AC1009");
  // The menu name of the header is cut as well, and named by nothing.
  EXPECT_EQ(host.cut, 2);
  EXPECT_EQ(host.cutRecords, std::vector<KvDbObjectId>{dashed});
}

// A text without a style of its own is written with the drawing's first text style (not the
// current one) and keeps it in the drawing after the save; the file reads back with that style.
TEST_F(KvDwgR12Writer, ATextWithoutAStyleIsSavedWithTheFirstStyleAndKeepsIt) {
  const struct {
    const char* what;
    uint64_t handle;
    std::string entity;
  } cases[] = {
      {"text", 0x250, "0 TEXT|5 250|8 0|10 1.0|20 2.0|30 0.0|40 0.5|1 no style\n"},
      {"attribute definition", 0x251,
       "0 ATTDEF|5 251|8 0|10 0.0|20 0.0|30 0.0|40 1.0|1 d|3 p|2 TAG|70 0\n"},
  };
  // Nothing in the drawing makes the save add objects of its own.
  std::string text =
      "0 SECTION|2 HEADER|9 $ACADVER|1 AC1009|9 $HANDLING|70 1|9 $HANDSEED|5 400|"
      "9 $TEXTSTYLE|7 NOTES\n"
      "0 ENDSEC\n"
      "0 SECTION|2 TABLES\n"
      "0 TABLE|2 STYLE|70 2\n"
      "0 STYLE|2 STANDARD|70 0|40 0.0|41 1.0|50 0.0|71 0|42 0.2|3 txt|4 \n"
      "0 STYLE|2 NOTES|70 0|40 0.0|41 0.75|50 15.0|71 2|42 0.3|3 romans.shx|4 \n"
      "0 ENDTAB\n"
      "0 ENDSEC\n"
      "0 SECTION|2 ENTITIES\n";
  for (const auto& c : cases) text += c.entity;
  text += "0 ENDSEC\n0 EOF\n";
  const KvSmartPtr<KvDbDatabase> drawing = load(dxfOf(text), u"styles.dxf");
  ASSERT_TRUE(drawing);
  const KvDbObjectId standard =
      KvDbSymbolTable::cast(drawing->textStyleTableId().openOrThrow().get())
          ->fetchRecordId(KvString(u"STANDARD"));
  ASSERT_FALSE(standard.isNull());
  ASSERT_NE(drawing->fetchTEXTSTYLE(), standard);
  // The stored style, not the getter's answer, which fills a missing style in by itself.
  auto storedStyle = [&](uint64_t handle) {
    const KvDbObjectPtr object =
        drawing->getObjectIdByHandle(KvDbHandle(handle)).openOrThrow();
    return KvDbText::cast(object.get())->textImpl()->textStyleId_;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(storedStyle(c.handle).isNull()) << "the fixture's entity has no style";
  }
  const std::string file = save(drawing.get(), 0);
  ASSERT_EQ(file.substr(0, 6), "AC1009");
  const KvSmartPtr<KvDbDatabase> loaded = load(file, u"styles.dwg");
  ASSERT_TRUE(loaded);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(storedStyle(c.handle), standard);
    const KvDbObjectPtr read = loaded->getObjectIdByHandle(KvDbHandle(c.handle)).openOrThrow();
    EXPECT_EQ(kvdbRecordNameOf(KvDbText::cast(read.get())->fetchTextStyle()),
              KvString(u"STANDARD"));
  }
}

namespace {

// The top-level entities of a drawing by class: model space, paper space, and the blocks with
// names of their own (anonymous blocks are renumbered by readers).
std::map<std::string, int> entityCounts(KvDbDatabase* drawing) {
  std::map<std::string, int> counts;
  const KvDbSymbolTablePtr blocks =
      KvDbSymbolTable::cast(drawing->blockTableId().openOrThrow().get());
  for (KvSmartPtr<KvDbSymbolTableIterator> it = blocks->newIterator(); !it->done(); it->step()) {
    const KvDbObjectId id = it->recordId();
    std::string where = "blocks";
    if (id == drawing->modelSpaceBlockId()) where = "model space";
    if (id == drawing->paperSpaceBlockId()) where = "paper space";
    if (where == "blocks" && kvdbRecordNameOf(id).toAnsi()[0] == '*') continue;
    const KvSmartPtr<KvDbBlockTableRecord> record =
        KvDbBlockTableRecord::query(id.openOrThrow().get());
    if (!record) continue;
    for (KvDbObjectId e = record->nextEntityId(KvDbObjectId()); !e.isNull();
         e = record->nextEntityId(e)) {
      if (e.objectErased()) continue;
      ++counts[where + " " + e.openOrThrow()->dynamicClass()->className().toAnsi()];
    }
  }
  return counts;
}

}  // namespace

// Every corpus drawing that converts to Release 12 DXF converts to a Release 12 DWG that reads
// back with the same entities as that DXF (the same conversion of newer kinds).
TEST(KvqR12DwgCorpus, EachDrawingConvertsToRelease12DwgAndReadsBackWithItsEntities) {
  const std::filesystem::path dwgFolder = corpusFolder();
  if (!std::filesystem::is_directory(dwgFolder)) GTEST_SKIP() << "no development corpus";
  KvTempFolder temp;
  KvqServices engine;
  engine.initializeKit();
  int drawings = 0, converted = 0;
  for (const std::filesystem::path& folder : {dwgFolder, dwgFolder.parent_path() / "dxf"}) {
    const std::vector<std::string> names = corpusDrawings(folder.string(), [](const std::string& n) {
      return n.ends_with(".dwg") || n.ends_with(".dxf");
    });
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      ++drawings;
      const std::string input = (folder / name).string();
      // The outputs the conversion matrix reads back too.
      const CorpusConversion& reference = cachedConversion(input, "acad12", "dxf");
      const std::string& dxf = reference.output;
      if (reference.run.status != kExitConverted) {
        std::cout << "[ corpus   ] " << name << ": does not convert to Release 12 at all\n";
        continue;
      }
      const CorpusConversion& release12 = cachedConversion(input, "acad12", "dwg");
      const std::string& dwg = release12.output;
      const ProgramRun& run = release12.run;
      if (run.status != kExitConverted) {
        ADD_FAILURE() << run.err;
        continue;
      }
      std::map<std::string, int> expected, read;
      try {
        expected = entityCounts(engine.loadDrawingFile(kvHostText(dxf.c_str()), false, false,
                                                       KvBaseFileBuf::kDenyNone, KvString())
                                    .get());
        read = entityCounts(engine.loadDrawingFile(kvHostText(dwg.c_str()), false, false,
                                                   KvBaseFileBuf::kDenyNone, KvString())
                                .get());
      } catch (const KvError& e) {
        ADD_FAILURE() << e.fullText().toAnsi();
        continue;
      }
      EXPECT_EQ(read, expected);
      int entities = 0;
      for (const auto& [kind, count] : read) entities += count;
      ++converted;
      std::cout << "[ corpus   ] " << name << ": Release 12 DWG of "
                << std::filesystem::file_size(dwg) << " bytes reads back with its " << entities
                << " entities\n";
    }
  }
  std::cout << "[ corpus   ] " << converted << " of " << drawings
            << " drawings convert to Release 12 DWG and read back\n";
}

// A text longer than a Release 12 record can hold is left out, named with the input and its
// handle, and the rest of the drawing converts; nothing else is left beside the output.
TEST(KvqR12DwgOutput, AnEntityTooLongForItsRecordIsLeftOutAndTheRestConverts) {
  KvTempFolder temp;
  std::string text = kEveryKind;
  text.insert(text.rfind("0 ENDSEC"), "0 TEXT|5 2A0|8 0|10 0.0|20 0.0|30 0.0|40 1.0|1 " +
                                          std::string(40000, 'w') + "\n");
  const std::string input = temp.path("long text.dxf");
  writeText(input, dxfOf(text));
  const std::string output = temp.path("long text.dwg");
  const ProgramRun run =
      runProgram(temp, {"/InFile", input, "/OutFile", output, "/OutVer", "acad12"});
  EXPECT_EQ(run.status, kExitConverted) << run.err;
  EXPECT_NE(run.err.find("long text.dxf"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("left out: TEXT 2A0: it could not be written"), std::string::npos)
      << run.err;
  // Read back, it holds every entity of the drawing but that text.
  const std::string back = temp.path("back.dxf");
  const ProgramRun again =
      runProgram(temp, {"/InFile", output, "/OutFile", back, "/OutVer", "acad12"});
  EXPECT_EQ(again.status, kExitConverted) << again.err;
  EXPECT_EQ(textOf(back).find(std::string(100, 'w')), std::string::npos);
  EXPECT_NE(textOf(back).find("Hello R12"), std::string::npos);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(temp.path("")))
    files += entry.path().filename().string().rfind("long text", 0) == 0;
  EXPECT_EQ(files, 2);
}

namespace {

// One record of groups from the compact form, typed by group code as the DXF walk types them.
std::vector<R12Group> recordOf(const std::string& compact) {
  std::vector<R12Group> record;
  for (const Group& g : groupsOf(dxfOf(compact))) {
    R12Group r;
    r.code = g.code;
    const bool real = (g.code >= 10 && g.code < 60) || (g.code >= 210 && g.code < 240) ||
                      (g.code >= 1010 && g.code < 1060);
    const bool integer = (g.code >= 60 && g.code < 100) || (g.code >= 1060 && g.code < 1072);
    if (real)
      r.real = std::strtod(g.value.c_str(), nullptr);
    else if (integer)
      r.integer = std::strtoll(g.value.c_str(), nullptr, 10);
    else
      r.text = g.value;
    record.push_back(r);
  }
  return record;
}

}  // namespace

// The writer's rows are in the order its binary search needs, each found by its class name, and
// each record of the Release 12 DXF walk finds the class it was written from.
TEST(KvDwgR12WriterRecords, EachRecordFindsTheWritingOperationOfItsClass) {
  size_t count = 0;
  const KvDwgR12FileWriter::R12EntityWriterEntry* rows = KvDwgR12FileWriter::entityWriters(&count);
  ASSERT_EQ(count, 36u);
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].className);
    if (i > 0) {
      EXPECT_LT(KvDwgR12FileWriter::compareKindNames(rows[i - 1].className, rows[i].className),
                0);
    }
    EXPECT_EQ(KvDwgR12FileWriter::findEntityKind(rows[i].className), &rows[i]);
    // Ellipses, splines and regions are known and have no record.
    const bool written = rows[i].r12Kind != 5 && rows[i].r12Kind != 6 && rows[i].r12Kind != 10;
    EXPECT_EQ(rows[i].write != nullptr, written);
  }
  EXPECT_EQ(KvDwgR12FileWriter::findEntityKind("AcDbMText"), nullptr);
  EXPECT_LT(KvDwgR12FileWriter::compareKindNames("AcDbText", "AcDbTextX"), 0);
  const struct {
    const char* record;
    const char* className;
    uint8_t kind;
  } cases[] = {
      {"0 SOLID", "AcDbSolid", 11},
      {"0 TRACE", "AcDbTrace", 9},
      {"0 INSERT|2 DOOR", "AcDbBlockReference", 14},
      {"0 INSERT|2 DOOR|70 1|71 1", "AcDbMInsertBlock", 14},
      {"0 POLYLINE|70 1", "AcDb2dPolyline", 19},
      {"0 POLYLINE|70 8", "AcDb3dPolyline", 19},
      {"0 POLYLINE|70 16", "AcDbPolygonMesh", 19},
      {"0 POLYLINE|70 64", "AcDbPolyFaceMesh", 19},
      {"0 VERTEX|70 1", "AcDb2dVertex", 20},
      {"0 VERTEX|70 32", "AcDb3dPolylineVertex", 20},
      {"0 VERTEX|70 64", "AcDbPolygonMeshVertex", 20},
      {"0 VERTEX|70 192", "AcDbPolyFaceMeshVertex", 20},
      {"0 VERTEX|70 128", "AcDbFaceRecord", 20},
      {"0 DIMENSION|70 32", "AcDbRotatedDimension", 23},
      {"0 DIMENSION|70 161", "AcDbAlignedDimension", 23},
      {"0 DIMENSION|70 2", "AcDb2LineAngularDimension", 23},
      {"0 DIMENSION|70 3", "AcDbDiametricDimension", 23},
      {"0 DIMENSION|70 4", "AcDbRadialDimension", 23},
      {"0 DIMENSION|70 5", "AcDb3PointAngularDimension", 23},
      {"0 DIMENSION|70 70", "AcDbOrdinateDimension", 23},
      {"0 BLOCK", "AcDbBlockBegin", 12},
      {"0 ENDBLK", "AcDbBlockEnd", 13},
      {"0 SEQEND", "AcDbSequenceEnd", 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    const std::vector<R12Group> record = recordOf(c.record);
    EXPECT_EQ(KvDwgR12FileWriter::saveAsClassName(record), c.className);
    const KvDwgR12FileWriter::R12EntityWriterEntry* row =
        KvDwgR12FileWriter::findEntityKind(KvDwgR12FileWriter::saveAsClassName(record));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->r12Kind, c.kind);
  }
  // A dimension type beyond the seven has no class.
  EXPECT_EQ(KvDwgR12FileWriter::saveAsClassName(recordOf("0 DIMENSION|70 7")), "");
}

// The dispatch tables row by row: each class the writer knows with its Release 12 kind, in the
// order of their names; each kind the reader knows with the class it names, and whether the row
// writes or reads a record; each table's record class.
TEST(KvDwgR12WriterRecords, EachDispatchRowHoldsItsClassAndKind) {
  const struct {
    const char* className;
    uint8_t kind;
  } writers[] = {
      {"AcDb2LineAngularDimension", 23}, {"AcDb2dPolyline", 19},
      {"AcDb2dVertex", 20},              {"AcDb3PointAngularDimension", 23},
      {"AcDb3dPolyline", 19},            {"AcDb3dPolylineVertex", 20},
      {"AcDbAlignedDimension", 23},      {"AcDbArc", 8},
      {"AcDbAttribute", 16},             {"AcDbAttributeDefinition", 15},
      {"AcDbBlockBegin", 12},            {"AcDbBlockEnd", 13},
      {"AcDbBlockReference", 14},        {"AcDbCircle", 3},
      {"AcDbDiametricDimension", 23},    {"AcDbEllipse", 5},
      {"AcDbFace", 22},                  {"AcDbFaceRecord", 20},
      {"AcDbLine", 1},                   {"AcDbMInsertBlock", 14},
      {"AcDbOrdinateDimension", 23},     {"AcDbPoint", 2},
      {"AcDbPolyFaceMesh", 19},          {"AcDbPolyFaceMeshVertex", 20},
      {"AcDbPolygonMesh", 19},           {"AcDbPolygonMeshVertex", 20},
      {"AcDbRadialDimension", 23},       {"AcDbRegion", 10},
      {"AcDbRotatedDimension", 23},      {"AcDbSequenceEnd", 17},
      {"AcDbShape", 4},                  {"AcDbSolid", 11},
      {"AcDbSpline", 6},                 {"AcDbText", 7},
      {"AcDbTrace", 9},                  {"AcDbViewport", 24},
  };
  size_t count = 0;
  const KvDwgR12FileWriter::R12EntityWriterEntry* rows = KvDwgR12FileWriter::entityWriters(&count);
  ASSERT_EQ(count, std::size(writers));
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(writers[i].className);
    EXPECT_EQ(std::string(rows[i].className), writers[i].className);
    EXPECT_EQ(rows[i].r12Kind, writers[i].kind);
  }
  const char* const readers[] = {
      "AcDbLine",       "AcDbPoint",        "AcDbCircle",  "AcDbShape",
      "AcDbEllipse",    "AcDbSpline",       "AcDbText",    "AcDbArc",
      "AcDbTrace",      "AcDbRegion",       "AcDbSolid",   "AcDbBlockBegin",
      "AcDbBlockEnd",   "AcDbMInsertBlock", "AcDbAttributeDefinition",
      "AcDbAttribute",  "AcDbSequenceEnd",  "",            "AcDbPolyline",
      "AcDbVertex",     "AcDbLine",         "AcDbFace",    "AcDbDimension",
      "AcDbViewport"};
  const KvDwgR12FileLoader::R12EntityReaderEntry* kinds =
      KvDwgR12FileLoader::entityReaders(&count);
  ASSERT_EQ(count, std::size(readers));
  for (size_t k = 0; k < count; ++k) {
    SCOPED_TRACE(k + 1);
    EXPECT_EQ(std::string(kinds[k].className), readers[k]);
    const bool reads = k + 1 != 5 && k + 1 != 6 && k + 1 != 10 && k + 1 != 18;
    EXPECT_EQ(kinds[k].read != nullptr, reads);
  }
  // The record class of each table, by table number.
  const char* const tables[] = {
      "AcDbBlockTableRecord",    "AcDbLinetypeTableRecord", "AcDbLayerTableRecord",
      "AcDbTextStyleTableRecord", "AcDbViewTableRecord",    "AcDbUCSTableRecord",
      "AcDbViewportTableRecord", "AcDbRegAppTableRecord",   "AcDbDimStyleTableRecord",
      "AcDbVXTableRecord"};
  for (int table = 1; table <= fmt::kTableCount; ++table)
    EXPECT_EQ(std::string(KvDwgR12FileLoader::tableClassName(table)), tables[table - 1]) << table;
}

// Entities the format cannot take are left out with their sequence, and the write goes on: a
// whole line written after each is taken, and the section closes. (What the file then holds and
// the warning that names each are seen through whole saves, in KvDbDwgLeftOutObjectFileTest.)
TEST(KvDwgR12WriterRecords, EntitiesTheFormatCannotTakeAreLeftOutAndTheWriteGoesOn) {
  const struct {
    const char* name;
    std::vector<const char*> entities;
  } cases[] = {
      {"polyline without its end", {"0 POLYLINE|5 20|8 0|66 1", "0 VERTEX|8 0|10 1.0"}},
      {"insert whose attributes run out", {"0 INSERT|5 21|8 0|66 1|2 DOOR", "0 ATTRIB|8 0|1 x|2 TAG"}},
      {"layer not in the table", {"0 LINE|8 ROOF"}},
      {"linetype not in the table", {"0 LINE|8 0|6 DOTS"}},
      {"block not in the table", {"0 INSERT|8 0|2 WINDOW"}},
      {"a vertex the format cannot take, with the rest of its polyline",
       {"0 POLYLINE|5 22|8 0|66 1", "0 VERTEX|8 ROOF|10 1.0", "0 VERTEX|8 0|10 2.0",
        "0 SEQEND|8 0"}},
      {"layer of extended data not in the table: written as the first layer",
       {"0 LINE|8 0|1001 ACAD|1003 ROOF"}},
      {"application not in the table: added to it", {"0 LINE|8 0|1001 QM_NEW|1070 1"}},
      {"complete sequences", {"0 POLYLINE|8 0|66 1", "0 VERTEX|8 0", "0 SEQEND|8 0",
                              "0 INSERT|8 0|66 1|2 DOOR", "0 ATTRIB|8 0|2 T", "0 SEQEND|8 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDwgR12FileWriter> writer = KvDwgR12FileWriter::createInstance();
    const char* setup[] = {"0 SECTION|2 TABLES", "0 LTYPE|2 CONTINUOUS", "0 LAYER|2 0|62 7",
                           "0 APPID|2 ACAD", "0 ENDSEC", "0 SECTION|2 BLOCKS",
                           "0 BLOCK|8 0|2 DOOR", "0 ENDBLK|8 0", "0 ENDSEC",
                           "0 SECTION|2 ENTITIES"};
    KvResult result = eOk;
    try {
      for (const char* record : setup) writer->takeRecord(recordOf(record));
      for (const char* record : c.entities) writer->takeRecord(recordOf(record));
      writer->takeRecord(recordOf("0 LINE|5 30|8 0|10 1.0|11 2.0"));
      writer->takeRecord(recordOf("0 ENDSEC"));
    } catch (const KvError& e) {
      result = e.resultCode();
    }
    EXPECT_EQ(result, eOk);
  }
}

}  // namespace kvdwgr12filewritertest
