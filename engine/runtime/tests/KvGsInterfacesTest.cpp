#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KvGsInterfaces.h"

namespace kvgsinterfacestest {

// The rounding must be usable from the runtime alone, without any graphics library.
TEST(KvGsInterfaces, RectFromDoublesRoundsHalvesAwayFromZeroAndClamps) {
  const KvGsDCRect r = kvGsRectFromDoubles({2.5, -2.5, 1e300, std::nan("")});
  EXPECT_EQ(r, (KvGsDCRect{3, -3, INT32_MAX, 0}));
  EXPECT_EQ(kvGsRectFromDoubles({-1e300, 0.49, -0.5, 7}), (KvGsDCRect{INT32_MIN, 0, -1, 7}));
}

}  // namespace kvgsinterfacestest
