// What the scanline clipper holds at its height for an outline of many vertices, counted through
// the allocator: every vertex keeps an edge record for the whole run, so the bytes a vertex costs
// decide how long an outline can be cut before memory, not the sweep, sets the limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ExClipPolyClip.h"
#include "KvLargestAllocation.h"

namespace exclippolyclipmemorytest {

using ExClip::ClipChainList;
using ExClip::ClipContext;
using ExClip::PolyClip;

// A circle with a smooth ripple, as the large-outline benchmark cuts it.
void appendRippledCircle(ClipContext& ctx, ClipChainList& list, int n) {
  std::vector<double> c;
  c.reserve(2 * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n, r = 1000.0 + 20.0 * std::sin(200.0 * a);
    c.push_back(r * std::cos(a));
    c.push_back(r * std::sin(a));
  }
  ctx.appendChain(list, c.data(), n, 2);
}

struct MemoryCase {
  const char* name;
  ExClip::PolyClipOp op;
  double window[8];
  size_t bytesPerVertex;  // the most the run may hold at its height, per input vertex
};

TEST(ExClipPolyClipMemory, OutlineHoldsFewBytesPerVertex) {
  if (!KvLargestAllocation::available()) GTEST_SKIP() << "allocations cannot be watched here";
  // Each input vertex holds an edge; each output vertex an output point and a vertex of the
  // result chain. The output keeps about two fifths of the vertices when the window covers a
  // corner, all of them for the union with a window inside.
  const MemoryCase cases[] = {
      {"corner cut",
       ExClip::kOpIntersection,
       {-500, -1200, 1200, -1200, 1200, 500, -500, 500},
       320},
      {"union", ExClip::kOpUnion, {-100, -100, 100, -100, 100, 100, -100, 100}, 430},
  };
  const int n = 40000;
  for (const MemoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClipContext ctx;
    ClipChainList subject, window, out;
    appendRippledCircle(ctx, subject, n);
    ctx.appendChain(window, c.window, 4, 2);
    size_t held = 0, points = 0;
    {
      const KvAllocationPeak peak;
      PolyClip clip(&ctx, ExClip::kKeepCollinear);
      ASSERT_TRUE(clip.loadChains(subject, ExClip::kRoleSubject, true));
      ASSERT_TRUE(clip.loadChains(window, ExClip::kRoleClip, true));
      ASSERT_TRUE(clip.clipToChains(c.op, out, ExClip::kFillEvenOdd, ExClip::kFillEvenOdd));
      held = peak.bytes();
    }
    for (const ExClip::ClipChain* r = out.first; r; r = r->next)
      for (const ExClip::ClipVertex* v = r->first; v; v = v->next)
        ++points;
    // The result is the cut outline, not a sign of a run that stopped early.
    EXPECT_GT(points, static_cast<size_t>(n) / 3);
    const size_t perVertex = held / static_cast<size_t>(n);
    EXPECT_LE(perVertex, c.bytesPerVertex)
        << held << " bytes held for " << n << " vertices, " << points << " output vertices";
    out.clear();
    subject.clear();
    window.clear();
  }
}

}  // namespace exclippolyclipmemorytest
