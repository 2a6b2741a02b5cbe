// Planar polygon sets: contours merged into outers and holes in their common plane, checked
// against the even-odd reading (or the ordered fold) of the inputs at sample points, and the
// point-in-contour tests with their tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "ExClipPolyClip.h"
#include "ExClipSpace.h"
#include "KvFlatMemStream.h"

namespace exclippolygonsetstest {

using ExClip::ChainBody;
using ExClip::ClipChain;
using ExClip::ClipChainList;
using ExClip::ClipSpace;

struct P2 {
  double x, y;
};
using Ring = std::vector<P2>;

Ring square(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

bool evenOdd(const Ring& r, P2 q) {
  bool in = false;
  for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++)
    if ((r[i].y > q.y) != (r[j].y > q.y) &&
        q.x < r[i].x + (r[j].x - r[i].x) * (q.y - r[i].y) / (r[j].y - r[i].y))
      in = !in;
  return in;
}

double distanceToRing(const Ring& p, P2 q) {
  double best = HUGE_VAL;
  for (size_t i = 0; i < p.size(); ++i) {
    const P2& a = p[i];
    const P2& b = p[(i + 1) % p.size()];
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / l2 : 0;
    t = std::max(0.0, std::min(1.0, t));
    best = std::min(best, std::hypot(a.x + t * dx - q.x, a.y + t * dy - q.y));
  }
  return best;
}

double signedArea(const Ring& p) {
  double s = 0;
  for (size_t i = 0; i < p.size(); ++i)
    s += p[i].x * p[(i + 1) % p.size()].y - p[(i + 1) % p.size()].x * p[i].y;
  return s / 2;
}

// A plane to lay 2D rings in: P = origin + x a + y b, with a, b orthonormal and a x b its normal.
struct Plane {
  KvGePoint3d origin;
  KvGeVector3d a, b;
  KvGeVector3d normal() const { return a.cross(b); }
  KvGePoint3d at(P2 p) const { return origin + a * p.x + b * p.y; }
  P2 of(const ExClip::ClipVertex& v) const {
    const KvGeVector3d d(v.x - origin.x, v.y - origin.y, v.z - origin.z);
    return {d.dotProduct(a), d.dotProduct(b)};
  }
  double height(const ExClip::ClipVertex& v) const {
    return KvGeVector3d(v.x - origin.x, v.y - origin.y, v.z - origin.z).dotProduct(normal());
  }
};

Plane flat() { return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}; }
Plane facingX() { return {{5, -3, 2}, {0, 1, 0}, {0, 0, 1}}; }
Plane tilted() {
  const KvGeVector3d a = KvGeVector3d(1, -1, 0) * (1 / std::sqrt(2.0));
  const KvGeVector3d b = KvGeVector3d(1, 1, -2) * (1 / std::sqrt(6.0));
  return {{-7, 4, 11}, a, b};
}

ClipChain* addRing(ClipSpace& space, ClipChainList& list, const Plane& plane, const Ring& r,
                   bool hole, uint32_t tag) {
  std::vector<double> c;
  for (const P2& p : r) {
    const KvGePoint3d w = plane.at(p);
    c.insert(c.end(), {w.x, w.y, w.z});
  }
  ClipChain* chain = space.appendChain(list, c.data(), static_cast<int32_t>(r.size()), 3,
                                       hole ? ChainBody::kContinuation : 0u);
  chain->tag = tag;
  return chain;
}

struct Input {
  Ring ring;
  bool hole;
};

// The region the merge must leave: the even-odd reading of all rings (mode 0), or the fold in
// order, a ring of the first one's kind uniting and one of the other kind taking away (mode 1).
bool expected(const std::vector<Input>& in, int mode, P2 q) {
  if (in.empty()) return false;
  bool r = false;
  if (mode == 0 || in.size() == 1) {
    for (const Input& i : in) r = r != evenOdd(i.ring, q);
    return r;
  }
  r = evenOdd(in[0].ring, q);
  for (size_t i = 1; i < in.size(); ++i)
    if (evenOdd(in[i].ring, q)) r = in[i].hole == in[0].hole;
  return r;
}

struct Result {
  std::vector<Ring> rings;
  std::vector<bool> holes;
  std::vector<uint32_t> tags;
  double height = 0.0;  // the largest distance of a vertex from the plane
};

Result read(const ClipChainList& list, const Plane& plane) {
  Result out;
  for (const ClipChain* c = list.first; c; c = c->next) {
    Ring r;
    for (const ExClip::ClipVertex* v = c->first; v; v = v->next) {
      r.push_back(plane.of(*v));
      out.height = std::max(out.height, std::fabs(plane.height(*v)));
    }
    out.rings.push_back(r);
    out.holes.push_back((c->flags & ChainBody::kContinuation) != 0);
    out.tags.push_back(c->tag);
  }
  return out;
}

// The result's region: where more outer rings than holes hold the point.
bool kept(const Result& r, P2 q) {
  int count = 0;
  for (size_t i = 0; i < r.rings.size(); ++i)
    if (evenOdd(r.rings[i], q)) count += r.holes[i] ? -1 : 1;
  return count > 0;
}

// Compares the result with the inputs' reading on a grid of points away from every edge, checks
// each ring's orientation against its kind and returns the area (outers positive).
double expectRegion(const std::vector<Input>& in, int mode, const Result& r, double lo, double hi) {
  const bool firstHole = !in.empty() && in[0].hole;
  double area = 0.0;
  for (size_t i = 0; i < r.rings.size(); ++i) {
    const double a = signedArea(r.rings[i]);
    // Results read as the first contour's kind keep the orientation of outers and holes.
    EXPECT_EQ(a > 0, r.holes[i] == firstHole) << "ring " << i << " area " << a;
    area += (r.holes[i] == firstHole) ? std::fabs(a) : -std::fabs(a);
  }
  Result asOuters = r;
  for (size_t h = 0; h < asOuters.holes.size(); ++h)
    asOuters.holes[h] = asOuters.holes[h] != firstHole;
  int checked = 0;
  const int steps = 90;
  for (int i = 0; i < steps; ++i)
    for (int j = 0; j < steps; ++j) {
      const P2 q{lo + (hi - lo) * (i + 0.377) / steps, lo + (hi - lo) * (j + 0.613) / steps};
      bool nearEdge = false;
      for (const Input& k : in) nearEdge = nearEdge || distanceToRing(k.ring, q) < 1e-6;
      if (nearEdge) continue;
      EXPECT_EQ(kept(asOuters, q), expected(in, mode, q)) << "at " << q.x << ", " << q.y;
      if (kept(asOuters, q) != expected(in, mode, q)) return area;
      ++checked;
    }
  EXPECT_GT(checked, steps * steps / 2);
  return area;
}

TEST(PolygonSets, NormalizeMergesContoursInTheirPlane) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    Plane plane;
    int mode;
    std::vector<Input> inputs;
    double area;
    int rings;
  };
  const Case cases[] = {
      {"overlapping squares by the even-odd rule", flat(), 0,
       {{square(0, 0, 4, 4), false}, {square(2, 2, 6, 6), false}}, 24, 2},
      {"a square with a flagged square inside, in order", flat(), 1,
       {{square(0, 0, 10, 10), false}, {square(2, 2, 8, 8), true}}, 64, 2},
      {"a second square of the same kind is united", flat(), 1,
       {{square(0, 0, 4, 4), false}, {square(2, 2, 6, 6), false}}, 28, 1},
      {"a hole between two outers, in order", flat(), 1,
       {{square(0, 0, 6, 6), false}, {square(2, 2, 8, 8), true}, {square(4, 4, 10, 10), false}},
       56, 2},
      {"the same squares by the even-odd rule", flat(), 0,
       {{square(0, 0, 6, 6), false}, {square(2, 2, 8, 8), true}, {square(4, 4, 10, 10), false}},
       52, -1},
      {"a loop crossing itself", flat(), 1, {{{{0, 0}, {6, 6}, {6, 0}, {0, 6}}, false}}, 18, 2},
      {"a square facing +X is turned into the frame and back", facingX(), 0,
       {{square(0, 0, 3, 2), false}}, 6, 1},
      {"overlapping squares in a tilted plane", tilted(), 0,
       {{square(0, 0, 4, 4), false}, {square(2, 2, 6, 6), false}}, 24, 2},
      {"a flagged square in a tilted plane, in order", tilted(), 1,
       {{square(0, 0, 10, 10), false}, {square(2, 2, 8, 8), true}}, 64, 2},
      {"equal squares cancel", flat(), 0, {{square(1, 1, 5, 5), false}, {square(1, 1, 5, 5), false}},
       0, 0},
      {"a contour with a coordinate that is not a number is left out", flat(), 1,
       {{square(0, 0, 4, 4), false}, {{{1, 1}, {nan, 3}, {3, 3}}, false}}, 16, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ClipSpace space;
    ClipChainList list;
    for (size_t i = 0; i < k.inputs.size(); ++i)
      addRing(space, list, k.plane, k.inputs[i].ring, k.inputs[i].hole, uint32_t(i + 1));
    ASSERT_TRUE(space.normalizePolygons(list, k.mode, true));
    const Result r = read(list, k.plane);
    EXPECT_LT(r.height, 1e-9);
    std::vector<Input> finite;
    for (const Input& i : k.inputs)
      if (std::all_of(i.ring.begin(), i.ring.end(), [](P2 p) { return std::isfinite(p.x); }))
        finite.push_back(i);
    const double area = expectRegion(finite, k.mode, r, -1, 11);
    EXPECT_NEAR(area, k.area, 1e-9);
    if (k.rings >= 0) EXPECT_EQ(int(r.rings.size()), k.rings);
    // Each hole follows the outer it lies in.
    for (size_t i = 0; i < r.rings.size(); ++i)
      if (r.holes[i]) {
        ASSERT_GT(i, 0u);
        size_t outer = i;
        while (outer > 0 && r.holes[outer]) --outer;
        EXPECT_FALSE(r.holes[outer]);
        for (const P2& p : r.rings[i])
          EXPECT_TRUE(evenOdd(r.rings[outer], p) || distanceToRing(r.rings[outer], p) < 1e-9);
      }
    list.clear();
  }
}

// Each result takes the attributes of the last input that holds it, or of the first input when
// none does or when attributes are not copied.
TEST(PolygonSets, NormalizeCopiesTheAttributesOfTheContourHoldingEachResult) {
  for (bool copy : {true, false}) {
    ClipSpace space;
    ClipChainList list;
    addRing(space, list, flat(), square(0, 0, 6, 6), false, 11);
    addRing(space, list, flat(), square(2, 2, 8, 8), true, 22);
    addRing(space, list, flat(), square(4, 4, 10, 10), false, 33);
    addRing(space, list, flat(), square(20, 20, 22, 22), true, 44);
    ASSERT_TRUE(space.normalizePolygons(list, ClipSpace::kNormalizeSequential, copy));
    const Result r = read(list, flat());
    ASSERT_EQ(r.rings.size(), 2u);
    for (size_t i = 0; i < r.rings.size(); ++i) {
      // The L left of the first square, and the third square whole.
      const bool third = evenOdd(r.rings[i], {9, 9});
      EXPECT_EQ(r.tags[i], copy && third ? 33u : 11u) << "ring " << i;
      EXPECT_FALSE(r.holes[i]);
    }
    list.clear();
  }
  // A flagged first contour: the results are read as its kind, so the merged outline is a hole.
  ClipSpace space;
  ClipChainList list;
  addRing(space, list, flat(), square(0, 0, 4, 4), true, 1);
  addRing(space, list, flat(), square(2, 2, 6, 6), true, 2);
  ASSERT_TRUE(space.normalizePolygons(list, ClipSpace::kNormalizeSequential, false));
  const Result r = read(list, flat());
  ASSERT_EQ(r.rings.size(), 1u);
  EXPECT_TRUE(r.holes[0]);
  EXPECT_NEAR(std::fabs(signedArea(r.rings[0])), 28, 1e-9);
  list.clear();
}

TEST(PolygonSets, NormalizeRefusesWhatHasNoPlane) {
  ClipSpace space;
  ClipChainList list;
  EXPECT_FALSE(space.normalizePolygons(list, 0, true));
  // A square and the same square turned the other way: their normals cancel.
  addRing(space, list, flat(), square(0, 0, 2, 2), false, 1);
  Ring back = square(0, 0, 2, 2);
  std::reverse(back.begin(), back.end());
  addRing(space, list, flat(), back, false, 2);
  for (int mode : {0, 1}) {
    EXPECT_FALSE(space.normalizePolygons(list, mode, true));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.first->tag, 1u);
    EXPECT_EQ(list.first->next->first->x, 0.0);
    EXPECT_EQ(list.first->next->first->y, 2.0);
  }
  // Given the plane's normal, the two are merged (the even-odd rule leaves nothing of them).
  const KvGeVector3d z(0, 0, 1);
  EXPECT_TRUE(space.normalizePolygons(list, 0, true, &z));
  EXPECT_TRUE(list.isEmpty());
  // The clipper's own settings are as they were.
  EXPECT_EQ(space.polyClip()->setSimpleRings(false), false);
  list.clear();
  // A tolerance that is no length is not taken: the square and its hole still come out.
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), -1.0, 0.0,
                     std::numeric_limits<double>::infinity()}) {
    addRing(space, list, flat(), square(0, 0, 4, 4), false, 1);
    addRing(space, list, flat(), square(1, 1, 3, 3), true, 2);
    const KvGeTolerance tolerance{bad, bad};
    ASSERT_TRUE(space.normalizePolygons(list, 1, true, nullptr, &tolerance)) << bad;
    const Result r = read(list, flat());
    ASSERT_EQ(r.rings.size(), 2u) << bad;
    EXPECT_NEAR(signedArea(r.rings[0]) + signedArea(r.rings[1]), 12.0, 1e-9) << bad;
    list.clear();
  }
}

// Seeded random contours, some crossing themselves and each other, both modes.
TEST(PolygonSets, NormalizeOfRandomContoursAgreesWithTheirReading) {
  std::mt19937 rng(20261220);
  std::uniform_real_distribution<double> u(0.0, 10.0);
  std::uniform_int_distribution<int> vertices(3, 7), contours(1, 4);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const int mode = round % 2;
    const Plane plane = round % 3 == 0 ? tilted() : flat();
    std::vector<Input> inputs;
    for (int c = contours(rng); c > 0; --c) {
      Input in{{}, inputs.empty() ? false : u(rng) < 3.0};
      for (int v = vertices(rng); v > 0; --v) in.ring.push_back({u(rng), u(rng)});
      inputs.push_back(in);
    }
    ClipSpace space;
    ClipChainList list;
    for (const Input& in : inputs) addRing(space, list, plane, in.ring, in.hole, 0);
    const KvGeVector3d n = plane.normal();
    ASSERT_TRUE(space.normalizePolygons(list, mode, false, &n));
    const Result r = read(list, plane);
    EXPECT_LT(r.height, 1e-9);
    expectRegion(inputs, mode, r, 0, 10);
    list.clear();
  }
}

TEST(PolygonSets, ContainsPointWithItsTolerance) {
  ClipSpace space;
  ClipChainList list;
  // An L: [0, 10] x [0, 4] and [0, 4] x [0, 10].
  const Ring l = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
  ClipChain* c = addRing(space, list, flat(), l, false, 0);
  const double e = 1e-3;
  struct Case {
    P2 q;
    int want;
  };
  const Case cases[] = {
      {{2, 2}, 1},          {{7, 2}, 1},           {{2, 7}, 1},        {{7, 7}, 0},
      {{-1, 2}, 0},         {{11, 2}, 0},          {{2, -1}, 0},       {{10, 4 + 5e-4}, -1},
      {{4 + 5e-4, 4}, -1},  {{7, 4}, -1},          {{7, 4 + 2e-3}, 0}, {{7, 4 - 2e-3}, 1},
      {{4, 7}, -1},         {{4 + 1e-4, 7}, -1},   {{0, 5}, -1},       {{4 + 2e-2, 7}, 0},
      {{4 - 2e-2, 7}, 1},   {{10 + 5e-4, 2}, -1},
  };
  for (const Case& k : cases)
    EXPECT_EQ(ExClip::containsPoint(*c, k.q.x, k.q.y, e), k.want) << k.q.x << ", " << k.q.y;
  // Away from the edges the answer is the even-odd reading, for a concave random contour too.
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> u(-1.0, 11.0);
  Ring star;
  for (int i = 0; i < 14; ++i) {
    const double a = 2 * M_PI * i / 14, r = i % 2 ? 5 : 2;
    star.push_back({5 + r * std::cos(a), 5 + r * std::sin(a)});
  }
  ClipChain* s = addRing(space, list, flat(), star, false, 0);
  for (int i = 0; i < 4000; ++i) {
    const P2 q{u(rng), u(rng)};
    if (distanceToRing(l, q) > 0.01)
      ASSERT_EQ(ExClip::containsPoint(*c, q.x, q.y, e), evenOdd(l, q) ? 1 : 0);
    if (distanceToRing(star, q) > 0.01)
      ASSERT_EQ(ExClip::containsPoint(*s, q.x, q.y, e), evenOdd(star, q) ? 1 : 0);
  }
  list.clear();
}

TEST(PolygonSets, InsidePolygonCountsOutersAgainstHoles) {
  ClipSpace space;
  ClipChainList list;
  ClipChain* outer = addRing(space, list, flat(), square(0, 0, 10, 10), false, 0);
  addRing(space, list, flat(), square(2, 2, 8, 8), true, 0);
  ClipChain* island = addRing(space, list, flat(), square(4, 4, 6, 6), false, 0);
  addRing(space, list, flat(), square(20, 0, 24, 4), false, 0);
  const double e = 1e-9;
  struct Case {
    P2 q;
    bool all;        // over the whole list
    bool beforeIsland;  // over the outer and the hole only
  };
  const Case cases[] = {
      {{1, 1}, true, true},   {{3, 3}, false, false}, {{5, 5}, true, false},
      {{22, 2}, true, false}, {{15, 5}, false, false}, {{2, 5}, false, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(ExClip::isInsidePolygon(outer, nullptr, k.q.x, k.q.y, e), k.all) << k.q.x;
    EXPECT_EQ(ExClip::isInsidePolygon(outer, island, k.q.x, k.q.y, e), k.beforeIsland) << k.q.x;
  }
  // Contours: one in the ring between outer and hole, one in the hole, one in the island, and
  // the outer itself, which is not larger than itself.
  struct Contour {
    Ring ring;
    bool inside;
  };
  const Contour contours[] = {{square(0.5, 0.5, 1.5, 1.5), true},
                              {square(2.5, 2.5, 3.5, 3.5), false},
                              {square(4.5, 4.5, 5.5, 5.5), true},
                              {square(0, 0, 10, 10), false}};
  ClipChainList probes;
  for (const Contour& k : contours) {
    ClipChain* p = addRing(space, probes, flat(), k.ring, false, 0);
    EXPECT_EQ(ExClip::isContourInsidePolygon(outer, nullptr, *p, e, true), k.inside);
  }
  probes.clear();
  list.clear();
}

// The merge is logged with its chains, mode, attribute choice, normal and tolerance.
TEST(PolygonSets, NormalizeIsLoggedWithItsArguments) {
  std::vector<uint8_t> block(8192, 0xEE);
  auto stream = KvFlatMemStream::createNew(block.data(), block.size(), 0);
  ClipSpace space;
  space.startLogging(stream.get());
  ClipChainList list;
  addRing(space, list, flat(), square(0, 0, 4, 4), false, 0);
  addRing(space, list, flat(), square(1, 1, 2, 2), true, 0);
  const size_t start = static_cast<size_t>(stream->position());
  const KvGeVector3d z(0, 0, 1);
  const KvGeTolerance tolerance{1e-6, 1e-7};
  ASSERT_TRUE(space.normalizePolygons(list, 1, true, &z, &tolerance));
  const size_t end = static_cast<size_t>(stream->position());
  int32_t op = 0;
  std::memcpy(&op, block.data() + start, 4);
  EXPECT_EQ(op, 34);
  // The tail: mode, copy, normal given and the normal, tolerance given and its two values.
  const uint8_t* tail = block.data() + end - (4 + 1 + 1 + 24 + 1 + 16);
  int32_t mode = -1;
  std::memcpy(&mode, tail, 4);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(tail[4], 1);
  EXPECT_EQ(tail[5], 1);
  double normal[3], values[2];
  std::memcpy(normal, tail + 6, 24);
  EXPECT_EQ(normal[2], 1.0);
  EXPECT_EQ(tail[30], 1);
  std::memcpy(values, tail + 31, 16);
  EXPECT_EQ(values[0], 1e-6);
  EXPECT_EQ(values[1], 1e-7);
  // Eight vertices of three coordinates lie between the opcode and the tail.
  EXPECT_GT(end - start, 4u + 43u + 8u * 24u);
  // The result with the given tolerance is the square with its hole.
  const Result r = read(list, flat());
  ASSERT_EQ(r.rings.size(), 2u);
  EXPECT_TRUE(r.holes[1]);
  list.clear();
  space.stopLogging();
}

}  // namespace exclippolygonsetstest
