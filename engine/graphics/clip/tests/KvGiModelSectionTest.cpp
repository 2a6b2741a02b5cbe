// The model section node: the frame of the boundary's normal, clipping in that frame and the way
// back, seen from the ends of its inner chain.
#include <gtest/gtest.h>

#include <algorithm>

#include "KvGiConveyorClasses.h"
#include "KvGiModelSectionImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiXformImpl.h"

namespace kvgimodelsectiontest {

using P2 = KvGePoint2d;
using P3 = KvGePoint3d;

class ModelSectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    section_ = KvRxObjectImpl<KvGiModelSectionImpl>::createObject();
    section_->setDrawContext(&context_);
    section_->outputSide().attachDestination(sink_);
    section_->inputSide().attachSource(entry_);
  }
  void TearDown() override {
    if (!section_) return;
    section_->inputSide().detachSource(entry_);
    section_->setDrawContext(nullptr);
  }
  KvGiConveyorGeometry& in() { return entry_.destination(); }

  kvgi_pipeline_test::Runtime runtime_;
  kvgi_pipeline_test::Context context_;
  kvgi_pipeline_test::Sink sink_;
  KvGiConveyorEntryPoint entry_;
  KvSmartPtr<KvGiModelSectionImpl> section_;
};

TEST_F(ModelSectionTest, ABoundaryAlongZClipsInPlace) {
  KvGiClipBoundary boundary;
  boundary.normal = KvGeVector3d(0, 0, 1);
  boundary.points = KvArray<P2>{{0, 0}, {10, 10}};
  boundary.clipBack = true;
  boundary.backClipZ = -1;
  boundary.clipFront = true;
  boundary.frontClipZ = 2;
  section_->setSectionBoundary(&boundary);
  EXPECT_TRUE(section_->isSectionEnabled());
  EXPECT_TRUE(section_->toSectionTransform().isEqualTo(KvGeMatrix3d()));
  const P3 across[] = {{-5, 5, 0}, {15, 5, 0}};
  in().polylineProc(2, across, nullptr, nullptr, -1);
  ASSERT_EQ(sink_.out.size(), 1u);
  EXPECT_NEAR(sink_.out[0].points[0].x, 0, 1e-9);
  EXPECT_NEAR(sink_.out[0].points[1].x, 10, 1e-9);
}

TEST_F(ModelSectionTest, ANormalAlongXClipsAlongXAndComesBack) {
  KvGiClipBoundary boundary;
  boundary.normal = KvGeVector3d(1, 0, 0);
  boundary.points = KvArray<P2>{{-100, -100}, {100, 100}};
  boundary.clipBack = true;
  boundary.backClipZ = -1;
  boundary.clipFront = true;
  boundary.frontClipZ = 2;
  section_->setSectionBoundary(&boundary);
  EXPECT_TRUE(
      section_->toSectionTransform().isEqualTo(KvGeMatrix3d::wcsToOcsMatrix(boundary.normal)));
  // Along x through the slab -1 <= x <= 2 (the limits run along the normal).
  const P3 along[] = {{-5, 3, 4}, {5, 3, 4}};
  in().polylineProc(2, along, nullptr, nullptr, -1);
  ASSERT_EQ(sink_.out.size(), 1u);
  ASSERT_EQ(sink_.out[0].points.size(), 2u);
  const P3& a = sink_.out[0].points[0];
  const P3& b = sink_.out[0].points[1];
  EXPECT_NEAR(std::min(a.x, b.x), -1, 1e-9);
  EXPECT_NEAR(std::max(a.x, b.x), 2, 1e-9);
  EXPECT_NEAR(a.y, 3, 1e-9);
  EXPECT_NEAR(b.z, 4, 1e-9);
  // Without a boundary the section is off; the clipper keeps what it had.
  section_->setSectionBoundary(nullptr);
  EXPECT_FALSE(section_->isSectionEnabled());
  KvArray<P2> points;
  bool lowerOn = false, upperOn = false;
  double lower = 0, upper = 0;
  section_->sectionClipper().boundary(points, lowerOn, lower, upperOn, upper);
  EXPECT_EQ(points.length(), 2);
  EXPECT_TRUE(lowerOn && upperOn);
}

// The draw context reaches the three inner nodes, and leaves them again.
TEST_F(ModelSectionTest, TheDrawContextReachesTheInnerNodes) {
  EXPECT_EQ(section_->toSectionNode().drawContextOf(), &context_);
  EXPECT_EQ(section_->sectionClipper().drawContextOf(), &context_);
  EXPECT_EQ(section_->fromSectionNode().drawContextOf(), &context_);
  section_->setDrawContext(nullptr);
  EXPECT_EQ(section_->toSectionNode().drawContextOf(), nullptr);
  EXPECT_EQ(section_->sectionClipper().drawContextOf(), nullptr);
  EXPECT_EQ(section_->fromSectionNode().drawContextOf(), nullptr);
}

}  // namespace kvgimodelsectiontest
