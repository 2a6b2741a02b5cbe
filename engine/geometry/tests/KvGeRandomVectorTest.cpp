#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "KvGeRandomVector.h"
#include "KvGeVector3d.h"
#include "KvRandomGen.h"

namespace {

TEST(KvGeRandomVectorTest, DirectionsComeFromTheFirstDrawInsideTheShellScaledToTheLength) {
  KvRandomSource source(std::make_unique<KvRandomGenMinstd>(1));
  KvRandomSource replay(std::make_unique<KvRandomGenMinstd>(1));
  int32_t rejected = 0;
  for (int32_t i = 0; i < 200; ++i) {
    const double length = 0.5 + i;
    const KvGeVector3d v = kvgeRandomVector(source, length);
    // The same draws taken by hand: triples until one lies between 0.1 and 1 from the origin.
    KvGeVector3d raw;
    for (;;) {
      const double x = replay.uniformReal(0.0, 1.0);
      const double y = replay.uniformReal(0.0, 1.0);
      const double z = replay.uniformReal(0.0, 1.0);
      raw = KvGeVector3d(x, y, z);
      if (raw.length() >= 0.1 && raw.length() <= 1.0) break;
      ++rejected;
    }
    EXPECT_NEAR(v.length(), length, 1e-12 * length) << i;
    EXPECT_LT((v - raw * (length / raw.length())).length(), 1e-12 * length) << i;
    EXPECT_GE(v.x, 0.0);
    EXPECT_GE(v.y, 0.0);
    EXPECT_GE(v.z, 0.0);
  }
  // About half of the unit cube lies outside the shell: 200 directions meet some rejections.
  EXPECT_GT(rejected, 0);
}

}  // namespace
