#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvCmColor.h"
#include "KvDbMTextImpl.h"
#include "KvDbMTextTestSupport.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbmtextfilingtest {

namespace {

class RecordingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString&, const KvString& value, const KvString& validation,
                      const KvString& fix) override {
    errors.push_back(std::string(value.toAnsi()) + "|" + validation.toAnsi() + "|" + fix.toAnsi());
  }
  std::vector<std::string> errors;
};

class MTextFilingTest : public KvDbMTextTest {
 protected:
  void TearDown() override {
    target = Target();
    KvDbMTextTest::TearDown();
  }
  KvDbObjectId addMText(const KvString& contents) {
    const KvSmartPtr<KvDbMText> m = KvDbMText::createInstance();
    m->putTextHeight(2.5);
    m->putContents(contents);
    return add(m.get());
  }
  // The codes and value lengths of the contents groups (1 and 3) in the record.
  static std::vector<std::pair<int, size_t>> contentChunks(const Groups& groups) {
    std::vector<std::pair<int, size_t>> chunks;
    for (const auto& g : groups)
      if (g.first == 1 || g.first == 3) chunks.emplace_back(g.first, g.second.size());
    return chunks;
  }
  // An ASCII DXF MTEXT record with the subclass groups given.
  static std::string record(const std::string& subclassGroups) {
    return "  0\nMTEXT\n  5\n2A\n100\nAcDbEntity\n  8\n0\n100\nAcDbMText\n" + subclassGroups +
           "  0\nEOF\n";
  }
  KvSmartPtr<KvDbMText> load(const std::string& text, KvDbAuditInfo* audit = nullptr) {
    target = newTarget();
    return KvDbMText::cast(
        loadDxf(target.database.get(), text, KvDb::kDwgAC1032, false, audit).get());
  }
  Target target;
};

TEST_F(MTextFilingTest, LongContentsGoToDxfInChunksOfAtLeast250Units) {
  const struct {
    size_t length;
    std::vector<std::pair<int, size_t>> chunks;
  } kCases[] = {
      {600, {{3, 250}, {3, 250}, {1, 100}}},
      {250, {{3, 250}, {1, 0}}},
      {249, {{1, 249}}},
      {0, {{1, 0}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length);
    const KvDbObjectId id = addMText(KvString(std::u16string(c.length, u'x').c_str()));
    for (KvDb::DwgVersion v : {KvDb::kDwgAC1015, KvDb::kDwgAC1021}) {
      const Groups groups = dxfGroups(writeDxf(id, v));
      EXPECT_EQ(contentChunks(groups), c.chunks);
    }
  }
}

TEST_F(MTextFilingTest, ChunksNeverSplitAnEscapeOrAPercentCode) {
  // 248 plain units, then "%%d" (3 units) and "\U+00E9" (7): the first chunk ends after the
  // whole "%%d" with 251 units.
  std::u16string text(248, u'a');
  text += u"%%d\\U+00E9tail";
  const KvArray<KvString> chunks =
      kvdbMTextContentChunks(KvString(text.c_str()), kvCodePageUndefined, false);
  ASSERT_EQ(chunks.length(), 2);
  EXPECT_EQ(chunks[0].length(), 251);
  EXPECT_EQ(chunks[1], KvString(u"\\U+00E9tail"));
}

TEST_F(MTextFilingTest, LongContentsComeBackWholeFromDxf) {
  std::u16string text;
  for (int i = 0; i < 70; ++i)
    text += u"line\\P{\\C1;red} ";
  const KvDbObjectId id = addMText(KvString(text.c_str()));
  for (KvDb::DwgVersion v : {KvDb::kDwgAC1014, KvDb::kDwgAC1021, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(v));
    const KvSmartPtr<KvDbMText> back = load(writeDxf(id, v));
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(back->fetchContents(), KvString(text.c_str()));
  }
}

// Ten million units of contents cross DXF in both text forms, the narrow chunks of older files
// and the wide ones of newer: a join or split that is not linear in the text does not finish.
TEST_F(MTextFilingTest, TenMillionUnitsOfContentsTravelThroughDxfWhole) {
  std::u16string text;
  while (text.size() < 10 * 1000 * 1000)
    text += std::u16string(995, u'x') + u"\\P%%d";  // escapes and codes no chunk may split
  const KvString contents(text.c_str());
  const KvDbObjectId id = addMText(contents);
  for (KvDb::DwgVersion v : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(v));
    const KvSmartPtr<KvDbMText> back = load(writeDxf(id, v));
    ASSERT_NE(back.get(), nullptr);
    EXPECT_TRUE(back->fetchContents() == contents);
  }
}

TEST_F(MTextFilingTest, BackgroundGroupsStartWith2010Dxf) {
  const KvDbObjectId id = addMText(KvString(u"x"));
  mtextAt(id, true)->putBackgroundFill(true);
  EXPECT_FALSE(hasGroup(dxfGroups(writeDxf(id, KvDb::kDwgAC1021)), 90));
  const Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1024), 100, "AcDbMText");
  EXPECT_EQ(groupValue(groups, 90), "3");
  for (int code : {63, 45, 441})
    EXPECT_TRUE(hasGroup(groups, code)) << code;
}

// The groups of an MText by version: the defined height from 2007, line spacing from 2000, the
// normal and direction only away from their defaults, and from 2018 the embedded object that
// carries the columns.
TEST_F(MTextFilingTest, DxfGroupsFollowTheVersion) {
  // The y and z groups that follow a point's or a vector's x group.
  const auto isCoordinate = [](int code) {
    return (code >= 20 && code <= 39) || (code >= 220 && code <= 239);
  };
  const std::vector<int> columns = {101, 70, 10, 11, 40, 41, 42, 43, 71, 72, 44, 45, 73, 74, 46, 46};
  const struct {
    KvDb::DwgVersion version;
    bool turned, withColumns;
    std::vector<int> codes;
  } cases[] = {
      {KvDb::kDwgAC1014, false, false, {100, 10, 40, 41, 71, 72, 1}},
      {KvDb::kDwgAC1015, false, false, {100, 10, 40, 41, 71, 72, 1, 73, 44}},
      {KvDb::kDwgAC1021, false, false, {100, 10, 40, 41, 46, 71, 72, 1, 73, 44}},
      {KvDb::kDwgAC1021, true, false, {100, 10, 40, 41, 46, 71, 72, 1, 210, 11, 73, 44}},
      {KvDb::kDwgAC1027, false, true, {100, 10, 40, 41, 46, 71, 72, 1, 73, 44}},
      {KvDb::kDwgAC1032, false, false, {100, 10, 40, 41, 46, 71, 72, 1, 73, 44}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.version)) + (c.turned ? " turned" : "") +
                 (c.withColumns ? " columns" : ""));
    const KvDbObjectId id = addMText(KvString(u"x"));
    {
      const KvSmartPtr<KvDbMText> m = mtextAt(id, true);
      if (c.turned) {
        m->putNormal(KvGeVector3d(0, 0, -1));
        m->putDirection(KvGeVector3d(0, 1, 0));
      }
      if (c.withColumns) m->putStaticColumns(10.0, 2.0, 2);
    }
    std::vector<int> codes;
    for (const auto& g : dxfGroups(writeDxf(id, c.version), 100, "AcDbMText")) {
      if (g.first == 0) break;
      if (!isCoordinate(g.first)) codes.push_back(g.first);
    }
    EXPECT_EQ(codes, c.codes);
  }
  const KvDbObjectId id = addMText(KvString(u"x"));
  mtextAt(id, true)->putStaticColumns(10.0, 2.0, 2);
  std::vector<int> codes;
  for (const auto& g : dxfGroups(writeDxf(id, KvDb::kDwgAC1032), 101, "Embedded Object")) {
    if (g.first == 0) break;
    if (!isCoordinate(g.first)) codes.push_back(g.first);
  }
  EXPECT_EQ(codes, columns);
}

TEST_F(MTextFilingTest, StyleNameIsWrittenOnlyForAStyleOtherThanTheFirst) {
  const KvDbObjectId id = addMText(KvString(u"x"));
  mtextAt(id, true)->putTextStyle(styles->standard);
  EXPECT_FALSE(hasGroup(dxfGroups(writeDxf(id, KvDb::kDwgAC1015), 100, "AcDbMText"), 7));
  mtextAt(id, true)->putTextStyle(styles->notes);
  const std::string text = writeDxf(id, KvDb::kDwgAC1015);
  EXPECT_EQ(groupValue(dxfGroups(text, 100, "AcDbMText"), 7), "Notes");
  const KvSmartPtr<KvDbMText> loaded = load(text);
  EXPECT_EQ(loaded->fetchTextStyle(), target.styles->notes);
}

TEST_F(MTextFilingTest, DxfValuesOutOfRangeAreReplacedAndCommonGroupsStillCount) {
  const struct {
    const char* groups;
    int32_t attachment, flow, colorIndex;
  } kCases[] = {
      {" 40\n1.0\n 71\n0\n 72\n0\n  1\nx\n", 1, 5, 256},
      {" 40\n1.0\n 71\n10\n 72\n9\n  1\nx\n", 1, 5, 256},
      {" 40\n1.0\n 71\n5\n 72\n3\n 62\n3\n  1\nx\n", 5, 3, 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.groups);
    const KvSmartPtr<KvDbMText> m = load(record(c.groups));
    ASSERT_NE(m.get(), nullptr);
    EXPECT_EQ(m->fetchAttachment(), c.attachment);
    EXPECT_EQ(m->fetchFlowDirection(), c.flow);
    EXPECT_EQ(m->fetchColorIndex(), c.colorIndex);
  }
}

TEST_F(MTextFilingTest, DxfRepairsDirectionHeightAndReportsUnknownStyles) {
  RecordingAudit audit;
  const KvSmartPtr<KvDbMText> m =
      load(record(" 40\n0.0\n 11\n2.0\n 21\n0.0\n 31\n0.0\n  7\nNoSuchStyle\n  1\nx\n"), &audit);
  ASSERT_NE(m.get(), nullptr);
  EXPECT_EQ(m->fetchTextHeight(), target.database->fetchTEXTSIZE());
  EXPECT_EQ(m->fetchDirection().x, 1.0);
  EXPECT_TRUE(m->fetchTextStyle().isNull());
  EXPECT_EQ(audit.errors, (std::vector<std::string>{
                              "X-axis direction|Invalid|Normalized",
                              "TextStyle (NoSuchStyle)|Invalid|Standard",
                              "Height (0)|Not >0|Set to 0.2",
                          }));
  RecordingAudit zero;
  const KvSmartPtr<KvDbMText> z =
      load(record(" 40\n1.0\n 11\n0.0\n 21\n0.0\n 31\n0.0\n  1\nx\n"), &zero);
  EXPECT_EQ(zero.errors, (std::vector<std::string>{"X-axis direction|Invalid|1.0 0.0 0.0"}));
  EXPECT_EQ(z->fetchDirection().x, 1.0);
}

TEST_F(MTextFilingTest, RotationGroupSetsTheDirectionInThePlane) {
  const KvSmartPtr<KvDbMText> m = load(record(" 40\n1.0\n 50\n90.0\n  1\nx\n"));
  EXPECT_NEAR(m->fetchDirection().x, 0.0, 1e-12);
  EXPECT_NEAR(m->fetchDirection().y, 1.0, 1e-12);
}

TEST_F(MTextFilingTest, EmbeddedObjectHeightsCountOnlyAfterTheirCount) {
  const KvSmartPtr<KvDbMText> m = load(
      record(" 40\n1.0\n  1\nx\n101\nEmbedded Object\n 70\n1\n 71\n2\n 46\n9.0\n 72\n2\n 44\n5.0\n"
             " 45\n1.0\n 73\n0\n 74\n1\n 46\n3.0\n 46\n4.0\n"));
  ASSERT_NE(m.get(), nullptr);
  const MTextColumnData& c = m->mtextImpl()->columns_;
  EXPECT_EQ(c.columnType, 2);
  EXPECT_EQ(c.columnCount, 2);
  EXPECT_EQ(c.columnWidth, 5.0);
  EXPECT_EQ(c.gutter, 1.0);
  EXPECT_EQ(c.flowReversed, 1);
  EXPECT_EQ(std::vector<double>(c.columnHeights.begin(), c.columnHeights.end()),
            (std::vector<double>{3.0, 4.0}));
}

TEST_F(MTextFilingTest, ColumnCountsFromFilesStayWithinAHundred) {
  std::string heights;
  for (int i = 0; i < 150; ++i) heights += " 46\n1.0\n";
  const KvSmartPtr<KvDbMText> m = load(record(
      " 40\n1.0\n  1\nx\n101\nEmbedded Object\n 70\n1\n 71\n2\n 72\n60000\n 44\n5.0\n"
      " 45\n1.0\n 73\n0\n" + heights));
  ASSERT_NE(m.get(), nullptr);
  const MTextColumnData& c = m->mtextImpl()->columns_;
  EXPECT_EQ(c.columnCount, MTextColumnData::kMaxColumns);
  EXPECT_EQ(c.columnHeights.length(), MTextColumnData::kMaxColumns);
  const KvSmartPtr<KvDbMText> staticColumns = load(record(
      " 40\n1.0\n  1\nx\n101\nEmbedded Object\n 70\n1\n 71\n1\n 72\n65535\n 44\n5.0\n"));
  ASSERT_NE(staticColumns.get(), nullptr);
  EXPECT_EQ(staticColumns->mtextImpl()->columns_.columnCount, MTextColumnData::kMaxColumns);
}

// Which MText values a DWG record of each version carries: line spacing from 2000, the
// background from 2004, the background values of a frame alone only from 2018.
TEST_F(MTextFilingTest, DwgFieldsFollowTheVersion) {
  const struct {
    KvDb::DwgVersion version;
    bool lineSpacing, background, frameValues;
  } cases[] = {
      {KvDb::kDwgAC1014, false, false, false},
      {KvDb::kDwgAC1015, true, false, false},
      {KvDb::kDwgAC1018, true, true, false},
      {KvDb::kDwgAC1027, true, true, false},
      {KvDb::kDwgAC1032, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    for (const bool frameOnly : {false, true}) {
      SCOPED_TRACE(frameOnly ? "frame" : "fill");
      const KvDbObjectId id = addMText(KvString(u"x"));
      {
        const KvSmartPtr<KvDbMText> m = mtextAt(id, true);
        m->putLineSpacingStyle(2);
        m->putLineSpacingFactor(2.0);
        m->putBackgroundScaleFactor(3.0);
        m->putBackgroundTransparency(7);
        m->mtextImpl()->backgroundFlags_ = frameOnly ? KvMTextBackground::kTextFrame
                                                     : KvMTextBackground::kFill;
      }
      const KvDbObjectId back =
          readDwg(KvDbMText::staticClass(), writeDwg(id, c.version), c.version);
      const KvSmartPtr<KvDbMText> m = mtextAt(back);
      EXPECT_EQ(m->fetchLineSpacingStyle(), c.lineSpacing ? 2 : 1);
      EXPECT_EQ(m->fetchLineSpacingFactor(), c.lineSpacing ? 2.0 : 1.0);
      EXPECT_EQ(m->mtextImpl()->backgroundFlags_,
                c.background ? (frameOnly ? KvMTextBackground::kTextFrame
                                          : KvMTextBackground::kFill)
                             : 0);
      const bool values = c.background && (!frameOnly || c.frameValues);
      EXPECT_EQ(m->fetchBackgroundScaleFactor(), values ? 3.0 : 1.5);
      EXPECT_EQ(m->fetchBackgroundTransparency(), values ? 7u : 0u);
    }
  }
}

TEST_F(MTextFilingTest, DwgOf2004HasNoDefinedHeight) {
  const KvDbObjectId id = addMText(KvString(u"x"));
  mtextAt(id, true)->putDefinedHeight(6.0);
  const KvDbObjectId back =
      readDwg(KvDbMText::staticClass(), writeDwg(id, KvDb::kDwgAC1018), KvDb::kDwgAC1018);
  EXPECT_EQ(mtextAt(back)->fetchDefinedHeight(), 0.0);
  const KvDbObjectId again =
      readDwg(KvDbMText::staticClass(), writeDwg(id, KvDb::kDwgAC1021), KvDb::kDwgAC1021);
  EXPECT_EQ(mtextAt(again)->fetchDefinedHeight(), 6.0);
}

// Only representations hold the columns of an annotative MText: an MText marked annotative in
// its extended data alone keeps its columns in the embedded copy.
TEST_F(MTextFilingTest, AnAnnotativeMarkAloneKeepsTheEmbeddedColumnsOf2018Files) {
  const KvDbObjectId id = addMText(KvString(u"x"));
  mtextAt(id, true)->putStaticColumns(4.0, 1.0, 3);
  const KvDbObjectId plain =
      readDwg(KvDbMText::staticClass(), writeDwg(id, KvDb::kDwgAC1032), KvDb::kDwgAC1032);
  EXPECT_EQ(mtextAt(plain)->fetchColumnType(), 1);
  {
    // Marked annotative by its extended data, with no representations.
    styles->addApp(u"AcadAnnotative");
    const KvSmartPtr<KvDbMText> m = mtextAt(id, true);
    const KvSmartPtr<KvResBuf> chain = KvResBuf::createWithString(1001, u"AcadAnnotative");
    KvResBuf::lastInChain(chain.get())
        ->linkNext(KvResBuf::createWithString(1000, u"AnnotativeData").get());
    KvResBuf::lastInChain(chain.get())->linkNext(KvResBuf::create(1002).get());
    KvResBuf::lastInChain(chain.get())->linkNext(KvResBuf::createWithInt16(1070, 1).get());
    KvResBuf::lastInChain(chain.get())->linkNext(KvResBuf::createWithInt16(1070, 1).get());
    KvResBuf::lastInChain(chain.get())->linkNext(KvResBuf::create(1002).get());
    m->setXData(chain.get());
    ASSERT_TRUE(m->mtextImpl()->isAnnotativeByXData());
  }
  const KvDbObjectId annotative =
      readDwg(KvDbMText::staticClass(), writeDwg(id, KvDb::kDwgAC1032), KvDb::kDwgAC1032);
  EXPECT_EQ(mtextAt(annotative)->fetchColumnType(), 1);
}

TEST_F(MTextFilingTest, ZeroHeightFromDwgBecomesTextSize) {
  const KvDbObjectId id = addMText(KvString(u"x"));
  mtextAt(id, true)->mtextImpl()->data_.textHeight = 0.0;
  database->databaseImpl()->header_.vars.TEXTSIZE = 1.75;
  const KvDbObjectId back =
      readDwg(KvDbMText::staticClass(), writeDwg(id, KvDb::kDwgAC1015), KvDb::kDwgAC1015);
  EXPECT_EQ(mtextAt(back)->fetchTextHeight(), 1.75);
}

TEST_F(MTextFilingTest, Release12DxfLeavesTheRecordOutAndSaysSo) {
  const KvDbObjectId id = addMText(KvString(u"x"));
  host.warnings.clear();
  EXPECT_EQ(dxfGroups(writeDxf(id, KvDb::kDwgAC1009)).size(), 0u);
  // Counted for the save's report, which names each kind once.
  EXPECT_EQ(leftOutByLastWrite, std::vector<std::string>{"MTEXT (no text to show) 1"});
  EXPECT_TRUE(host.warnings.empty());
}

}  // namespace

}  // namespace kvdbmtextfilingtest
