#include <gtest/gtest.h>

#include <cstdint>

#include "KvDbUnitConversion.h"

namespace kvdbunitconversiontest {

namespace {

struct Case {
  int32_t from;
  int32_t to;
  double factor;
};

// Exact comparisons throughout: the factors are meant to equal those other programs compute in
// doubles, to the last place.
TEST(UnitConversionFactor, ConvertsBetweenUnitsAsTheDoublesComputeIt) {
  const Case cases[] = {
      {1, 4, 25.4},                 // inches to millimetres
      {6, 6, 1.0},                  // metres to metres
      {21, 2, 1.000002000004},      // US survey feet to feet
      {4, 6, 0.001},                // millimetres to metres
      {7, 4, 1e6},                  // kilometres to millimetres
      {9, 6, 2.5399999999999997e-05},  // mil, as 0.0254 / 1000 in doubles
      {23, 6, 0.9144018288036575},  // US survey yard, one place below 3600 / 3937
      {22, 6, 0.0254000508001016},  // US survey inch
      {24, 6, 1609.3472186944373},  // US survey mile
      {21, 6, 0.3048006096012192},  // US survey foot
      {3, 6, 1609.344},             // mile
      {10, 6, 0.9144},              // yard
      {8, 6, 2.54e-8},              // microinch
      {11, 6, 1e-10},               // angstrom
      {18, 6, 1.49598e11},          // astronomical unit
      {19, 6, 9.4605284e15},        // light year
      {20, 6, 3.08568025e16},       // parsec
      {6, 17, 1e-9},                // metres to gigametres
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
    EXPECT_EQ(kvdbUnitConversionFactor(c.from, c.to), c.factor);
  }
}

TEST(UnitConversionFactor, CodesOutsideTheUnitsOfLengthGiveOne) {
  const Case cases[] = {
      {0, 4, 1.0},  {4, 0, 1.0},   {0, 0, 1.0},          {1, 25, 1.0},
      {25, 1, 1.0}, {-1, 6, 1.0},  {6, INT32_MIN, 1.0},  {INT32_MAX, 6, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
    EXPECT_EQ(kvdbUnitConversionFactor(c.from, c.to), c.factor);
  }
}

TEST(UnitConversionFactor, EveryUnitConvertsToItselfAndBackExactly) {
  for (int32_t code = 1; code <= 24; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(kvdbUnitConversionFactor(code, code), 1.0);
    // Through metres and back: a table entry that were 0 or not finite would fail here.
    const double there = kvdbUnitConversionFactor(code, 6);
    EXPECT_GT(there, 0.0);
    EXPECT_NEAR(there * kvdbUnitConversionFactor(6, code), 1.0, 1e-15);
  }
}

}  // namespace

}  // namespace kvdbunitconversiontest
