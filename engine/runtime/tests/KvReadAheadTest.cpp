#include "KvReadAhead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "KvArray.h"

namespace kvreadaheadtest {

struct Point {
  double x;
  double y;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Case {
  int64_t held;
  int64_t announced;
  int64_t batch;
  int64_t capacity;
};

// A batch ahead while that is more than half of what is held, then half as much again; never
// past the announced count.
TEST(KvReadAhead, CapacityRunsABoundedWayAheadOfWhatWasRead) {
  const Case cases[] = {
      {0, 1000000, 4096, 4096},         {4096, 1000000, 4096, 8192},
      {8192, 1000000, 4096, 12288},     {8193, 1000000, 4096, 12289},
      {100000, 1000000, 4096, 150000},  {800000, 1000000, 4096, 1000000},
      {0, 10, 4096, 10},                {10, 10, 4096, 10},
      {0, 2000000000, 4096, 4096},      {1000, 2000000000, 100, 1500},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kvrxReadAheadCapacity(c.held, c.announced, c.batch), c.capacity)
        << c.held << " of " << c.announced;
}

// Filling an array of half a million points the way the readers do may move it only a few dozen
// times (a fixed batch moved it 123 times, each time copying all it held), and the room never
// runs more than half again ahead of the points read.
template <class Array, class Room>
void fillAsAReaderDoes(Array& array, int32_t announced, Room room) {
  const Point* last = nullptr;
  int moves = 0;
  for (int32_t i = 0; i < announced; ++i) {
    kvrxReserveReadAhead(array, i, announced);
    array.push_back(Point{double(i), double(-i)});
    const Point* now = &array[0];
    moves += now != last;
    last = now;
    ASSERT_LE(int64_t(room(array)), std::max<int64_t>(int64_t(i) + 1 + 4096, int64_t(i) * 3 / 2 + 1))
        << "at " << i;
  }
  EXPECT_LT(moves, 40);
  EXPECT_EQ(int64_t(room(array)), int64_t(announced));
  EXPECT_EQ(array[announced - 1], (Point{double(announced - 1), double(1 - announced)}));
}

// KvArray's append is pushBack: a thin adapter gives it the standard name.
struct PointArray : KvArray<Point> {
  void push_back(const Point& p) { pushBack(p); }
};

TEST(KvReadAhead, FillingGrowsGeometricallyAndStopsAtTheAnnouncedCount) {
  constexpr int32_t kPoints = 500000;
  {
    SCOPED_TRACE("KvArray");
    PointArray array;
    fillAsAReaderDoes(array, kPoints, [](const PointArray& a) { return a.physicalLength(); });
  }
  {
    SCOPED_TRACE("std::vector");
    std::vector<Point> array;
    fillAsAReaderDoes(array, kPoints,
                      [](const std::vector<Point>& a) { return a.capacity(); });
  }
}

// A count the data never reaches costs no more than a batch ahead of the data read.
TEST(KvReadAhead, AnOverstatedCountAllocatesOnlyAheadOfTheDataRead) {
  std::vector<double> values;
  for (int64_t i = 0; i < 10; ++i) {
    kvrxReserveReadAhead(values, i, int64_t(2000000000));
    values.push_back(double(i));
  }
  EXPECT_EQ(values.capacity(), size_t(4096));
}

}  // namespace kvreadaheadtest
