#include "KvGiDgPieceSplitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "KvGeCompositeCurve3d.h"
#include "KvGePolyline3d.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiFaceData.h"

namespace kvgidgpiecesplittertest {
namespace {

// Marks and primitives in the order they reach the node.
struct SplitEvent {
  std::string what;  // "mark", "polyline", "polygon", "shell"
  int32_t piece = -1;
  std::vector<KvGePoint3d> points;
  intptr_t marker = 0;
  std::vector<intptr_t> faceMarkers;
};

class SplitLog : public KvGiEmptyGeometry, public KvGiDgPieceMarker {
 public:
  double leftExtent() const override { return -1.0; }
  double rightExtent() const override { return 1.0; }
  double lengthTolerance() const override { return 1e-6; }
  void markPiece(int32_t piece) override { events.push_back({"mark", piece, {}, 0, {}}); }
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d*,
                    const KvGeVector3d*, intptr_t marker) override {
    events.push_back({"polyline", -1, {points, points + count}, marker, {}});
  }
  void polygonProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d*,
                   const KvGeVector3d*) override {
    events.push_back({"polygon", -1, {points, points + count}, 0, {}});
  }
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData*, const KvGiFaceData* faces,
                 const KvGiVertexData*) override {
    SplitEvent e{"shell", -1, {vertices, vertices + vertexCount}, 0, {}};
    int32_t count = 0;
    for (int32_t at = 0; at < faceListSize; at += faceList[at] + 1)
      ++count;
    if (faces && faces->selectionMarkers)
      e.faceMarkers.assign(faces->selectionMarkers, faces->selectionMarkers + count);
    events.push_back(e);
  }
  std::vector<SplitEvent> events;
};

// An L of two pieces, each parameterised by its length: (0,0)-(10,0), then up to (10,10).
std::unique_ptr<KvGeCompositeCurve3d> ellCurve() {
  KvArray<KvGePoint3d> a, b;
  a.append({0, 0, 0});
  a.append({10, 0, 0});
  b.append({10, 0, 0});
  b.append({10, 10, 0});
  KvGeCurve3dList list{std::make_shared<KvGePolyline3d>(a), std::make_shared<KvGePolyline3d>(b)};
  return std::make_unique<KvGeCompositeCurve3d>(list);
}

KvGiDgPieceSplitter splitterOver(const KvGeCompositeCurve3d& curve, SplitLog& log, bool on) {
  KvGiDgPieceSplitter s;
  s.enabled = on;
  s.firstPiece = 0;
  s.lastPiece = 1;
  s.startParam = 5.0;
  s.endParam = 15.0;
  s.curve = &curve;
  s.applier = &log;
  s.destination = &log;
  return s;
}

bool samePointSet(std::vector<KvGePoint3d> got, std::vector<KvGePoint3d> want) {
  if (got.size() != want.size()) return false;
  for (const KvGePoint3d& w : want) {
    auto it = std::find_if(got.begin(), got.end(), [&](const KvGePoint3d& g) {
      return g.isEqualTo(w, {1e-9, 1e-9});
    });
    if (it == got.end()) return false;
    got.erase(it);
  }
  return true;
}

const std::vector<KvGePoint3d> kEllOutline = {{5, -1, 0}, {11, -1, 0}, {11, 5, 0},
                                              {9, 5, 0},  {9, 1, 0},   {5, 1, 0}};

TEST(KvGiDgPieceSplitter, DisabledSplitterSendsEverythingThroughOnce) {
  const auto curve = ellCurve();
  SplitLog log;
  KvGiDgPieceSplitter s = splitterOver(*curve, log, false);
  s.polygonOut(6, kEllOutline.data(), nullptr, nullptr);
  s.polylineOut(3, kEllOutline.data(), nullptr, nullptr);
  ASSERT_EQ(log.events.size(), 2u);
  EXPECT_EQ(log.events[0].what, "polygon");
  EXPECT_EQ(log.events[0].points.size(), 6u);
  EXPECT_EQ(log.events[1].what, "polyline");
  EXPECT_EQ(log.events[1].marker, -1);
}

TEST(KvGiDgPieceSplitter, OutlineOfFewerThanThreePointsGoesOutAsItsLine) {
  const auto curve = ellCurve();
  // A dash outline collapsed to its centre line along the first piece.
  const KvGePoint3d onePiece[2] = {{5, 0, 0}, {8, 0, 0}};
  struct Case {
    bool enabled;
    int32_t count;
    const KvGePoint3d* points;
    std::vector<std::string> want;  // what reaches the node, marks included
  } cases[] = {
      {false, 2, onePiece, {"polyline"}},
      {false, 1, onePiece, {"polyline"}},
      {false, 0, onePiece, {}},
      {true, 2, onePiece, {"mark", "polyline", "mark"}},
  };
  for (const Case& c : cases) {
    SplitLog log;
    KvGiDgPieceSplitter s = splitterOver(*curve, log, c.enabled);
    s.polygonOut(c.count, c.points, nullptr, nullptr);
    std::vector<std::string> got;
    for (const SplitEvent& e : log.events) {
      got.push_back(e.what);
      if (e.what == "polyline") {
        EXPECT_EQ(e.points.size(), size_t(c.count));
        EXPECT_EQ(e.marker, -1);
      }
    }
    EXPECT_EQ(got, c.want) << "enabled " << c.enabled << ", " << c.count << " points";
  }
}

TEST(KvGiDgPieceSplitter, OutlineAcrossAJointGoesOutPieceByPieceWithTheMitreCornerInBoth) {
  const auto curve = ellCurve();
  SplitLog log;
  KvGiDgPieceSplitter s = splitterOver(*curve, log, true);
  s.polygonOut(int32_t(kEllOutline.size()), kEllOutline.data(), nullptr, nullptr);
  ASSERT_EQ(log.events.size(), 4u);
  EXPECT_EQ(log.events[0].what, "mark");
  EXPECT_EQ(log.events[0].piece, 0);
  EXPECT_EQ(log.events[1].what, "polygon");
  // The first piece: its band, and the outer corner (11,-1) in its end zone.
  EXPECT_TRUE(samePointSet(log.events[1].points, {{5, -1, 0}, {11, -1, 0}, {9, 1, 0}, {5, 1, 0}}));
  EXPECT_EQ(log.events[2].piece, 1);
  // The second piece: nothing behind the joint, the corner again in its start zone.
  EXPECT_TRUE(samePointSet(log.events[3].points, {{11, -1, 0}, {11, 5, 0}, {9, 5, 0}, {9, 1, 0}}));

  // The centre line splits at the joint.
  log.events.clear();
  const KvGePoint3d centre[3] = {{5, 0, 0}, {10, 0, 0}, {10, 5, 0}};
  s.polylineOut(3, centre, nullptr, nullptr);
  ASSERT_EQ(log.events.size(), 4u);
  EXPECT_TRUE(samePointSet(log.events[1].points, {{5, 0, 0}, {10, 0, 0}}));
  EXPECT_TRUE(samePointSet(log.events[3].points, {{10, 0, 0}, {10, 5, 0}}));
  EXPECT_EQ(log.events[3].marker, -1);
}

TEST(KvGiDgPieceSplitter, ShellGoesOutOnceWithAMarkerPerStripFace) {
  const auto curve = ellCurve();
  SplitLog log;
  KvGiDgPieceSplitter s = splitterOver(*curve, log, true);
  // Two vertices per dash point (5,0), (10,0), (10,5): two quads.
  const KvGePoint3d strip[6] = {{5, 1, 0},   {5, -1, 0}, {9, 1, 0},
                                {11, -1, 0}, {9, 5, 0},  {11, 5, 0}};
  const int32_t faces[10] = {4, 0, 1, 3, 2, 4, 2, 3, 5, 4};
  s.shellOut(6, strip, 10, faces, nullptr);
  ASSERT_EQ(log.events.size(), 3u);
  EXPECT_EQ(log.events[0].piece, 0);
  EXPECT_EQ(log.events[1].piece, 1);
  ASSERT_EQ(log.events[2].what, "shell");
  EXPECT_EQ(log.events[2].points.size(), 6u);
  // Vertices 0 and 1 lie only along the first piece.
  EXPECT_EQ(log.events[2].faceMarkers, (std::vector<intptr_t>{1, 1}));
}

TEST(KvGiDgPieceSplitter, CornerZoneIsTheMitreRegionBeyondAPiecesEnd) {
  const auto curve = ellCurve();
  SplitLog log;
  KvGiDgPieceSplitter s = splitterOver(*curve, log, true);
  const KvGeVector3d g = KvGeVector3d(1, 1, 0).unitCopy();
  // A right-angle joint: the zone runs e tan(45 degrees) = e past the end of the first piece.
  struct Case {
    KvGePoint3d x;
    bool atStart;
    int32_t piece;
    bool in;
  } cases[] = {
      {{10.9, -0.9, 0}, false, 0, true}, {{11.2, -0.5, 0}, false, 0, false},
      {{10.5, 1.5, 0}, false, 0, false}, {{9.5, 0.5, 0}, false, 0, false},
      {{10.9, -0.9, 0}, true, 1, true},  {{10.5, -1.2, 0}, true, 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(s.inCornerZone(c.piece, c.atStart, g, c.x, 1.0), c.in) << c.x.x << "," << c.x.y;
  // A straight continuation has no corner zone.
  EXPECT_FALSE(s.inCornerZone(0, false, KvGeVector3d(1, 0, 0), {10.0, 0.5, 0}, 1.0));
  EXPECT_FALSE(s.inCornerZone(5, false, g, {10, 0, 0}, 1.0));
}

}  // namespace
}  // namespace kvgidgpiecesplittertest
