// The render's record pools: chunk sizes as they grow, reuse of the chunks after a rewind with
// every record reset, and a raised chunk size.
#include "wrRecordPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stGraph.h"

namespace {

// The chunk a record's address lies in, -1 when none.
int poolChunkOf(const wrNodePool& pool, const stNode* record) {
  int index = 0;
  for (const auto& chunk : pool.chunks()) {
    const stNode* first = chunk.records.get();
    if (record >= first && record < first + chunk.size) return index;
    ++index;
  }
  return -1;
}

std::vector<int32_t> poolChunkSizes(const wrNodePool& pool) {
  std::vector<int32_t> sizes;
  for (const auto& chunk : pool.chunks())
    sizes.push_back(chunk.size);
  return sizes;
}

// The chunk of the n-th record (from 0) when chunks start at first and every one after the
// second doubles: the growth rule counted out independently.
int poolExpectedChunk(int64_t n, int64_t first) {
  int64_t size = first;
  int chunk = 0;
  for (;;) {
    if (n < size) return chunk;
    n -= size;
    if (chunk > 0) size *= 2;
    ++chunk;
  }
}

}  // namespace

TEST(wrRecordPool, ChunksRunThirtyThirtySixtyHundredTwenty) {
  wrNodePool pool;
  EXPECT_TRUE(pool.chunks().empty());
  std::vector<stNode*> records;
  for (int i = 0; i < 240; ++i)
    records.push_back(pool.allocate());
  EXPECT_EQ(poolChunkSizes(pool), (std::vector<int32_t>{30, 30, 60, 120}));
  struct Case {
    int record;  // 1-based, as a caller counts them
    int chunk;
  };
  for (const Case c : {Case{1, 0}, Case{30, 0}, Case{31, 1}, Case{60, 1}, Case{61, 2}, Case{120, 2},
                       Case{121, 3}, Case{240, 3}}) {
    EXPECT_EQ(poolChunkOf(pool, records[c.record - 1]), c.chunk) << "record " << c.record;
  }
  for (int i = 0; i < 240; ++i)
    EXPECT_EQ(poolChunkOf(pool, records[i]), poolExpectedChunk(i, 30));
  // Records within a chunk are consecutive.
  EXPECT_EQ(records[29], records[0] + 29);
  EXPECT_EQ(records[59], records[30] + 29);
  pool.allocate();
  EXPECT_EQ(poolChunkSizes(pool).back(), 240);
}

TEST(wrRecordPool, RewindPerFaceReusesChunksWithRecordsReset) {
  wrNodePool pool;
  wrEdgePool edges;
  // Face 1: 100 nodes with positions, samples and fans.
  std::vector<stNode*> first;
  for (int i = 0; i < 100; ++i) {
    stNode* n = pool.allocateNode(KvGePoint2d(i, -i), wrEdgeSample{i, wrEdgeSample::kSeam, 7});
    n->marked = true;
    first.push_back(n);
  }
  for (int i = 0; i + 1 < 100; ++i)
    edges.allocate()->connect(first[i], first[i + 1], 1);
  const std::vector<int32_t> sizes = poolChunkSizes(pool);
  EXPECT_EQ(sizes, (std::vector<int32_t>{30, 30, 60}));
  // A node handed out by position takes the position and tag it was given.
  EXPECT_EQ(first[5]->uv, KvGePoint2d(5, -5));
  EXPECT_EQ(first[5]->sample, (wrEdgeSample{5, wrEdgeSample::kSeam, 7}));

  // Face 2 takes the same records again, each back to the default.
  pool.rewind();
  edges.rewind();
  for (int i = 0; i < 120; ++i) {
    stNode* n = pool.allocate();
    ASSERT_EQ(n, i < 100 ? first[i] : n);
    EXPECT_EQ(n->uv, KvGePoint2d(0.0, 0.0));
    EXPECT_EQ(n->sample, wrEdgeSample());
    EXPECT_TRUE(n->fan.isEmpty());
    EXPECT_TRUE(n->segments.isEmpty());
    EXPECT_FALSE(n->marked);
    EXPECT_FALSE(n->released);
  }
  EXPECT_EQ(poolChunkSizes(pool), sizes) << "a face no larger than the last takes no memory";
  stEdge* e = edges.allocate();
  EXPECT_EQ(e->start, nullptr);
  EXPECT_EQ(e->angle, stEdge::kAngleNotComputed);
  EXPECT_EQ(e->firstTriangle, -1);
  EXPECT_EQ(e->secondTriangle, -1);
  EXPECT_EQ(e->kind, 0);
  // Past the kept chunks the pool grows from where its sizes left off.
  pool.allocate();
  EXPECT_EQ(poolChunkSizes(pool), (std::vector<int32_t>{30, 30, 60, 120}));
}

TEST(wrRecordPool, RewindBeforeFirstUseAndRaisedCapacity) {
  wrNodePool pool;
  pool.rewind();
  EXPECT_TRUE(pool.chunks().empty());
  pool.raiseNextCapacity(500);
  pool.raiseNextCapacity(40);  // never lowers
  EXPECT_EQ(pool.nextCapacity(), 500);
  for (int i = 0; i < 501; ++i)
    pool.allocate();
  EXPECT_EQ(poolChunkSizes(pool), (std::vector<int32_t>{500, 500}));
  EXPECT_EQ(pool.nextCapacity(), 1000);
}
