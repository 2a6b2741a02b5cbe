// Stand-ins for the culling tests: a started runtime with the volume classes registered, the
// three primitive kinds as plain values that count how often they are read, and a corner oracle
// that classifies a convex solid against a volume given as point predicates.
#ifndef KV_GS_CULLING_TEST_SUPPORT_H
#define KV_GS_CULLING_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "KvFakeSystemServices.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeSphere.h"
#include "KvGsCullingVolume.h"
#include "KvGsFrustumCullingVolumeImpl.h"
#include "KvGsOrthoCullingVolumeImpl.h"
#include "KvRxRuntime.h"

namespace kvgs_culling_test {

class CullingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&system_));
    KvGsCullingVolume::registerClass();
    KvGsOrthoCullingVolume::registerClass();
    KvGsFrustumCullingVolume::registerClass();
  }
  void TearDown() override {
    KvGsFrustumCullingVolume::unregisterClass();
    KvGsOrthoCullingVolume::unregisterClass();
    KvGsCullingVolume::unregisterClass();
    kvrxStopRuntime();
  }
  static KvSmartPtr<KvGsOrthoCullingVolumeImpl> newOrtho() {
    const KvRxObjectPtr made = KvGsOrthoCullingVolume::staticClass()->newInstance();
    return KvSmartPtr<KvGsOrthoCullingVolumeImpl>(
        dynamic_cast<KvGsOrthoCullingVolumeImpl*>(made.get()));
  }
  static KvSmartPtr<KvGsFrustumCullingVolumeImpl> newFrustum() {
    const KvRxObjectPtr made = KvGsFrustumCullingVolume::staticClass()->newInstance();
    return KvSmartPtr<KvGsFrustumCullingVolumeImpl>(
        dynamic_cast<KvGsFrustumCullingVolumeImpl*>(made.get()));
  }

  KvFakeSystemServices system_;
};

class Box : public KvGsCullingBox {
 public:
  Box(const KvGePoint3d& mn, const KvGePoint3d& mx) : min_(mn), max_(mx) {}
  KvGePoint3d minPoint() const override {
    ++reads;
    return min_;
  }
  KvGePoint3d maxPoint() const override {
    ++reads;
    return max_;
  }
  std::vector<KvGePoint3d> corners() const {
    std::vector<KvGePoint3d> out;
    for (int i = 0; i < 8; ++i)
      out.push_back({i & 1 ? max_.x : min_.x, i & 2 ? max_.y : min_.y, i & 4 ? max_.z : min_.z});
    return out;
  }
  mutable int reads = 0;

 private:
  KvGePoint3d min_, max_;
};

class Sphere : public KvGsCullingSphere {
 public:
  Sphere(const KvGePoint3d& centre, double radius) { sphere_.setRadiusCenter(radius, centre); }
  const KvGeSphere& sphere() const override { return sphere_; }

 private:
  KvGeSphere sphere_;
};

class OrientedBox : public KvGsCullingOrientedBox {
 public:
  OrientedBox(const KvGePoint3d& base, const KvGeVector3d& e1, const KvGeVector3d& e2,
              const KvGeVector3d& e3)
      : base_(base), edges_{e1, e2, e3}, block_(base, e1, e2, e3) {}
  const KvGeBoundBlock3d& block() const override { return block_; }
  std::vector<KvGePoint3d> corners() const {
    std::vector<KvGePoint3d> out;
    for (int i = 0; i < 8; ++i)
      out.push_back(base_ + (i & 1 ? edges_[0] : KvGeVector3d()) +
                    (i & 2 ? edges_[1] : KvGeVector3d()) + (i & 4 ? edges_[2] : KvGeVector3d()));
    return out;
  }

 private:
  KvGePoint3d base_;
  std::array<KvGeVector3d, 3> edges_;
  KvGeBoundBlock3d block_;
};

// A primitive of a kind no volume knows, and one that claims the box kind without being a box.
class OddPrimitive : public KvGsCullingPrimitive {
 public:
  explicit OddPrimitive(int32_t kind) : kind_(kind) {}
  int32_t primitiveKind() const override { return kind_; }

 private:
  int32_t kind_;
};

// A volume written as bounds, each true for the points on its inner side. The solid's corners
// decide: all inside every bound is inside (2), all outside one bound is outside (0), some in and
// some out is crossing (1), and so is a solid whose corners are all out while its centre is in.
// -1 when that does not decide (the cases avoid that).
using Bound = std::function<bool(const KvGePoint3d&)>;
inline int32_t cornerOracle(const std::vector<KvGePoint3d>& corners,
                            const std::vector<Bound>& bounds) {
  KvGePoint3d centre(0, 0, 0);
  for (const KvGePoint3d& c : corners)
    centre = centre + (c.asVector() * (1.0 / double(corners.size())));
  bool centreIn = true;
  for (const Bound& b : bounds)
    centreIn = centreIn && b(centre);
  size_t in = 0;
  for (const KvGePoint3d& c : corners) {
    bool all = true;
    for (const Bound& b : bounds)
      all = all && b(c);
    in += all ? 1 : 0;
  }
  if (in == corners.size()) return 2;
  if (in > 0 || centreIn) return 1;
  for (const Bound& b : bounds) {
    bool noneIn = true;
    for (const KvGePoint3d& c : corners)
      noneIn = noneIn && !b(c);
    if (noneIn) return 0;
  }
  return -1;
}

}  // namespace kvgs_culling_test

#endif  // KV_GS_CULLING_TEST_SUPPORT_H
