// The model and eye deviations of the model-to-view processor: world deviations answered for
// points of model space (in model units) and of eye space.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KvError.h"
#include "KvGiModelToViewProcImpl.h"

namespace kvgitessellationdeviationtest {

// A world deviation that grows with the distance from the world origin along x and remembers
// where it was asked.
class WorldDeviation : public KvGiDeviation {
 public:
  double deviation(int32_t kind, const KvGePoint3d& p) const override {
    asked.push_back(p);
    return 0.5 + kind + 0.01 * p.x;
  }
  mutable std::vector<KvGePoint3d> asked;
};

KvSmartPtr<KvGiModelToViewProcImpl> newProcessor() {
  return KvRxObjectImpl<KvGiModelToViewProcImpl>::createObject();
}

void expectInvalidIndex(const KvGiDeviation& d, int32_t kind) {
  try {
    d.deviation(kind, KvGePoint3d(0, 0, 0));
    ADD_FAILURE() << "kind " << kind << " answered";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidIndex);
  }
}

TEST(TessellationDeviation, AFreshProcessorAnswersZeroForItsFiveKinds) {
  auto proc = newProcessor();
  for (const KvGiDeviation* d : {&proc->modelDeviation(), &proc->eyeDeviation()}) {
    for (int32_t kind = 0; kind < 5; ++kind)
      EXPECT_EQ(d->deviation(kind, KvGePoint3d(3, 4, 5)), 0.0);
    expectInvalidIndex(*d, 5);
    expectInvalidIndex(*d, -1);
  }
}

TEST(TessellationDeviation, ModelDeviationIsTheWorldValueInModelUnits) {
  struct Case {
    double scale;
    KvGeVector3d shift;
  };
  for (const Case& k : {Case{2.0, {0, 0, 0}}, Case{3.0, {10, -4, 1}}, Case{0.25, {-7, 0, 0}}}) {
    auto proc = newProcessor();
    const KvGeMatrix3d toWorld =
        KvGeMatrix3d::translationMatrix(k.shift) * KvGeMatrix3d::uniformScaleMatrix(k.scale);
    proc->pushModelTransform(toWorld);
    // Fixed values: a chord error of v world units is v / s model units.
    proc->assignDeviationValues(KvArray<double>{1.0, 2.0, 4.0, 8.0, 16.0, 32.0});
    EXPECT_DOUBLE_EQ(proc->modelDeviation().deviation(2, KvGePoint3d(1, 1, 1)), 4.0 / k.scale);
    EXPECT_DOUBLE_EQ(proc->modelDeviation().deviation(5, KvGePoint3d(1, 1, 1)), 32.0 / k.scale);
    EXPECT_DOUBLE_EQ(proc->eyeDeviation().deviation(2, KvGePoint3d(1, 1, 1)), 4.0);
    expectInvalidIndex(proc->modelDeviation(), 6);
    // A base deviation is asked at the point's world position.
    WorldDeviation world;
    proc->assignDeviation(&world);
    const KvGePoint3d p(3, 0, 0);
    const KvGePoint3d atWorld(k.scale * 3 + k.shift.x, k.shift.y, k.shift.z);
    const double d = proc->modelDeviation().deviation(1, p);
    ASSERT_EQ(world.asked.size(), 1u);
    EXPECT_NEAR(world.asked[0].x, atWorld.x, 1e-12);
    EXPECT_NEAR(world.asked[0].y, atWorld.y, 1e-12);
    EXPECT_NEAR(d, (1.5 + 0.01 * atWorld.x) / k.scale, 1e-12);
    // Outside every model level the world value is the model value.
    proc->popModelTransform();
    EXPECT_DOUBLE_EQ(proc->modelDeviation().deviation(1, p), 1.5 + 0.03);
  }
}

TEST(TessellationDeviation, EyeDeviationAsksAtTheWorldPointUnscaled) {
  auto proc = newProcessor();
  WorldDeviation world;
  proc->assignDeviation(&world);
  // Shifted by (10, 0, 0), then turned a quarter about z: the eye origin is world (-10, 0, 0).
  proc->setWorldToEyeTransform(
      KvGeMatrix3d::rotationMatrix(M_PI / 2, KvGeVector3d(0, 0, 1)) *
      KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 0, 0)));
  EXPECT_NEAR(proc->eyeDeviation().deviation(0, KvGePoint3d(0, 0, 0)), 0.5 - 0.1, 1e-12);
  ASSERT_EQ(world.asked.size(), 1u);
  EXPECT_NEAR(world.asked[0].x, -10.0, 1e-12);
  EXPECT_NEAR(world.asked[0].y, 0.0, 1e-12);
  // The cached inverse follows a new transform.
  proc->setWorldToEyeTransform(KvGeMatrix3d::uniformScaleMatrix(2.0));
  proc->eyeDeviation().deviation(0, KvGePoint3d(4, 0, 0));
  EXPECT_DOUBLE_EQ(world.asked[1].x, 2.0);
  // Fixed values replace the base again.
  proc->assignDeviationValues(KvArray<double>{7.0});
  EXPECT_EQ(proc->eyeDeviation().deviation(0, KvGePoint3d(4, 0, 0)), 7.0);
  expectInvalidIndex(proc->eyeDeviation(), 1);
  EXPECT_EQ(world.asked.size(), 2u);
}

}  // namespace kvgitessellationdeviationtest
