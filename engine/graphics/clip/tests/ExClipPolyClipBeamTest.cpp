// The scanline clipper at a beam's top: maxima, edges going on into a horizontal, intermediate
// vertices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "ExClipContext.h"
#include "ExClipPolyClip.h"

namespace exclippolyclipbeamtest {

using ExClip::ClipChain;
using ExClip::ClipChainList;
using ExClip::ClipContext;
using ExClip::PolyClip;

using Ring = std::vector<std::pair<double, double>>;

ClipChain* addRing(ClipContext& ctx, ClipChainList& list, const Ring& ring) {
  std::vector<double> c;
  for (const auto& p : ring) {
    c.push_back(p.first);
    c.push_back(p.second);
  }
  return ctx.appendChain(list, c.data(), static_cast<int32_t>(ring.size()), 2);
}


double ringArea(const ClipChain& chain) {
  double twice = 0.0;
  for (const ExClip::ClipVertex* v = chain.first; v; v = v->next) {
    const ExClip::ClipVertex* w = v->next ? v->next : chain.first;
    twice += v->x * w->y - w->x * v->y;
  }
  return twice / 2.0;
}

// The tops of beams (the sweep runs towards smaller y): several rings ending at one height,
// edges going on into a horizontal edge or into the next edge of their bound there, and rings
// that meet along edges that start at such a vertex. Each case is the union of its rings; the
// rings, their areas and vertex counts are worked out by hand.
TEST(PolyClipBeam, BeamTopsCloseMaximaAndCarryBoundsOnTheirNextEdge) {
  struct Case {
    const char* what;
    uint32_t options;
    std::vector<Ring> rings;
    std::vector<double> areas;  // of the result chains, in order
    std::vector<int32_t> vertices;
  };
  const Case cases[] = {
      {"three triangles ending at one height",
       ExClip::kKeepCollinear,
       {{{0, 3}, {2, 3}, {1, 0}}, {{10, 2}, {12, 2}, {11, 0}}, {{20, 1}, {22, 1}, {21, 0}}},
       {3, 2, 1},
       {3, 3, 3}},
      {"a ring whose bound turns flat at a beam top",
       ExClip::kKeepCollinear,
       {{{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}},
       {5},
       {6}},
      {"a ring with a vertex part way up a side",
       ExClip::kKeepCollinear,
       {{{0, 0}, {4, 0}, {5, 2}, {4, 4}, {0, 4}}},
       {18},
       {5}},
      {"two rings sharing a side that one of them breaks at a vertex",
       ExClip::kKeepCollinear,
       {{{0, 0}, {1, 0}, {1, 1}, {1, 2}, {0, 2}}, {{1, 0}, {2, 0}, {2, 3}, {1, 3}}},
       {5},
       {7}},
      {"two rings whose sides turn onto one line at one vertex",
       0,
       {{{0, 0}, {1, 0}, {1, 1}, {0.5, 2}, {0, 2}}, {{1, 0}, {2, 0}, {2, 2}, {1.5, 2}, {1, 1}}},
       {3.5},
       {7}},
      {"two diamonds touching at a vertex, kept as simple rings",
       ExClip::kSimpleRings,
       {{{0, 1}, {0.5, 0}, {1, 1}, {0.5, 2}}, {{1, 1}, {1.5, 0}, {2, 1}, {1.5, 2}}},
       {1, 1},
       {4, 4}},
      {"a ring round a hole that touches it at a vertex, kept as simple rings",
       ExClip::kSimpleRings,
       {{{0, 0}, {2, 0}, {1, 2}, {3, 2}, {2, 0}, {4, 0}, {4, 4}, {0, 4}}},
       {-2, 16},
       {3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClipContext ctx;
    PolyClip clip(&ctx, c.options);
    ClipChainList in, out;
    for (const Ring& r : c.rings)
      addRing(ctx, in, r);
    ASSERT_TRUE(clip.loadChains(in, ExClip::kRoleSubject, true));
    ASSERT_TRUE(
        clip.clipToChains(ExClip::kOpUnion, out, ExClip::kFillNonZero, ExClip::kFillNonZero));
    std::vector<double> areas;
    std::vector<int32_t> vertices;
    for (const ClipChain* r = out.first; r; r = r->next) {
      areas.push_back(ringArea(*r));
      vertices.push_back(r->vertexCount());
    }
    EXPECT_EQ(areas, c.areas);
    EXPECT_EQ(vertices, c.vertices);
    in.clear();
    out.clear();
  }
}

}  // namespace exclippolyclipbeamtest
