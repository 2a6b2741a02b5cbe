// The section entity drawn (section line, back line, volume outlines), its cut of other entities
// without a modeller, and the cutting bodies a live section keeps.
#include <gtest/gtest.h>

#include <vector>

#include "KvDbAbstractViewportData.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerTestData.h"
#include "KvDbRecordingDraw.h"
#include "KvDbRegion.h"
#include "KvDbSection.h"
#include "KvDbSectionSettings.h"
#include "KvDbSubDMesh.h"
#include "KvDbViewport.h"
#include "KvDummyModelerGeometry.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiViewportIdSource.h"

namespace kvdbsectiondrawingtest {

namespace {

struct Segment {
  KvGePoint3d from, to;
  intptr_t marker;
};

// The two-point polylines of a drawing with the marker in force for each.
std::vector<Segment> segmentsOf(KvRecordingWorldDraw& draw) {
  std::vector<Segment> out;
  for (const KvRecordedPrimitive& p : draw.primitives()) {
    EXPECT_EQ(p.kind, "polyline");
    EXPECT_EQ(p.points.size(), 2u);
    if (p.points.size() == 2) out.push_back({p.points[0], p.points[1], p.marker});
  }
  return out;
}

void expectSegment(const Segment& s, const KvGePoint3d& from, const KvGePoint3d& to) {
  EXPECT_TRUE(s.from.isEqualTo(from)) << s.from.x << "," << s.from.y << "," << s.from.z;
  EXPECT_TRUE(s.to.isEqualTo(to)) << s.to.x << "," << s.to.y << "," << s.to.z;
}

const KvArray<KvGePoint3d> kLine{KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0), KvGePoint3d(9, 1, 0)};

class SectionDrawing : public KvDbEntitiesTest {};

// A view that stands for a drawing viewport.
class ViewOfViewport : public KvRecordingViewport, public KvGiViewportIdSource {
 public:
  explicit ViewOfViewport(KvDbObjectId viewport) : KvRecordingViewport(100.0), id_(viewport) {}
  KvGiObjectId viewportObjectId() const override { return id_.stub(); }

 private:
  KvDbObjectId id_;
};

class ViewportDraw : public KvRecordingDrawOf<KvGiViewportDraw> {
 public:
  explicit ViewportDraw(KvDbObjectId viewport) : KvRecordingDrawOf(2), view_(viewport) {}
  KvGiViewport& viewportInfo() const override { return view_; }
  KvGiViewportGeometry& viewportGeometry() const override { return geometry_; }

 private:
  mutable ViewOfViewport view_;
};

}  // namespace

// Plane: the section line only, one marker per segment from 2. Boundary: then the back line
// from the last section-line point and the closing line, with no marker of its own. Volume:
// then the outline at each height with its closing line, and the two vertical edges at the last
// two points.
TEST_F(SectionDrawing, EachStateDrawsItsLinesWithTheirMarkers) {
  const KvGeVector3d up(0, 0, 1);
  for (const int32_t state : {KvDbSection::kPlane, KvDbSection::kBoundary, KvDbSection::kVolume}) {
    SCOPED_TRACE(state);
    const KvSmartPtr<KvDbSection> section = KvDbSection::createWithVertices(kLine, up);
    ASSERT_EQ(section->putTopHeight(2), eOk);
    ASSERT_EQ(section->putBottomHeight(3), eOk);
    section->putState(state);
    const KvArray<KvGePoint3d>& p = section->fetchAllPoints();
    const int32_t n = section->fetchSectionLineCount();
    const int32_t length = p.length();
    KvRecordingWorldDraw draw(0);
    EXPECT_TRUE(section->onDrawWorld(&draw));
    const std::vector<Segment> lines = segmentsOf(draw);
    size_t at = 0;
    intptr_t marker = 2;
    for (int32_t i = 1; i < n; ++i, ++at) {
      ASSERT_LT(at, lines.size());
      expectSegment(lines[at], p[i - 1], p[i]);
      EXPECT_EQ(lines[at].marker, marker++);
    }
    if (state == KvDbSection::kPlane) {
      EXPECT_EQ(lines.size(), at);
      continue;
    }
    ASSERT_GT(length, n) << "a back line";
    for (int32_t i = n; i < length; ++i, ++at) {
      ASSERT_LT(at, lines.size());
      expectSegment(lines[at], p[i - 1], p[i]);
      EXPECT_EQ(lines[at].marker, marker++);
    }
    ASSERT_LT(at, lines.size());
    expectSegment(lines[at], p[length - 1], p[0]);
    EXPECT_EQ(lines[at++].marker, marker - 1) << "the closing line keeps the last marker";
    if (state == KvDbSection::kBoundary) {
      EXPECT_EQ(lines.size(), at);
      continue;
    }
    for (const KvGeVector3d offset : {up * 2.0, up * -3.0}) {
      for (int32_t i = 1; i < length; ++i, ++at) {
        ASSERT_LT(at, lines.size());
        expectSegment(lines[at], p[i - 1] + offset, p[i] + offset);
        EXPECT_EQ(lines[at].marker, marker++);
      }
      ASSERT_LT(at, lines.size());
      expectSegment(lines[at], p[length - 1] + offset, p[0] + offset);
      EXPECT_EQ(lines[at++].marker, marker++);
    }
    ASSERT_EQ(lines.size(), at + 2);
    expectSegment(lines[at], p[length - 1] + up * 2.0, p[length - 1] + up * -3.0);
    expectSegment(lines[at + 1], p[length - 2] + up * 2.0, p[length - 2] + up * -3.0);
    EXPECT_EQ(lines[at + 1].marker, lines[at].marker + 1);
  }
}

// Outside the plane state the back line goes on the "Defpoints" layer of the drawing it is
// shown in, when that drawing has one; none is made.
TEST_F(SectionDrawing, BackLinesGoOnTheDefpointsLayerOfTheDrawingShownIn) {
  KvStaticRxObject<KvGiContextForDbDatabase> context;
  context.attachDatabase(database.get(), false);
  const auto layerDrawnOn = [&](int32_t state) {
    const KvSmartPtr<KvDbSection> section =
        KvDbSection::createWithVertices(kLine, KvGeVector3d(0, 0, 1));
    section->putState(state);
    KvRecordingWorldDraw draw(0);
    draw.context = &context;
    section->onDrawWorld(&draw);
    return draw.recordedTraits().layer;
  };
  EXPECT_EQ(layerDrawnOn(KvDbSection::kBoundary), nullptr) << "no such layer";
  const KvDbObjectId defpoints = KvDbTestDrawing::addRecord(
      database.get(), database->layerTableId(), u"Defpoints", KvDbLayerTableRecord::staticClass());
  EXPECT_EQ(layerDrawnOn(KvDbSection::kPlane), nullptr);
  EXPECT_EQ(layerDrawnOn(KvDbSection::kBoundary), defpoints.stub());
  EXPECT_EQ(layerDrawnOn(KvDbSection::kVolume), defpoints.stub());
}

// The regeneration kinds that draw per viewport get false so the band can be drawn there; a
// section without points draws nothing in the plane state.
TEST_F(SectionDrawing, TheAnswerFollowsTheRegenerationKindAndShortArraysAreRefused) {
  const KvSmartPtr<KvDbSection> section = KvDbSection::createWithVertices(kLine, KvGeVector3d(0, 0, 1));
  for (const int32_t kind : {0, 1, 2, 3, 4, 5, 7}) {
    KvRecordingWorldDraw draw(kind);
    EXPECT_EQ(section->onDrawWorld(&draw), !(kind >= 2 && kind <= 4)) << kind;
  }
  const KvSmartPtr<KvDbSection> empty = KvDbSection::createInstance();
  KvRecordingWorldDraw draw(0);
  EXPECT_TRUE(empty->onDrawWorld(&draw));
  EXPECT_TRUE(draw.primitives().empty());
}

// In a viewport that renders, one four-sided face per section-line segment between the two
// heights, in the band's colour; a wireframe viewport draws no band.
TEST_F(SectionDrawing, RenderingViewportsShowTheIndicatorBand) {
  const KvSmartPtr<KvDbViewport> viewport = KvDbViewport::createInstance();
  const KvDbObjectId viewportId = add(viewport.get());
  const KvSmartPtr<KvDbAbstractViewportData> data = KvDbAbstractViewportData::query(viewport.get());
  ASSERT_TRUE(data);
  const KvSmartPtr<KvDbSection> section = KvDbSection::createWithVertices(kLine, KvGeVector3d(0, 0, 1));
  ASSERT_EQ(section->putTopHeight(2), eOk);
  ASSERT_EQ(section->putBottomHeight(3), eOk);
  KvCmColor band;
  band.assignRgb(10, 200, 30);
  section->putIndicatorFillColor(band);
  for (const int32_t mode : {0, 1, 3}) {
    SCOPED_TRACE(mode);
    data->putRenderMode(viewport.get(), mode);
    ViewportDraw draw(viewportId);
    section->onDrawViewport(&draw);
    if (mode == 0) {
      EXPECT_TRUE(draw.primitives().empty());
      continue;
    }
    ASSERT_EQ(draw.primitives().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      const KvRecordedPrimitive& face = draw.primitives()[i];
      EXPECT_EQ(face.kind, "shell");
      EXPECT_EQ(face.faces, (std::vector<int32_t>{4, 0, 1, 2, 3}));
      ASSERT_EQ(face.points.size(), 4u);
      const KvGeVector3d top(0, 0, 2), bottom(0, 0, -3);
      EXPECT_TRUE(face.points[0].isEqualTo(kLine[int32_t(i)] + top));
      EXPECT_TRUE(face.points[1].isEqualTo(kLine[int32_t(i) + 1] + top));
      EXPECT_TRUE(face.points[2].isEqualTo(kLine[int32_t(i) + 1] + bottom));
      EXPECT_TRUE(face.points[3].isEqualTo(kLine[int32_t(i)] + bottom));
      EXPECT_EQ(face.color.red(), 10);
      EXPECT_EQ(face.color.green(), 200);
      EXPECT_EQ(face.marker, 1);
    }
  }
}

// The cut needs at least two vertices and an entity with solid-model data; with both it needs
// the section's settings, and a section outside a drawing has none: refused, the lists empty.
TEST_F(SectionDrawing, TheCutAnswersWithoutTheModellerAndTouchesTheListsOnlyWhenItRuns) {
  const KvSmartPtr<KvDbSection> section = KvDbSection::createWithVertices(kLine, KvGeVector3d(0, 0, 1));
  const KvSmartPtr<KvDbRegion> region = KvDbRegion::createInstance();
  kvdbSetModelerData(*region, kvSampleSat(700, 3));
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  const KvSmartPtr<KvDbRegion> emptyRegion = KvDbRegion::createInstance();
  const KvDbEntityPtr marker(KvDbLine::createInstance().get());
  auto lists = [&] {
    std::vector<KvArray<KvDbEntityPtr>> l(5);
    for (auto& one : l) one.append(marker);
    return l;
  };
  const struct {
    const char* what;
    KvDbSection* section;
    const KvDbEntity* entity;
    KvResult result;
    bool touched;
  } cases[] = {
      {"no entity", section.get(), nullptr, eInvalidInput, false},
      {"a line", section.get(), line.get(), eInvalidInput, false},
      {"a region without data", section.get(), emptyRegion.get(), eInvalidInput, false},
      {"a region", section.get(), region.get(), eInvalidInput, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KvArray<KvDbEntityPtr>> l = lists();
    EXPECT_EQ(c.section->generateSectionGeometry(c.entity, l[0], l[1], l[2], l[3], l[4], false),
              c.result);
    for (const auto& one : l) EXPECT_EQ(one.length(), c.touched ? 0 : 1);
  }
  const KvSmartPtr<KvDbSection> single =
      KvDbSection::createWithVertices(KvArray<KvGePoint3d>{KvGePoint3d()}, KvGeVector3d(0, 0, 1));
  std::vector<KvArray<KvDbEntityPtr>> l = lists();
  EXPECT_EQ(single->generateSectionGeometry(region.get(), l[0], l[1], l[2], l[3], l[4], false),
            eInvalidInput);
  EXPECT_EQ(l[0].length(), 1);
}

// A subdivision mesh has nothing to cut and passes with success, its lists untouched; a state
// other than plane, boundary and volume cuts nothing: the four lists come back empty and the
// tangency list as it was given.
TEST_F(SectionDrawing, AMeshPassesAndAnUnknownStateCutsNothing) {
  const KvSmartPtr<KvDbSection> section =
      KvDbSection::createWithVertices(kLine, KvGeVector3d(0, 0, 1));
  const KvSmartPtr<KvDbSectionSettings> settings = KvDbSectionSettings::createInstance();
  section->setSettingsObject(settings.get());
  const KvDbEntityPtr marker(KvDbLine::createInstance().get());
  auto lists = [&] {
    std::vector<KvArray<KvDbEntityPtr>> l(5);
    for (auto& one : l)
      one.append(marker);
    return l;
  };
  const KvSmartPtr<KvDbSubDMesh> mesh = KvDbSubDMesh::createInstance();
  std::vector<KvArray<KvDbEntityPtr>> l = lists();
  EXPECT_EQ(section->generateSectionGeometry(mesh.get(), l[0], l[1], l[2], l[3], l[4], false), eOk);
  for (const auto& one : l)
    EXPECT_EQ(one.length(), 1);

  const KvSmartPtr<KvDbRegion> region = KvDbRegion::createInstance();
  kvdbSetModelerData(*region, kvSampleSat(700, 3));
  section->putState(3);
  l = lists();
  EXPECT_EQ(section->generateSectionGeometry(region.get(), l[0], l[1], l[2], l[3], l[4], false),
            eOk);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(l[i].isEmpty()) << i;
  EXPECT_EQ(l[4].length(), 1) << "the tangency list is never touched on success";
}

// A node taken from an empty list is new; given back it waits for the next cut; a change of
// the geometry lets go of the bodies and keeps the nodes; switching live frees the nodes.
TEST_F(SectionDrawing, CuttingBodiesAreKeptLetGoAndFreedAsTheSectionChanges) {
  const KvSmartPtr<KvDbSection> section = KvDbSection::createWithVertices(kLine, KvGeVector3d(0, 0, 1));
  section->putLiveSectionEnabled(true);
  EXPECT_EQ(section->cachedCutterCount(), 0);
  KvDbSectionCutterNode* first = section->takeCutterNode();
  KvDbSectionCutterNode* second = section->takeCutterNode();
  ASSERT_NE(first, second) << "two cuts at once never share a node";
  EXPECT_EQ(first->references.read(), 1);
  const KvModelerGeometryPtr held = KvRxObjectImpl<KvDummyModelerGeometry>::createObject();
  first->body = held;
  first->lowerHeight = -2;
  first->upperHeight = 3;
  section->returnCutterNode(first);
  kvdbReleaseCutterNode(first);
  section->returnCutterNode(second);
  kvdbReleaseCutterNode(second);
  EXPECT_EQ(section->cachedCutterCount(), 2);
  // The list gives back the node returned last first.
  KvDbSectionCutterNode* again = section->takeCutterNode();
  EXPECT_EQ(again, second);
  section->returnCutterNode(again);
  kvdbReleaseCutterNode(again);
  EXPECT_EQ(held->referenceCount(), 2) << "the cache still holds the body";
  ASSERT_EQ(section->putTopHeight(9), eOk);
  EXPECT_EQ(held->referenceCount(), 1) << "a new height lets go of the bodies";
  EXPECT_EQ(section->cachedCutterCount(), 2);
  section->putLiveSectionEnabled(true);
  EXPECT_EQ(section->cachedCutterCount(), 2) << "the same value changes nothing";
  section->putLiveSectionEnabled(false);
  EXPECT_EQ(section->cachedCutterCount(), 0);
}

}  // namespace kvdbsectiondrawingtest
