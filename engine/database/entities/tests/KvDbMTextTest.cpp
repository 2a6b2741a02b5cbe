#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvCmColor.h"
#include "KvDbDictionary.h"
#include "KvDbLine.h"
#include "KvDbMTextImpl.h"
#include "KvDbMTextObjectContextData.h"
#include "KvDbMTextTestSupport.h"
#include "KvDbXrecord.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGeScale3d.h"
#include "KvTestSupport.h"

namespace kvdbmtexttest {

namespace {

constexpr double kPi = std::numbers::pi;

class RecordingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString&, const KvString& value, const KvString& validation,
                      const KvString& fix) override {
    errors.push_back(std::string(value.toAnsi()) + "|" + validation.toAnsi() + "|" + fix.toAnsi());
  }
  std::vector<std::string> errors;
};

using MTextTest = KvDbMTextTest;

KvSmartPtr<KvDbMText> newMText() {
  KvSmartPtr<KvDbMText> m = KvDbMText::createInstance();
  m->putTextHeight(2.0);
  return m;
}

void expectVector(const KvGeVector3d& v, double x, double y, double z) {
  EXPECT_NEAR(v.x, x, 1e-12);
  EXPECT_NEAR(v.y, y, 1e-12);
  EXPECT_NEAR(v.z, z, 1e-12);
}

TEST_F(MTextTest, SettersRefuseInvalidArgumentsBeforeChangingAnything) {
  const struct {
    const char* name;
    std::function<void(KvDbMText&)> call;
    KvResult result;
  } kCases[] = {
      {"attachment 0", [](KvDbMText& m) { m.putAttachment(0); }, eInvalidInput},
      {"attachment 10", [](KvDbMText& m) { m.putAttachment(10); }, eInvalidInput},
      {"flow 2", [](KvDbMText& m) { m.putFlowDirection(2); }, eInvalidInput},
      {"flow 4", [](KvDbMText& m) { m.putFlowDirection(4); }, eInvalidInput},
      {"line spacing style 3", [](KvDbMText& m) { m.putLineSpacingStyle(3); }, eInvalidInput},
      {"line spacing 0.24", [](KvDbMText& m) { m.putLineSpacingFactor(0.24); }, eInvalidInput},
      {"line spacing 4.01", [](KvDbMText& m) { m.putLineSpacingFactor(4.01); }, eInvalidInput},
      {"height 0", [](KvDbMText& m) { m.putTextHeight(0.0); }, eInvalidInput},
      {"height -1", [](KvDbMText& m) { m.putTextHeight(-1.0); }, eInvalidInput},
      {"normal tiny", [](KvDbMText& m) { m.putNormal(KvGeVector3d(0, 0, 1e-11)); }, eInvalidInput},
      {"direction zero", [](KvDbMText& m) { m.putDirection(KvGeVector3d(0, 0, 0)); },
       eInvalidInput},
      {"column count without columns", [](KvDbMText& m) { m.putColumnCount(2); }, eNotApplicable},
      {"flow reversed without columns", [](KvDbMText& m) { m.putColumnFlowReversed(true); },
       eNotApplicable},
      {"static count 0", [](KvDbMText& m) { m.putStaticColumns(5, 1, 0); }, eInvalidInput},
      {"static count 101", [](KvDbMText& m) { m.putStaticColumns(5, 1, 101); }, eInvalidInput},
      {"horizontal mode 3", [](KvDbMText& m) { m.putHorizontalMode(3); }, eNotApplicable},
      {"horizontal mode -1", [](KvDbMText& m) { m.putHorizontalMode(-1); }, eNotApplicable},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbMText> m = newMText();
    EXPECT_EQ(errorRaisedBy([&] { c.call(*m); }), c.result);
    EXPECT_EQ(m->fetchAttachment(), 1);
    EXPECT_EQ(m->fetchFlowDirection(), 1);
    EXPECT_EQ(m->fetchLineSpacingStyle(), 1);
    EXPECT_EQ(m->fetchLineSpacingFactor(), 1.0);
    EXPECT_EQ(m->fetchTextHeight(), 2.0);
    EXPECT_EQ(m->fetchColumnType(), 0);
    expectVector(m->fetchNormal(), 0, 0, 1);
    expectVector(m->fetchDirection(), 1, 0, 0);
  }
}

TEST_F(MTextTest, BackgroundScaleFactorTakesTheRangeAndTheFixedMargins) {
  const struct {
    double factor;
    bool accepted;
  } kCases[] = {{1.0, true},   {5.0, true},   {3.7, true},          {-1.1, true},
                {-1.25, true}, {-2.2, true},  {-2.5, true},         {0.99, false},
                {5.01, false}, {-1.0, false}, {-1.1 + 2e-10, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.factor);
    const KvSmartPtr<KvDbMText> m = newMText();
    EXPECT_EQ(errorRaisedBy([&] { m->putBackgroundScaleFactor(c.factor); }),
              c.accepted ? eOk : eInvalidInput);
    EXPECT_EQ(m->fetchBackgroundScaleFactor(), c.accepted ? c.factor : 1.5);
  }
}

TEST_F(MTextTest, BackgroundFillOnANewMTextUsesTheDrawingColourAndGrey) {
  const KvSmartPtr<KvDbMText> m = newMText();
  m->putBackgroundFill(true);
  EXPECT_EQ(m->mtextImpl()->backgroundFlags_, 0x03);
  const KvCmColor grey = m->fetchBackgroundFillColor();
  EXPECT_TRUE(grey.isRgb());
  EXPECT_EQ(grey.redValue(), 200);
  EXPECT_EQ(grey.greenValue(), 200);
  EXPECT_EQ(grey.blueValue(), 200);
  m->putBackgroundFill(false);
  EXPECT_EQ(m->mtextImpl()->backgroundFlags_, 0x02);
  EXPECT_FALSE(m->fetchBackgroundFill());
  EXPECT_TRUE(m->fetchUseBackgroundColor());

  KvCmColor red;
  red.assignRgb(255, 0, 0);
  m->putBackgroundFillColor(red);
  EXPECT_EQ(m->mtextImpl()->backgroundFlags_, 0x01);
  m->putBackgroundFillColor(KvCmColor(KvCmEntityColor::kNone));
  EXPECT_EQ(m->mtextImpl()->backgroundFlags_, 0x03);
}

TEST_F(MTextTest, HorizontalModeMovesTheAttachmentWithinItsRow) {
  const struct {
    uint8_t from;
    int32_t mode;
    int32_t to;
  } kCases[] = {{4, 2, 6}, {8, 2, 9}, {0, 2, 3}, {9, 0, 7}, {3, 1, 2}, {12, 0, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.from));
    const KvSmartPtr<KvDbMText> m = newMText();
    m->mtextImpl()->data_.attachment = c.from;
    m->putHorizontalMode(c.mode);
    EXPECT_EQ(m->fetchAttachment(), c.to);
  }
}

TEST_F(MTextTest, RotationIsTheDirectionsAngleInThePlane) {
  const KvSmartPtr<KvDbMText> m = newMText();
  m->putDirection(KvGeVector3d(0, -1, 0));
  EXPECT_NEAR(m->fetchRotation(), 1.5 * kPi, 1e-12);
  m->putDirection(KvGeVector3d(1, -1e-12, 0));
  EXPECT_LT(m->fetchRotation(), 0.0);
  EXPECT_GT(m->fetchRotation(), -1e-10);
  m->putNormal(KvGeVector3d(0, 0, -1));
  m->putRotation(kPi / 2);
  // The angle is measured in the plane's own axes, whatever the normal.
  EXPECT_NEAR(m->fetchRotation(), kPi / 2, 1e-12);
  KvGePlane plane;
  int32_t planarity = 0;
  EXPECT_EQ(m->planeOf(plane, planarity), eOk);
  EXPECT_EQ(planarity, 1);
}

TEST_F(MTextTest, MirroringKeepsTextReadableUnlessMirrTextIsOn) {
  KvGeMatrix3d aboutY;
  aboutY.entry[0][0] = -1.0;
  KvGeMatrix3d aboutX;
  aboutX.entry[1][1] = -1.0;
  const struct {
    const char* name;
    const KvGeMatrix3d* matrix;
    bool mirrText;
    KvGeVector3d direction, normal;
    int32_t attachment;
  } kCases[] = {
      {"Y axis, MIRRTEXT off", &aboutY, false, {1, 0, 0}, {0, 0, 1}, 3},
      {"Y axis, MIRRTEXT on", &aboutY, true, {-1, 0, 0}, {0, 0, -1}, 1},
      {"X axis, MIRRTEXT off", &aboutX, false, {1, 0, 0}, {0, 0, 1}, 7},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    database->databaseImpl()->header_.vars.MIRRTEXT = c.mirrText;
    const KvSmartPtr<KvDbMText> made = newMText();
    made->putAttachment(1);
    const KvDbObjectId id = add(made.get());
    const KvSmartPtr<KvDbMText> m = KvDbMText::cast(id.openOrThrow(KvDb::openForWriting).get());
    ASSERT_EQ(m->transformBy(*c.matrix), eOk);
    expectVector(m->fetchDirection(), c.direction.x, c.direction.y, c.direction.z);
    expectVector(m->fetchNormal(), c.normal.x, c.normal.y, c.normal.z);
    EXPECT_EQ(m->fetchAttachment(), c.attachment);
  }
}

// A matrix that shrinks the text to next to nothing (a viewport's view of a huge height, exploded)
// or flattens it onto its plane keeps its normal and direction unit vectors, which readers
// require of them.
TEST_F(MTextTest, ShrinkingOrFlatteningKeepsUnitDirections) {
  const struct {
    const char* name;
    KvGeScale3d scale;
  } cases[] = {
      {"shrunk to nothing", KvGeScale3d(2.0e-98, 2.0e-98, 2.0e-98)},
      {"flattened all but wholly", KvGeScale3d(0.5, 0.5, 2.0e-98)},
      {"flattened", KvGeScale3d(0.5, 0.5, 0.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbMText> m = newMText();
    const double height = m->fetchTextHeight();
    ASSERT_EQ(m->transformBy(KvGeMatrix3d::scaleMatrix(c.scale)), eOk);
    expectVector(m->fetchNormal(), 0, 0, 1);
    expectVector(m->fetchDirection(), 1, 0, 0);
    EXPECT_DOUBLE_EQ(m->fetchTextHeight(), height * c.scale.sx);
  }
}

TEST_F(MTextTest, ScalingScalesHeightAndWidthsButNotDefinedHeightOrGutter) {
  const KvSmartPtr<KvDbMText> m = newMText();
  m->putLocation(KvGePoint3d(1, 1, 0));
  m->putWidth(10);
  m->putDefinedHeight(7);
  m->putDynamicColumns(4, 1.5, false);
  m->putColumnCount(2);
  m->mtextImpl()->columns_.columnHeights.writableAt(0) = 3.0;
  ASSERT_EQ(m->transformBy(KvGeMatrix3d::uniformScaleMatrix(2.0)), eOk);
  const KvDbMTextImpl* impl = m->mtextImpl();
  EXPECT_DOUBLE_EQ(m->fetchTextHeight(), 4.0);
  EXPECT_DOUBLE_EQ(impl->data_.referenceWidth, 20.0);
  EXPECT_DOUBLE_EQ(impl->columns_.columnWidth, 8.0);
  EXPECT_DOUBLE_EQ(m->fetchDefinedHeight(), 7.0);
  EXPECT_DOUBLE_EQ(impl->columns_.gutter, 1.5);
  EXPECT_DOUBLE_EQ(impl->columns_.columnHeights[0], 3.0);
  EXPECT_DOUBLE_EQ(m->fetchLocation().x, 2.0);
  KvSmartPtr<KvDbEntity> copy;
  EXPECT_EQ(m->copyTransformedBy(KvGeMatrix3d::scaleMatrix(KvGeScale3d(1, 2, 1)), copy),
            eExplodeBeforeTransform);
  EXPECT_EQ(copy.get(), nullptr);
}

TEST_F(MTextTest, ColumnSettersFollowTheColumnType) {
  const KvSmartPtr<KvDbMText> m = newMText();
  m->putStaticColumns(10, 2, 3);
  EXPECT_DOUBLE_EQ(m->fetchWidth(), 34.0);
  m->putWidth(99);  // columns fix the width
  EXPECT_DOUBLE_EQ(m->fetchWidth(), 34.0);
  m->putColumnType(0);
  EXPECT_DOUBLE_EQ(m->fetchWidth(), 34.0);
  EXPECT_DOUBLE_EQ(m->mtextImpl()->data_.referenceWidth, 34.0);

  const KvSmartPtr<KvDbMText> d = newMText();
  d->putDynamicColumns(5, 1, false);
  d->putColumnCount(3);
  for (int32_t i = 0; i < 3; ++i)
    d->mtextImpl()->columns_.columnHeights.writableAt(i) = 1.0 + i;
  d->putColumnCount(5);
  const KvArray<double>& heights = d->mtextImpl()->columns_.columnHeights;
  ASSERT_EQ(heights.length(), 5);
  EXPECT_EQ(std::vector<double>(heights.begin(), heights.end()),
            (std::vector<double>{1, 2, 3, 0, 0}));

  // Auto height takes the text height as defined height when there is none.
  const KvSmartPtr<KvDbMText> a = newMText();
  a->putDynamicColumns(5, 1, true);
  EXPECT_DOUBLE_EQ(a->fetchDefinedHeight(), 2.0);
}

// The drawable flags of an MText are an entity's with bit 0x10000 added.
TEST_F(MTextTest, TraitsAddTheMTextFlagToTheEntitys) {
  const KvSmartPtr<KvDbMText> m = newMText();
  const uint32_t flags = m->applyTraitsDefault(nullptr);
  EXPECT_NE(flags & 0x10000u, 0u);
  EXPECT_EQ(flags & ~0x10000u, KvDbLine::createInstance()->applyTraitsDefault(nullptr) & ~0x10000u);
}

// A representation gives the entity its columns: none when it has none; its count, widths and
// flags otherwise, and manual heights only for dynamic columns without automatic height.
TEST_F(MTextTest, ARepresentationGivesTheEntityItsColumns) {
  const struct {
    const char* what;
    int32_t type;
    bool autoHeight;
    int32_t heights;  // expected on the entity
  } cases[] = {
      {"no columns", 0, false, 3},
      {"static", 1, false, 0},
      {"dynamic, automatic height", 2, true, 0},
      {"dynamic, manual heights", 2, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbMText> m = newMText();
    m->putDynamicColumns(10.0, 2.0, false);
    m->putColumnCount(3);
    const KvDbMTextObjectContextDataPtr data = KvDbMTextObjectContextData::createInstance();
    MTextColumnData& given = data->mtextDataImpl()->columns;
    given.columnType = c.type;
    if (c.type != 0) {
      given.columnCount = 2;
      given.columnWidth = 7.0;
      given.gutter = 1.5;
      given.autoHeight = c.autoHeight ? 1 : 0;
      given.flowReversed = 1;
      given.columnHeights.resize(2);
      given.columnHeights.writableAt(0) = 4.0;
      given.columnHeights.writableAt(1) = 5.0;
    }
    m->mtextImpl()->applyContextData(m.get(), data.get());
    const MTextColumnData& own = m->mtextImpl()->columns_;
    EXPECT_EQ(own.columnType, c.type);
    EXPECT_EQ(own.columnHeights.length(), c.heights);
    if (c.type == 0) continue;
    EXPECT_EQ(own.columnCount, 2);
    EXPECT_EQ(own.columnWidth, 7.0);
    EXPECT_EQ(own.gutter, 1.5);
    EXPECT_EQ(own.autoHeight, c.autoHeight ? 1 : 0);
    EXPECT_EQ(own.flowReversed, 1);
    if (c.heights == 2) {
      EXPECT_EQ(own.columnHeights[0], 4.0);
      EXPECT_EQ(own.columnHeights[1], 5.0);
    }
  }
}

TEST_F(MTextTest, ContentsDecodeUnicodeEscapesWhenSet) {
  const KvSmartPtr<KvDbMText> m = newMText();
  m->putContents(KvString(u"A\\U+00E9B{\\C1;x}"));
  EXPECT_EQ(m->fetchContents(), KvString(u"A\u00e9B{\\C1;x}"));
}

TEST_F(MTextTest, AuditReportsAndRepairsOutOfRangeValues) {
  const KvSmartPtr<KvDbMText> made = newMText();
  made->putTextStyle(KvDbMTextImpl::firstTextStyleOf(database.get()));
  // A new MText's colour is unset ("none") until the drawing's defaults replace it; the entity
  // audit would turn it into ByLayer.
  made->putColorIndex(256);
  const KvDbObjectId id = add(made.get());
  {
    const KvSmartPtr<KvDbMText> m = KvDbMText::cast(id.openOrThrow(KvDb::openForWriting).get());
    m->mtextImpl()->data_.flowDirection = 0;
    m->mtextImpl()->data_.attachment = 12;
    m->mtextImpl()->data_.lineSpacingStyle = 7;
  }
  RecordingAudit audit;
  audit.setFixErrors(true);
  {
    const KvDbObjectPtr m = id.openOrThrow(KvDb::openForWriting);
    m->auditObject(audit);
  }
  EXPECT_EQ(audit.errors, (std::vector<std::string>{
                              "Line spacing style (7)|Not 1 or 2|Set to 1",
                              "Attachment point (12)|Not 1..9|Set to 1",
                              "Drawing direction (0)|Not 1..5|Set to 5",
                          }));
  EXPECT_EQ(audit.numErrors(), 3);
  EXPECT_EQ(audit.numFixes(), 3);
  const KvSmartPtr<KvDbMText> m = KvDbMText::cast(id.openOrThrow().get());
  EXPECT_EQ(m->fetchFlowDirection(), 5);
  EXPECT_EQ(m->fetchAttachment(), 1);
  EXPECT_EQ(m->fetchLineSpacingStyle(), 1);
}

TEST_F(MTextTest, AuditReplacesAStyleThatIsNoTextStyle) {
  const KvSmartPtr<KvDbMText> made = newMText();
  made->putColorIndex(256);
  const KvDbObjectId id = add(made.get());
  {
    const KvSmartPtr<KvDbMText> m = KvDbMText::cast(id.openOrThrow(KvDb::openForWriting).get());
    m->putTextStyle(drawing->modelSpace);
  }
  RecordingAudit audit;
  audit.setFixErrors(true);
  id.openOrThrow(KvDb::openForWriting)->auditObject(audit);
  ASSERT_EQ(audit.errors.size(), 1u);
  EXPECT_EQ(audit.errors[0].substr(0, 10), "TextStyle ");
  EXPECT_EQ(KvDbMText::cast(id.openOrThrow().get())->fetchTextStyle(),
            KvDbMTextImpl::firstTextStyleOf(database.get()));
}

// The contents kept for an older version sit in an xrecord: anything else under that key is
// reported and, when fixing, removed with the extension dictionary it leaves empty.
TEST_F(MTextTest, AuditRemovesARoundTripContentsEntryThatIsNoXrecord) {
  const struct {
    const char* what;
    bool xrecord;
    bool fixing;
    bool reported;
    bool kept;
  } kCases[] = {
      {"another object, fixing", false, true, true, false},
      {"another object, not fixing", false, false, true, true},
      {"an xrecord", true, true, false, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbMText> made = newMText();
    made->putTextStyle(KvDbMTextImpl::firstTextStyleOf(database.get()));
    made->putColorIndex(256);
    const KvDbObjectId id = add(made.get());
    {
      const KvDbObjectPtr m = id.openOrThrow(KvDb::openForWriting);
      m->ensureExtensionDictionary();
      const KvSmartPtr<KvDbDictionary> extensions =
          KvDbDictionary::cast(m->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
      ASSERT_TRUE(extensions);
      if (c.xrecord)
        extensions->store(KvString(u"ACAD_MTEXT_RT"), KvDbXrecord::createInstance().get());
      else
        extensions->store(KvString(u"ACAD_MTEXT_RT"), KvDbDictionary::createInstance().get());
    }
    RecordingAudit audit;
    audit.setFixErrors(c.fixing);
    id.openOrThrow(KvDb::openForWriting)->auditObject(audit);
    if (c.reported) {
      ASSERT_EQ(audit.errors.size(), 1u);
      const std::string& line = audit.errors[0];
      EXPECT_EQ(line.rfind("Extension dictionary entry \"ACAD_MTEXT_RT\" ", 0), 0u) << line;
      EXPECT_EQ(line.substr(line.size() - 16), "|Invalid|Removed") << line;
      EXPECT_EQ(audit.numErrors(), 1);
      EXPECT_EQ(audit.numFixes(), c.fixing ? 1 : 0);
    } else {
      EXPECT_TRUE(audit.errors.empty());
    }
    const KvDbObjectId extensions = id.openOrThrow()->extensionDictionaryId();
    EXPECT_EQ(!extensions.isNull(), c.kept);
    if (c.kept)
      EXPECT_TRUE(KvDbDictionary::cast(extensions.openOrThrow().get())
                      ->hasKey(KvString(u"ACAD_MTEXT_RT")));
  }
}

TEST_F(MTextTest, DatabaseDefaultsGiveStyleHeightAndByLayerColour) {
  const KvSmartPtr<KvDbMText> m = KvDbMText::createInstance();
  EXPECT_EQ(m->fetchEntityColor().colorMethod(), KvCmEntityColor::kNone);
  database->databaseImpl()->header_.vars.TEXTSIZE = 3.5;
  const KvDbObjectId id = add(m.get());
  {
    const KvSmartPtr<KvDbMText> open = KvDbMText::cast(id.openOrThrow(KvDb::openForWriting).get());
    EXPECT_EQ(open->applyDatabaseDefaults(), eOk);
  }
  const KvSmartPtr<KvDbMText> open = KvDbMText::cast(id.openOrThrow().get());
  EXPECT_DOUBLE_EQ(open->fetchTextHeight(), 3.5);
  EXPECT_EQ(open->fetchColorIndex(), 256);
  EXPECT_EQ(open->fetchTextStyle(), styles->standard);
}

TEST_F(MTextTest, UndoPutsContentsAndLayoutBack) {
  KvDbObjectId id;
  {
    const KvSmartPtr<KvDbMText> made = newMText();
    made->putContents(KvString(u"before"));
    made->putStaticColumns(5.0, 1.0, 2);
    made->putBackgroundFill(true);
    id = add(made.get());
  }
  database->startUndoStep();
  {
    const KvSmartPtr<KvDbMText> m = KvDbMText::cast(id.openOrThrow(KvDb::openForWriting).get());
    m->putContents(KvString(u"after"));
    m->putTextHeight(7.0);
    m->putColumnType(0);
    m->putBackgroundFill(false);
    m->putLocation(KvGePoint3d(3, 4, 5));
  }
  database->undo();
  const KvSmartPtr<KvDbMText> m = KvDbMText::cast(id.openOrThrow().get());
  EXPECT_EQ(m->fetchContents(), KvString(u"before"));
  EXPECT_EQ(m->fetchTextHeight(), 2.0);
  EXPECT_EQ(m->fetchColumnType(), 1);
  EXPECT_EQ(m->mtextImpl()->columns_.columnCount, 2);
  EXPECT_TRUE(m->fetchBackgroundFill());
  EXPECT_EQ(m->fetchLocation().x, 0.0);
}

}  // namespace

}  // namespace kvdbmtexttest
