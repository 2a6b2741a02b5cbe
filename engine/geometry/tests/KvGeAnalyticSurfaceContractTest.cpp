// Contracts of the planar and analytic surfaces that their own tests leave open: messages of
// operations a class does not provide, refusal of out-of-range input, and the hand-overs to the
// shared intersection routines.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KvGeErrorRecorder.h"
#include "KvGeLine3d.h"
#include "KvGeNotImplemented.h"
#include "KvGePlane.h"
#include "KvGePlaneImpl.h"
#include "KvTestSupport.h"

namespace kvgeanalyticsurfacecontracttest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

// A planar entity that is neither a plane nor a bounded plane: only the base's operations.
class ContractPlainPlanar : public KvGePlanarEntImpl {
 public:
  ContractPlainPlanar() { set(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0)); }
};

}  // namespace

TEST(KvGePlanarEntImpl, CopyOfAPlainPlanarEntityIsNotImplementedUnderItsOwnName) {
  const ContractPlainPlanar planar;
  try {
    delete planar.copy();
    FAIL() << "a plain planar entity has nothing to copy into";
  } catch (const KvError_GeNotImplemted& e) {
    EXPECT_EQ(
        e.description(),
        KvString(u"Not implemented yet method KvGePlanarEntImpl::copy for Ge type kPlanarEnt"));
  }
  KvGeErrorRecorder recorder;  // a returning handler: no object
  EXPECT_EQ(planar.copy(), nullptr);
  ASSERT_EQ(KvGeErrorRecorder::codes().size(), 1u);
  EXPECT_EQ(KvGeErrorRecorder::codes()[0], eNotImplementedYet);
}

TEST(KvGePlanarEnt, IntersectWithLinearRefusesPointsBeyondTheFiniteNumbers) {
  const KvGePlane plane(P(0, 0, 0), V(0, 0, 1));
  struct Case {
    P origin;
    V direction;
    bool meets;
    P expected;
  };
  const Case cases[] = {
      // Nearly parallel, far away: the meeting point overflows.
      {P(0, 0, 1e300), V(1, 0, 1e-9), false, P(7, 7, 7)},
      {P(std::numeric_limits<double>::quiet_NaN(), 0, 1), V(0, 0, 1), false, P(7, 7, 7)},
      {P(0, 0, std::numeric_limits<double>::infinity()), V(0, 0, 1), false, P(7, 7, 7)},
      // Ordinary lines still meet where they should.
      {P(1, 2, 5), V(0, 0, -2), true, P(1, 2, 0)},
      {P(0, 0, 1), V(1, 0, -1), true, P(1, 0, 0)},
  };
  for (const Case& c : cases) {
    P hit(7, 7, 7);
    EXPECT_EQ(plane.intersectWithLinear(KvGeLine3d(c.origin, c.direction), hit), c.meets)
        << c.origin.z;
    EXPECT_NEAR(hit.x, c.expected.x, 1e-12);
    EXPECT_NEAR(hit.y, c.expected.y, 1e-12);
    EXPECT_NEAR(hit.z, c.expected.z, 1e-12);
  }
}

}  // namespace kvgeanalyticsurfacecontracttest
