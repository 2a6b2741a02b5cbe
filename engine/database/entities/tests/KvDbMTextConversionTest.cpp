#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvCmColor.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDictionary.h"
#include "KvDbFileType.h"
#include "KvDbField.h"
#include "KvDbLine.h"
#include "KvDbMTextTestSupport.h"
#include "KvDbXrecord.h"
#include "KvFallbackMeasurerScope.h"
#include "KvNoFontFilesScope.h"
#include "KvResBuf.h"
#include "KvTextConversion.h"
#include "KvValueImpl.h"

namespace kvdbmtextconversiontest {

namespace {

class MTextConversionTest : public KvDbMTextTest {
 protected:
  KvDbObjectId addMText(const KvString& contents) {
    const KvSmartPtr<KvDbMText> m = KvDbMText::createInstance();
    m->putTextHeight(2.0);
    m->putContents(contents);
    m->putTextStyle(styles->standard);
    return add(m.get());
  }
  static void downgrade(KvDbObjectId id, KvDb::DwgVersion version) {
    const KvDbObjectPtr m = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(m.get())->downgradeForSave(m.get(), 0, version);
  }
  static void upgrade(KvDbObjectId id, KvDb::DwgVersion version) {
    const KvDbObjectPtr m = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(m.get())->upgradeAfterLoad(m.get(), 0, version);
  }
  // The "ACAD" extended data as "code value" lines, without the application item.
  static std::vector<std::string> acadItems(KvDbObjectId id) {
    std::vector<std::string> items;
    const KvSmartPtr<KvResBuf> chain = mtextAt(id)->xDataFor(KvString(u"ACAD"));
    for (KvSmartPtr<KvResBuf> r = chain ? chain->nextInChain() : nullptr; r; r = r->nextInChain()) {
      std::string value;
      switch (r->groupCode()) {
        case 1000:
          value = r->stringValue().toAnsi();
          break;
        case 1040:
          value = std::to_string(r->doubleValue());
          break;
        case 1070:
          value = std::to_string(r->int16Value());
          break;
        case 1071:
          value = std::to_string(r->intValue());
          break;
        default:
          value = "?";
      }
      items.push_back(std::to_string(r->groupCode()) + " " + value);
    }
    return items;
  }
  // Save for the version through a DWG record, load it back into this drawing and run the load
  // conversion: the whole trip an MText makes through an older file.
  KvDbObjectId throughDwg(KvDbObjectId id, KvDb::DwgVersion version) {
    downgrade(id, version);
    const KvDbObjectId back = readDwg(KvDbMText::staticClass(), writeDwg(id, version), version);
    upgrade(back, version);
    return back;
  }
};

TEST_F(MTextConversionTest, LineSpacingTravelsInItsBlockToRelease14) {
  const KvDbObjectId plain = addMText(KvString(u"x"));
  downgrade(plain, KvDb::kDwgAC1014);
  EXPECT_TRUE(acadItems(plain).empty());

  const KvDbObjectId spaced = addMText(KvString(u"x"));
  mtextAt(spaced, true)->putLineSpacingFactor(1.5);
  downgrade(spaced, KvDb::kDwgAC1014);
  EXPECT_EQ(acadItems(spaced), (std::vector<std::string>{"1000 MTEXTBEGIN", "1070 44",
                                                         "1040 1.500000", "1000 MTEXTEND"}));

  const KvDbObjectId exact = addMText(KvString(u"x"));
  mtextAt(exact, true)->putLineSpacingFactor(2.0);
  mtextAt(exact, true)->putLineSpacingStyle(2);
  const KvDbObjectId back = throughDwg(exact, KvDb::kDwgAC1014);
  EXPECT_EQ(mtextAt(back)->fetchLineSpacingFactor(), 2.0);
  EXPECT_EQ(mtextAt(back)->fetchLineSpacingStyle(), 2);
  EXPECT_TRUE(acadItems(back).empty());
}

TEST_F(MTextConversionTest, StrikeThroughCodesLeaveOlderContentsAndComeBack) {
  const struct {
    const char16_t* contents;
    const char16_t* saved;
  } kCases[] = {
      {u"a\\Kstruck\\k b", u"astruck b"},
      {u"keep \\\\K this", u"keep \\\\K this"},
      {u"\\\\\\Kx\\k", u"\\\\x"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(KvString(c.contents).toAnsi());
    const KvDbObjectId id = addMText(KvString(c.contents));
    downgrade(id, KvDb::kDwgAC1024);
    EXPECT_EQ(mtextAt(id)->fetchContents(), KvString(c.saved));
    const KvDbObjectId back =
        readDwg(KvDbMText::staticClass(), writeDwg(id, KvDb::kDwgAC1024), KvDb::kDwgAC1024);
    EXPECT_EQ(mtextAt(back)->fetchContents(), KvString(c.saved));
  }
  // Through a whole save and load the unconverted contents return and the xrecord goes.
  const KvDbObjectId id = addMText(KvString(u"a\\Kstruck\\k b"));
  downgrade(id, KvDb::kDwgAC1024);
  ASSERT_FALSE(mtextAt(id)->extensionDictionaryId().isNull());
  upgrade(id, KvDb::kDwgAC1024);
  EXPECT_EQ(mtextAt(id)->fetchContents(), KvString(u"a\\Kstruck\\k b"));
  EXPECT_TRUE(mtextAt(id)->extensionDictionaryId().isNull());
  EXPECT_EQ(mtextAt(id)->mtextImpl()->legacyContents_, KvString(u"astruck b"));
}

TEST_F(MTextConversionTest, ContentsXrecordWithAnotherChecksumIsDroppedUnused) {
  const KvDbObjectId id = addMText(KvString(u"a\\Kb"));
  downgrade(id, KvDb::kDwgAC1024);
  mtextAt(id, true)->putContents(KvString(u"edited elsewhere"));
  upgrade(id, KvDb::kDwgAC1024);
  EXPECT_EQ(mtextAt(id)->fetchContents(), KvString(u"edited elsewhere"));
  EXPECT_TRUE(mtextAt(id)->extensionDictionaryId().isNull());
}

// DXF files of 2013 from maintenance release 105, ASCII or binary, hold contents records that do
// not go with the contents beside them: the record goes unused. A DWG file's is taken.
TEST_F(MTextConversionTest, ContentsRecordsOfDxfFilesFromRelease105GoUnused) {
  const struct {
    const char* what;
    int32_t format;
    const char16_t* contents;
  } kCases[] = {
      {"DWG", kFileTypeDwg, u"a\\Kb"},
      {"ASCII DXF", kFileTypeAsciiDxf, u"ab"},
      {"binary DXF", kFileTypeBinaryDxf, u"ab"},
  };
  kvdbSetLoadingMaintenance(database.get(), 105);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = addMText(KvString(u"a\\Kb"));
    downgrade(id, KvDb::kDwgAC1024);
    ASSERT_EQ(mtextAt(id)->fetchContents(), KvString(u"ab"));
    {
      const KvDbObjectPtr m = id.openOrThrow(KvDb::openForWriting);
      KvDbObjectImpl::of(m.get())->upgradeAfterLoad(m.get(), c.format, KvDb::kDwgAC1027);
    }
    EXPECT_EQ(mtextAt(id)->fetchContents(), KvString(c.contents));
    EXPECT_TRUE(mtextAt(id)->extensionDictionaryId().isNull());
  }
}

TEST_F(MTextConversionTest, LongContentsXrecordComesBackJoined) {
  std::u16string text(600, u'q');
  text += u"\\K";
  const KvDbObjectId id = addMText(KvString(text.c_str()));
  downgrade(id, KvDb::kDwgAC1024);
  const KvSmartPtr<KvDbDictionary> dictionary =
      KvDbDictionary::castByBuiltinClass(mtextAt(id)->extensionDictionaryId().openOrThrow().get());
  const KvSmartPtr<KvDbXrecord> xrecord =
      KvDbXrecord::cast(dictionary->idFor(KvString(u"ACAD_MTEXT_2013_RT")).openOrThrow().get());
  std::vector<int> codes;
  for (KvSmartPtr<KvResBuf> r = xrecord->dataChain(database.get()); r; r = r->nextInChain())
    codes.push_back(r->groupCode());
  EXPECT_EQ(codes, (std::vector<int>{40, 1, 1, 1}));
  upgrade(id, KvDb::kDwgAC1024);
  EXPECT_EQ(mtextAt(id)->fetchContents(), KvString(text.c_str()));
}

TEST_F(MTextConversionTest, BackgroundTravelsToRelease2000AndIsSkippedFromNewerFiles) {
  const KvDbObjectId id = addMText(KvString(u"x"));
  KvCmColor blue;
  blue.assignRgb(0, 0, 255);
  {
    const KvSmartPtr<KvDbMText> m = mtextAt(id, true);
    m->putBackgroundFillColor(blue);
    m->putBackgroundScaleFactor(2.5);
    m->putBackgroundTransparency(0x02000080);
  }
  const KvDbObjectId back = throughDwg(id, KvDb::kDwgAC1015);
  const KvSmartPtr<KvDbMText> m = mtextAt(back);
  EXPECT_TRUE(m->fetchBackgroundFill());
  EXPECT_FALSE(m->fetchUseBackgroundColor());
  EXPECT_EQ(m->fetchBackgroundFillColor(), blue);
  EXPECT_EQ(m->fetchBackgroundScaleFactor(), 2.5);
  EXPECT_EQ(m->fetchBackgroundTransparency(), 0x02000080u);
  EXPECT_TRUE(acadItems(back).empty());

  // A background block in a 2004 file is removed without being applied.
  const KvDbObjectId other = addMText(KvString(u"x"));
  mtextAt(other, true)->putBackgroundFillColor(blue);
  downgrade(other, KvDb::kDwgAC1015);
  mtextAt(other, true)->putBackgroundFill(false);
  upgrade(other, KvDb::kDwgAC1018);
  EXPECT_FALSE(mtextAt(other)->fetchBackgroundFill());
  EXPECT_TRUE(acadItems(other).empty());
}

TEST_F(MTextConversionTest, DefinedHeightBlockAppliesUpTo2004Files) {
  const struct {
    KvDb::DwgVersion loadedAs;
    double definedHeight;
  } kCases[] = {{KvDb::kDwgAC1018, 6.0}, {KvDb::kDwgAC1021, 0.0}, {KvDb::kDwgAC1032, 0.0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.loadedAs));
    const KvDbObjectId id = addMText(KvString(u"x"));
    mtextAt(id, true)->putDefinedHeight(6.0);
    downgrade(id, KvDb::kDwgAC1018);
    EXPECT_EQ(acadItems(id).front(), "1000 ACAD_MTEXT_DEFINED_HEIGHT_BEGIN");
    mtextAt(id, true)->putDefinedHeight(0.0);
    upgrade(id, c.loadedAs);
    EXPECT_EQ(mtextAt(id)->fetchDefinedHeight(), c.definedHeight);
    EXPECT_TRUE(acadItems(id).empty());
  }
}

TEST_F(MTextConversionTest, ColumnsAndFrameComeBackFromOlderFiles) {
  const KvDbObjectId id = addMText(KvString(u"one\\ntwo"));
  {
    const KvSmartPtr<KvDbMText> m = mtextAt(id, true);
    m->putWidth(10.0);
    m->putDynamicColumns(10.0, 1.5, false);
    m->putColumnCount(2);
    m->mtextImpl()->columns_.columnHeights.writableAt(0) = 5.0;
    m->mtextImpl()->columns_.columnHeights.writableAt(1) = 7.0;
    m->mtextImpl()->columns_.flowReversed = 1;
    m->mtextImpl()->backgroundFlags_ = KvMTextBackground::kTextFrame;
    m->putBackgroundScaleFactor(3.0);
  }
  for (KvDb::DwgVersion v : {KvDb::kDwgAC1015, KvDb::kDwgAC1021}) {
    SCOPED_TRACE(int(v));
    const KvDbObjectId source = addMText(KvString(u"one\\ntwo"));
    mtextAt(source, true)->assignFrom(mtextAt(id).get());
    const KvDbObjectId back = throughDwg(source, v);
    const KvSmartPtr<KvDbMText> m = mtextAt(back);
    const MTextColumnData& c = m->mtextImpl()->columns_;
    EXPECT_EQ(c.columnType, 2);
    EXPECT_EQ(c.columnCount, 2);
    EXPECT_EQ(c.columnWidth, 10.0);
    EXPECT_EQ(c.gutter, 1.5);
    EXPECT_EQ(c.flowReversed, 1);
    EXPECT_EQ(std::vector<double>(c.columnHeights.begin(), c.columnHeights.end()),
              (std::vector<double>{5.0, 7.0}));
    EXPECT_EQ(m->mtextImpl()->backgroundFlags_ & KvMTextBackground::kTextFrame,
              KvMTextBackground::kTextFrame);
    EXPECT_EQ(m->fetchBackgroundScaleFactor(), 3.0);
    EXPECT_TRUE(acadItems(back).empty());
  }
}

TEST_F(MTextConversionTest, DynamicColumnsWithAFirstHeightBelowHalfTheTextHeightAreDropped) {
  const KvDbObjectId id = addMText(KvString(u"x"));
  {
    const KvSmartPtr<KvDbMText> m = mtextAt(id, true);
    m->putDynamicColumns(10.0, 1.0, false);
    m->putColumnCount(2);
    m->mtextImpl()->columns_.columnHeights.writableAt(0) = 0.9;  // text height 2
  }
  downgrade(id, KvDb::kDwgAC1018);
  mtextAt(id, true)->mtextImpl()->columns_ = MTextColumnData();
  upgrade(id, KvDb::kDwgAC1018);
  EXPECT_EQ(mtextAt(id)->fetchColumnType(), 0);
}

// Dynamic columns with manual heights read from a file claim only the columns their contents
// fill (left-attached ones keep the count as read); the text stays where it stood.
TEST_F(MTextConversionTest, DynamicColumnsClaimOnlyTheColumnsTheirContentsFill) {
  const struct {
    const char* what;
    int32_t attachment;
    int32_t count;  // after the load
    double x;       // of the insertion point after the load
  } cases[] = {
      {"right", 3, 1, 100.0},
      {"centre", 2, 1, 100.0},
      {"bottom right", 9, 1, 100.0},
      {"left", 1, 3, 100.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = addMText(KvString(u"x"));
    double firstColumnLeft = 0.0;
    {
      const KvSmartPtr<KvDbMText> m = mtextAt(id, true);
      m->putAttachment(c.attachment);
      m->putLocation(KvGePoint3d(100, 0, 0));
      m->putDynamicColumns(10.0, 1.0, false);
      m->putColumnCount(3);
      for (int32_t i = 0; i < 3; ++i) m->mtextImpl()->columns_.columnHeights.writableAt(i) = 20.0;
      KvArray<KvGePoint3d> box;
      m->fetchBoundingPoints(box, 0.0, 0.0);
      firstColumnLeft = box[0].x;
    }
    upgrade(id, KvDb::kDwgAC1032);
    const KvSmartPtr<KvDbMText> m = mtextAt(id);
    EXPECT_EQ(m->mtextImpl()->columns_.columnCount, c.count);
    EXPECT_NEAR(m->fetchLocation().x, c.x, 1e-9);
    KvArray<KvGePoint3d> box;
    m->fetchBoundingPoints(box, 0.0, 0.0);
    EXPECT_NEAR(box[0].x, firstColumnLeft, 1e-9) << "the text stays where it stood";
  }
}

TEST_F(MTextConversionTest, DamagedBlocksFallBackAndNeverStopTheLoad) {
  const KvDbObjectId id = addMText(KvString(u"x"));
  {
    const KvSmartPtr<KvDbMText> m = mtextAt(id, true);
    m->putLineSpacingFactor(1.5);
    const KvSmartPtr<KvResBuf> chain = KvResBuf::createWithString(1001, u"ACAD");
    auto add = [&](const KvSmartPtr<KvResBuf>& r) {
      KvResBuf::lastInChain(chain.get())->linkNext(r.get());
    };
    add(KvResBuf::createWithString(1000, u"keep me"));
    add(KvResBuf::createWithString(1000, u"MTEXTBEGIN"));
    add(KvResBuf::createWithReal(1040, 3.0));  // a value where a code belongs
    add(KvResBuf::createWithString(1000, u"MTEXTEND"));
    add(KvResBuf::createWithString(1000, u"ACAD_MTEXT_COLUMN_INFO_BEGIN"));
    add(KvResBuf::createWithInt16(1070, 75));
    add(KvResBuf::createWithInt16(1070, 1));
    add(KvResBuf::createWithInt16(1070, 50));
    add(KvResBuf::createWithInt16(1070, 3));
    add(KvResBuf::createWithReal(1040, 1.0));  // only one of three heights
    add(KvResBuf::createWithString(1000, u"ACAD_MTEXT_COLUMN_INFO_END"));
    m->setXData(chain.get());
  }
  upgrade(id, KvDb::kDwgAC1014);
  const KvSmartPtr<KvDbMText> m = mtextAt(id);
  EXPECT_EQ(m->fetchLineSpacingFactor(), 1.0);
  EXPECT_EQ(m->fetchColumnType(), 0);
  EXPECT_EQ(acadItems(id), (std::vector<std::string>{"1000 keep me"}));
}

TEST_F(MTextConversionTest, SplitColumnEntitiesAreMergedBack) {
  const KvDbObjectId second = addMText(KvString(u" second"));
  const KvDbObjectId id = addMText(KvString(u"first"));
  {
    const KvSmartPtr<KvDbMText> m = mtextAt(id, true);
    m->putStaticColumns(10.0, 2.0, 2);
    m->putAttachment(3);
    m->putLocation(KvGePoint3d(0, 0, 0));
    const KvSmartPtr<KvResBuf> chain = KvResBuf::createWithString(1001, u"ACAD");
    auto add = [&](const KvSmartPtr<KvResBuf>& r) {
      KvResBuf::lastInChain(chain.get())->linkNext(r.get());
    };
    add(KvResBuf::createWithString(1000, u"ACAD_MTEXT_COLUMNS_BEGIN"));
    add(KvResBuf::createWithInt16(1070, 47));
    add(KvResBuf::createWithInt16(1070, 2));
    const KvSmartPtr<KvResBuf> handle = KvResBuf::create(1005);
    handle->storeHandle(second.handleValue());
    add(handle);
    add(KvResBuf::createWithString(1000, u"ACAD_MTEXT_COLUMNS_END"));
    m->setXData(chain.get());
  }
  upgrade(id, KvDb::kDwgAC1024);
  const KvSmartPtr<KvDbMText> m = mtextAt(id);
  EXPECT_EQ(m->fetchContents(), KvString(u"first second"));
  // Right attachment: the location moves by the total width less one column (22 - 10).
  EXPECT_DOUBLE_EQ(m->fetchLocation().x, 12.0);
  EXPECT_TRUE(second.isErasedOrOwnerErased());
}

TEST_F(MTextConversionTest, ParagraphCodesOfAnOlderFileRoundTripThroughItsSimplifiedForm) {
  // As a 2000 file holds it: the simplified contents, the full ones in an xrecord whose
  // checksum is that of the simplified contents.
  const KvDbObjectId id = addMText(KvString(u"27\\P"));
  {
    const KvSmartPtr<KvDbMText> m = mtextAt(id, true);
    m->ensureExtensionDictionary();
    const KvSmartPtr<KvDbXrecord> xrecord =
        m->openExtensionXrecord(KvString(u"ACAD_MTEXT_2008_RT"), 1);
    const KvSmartPtr<KvResBuf> data =
        KvResBuf::createWithReal(40, kvrxTextChecksum(KvString(u"27\\P")));
    data->linkNext(KvResBuf::createWithString(1, u"\\pxr1.1489;27").get());
    xrecord->storeResBufChain(data.get(), database.get());
  }
  upgrade(id, KvDb::kDwgAC1015);
  EXPECT_EQ(mtextAt(id)->fetchContents(), KvString(u"\\pxr1.1489;27"));
  EXPECT_TRUE(mtextAt(id)->extensionDictionaryId().isNull());

  const KvDbObjectId back = throughDwg(id, KvDb::kDwgAC1015);
  EXPECT_EQ(mtextAt(id)->fetchContents(), KvString(u"27\\P"));  // as written
  EXPECT_EQ(mtextAt(back)->fetchContents(), KvString(u"\\pxr1.1489;27"));

  // Once changed, the simplified form the file gave is gone: the layout makes a new one.
  ASSERT_EQ(mtextAt(back)->mtextImpl()->legacyContents_, KvString(u"27\\P"));
  mtextAt(back, true)->putContents(KvString(u"\\pxr1.5;28"));
  EXPECT_TRUE(mtextAt(back)->mtextImpl()->legacyContents_.isEmpty());
  const KvDbObjectId again = throughDwg(back, KvDb::kDwgAC1015);
  EXPECT_EQ(mtextAt(back)->fetchContents().indexOf(u"\\p"), -1);
  EXPECT_EQ(mtextAt(again)->fetchContents(), KvString(u"\\pxr1.5;28"));
}

// Contents with paragraph codes go to 2000 and older files as their layout shows them, in codes
// those readers know (a tab stays a tab), and come back whole from the xrecord; what such a
// reader changed stays changed. Newer files, and contents without such codes, are written as
// they stand.
TEST_F(MTextConversionTest, ParagraphCodesAndTabsReachOlderFilesAsTheLayoutShowsThem) {
  const struct {
    const char* what;
    const char16_t* contents;
    KvDb::DwgVersion version;
    bool simplified;
    const char16_t* word;  // still in the simplified text
  } cases[] = {
      {"indents to 2000", u"\\pxi-2,l3;first\\Psecond", KvDb::kDwgAC1015, true, u"second"},
      {"tab stops to R14", u"\\pxt8;a\tb", KvDb::kDwgAC1014, true, u"b"},
      {"a tab alone to 2000", u"a\tb", KvDb::kDwgAC1015, false, u""},
      {"indents to 2004", u"\\pxi-2,l3;first\\Psecond", KvDb::kDwgAC1018, false, u""},
      {"plain to 2000", u"first\\Psecond", KvDb::kDwgAC1015, false, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = addMText(KvString(c.contents));
    const KvDbObjectId back = throughDwg(id, c.version);
    const KvString written = mtextAt(id)->fetchContents();
    if (c.simplified) {
      EXPECT_EQ(written.indexOf(u"\\p"), -1) << written.toAnsi();
      EXPECT_GE(written.indexOf(c.word), 0) << written.toAnsi();
    } else {
      EXPECT_EQ(written, KvString(c.contents));
    }
    EXPECT_EQ(mtextAt(back)->fetchContents(), KvString(c.contents));
  }
  // An older program that edits the simplified text wins: the xrecord no longer matches.
  const KvDbObjectId id = addMText(KvString(u"\\pxi-2,l3;first"));
  downgrade(id, KvDb::kDwgAC1015);
  mtextAt(id, true)->mtextImpl()->data_.contents = KvString(u"edited");
  upgrade(id, KvDb::kDwgAC1015);
  EXPECT_EQ(mtextAt(id)->fetchContents(), KvString(u"edited"));
}

// Older files hold columns as one MText a column. Whatever ends a column (its height inside a
// paragraph, its height between paragraphs, a column break), the texts of the columns joined
// again by the load must be the text that was saved: no word glued to the next, no paragraph
// break lost or doubled. The columns written are what an older reader shows: one MText beside
// the other.
TEST_F(MTextConversionTest, ColumnsSplitForOlderFilesComeBackAsTheyWere) {
  const KvNoFontFilesScope fonts;
  const KvFallbackMeasurerScope measurer;
  // The later columns join the block the MText is in.
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
  database->addObject(block.get());
  const auto addColumned = [&](const char16_t* contents, int32_t attachment, double height,
                               const KvGePoint3d& at, bool dynamic = false) {
    const KvSmartPtr<KvDbMText> m = KvDbMText::createInstance();
    m->putTextHeight(2.0);
    m->putContents(KvString(contents));
    m->putTextStyle(styles->standard);
    if (dynamic)
      m->putDynamicColumns(12.0, 2.0, true);
    else
      m->putStaticColumns(12.0, 2.0, 3);
    m->putDefinedHeight(height);
    m->putAttachment(attachment);
    m->putLocation(at);
    return KvDbBlockTableRecord::query(block->id().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(m.get());
  };
  const struct {
    const char* what;
    const char16_t* contents;
    int32_t attachment;
    double definedHeight;
    bool dynamic = false;
  } cases[] = {
      {"height inside a paragraph",
       u"alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu", 1, 6.0},
      {"height between paragraphs", u"alpha\\Pbeta\\Pgamma delta epsilon", 2, 6.0},
      {"paragraphs inside columns", u"alpha beta\\Pgamma delta\\Pepsilon zeta\\Peta theta", 8, 6.0},
      {"column break", u"alpha beta\\Ngamma delta", 3, 40.0},
      {"paragraph break at the end", u"alpha beta gamma delta epsilon zeta eta theta\\P", 5, 6.0},
      {"dynamic columns of the text's height", u"alpha\\Pbeta gamma delta epsilon\\Pzeta", 6, 6.0,
       true},
  };
  const KvDb::DwgVersion versions[] = {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015,
                                       KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                                       KvDb::kDwgAC1027};
  for (const auto& c : cases)
    for (KvDb::DwgVersion v : versions)
      for (bool dxf : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + " version " + std::to_string(int(v)) +
                     (dxf ? " dxf" : " dwg"));
        const KvGePoint3d location(5.0, 7.0, 0.0);
        const KvDbObjectId id =
            addColumned(c.contents, c.attachment, c.definedHeight, location, c.dynamic);
        const MTextColumnData before = mtextAt(id)->mtextImpl()->columns_;
        downgrade(id, v);
        // What the older file holds: this MText has the first column and the others follow.
        const KvString first = mtextAt(id)->fetchContents();
        std::vector<KvDbObjectId> laterColumns;
        {
          const KvSmartPtr<KvResBuf> chain = mtextAt(id)->xDataFor(KvString(u"ACAD"));
          for (KvSmartPtr<KvResBuf> r = chain; r; r = r->nextInChain())
            if (r->groupCode() == 1005)
              laterColumns.push_back(database->getObjectIdByHandle(r->handleValue()));
        }
        ASSERT_FALSE(laterColumns.empty());
        KvString joined = first;
        double previousX = mtextAt(id)->fetchLocation().x;
        for (const KvDbObjectId& later : laterColumns) {
          const KvSmartPtr<KvDbMText> p = mtextAt(later);
          ASSERT_TRUE(p);
          EXPECT_EQ(p->fetchColumnType(), 0);
          EXPECT_DOUBLE_EQ(p->fetchWidth(), 12.0) << "wrapped as its column";
          EXPECT_DOUBLE_EQ(p->fetchLocation().x - previousX, 14.0);
          previousX = p->fetchLocation().x;
          EXPECT_FALSE(p->fetchContents().isEmpty());
          joined += p->fetchContents();
        }
        EXPECT_LT(first.length(), KvString(c.contents).length()) << first.toAnsi();
        EXPECT_EQ(joined, KvString(c.contents)) << joined.toAnsi();

        KvDbObjectId back;
        if (dxf) {
          const std::string text = writeDxf(id, v);
          const KvSmartPtr<KvDbObject> loaded = loadDxf(database.get(), text, v);
          ASSERT_TRUE(loaded);
          back = loaded->hasId() ? loaded->id() : database->addObject(loaded.get());
        } else {
          back = readDwg(KvDbMText::staticClass(), writeDwg(id, v), v);
        }
        ASSERT_FALSE(back.isNull());
        upgrade(back, v);
        const KvSmartPtr<KvDbMText> m = mtextAt(back);
        EXPECT_EQ(m->fetchContents(), KvString(c.contents)) << m->fetchContents().toAnsi();
        EXPECT_EQ(m->fetchColumnType(), c.dynamic ? 2 : 1);
        // Columns of the text's height count the columns the text fills.
        EXPECT_EQ(m->mtextImpl()->columns_.columnCount,
                  c.dynamic ? int32_t(laterColumns.size() + 1) : before.columnCount);
        EXPECT_EQ(m->mtextImpl()->columns_.autoHeight, before.autoHeight);
        EXPECT_NEAR(m->fetchLocation().x, location.x, 1e-9);
        EXPECT_NEAR(m->fetchLocation().y, location.y, 1e-9);
        EXPECT_TRUE(acadItems(back).empty());
        for (const KvDbObjectId& later : laterColumns)
          EXPECT_TRUE(later.isErasedOrOwnerErased());
      }
  // One column's worth of text stays one MText where it stands.
  const KvDbObjectId id = addColumned(u"alpha", 2, 6.0, KvGePoint3d(5.0, 7.0, 0.0));
  downgrade(id, KvDb::kDwgAC1024);
  EXPECT_EQ(mtextAt(id)->fetchContents(), KvString(u"alpha"));
  EXPECT_DOUBLE_EQ(mtextAt(id)->fetchLocation().x, 5.0);
  for (const std::string& item : acadItems(id))
    EXPECT_NE(item, "1000 ACAD_MTEXT_COLUMNS_BEGIN");
}

// A field's value that a column's format codes happen to hold ("2" in a height code) is no
// occurrence of it: only the value the column shows becomes a reference to the field.
TEST_F(MTextConversionTest, ColumnsTakeOnlyTheFieldValuesTheyShow) {
  const KvNoFontFilesScope fonts;
  const KvFallbackMeasurerScope measurer;
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
  database->addObject(block.get());
  KvDbObjectId id;
  {
    const KvSmartPtr<KvDbMText> m = KvDbMText::createInstance();
    m->putTextHeight(2.0);
    m->putTextStyle(styles->standard);
    m->putStaticColumns(30.0, 2.0, 2);
    m->putDefinedHeight(40.0);
    id = KvDbBlockTableRecord::query(block->id().openOrThrow(KvDb::openForWriting).get())
             ->addEntity(m.get());
    m->putContents(KvString(u"{\\H2x;A} %<\\AcVar Filename>%\\N{\\H2x;B}"));
  }
  {
    const KvSmartPtr<KvDbMText> m = mtextAt(id, true);
    const KvDbFieldPtr field =
        KvDbField::query(m->openField(KvString(u"TEXT"), KvDb::openForWriting).get());
    ASSERT_TRUE(field);
    ASSERT_EQ(field->childCount(), 1);
    const KvDbFieldPtr child = field->openChildAt(0, KvDb::openForWriting);
    KvDbFieldImpl* f = child->fieldImpl();
    f->value.impl()->dataType = KvValue::dtString;
    f->value.impl()->flags = KvValue::kNewValue;
    f->value.impl()->assignString(KvString(u"2"));
    f->value.impl()->valueString = KvString(u"2");
    f->valueText = KvString(u"2");
    f->evaluationStatus = KvDbFieldStatus::noEvaluator;
    m->mtextImpl()->data_.contents = field->composeFieldCode(KvDbFieldCodeOption::valueText);
  }
  const KvString shown = mtextAt(id)->fetchContents();
  ASSERT_EQ(shown, KvString(u"{\\H2x;A} 2\\N{\\H2x;B}"));
  downgrade(id, KvDb::kDwgAC1024);
  std::vector<KvDbObjectId> later;
  {
    const KvSmartPtr<KvResBuf> chain = mtextAt(id)->xDataFor(KvString(u"ACAD"));
    for (KvSmartPtr<KvResBuf> r = chain; r; r = r->nextInChain())
      if (r->groupCode() == 1005) later.push_back(database->getObjectIdByHandle(r->handleValue()));
  }
  ASSERT_EQ(later.size(), 1u);
  // The first column shows the value once, after its height code.
  const KvSmartPtr<KvDbMText> first = mtextAt(id);
  const KvDbFieldPtr own =
      KvDbField::query(first->openField(KvString(u"TEXT"), KvDb::openForReading).get());
  ASSERT_TRUE(own);
  EXPECT_EQ(own->childCount(), 1);
  const std::u16string code(own->fetchFieldCode().view());
  EXPECT_EQ(code.find(u"%<\\_FldIdx 0>%"), code.rfind(u"%<\\_FldIdx 0>%"));
  EXPECT_NE(code.find(u"A} %<\\_FldIdx 0>%"), std::u16string::npos) << KvString(code).toAnsi();
  EXPECT_EQ(own->composeFieldCode(KvDbFieldCodeOption::valueText), first->fetchContents());
  // The second shows it nowhere: its height code is no value of the field.
  EXPECT_FALSE(mtextAt(later[0])->hasFields()) << mtextAt(later[0])->fetchContents().toAnsi();
}

// A field whose values only a later column shows leaves the first MText without a field and
// without its field dictionary; the later column gets a field of its own, evaluated on every
// occasion, and the load joins the columns' fields into one field of the whole text again.
TEST_F(MTextConversionTest, AFieldShownOnlyByALaterColumnMovesThereAndComesBack) {
  const KvNoFontFilesScope fonts;
  const KvFallbackMeasurerScope measurer;
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
  database->addObject(block.get());
  KvDbObjectId id;
  {
    const KvSmartPtr<KvDbMText> m = KvDbMText::createInstance();
    m->putTextHeight(2.0);
    m->putTextStyle(styles->standard);
    m->putStaticColumns(30.0, 2.0, 2);
    m->putDefinedHeight(40.0);
    id = KvDbBlockTableRecord::query(block->id().openOrThrow(KvDb::openForWriting).get())
             ->addEntity(m.get());
    m->putContents(KvString(u"A\\N%<\\AcVar Filename>%"));
  }
  {
    const KvSmartPtr<KvDbMText> m = mtextAt(id, true);
    const KvDbFieldPtr field =
        KvDbField::query(m->openField(KvString(u"TEXT"), KvDb::openForWriting).get());
    ASSERT_TRUE(field);
    ASSERT_EQ(field->childCount(), 1);
    const KvDbFieldPtr child = field->openChildAt(0, KvDb::openForWriting);
    KvDbFieldImpl* f = child->fieldImpl();
    f->value.impl()->dataType = KvValue::dtString;
    f->value.impl()->flags = KvValue::kNewValue;
    f->value.impl()->assignString(KvString(u"plan"));
    f->value.impl()->valueString = KvString(u"plan");
    f->valueText = KvString(u"plan");
    f->evaluationStatus = KvDbFieldStatus::noEvaluator;
    m->mtextImpl()->data_.contents = field->composeFieldCode(KvDbFieldCodeOption::valueText);
  }
  ASSERT_EQ(mtextAt(id)->fetchContents(), KvString(u"A\\Nplan"));
  downgrade(id, KvDb::kDwgAC1024);
  std::vector<KvDbObjectId> later;
  {
    const KvSmartPtr<KvResBuf> chain = mtextAt(id)->xDataFor(KvString(u"ACAD"));
    for (KvSmartPtr<KvResBuf> r = chain; r; r = r->nextInChain())
      if (r->groupCode() == 1005) later.push_back(database->getObjectIdByHandle(r->handleValue()));
  }
  ASSERT_EQ(later.size(), 1u);
  EXPECT_FALSE(mtextAt(id)->hasFields());
  EXPECT_TRUE(mtextAt(id)->extensionDictionaryId().isNull()) << "its field dictionary went";
  const KvSmartPtr<KvDbMText> column = mtextAt(later[0]);
  EXPECT_EQ(column->fetchContents(), KvString(u"plan"));
  const KvDbFieldPtr own =
      KvDbField::query(column->openField(KvString(u"TEXT"), KvDb::openForReading).get());
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->hasId());
  EXPECT_EQ(own->fetchEvaluationOptions(), 63);
  EXPECT_EQ(own->childCount(), 1);
  EXPECT_EQ(own->fetchFieldCode(), KvString(u"%<\\_FldIdx 0>%"));

  upgrade(id, KvDb::kDwgAC1024);
  const KvSmartPtr<KvDbMText> m = mtextAt(id);
  EXPECT_EQ(m->fetchContents(), KvString(u"A\\Nplan"));
  EXPECT_TRUE(later[0].isErasedOrOwnerErased());
  const KvDbFieldPtr joined =
      KvDbField::query(m->openField(KvString(u"TEXT"), KvDb::openForReading).get());
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->childCount(), 1);
  EXPECT_EQ(joined->fetchFieldCode(), KvString(u"A\\N%<\\_FldIdx 0>%"));
  EXPECT_EQ(joined->composeFieldCode(KvDbFieldCodeOption::valueText), m->fetchContents());
}

// The strike-through record of a 2010 file names the entities that drew the strike-through
// beside the MText; the load erases those, and only entities in the MText's own block: a
// reference to the MText itself or to an entity of another block is passed over.
TEST_F(MTextConversionTest, StrikeThroughRecordErasesOnlyEntitiesBesideTheMText) {
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
  const KvSmartPtr<KvDbBlockTableRecord> elsewhere = KvDbBlockTableRecord::createInstance();
  database->addObject(block.get());
  database->addObject(elsewhere.get());
  const auto addTo = [&](const KvSmartPtr<KvDbBlockTableRecord>& owner, KvDbEntity* entity) {
    return KvDbBlockTableRecord::query(owner->id().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity);
  };
  const KvSmartPtr<KvDbMText> made = KvDbMText::createInstance();
  made->putTextHeight(2.0);
  made->putTextStyle(styles->standard);
  made->putContents(KvString(u"struck"));
  const KvDbObjectId id = addTo(block, made.get());
  const KvDbObjectId strikeLine = addTo(block, KvDbLine::createInstance().get());
  const KvDbObjectId foreignLine = addTo(elsewhere, KvDbLine::createInstance().get());
  {
    const KvSmartPtr<KvDbMText> m = mtextAt(id, true);
    m->ensureExtensionDictionary();
    const KvSmartPtr<KvResBuf> contents =
        KvResBuf::createWithReal(40, kvrxTextChecksum(KvString(u"struck")));
    contents->linkNext(KvResBuf::createWithString(1, u"\\Kstruck\\k").get());
    m->openExtensionXrecord(KvString(u"ACAD_MTEXT_2013_RT"), 1)
        ->storeResBufChain(contents.get(), database.get());
    const KvSmartPtr<KvResBuf> strike = KvResBuf::newWithInt32(90, 3);
    KvResBuf* last = strike.get();
    for (const KvDbObjectId& named : {strikeLine, foreignLine, id, styles->standard}) {
      const KvSmartPtr<KvResBuf> reference = KvResBuf::create(340);
      reference->storeObjectId(named);
      last->linkNext(reference.get());
      last = reference.get();
    }
    m->openExtensionXrecord(KvString(u"ACAD_MTEXT_STRIKE_RT"), 1)
        ->storeResBufChain(strike.get(), database.get());
  }
  upgrade(id, KvDb::kDwgAC1024);
  EXPECT_EQ(mtextAt(id)->fetchContents(), KvString(u"\\Kstruck\\k"));
  EXPECT_TRUE(strikeLine.isErasedOrOwnerErased());
  EXPECT_FALSE(foreignLine.isErasedOrOwnerErased());
  EXPECT_FALSE(id.isErasedOrOwnerErased());
  EXPECT_FALSE(styles->standard.isErasedOrOwnerErased());
  EXPECT_TRUE(mtextAt(id)->extensionDictionaryId().isNull());
}

// The contents xrecord of an older file may hold the field of the contents it keeps (group
// 360): restoring the contents gives the MText that field. A field the xrecord does not own (one
// of another text) is not the record's to hand over.
TEST_F(MTextConversionTest, ContentsXrecordHandsOverTheFieldItOwns) {
  const auto textWithField = [&](const char16_t* contents) {
    const KvDbObjectId holder = addMText(KvString(u"x"));
    mtextAt(holder, true)->putContents(KvString(contents));
    return holder;
  };
  const auto fieldMadeBy = [&](const char16_t* contents) {
    return mtextAt(textWithField(contents))->fieldId(KvString(u"TEXT"));
  };
  const auto withXrecord = [&](KvDbObjectId fieldId, bool owned) {
    const KvDbObjectId id = addMText(KvString(u"Sheet ----"));
    const KvSmartPtr<KvDbMText> m = mtextAt(id, true);
    m->ensureExtensionDictionary();
    const KvSmartPtr<KvDbXrecord> xrecord = m->openExtensionXrecord(KvString(u"ACAD_MTEXT_RT"), 1);
    const KvSmartPtr<KvResBuf> data =
        KvResBuf::createWithReal(40, kvrxTextChecksum(KvString(u"Sheet ----")));
    const KvSmartPtr<KvResBuf> text = KvResBuf::createWithString(1, u"\\pxi1;Sheet ----");
    data->linkNext(text.get());
    const KvSmartPtr<KvResBuf> field = KvResBuf::create(360);
    field->storeObjectId(fieldId);
    text->linkNext(field.get());
    xrecord->storeResBufChain(data.get(), database.get());
    if (owned) {
      const KvDbObjectPtr f = fieldId.openOrThrow(KvDb::openForWriting);
      const KvDbObjectId former = f->ownerObjectId();
      KvDbObjectPtr holder = former.openOrThrow(KvDb::openForWriting);
      KvSmartPtr<KvDbDictionary>::queryFrom(holder.get())->removeKey(KvString(u"TEXT"));
      f->assignOwnerId(xrecord->id());
    }
    return id;
  };
  const KvDbObjectId kept = fieldMadeBy(u"Sheet %<\\AcVar Filename>%");
  ASSERT_FALSE(kept.isNull());
  const KvDbObjectId id = withXrecord(kept, true);
  upgrade(id, KvDb::kDwgAC1015);
  EXPECT_EQ(mtextAt(id)->fetchContents(), KvString(u"\\pxi1;Sheet ----"));
  EXPECT_EQ(mtextAt(id)->fieldId(KvString(u"TEXT")), kept);
  EXPECT_FALSE(kept.isErasedOrOwnerErased());
  // The xrecord is gone; the field lives in the MText's own field dictionary.
  const KvSmartPtr<KvDbDictionary> extension = KvSmartPtr<KvDbDictionary>::queryFrom(
      mtextAt(id)->extensionDictionaryId().openOrThrow().get());
  ASSERT_TRUE(extension);
  EXPECT_TRUE(extension->idFor(KvString(u"ACAD_MTEXT_RT")).isNull());
  EXPECT_EQ(kept.openOrThrow()->ownerObjectId(), mtextAt(id)->fieldDictionaryId());

  // A field another text holds stays with it.
  const KvDbObjectId othersHolder = textWithField(u"Date %<\\AcVar Date>%");
  const KvDbObjectId others = mtextAt(othersHolder)->fieldId(KvString(u"TEXT"));
  ASSERT_FALSE(others.isNull());
  const KvDbObjectId crafted = withXrecord(others, false);
  upgrade(crafted, KvDb::kDwgAC1015);
  EXPECT_EQ(mtextAt(crafted)->fetchContents(), KvString(u"\\pxi1;Sheet ----"));
  EXPECT_FALSE(mtextAt(crafted)->hasFields());
  EXPECT_EQ(mtextAt(othersHolder)->fieldId(KvString(u"TEXT")), others);
}

}  // namespace

}  // namespace kvdbmtextconversiontest

namespace kvdbmtextconversiontest {

// The blocks a save to Release 2000 appends, each item as its layout gives it, in the order the
// conversion writes them: text frame, column settings, background, defined height. A handle is
// shown as "?". The MText stands in a block, which takes its frame polyline.
TEST_F(MTextConversionTest, WritesEachRoundTripBlockInItsLayout) {
  const KvNoFontFilesScope fonts;
  const KvFallbackMeasurerScope measurer;
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
  database->addObject(block.get());
  KvCmColor blue;
  blue.assignRgb(0, 0, 255);
  const KvSmartPtr<KvDbMText> made = KvDbMText::createInstance();
  made->putTextHeight(2.0);
  made->putContents(KvString(u"x"));
  made->putTextStyle(styles->standard);
  made->putBackgroundFillColor(blue);
  made->putBackgroundScaleFactor(2.5);
  made->putBackgroundTransparency(0x02000080);
  made->mtextImpl()->backgroundFlags_ |= KvMTextBackground::kTextFrame;
  made->putWidth(10.0);
  made->putDynamicColumns(10.0, 1.5, false);
  made->putColumnCount(1);
  made->mtextImpl()->columns_.columnHeights.resize(1);
  made->mtextImpl()->columns_.columnHeights.writableAt(0) = 50.0;
  made->putDefinedHeight(6.0);
  const KvDbObjectId id =
      KvDbBlockTableRecord::query(block->id().openOrThrow(KvDb::openForWriting).get())
          ->addEntity(made.get());
  const int32_t flags = mtextAt(id)->mtextImpl()->backgroundFlags_;
  ASSERT_EQ(flags & 0x11, 0x11);
  downgrade(id, KvDb::kDwgAC1015);
  const std::vector<std::string> expected = {
      "1000 ACAD_MTEXT_TEXT_BORDERS_BEGIN", "1070 80", "1070 " + std::to_string(flags),
      "1070 46", "1040 2.500000", "1070 81", "1070 1", "1070 5", "1005 ?",
      "1000 ACAD_MTEXT_TEXT_BORDERS_END",
      "1000 ACAD_MTEXT_COLUMN_INFO_BEGIN", "1070 75", "1070 2", "1070 79", "1070 0", "1070 76",
      "1070 1", "1070 78", "1070 0", "1070 48", "1040 10.000000", "1070 49", "1040 1.500000",
      "1070 50", "1070 1", "1040 50.000000", "1000 ACAD_MTEXT_COLUMN_INFO_END",
      "1000 ACAD_MTEXT_BBRT", "1070 91", "1071 " + std::to_string(flags), "1070 46",
      "1040 2.500000", "1070 64", "1071 " + std::to_string(int32_t(blue.packedColor())),
      "1070 65", "1000 ", "1070 66", "1000 ", "1070 442", "1071 " + std::to_string(0x02000080),
      "1000 ACAD_MTEXT_BERT",
      "1000 ACAD_MTEXT_DEFINED_HEIGHT_BEGIN", "1070 46", "1040 6.000000",
      "1000 ACAD_MTEXT_DEFINED_HEIGHT_END"};
  EXPECT_EQ(acadItems(id), expected);
}

}  // namespace kvdbmtextconversiontest

namespace kvdbmtextconversiontest {

// Each reader by its rows: the codes it takes, the ones it passes over, and what it makes of an
// item out of place (the load then takes the block's fallback and goes on).
TEST_F(MTextConversionTest, ReadsEachRoundTripBlockByItsRows) {
  using Chain = std::vector<KvSmartPtr<KvResBuf>>;
  const auto code = [](int16_t c) { return KvResBuf::createWithInt16(1070, c); };
  const auto real = [](double v) { return KvResBuf::createWithReal(1040, v); };
  const auto word = [](const char16_t* s) { return KvResBuf::createWithString(1000, s); };
  const auto int32 = [](int32_t v) { return KvResBuf::newWithInt32(1071, v); };
  struct Case {
    const char* name;
    KvDb::DwgVersion version;
    Chain items;
    void (*check)(const KvDbMTextImpl&);
  };
  const Case cases[] = {
      {"line spacing: 74 and unknown codes pass, the first block counts", KvDb::kDwgAC1014,
       {word(u"MTEXTBEGIN"), code(73), code(2), code(74), code(5), code(99), code(7), code(44),
        real(2.0), word(u"MTEXTEND"), word(u"MTEXTBEGIN"), code(44), real(3.0), word(u"MTEXTEND")},
       [](const KvDbMTextImpl& m) {
         EXPECT_EQ(m.data_.lineSpacingStyle, 2);
         EXPECT_EQ(m.data_.lineSpacingFactor, 2.0);
       }},
      {"background: the low byte of the flags, names only with a colour name", KvDb::kDwgAC1015,
       {word(u"ACAD_MTEXT_BBRT"), code(91), int32(0x101), code(46), real(2.0), code(66),
        word(u"Book"), word(u"ACAD_MTEXT_BERT")},
       [](const KvDbMTextImpl& m) {
         EXPECT_EQ(m.backgroundFlags_, 0x01);
         EXPECT_EQ(m.backgroundScaleFactor_, 2.0);
         EXPECT_TRUE(m.backgroundColor_.bookNameValue().isEmpty());
       }},
      {"text frame: only the frame bit, its factor only with the frame", KvDb::kDwgAC1015,
       {word(u"ACAD_MTEXT_TEXT_BORDERS_BEGIN"), code(80), code(0x11), code(46), real(4.0),
        code(81), code(0), word(u"ACAD_MTEXT_TEXT_BORDERS_END")},
       [](const KvDbMTextImpl& m) {
         EXPECT_EQ(m.backgroundFlags_, KvMTextBackground::kTextFrame);
         EXPECT_EQ(m.backgroundScaleFactor_, 4.0);
       }},
      {"text frame cleared: the factor stays", KvDb::kDwgAC1015,
       {word(u"ACAD_MTEXT_TEXT_BORDERS_BEGIN"), code(80), code(0x01), code(46), real(4.0),
        word(u"ACAD_MTEXT_TEXT_BORDERS_END")},
       [](const KvDbMTextImpl& m) {
         EXPECT_EQ(m.backgroundFlags_, 0);
         EXPECT_EQ(m.backgroundScaleFactor_, 1.5);
       }},
      {"column settings pass over a word inside", KvDb::kDwgAC1015,
       {word(u"ACAD_MTEXT_COLUMN_INFO_BEGIN"), word(u"note"), code(75), code(1), code(76),
        code(3), code(48), real(7.0), code(49), real(0.5), word(u"ACAD_MTEXT_COLUMN_INFO_END")},
       [](const KvDbMTextImpl& m) {
         EXPECT_EQ(m.columns_.columnType, 1);
         EXPECT_EQ(m.columns_.columnCount, 3);
         EXPECT_EQ(m.columns_.columnWidth, 7.0);
         EXPECT_EQ(m.columns_.gutter, 0.5);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addMText(KvString(u"x"));
    {
      const KvSmartPtr<KvDbMText> m = mtextAt(id, true);
      const KvSmartPtr<KvResBuf> chain = KvResBuf::createWithString(1001, u"ACAD");
      for (const KvSmartPtr<KvResBuf>& item : c.items)
        KvResBuf::lastInChain(chain.get())->linkNext(item.get());
      m->setXData(chain.get());
    }
    upgrade(id, c.version);
    c.check(*mtextAt(id)->mtextImpl());
    EXPECT_TRUE(acadItems(id).empty()) << "every block is removed";
  }
}

}  // namespace kvdbmtextconversiontest
