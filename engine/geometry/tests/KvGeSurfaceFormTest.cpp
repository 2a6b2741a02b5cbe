#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KvGeKnotSequence.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeSurfaceForm.h"
#include "KvGeSurfaceImpl.h"

namespace kvgesurfaceformtest {

namespace {

using P = KvGePoint3d;
using namespace KvGe;

const KvGeSurfaceImpl& implOf(const KvGeSurface& s) {
  return *s.implOfKind<KvGeSurfaceImpl>(s.kind());
}

KvGeKnotSequence knots(const std::vector<double>& list) {
  KvArray<double> a;
  for (double d : list) a.append(d);
  return KvGeKnotSequence(a, 1e-9);
}

// A degree-1 ring along u whose last row repeats the first, its u knots unevenly spaced: the
// derivatives across the seam point the same way with different lengths.
KvGeNurbSurface unevenRing() {
  const double x[5] = {0, 1, 1, -1, 0}, y[5] = {0, 0, 1, 0, 0};
  KvArray<P> net;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 2; ++j) net.append(P(x[i], y[i], j));
  return KvGeNurbSurface(1, 1, 0, 0, 5, 2, net, KvArray<double>(), knots({0, 0, 1, 2, 3, 7, 7}),
                         knots({0, 0, 1, 1}));
}

TEST(KvGeSurfaceForm, ClassifiesClosureSeamsAndPoles) {
  const KvGeSphere sphere(2.0, P(1, 2, 3), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -M_PI / 2, M_PI / 2, -M_PI, M_PI);
  const KvGeSphere cap(2.0, P(1, 2, 3), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), -M_PI / 2,
                       0.3, 0, M_PI);
  const KvGeSphere topCap(2.0, P(1, 2, 3), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 0.3,
                          M_PI / 2, 0, M_PI);
  const KvGeNurbSurface ring = unevenRing();
  struct Case {
    const char* name;
    const KvGeSurface* surface;
    int32_t u, v;
  } cases[] = {
      // Latitude in u: both u boundaries collapse onto the poles; longitude closes, but at the
      // poles the derivative across its seam vanishes, so the seam does not count as smooth.
      {"sphere", &sphere, kOpen | kPoleAtBoth, kClosed | kNoPoles},
      {"half cap", &cap, kOpen | kPoleAtMin, kOpen | kNoPoles},
      {"top cap", &topCap, kOpen | kPoleAtMax, kOpen | kNoPoles},
      // Unit tangents agree across the seam even though their lengths differ.
      {"uneven ring", &ring, kClosed | kPeriodic | kNoPoles, kOpen | kNoPoles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t u = -1, v = -1;
    ASSERT_TRUE(kvgeClassifySurfaceForm(implOf(*c.surface), u, v, 1e-6));
    EXPECT_EQ(u, c.u);
    EXPECT_EQ(v, c.v);
  }
}

TEST(KvGeSurfaceForm, WeightsVaryingAlongOneDirectionMarkItAlone) {
  KvArray<P> net;
  KvArray<double> weights;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      net.append(P(i, j, 0.1 * i * j));
      weights.append(1.0 + 0.5 * i);
    }
  const KvGeNurbSurface s(2, 2, 0, 0, 3, 3, net, weights, knots({0, 0, 0, 1, 1, 1}),
                          knots({0, 0, 0, 1, 1, 1}));
  int32_t u = 0, v = 0;
  ASSERT_TRUE(kvgeClassifySurfaceForm(implOf(s), u, v, 1e-6));
  EXPECT_EQ(u, kOpen | kNoPoles | kRational);
  EXPECT_EQ(v, kOpen | kNoPoles);
  // The same net with its weights varying along v instead.
  KvArray<double> alongV;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) alongV.append(1.0 + 0.5 * j);
  const KvGeNurbSurface t(2, 2, 0, 0, 3, 3, net, alongV, knots({0, 0, 0, 1, 1, 1}),
                          knots({0, 0, 0, 1, 1, 1}));
  ASSERT_TRUE(kvgeClassifySurfaceForm(implOf(t), u, v, 1e-6));
  EXPECT_EQ(u, kOpen | kNoPoles);
  EXPECT_EQ(v, kOpen | kNoPoles | kRational);
}

TEST(KvGeSurfaceForm, AnUnboundedEnvelopeLeavesTheWordsAlone) {
  const KvGePlane plane(P(0, 0, 0), KvGeVector3d(0, 0, 1));
  int32_t u = 77, v = 88;
  EXPECT_FALSE(kvgeClassifySurfaceForm(implOf(plane), u, v, 1e-6));
  EXPECT_EQ(u, 77);
  EXPECT_EQ(v, 88);
}

}  // namespace

}  // namespace kvgesurfaceformtest
