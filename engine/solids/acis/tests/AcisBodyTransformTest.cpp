// Placing a document's body: matrices compose after the body's own transform record (made when it
// has none), the scale leaves the axes, reflect, rotate and shear follow the matrix, and the
// placement goes through SAT and SAB and back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "AcisTestFiles.h"
#include "KvAcisFixtures.h"
#include "KvGeMatrix3d.h"

namespace acisbodytransformtest {

using ACIS::File;
using ACIS::TableRecord;
using ACIS::TransformData;

TransformData dataOf(const KvGeMatrix3d& m) {
  TransformData t;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r)
      t.axes[c][r] = m.entry[r][c];
  return t;
}

// The matrix the transform record stands for: its axes scaled, then its translation.
KvGeMatrix3d matrixOf(const TransformData& t) {
  KvGeMatrix3d m;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r)
      m.entry[r][c] = c < 3 ? t.axes[c][r] * t.scale : t.axes[c][r];
  return m;
}

const TransformData* placementOf(const File& file) {
  const auto* body = dynamic_cast<const TableRecord*>(file.firstBody());
  if (!body) return nullptr;
  const auto* placed = dynamic_cast<const TableRecord*>(body->link(ACIS::field::kBodyTransform));
  if (!placed || placed->recordClass() != ACIS::RecordClass::Transform) return nullptr;
  return placed->field(0).extra ? &placed->field(0).extra->transform : nullptr;
}

TEST(AcisBodyTransform, MatricesComposeAfterTheBodysPlacementAndGoThroughBothForms) {
  const KvGeMatrix3d move = KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 3));
  const KvGeMatrix3d turn =
      KvGeMatrix3d::rotationMatrix(M_PI / 2, KvGeVector3d(0, 0, 1), KvGePoint3d(1, 0, 0));
  const KvGeMatrix3d grow = KvGeMatrix3d::uniformScaleMatrix(2.5, KvGePoint3d(0, 1, 0));
  KvGeMatrix3d mirror;
  mirror.entry[0][0] = -1;
  KvGeMatrix3d shear;
  shear.entry[0][1] = 0.5;
  KvGeMatrix3d flatten;  // no z axis: singular
  flatten.entry[2][2] = 0;
  flatten.entry[1][1] = 3;
  struct Case {
    const char* name;
    std::vector<KvGeMatrix3d> steps;
    double scale;
    bool rotate, reflect, shear;
  } cases[] = {
      {"move", {move}, 1, false, false, false},
      {"move then turn", {move, turn}, 1, true, false, false},
      {"turn then grow", {turn, grow}, 2.5, true, false, false},
      {"grow then move", {grow, move}, 2.5, false, false, false},
      // Orthonormal and not the identity: rotate, however reflected.
      {"mirror", {mirror}, 1, true, true, false},
      {"shear", {shear}, std::sqrt(1.25), false, false, true},
      // Singular: the scale of the longest axis; neither rotating nor shearing is told.
      {"flatten", {flatten}, 3, false, false, false},
  };
  const std::string sat = kvacisfixtures::boxesSat(1, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File file;
    ASSERT_TRUE(acistestfiles::read(file, sat));
    ASSERT_EQ(placementOf(file), nullptr);
    const int32_t records = file.recordCount();
    KvGeMatrix3d expected;
    for (const KvGeMatrix3d& step : c.steps) {
      ASSERT_TRUE(file.transformFirstBody(dataOf(step)));
      expected = step * expected;
    }
    // One transform record, however many steps.
    EXPECT_EQ(file.recordCount(), records + 1);
    for (const int32_t word : {ACIS::kWordText | 700, ACIS::kWordBinary | 21800}) {
      SCOPED_TRACE(word);
      File back;
      ASSERT_TRUE(acistestfiles::read(back, acistestfiles::write(file, word)));
      const TransformData* t = placementOf(back);
      ASSERT_NE(t, nullptr);
      EXPECT_NEAR(t->scale, c.scale, 1e-12);
      EXPECT_EQ(t->rotate, c.rotate);
      EXPECT_EQ(t->reflect, c.reflect);
      EXPECT_EQ(t->shear, c.shear);
      const KvGeMatrix3d got = matrixOf(*t);
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k)
          EXPECT_NEAR(got.entry[r][k], expected.entry[r][k], 1e-12) << r << "," << k;
    }
  }
}

TEST(AcisBodyTransform, WithoutABodyOrWithAForeignPlacementNothingChanges) {
  File empty;
  EXPECT_FALSE(empty.transformFirstBody(TransformData()));
  EXPECT_EQ(empty.recordCount(), 0);

  // The body's transform link names its own lump.
  std::string sat = kvacisfixtures::boxesSat(1, true);
  const std::string body = "body $-1 -1 $-1 $1 $-1 $-1 #";
  ASSERT_NE(sat.find(body), std::string::npos);
  sat.replace(sat.find(body), body.size(), "body $-1 -1 $-1 $1 $-1 $1 #");
  File file;
  ASSERT_TRUE(acistestfiles::read(file, sat));
  const std::string before = acistestfiles::write(file, 700);
  try {
    file.transformFirstBody(TransformData());
    ADD_FAILURE() << "placed through a lump";
  } catch (const ACIS::ABException& e) {
    EXPECT_EQ(e.code(), 13);
  }
  EXPECT_EQ(acistestfiles::write(file, 700), before);
}

TEST(AcisBodyTransform, DocumentsCompareByTheirRecords) {
  const std::string sat = kvacisfixtures::boxesSat(1, true);
  File a, b, moved;
  ASSERT_TRUE(acistestfiles::read(a, sat));
  ASSERT_TRUE(acistestfiles::read(b, sat));
  ASSERT_TRUE(acistestfiles::read(moved, sat));
  EXPECT_TRUE(a.isSameAs(a));
  // Header values are not compared.
  b.header.unitsScale = 25.4;
  EXPECT_TRUE(a.isSameAs(b));
  TransformData tiny;
  tiny.axes[3][0] = 1e-9;
  ASSERT_TRUE(moved.transformFirstBody(tiny));
  EXPECT_FALSE(a.isSameAs(moved)) << "a record more";
  File near, far;
  ASSERT_TRUE(acistestfiles::read(near, acistestfiles::write(moved, 700)));
  TransformData step;
  step.axes[3][0] = 1e-8;
  ASSERT_TRUE(near.transformFirstBody(step));
  EXPECT_TRUE(moved.isSameAs(near)) << "within 1e-6";
  ASSERT_TRUE(acistestfiles::read(far, acistestfiles::write(moved, 700)));
  step.axes[3][0] = 1e-4;
  ASSERT_TRUE(far.transformFirstBody(step));
  EXPECT_FALSE(moved.isSameAs(far));
}

}  // namespace acisbodytransformtest
