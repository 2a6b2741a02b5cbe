// The polygon prism shape cutting polygon chains: the way a run is taken by the shape's kind,
// the data every new vertex carries, and the area kept, measured against an independent
// clipper of convex pieces written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ExClipSpace.h"

namespace exclippolyshapetest {

using ExClip::ClipChain;
using ExClip::ClipChainList;
using ExClip::ClipCounters;
using ExClip::ClipPoly;
using ExClip::ClipSpace;
using ExClip::ClipVertex;
using ExClip::ClipVertexData;

struct ShapePt {
  double x, y;
};
using ShapeRing = std::vector<ShapePt>;

const double kShapePi = std::acos(-1.0);

// A space with one prism along z made of the contours (the first decides the mode).
struct ShapeSpace {
  ShapeSpace(const std::vector<ShapeRing>& contours, bool inverted) {
    poly = space.createPoly();
    for (const ShapeRing& ring : contours) {
      std::vector<KvGePoint3d> pts;
      for (const ShapePt& p : ring)
        pts.emplace_back(p.x, p.y, 0.0);
      ExClip::PolygonDefinition def;
      def.count = static_cast<int32_t>(pts.size());
      def.points = pts.data();
      EXPECT_TRUE(space.setPoly(poly, def, inverted ? 1 : 0));
    }
    space.attachShape(poly);
  }
  ~ShapeSpace() { space.reset(true); }
  ClipSpace space;
  ClipPoly* poly = nullptr;
};

double shapeRingArea(const ShapeRing& r) {
  double twice = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    const ShapePt& a = r[i];
    const ShapePt& b = r[(i + 1) % r.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice / 2;
}

// The chain's area seen along z.
double shapeChainArea(const ClipChain& c) {
  double twice = 0;
  for (const ClipVertex* v = c.first; v; v = v->next) {
    const ClipVertex* w = v->next ? v->next : c.first;
    twice += v->x * w->y - w->x * v->y;
  }
  return twice / 2;
}

// Outers count positive and holes negative, whichever way each turns.
double shapeListArea(const ClipChainList& list) {
  double a = 0;
  for (const ClipChain* c = list.first; c; c = c->next) {
    const double s = std::fabs(shapeChainArea(*c));
    a += (c->flags & ClipChain::kContinuation) ? -s : s;
  }
  return a;
}

// The oracle: the part of a polygon inside a convex counter-clockwise one, cut side by side.
ShapeRing shapeClipConvex(ShapeRing subject, const ShapeRing& convex) {
  for (size_t i = 0; i < convex.size() && !subject.empty(); ++i) {
    const ShapePt& a = convex[i];
    const ShapePt& b = convex[(i + 1) % convex.size()];
    auto side = [&](const ShapePt& p) {
      return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    };
    ShapeRing out;
    for (size_t k = 0; k < subject.size(); ++k) {
      const ShapePt& p = subject[k];
      const ShapePt& q = subject[(k + 1) % subject.size()];
      const double sp = side(p), sq = side(q);
      if (sp >= 0) out.push_back(p);
      if ((sp >= 0) != (sq >= 0)) {
        const double t = sp / (sp - sq);
        out.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
      }
    }
    subject = out;
  }
  return subject;
}

ShapeRing shapeCounterClockwise(ShapeRing r) {
  if (shapeRingArea(r) < 0) std::reverse(r.begin(), r.end());
  return r;
}

// A chain of the ring on the plane z = 0.3 x - 0.2 y + 1.
ClipChain* shapeAppendRing(ClipSpace& space, ClipChainList& list, const ShapeRing& ring,
                           uint32_t flags = 0) {
  std::vector<double> c;
  for (const ShapePt& p : ring)
    c.insert(c.end(), {p.x, p.y, 0.3 * p.x - 0.2 * p.y + 1.0});
  return space.appendChain(list, c.data(), static_cast<int32_t>(ring.size()), 3,
                           flags | ClipChain::kClosednessKnown | ClipChain::kClosed);
}

const ShapeRing kShapeSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
const ShapeRing kShapeL = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};

TEST(ClipPolyShape, EdgeCasesOfThePathsTable) {
  struct Case {
    const char* what;
    std::vector<ShapeRing> shape;
    bool inverted;
    std::vector<std::pair<ShapeRing, bool>> run;  // rings, continuation
    ClipCounters counts;
    double area;     // kept, holes negative
    int32_t chains;  // output chains
    int32_t holes;   // of them with the continuation flag
    bool scanline;   // whether the run reached the scanline clipper
  };
  const std::vector<Case> cases = {
      {"triangle inside a convex square",
       {kShapeSquare},
       false,
       {{{{1, 1}, {3, 1}, {1, 3}}, false}},
       {1, 0, 0},
       2.0,
       1,
       0,
       false},
      {"triangle outside a convex square",
       {kShapeSquare},
       false,
       {{{{11, 1}, {13, 1}, {11, 3}}, false}},
       {0, 1, 0},
       0.0,
       0,
       0,
       false},
      {"holed square cut through its middle keeps its hole",
       {{{-5, -5}, {5, -5}, {5, 15}, {-5, 15}}},
       false,
       {{kShapeSquare, false}, {{{1, 4}, {3, 4}, {3, 6}, {1, 6}}, true}},
       {0, 0, 1},
       50.0 - 4.0,
       2,
       1,
       false},
      {"holed square cut through its hole",
       {{{-5, -5}, {2, -5}, {2, 15}, {-5, 15}}},
       false,
       {{kShapeSquare, false}, {{{1, 4}, {3, 4}, {3, 6}, {1, 6}}, true}},
       {0, 0, 1},
       20.0 - 2.0,
       1,
       0,
       false},
      {"inverted simple shape keeps the difference by the walk",
       {{{2, 2}, {5, 2}, {5, 6}, {2, 6}}},
       true,
       {{kShapeSquare, false}},
       {0, 0, 1},
       100.0 - 12.0,
       2,
       1,
       false},
      {"inverted self-touching shape keeps the difference through the general path",
       {{{5, 5}, {8, 6}, {6, 8}, {5, 5}, {2, 4}, {4, 2}}},
       true,
       {{kShapeSquare, false}},
       {0, 0, 1},
       100.0 - 8.0,
       2,
       1,  // the two triangles as one hole pinched at their common vertex
       true},
      {"concave shape cuts by walking the crossings",
       {kShapeL},
       false,
       {{{{-1, -1}, {11, -1}, {11, 11}, {-1, 11}}, false}},
       {0, 0, 1},
       64.0,
       1,
       0,
       false},
      {"run along the shape's sides keeps the walk (crossings at its corners)",
       {kShapeL},
       false,
       {{kShapeSquare, false}},
       {0, 0, 1},
       64.0,
       1,
       0,
       false},
      {"holed run cut by a concave shape keeps its hole",
       {kShapeL},
       false,
       {{{{-1, -1}, {11, -1}, {11, 11}, {-1, 11}}, false},
        {{{1, 1}, {3, 1}, {3, 3}, {1, 3}}, true}},
       {0, 0, 1},
       60.0,
       2,
       1,
       false},
      {"holed run cut through its hole by a concave shape",
       {kShapeL},
       false,
       {{{{-1, -1}, {11, -1}, {11, 11}, {-1, 11}}, false},
        {{{2, 3}, {6, 3}, {6, 5}, {2, 5}}, true}},
       {0, 0, 1},
       64.0 - 6.0,
       1,
       0,
       false},
      {"shape wholly inside the run comes out as its contour",
       {kShapeL},
       false,
       {{{{-1, -1}, {11, -1}, {11, 11}, {-1, 11}}, false}, {{{20, 20}, {21, 20}, {21, 21}}, true}},
       {0, 0, 1},
       64.0,
       1,
       0,
       false},
      {"edge-on chain never reaches the scanline clipper",
       {kShapeL},
       false,
       {{{{2, -1}, {2, 12}, {2, 12}, {2, -1}}, false}},
       {0, 0, 1},
       0.0,
       1,
       0,
       false},
  };
  for (const Case& c : cases) {
    ShapeSpace s(c.shape, c.inverted);
    ClipChainList input, output;
    for (const auto& [ring, hole] : c.run) {
      if (std::string(c.what).find("edge-on") != std::string::npos) {
        // Upright: x fixed, the ring's second coordinate read as the height.
        std::vector<double> pts;
        for (size_t i = 0; i < ring.size(); ++i)
          pts.insert(pts.end(), {ring[i].x, ring[i].y, i < 2 ? -2.0 : 5.0});
        s.space.appendChain(input, pts.data(), 4, 3,
                            ClipChain::kClosednessKnown | ClipChain::kClosed);
      } else {
        shapeAppendRing(s.space, input, ring, hole ? ClipChain::kContinuation : 0);
      }
    }
    ClipChain* const firstIn = input.first;
    ClipCounters counts;
    const int64_t before = s.poly->scanlineRunCount();
    s.poly->clipPolygons(input, output, counts);
    EXPECT_EQ(counts.inside, c.counts.inside) << c.what;
    EXPECT_EQ(counts.outside, c.counts.outside) << c.what;
    EXPECT_EQ(counts.split, c.counts.split) << c.what;
    EXPECT_EQ(s.poly->scanlineRunCount() > before, c.scanline) << c.what;
    EXPECT_EQ(output.size(), c.chains) << c.what;
    int32_t holes = 0;
    for (const ClipChain* k = output.first; k; k = k->next) {
      if (k->flags & ClipChain::kContinuation) {
        ++holes;
        // A hole follows the outer that holds it.
        EXPECT_TRUE(k->prev != nullptr) << c.what;
      }
    }
    EXPECT_EQ(holes, c.holes) << c.what;
    EXPECT_NEAR(shapeListArea(output), c.area, 1e-9) << c.what;
    if (c.counts.inside == 1) EXPECT_EQ(output.first, firstIn) << c.what << ": passed as it came";
    if (std::string(c.what).find("edge-on") != std::string::npos && output.first) {
      // The strip over the part of the line x = 2 that the L holds.
      double y0 = 1e300, y1 = -1e300;
      for (const ClipVertex* v = output.first->first; v; v = v->next) {
        y0 = std::min(y0, v->y);
        y1 = std::max(y1, v->y);
        EXPECT_NEAR(v->x, 2.0, 1e-12) << c.what;
      }
      EXPECT_NEAR(y0, 0.0, 1e-9) << c.what;
      EXPECT_NEAR(y1, 10.0, 1e-9) << c.what;
    }
    for (const ClipChain* k = output.first; k; k = k->next)
      for (const ClipVertex* v = k->first; v; v = v->next)
        if (std::string(c.what).find("edge-on") == std::string::npos)
          EXPECT_NEAR(v->z, 0.3 * v->x - 0.2 * v->y + 1.0, 1e-9) << c.what;
    input.clear();
    output.clear();
  }
}

// A band laid across the prism is cut by two of its sides and takes none of its corners: it is
// still cut, and counted so, on every path.
TEST(ClipPolyShape, ABandCutAcrossThePrismCountsAsCut) {
  for (const bool scanline : {false, true}) {
    SCOPED_TRACE(scanline);
    ShapeSpace s({kShapeL}, false);
    if (scanline) s.poly->setPathChoice(ClipPoly::PathChoice::kScanline);
    ClipChainList input, output;
    shapeAppendRing(s.space, input, {{-5, 1}, {15, 1}, {15, 3}, {-5, 3}}, 0);
    ClipCounters counts;
    const int64_t before = s.poly->scanlineRunCount();
    s.poly->clipPolygons(input, output, counts);
    EXPECT_EQ(s.poly->scanlineRunCount() > before, scanline);
    EXPECT_EQ(counts.split, 1);
    EXPECT_EQ(counts.inside, 0);
    EXPECT_EQ(counts.outside, 0);
    EXPECT_NEAR(shapeListArea(output), 20.0, 1e-9);
    input.clear();
    output.clear();
  }
}

// A star drawn in one stroke turns one way throughout yet is no convex region: even-odd, its
// middle lies outside.
TEST(ClipPolyShape, StarDrawnInOneStrokeIsNotTakenAsConvex) {
  ShapeRing star;
  for (int i = 0; i < 5; ++i) {
    const double a = kShapePi / 2 + 2 * kShapePi * (2 * i) / 5;
    star.push_back({5 + 4 * std::cos(a), 5 + 4 * std::sin(a)});
  }
  ShapeSpace s({star}, false);
  EXPECT_FALSE(s.poly->keepsConvexRegion());
  EXPECT_FALSE(s.poly->checkPoint(KvGePoint3d(5, 5, 0)));
  ClipChainList input, output;
  shapeAppendRing(s.space, input, {{4.5, 4.5}, {5.5, 4.5}, {5.5, 5.5}, {4.5, 5.5}});
  ClipCounters counts;
  s.poly->clipPolygons(input, output, counts);
  EXPECT_EQ(counts.outside, 1);
  EXPECT_TRUE(output.isEmpty());
  input.clear();
  output.clear();
  ShapeSpace square({kShapeSquare}, false);
  EXPECT_TRUE(square.poly->keepsConvexRegion());
}

// A square whose first side runs forward, back and forward again turns one way wherever it
// turns at all, and its two turns back cancel in the sum of turning angles; yet the plane of the
// side running back would cut the square away.
TEST(ClipPolyShape, SquareWithASpikeIsNotTakenAsConvex) {
  const ShapeRing spiked = {{0, 0}, {5, 0}, {3, 0}, {10, 0}, {10, 10}, {0, 10}};
  ShapeSpace s({spiked}, false);
  EXPECT_FALSE(s.poly->keepsConvexRegion());
  ClipChainList input, output;
  shapeAppendRing(s.space, input, {{2, 2}, {8, 2}, {8, 8}, {2, 8}});
  ClipCounters counts;
  s.poly->clipPolygons(input, output, counts);
  EXPECT_NEAR(shapeListArea(output), 36.0, 1e-9);
  input.clear();
  output.clear();
}

// A tilted 10 x 10 shell of faces whose vertices carry a colour ramp, the plane's normal and
// texture coordinates, all affine in the position: every vertex of what a prism keeps carries
// the source's values at its place, corners of the prism inside a face included.
TEST(ClipPolyShape, EveryNewVertexCarriesTheFaceData) {
  const double nx = -0.3, ny = 0.2, nz = 1.0;
  const double nl = std::sqrt(nx * nx + ny * ny + nz * nz);
  auto height = [](double x, double y) { return 0.3 * x - 0.2 * y + 1.0; };
  auto colour = [](double x, double y, int k) {
    return k == 0 ? 20.0 + 20.0 * x : (k == 1 ? 200.0 - 15.0 * y : 5.0 * x + 7.0 * y);
  };
  auto texture = [](double x, double y, int k) {
    return k == 0 ? 0.1 * x + 0.02 * y : (k == 1 ? 0.1 * y - 0.05 * x : 0.5);
  };
  struct Prism {
    const char* what;
    std::vector<ShapeRing> contours;
    bool inverted;
    bool oneFace;   // the whole square as one face instead of a grid of 100
    int32_t holes;  // expected hole chains, or -1 when not counted
  };
  const std::vector<Prism> prisms = {
      {"concave", {{{1.5, 1.5}, {8.5, 2.5}, {7.5, 8.5}, {4.5, 4.5}, {2.5, 8.5}}}, false, false, -1},
      {"convex", {{{5, 0.5}, {9.5, 5}, {5, 9.5}, {0.5, 5}}}, false, false, -1},
      {"inverted", {{{2.5, 2.5}, {7.5, 2.5}, {7.5, 7.5}, {2.5, 7.5}}}, true, false, -1},
      {"concave, wholly inside one face",
       {{{1.5, 1.5}, {8.5, 2.5}, {7.5, 8.5}, {4.5, 4.5}, {2.5, 8.5}}},
       false,
       true,
       0},
      {"holed, wholly inside one face",
       {{{1, 1}, {9, 1}, {9, 9}, {1, 9}}, {{3, 3}, {6, 3.5}, {6.5, 6}, {3.5, 6.5}}},
       false,
       true,
       1},
      {"inverted, wholly inside one face",
       {{{2.5, 2.5}, {7.5, 3.5}, {7.5, 7.5}, {2.5, 7.5}}},
       true,
       true,
       1},
  };
  for (const Prism& prism : prisms) {
    ShapeSpace s(prism.contours, prism.inverted);
    ClipChainList input, output;
    const int cells = prism.oneFace ? 1 : 10;
    const double step = 10.0 / cells;
    for (int i = 0; i < cells; ++i)
      for (int j = 0; j < cells; ++j) {
        const ShapeRing quad = {{i * step, j * step},
                                {(i + 1) * step, j * step},
                                {(i + 1) * step, (j + 1) * step},
                                {i * step, (j + 1) * step}};
        ClipChain* c = shapeAppendRing(s.space, input, quad);
        for (ClipVertex* v = c->first; v; v = v->next) {
          ClipVertexData* d = s.space.vertexDataPool().acquire();
          d->flags =
              ClipVertexData::kHasNormal | ClipVertexData::kHasColor | ClipVertexData::kHasTexture;
          for (int k = 0; k < 3; ++k) {
            d->color[k] = static_cast<float>(colour(v->x, v->y, k));
            d->texture[k] = texture(v->x, v->y, k);
          }
          d->color[3] = 255.0f;
          d->normal[0] = nx / nl;
          d->normal[1] = ny / nl;
          d->normal[2] = nz / nl;
          ExClip::assignRef(v->data, d);
        }
      }
    ClipCounters counts;
    s.poly->clipPolygons(input, output, counts);
    ASSERT_GT(counts.split, 0) << prism.what;
    int32_t vertices = 0;
    for (const ClipChain* c = output.first; c; c = c->next)
      for (const ClipVertex* v = c->first; v; v = v->next) {
        ++vertices;
        EXPECT_NEAR(v->z, height(v->x, v->y), 1e-9) << prism.what;
        ASSERT_TRUE(v->data != nullptr) << prism.what << " at " << v->x << ", " << v->y;
        const ClipVertexData& d = *v->data;
        ASSERT_EQ(d.flags & 0x70u, 0x70u) << prism.what;
        for (int k = 0; k < 3; ++k) {
          EXPECT_NEAR(d.texture[k], texture(v->x, v->y, k), 1e-9) << prism.what;
          // Colours are kept in single precision.
          EXPECT_NEAR(d.color[k], colour(v->x, v->y, k), 1e-4) << prism.what;
        }
        EXPECT_NEAR(d.normal[0], nx / nl, 1e-9) << prism.what;
        EXPECT_NEAR(d.normal[1], ny / nl, 1e-9) << prism.what;
        EXPECT_NEAR(d.normal[2], nz / nl, 1e-9) << prism.what;
      }
    EXPECT_GT(vertices, 0) << prism.what;
    if (prism.holes >= 0) {
      int32_t holes = 0;
      for (const ClipChain* c = output.first; c; c = c->next)
        if (c->flags & ClipChain::kContinuation) {
          ++holes;
          ASSERT_TRUE(c->prev != nullptr) << prism.what;
          // Behind the outer that holds it: every hole vertex inside that outer's bounds.
          const ClipChain* outer = c->prev;
          while (outer->flags & ClipChain::kContinuation)
            outer = outer->prev;
          EXPECT_GT(std::fabs(shapeChainArea(*outer)), std::fabs(shapeChainArea(*c))) << prism.what;
        }
      EXPECT_EQ(holes, prism.holes) << prism.what;
    }
    input.clear();
    output.clear();
  }
}

// Seeded random convex subjects against convex, simple (star-shaped) and self-touching prisms:
// the kept area by the shape's own way and by the scanline clipper alone both equal the sum
// over the prism's convex pieces of what the oracle keeps.
TEST(ClipPolyShape, PathsKeepTheAreaOfAnIndependentOracle) {
  std::mt19937 rng(20261231);
  std::uniform_real_distribution<double> u(-6.0, 16.0);
  std::uniform_real_distribution<double> radius(2.0, 5.0);
  auto convexHull = [](std::vector<ShapePt> p) {
    std::sort(p.begin(), p.end(), [](const ShapePt& a, const ShapePt& b) {
      return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    auto cross = [](const ShapePt& o, const ShapePt& a, const ShapePt& b) {
      return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    ShapeRing h;
    for (int pass = 0; pass < 2; ++pass) {
      const size_t base = h.size();
      for (size_t k = 0; k < p.size(); ++k) {
        const ShapePt& q = pass == 0 ? p[k] : p[p.size() - 1 - k];
        while (h.size() >= base + 2 && cross(h[h.size() - 2], h.back(), q) <= 0)
          h.pop_back();
        h.push_back(q);
      }
      h.pop_back();
    }
    return h;
  };
  for (int round = 0; round < 90; ++round) {
    const int kind = round % 3;  // 0 convex, 1 simple, 2 self-touching
    ShapeRing contour;
    std::vector<ShapeRing> pieces;  // convex, counter-clockwise, disjoint
    if (kind == 0) {
      std::vector<ShapePt> pts;
      for (int i = 0; i < 8; ++i)
        pts.push_back({u(rng) / 2 + 3, u(rng) / 2 + 3});
      contour = convexHull(pts);
      if (contour.size() < 3) continue;
      pieces.push_back(shapeCounterClockwise(contour));
    } else if (kind == 1) {
      const int n = 7 + round % 5;
      const ShapePt c{5, 5};
      for (int i = 0; i < n; ++i) {
        const double a = 2 * kShapePi * i / n, r = radius(rng);
        contour.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
      }
      for (int i = 0; i < n; ++i)
        pieces.push_back(shapeCounterClockwise({c, contour[i], contour[(i + 1) % n]}));
    } else {
      // Two triangles meeting at one vertex, drawn as one contour that passes it twice.
      const ShapePt m{5 + u(rng) / 10, 5 + u(rng) / 10};
      const ShapeRing a = {m, {m.x + radius(rng), m.y + 1}, {m.x + 1, m.y + radius(rng)}};
      const ShapeRing b = {m, {m.x - radius(rng), m.y - 1}, {m.x - 1, m.y - radius(rng)}};
      contour = {a[0], a[1], a[2], b[0], b[1], b[2]};
      pieces = {shapeCounterClockwise(a), shapeCounterClockwise(b)};
    }
    std::vector<ShapePt> spts;
    for (int i = 0; i < 5; ++i)
      spts.push_back({u(rng), u(rng)});
    const ShapeRing subject = convexHull(spts);
    if (subject.size() < 3) continue;
    double expected = 0;
    for (const ShapeRing& piece : pieces) {
      const ShapeRing kept = shapeClipConvex(subject, piece);
      if (kept.size() >= 3) expected += std::fabs(shapeRingArea(kept));
    }
    for (const ClipPoly::PathChoice choice :
         {ClipPoly::PathChoice::kAutomatic, ClipPoly::PathChoice::kScanline}) {
      ShapeSpace s({contour}, false);
      s.poly->setPathChoice(choice);
      ClipChainList input, output;
      shapeAppendRing(s.space, input, subject);
      ClipCounters counts;
      s.poly->clipPolygons(input, output, counts);
      const double got = shapeListArea(output);
      EXPECT_NEAR(got, expected, 1e-9 * std::max(1.0, expected))
          << "round " << round << " kind " << kind << " scanline "
          << (choice == ClipPoly::PathChoice::kScanline);
      EXPECT_EQ(counts.inside + counts.outside + counts.split, 1) << "round " << round;
      // Convex and simple shapes keep the scanline clipper out of it; a self-touching one
      // always takes it.
      EXPECT_EQ(s.poly->scanlineRunCount() > 0,
                choice == ClipPoly::PathChoice::kScanline || kind == 2)
          << "round " << round << " kind " << kind;
      input.clear();
      output.clear();
    }
  }
}

}  // namespace exclippolyshapetest
