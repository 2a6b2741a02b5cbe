// The sheet a paper layout draws under its entities: paper, border and printable area, the
// corners handed to the view set-up, and an application's drawing in place of the layout's own.
#include <cmath>
#include <string>
#include <vector>

#include "KvDbLayoutEntitiesTestSupport.h"
#include "KvDbLayoutPaperPE.h"
#include "KvDbLayoutViews.h"
#include "KvDbPlotSettingsImpl.h"
#include "KvDbRecordingDraw.h"
#include "KvGeExtents2d.h"
#include "KvGiContextForDbDatabase.h"

namespace kvdblayoutpapertest {

namespace {

constexpr int32_t kRegenDisplay = 2;
constexpr int32_t kRegenExtents = 7;

// One polygon as it was drawn, with the traits in force.
struct DrawnPolygon {
  std::vector<KvGePoint3d> points;
  int32_t fillType = 0;
  int16_t colorIndex = 0;
  uint32_t trueColor = 0;
  int32_t lineWeight = 0;
  uint8_t selectionFlags = 0;
};

class PolygonTraits : public KvRecordingTraits {
 public:
  void assignColorIndex(int16_t index) override { colorIndex = index; }
  void assignTrueColor(const KvCmEntityColor& c) override { trueColor = c.color(); }
  void assignFillType(int32_t type) override { fillType = type; }
  void assignSelectionFlags(uint8_t flags) override { selectionFlags = flags; }
  int16_t colorIndex = 0;
  uint32_t trueColor = 0;
  int32_t fillType = 0;
  uint8_t selectionFlags = 0;
};

class PolygonGeometry : public KvRecordingGeometry {
 public:
  explicit PolygonGeometry(const PolygonTraits& t) : traits_(t) {}
  void emitPolygon(int32_t count, const KvGePoint3d* points) override {
    polygons.push_back({std::vector<KvGePoint3d>(points, points + count), traits_.fillType,
                        traits_.colorIndex, traits_.trueColor, traits_.lineWeight,
                        traits_.selectionFlags});
  }
  std::vector<DrawnPolygon> polygons;

 private:
  const PolygonTraits& traits_;
};

class PolygonWorldGeometry : public KvRecordingWorldGeometry {
 public:
  explicit PolygonWorldGeometry(PolygonGeometry& g) : KvRecordingWorldGeometry(g), g_(g) {}
  void emitPolygon(int32_t count, const KvGePoint3d* points) override {
    g_.emitPolygon(count, points);
  }

 private:
  PolygonGeometry& g_;
};

// World drawing of one regeneration kind in a drawing context.
class PaperDraw : public KvGiWorldDraw {
 public:
  PaperDraw(int32_t kind, KvGiContext* context)
      : kind_(kind), context_(context), geometry_(traits_), world_(geometry_) {}
  void addReference() const override {}
  void release() const override {}
  int32_t referenceCount() const override { return 1; }
  int32_t regenKind() const override { return kind_; }
  bool regenAborted() const override { return false; }
  KvGiSubEntityTraits& traits() const override { return traits_; }
  KvGiGeometry& anyGeometry() const override { return geometry_; }
  bool whileDragging() const override { return false; }
  double deviationFor(int32_t, const KvGePoint3d&) const override { return 0.0; }
  uint32_t isolineCount() const override { return 4; }
  KvGiContext* drawContext() const override { return context_; }
  const KvGiPathNode* currentPath() const override { return nullptr; }
  bool displaySilhouettes() const override { return false; }
  KvGiWorldGeometry& worldGeometry() const override { return world_; }

  const std::vector<DrawnPolygon>& polygons() const { return geometry_.polygons; }
  const PolygonTraits& drawnTraits() const { return traits_; }

 private:
  int32_t kind_;
  KvGiContext* context_;
  mutable PolygonTraits traits_;
  mutable PolygonGeometry geometry_;
  mutable PolygonWorldGeometry world_;
};

// Draws the paper itself and leaves border and margins to the layout.
class PaperOnly : public KvDbLayoutPaperPE {
 public:
  bool drawPaper(const KvDbLayout*, KvGiWorldDraw*, const KvGePoint3d* corners) override {
    seen.assign(corners, corners + 4);
    return true;
  }
  bool drawBorder(const KvDbLayout*, KvGiWorldDraw*, const KvGePoint3d*) override {
    ++borders;
    return false;
  }
  bool drawMargins(const KvDbLayout*, KvGiWorldDraw*, const KvGePoint3d*) override {
    ++margins;
    return false;
  }
  std::vector<KvGePoint3d> seen;
  int borders = 0;
  int margins = 0;
};

// Draws the border and the printable area and leaves the filled sheet to the layout.
class OutlinesOnly : public KvDbLayoutPaperPE {
 public:
  bool drawPaper(const KvDbLayout*, KvGiWorldDraw*, const KvGePoint3d*) override { return false; }
  bool drawBorder(const KvDbLayout*, KvGiWorldDraw*, const KvGePoint3d* corners) override {
    border.assign(corners, corners + 4);
    return true;
  }
  bool drawMargins(const KvDbLayout*, KvGiWorldDraw*, const KvGePoint3d* corners) override {
    margins.assign(corners, corners + 4);
    return true;
  }
  std::vector<KvGePoint3d> border, margins;
};

struct Rect {
  double left, bottom, right, top;
};

void expectRectangle(const std::vector<KvGePoint3d>& corners, const Rect& r) {
  ASSERT_EQ(corners.size(), 4u);
  const KvGePoint3d expected[4] = {KvGePoint3d(r.left, r.bottom, 0), KvGePoint3d(r.left, r.top, 0),
                                   KvGePoint3d(r.right, r.top, 0),
                                   KvGePoint3d(r.right, r.bottom, 0)};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(corners[size_t(i)].x, expected[i].x, 1e-9);
    EXPECT_NEAR(corners[size_t(i)].y, expected[i].y, 1e-9);
    EXPECT_EQ(corners[size_t(i)].z, 0.0);
  }
}

class LayoutPaper : public KvDbLayoutEntitiesTest {
 protected:
  void SetUp() override {
    KvDbLayoutEntitiesTest::SetUp();
    if (HasFatalFailure()) return;
    context.attachDatabase(database.get(), false);
  }
  void TearDown() override {
    context.attachDatabase(nullptr, false);
    KvDbLayoutEntitiesTest::TearDown();
  }
  // Layout1 with an ISO A4 sheet turned a quarter: 210 x 297 mm, margins 7.5 / 20.
  KvDbLayoutPtr a4Layout(int16_t units) {
    const KvDbLayoutPtr layout = openLayout(layoutNamed(u"Layout1"), KvDb::openForWriting);
    KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
    p->paperWidth = 210;
    p->paperHeight = 297;
    p->leftMargin = 7.5;
    p->rightMargin = 7.5;
    p->bottomMargin = 20;
    p->topMargin = 20;
    p->plotRotation = 1;
    p->paperUnits = units;
    p->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, true);
    p->standardScale = 1.0;
    p->plotOrigin = KvGePoint2d();
    p->paperImageOrigin = KvGePoint2d();
    p->plotType = KvDbPlotSettings::kLayout;
    return layout;
  }

  KvGiContextForDbDatabase context;
};

TEST_F(LayoutPaper, IsoA4SheetsGiveTheirPaperAndPrintableRectangles) {
  struct Case {
    const char* name;
    int16_t units;
    double unit;  // millimetres per drawing unit of the sheet
  };
  const Case cases[] = {{"millimetres", KvDbPlotSettings::kMillimeters, 1.0},
                        {"inches", KvDbPlotSettings::kInches, 25.4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbLayoutPtr layout = a4Layout(c.units);
    KvGePoint3d paper[4], printable[4];
    layout->layoutImpl()->paperRectangles(paper, printable);
    const double u = c.unit;
    expectRectangle({paper, paper + 4}, {-20 / u, -7.5 / u, 277 / u, 202.5 / u});
    expectRectangle({printable, printable + 4}, {0, 0, 257 / u, 195 / u});

    KvGeExtents2d box;
    KvDbLayout::paperCorners(layout.get(), box);
    EXPECT_NEAR(box.minPoint.x, -20 / u, 1e-9);
    EXPECT_NEAR(box.minPoint.y, -7.5 / u, 1e-9);
    EXPECT_NEAR(box.maxPoint.x, 277 / u, 1e-9);
    EXPECT_NEAR(box.maxPoint.y, 202.5 / u, 1e-9);
  }
}

TEST_F(LayoutPaper, EveryRotationMeetsTheMarginsOnItsOwnSides) {
  // Paper 100 x 50, margins left 1, bottom 2, right 3, top 4, plot origin (10, 5).
  struct Case {
    int16_t rotation;
    Rect paper, printable;
  };
  const Case cases[] = {
      {0, {-11, -7, 89, 43}, {-10, -5, 86, 39}},
      {1, {-9, -11, 41, 89}, {-5, -10, 39, 86}},
      {2, {-13, -9, 87, 41}, {-10, -5, 86, 39}},
      {3, {-7, -13, 43, 87}, {-5, -10, 39, 86}},
  };
  const KvDbLayoutPtr layout = a4Layout(KvDbPlotSettings::kMillimeters);
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
  p->paperWidth = 100;
  p->paperHeight = 50;
  p->leftMargin = 1;
  p->bottomMargin = 2;
  p->rightMargin = 3;
  p->topMargin = 4;
  p->plotOrigin = KvGePoint2d(10, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    p->plotRotation = c.rotation;
    KvGePoint3d paper[4], printable[4];
    layout->layoutImpl()->paperRectangles(paper, printable);
    expectRectangle({paper, paper + 4}, c.paper);
    expectRectangle({printable, printable + 4}, c.printable);
  }
}

TEST_F(LayoutPaper, AZeroScalePutsBothRectanglesAtTheImageOrigin) {
  const KvDbLayoutPtr layout = a4Layout(KvDbPlotSettings::kMillimeters);
  KvDbPlotSettingsImpl* p = KvDbPlotSettingsImpl::of(layout.get());
  p->setFlag(KvDbPlotLayoutFlags::kStandardScaleUsed, false);
  p->customScaleNumerator = 0;
  p->customScaleDenominator = 1;
  p->paperImageOrigin = KvGePoint2d(3, 4);
  KvGePoint3d paper[4], printable[4];
  layout->layoutImpl()->paperRectangles(paper, printable);
  expectRectangle({paper, paper + 4}, {-3, -4, -3, -4});
  expectRectangle({printable, printable + 4}, {-3, -4, -3, -4});
}

TEST_F(LayoutPaper, TheSheetIsFilledInTheBackgroundThenOutlined) {
  const KvDbLayoutPtr layout = a4Layout(KvDbPlotSettings::kMillimeters);
  context.setBackgroundColour(0x00332211);  // red 0x11, green 0x22, blue 0x33
  PaperDraw draw(kRegenDisplay, &context);
  EXPECT_TRUE(layout->drawWorld(&draw));
  const std::vector<DrawnPolygon>& drawn = draw.polygons();
  ASSERT_EQ(drawn.size(), 3u);
  expectRectangle(drawn[0].points, {-20, -7.5, 277, 202.5});
  expectRectangle(drawn[1].points, {-20, -7.5, 277, 202.5});
  expectRectangle(drawn[2].points, {0, 0, 257, 195});
  EXPECT_EQ(drawn[0].fillType, 1);
  EXPECT_EQ(drawn[0].trueColor, 0xC2112233u);
  EXPECT_EQ(drawn[0].lineWeight, 0);
  EXPECT_EQ(drawn[0].selectionFlags, 1);
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(drawn[i].fillType, 2);
    EXPECT_EQ(drawn[i].colorIndex, 7);
  }
  // The draw flags the sheet needed are given back; selection ends off.
  EXPECT_EQ(draw.drawnTraits().drawFlagsSeen & 0x2000080u, 0x2000080u);
  EXPECT_EQ(draw.drawnTraits().drawFlags, 0u);
  EXPECT_EQ(draw.drawnTraits().selectionFlags, 0);
}

TEST_F(LayoutPaper, NothingIsDrawnForExtentsPlotsOrUnknownPlotTypes) {
  const KvDbLayoutPtr layout = a4Layout(KvDbPlotSettings::kMillimeters);
  {
    PaperDraw draw(kRegenExtents, &context);
    EXPECT_TRUE(layout->drawWorld(&draw));
    EXPECT_TRUE(draw.polygons().empty());
  }
  {
    PaperDraw draw(kRegenDisplay, nullptr);
    EXPECT_TRUE(layout->drawWorld(&draw));
    EXPECT_TRUE(draw.polygons().empty());
  }
  {
    context.setPlotGenerationMode(true);
    PaperDraw draw(kRegenDisplay, &context);
    EXPECT_TRUE(layout->drawWorld(&draw));
    EXPECT_TRUE(draw.polygons().empty());
    context.setPlotGenerationMode(false);
  }
  {
    KvDbPlotSettingsImpl::of(layout.get())->plotType = 6;
    PaperDraw draw(kRegenDisplay, &context);
    EXPECT_TRUE(layout->drawWorld(&draw));
    EXPECT_TRUE(draw.polygons().empty());
  }
}

TEST_F(LayoutPaper, AnApplicationsPaperReplacesTheFilledSheetOnly) {
  // The fixture's stand-in entities module registers only the entity classes layouts hold.
  const bool registerHere = KvDbLayoutPaperPE::staticClass() == nullptr;
  if (registerHere) KvDbLayoutPaperPE::registerClass();
  ASSERT_NE(KvDbLayoutPaperPE::staticClass(), nullptr);
  KvStaticRxObject<PaperOnly> extension;
  KvDbLayout::staticClass()->addExtension(KvDbLayoutPaperPE::staticClass(), &extension);
  const KvDbLayoutPtr layout = a4Layout(KvDbPlotSettings::kMillimeters);
  PaperDraw draw(kRegenDisplay, &context);
  layout->drawWorld(&draw);
  KvDbLayout::staticClass()->removeExtension(KvDbLayoutPaperPE::staticClass());
  if (registerHere) KvDbLayoutPaperPE::unregisterClass();
  expectRectangle(extension.seen, {-20, -7.5, 277, 202.5});
  EXPECT_EQ(extension.borders, 1);
  EXPECT_EQ(extension.margins, 1);
  ASSERT_EQ(draw.polygons().size(), 2u);
  EXPECT_EQ(draw.polygons()[0].fillType, 2);
  expectRectangle(draw.polygons()[1].points, {0, 0, 257, 195});
}

TEST_F(LayoutPaper, AnApplicationsOutlinesReplaceTheBorderAndTheMargins) {
  const bool registerHere = KvDbLayoutPaperPE::staticClass() == nullptr;
  if (registerHere) KvDbLayoutPaperPE::registerClass();
  ASSERT_NE(KvDbLayoutPaperPE::staticClass(), nullptr);
  KvStaticRxObject<OutlinesOnly> extension;
  KvDbLayout::staticClass()->addExtension(KvDbLayoutPaperPE::staticClass(), &extension);
  const KvDbLayoutPtr layout = a4Layout(KvDbPlotSettings::kMillimeters);
  PaperDraw draw(kRegenDisplay, &context);
  layout->drawWorld(&draw);
  KvDbLayout::staticClass()->removeExtension(KvDbLayoutPaperPE::staticClass());
  if (registerHere) KvDbLayoutPaperPE::unregisterClass();
  expectRectangle(extension.border, {-20, -7.5, 277, 202.5});
  expectRectangle(extension.margins, {0, 0, 257, 195});
  ASSERT_EQ(draw.polygons().size(), 1u) << "only the filled sheet is the layout's";
  EXPECT_EQ(draw.polygons()[0].fillType, 1);
}

TEST(LineweightPixelTable, EachStandardLineweightGetsItsScaledWidth) {
  struct Case {
    double scale;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {0.55, {1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 4, 6, 6, 7, 8, 9, 10, 11, 11, 13, 14, 15, 17, 17}},
      {1.0, {2, 2, 2, 2, 2, 2, 2, 2, 6, 6, 8, 10, 10, 12, 14, 16, 18, 20, 20, 24, 26, 28, 30, 30}},
      // Only the low byte of a width is kept.
      {10.0, {20, 20, 20, 20, 20, 20, 20, 20, 60, 60, 80, 100, 100, 120, 140, 160, 180, 200, 200,
              240, 4, 24, 44, 44}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    KvArray<uint8_t> table;
    table.pushBack(99);  // emptied first
    kvdbBuildLineweightPixelTable(table, c.scale);
    EXPECT_EQ(std::vector<uint8_t>(table.begin(), table.end()), c.expected);
  }
}

}  // namespace

}  // namespace kvdblayoutpapertest
