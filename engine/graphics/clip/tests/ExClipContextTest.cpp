// The engine's record pools, vertex interpolation, magnitude epsilon and error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ExClipContext.h"
#include "ExClipTolerance.h"

namespace exclipcontexttest {

using ExClip::ChainLoader;
using ExClip::ClipParam;

TEST(ClipContext, BlockPoolGrowsByWholeBlocksAndReusesInReleaseOrder) {
  ChainLoader<ClipParam> pool(4);
  ClipParam* r[5];
  for (auto*& p : r)
    p = pool.acquire();
  EXPECT_EQ(pool.blockCount(), 2u);
  EXPECT_EQ(pool.cursor(), (1u << 16) | 1u);  // index 1 of block 1
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(r[i + 1] - r[i], 1);  // one block holds the first four
  // Released a, b, c come back as a, b, c, with their fields reset.
  r[2]->parameter = 7;
  r[2]->entering = false;
  for (int i : {2, 0, 3}) {
    ExClip::addRef(r[i]);
    ExClip::releaseRef(r[i]);
  }
  EXPECT_EQ(pool.acquire(), r[2]);
  EXPECT_EQ(pool.acquire(), r[0]);
  EXPECT_EQ(pool.acquire(), r[3]);
  EXPECT_EQ(r[2]->parameter, 0.0);
  EXPECT_TRUE(r[2]->entering);
  EXPECT_EQ(pool.blockCount(), 2u);
}

// The crossings of a chain with a prism's contours: kept in (edge, parameter) order, a record
// going after those equal to it, against a stable sort of the same records as oracle; they come
// from the context's pool of 16 a block, go back to it when the list is cleared, and a reset
// of the pools frees its blocks.
TEST(ClipContext, RunCrossingsKeepEdgeOrderAndReturnToTheirPool) {
  ExClip::ClipContext ctx;
  std::mt19937 rng(121);
  std::uniform_int_distribution<int> edge(0, 5), param(0, 3);
  for (int round = 0; round < 200; ++round) {
    const int n = 1 + round % 40;
    ExClip::ClipRunCrossingList list;
    std::vector<ExClip::ClipRunCrossing*> made;
    for (int i = 0; i < n; ++i) {
      ExClip::ClipRunCrossing* x = ctx.runCrossingPool().acquire();
      // Few distinct keys, so most records have equals; every third round in order already.
      x->edgeIndex = round % 3 == 0 ? i / 3 : edge(rng);
      x->parameter = round % 3 == 0 ? 0.5 : param(rng) / 4.0;
      x->contour = i;
      made.push_back(x);
      list.insertSorted(x);
    }
    std::vector<ExClip::ClipRunCrossing*> expected = made;
    std::stable_sort(expected.begin(), expected.end(), [](const auto* a, const auto* b) {
      return a->edgeIndex < b->edgeIndex ||
             (a->edgeIndex == b->edgeIndex && a->parameter < b->parameter);
    });
    std::vector<ExClip::ClipRunCrossing*> got;
    for (ExClip::ClipRunCrossing* x = list.first; x; x = x->next) {
      EXPECT_EQ(x->prev, got.empty() ? nullptr : got.back()) << "round " << round;
      got.push_back(x);
    }
    EXPECT_EQ(list.last, got.empty() ? nullptr : got.back());
    EXPECT_EQ(got, expected) << "round " << round;
    list.clear();
    EXPECT_FALSE(ctx.runCrossingPool().hasRecordsInUse()) << "round " << round;
    // A record handed back is reset.
    EXPECT_EQ(made.front()->contour, -1);
    EXPECT_EQ(made.front()->chain, nullptr);
  }
  // Forty records at most were out at once: three blocks of 16.
  EXPECT_EQ(ctx.runCrossingPool().blockSize(), 16u);
  EXPECT_EQ(ctx.runCrossingPool().blockCount(), 3u);
  ctx.resetPools();
  EXPECT_EQ(ctx.runCrossingPool().blockCount(), 0u);
  EXPECT_EQ(ctx.runCrossingPool().cursor(), 0u);
}

TEST(ClipContext, BlockNumberNeverWrapsOntoLiveRecords) {
  ChainLoader<ClipParam> pool(1);
  for (size_t i = 0; i < ChainLoader<ClipParam>::kMaxBlocks; ++i)
    pool.acquire();
  try {
    pool.acquire();
    ADD_FAILURE() << "block 65,536 was handed out";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eOutOfMemory);
  }
}

TEST(ClipContext, ReleasedRecordsComeBackReset) {
  ExClip::ClipContext ctx;
  ExClip::ClipVertexData* d = ctx.vertexDataPool().acquire();
  d->index[0] = 4;
  d->flags = 0x30;
  ExClip::ClipCrossing* c = ctx.crossingPool().acquire();
  c->index = 2;
  c->flags = 0x14;
  ExClip::ClipVertex* v = ctx.newVertex(1, 2, 3);
  c->vertex = v;  // not counted: a crossing only names its vertex
  ExClip::addRef(v);
  ExClip::assignRef(v->data, d);
  ExClip::assignRef(v->crossing, c);
  ExClip::releaseRef(v);  // the vertex goes and takes its data and crossing with it
  EXPECT_EQ(d->index[0], -1);
  EXPECT_EQ(d->flags, 0u);
  EXPECT_EQ(c->index, -1);
  EXPECT_EQ(c->flags, 0u);
  EXPECT_EQ(c->vertex, nullptr);
  EXPECT_EQ(ctx.vertexDataPool().acquire(), d);
}

TEST(ClipContext, InterpolationTakesAttributesPresentOnTheFirstVertex) {
  ExClip::ClipContext ctx;
  ExClip::ClipVertex* a = ctx.newVertex(0, 0, 0);
  ExClip::ClipVertex* b = ctx.newVertex(10, 20, 4);
  ExClip::ClipVertexData* da = ctx.vertexDataPool().acquire();
  ExClip::ClipVertexData* db = ctx.vertexDataPool().acquire();
  da->flags = ExClip::ClipVertexData::kHasColor | ExClip::ClipVertexData::kHasNormal;
  da->color[0] = 0.0f;
  db->color[0] = 1.0f;  // db does not claim a colour; its stored values are still the target
  da->normal[2] = 1.0;
  db->normal[0] = 1.0;
  db->flags = ExClip::ClipVertexData::kHasTexture;
  db->texture[0] = 5.0;
  da->index[1] = 7;
  db->index[2] = 7;
  ExClip::assignRef(a->data, da);
  ExClip::assignRef(b->data, db);
  ExClip::ClipVertex* t = ctx.newVertex(0, 0, 0);
  ctx.interpolateVertex(*t, *a, *b, 0.25, true, true, true);
  EXPECT_DOUBLE_EQ(t->x, 2.5);
  EXPECT_DOUBLE_EQ(t->y, 5.0);
  EXPECT_DOUBLE_EQ(t->z, 1.0);
  ASSERT_NE(t->data, nullptr);
  EXPECT_FLOAT_EQ(t->data->color[0], 0.25f);
  EXPECT_EQ(t->data->index[1], 7);
  EXPECT_FALSE(t->data->flags & ExClip::ClipVertexData::kHasTexture);
  const double* n = t->data->normal;
  EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-15);
  EXPECT_NEAR(n[0] / n[2], 1.0 / 3.0, 1e-15);
}

TEST(ClipContext, EpsilonAndToleranceBlockFollowTheMagnitude) {
  EXPECT_EQ(ExClip::epsilonOf(1.0), std::ldexp(1.0, -51));
  EXPECT_EQ(ExClip::epsilonOf(0.75), std::ldexp(1.0, -52));
  EXPECT_EQ(ExClip::epsilonOf(0.0), 2.2250738585072014e-308);
  EXPECT_EQ(ExClip::epsilonOf(-1024.0), std::ldexp(1.0, -41));
  ExClip::ToleranceBlock b;
  double target = 0;
  b.target = &target;
  const ExClip::ToleranceSetting scaled{2.0, 2};
  ExClip::computeToleranceBlock(b, 1.0, &scaled, 10.0);
  EXPECT_EQ(b.base, std::ldexp(1.0, -51) * 20.0);
  EXPECT_EQ(target, b.base);
  EXPECT_EQ(b.fourTimes, 4 * b.base);
  EXPECT_EQ(b.clamped, 1e-10);
  const ExClip::ToleranceSetting absolute{0.5, 1};
  ExClip::computeToleranceBlock(b, 1e20, &absolute, 10.0);
  EXPECT_EQ(b.squared, 0.25);
  EXPECT_EQ(b.clamped, 0.001);
  ExClip::computeToleranceBlock(b, 1e18, nullptr, 10.0);
  EXPECT_EQ(b.squared, b.base * b.base);
}

TEST(ClipContext, ClipExceptionCarriesItsMessageAndCode313) {
  try {
    ExClip::ClipException::raise("Maxima calculation error.");
    ADD_FAILURE();
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eExtendedError);
    const KvString text = e.description();
    std::string s;
    for (int32_t i = 0; i < text.length(); ++i)
      s += static_cast<char>(text[i]);
    EXPECT_EQ(s, "Maxima calculation error.");
  }
}

// A piece made from a chain carries the chain's cached values and points back to the same source
// polygon; the source goes back to its pool only when the last piece lets go of it.
TEST(ClipContext, PiecesShareTheirSourceChainByReference) {
  ExClip::ClipContext ctx;
  ExClip::ClipSourceChain* source = ctx.sourceChainPool().acquire();
  source->ordinal = 3;
  ExClip::ClipChainList list;
  const double square[] = {0, 0, 2, 0, 2, 2, 0, 2};
  ExClip::ClipChain* chain = ctx.appendChain(list, square, 4, 2);
  ExClip::assignRef(chain->sourceChain, source);
  chain->flags = ExClip::ChainBody::kAreaKnown | ExClip::ChainBody::kLinkedVertices;
  chain->area = 4.0;
  chain->normal[2] = -1.0;
  chain->extentsMax[0] = 2.0;
  chain->tag = 11;
  ExClip::ClipChain* piece = ctx.copyChain(*chain, ExClip::ChainBody::kLinkedVertices);
  list.append(piece);
  EXPECT_EQ(piece->flags, ExClip::ChainBody::kAreaKnown);
  EXPECT_EQ(piece->tag, 11u);
  EXPECT_EQ(piece->area, 4.0);
  EXPECT_EQ(piece->normal[2], -1.0);
  EXPECT_EQ(piece->extentsMax[0], 2.0);
  EXPECT_EQ(piece->sourceChain, source);
  EXPECT_EQ(piece->vertexCount(), 4);
  EXPECT_NE(piece->first, chain->first);
  EXPECT_EQ(source->references, 2);
  list.clear();  // both chains go, and with them the last references to the source
  EXPECT_EQ(source->references, 0);
  EXPECT_EQ(source->ordinal, 0);
  EXPECT_EQ(ctx.sourceChainPool().acquire(), source);
}

TEST(ClipContext, ReleasedSectionChainGivesBackItsIntervalsAndVertices) {
  ExClip::ClipContext ctx;
  ExClip::ClipSectionChain* section = ctx.sectionChainPool().acquire();
  ExClip::addRef(section);
  ExClip::ClipVertex* v = ctx.newVertex(1, 1, 0);
  section->appendVertex(v);
  ExClip::ClipInterval* interval = ctx.intervalPool().acquire();
  ExClip::addRef(interval);
  ExClip::ClipParam* start = ctx.paramPool().acquire();
  ExClip::assignRef(interval->start, start);
  section->intervals.first = section->intervals.last = interval;
  ExClip::releaseRef(section);
  EXPECT_TRUE(section->intervals.isEmpty());
  EXPECT_EQ(section->first, nullptr);
  // Released in the order the section let go of them: the vertex, then the interval's start.
  EXPECT_EQ(ctx.vertexPool().acquire(), v);
  EXPECT_EQ(ctx.intervalPool().acquire(), interval);
  EXPECT_EQ(ctx.paramPool().acquire(), start);
}

}  // namespace exclipcontexttest
