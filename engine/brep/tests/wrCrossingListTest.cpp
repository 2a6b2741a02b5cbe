// The crossings of one boundary line of a parameter domain: ids, sorting along the line with
// entries before exits at one place, the pairing of sides and the partner of a crossing.
#include "wrCrossingList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "KvError.h"

namespace wrcrossinglisttest {

namespace {

constexpr int32_t kListEntry = stCrossing::kEntry;
constexpr int32_t kListExit = stCrossing::kExit;

std::vector<int32_t> listSides(const wrCrossingList& list) {
  std::vector<int32_t> out;
  for (const stCrossing& c : list.crossings)
    out.push_back(c.side);
  return out;
}

}  // namespace

TEST(WrCrossingList, IdsRunFromTheBaseAndFlagsStartClear) {
  wrCrossingList list(3000);
  EXPECT_FALSE(list.present);
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(list.first(), nullptr);
  EXPECT_THROW(list.last(), KvError);
  EXPECT_EQ(list.add(0.25, kListExit, 2, ~4, nullptr), 3000);
  EXPECT_EQ(list.add(0.75, kListEntry, 2, 5, nullptr), 3001);
  EXPECT_EQ(list.counter, 2);
  EXPECT_FALSE(list.first()->used);
  EXPECT_EQ(list.first()->nodeRef, ~4);
  EXPECT_EQ(list.last()->id, 3001);
  list.markLoopStart();
  EXPECT_EQ(list.loopStart, 2);
  list.setLine(6.5);
  EXPECT_TRUE(list.present);
  EXPECT_EQ(list.line, 6.5);
}

// At one place within 1e-10 an entry precedes an exit; further apart the place decides.
TEST(WrCrossingList, SortsAlongTheLineEntriesFirstAtOnePlace) {
  struct SortCase {
    const char* name;
    std::vector<std::pair<double, int32_t>> in;
    std::vector<int32_t> sides;  // after sorting
  };
  const SortCase cases[] = {
      {"exit then entry 1e-11 on",
       {{0.5, kListExit}, {0.5 + 1e-11, kListEntry}},
       {kListEntry, kListExit}},
      {"entry 1e-11 before exit",
       {{0.5 + 1e-11, kListExit}, {0.5, kListEntry}},
       {kListEntry, kListExit}},
      {"exit clearly first", {{0.5 + 1e-9, kListEntry}, {0.5, kListExit}}, {kListExit, kListEntry}},
      {"three places",
       {{3.0, kListEntry}, {1.0, kListExit}, {2.0, kListEntry}},
       {kListExit, kListEntry, kListEntry}},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.name);
    wrCrossingList list(1000);
    for (const auto& [position, side] : c.in)
      list.add(position, side, 0, 0, nullptr);
    list.sortedStartsWithEntry();
    EXPECT_EQ(listSides(list), c.sides);
  }
}

// Seeded random lines with places bunched within 1e-10: the sorted list is a permutation, no
// crossing lies clearly before one sorted ahead of it, and no exit stands right before an entry
// at its place.
TEST(WrCrossingList, RandomListsSortWithinTheTolerance) {
  std::mt19937 random(124);
  std::uniform_int_distribution<int> count(0, 40), pick(0, 9), side(0, 1);
  std::uniform_real_distribution<double> jitter(-8e-11, 8e-11);
  for (int round = 0; round < 300; ++round) {
    wrCrossingList list(2000);
    const int n = count(random);
    for (int k = 0; k < n; ++k)
      list.add(0.1 * pick(random) + jitter(random), side(random) ? kListEntry : kListExit, k, k,
               nullptr);
    list.sortedEndsWithExit();
    ASSERT_EQ(list.crossings.length(), n);
    std::vector<int32_t> ids;
    for (const stCrossing& c : list.crossings)
      ids.push_back(c.id - 2000);
    std::sort(ids.begin(), ids.end());
    for (int k = 0; k < n; ++k)
      ASSERT_EQ(ids[k], k);
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        ASSERT_LE(list.crossings[i].position - list.crossings[j].position, 1e-10)
            << "round " << round << ": " << i << " lies clearly after " << j;
    for (int i = 0; i + 1 < n; ++i) {
      const stCrossing& a = list.crossings[i];
      const stCrossing& b = list.crossings[i + 1];
      if (std::fabs(a.position - b.position) <= 1e-10)
        ASSERT_FALSE(a.side == kListExit && b.side == kListEntry)
            << "round " << round << " at " << i;
    }
  }
}

// Places that are no number neither break the sort nor end up among the others.
TEST(WrCrossingList, PlacesThatAreNoNumberGoLast) {
  wrCrossingList list(1000);
  list.add(std::numeric_limits<double>::quiet_NaN(), kListEntry, 0, 0, nullptr);
  list.add(2.0, kListExit, 0, 0, nullptr);
  list.add(std::numeric_limits<double>::infinity(), kListEntry, 0, 0, nullptr);
  list.add(1.0, kListEntry, 0, 0, nullptr);
  EXPECT_TRUE(list.sortedStartsWithEntry());
  EXPECT_EQ(list.crossings[0].position, 1.0);
  EXPECT_EQ(list.crossings[1].position, 2.0);
  EXPECT_TRUE(std::isnan(list.crossings[2].position) || std::isnan(list.crossings[3].position));
}

TEST(WrCrossingList, PairingTurnsCoincidentCrossingsOfOneSide) {
  struct PairCase {
    const char* name;
    std::vector<std::pair<double, int32_t>> in;
    std::vector<int32_t> sides;
  };
  const PairCase cases[] = {
      {"two entries at one place", {{0.5, kListEntry}, {0.5, kListEntry}}, {kListEntry, kListExit}},
      {"two entries apart", {{0.5, kListEntry}, {0.9, kListEntry}}, {kListEntry, kListEntry}},
      {"two exits at one place first",
       {{0.2, kListExit}, {0.2, kListExit}, {0.7, kListEntry}},
       {kListEntry, kListExit, kListEntry}},
      {"exit alone first, then pairs",
       {{0.1, kListExit}, {0.4, kListEntry}, {0.6, kListExit}},
       {kListExit, kListEntry, kListExit}},
      {"other sides kept", {{0.1, 0}, {0.4, kListExit}}, {0, kListExit}},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    wrCrossingList list(1000);
    for (const auto& [position, side] : c.in)
      list.add(position, side, 0, 0, nullptr);
    list.sortAndPair();
    EXPECT_EQ(listSides(list), c.sides);
  }
}

TEST(WrCrossingList, PartnersAreNeighboursOfTheOtherSide) {
  wrCrossingList list(4000);
  const int32_t a = list.add(0.1, kListEntry, 0, 0, nullptr);
  const int32_t b = list.add(0.2, kListExit, 0, 1, nullptr);
  const int32_t c = list.add(0.3, kListExit, 1, 2, nullptr);
  const int32_t d = list.add(0.4, kListEntry, 1, 3, nullptr);
  list.sortAndPair();
  ASSERT_EQ(listSides(list), (std::vector<int32_t>{kListEntry, kListExit, kListExit, kListEntry}));
  EXPECT_EQ(list.partnerOf(a)->id, b);
  EXPECT_TRUE(list.crossings[0].used);
  EXPECT_FALSE(list.crossings[1].used);
  EXPECT_EQ(list.partnerOf(b)->id, a);
  EXPECT_EQ(list.partnerOf(c), nullptr) << "an exit after an exit has no partner";
  EXPECT_TRUE(list.crossings[2].used);
  EXPECT_EQ(list.partnerOf(d), nullptr) << "the last entry has none either";
  EXPECT_TRUE(list.crossings[3].used) << "but is marked used";
  EXPECT_EQ(list.partnerOf(4999), nullptr);
}

// Both questions sort first and are false for an empty list.
TEST(WrCrossingList, SortedEndsAreReadAfterSorting) {
  struct EndCase {
    const char* name;
    std::vector<std::pair<double, int32_t>> in;
    bool startsWithEntry, endsWithExit;
  };
  const EndCase cases[] = {
      {"empty", {}, false, false},
      {"an exit added first lies last", {{0.9, kListExit}, {0.1, kListEntry}}, true, true},
      {"an entry added last lies first", {{0.5, kListExit}, {0.7, kListEntry}, {0.2, kListEntry}},
       true, false},
      {"at one place the entry goes first", {{0.4, kListExit}, {0.4, kListEntry}}, true, true},
      {"an exit first and an entry last", {{0.8, kListEntry}, {0.3, kListExit}}, false, false},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool askStartFirst : {false, true}) {
      wrCrossingList list(0);
      for (const auto& [position, side] : c.in)
        list.add(position, side, 0, 0, nullptr);
      if (askStartFirst) {
        EXPECT_EQ(list.sortedStartsWithEntry(), c.startsWithEntry);
      } else {
        EXPECT_EQ(list.sortedEndsWithExit(), c.endsWithExit);
      }
    }
  }
}

// A side other than exit is taken for an entry when the partner is sought.
TEST(WrCrossingList, AnyOtherSideSeeksItsPartnerAfterIt) {
  wrCrossingList list(0);
  const int32_t odd = list.add(0.1, 7, 0, 0, nullptr);
  const int32_t exit = list.add(0.2, kListExit, 0, 1, nullptr);
  ASSERT_NE(list.partnerOf(odd), nullptr);
  EXPECT_EQ(list.partnerOf(odd)->id, exit);
  EXPECT_EQ(list.partnerOf(exit), nullptr) << "the crossing before it is no entry";
}

TEST(WrCrossingList, FreeCrossingsAndSideFlips) {
  wrCrossingList list(1000);
  list.add(0.1, kListEntry, -1, -1, nullptr);
  list.add(0.2, kListExit, 3, 0, nullptr);
  list.add(0.3, 7, 3, 1, nullptr);
  EXPECT_EQ(list.firstFreeCrossing()->position, 0.2) << "a corner entry belongs to no loop";
  list.crossings.writableAt(1).used = true;
  EXPECT_EQ(list.firstFreeCrossing()->position, 0.3);
  list.crossings.writableAt(2).used = true;
  EXPECT_EQ(list.firstFreeCrossing(), nullptr);

  list.flipSidesFrom(1);
  EXPECT_EQ(listSides(list), (std::vector<int32_t>{kListEntry, kListEntry, 7}));
  list.flipSidesFrom(0);
  EXPECT_EQ(listSides(list), (std::vector<int32_t>{kListExit, kListExit, 7}));
  list.flipSidesFrom(3);
  list.flipSidesFrom(-5);
  EXPECT_EQ(listSides(list), (std::vector<int32_t>{kListEntry, kListEntry, 7}));
}

}  // namespace wrcrossinglisttest
