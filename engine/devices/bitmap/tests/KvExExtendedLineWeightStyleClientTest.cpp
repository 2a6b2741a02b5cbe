// Wide polylines as flat pieces: the caps at open ends, the joins between turning segments, the
// closed case, the coincident case, and the end of drawing when a client refuses a piece.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "KvExExtendedLineWeightStyleClient.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

namespace kvexextendedlineweightstyleclienttest {
namespace {

using Client = KvExExtendedLineWeightStyleClient;

struct Piece {
  std::vector<KvGePoint3d> points;
  std::vector<int32_t> sources;
  bool round = false;
};

// Records every piece; refuses the piece numbered refuseAt (0-based) when that is not negative.
class Recorder : public Client {
 public:
  Recorder(const KvGeVector3d& normal, double width, int32_t cap, int32_t join)
      : Client(normal, width, cap, join) {}
  bool emitPolygon(const KvGePoint3d* points, int32_t count) override {
    Piece piece;
    piece.points.assign(points, points + count);
    piece.sources.assign(sourceIndexes(), sourceIndexes() + count);
    pieces.push_back(piece);
    return int32_t(pieces.size()) - 1 != refuseAt;
  }
  bool emitRoundJoin(const KvGePoint3d& point, const KvGeVector3d& normal,
                     double halfWidth) override {
    Piece piece;
    piece.points = {point};
    piece.round = true;
    EXPECT_TRUE(normal.equalsComponentwiseByDefault(this->normal()));
    EXPECT_DOUBLE_EQ(halfWidth, this->halfWidth());
    pieces.push_back(piece);
    return int32_t(pieces.size()) - 1 != refuseAt;
  }
  int32_t count(bool round, size_t points) const {
    int32_t n = 0;
    for (const Piece& p : pieces)
      if (p.round == round && (round || p.points.size() == points)) ++n;
    return n;
  }
  std::vector<Piece> pieces;
  int32_t refuseAt = -1;
};

bool near(const KvGePoint3d& a, const KvGePoint3d& b, double tol = 1e-9) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

bool holds(const Piece& piece, const KvGePoint3d& p, double tol = 1e-9) {
  for (const KvGePoint3d& q : piece.points)
    if (near(p, q, tol)) return true;
  return false;
}

const KvGeVector3d kUp = KvGeVector3d::kZAxis;

TEST(WidePolylinePieces, CapStylesGiveTheirPiecesAtBothOpenEnds) {
  const double width = 4, h = width / 2;
  const KvGePoint3d line[2] = {{0, 0, 0}, {10, 0, 0}};
  const struct {
    int32_t cap;
    int32_t quads, triangles, rounds;
    double reach;  // how far the pieces extend beyond each end along the line
  } cases[] = {{Client::kCapButt, 1, 0, 0, 0},
               {Client::kCapSquare, 3, 0, 0, h},
               {Client::kCapRound, 1, 0, 2, 0},
               {Client::kCapDiamond, 1, 2, 0, h},
               {7, 1, 0, 0, 0}};
  for (const auto& c : cases) {
    Recorder r(kUp, width, c.cap, Client::kJoinMiter);
    EXPECT_TRUE(r.drawWidePolyline(line, 2)) << c.cap;
    EXPECT_EQ(r.count(false, 4), c.quads) << c.cap;
    EXPECT_EQ(r.count(false, 3), c.triangles) << c.cap;
    EXPECT_EQ(r.count(true, 0), c.rounds) << c.cap;
    double minX = 0, maxX = 10, maxAbsY = 0;
    for (const Piece& p : r.pieces)
      for (const KvGePoint3d& q : p.points) {
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        maxAbsY = std::max(maxAbsY, std::fabs(q.y));
      }
    EXPECT_NEAR(minX, -c.reach, 1e-12) << c.cap;
    EXPECT_NEAR(maxX, 10 + c.reach, 1e-12) << c.cap;
    EXPECT_NEAR(maxAbsY, h, 1e-12) << c.cap;
    if (c.rounds) {
      EXPECT_TRUE(near(r.pieces.front().points[0], line[0]));
      EXPECT_TRUE(near(r.pieces.back().points[0], line[1]));
    }
  }
}

TEST(WidePolylinePieces, SegmentQuadsSpanTheWidthAndNameTheirVertices) {
  // The second segment climbs along z; the pieces stay in planes perpendicular to the normal.
  const KvGePoint3d points[3] = {{0, 0, 0}, {6, 0, 0}, {6, 8, 3}};
  Recorder r(kUp, 2, Client::kCapButt, Client::kJoinBevel);
  ASSERT_TRUE(r.drawWidePolyline(points, 3));
  std::vector<const Piece*> quads;
  for (const Piece& p : r.pieces)
    if (p.points.size() == 4) quads.push_back(&p);
  ASSERT_EQ(quads.size(), 2u);
  for (int32_t i = 0; i < 2; ++i) {
    const Piece& q = *quads[i];
    EXPECT_EQ(q.sources, (std::vector<int32_t>{i, i + 1, i + 1, i}));
    const KvGePoint3d &a = points[i], &b = points[i + 1];
    // The corners pair up as the vertex shifted to either side by one half width, square to
    // the segment's projection.
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    const KvGeVector3d left(-dy / len, dx / len, 0);
    EXPECT_TRUE(near(q.points[0], a + left)) << i;
    EXPECT_TRUE(near(q.points[1], b + left)) << i;
    EXPECT_TRUE(near(q.points[2], b - left)) << i;
    EXPECT_TRUE(near(q.points[3], a - left)) << i;
  }
}

TEST(WidePolylinePieces, AStraightPolylineHasNoJoinPieceButARoundOne) {
  const KvGePoint3d points[3] = {{0, 0, 0}, {5, 5, 0}, {9, 9, 0}};
  const struct {
    int32_t join;
    int32_t rounds;
  } cases[] = {{Client::kJoinMiter, 0},
               {Client::kJoinBevel, 0},
               {Client::kJoinDiamond, 0},
               {Client::kJoinRound, 1}};
  for (const auto& c : cases) {
    Recorder r(kUp, 3, Client::kCapButt, c.join);
    ASSERT_TRUE(r.drawWidePolyline(points, 3));
    EXPECT_EQ(r.pieces.size(), size_t(2 + c.rounds)) << c.join;
    EXPECT_EQ(r.count(true, 0), c.rounds) << c.join;
    if (c.rounds) EXPECT_TRUE(near(r.pieces[1].points[0], points[1]));
  }
}

// The join piece at the middle vertex of a two-segment polyline.
const Piece* joinAt(const Recorder& r, int32_t vertex) {
  for (const Piece& p : r.pieces)
    if (!p.round && p.points.size() >= 3 && p.sources[0] == vertex && p.sources[1] == vertex &&
        p.sources[2] == vertex)
      return &p;
  return nullptr;
}

TEST(WidePolylinePieces, MiterTipsLieOnTheOuterBisectorAtHalfWidthOverTheHalfAngleSine) {
  // Segments from A to V, then from V turning by the given angle (positive counter-clockwise).
  // Elementary geometry: the outer corners of the two strips meet on the bisector of the
  // interior angle a at distance h / sin(a / 2) from V, on the outer side of the turn.
  const double h = 1.5;
  const double turns[] = {
      std::numbers::pi / 2, -std::numbers::pi / 2, std::numbers::pi / 3, -2.5, 3.0, -3.1};
  for (const double turn : turns) {
    const KvGePoint3d a(0, 0, 0), v(10, 0, 0);
    const KvGePoint3d b(v.x + 10 * std::cos(turn), v.y + 10 * std::sin(turn), 0);
    const KvGePoint3d points[3] = {a, v, b};
    Recorder r(kUp, 2 * h, Client::kCapButt, Client::kJoinMiter);
    ASSERT_TRUE(r.drawWidePolyline(points, 3));
    const Piece* join = joinAt(r, 1);
    ASSERT_NE(join, nullptr) << turn;
    ASSERT_EQ(join->points.size(), 4u);
    const double interior = std::numbers::pi - std::fabs(turn);
    // The inner bisector points between the two arms seen from V; the outer one is opposite.
    const double armA = std::atan2(a.y - v.y, a.x - v.x), armB = std::atan2(b.y - v.y, b.x - v.x);
    const double innerX = std::cos(armA) + std::cos(armB), innerY = std::sin(armA) + std::sin(armB);
    const double norm = std::hypot(innerX, innerY), length = h / std::sin(interior / 2);
    const KvGePoint3d tip(v.x - innerX / norm * length, v.y - innerY / norm * length, 0);
    EXPECT_TRUE(near(join->points[2], tip, 1e-7 * length))
        << turn << ": " << join->points[2].x << "," << join->points[2].y;
    EXPECT_TRUE(near(join->points[0], v));
    // The other corners are the ends of the two strips on the outer side.
    const double outer = turn > 0 ? -1 : 1;
    EXPECT_TRUE(near(join->points[1], KvGePoint3d(v.x, v.y + outer * h, 0))) << turn;
  }
}

TEST(WidePolylinePieces, ARightAngleGivesASquareMiterABevelAndADiamondTipAtHalfWidth) {
  const double h = 2;
  const KvGePoint3d points[3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  const double d = h / std::sqrt(2.0);
  const struct {
    int32_t join;
    std::vector<KvGePoint3d> piece;
  } cases[] = {
      {Client::kJoinMiter, {{10, 0, 0}, {10, -h, 0}, {10 + h, -h, 0}, {10 + h, 0, 0}}},
      {Client::kJoinBevel, {{10, 0, 0}, {10, -h, 0}, {10 + h, 0, 0}}},
      {Client::kJoinDiamond, {{10, 0, 0}, {10, -h, 0}, {10 + d, -d, 0}, {10 + h, 0, 0}}},
  };
  for (const auto& c : cases) {
    Recorder r(kUp, 2 * h, Client::kCapButt, c.join);
    ASSERT_TRUE(r.drawWidePolyline(points, 3));
    const Piece* join = joinAt(r, 1);
    ASSERT_NE(join, nullptr) << c.join;
    ASSERT_EQ(join->points.size(), c.piece.size()) << c.join;
    for (size_t i = 0; i < c.piece.size(); ++i)
      EXPECT_TRUE(near(join->points[i], c.piece[i])) << c.join << " corner " << i;
  }
}

TEST(WidePolylinePieces, ANearReversalMiterIsALongSpikeWithoutLimit) {
  // Back along the first segment within an angle e: the spike's length h / sin(e / 2) grows
  // without bound as e shrinks.
  const double h = 5;
  const double angles[] = {1e-3, 1e-6, 4e-9};
  for (const double e : angles) {
    const KvGePoint3d points[3] = {
        {0, 0, 0}, {100, 0, 0}, {100 - 100 * std::cos(e), 100 * std::sin(e), 0}};
    Recorder r(kUp, 2 * h, Client::kCapButt, Client::kJoinMiter);
    ASSERT_TRUE(r.drawWidePolyline(points, 3));
    const Piece* join = joinAt(r, 1);
    ASSERT_NE(join, nullptr) << e;
    const double spike = join->points[2].x - 100, expected = h / std::sin(e / 2);
    EXPECT_NEAR(spike, expected, expected * 1e-3) << e;
    EXPECT_NEAR(join->points[2].y, -h, h * 1e-3 + expected * e) << e;
  }
}

TEST(WidePolylinePieces, AClosedPolylineHasNoCapsAndJoinsItsStartToTheLastSegment) {
  const double h = 1;
  const std::vector<KvGePoint3d> square = {
      {0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}};
  const struct {
    std::vector<KvGePoint3d> points;
    bool closed;
  } cases[] = {
      {square, true},
      // Open though its ends meet: three points never close.
      {{{0, 0, 0}, {10, 0, 0}, {0, 0, 0}}, false},
      {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, false},
  };
  for (const auto& c : cases) {
    const int32_t n = int32_t(c.points.size());
    Recorder r(kUp, 2 * h, Client::kCapSquare, Client::kJoinMiter);
    ASSERT_TRUE(r.drawWidePolyline(c.points.data(), n));
    // Square caps carry only their own vertex index: at the start 0, at the end n - 1.
    const Piece* start = joinAt(r, 0);
    const Piece* end = joinAt(r, n - 1);
    if (c.closed) {
      EXPECT_EQ(r.pieces.size(), 8u);
      EXPECT_EQ(end, nullptr);
      ASSERT_NE(start, nullptr);
      // The miter at the start turns from the last segment (going down) to the first.
      EXPECT_TRUE(holds(*start, {-h, -h, 0}));
    } else {
      ASSERT_NE(start, nullptr) << n;
      ASSERT_NE(end, nullptr) << n;
      EXPECT_EQ(start, &r.pieces.front()) << n;
      EXPECT_EQ(end, &r.pieces.back()) << n;
      EXPECT_TRUE(holds(*start, {-h, h, 0})) << n;
    }
  }
}

TEST(WidePolylinePieces, CoincidentPointsStillGetCapsAcrossTheNormal) {
  const KvGeVector3d normals[] = {kUp, KvGeVector3d(0, 0.6, 0.8), KvGeVector3d(1, 0, 0)};
  for (const KvGeVector3d& normal : normals) {
    const double h = 3;
    const KvGePoint3d p(4, 5, 6);
    const KvGePoint3d points[3] = {p, p, p};
    Recorder r(normal, 2 * h, Client::kCapSquare, Client::kJoinMiter);
    ASSERT_TRUE(r.drawWidePolyline(points, 3));
    ASSERT_EQ(r.pieces.size(), 2u);
    for (const Piece& cap : r.pieces) {
      ASSERT_EQ(cap.points.size(), 4u);
      // A square of h by 2h whose edges are perpendicular to the normal.
      const KvGeVector3d out = cap.points[0] - cap.points[1],
                         across = cap.points[1] - cap.points[2];
      EXPECT_NEAR(out.length(), h, 1e-9);
      EXPECT_NEAR(across.length(), 2 * h, 1e-9);
      EXPECT_NEAR(out.dotProduct(normal), 0, 1e-9);
      EXPECT_NEAR(across.dotProduct(normal), 0, 1e-9);
      EXPECT_NEAR(out.dotProduct(across), 0, 1e-9);
      EXPECT_TRUE(near(cap.points[2] + across * 0.5, p));
    }
  }
}

TEST(WidePolylinePieces, ARefusedPieceEndsTheDrawingAtOnce) {
  const KvGePoint3d points[4] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {20, 10, 0}};
  // Square caps and round joins: cap, quad, round, quad, round, quad, cap.
  const int32_t total = 7;
  for (int32_t refuse = 0; refuse < total; ++refuse) {
    Recorder r(kUp, 2, Client::kCapSquare, Client::kJoinRound);
    r.refuseAt = refuse;
    EXPECT_FALSE(r.drawWidePolyline(points, 4)) << refuse;
    EXPECT_EQ(int32_t(r.pieces.size()), refuse + 1);
  }
  Recorder all(kUp, 2, Client::kCapSquare, Client::kJoinRound);
  EXPECT_TRUE(all.drawWidePolyline(points, 4));
  EXPECT_EQ(int32_t(all.pieces.size()), total);
  EXPECT_FALSE(all.drawWidePolyline(points, 1));
  EXPECT_FALSE(all.drawWidePolyline(nullptr, 4));
  EXPECT_EQ(int32_t(all.pieces.size()), total);
}

TEST(WidePolylinePieces, DirectionsSkipSegmentsWithoutLengthInThePlane) {
  // The first and last segments run along the normal only.
  const KvGePoint3d points[4] = {{1, 1, 0}, {1, 1, 9}, {4, 5, 9}, {4, 5, 2}};
  const Recorder r(kUp, 2, 0, 0);
  KvGeVector3d first, last, one;
  ASSERT_TRUE(r.firstDirection(points, 4, first));
  ASSERT_TRUE(r.lastDirection(points, 4, last));
  EXPECT_TRUE(first.equalsComponentwiseByDefault(KvGeVector3d(-0.6, -0.8, 0)));
  EXPECT_TRUE(last.equalsComponentwiseByDefault(KvGeVector3d(0.6, 0.8, 0)));
  EXPECT_FALSE(r.segmentDirection(points[0], points[1], one));
  EXPECT_FALSE(r.firstDirection(points, 2, one));
  EXPECT_FALSE(r.lastDirection(points + 2, 2, one));
}

}  // namespace
}  // namespace kvexextendedlineweightstyleclienttest
