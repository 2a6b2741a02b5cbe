#include <gtest/gtest.h>


#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbArc.h"
#include "KvDbAttribute.h"
#include "KvDbBlockReference.h"
#include "KvDbCircle.h"
#include "KvDbEllipse.h"
#include "KvDbFace.h"
#include "KvDbLine.h"
#include "KvDbMLeaderDrawing.h"
#include "KvDbMLeaderRayIntersection.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMLeaderTestSupport.h"
#include "KvDbMText.h"
#include "KvDbPolyline.h"
#include "KvDbRecordingDraw.h"
#include "KvDbSpline.h"
#include "KvError.h"
#include "KvFallbackMeasurerScope.h"
#include "KvGeExtents3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvTestSupport.h"

namespace kvdbmleaderdrawingtest {

namespace {

using namespace kvdbmleadertestsupport;
using MLeaderDrawingTest = KvDbEntitiesTest;

// What one drawing emitted, in order, with the selection marker each part was emitted under.
struct Emitted {
  std::string kind;  // "polyline", "polygon", "nurbs", "nested"
  intptr_t marker = 0;
  std::vector<KvGePoint3d> points;  // a nurbs: its control points
  int32_t fillType = 0;
  uint32_t drawFlags = 0;
  uint32_t transparency = 0;
  KvGiObjectId lineType = nullptr;
  int32_t lineWeight = -3;
};

class RecordedTraits : public KvRecordingTraits {
 public:
  void assignSelectionMarker(intptr_t m) override { marker = m; }
  void assignFillType(int32_t f) override { fill = f; }
  int32_t getFillType() const override { return fill; }
  void assignTransparency(const KvCmTransparency& t) override { transparency = t.serializeOut(); }
  intptr_t marker = 0;
  int32_t fill = 0;
  uint32_t transparency = 0;
};

class RecordedGeometry : public KvRecordingGeometry {
 public:
  explicit RecordedGeometry(RecordedTraits& t) : t_(t) {}
  void emitPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d*,
                    intptr_t) override {
    add("polyline", std::vector<KvGePoint3d>(points, points + count));
  }
  void emitPolygon(int32_t count, const KvGePoint3d* points) override {
    add("polygon", std::vector<KvGePoint3d>(points, points + count));
  }
  void emitNurbs(const KvGeNurbCurve3d& curve) override {
    std::vector<KvGePoint3d> control;
    for (int32_t i = 0; i < curve.numControlPoints(); ++i)
      control.push_back(curve.controlPointAt(i));
    add("nurbs", control);
  }
  bool drawNested(const KvGiDrawable*) override {
    add("nested", {});
    return true;
  }
  std::vector<Emitted> parts;

 private:
  void add(const char* kind, std::vector<KvGePoint3d> points) {
    parts.push_back({kind, t_.marker, std::move(points), t_.fill, t_.drawFlags, t_.transparency,
                     t_.lineType, t_.lineWeight});
  }
  RecordedTraits& t_;
};

class RecordedDraw : public KvGiViewportDraw {
 public:
  explicit RecordedDraw(int32_t kind = 0) : kind_(kind), geometry_(traits_), viewport_(100.0) {}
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
  KvGiContext* drawContext() const override { return nullptr; }
  const KvGiPathNode* currentPath() const override { return nullptr; }
  bool displaySilhouettes() const override { return false; }
  KvGiViewport& viewportInfo() const override { return viewport_; }
  KvGiViewportGeometry& viewportGeometry() const override { return geometry_; }

  std::vector<Emitted>& parts() { return geometry_.parts; }
  std::vector<Emitted> withMarker(intptr_t marker) {
    std::vector<Emitted> out;
    for (const Emitted& p : geometry_.parts)
      if (p.marker == marker) out.push_back(p);
    return out;
  }

 private:
  int32_t kind_;
  mutable RecordedTraits traits_;
  mutable RecordedGeometry geometry_;
  mutable KvRecordingViewport viewport_;
};

void expectPoint(const KvGePoint3d& p, double x, double y, const char* what) {
  EXPECT_NEAR(p.x, x, 1e-9) << what;
  EXPECT_NEAR(p.y, y, 1e-9) << what;
  EXPECT_NEAR(p.z, 0.0, 1e-9) << what;
}

// No content: one root (index 3) whose dogleg runs from (10, 0) to (12, 0), one straight line
// (index 4) from the origin to the root.
KvDbMLeaderPtr simpleLeader(double arrowSize) {
  const KvDbMLeaderPtr m = KvDbMLeader::createInstance();
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  c.arrowheadSize = arrowSize;
  MLeaderRoot r;
  r.connectionPointSet = true;
  r.doglegDirectionSet = true;
  r.connectionPoint = {10.0, 0.0, 0.0};
  r.doglegDirection = {1.0, 0.0, 0.0};
  r.doglegLength = 2.0;
  r.rootIndex = 3;
  MLeaderLine l;
  l.vertices = {{0.0, 0.0, 0.0}};
  l.lineIndex = 4;
  l.rootIndex = 3;
  r.lines = {l};
  c.appendRoot(r);
  c.rebuildPlane();
  return m;
}

KvDbMLeaderPtr draw(const KvDbMLeaderPtr& m, RecordedDraw& d) {
  m->drawViewport(&d);
  return m;
}

// --- arrowheads, leader lines and landings -----------------------------------------------------

TEST_F(MLeaderDrawingTest, TheDefaultArrowSitsAtTheTipAndShortensTheLine) {
  const KvDbMLeaderPtr m = simpleLeader(1.0);
  add(m.get());
  RecordedDraw d;
  draw(m, d);
  // Arrow (line index + 1), line (+ 5001), landing (root index + 10001), in that order.
  ASSERT_EQ(d.parts().size(), 3u);
  const Emitted& arrow = d.parts()[0];
  EXPECT_EQ(arrow.kind, "polygon");
  EXPECT_EQ(arrow.marker, 5);
  EXPECT_EQ(arrow.fillType, 1);
  EXPECT_EQ(arrow.drawFlags, 0x100010u);
  ASSERT_EQ(arrow.points.size(), 3u);
  // The line leaves the tip along +x: the arrow's body lies behind the tip on that side.
  expectPoint(arrow.points[0], 1.0, -1.0 / 6.0, "arrow corner");
  expectPoint(arrow.points[1], 0.0, 0.0, "arrow tip");
  expectPoint(arrow.points[2], 1.0, 1.0 / 6.0, "arrow corner");
  const Emitted& line = d.parts()[1];
  EXPECT_EQ(line.kind, "polyline");
  EXPECT_EQ(line.marker, 4 + 5001);
  ASSERT_EQ(line.points.size(), 2u);
  expectPoint(line.points[0], 1.0, 0.0, "shortened start");
  expectPoint(line.points[1], 10.0, 0.0, "landing start");
  const Emitted& landing = d.parts()[2];
  EXPECT_EQ(landing.marker, 3 + 10001);
  ASSERT_EQ(landing.points.size(), 2u);
  expectPoint(landing.points[0], 10.0, 0.0, "landing");
  expectPoint(landing.points[1], 12.0, 0.0, "landing end");
}

// The arrowhead, the leader line and the landing are drawn with the multileader's transparency.
TEST_F(MLeaderDrawingTest, LeaderPartsTakeTheMultileadersTransparency) {
  const KvDbMLeaderPtr m = simpleLeader(1.0);
  add(m.get());
  m->putTransparency(0x0200007F);
  RecordedDraw d;
  draw(m, d);
  ASSERT_EQ(d.parts().size(), 3u);
  for (const Emitted& part : d.parts()) EXPECT_EQ(part.transparency, 0x0200007Fu) << part.marker;
}

TEST_F(MLeaderDrawingTest, ArrowheadsFollowSizeFillModeAndTheLinePlane) {
  struct Case {
    double size;
    bool fillMode;
    bool arrow;
    int32_t fill;
    double lineStartX;
  };
  const Case cases[] = {
      {1.0, true, true, 1, 1.0},
      {1.0, false, true, 2, 1.0},
      {2.5, true, true, 1, 2.5},
      {5.0, true, true, 1, 5.0},
      // A first segment shorter than twice the size: no arrow, the line keeps its length.
      {5.01, true, false, 0, 0.0},
      {0.0, true, false, 0, 0.0},
  };
  for (const Case& c : cases) {
    database->assignFILLMODE(c.fillMode);
    const KvDbMLeaderPtr m = simpleLeader(c.size);
    add(m.get());
    RecordedDraw d;
    draw(m, d);
    const std::vector<Emitted> arrows = d.withMarker(5);
    ASSERT_EQ(arrows.size(), c.arrow ? 1u : 0u) << c.size;
    if (c.arrow) {
      EXPECT_EQ(arrows[0].fillType, c.fill) << c.size;
      EXPECT_NEAR(arrows[0].points[0].x, c.size, 1e-9);
      EXPECT_NEAR(arrows[0].points[2].y, c.size / 6.0, 1e-9);
    }
    const std::vector<Emitted> lines = d.withMarker(5005);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].points.front().x, c.lineStartX, 1e-9) << c.size;
  }
  database->assignFILLMODE(true);

  // A line climbing at 45 degrees: the arrow turns with it.
  const KvDbMLeaderPtr m = simpleLeader(1.0);
  m->mleaderImpl()->contextData.leaderRoots.writableAt(0).lines.writableAt(0).vertices = {
      {4.0, -6.0, 0.0}};
  RecordedDraw d;
  draw(m, d);
  const std::vector<Emitted> arrows = d.withMarker(5);
  ASSERT_EQ(arrows.size(), 1u);
  const double h = std::sqrt(0.5);
  expectPoint(arrows[0].points[0], 4.0 + h + h / 6.0, -6.0 + h - h / 6.0, "turned corner");
  const std::vector<Emitted> lines = d.withMarker(5005);
  ASSERT_EQ(lines.size(), 1u);
  expectPoint(lines[0].points[0], 4.0 + h, -6.0 + h, "shortened along the line");
}

// A line that overrides the arrowhead size draws its own size, the other lines the context's;
// the size is a length drawn as it is, and a uniform scaling of the multileader scales both.
TEST_F(MLeaderDrawingTest, ALinesOwnArrowheadSizeWinsWhenItsBitIsSet) {
  struct Case {
    uint32_t flags;
    double lineSize;
    double contextSize;
  };
  const Case cases[] = {
      {MLeaderLine::kArrowheadSizeBit, 2.5, 1.0},
      {MLeaderLine::kArrowheadSizeBit, 0.5, 3.0},
      {0, 2.5, 1.0},                                   // the line's value alone is no override
      {MLeaderLine::kArrowheadSizeBit, 0.0, 1.0},      // its own size of 0 draws no arrowhead
      {MLeaderLine::kArrowheadSizeBit, 6.0, 1.0},      // too long for the first segment
  };
  for (const Case& c : cases) {
    for (const double scale : {1.0, 2.0}) {
      SCOPED_TRACE(testing::Message() << c.flags << " " << c.lineSize << " x" << scale);
      const KvDbMLeaderPtr m = simpleLeader(c.contextSize);
      MLeaderLine& line = m->mleaderImpl()->contextData.leaderRoots.writableAt(0).lines.writableAt(0);
      line.overrideFlags |= c.flags;
      line.arrowheadSize = c.lineSize;
      add(m.get());
      if (scale != 1.0) ASSERT_EQ(m->transformByMatrix(KvGeMatrix3d::uniformScaleMatrix(scale)), eOk);
      const double size = ((c.flags & MLeaderLine::kArrowheadSizeBit) ? c.lineSize : c.contextSize) * scale;
      // The first segment runs from the origin to the connection point (10, 0) scaled.
      const bool drawn = size > 1e-10 && 10.0 * scale >= 2.0 * size;
      RecordedDraw d;
      draw(m, d);
      const std::vector<Emitted> arrows = d.withMarker(5);
      ASSERT_EQ(arrows.size(), drawn ? 1u : 0u);
      const std::vector<Emitted> lines = d.withMarker(5005);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NEAR(lines[0].points.front().x, drawn ? size : 0.0, 1e-9);
      if (!drawn) continue;
      EXPECT_NEAR(arrows[0].points[0].x, size, 1e-9);
      // The arrow turned to point back along the line: its corners at (size, -+size / 6).
      EXPECT_NEAR(arrows[0].points[0].y, -size / 6.0, 1e-9);
      EXPECT_NEAR(arrows[0].points[2].y, size / 6.0, 1e-9);
    }
  }
}

TEST_F(MLeaderDrawingTest, FixedArrowheadBlocksKeepTheLineWhole) {
  struct Case {
    const KvChar* name;
    bool shortens;
  };
  const Case cases[] = {
      {u"_Oblique", false}, {u"_Closed", true}, {u"xref|_DotSmall", false},
      {u"ArchTick", false}, {u"_DotBlank", true},
  };
  for (const Case& c : cases) {
    const KvDbObjectId block = addBlock(database.get(), c.name, 0);
    const KvDbMLeaderPtr m = simpleLeader(1.0);
    m->mleaderImpl()->arrowheadId = block;
    add(m.get());
    RecordedDraw d;
    draw(m, d);
    const std::vector<Emitted> arrows = d.withMarker(5);
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_EQ(arrows[0].kind, "nested");
    const std::vector<Emitted> lines = d.withMarker(5005);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].points.front().x, c.shortens ? 1.0 : 0.0, 1e-9)
        << std::string(KvString(c.name).toAnsi());
  }
}

TEST_F(MLeaderDrawingTest, LegacyArrowheadListsPickTheBlockPerLine) {
  const KvDbObjectId own = addBlock(database.get(), u"own", 0);
  const KvDbObjectId f = addBlock(database.get(), u"first", 0);
  const KvDbObjectId l = addBlock(database.get(), u"last", 0);
  struct Case {
    int32_t line;
    int32_t count;
    bool firstIsDefault;
    KvDbObjectId expected;
  };
  const Case cases[] = {
      {0, 2, true, f}, {0, 2, false, l}, {0, 1, true, own}, {0, 1, false, f},
      {1, 2, true, l}, {1, 2, false, f}, {1, 1, true, f},   {1, 1, false, own},
      {2, 2, true, own},
  };
  for (const Case& c : cases) {
    KvArray<MLeaderArrowheadEntry> legacy;
    legacy.pushBack({c.firstIsDefault, f});
    if (c.count > 1) legacy.pushBack({false, l});
    EXPECT_EQ(KvDbMLeaderImpl::arrowheadBlockFor(legacy, own, c.line), c.expected)
        << c.line << " " << c.count << " " << c.firstIsDefault;
  }
  EXPECT_EQ(KvDbMLeaderImpl::arrowheadBlockFor({}, own, 0), own);
}

TEST_F(MLeaderDrawingTest, BreaksCutTheLandingAndTheLineInADatabaseOnly) {
  const KvDbMLeaderPtr m = simpleLeader(1.0);
  MLeaderRoot& r = m->mleaderImpl()->contextData.leaderRoots.writableAt(0);
  r.breakStarts = {{10.5, 0.0, 0.0}, {11.2, 0.0, 0.0}};
  r.breakEnds = {{10.8, 0.0, 0.0}, {11.5, 0.0, 0.0}};
  MLeaderLineBreak b;
  b.segmentIndex = 0;
  b.starts = {{3.0, 0.0, 0.0}, {6.0, 0.0, 0.0}};
  b.ends = {{4.0, 0.0, 0.0}, {7.0, 0.0, 0.0}};
  r.lines.writableAt(0).breaks = {b};

  RecordedDraw outside;
  draw(m, outside);
  EXPECT_EQ(outside.withMarker(10004).size(), 1u);
  EXPECT_EQ(outside.withMarker(5005).size(), 1u);

  add(m.get());
  RecordedDraw d;
  draw(m, d);
  const std::vector<Emitted> landing = d.withMarker(10004);
  const double expectedLanding[3][2] = {{10.0, 10.5}, {10.8, 11.2}, {11.5, 12.0}};
  ASSERT_EQ(landing.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(landing[i].points.size(), 2u);
    EXPECT_NEAR(landing[i].points[0].x, expectedLanding[i][0], 1e-12) << i;
    EXPECT_NEAR(landing[i].points[1].x, expectedLanding[i][1], 1e-12) << i;
  }
  const std::vector<Emitted> line = d.withMarker(5005);
  const double expectedLine[3][2] = {{1.0, 3.0}, {4.0, 6.0}, {7.0, 10.0}};
  ASSERT_EQ(line.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(line[i].points.front().x, expectedLine[i][0], 1e-12) << i;
    EXPECT_NEAR(line[i].points.back().x, expectedLine[i][1], 1e-12) << i;
  }
}

TEST_F(MLeaderDrawingTest, SplineLeadersDrawTheirFitCurveAndTheFrameWhenAsked) {
  const KvDbMLeaderPtr m = simpleLeader(1.0);
  m->mleaderImpl()->leaderType = 2;
  m->mleaderImpl()->contextData.leaderRoots.writableAt(0).lines.writableAt(0).vertices = {
      {0.0, 0.0, 0.0}, {3.0, 4.0, 0.0}};
  add(m.get());
  for (const bool frame : {false, true}) {
    database->assignSPLFRAME(frame);
    RecordedDraw d;
    draw(m, d);
    // Spline leaders draw no landing: the curve runs to the dogleg's far end.
    EXPECT_TRUE(d.withMarker(10004).empty());
    const std::vector<Emitted> line = d.withMarker(5005);
    ASSERT_EQ(line.size(), frame ? 2u : 1u);
    EXPECT_EQ(line[0].kind, "nurbs");
    ASSERT_GE(line[0].points.size(), 3u);
    expectPoint(line[0].points.front(), 0.6, 0.8, "shortened start");
    expectPoint(line[0].points.back(), 12.0, 0.0, "far end of the dogleg");
    if (frame) {
      EXPECT_EQ(line[1].kind, "polyline");
      ASSERT_EQ(line[1].points.size(), line[0].points.size());
      for (size_t i = 0; i < line[0].points.size(); ++i)
        EXPECT_TRUE(line[1].points[i].isEqualTo(line[0].points[i])) << i;
    }
  }
  // Coincident consecutive vertices: no curve for that line.
  m->mleaderImpl()->contextData.leaderRoots.writableAt(0).lines.writableAt(0).vertices = {
      {0.0, 0.0, 0.0}, {3.0, 4.0, 0.0}, {3.0, 4.0, 0.0}};
  RecordedDraw d;
  draw(m, d);
  EXPECT_TRUE(d.withMarker(5005).empty());
  database->assignSPLFRAME(false);
}

TEST_F(MLeaderDrawingTest, VerticalRootsAndInvisibleLeadersDrawNoLanding) {
  const KvDbMLeaderPtr vertical = simpleLeader(1.0);
  vertical->mleaderImpl()->contextData.leaderRoots.writableAt(0).attachmentDirection = 1;
  RecordedDraw v;
  draw(vertical, v);
  EXPECT_TRUE(v.withMarker(10004).empty());
  const std::vector<Emitted> line = v.withMarker(5005);
  ASSERT_EQ(line.size(), 1u);
  // Without a landing the line runs to the connection point itself.
  expectPoint(line[0].points.back(), 10.0, 0.0, "connection point");

  const KvDbMLeaderPtr invisible = simpleLeader(1.0);
  invisible->mleaderImpl()->leaderType = 0;
  RecordedDraw i;
  draw(invisible, i);
  EXPECT_TRUE(i.parts().empty());
}

TEST_F(MLeaderDrawingTest, AnnotativeMultileadersWaitForTheViewport) {
  const KvDbMLeaderPtr m = simpleLeader(1.0);
  KvRecordingWorldDraw world(0);
  EXPECT_TRUE(m->drawWorld(&world));
  EXPECT_EQ(world.primitives().size(), 2u);  // the line and the landing
  m->mleaderImpl()->annotationScaleEnabled = true;
  KvRecordingWorldDraw annotative(0);
  EXPECT_FALSE(m->drawWorld(&annotative));
  EXPECT_TRUE(annotative.primitives().empty());
}

TEST_F(MLeaderDrawingTest, ExplodeGivesTheLineAndTheLanding) {
  const KvDbMLeaderPtr m = simpleLeader(1.0);
  add(m.get());
  KvArray<KvDbObjectPtr> parts;
  ASSERT_EQ(m->explodeDefault(parts), eOk);
  std::vector<std::pair<KvGePoint3d, KvGePoint3d>> lines;
  for (const KvDbObjectPtr& p : parts)
    if (const KvSmartPtr<KvDbLine> line = KvDbLine::query(p.get()))
      lines.push_back({line->fetchStartPoint(), line->fetchEndPoint()});
  ASSERT_EQ(lines.size(), 2u);
  expectPoint(lines[0].first, 1.0, 0.0, "line start");
  expectPoint(lines[0].second, 10.0, 0.0, "line end");
  expectPoint(lines[1].first, 10.0, 0.0, "landing start");
  expectPoint(lines[1].second, 12.0, 0.0, "landing end");
  EXPECT_GT(parts.length(), 2);  // and the arrow
}

// A spline leader line explodes into a SPLINE along the curve it draws, not into its
// tessellation.
TEST_F(MLeaderDrawingTest, ExplodeKeepsASplineLeaderASpline) {
  const KvDbMLeaderPtr m = simpleLeader(1.0);
  m->mleaderImpl()->leaderType = 2;
  m->mleaderImpl()->contextData.leaderRoots.writableAt(0).lines.writableAt(0).vertices = {
      {0.0, 0.0, 0.0}, {3.0, 4.0, 0.0}};
  add(m.get());
  KvArray<KvDbObjectPtr> parts;
  ASSERT_EQ(m->explodeDefault(parts), eOk);
  std::vector<KvSmartPtr<KvDbSpline>> splines;
  for (const KvDbObjectPtr& p : parts) {
    if (const KvSmartPtr<KvDbSpline> spline = KvDbSpline::query(p.get())) splines.push_back(spline);
    EXPECT_FALSE(KvDb2dPolyline::query(p.get())) << "no tessellated curve";
  }
  ASSERT_EQ(splines.size(), 1u);
  KvGePoint3d start, end;
  ASSERT_EQ(splines[0]->pointOfStart(start), eOk);
  ASSERT_EQ(splines[0]->pointOfEnd(end), eOk);
  // The drawing's own ends: shortened at the arrow, on to the dogleg's far end.
  expectPoint(start, 0.6, 0.8, "shortened start");
  expectPoint(end, 12.0, 0.0, "far end of the dogleg");
}

TEST_F(MLeaderDrawingTest, BlockContentCarriesItsAttributeValues) {
  std::vector<KvDbObjectId> definitions;
  const KvDbObjectId block = addBlock(database.get(), u"Tagged", 2, &definitions);
  const KvDbMLeaderPtr m = simpleLeader(1.0);
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  impl->contentType = 1;
  auto* content = static_cast<MLContent_Block*>(impl->contextData.setContentType(1));
  content->blockRecordId = block;
  content->location = {14.0, 0.0, 0.0};
  content->scale = {2.0, 2.0, 2.0};
  MLeaderBlockAttribute first, second;
  first.attributeDefinitionId = definitions[0];
  first.text = u"A-1";
  first.index = 1;
  second.attributeDefinitionId = definitions[1];
  second.text = u"B-2";
  second.index = 2;
  impl->blockAttributes = {first, second};
  impl->overrideFlags |= KvDbMLeaderImpl::kBlockScaleOverride;
  const KvDbObjectId id = add(m.get());

  const auto attributesOf = [](const KvDbBlockReference& reference) {
    std::vector<std::pair<std::u16string, std::u16string>> found;
    for (KvDbObjectIteratorPtr it = reference.attributeIterator(); !it->done(); it->step())
      if (const auto a = KvSmartPtr<KvDbAttribute>::queryFrom(it->entity().get()))
        found.push_back({a->fetchTag().c_str(), a->fetchTextString().c_str()});
    return found;
  };
  const std::vector<std::pair<std::u16string, std::u16string>> expected = {{u"T1", u"A-1"},
                                                                           {u"T2", u"B-2"}};
  KvDbFullSubentPath path;
  path.objectIds = {id};
  path.subentId = {5, 15004};
  const KvSmartPtr<KvDbBlockReference> part = KvDbBlockReference::query(m->subentObject(path).get());
  ASSERT_TRUE(part);
  EXPECT_EQ(attributesOf(*part), expected);

  KvArray<KvDbObjectPtr> parts;
  ASSERT_EQ(m->explodeDefault(parts), eOk);
  int32_t references = 0;
  for (const KvDbObjectPtr& p : parts)
    if (const KvSmartPtr<KvDbBlockReference> r = KvDbBlockReference::query(p.get())) {
      ++references;
      EXPECT_EQ(attributesOf(*r), expected);
    }
  EXPECT_EQ(references, 1);

  // A definition id naming another kind of object: the part refuses it, the drawing leaves it.
  impl->blockAttributes.writableAt(1).attributeDefinitionId = drawing->layer0;
  EXPECT_EQ(errorRaisedBy([&] { m->subentObject(path); }), eNotThatKindOfClass);
  RecordedDraw d;
  draw(m, d);
  EXPECT_EQ(d.withMarker(15004).size(), 1u);
}

// In a mirrored block content with MIRRTEXT on, the drawn attribute is marked mirrored in X and
// the exploded one mirrored in Y, as a mirrored block reference's explode marks its texts; with
// MIRRTEXT off neither is mirrored. Either way both show the text over the same box.
TEST_F(MLeaderDrawingTest, ExplodedAttributesOfAMirroredBlockAreMirroredInY) {
  const KvFallbackMeasurerScope measurer;
  std::vector<KvDbObjectId> definitions;
  const KvDbObjectId block = addBlock(database.get(), u"Mirrored", 1, &definitions);
  {
    const KvSmartPtr<KvDbAttributeDefinition> d =
        KvDbAttributeDefinition::cast(definitions[0].openOrThrow(KvDb::openForWriting).get());
    d->putPosition(KvGePoint3d(1.0, 0.5, 0.0));
    d->putHeight(0.4);
  }
  for (const bool mirrorText : {true, false}) {
    SCOPED_TRACE(mirrorText);
    database->assignMIRRTEXT(mirrorText);
    const KvDbMLeaderPtr m = simpleLeader(1.0);
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    impl->contentType = 1;
    auto* content = static_cast<MLContent_Block*>(impl->contextData.setContentType(1));
    content->blockRecordId = block;
    content->location = {14.0, 0.0, 0.0};
    content->scale = {-2.0, 2.0, 2.0};
    MLeaderBlockAttribute entry;
    entry.attributeDefinitionId = definitions[0];
    entry.text = u"MIRRORED";
    entry.index = 1;
    impl->blockAttributes = {entry};
    impl->overrideFlags |= KvDbMLeaderImpl::kBlockScaleOverride;
    const KvDbObjectId id = add(m.get());
    const auto attributeOf = [](const KvDbBlockReference& reference) {
      KvDbObjectIteratorPtr it = reference.attributeIterator();
      return it->done() ? KvSmartPtr<KvDbAttribute>()
                        : KvSmartPtr<KvDbAttribute>::queryFrom(it->entity().get());
    };
    KvDbFullSubentPath path;
    path.objectIds = {id};
    path.subentId = {5, 15004};
    const KvSmartPtr<KvDbBlockReference> part = KvDbBlockReference::query(m->subentObject(path).get());
    ASSERT_TRUE(part);
    const KvSmartPtr<KvDbAttribute> drawn = attributeOf(*part);
    KvArray<KvDbObjectPtr> parts;
    ASSERT_EQ(m->explodeDefault(parts), eOk);
    KvSmartPtr<KvDbAttribute> exploded;
    for (const KvDbObjectPtr& p : parts)
      if (const KvSmartPtr<KvDbBlockReference> r = KvDbBlockReference::query(p.get())) exploded = attributeOf(*r);
    ASSERT_TRUE(drawn);
    ASSERT_TRUE(exploded);
    EXPECT_EQ(drawn->isMirroredInX(), mirrorText);
    EXPECT_FALSE(drawn->isMirroredInY());
    EXPECT_FALSE(exploded->isMirroredInX());
    EXPECT_EQ(exploded->isMirroredInY(), mirrorText);
    KvGeExtents3d a, b;
    ASSERT_EQ(drawn->geometricExtents(a), eOk);
    ASSERT_EQ(exploded->geometricExtents(b), eOk);
    EXPECT_LT(a.minPoint.distanceTo(b.minPoint), 1e-6);
    EXPECT_LT(a.maxPoint.distanceTo(b.maxPoint), 1e-6);
  }
  database->assignMIRRTEXT(true);
}

TEST_F(MLeaderDrawingTest, TextContentDrawsUnderItsMarkerWithItsFrameAroundIt) {
  const KvDbMLeaderPtr m = simpleLeader(1.0);
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  impl->contentType = 2;
  impl->textFrameEnabled = true;
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  c.landingGap = 0.5;
  c.textHeight = 2.0;
  auto* text = static_cast<MLContent_Text*>(c.setContentType(2));
  c.hasTextContent = true;
  text->text = u"ABCD";
  text->location = {13.0, 1.0, 0.0};
  add(m.get());
  const KvSmartPtr<KvDbMText> mtext = m->fetchMText();
  ASSERT_TRUE(mtext);
  const double w = mtext->fetchActualWidth();
  const double h = mtext->fetchActualHeight();
  ASSERT_GT(w, 0.0);
  ASSERT_GT(h, 0.0);

  RecordedDraw d;
  draw(m, d);
  ASSERT_GE(d.parts().size(), 2u);
  EXPECT_EQ(d.parts()[0].kind, "nested");
  EXPECT_EQ(d.parts()[0].marker, 15001);
  const std::vector<Emitted> frame = d.withMarker(15002);
  ASSERT_EQ(frame.size(), 1u);
  ASSERT_EQ(frame[0].points.size(), 5u);
  EXPECT_TRUE(frame[0].points[0].isEqualTo(frame[0].points[4]));
  // The frame stands off the text by the gap on every side.
  EXPECT_NEAR(frame[0].points[0].distanceTo(frame[0].points[1]), w + 1.0, 1e-9);
  EXPECT_NEAR(frame[0].points[1].distanceTo(frame[0].points[2]), h + 1.0, 1e-9);
  // The leaders follow the content.
  EXPECT_EQ(d.withMarker(5005).size(), 1u);
  EXPECT_EQ(d.withMarker(10004).size(), 1u);

  impl->textFrameEnabled = false;
  RecordedDraw plain;
  draw(m, plain);
  EXPECT_TRUE(plain.withMarker(15002).empty());
}

TEST_F(MLeaderDrawingTest, UnframedTextIsTiedToItsLeadersByItsAttachmentLines) {
  struct Case {
    const char* name;
    int16_t attachment;  // left and right
    int16_t angleType;
    bool vertical;
    int32_t lines;  // under 15002
  };
  const Case cases[] = {
      {"underline", 8, 0, false, 1},
      {"underline under turned text", 8, 2, false, 1},
      {"below the box", 9, 0, true, 1},
      {"middle attachment", 1, 0, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const KvDbMLeaderPtr m = simpleLeader(0.5);
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    impl->contentType = 2;
    impl->textAngleType = k.angleType;
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    c.landingGap = 0.25;
    c.textHeight = 1.0;
    c.textLeftAttachment = k.attachment;
    c.textRightAttachment = k.attachment;
    auto* text = static_cast<MLContent_Text*>(c.setContentType(2));
    text->text = u"ABCD";
    text->location = {12.25, 1.0, 0.0};
    c.contentBasePoint = {12.0, 0.0, 0.0};
    if (k.vertical) {
      impl->textAttachmentDirection = 1;
      c.textBottomAttachment = 10;
      MLeaderRoot& root = c.leaderRoots.writableAt(0);
      root.attachmentDirection = 1;
      root.connectionPoint = {13.0, -0.25, 0.0};
      c.contentBasePoint = {13.0, -0.25, 0.0};
    }
    add(m.get());
    const KvSmartPtr<KvDbMText> mtext = m->fetchMText();
    const double w = mtext->fetchActualWidth();
    RecordedDraw d;
    draw(m, d);
    const std::vector<Emitted> lines = d.withMarker(15002);
    ASSERT_EQ(int32_t(lines.size()), k.lines);
    if (lines.empty()) continue;
    ASSERT_EQ(lines[0].points.size(), 2u);
    const KvGePoint3d& a = lines[0].points[0];
    const KvGePoint3d& b = lines[0].points[1];
    if (k.vertical) {
      // The text's width, centred on the content base point.
      expectPoint(a, 13.0 - w / 2.0, -0.25, "start");
      expectPoint(b, 13.0 + w / 2.0, -0.25, "end");
    } else if (k.angleType == 2) {
      // From one gap and the width past the base point back to it.
      expectPoint(a, 12.0 + 0.25 + w, 0.0, "start");
      expectPoint(b, 12.0, 0.0, "end");
    } else {
      // From the landing's end on along the landing by the gap and the width.
      expectPoint(a, 12.0, 0.0, "start");
      expectPoint(b, 12.0 + 0.25 + w, 0.0, "end");
    }
  }
}

// The attachment lines take the leader linetype and lineweight, the entity's own where its
// override bits say so, else the style's; a text without attachment lines sets neither.
TEST_F(MLeaderDrawingTest, AttachmentLinesTakeTheLeaderLinetypeAndLineweight) {
  const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::createInstance();
  style->styleImpl()->leaderLinetypeId = drawing->dashed;
  style->styleImpl()->leaderLineweight = 50;
  const KvDbObjectId styleId = database->addObject(style.get());
  style->downgradeToRead();
  const struct {
    const char* name;
    int16_t attachment;
    uint32_t overrides;
    bool drawn;
    KvDbObjectId linetype;
    int32_t lineweight;
  } kCases[] = {
      {"the style's", 8, 0, true, drawing->dashed, 50},
      {"the entity's", 8, 0x4 | 0x8, true, drawing->continuous, 25},
      {"no attachment line", 1, 0x4 | 0x8, false, KvDbObjectId(), -3},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    const KvDbMLeaderPtr m = simpleLeader(0.5);
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    impl->styleId = styleId;
    impl->contentType = 2;
    impl->overrideFlags = k.overrides;
    impl->leaderLinetypeId = drawing->continuous;
    impl->leaderLineweight = 25;
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    c.landingGap = 0.25;
    c.textHeight = 1.0;
    c.textLeftAttachment = k.attachment;
    c.textRightAttachment = k.attachment;
    auto* text = static_cast<MLContent_Text*>(c.setContentType(2));
    text->text = u"ABCD";
    text->location = {12.25, 1.0, 0.0};
    c.contentBasePoint = {12.0, 0.0, 0.0};
    add(m.get());
    RecordedDraw d;
    draw(m, d);
    const std::vector<Emitted> lines = d.withMarker(15002);
    ASSERT_EQ(lines.size(), k.drawn ? 1u : 0u);
    if (!k.drawn) {
      // The leader line is drawn after the text: nothing was set for the text before it.
      ASSERT_FALSE(d.parts().empty());
      EXPECT_EQ(d.parts().front().lineWeight, -3);
      continue;
    }
    EXPECT_EQ(KvDbObjectId(lines[0].lineType), k.linetype);
    EXPECT_EQ(lines[0].lineWeight, k.lineweight);
  }
}

TEST_F(MLeaderDrawingTest, AnOpenRootTurnsLaterVerticalLinesIntoSidesOfTheTextBox) {
  const KvDbMLeaderPtr m = simpleLeader(0.5);
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  impl->contentType = 2;
  impl->doglegEnabled = false;
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  c.landingGap = 0.25;
  c.textHeight = 1.0;
  c.textBottomAttachment = 10;
  auto* text = static_cast<MLContent_Text*>(c.setContentType(2));
  text->text = u"ABCD";
  text->location = {12.25, 1.0, 0.0};
  c.contentBasePoint = {12.0, 0.0, 0.0};
  // The first root meets the text at a slant without a landing: it is open.
  c.leaderRoots.writableAt(0).doglegDirection = KvGeVector3d(0.6, 0.8, 0.0);
  MLeaderRoot below = c.leaderRoots[0];
  below.rootIndex = 5;
  below.attachmentDirection = 1;
  below.doglegDirection = {1.0, 0.0, 0.0};
  below.connectionPoint = {13.0, -1.0, 0.0};
  below.lines.writableAt(0).lineIndex = 6;
  c.appendRoot(below);
  add(m.get());
  const KvArray<KvGePoint3d> frame = kvdbMLeaderTextFrame(m->fetchMText().get());
  ASSERT_EQ(frame.length(), 4);
  RecordedDraw d;
  draw(m, d);
  const std::vector<Emitted> sides = d.withMarker(15002);
  ASSERT_EQ(sides.size(), 1u);
  ASSERT_EQ(sides[0].points.size(), 2u);
  // The box's bottom side, grown by the gap.
  expectPoint(sides[0].points[0], frame[2].x + 0.25, frame[2].y - 0.25, "bottom right");
  expectPoint(sides[0].points[1], frame[3].x - 0.25, frame[3].y - 0.25, "bottom left");
}

// --- transform ------------------------------------------------------------------------------

TEST_F(MLeaderDrawingTest, ATransformedMultileaderDrawsAsItsDrawingTransformed) {
  const KvGeMatrix3d rotation =
      KvGeMatrix3d::rotationMatrix(std::numbers::pi / 6.0, {0.0, 0.0, 1.0}, {2.0, -1.0, 0.0});
  struct Case {
    const char* name;
    KvGeMatrix3d matrix;
    double scale;
  };
  const Case cases[] = {
      {"translation", KvGeMatrix3d::translationMatrix({3.0, 4.0, 0.0}), 1.0},
      {"rotation", rotation, 1.0},
      {"scale", KvGeMatrix3d::uniformScaleMatrix(2.0, {1.0, 1.0, 0.0}), 2.0},
      {"all", KvGeMatrix3d::translationMatrix({-7.0, 0.5, 0.0}) * rotation *
                  KvGeMatrix3d::uniformScaleMatrix(0.5),
       0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbMLeaderPtr m = simpleLeader(1.0);
    MLeaderRoot& r = m->mleaderImpl()->contextData.leaderRoots.writableAt(0);
    r.lines.writableAt(0).vertices = {{0.0, 0.0, 0.0}, {4.0, 3.0, 0.0}};
    r.breakStarts = {{10.5, 0.0, 0.0}};
    r.breakEnds = {{11.0, 0.0, 0.0}};
    MLeaderLineBreak b;
    b.segmentIndex = 1;
    b.starts = {{6.0, 2.0, 0.0}};
    b.ends = {{8.0, 1.0, 0.0}};
    r.lines.writableAt(0).breaks = {b};
    add(m.get());
    RecordedDraw before;
    draw(m, before);
    ASSERT_EQ(m->transformByMatrix(c.matrix), eOk);
    RecordedDraw after;
    draw(m, after);
    ASSERT_EQ(after.parts().size(), before.parts().size());
    ASSERT_EQ(before.withMarker(10004).size(), 2u);  // the landing's two parts
    for (size_t i = 0; i < before.parts().size(); ++i) {
      const Emitted& was = before.parts()[i];
      const Emitted& is = after.parts()[i];
      EXPECT_EQ(is.kind, was.kind) << i;
      EXPECT_EQ(is.marker, was.marker) << i;
      ASSERT_EQ(is.points.size(), was.points.size()) << i;
      for (size_t k = 0; k < was.points.size(); ++k)
        EXPECT_TRUE(is.points[k].isEqualTo(c.matrix * was.points[k], KvGeTolerance{1e-9, 1e-9}))
            << i << " " << k;
    }
    const KvDbMLeaderImpl* impl = m->mleaderImpl();
    EXPECT_NEAR(impl->contextData.leaderRoots.first().doglegLength, 2.0 * c.scale, 1e-12);
    EXPECT_NEAR(impl->contextData.arrowheadSize, c.scale, 1e-12);
    EXPECT_EQ((impl->overrideFlags & KvDbMLeaderImpl::kScaleOverride) != 0, c.scale != 1.0);
  }
}

TEST_F(MLeaderDrawingTest, TransformsItCannotFollowChangeNothing) {
  KvGeMatrix3d stretch;
  stretch.setToIdentity();
  stretch.entry[0][0] = 2.0;
  struct Case {
    const char* name;
    KvGeMatrix3d matrix;
    bool block;
    KvResult expected;
  };
  const Case cases[] = {
      {"non-uniform", stretch, false, eCannotScaleNonUniformly},
      {"non-uniform, block", stretch, true, eCannotScaleNonUniformly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbMLeaderPtr m = simpleLeader(1.0);
    if (c.block) {
      m->mleaderImpl()->contentType = 1;
      auto* block = static_cast<MLContent_Block*>(m->mleaderImpl()->contextData.setContentType(1));
      block->blockRecordId = addBlock(database.get(), u"MirrorMe", 0);
      block->location = {14.0, 0.0, 0.0};
    }
    add(m.get());
    RecordedDraw before;
    draw(m, before);
    EXPECT_EQ(m->transformByMatrix(c.matrix), c.expected);
    RecordedDraw after;
    draw(m, after);
    ASSERT_EQ(after.parts().size(), before.parts().size());
    for (size_t i = 0; i < before.parts().size(); ++i)
      for (size_t k = 0; k < before.parts()[i].points.size(); ++k)
        EXPECT_TRUE(after.parts()[i].points[k].isEqualTo(before.parts()[i].points[k]));
    EXPECT_EQ(m->mleaderImpl()->overrideFlags, 0u);
  }
}

TEST_F(MLeaderDrawingTest, BlockAndTextContentFollowTheTransform) {
  const KvDbMLeaderPtr m = simpleLeader(1.0);
  KvDbMLeaderAnnotContextImpl& c = m->mleaderImpl()->contextData;
  auto* block = static_cast<MLContent_Block*>(c.setContentType(1));
  block->location = {13.0, 0.0, 0.0};
  block->rotation = 0.25;
  block->scale = KvGeScale3d(1.0, 2.0, 1.0);
  block->transform = KvGeMatrix3d::translationMatrix({13.0, 0.0, 0.0}) *
                     KvGeMatrix3d::rotationMatrix(0.25, {0.0, 0.0, 1.0});
  const KvGeMatrix3d oldTransform = block->transform;
  const KvGeMatrix3d m2 = KvGeMatrix3d::rotationMatrix(0.5, {0.0, 0.0, 1.0}) *
                          KvGeMatrix3d::uniformScaleMatrix(3.0);
  ASSERT_EQ(m->transformByMatrix(m2), eOk);
  EXPECT_TRUE(block->location.isEqualTo(m2 * KvGePoint3d(13.0, 0.0, 0.0)));
  EXPECT_NEAR(block->rotation, 0.75, 1e-12);
  EXPECT_NEAR(block->scale.sy, 6.0, 1e-12);
  // The stored matrix is made again from the block's new placement.
  EXPECT_TRUE((KvGeMatrix3d::translationMatrix(block->location.asVector()) *
               KvGeMatrix3d::scaleMatrix(block->scale) *
               KvGeMatrix3d::rotationMatrix(0.75, {0.0, 0.0, 1.0}))
                  .isEqualTo(block->transform));
  EXPECT_FALSE(oldTransform.isEqualTo(block->transform));

  const KvDbMLeaderPtr t = simpleLeader(1.0);
  KvDbMLeaderAnnotContextImpl& tc = t->mleaderImpl()->contextData;
  auto* text = static_cast<MLContent_Text*>(tc.setContentType(2));
  text->location = {13.0, 1.0, 0.0};
  text->boundaryWidth = 4.0;
  tc.textHeight = 0.5;
  tc.planeXAxis = {1.0, 0.0, 0.0};
  tc.planeYAxis = {0.0, 1.0, 0.0};
  ASSERT_EQ(t->transformByMatrix(m2), eOk);
  EXPECT_TRUE(text->location.isEqualTo(m2 * KvGePoint3d(13.0, 1.0, 0.0)));
  EXPECT_TRUE(text->direction.equalsComponentwiseByDefault({std::cos(0.5), std::sin(0.5), 0.0}));
  EXPECT_NEAR(text->boundaryWidth, 12.0, 1e-12);
  EXPECT_NEAR(tc.textHeight, 1.5, 1e-12);
  EXPECT_TRUE(tc.planeXAxis.equalsComponentwiseByDefault({std::cos(0.5), std::sin(0.5), 0.0}));
}

// --- parts picked by their markers ------------------------------------------------------------

TEST_F(MLeaderDrawingTest, MarkersNameThePartsTheDrawingEmits) {
  const KvDbMLeaderPtr m = simpleLeader(1.0);
  const KvDbObjectId id = add(m.get());
  const KvDbObjectId outer = drawing->walls;
  struct Case {
    int32_t kind;
    intptr_t marker;
    KvResult expected;
  };
  // Line 4 of root 3: arrowhead 5, line 5005, landing 10004; text content: 15001 and 15002.
  m->mleaderImpl()->contextData.setContentType(2);
  const Case cases[] = {
      {5, 5, eOk},     {5, 5005, eOk},     {5, 10004, eOk},          {5, 15001, eOk},
      {5, 15002, eOk}, {5, 15004, eInvalidInput}, {5, 6, eInvalidInput}, {5, 5006, eInvalidInput},
      {5, 10005, eInvalidInput}, {3, 5005, eWrongSubentityType},     {3, 0, eOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.marker));
    KvArray<KvDbFullSubentPath> paths;
    paths.pushBack({});
    const KvArray<KvDbObjectId> stack = {outer};
    EXPECT_EQ(m->subentPathsAtMarker(c.kind, c.marker, {}, KvGeMatrix3d(), paths, &stack),
              c.expected);
    if (c.expected != eOk || c.marker == 0) {
      EXPECT_TRUE(paths.isEmpty());
      continue;
    }
    ASSERT_EQ(paths.length(), 1);
    EXPECT_TRUE(paths.first().objectIds == KvArray<KvDbObjectId>({outer, id}));
    EXPECT_EQ(paths.first().subentId.type, 5);
    EXPECT_EQ(paths.first().subentId.index, c.marker);
  }
}

TEST_F(MLeaderDrawingTest, PartsComeOutAsEntitiesAndLeadersCanBeRemoved) {
  const KvDbMLeaderPtr m = simpleLeader(1.0);
  m->mleaderImpl()->leaderColor = indexed(3);
  m->mleaderImpl()->overrideFlags |= KvDbMLeaderImpl::kLeaderColorOverride;
  KvDbMLeaderAnnotContextImpl& c = m->mleaderImpl()->contextData;
  // A second root (index 7) with two lines (8 and 9).
  MLeaderRoot second = c.leaderRoots.first();
  second.rootIndex = 7;
  second.connectionPoint = {10.0, 5.0, 0.0};
  second.lines.writableAt(0).lineIndex = 8;
  second.lines.pushBack(second.lines.first());
  second.lines.writableAt(1).lineIndex = 9;
  c.appendRoot(second);
  const KvDbObjectId id = add(m.get());

  KvDbFullSubentPath path;
  path.objectIds = {id};
  path.subentId = {5, 10004};
  const KvSmartPtr<KvDbLine> landing = KvDbLine::query(m->subentObject(path).get());
  ASSERT_TRUE(landing);
  expectPoint(landing->fetchStartPoint(), 10.0, 0.0, "landing start");
  expectPoint(landing->fetchEndPoint(), 12.0, 0.0, "landing end");
  EXPECT_EQ(landing->colorValue(), indexed(3));
  path.subentId = {5, 5005};
  const KvSmartPtr<KvDbLine> leader = KvDbLine::query(m->subentObject(path).get());
  ASSERT_TRUE(leader);
  // The stored vertex and the connection point: the arrow's shortening is the drawing's.
  expectPoint(leader->fetchStartPoint(), 0.0, 0.0, "leader start");
  expectPoint(leader->fetchEndPoint(), 10.0, 0.0, "leader end");
  for (const intptr_t none : {intptr_t(5), intptr_t(15002), intptr_t(15004), intptr_t(4242)}) {
    path.subentId = {5, none};
    EXPECT_FALSE(m->subentObject(path)) << none;
  }
  // A dogleg of no length has no landing.
  c.leaderRoots.writableAt(0).doglegLength = 0.0;
  path.subentId = {5, 10004};
  EXPECT_FALSE(m->subentObject(path));

  // The second line of root 7 takes the whole root; paths to other objects change nothing.
  KvDbFullSubentPath other = path;
  other.objectIds = {drawing->walls};
  other.subentId = {5, 5009};
  path.subentId = {5, 5009};
  ASSERT_EQ(m->deleteSubentPaths({other}), eOk);
  EXPECT_EQ(c.leaderRoots.length(), 2);
  ASSERT_EQ(m->deleteSubentPaths({path}), eOk);
  ASSERT_EQ(c.leaderRoots.length(), 1);
  EXPECT_EQ(c.leaderRoots.first().rootIndex, 3);
  EXPECT_EQ(c.leaderRoots.first().lines.length(), 1);
}

TEST_F(MLeaderDrawingTest, LongerLeadersComeOutAsPolylinesOrSplines) {
  struct Case {
    const char* name;
    int16_t leaderType;
    std::vector<KvGePoint3d> vertices;  // before the connection end (10, 0, 0)
    const char* kind;                   // "2d", "3d", "spline", "none"
    bool closed;
  };
  const Case cases[] = {
      {"planar", 1, {{0.0, 0.0, 0.0}, {5.0, 3.0, 0.0}}, "2d", false},
      {"lifted", 1, {{0.0, 0.0, 0.0}, {5.0, 3.0, 2.0}, {7.0, -1.0, 0.0}}, "3d", false},
      {"closed", 1, {{10.0, 0.0, 0.0}, {5.0, 3.0, 0.0}, {2.0, -1.0, 0.0}}, "2d", true},
      {"spline", 2, {{0.0, 0.0, 0.0}, {5.0, 3.0, 0.0}}, "spline", false},
      {"spline with a repeat", 2, {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {5.0, 3.0, 0.0}}, "none", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const KvDbMLeaderPtr m = simpleLeader(1.0);
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    impl->leaderType = k.leaderType;
    MLeaderLine& line = impl->contextData.leaderRoots.writableAt(0).lines.writableAt(0);
    line.vertices.clear();
    for (const KvGePoint3d& p : k.vertices)
      line.vertices.pushBack(p);
    const KvDbObjectId id = add(m.get());
    KvDbFullSubentPath path;
    path.objectIds = {id};
    path.subentId = {5, 5005};
    const KvSmartPtr<KvDbEntity> part = m->subentObject(path);
    std::vector<KvGePoint3d> expected = k.vertices;
    // A spline leader has no landing: it runs on to the dogleg's end.
    expected.push_back(k.leaderType == 2 ? KvGePoint3d(12.0, 0.0, 0.0) : KvGePoint3d(10.0, 0.0, 0.0));
    if (k.closed) expected.pop_back();
    if (std::string(k.kind) == "none") {
      EXPECT_FALSE(part);
    } else if (std::string(k.kind) == "2d") {
      const KvSmartPtr<KvDb2dPolyline> poly = KvDb2dPolyline::query(part.get());
      ASSERT_TRUE(poly);
      const KvGeVector3d n = poly->fetchNormal();
      EXPECT_EQ(n.x, 0.0);
      EXPECT_EQ(n.y, 0.0);
      EXPECT_EQ(n.z, 1.0);
      EXPECT_EQ((poly->fetchFlags() & 1) != 0, k.closed);
      std::vector<KvGePoint3d> got;
      for (KvDbObjectIteratorPtr it = poly->vertexIterator(); !it->done(); it->step())
        got.push_back(poly->vertexPosition(*KvDb2dVertex::query(it->entity().get())));
      ASSERT_EQ(got.size(), expected.size());
      for (size_t i = 0; i < got.size(); ++i)
        expectPoint(got[i], expected[i].x, expected[i].y, "vertex");
    } else if (std::string(k.kind) == "3d") {
      const KvSmartPtr<KvDb3dPolyline> poly = KvDb3dPolyline::query(part.get());
      ASSERT_TRUE(poly);
      std::vector<KvGePoint3d> got;
      for (KvDbObjectIteratorPtr it = poly->vertexIterator(); !it->done(); it->step())
        got.push_back(KvDb3dPolylineVertex::query(it->entity().get())->fetchPosition());
      ASSERT_EQ(got.size(), expected.size());
      for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(got[i].isEqualTo(expected[i])) << i;
    } else {
      const KvSmartPtr<KvDbSpline> spline = KvDbSpline::query(part.get());
      ASSERT_TRUE(spline);
      KvArray<KvGePoint3d> fit;
      int32_t degree = 0;
      double tolerance = 0.0;
      KvGeVector3d start, end;
      bool tangents = false;
      ASSERT_EQ(spline->fitData(fit, degree, tolerance, tangents, start, end), eOk);
      ASSERT_EQ(size_t(fit.length()), expected.size());
      for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(fit[int32_t(i)].isEqualTo(expected[i])) << i;
      EXPECT_TRUE(start.equalsComponentwise((expected[1] - expected[0]).unitCopy(), 1e-12));
      EXPECT_TRUE(end.equalsComponentwise({1.0, 0.0, 0.0}, 1e-12));
    }
  }
}

TEST_F(MLeaderDrawingTest, ALinesVerticesEndWithTheConnectionPointWhenItIsSet) {
  struct Case {
    int32_t vertices;
    bool connectionSet;
    int32_t count;
  };
  for (const Case& k : {Case{3, true, 4}, Case{3, false, 3}, Case{1, true, 2}, Case{0, true, 1}}) {
    SCOPED_TRACE(std::to_string(k.vertices) + (k.connectionSet ? " set" : ""));
    const KvDbMLeaderPtr m = simpleLeader(1.0);
    MLeaderRoot& root = m->mleaderImpl()->contextData.leaderRoots.writableAt(0);
    root.connectionPointSet = k.connectionSet;
    MLeaderLine& line = root.lines.writableAt(0);
    line.vertices.clear();
    for (int32_t i = 0; i < k.vertices; ++i)
      line.vertices.pushBack(KvGePoint3d(i, 2.0 * i, 0.0));
    int32_t count = -1;
    ASSERT_EQ(m->leaderLineVertexCount(4, count), eOk);
    EXPECT_EQ(count, k.count);
    KvGePoint3d p;
    if (k.connectionSet) {
      m->leaderLineVertexAt(4, count - 1, p);
      EXPECT_TRUE(p.isEqualTo(root.connectionPoint));
    }
    EXPECT_THROW(m->leaderLineVertexAt(4, count, p), KvError);
    EXPECT_EQ(m->leaderLineVertexCount(5, count), eInvalidIndex);
  }
}

// --- extents --------------------------------------------------------------------------------

TEST_F(MLeaderDrawingTest, TheConnectionEndIsWhereTheDrawnLineMeetsItsLanding) {
  struct Case {
    const char* name;
    bool doglegEnabled;
    bool connectionSet;
    int16_t attachment;  // of the root: 0 horizontal, 1 vertical
    KvGePoint3d end;
  };
  // The root's point is (10, 0), its dogleg 2 along +x; the line's last vertex (2, 4).
  const Case cases[] = {
      {"landing drawn", true, true, 0, {10.0, 0.0, 0.0}},
      {"no landing", false, true, 0, {12.0, 0.0, 0.0}},
      {"no landing, vertical text", false, true, 1, {10.0, 0.0, 0.0}},
      {"point not set", true, false, 0, {2.0, 4.0, 0.0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const KvDbMLeaderPtr m = simpleLeader(1.0);
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    impl->doglegEnabled = k.doglegEnabled;
    impl->textAttachmentDirection = k.attachment;
    MLeaderRoot& root = impl->contextData.leaderRoots.writableAt(0);
    root.connectionPointSet = k.connectionSet;
    root.attachmentDirection = k.attachment;
    root.lines.writableAt(0).vertices = {{0.0, 0.0, 0.0}, {1.0, 3.0, 0.0}, {2.0, 4.0, 0.0}};
    KvGePoint3d end;
    ASSERT_EQ(m->leaderLineConnectionEnd(4, end), eOk);
    EXPECT_TRUE(end.isEqualTo(k.end));
    int32_t count = 0;
    ASSERT_EQ(m->leaderLineVertexCount(4, count), eOk);
    EXPECT_EQ(count, k.connectionSet ? 4 : 3);
    KvGePoint3d last;
    m->leaderLineVertex(4, count - 1, last);
    EXPECT_TRUE(last.isEqualTo(k.end));
    EXPECT_THROW(m->leaderLineVertex(4, count, last), KvError);
    EXPECT_THROW(m->leaderLineVertex(4, -1, last), KvError);
    EXPECT_EQ(m->leaderLineConnectionEnd(5, end), eInvalidIndex);
  }
}

TEST_F(MLeaderDrawingTest, BreaksAreStoredOnlyWhenEverySegmentAndCountIsRight) {
  const KvDbMLeaderPtr m = simpleLeader(1.0);
  KvDbMLeaderAnnotContextImpl& c = m->mleaderImpl()->contextData;
  c.leaderRoots.writableAt(0).lines.writableAt(0).vertices = {{0, 0, 0}, {4, 3, 0}, {8, 0, 0}};
  const auto gap = [](int32_t segment, int starts, int ends) {
    MLeaderLineBreak b;
    b.segmentIndex = segment;
    for (int i = 0; i < starts; ++i)
      b.starts.pushBack(KvGePoint3d(i, 0.0, 0.0));
    for (int i = 0; i < ends; ++i)
      b.ends.pushBack(KvGePoint3d(i + 0.5, 0.0, 0.0));
    return b;
  };
  const KvArray<MLeaderLineBreak> good = {gap(0, 1, 1), gap(2, 2, 2)};
  ASSERT_EQ(m->putLeaderLineBreaks(4, good), eOk);
  const auto stored = [&]() { return c.leaderRoots[0].lines[0].breaks.length(); };
  EXPECT_EQ(stored(), 2);
  struct Case {
    const char* name;
    KvArray<MLeaderLineBreak> breaks;
    int32_t line;
    KvResult expected;
    int32_t left;  // breaks on the line afterwards
  };
  const Case cases[] = {
      {"segment past the last vertex", {gap(3, 1, 1)}, 4, eInvalidInput, 2},
      {"negative segment", {gap(-1, 1, 1)}, 4, eInvalidInput, 2},
      {"more starts than ends", {gap(0, 2, 1)}, 4, eInvalidInput, 2},
      {"unknown line", {gap(0, 1, 1)}, 9, eInvalidIndex, 2},
      {"one break without starts clears", {gap(1, 0, 0)}, 4, eOk, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(m->putLeaderLineBreaks(k.line, k.breaks), k.expected);
    EXPECT_EQ(stored(), k.left);
  }
  const KvArray<KvGePoint3d> one = {{10.5, 0.0, 0.0}};
  const KvArray<KvGePoint3d> two = {{10.5, 0.0, 0.0}, {11.0, 0.0, 0.0}};
  EXPECT_EQ(m->putRootBreaks(3, two, one), eInvalidInput);
  EXPECT_EQ(m->putRootBreaks(7, one, one), eInvalidIndex);
  EXPECT_TRUE(c.leaderRoots[0].breakStarts.isEmpty());
  ASSERT_EQ(m->putRootBreaks(3, one, {{10.8, 0.0, 0.0}}), eOk);
  EXPECT_TRUE(c.leaderRoots[0].breakEnds[0].isEqualTo({10.8, 0.0, 0.0}));
  // An unknown root has no lines; it is not an error here.
  KvArray<int32_t> lines = {1, 2};
  m->collectLeaderLineIndexes(7, lines);
  EXPECT_TRUE(lines.isEmpty());
  m->collectLeaderLineIndexes(3, lines);
  EXPECT_EQ(lines, KvArray<int32_t>({4}));
  KvArray<int32_t> roots;
  m->collectRootIndexes(roots);
  EXPECT_EQ(roots, KvArray<int32_t>({3}));
}

TEST_F(MLeaderDrawingTest, TheContentEdgeFacingALeaderIsAnEndOfTheTextsSpan) {
  const KvDbMLeaderPtr m = simpleLeader(1.0);
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  KvGePoint3d p(1.0, 1.0, 1.0);
  // Nothing set and no content: nothing to meet.
  c.leaderRoots.writableAt(0).connectionPointSet = false;
  c.leaderRoots.writableAt(0).lines.writableAt(0).vertices.clear();
  EXPECT_EQ(m->contentEdgePoint({1.0, 0.0, 0.0}, p), eInvalidContext);
  EXPECT_TRUE(p.isEqualTo(KvGePoint3d()));
  EXPECT_EQ(m->contentEdgePoint({0.0, 0.0, 0.0}, p), eInvalidInput);

  c.leaderRoots.writableAt(0).connectionPointSet = true;
  impl->contentType = 2;
  c.textHeight = 1.0;
  c.landingGap = 0.25;
  c.textLeftAttachment = 0;
  c.textRightAttachment = 0;
  auto* text = static_cast<MLContent_Text*>(c.setContentType(2));
  text->text = u"Note";
  text->location = {12.25, 0.0, 0.0};
  const double w = m->fetchMText()->fetchActualWidth();
  ASSERT_GT(w, 0.0);
  // The span runs from one gap before the text to one gap after it.
  const KvGePoint3d first(12.0, 0.0, 0.0);
  const KvGePoint3d second(12.5 + w, 0.0, 0.0);
  struct Case {
    KvGeVector3d direction;
    KvGePoint3d expected;
  };
  for (const Case& k : {Case{{-1.0, 0.0, 0.0}, first}, Case{{0.0, 1.0, 0.0}, first},
                        Case{{1.0, 1.0, 0.0}, second}, Case{{2.0, 0.0, 0.0}, second}}) {
    ASSERT_EQ(m->contentEdgePoint(k.direction, p), eOk);
    EXPECT_TRUE(p.isEqualTo(k.expected, KvGeTolerance{1e-9, 1e-9}))
        << k.direction.x << " " << k.direction.y << ": " << p.x << " " << p.y;
  }
}

TEST_F(MLeaderDrawingTest, ExtentsCoverLinesAndArrowheadsAndNothingWhenEmpty) {
  KvGeExtents3d box;
  const KvDbMLeaderPtr empty = KvDbMLeader::createInstance();
  EXPECT_EQ(empty->geometricExtents(box), eNullExtents);
  EXPECT_EQ(box.minPoint, KvGePoint3d(1e20, 1e20, 1e20));
  EXPECT_EQ(box.maxPoint, KvGePoint3d(-1e20, -1e20, -1e20));
  // An empty text and no roots: still nothing.
  empty->mleaderImpl()->contentType = 2;
  empty->mleaderImpl()->contextData.setContentType(2);
  EXPECT_EQ(empty->geometricExtents(box), eNullExtents);

  struct Case {
    double size;
    double minY, maxY, minX;
  };
  // The arrow points at the origin from +x; a first segment shorter than twice the size, or no
  // size, adds nothing.
  const Case cases[] = {{1.0, -1.0 / 6.0, 1.0 / 6.0, 0.0}, {3.0, -0.5, 0.5, 0.0},
                        {6.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}};
  for (const Case& c : cases) {
    const KvDbMLeaderPtr m = simpleLeader(c.size);
    ASSERT_EQ(m->geometricExtents(box), eOk) << c.size;
    EXPECT_NEAR(box.minPoint.x, c.minX, 1e-12) << c.size;
    EXPECT_NEAR(box.minPoint.y, c.minY, 1e-12) << c.size;
    EXPECT_NEAR(box.maxPoint.y, c.maxY, 1e-12) << c.size;
    // Without content the content's place is the far end of the dogleg.
    EXPECT_NEAR(box.maxPoint.x, 12.0, 1e-12) << c.size;
    // A drawing for extents reports the same box.
    KvRecordingWorldDraw extents(7);
    EXPECT_TRUE(m->drawWorld(&extents));
    ASSERT_EQ(extents.primitives().size(), 1u);
    EXPECT_EQ(extents.primitives()[0].kind, "extents");
    EXPECT_TRUE(extents.primitives()[0].points[0].isEqualTo(box.minPoint));
    EXPECT_TRUE(extents.primitives()[0].points[1].isEqualTo(box.maxPoint));
  }

  // Leaders collapsed to one point, no content: the content base point joins the box.
  const KvDbMLeaderPtr m = simpleLeader(1.0);
  KvDbMLeaderAnnotContextImpl& c = m->mleaderImpl()->contextData;
  c.leaderRoots.writableAt(0).lines.writableAt(0).vertices = {{10.0, 0.0, 0.0}};
  c.leaderRoots.writableAt(0).doglegLength = 0.0;
  c.contentBasePoint = {-3.0, 4.0, 0.0};
  ASSERT_EQ(m->geometricExtents(box), eOk);
  EXPECT_TRUE(box.minPoint.isEqualTo({-3.0, 0.0, 0.0}));
  EXPECT_TRUE(box.maxPoint.isEqualTo({10.0, 4.0, 0.0}));
}

// The text's box widens by the landing gap along the text both ways; a vertical attachment
// widens it across the text on one side too (the direction's side turned by the normal).
TEST_F(MLeaderDrawingTest, TextExtentsWidenByTheLandingGap) {
  for (const int16_t direction : {int16_t(0), int16_t(1)}) {
    SCOPED_TRACE(direction);
    const KvDbMLeaderPtr m = fullLeader(*drawing, false);
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    impl->contentType = 2;
    impl->textAttachmentDirection = direction;
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    c.leaderRoots = {};
    c.textContent()->text = u"Plain text";
    c.textContent()->direction = {1.0, 0.0, 0.0};
    KvGeExtents3d text;
    ASSERT_EQ(m->fetchMText()->geometricExtents(text), eOk);
    KvGeExtents3d box;
    ASSERT_EQ(m->geometricExtents(box), eOk);
    const double g = c.landingGap;
    EXPECT_NEAR(box.minPoint.x, text.minPoint.x - g, 1e-9);
    EXPECT_NEAR(box.maxPoint.x, text.maxPoint.x + g, 1e-9);
    // (1, 0, 0) x (0, 0, 1) points down the page.
    EXPECT_NEAR(box.minPoint.y, text.minPoint.y - (direction == 1 ? g : 0.0), 1e-9);
    EXPECT_NEAR(box.maxPoint.y, text.maxPoint.y, 1e-9);
  }
}

// A style id of another class is raised wherever block content is measured (its box, its place,
// its edge for the break recompute); one that does not open counts as no style.
TEST_F(MLeaderDrawingTest, BlockContentMeasuresRaiseForAStyleOfAnotherClass) {
  const KvDbObjectId block = addBlock(database.get(), u"Mark", 0);
  const KvDbMLeaderPtr m = fullLeader(*drawing, true, block);
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  impl->contentType = 1;
  impl->styleId = drawing->walls;
  KvGeExtents3d box;
  KvGePoint3d point;
  try {
    m->geometricExtents(box);
    ADD_FAILURE() << "the extents did not raise";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
  }
  try {
    impl->contentReferencePoint(m.get(), impl->contextData, point);
    ADD_FAILURE() << "the content's place did not raise";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
  }
  try {
    m->contentEdgePoint({1.0, 0.0, 0.0}, point);
    ADD_FAILURE() << "the content's edge did not raise";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
  }
  impl->styleId = KvDbObjectId();
  EXPECT_NO_THROW(m->geometricExtents(box));
  EXPECT_TRUE(impl->contentReferencePoint(m.get(), impl->contextData, point));
  EXPECT_EQ(m->contentEdgePoint({1.0, 0.0, 0.0}, point), eOk);
}

// --- the farthest intersection of a ray with what an entity draws ----------------------------

TEST_F(MLeaderDrawingTest, RaysLeaveTheDrawnOutlineAtTheFarthestPoint) {
  const KvSmartPtr<KvDbPolyline> box = KvDbPolyline::createInstance();
  const KvGePoint2d corners[5] = {{0, 0}, {4, 0}, {4, 2}, {0, 2}, {0, 0}};
  for (uint32_t i = 0; i < 5; ++i)
    box->insertVertex(i, corners[i]);
  add(box.get());
  const KvGePoint3d inside(1.0, 1.0, 0.0);
  expectPoint(kvdbFarthestRayIntersection(box.get(), inside, {1.0, 0.0, 0.0}), 4.0, 1.0, "east");
  expectPoint(kvdbFarthestRayIntersection(box.get(), inside, {0.0, -3.0, 0.0}), 1.0, 0.0,
              "south");
  expectPoint(kvdbFarthestRayIntersection(box.get(), inside, {-1.0, 0.0, 0.0}), 0.0, 1.0,
              "west, the closing edge");
  // Pointing away from everything: the origin comes back.
  const KvGePoint3d outside(10.0, 1.0, 0.0);
  expectPoint(kvdbFarthestRayIntersection(box.get(), outside, {1.0, 0.0, 0.0}), 10.0, 1.0,
              "away");
  expectPoint(kvdbFarthestRayIntersection(box.get(), outside, {-1.0, 0.0, 0.0}), 0.0, 1.0,
              "through both sides");

  const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
  circle->putCenter({5.0, 5.0, 0.0});
  circle->putRadius(2.0);
  add(circle.get());
  expectPoint(kvdbFarthestRayIntersection(circle.get(), {5.0, 5.0, 0.0}, {0.0, 1.0, 0.0}), 5.0,
              7.0, "the circle ahead, not behind");
  expectPoint(kvdbFarthestRayIntersection(circle.get(), {5.0, 5.0, 0.0}, {1.0, -1.0, 0.0}),
              5.0 + std::sqrt(2.0), 5.0 - std::sqrt(2.0), "diagonal");

  // A drawn point (a line of no length) counts where the ray passes through it, not anywhere
  // ahead.
  const KvSmartPtr<KvDbLine> point = KvDbLine::createInstance();
  point->putStartPoint({3.0, 0.0, 0.0});
  point->putEndPoint({3.0, 0.0, 0.0});
  add(point.get());
  expectPoint(kvdbFarthestRayIntersection(point.get(), {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}), 3.0,
              0.0, "on the ray");
  expectPoint(kvdbFarthestRayIntersection(point.get(), {0.0, 1.0, 0.0}, {1.0, 0.0, 0.0}), 0.0,
              1.0, "beside the ray");
}

// Arcs and ellipses are met exactly on their own span; a mesh through the polylines of its
// edges. Expected points follow from the shapes' equations.
TEST_F(MLeaderDrawingTest, RaysMeetArcsEllipsesAndMeshesExactly) {
  const KvSmartPtr<KvDbArc> arc = KvDbArc::createInstance();
  arc->putCenter({0.0, 0.0, 0.0});
  arc->putRadius(2.0);
  arc->putStartAngle(0.0);
  arc->putEndAngle(std::numbers::pi / 2.0);
  add(arc.get());
  const KvSmartPtr<KvDbEllipse> ellipse = KvDbEllipse::createInstance();
  ellipse->putEllipse({20.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {4.0, 0.0, 0.0}, 0.5, 0.0,
                      2.0 * std::numbers::pi);
  add(ellipse.get());
  // Drawn as a two by two mesh whose edges are the sides of the rectangle (30, 0) to (34, 2).
  const KvSmartPtr<KvDbFace> face = KvDbFace::createInstance();
  face->setVertexAt(0, {30.0, 0.0, 0.0});
  face->setVertexAt(1, {34.0, 0.0, 0.0});
  face->setVertexAt(2, {34.0, 2.0, 0.0});
  face->setVertexAt(3, {30.0, 2.0, 0.0});
  add(face.get());

  const double r3 = std::sqrt(3.0);
  const struct {
    const char* what;
    const KvDbEntity* entity;
    KvGePoint3d origin;
    KvGeVector3d direction;
    double x, y;
  } kCases[] = {
      {"arc, diagonal from the centre", arc.get(), {0, 0, 0}, {1, 1, 0}, std::sqrt(2.0),
       std::sqrt(2.0)},
      // The line y = 1 meets the circle at x = -sqrt 3 and sqrt 3; only the second is on the arc.
      {"arc, across its circle", arc.get(), {-5, 1, 0}, {1, 0, 0}, r3, 1.0},
      {"arc, where it does not run", arc.get(), {0, 0, 0}, {-1, 0, 0}, 0.0, 0.0},
      {"arc, the direction unnormalised", arc.get(), {0, 0, 0}, {0, 5, 0}, 0.0, 2.0},
      {"ellipse, along the minor axis", ellipse.get(), {20, 0, 0}, {0, 1, 0}, 20.0, 2.0},
      {"ellipse, through both ends of the major axis", ellipse.get(), {10, 0, 0}, {1, 0, 0}, 24.0,
       0.0},
      // (x - 20)^2 / 16 + y^2 / 4 = 1 at y = 1 gives x = 20 +- 2 sqrt 3.
      {"ellipse, off its axes", ellipse.get(), {20, 1, 0}, {-1, 0, 0}, 20.0 - 2.0 * r3, 1.0},
      {"ellipse, pointing away", ellipse.get(), {30, 0, 0}, {1, 0, 0}, 30.0, 0.0},
      // A line across the ellipse's plane meets it where it pierces the plane on the curve,
      // between the points a tessellation would give.
      {"ellipse, a line across its plane", ellipse.get(),
       {20.0 + 4.0 * std::cos(0.3), 2.0 * std::sin(0.3), -5.0}, {0, 0, 1},
       20.0 + 4.0 * std::cos(0.3), 2.0 * std::sin(0.3)},
      {"mesh, the far side", face.get(), {31, 1, 0}, {1, 0, 0}, 34.0, 1.0},
      {"mesh, the last corner's side", face.get(), {31, 1, 0}, {-1, 0, 0}, 30.0, 1.0},
      {"mesh, through it", face.get(), {31, -5, 0}, {0, 1, 0}, 31.0, 2.0},
  };
  for (const auto& k : kCases)
    expectPoint(kvdbFarthestRayIntersection(k.entity, k.origin, k.direction), k.x, k.y, k.what);
}

// An entity in no database whose world drawing is what the case gives.
class RayTarget : public KvDbEntity {
 public:
  explicit RayTarget(std::function<void(KvGiWorldGeometry&)> draw) : draw_(std::move(draw)) {}
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override {
    draw_(worldDraw->worldGeometry());
    return true;
  }

 private:
  std::function<void(KvGiWorldGeometry&)> draw_;
};

// The rules of the farthest hit itself: polygons are met on every side (the closing one too), a
// drawn point counts only on the line, of two hits at one parameter the first stays, a curve
// through three points is met on its own span, and the direction need not be a unit vector.
TEST_F(MLeaderDrawingTest, TheFarthestHitFollowsItsRulesForEachPrimitive) {
  const KvGePoint3d square[4] = {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}};
  const struct {
    const char* what;
    std::function<void(KvGiWorldGeometry&)> draw;
    KvGePoint3d origin;
    KvGeVector3d direction;
    double x, y;
  } kCases[] = {
      {"polygon, the side that closes it",
       [&](KvGiWorldGeometry& g) { g.emitPolygon(4, square); }, {1, 1, 0}, {-1, 0, 0}, 0.0, 1.0},
      {"polygon, an inner side", [&](KvGiWorldGeometry& g) { g.emitPolygon(4, square); },
       {1, 1, 0}, {2, 0, 0}, 4.0, 1.0},
      {"open polyline of the same points: no closing side",
       [&](KvGiWorldGeometry& g) { g.emitPolyline(4, square, nullptr, -1); }, {1, 1, 0},
       {-1, 0, 0}, 1.0, 1.0},
      {"a point on the ray", [](KvGiWorldGeometry& g) {
         const KvGePoint3d p[1] = {{6, 1, 0}};
         g.emitPolyline(1, p, nullptr, -1);
       }, {1, 1, 0}, {1, 0, 0}, 6.0, 1.0},
      {"a point beside the ray", [](KvGiWorldGeometry& g) {
         const KvGePoint3d p[1] = {{6, 3, 0}};
         g.emitPolyline(1, p, nullptr, -1);
       }, {1, 1, 0}, {1, 0, 0}, 1.0, 1.0},
      {"a point behind the origin", [](KvGiWorldGeometry& g) {
         const KvGePoint3d p[1] = {{-6, 1, 0}};
         g.emitPolyline(1, p, nullptr, -1);
       }, {1, 1, 0}, {1, 0, 0}, 1.0, 1.0},
      // Both segments meet the ray at (3, 1): the first found is the answer either way.
      {"two hits at one parameter", [](KvGiWorldGeometry& g) {
         const KvGePoint3d p[3] = {{3, 0, 0}, {3, 2, 0}, {2, 1, 0}};
         g.emitPolyline(3, p, nullptr, -1);
       }, {0, 1, 0}, {1, 0, 0}, 3.0, 1.0},
      // The half circle of radius 2 about (10, 0) through its top: the ray along y = 1 meets it
      // at 10 - sqrt 3 and 10 + sqrt 3.
      {"arc through three points", [](KvGiWorldGeometry& g) {
         g.emitArcThroughPoints({8, 0, 0}, {10, 2, 0}, {12, 0, 0}, 0);
       }, {0, 1, 0}, {1, 0, 0}, 10.0 + std::sqrt(3.0), 1.0},
      {"arc through three points, met below its span", [](KvGiWorldGeometry& g) {
         g.emitArcThroughPoints({8, 0, 0}, {10, 2, 0}, {12, 0, 0}, 0);
       }, {10, -5, 0}, {0, 1, 0}, 10.0, 2.0},
      {"circle through three points, the far side", [](KvGiWorldGeometry& g) {
         g.emitCircleThroughPoints({8, 0, 0}, {10, 2, 0}, {12, 0, 0});
       }, {10, -5, 0}, {0, 0.5, 0}, 10.0, 2.0},
      {"circle through three points, from inside backwards", [](KvGiWorldGeometry& g) {
         g.emitCircleThroughPoints({8, 0, 0}, {10, 2, 0}, {12, 0, 0});
       }, {10, 0, 0}, {0, -3, 0}, 10.0, -2.0},
  };
  for (const auto& k : kCases) {
    const KvSmartPtr<KvDbEntity> target(new RayTarget(k.draw), kvAdopt);
    expectPoint(kvdbFarthestRayIntersection(target.get(), k.origin, k.direction), k.x, k.y, k.what);
  }
}

}  // namespace

}  // namespace kvdbmleaderdrawingtest
