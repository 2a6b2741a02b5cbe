#include "KvGiDummyViewport.h"

#include <gtest/gtest.h>

#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"

namespace kvgidummyviewporttest {
namespace {

// The plan view answers as a camera at the origin looking at (0, 0, 1) with y up: a point keeps
// its place through all four transforms, and the view direction is the target less the camera.
TEST(KvGiDummyViewportTest, AnswersAPlanViewAtTheIdentity) {
  const KvGiDummyViewport& view = kvgiSharedDummyViewport();
  EXPECT_TRUE(view.viewDirection().equalsComponentwiseByDefault(
      KvGiDummyViewport::cameraTarget() - KvGiDummyViewport::cameraPosition()));
  EXPECT_TRUE(view.viewDirection().equalsComponentwiseByDefault(KvGeVector3d(0, 0, 1)));
  EXPECT_TRUE(view.upVector().equalsComponentwiseByDefault(KvGeVector3d(0, 1, 0)));
  const KvGePoint3d p(3.5, -2.0, 7.25);
  const KvGeMatrix3d transforms[] = {view.modelToEyeTransform(), view.eyeToModelTransform(),
                                     view.worldToEyeTransform(), view.eyeToWorldTransform()};
  for (const KvGeMatrix3d& m : transforms)
    EXPECT_TRUE((m * p).isEqualTo(p));
  KvGePoint2d low(-5, -5), high(-5, -5);
  view.viewportDcCorners(low, high);
  EXPECT_EQ(low.x, 0.0);
  EXPECT_EQ(low.y, 0.0);
  EXPECT_EQ(high.x, 100.0);
  EXPECT_EQ(high.y, 100.0);
  KvGePoint2d pixels;
  view.pixelsPerUnit(p, pixels, true);
  EXPECT_EQ(pixels.x, 1.0);
  EXPECT_EQ(pixels.y, 1.0);
}

// The shared instance is one object for the whole process and ignores reference counting.
TEST(KvGiDummyViewportTest, SharedInstanceOutlivesItsReferences) {
  KvGiDummyViewport& view = kvgiSharedDummyViewport();
  EXPECT_EQ(&view, &kvgiSharedDummyViewport());
  for (int i = 0; i < 5; ++i)
    view.release();
  view.addReference();
  EXPECT_EQ(view.referenceCount(), 1);
  EXPECT_TRUE(view.viewDirection().equalsComponentwiseByDefault(KvGeVector3d(0, 0, 1)));
}

}  // namespace
}  // namespace kvgidummyviewporttest
