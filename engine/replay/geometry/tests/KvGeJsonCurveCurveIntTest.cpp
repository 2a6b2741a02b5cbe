// The curve-curve intersection operators: their input and output keys and round trips, a run
// again over the recorded ranges, and validation of points and overlaps against the curves,
// one table of faults per family.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeJsonCurveCurveInt.h"
#include "KvGeJsonSerializer.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGeReplayCurveCurveInt.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"
#include "KvJsonData.h"
#include "KvJsonTestDocs.h"

namespace {

constexpr double kGeCciPi = 3.14159265358979323846;

const KvReplay::OperatorCodec& geCciCodec(const char* name) {
  const KvReplay::OperatorCodec* codec = KvReplay::findCodec(kvGeReplayCurveCurveIntCodecs, name);
  EXPECT_NE(codec, nullptr) << name;
  return *codec;
}

std::vector<std::string> geCciKeys(const KvJsonData::JNode* node) {
  std::vector<std::string> names;
  for (const KvJsonData::JProperty* p = node->first(); p; p = node->after(p))
    names.emplace_back(p->name());
  return names;
}

KvGeParamInterval geCciRange(double lower, double upper) { return KvGeParamInterval(lower, upper); }

KvGeParamInterval geCciBelowOpen(double upper) {
  KvGeParamInterval i(0.0, upper);
  i.boundedBelow = false;
  return i;
}

TEST(KvGeJsonCurveCurveInt, InputsWriteTheNormalOnlyWhenItIsSet) {
  KvGeLineSeg3d a(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  KvGeTolerance tol;
  tol.equalPoint = 1e-8;
  tol.equalVector = 1e-9;
  std::unique_ptr<KvGeReplayCurveCurveInt3d> same(KvGeReplayCurveCurveInt3d::create(
      &a, &a, geCciRange(0, 1), geCciRange(0.25, 0.5), KvGeVector3d(), tol));
  KvJsonData::JFile file;
  const KvReplay::OperatorCodec& codec = geCciCodec("CurveCurveInt3d");
  KvJsonData::JNode* input = codec.writeInput(*same, file);
  EXPECT_EQ(geCciKeys(input),
            (std::vector<std::string>{"curve1", "range1", "curve2", "range2", "tolerance"}));
  EXPECT_EQ(kvJsonTestDocs::dumpOf(input, "range2"), "{lowerBound:0.25,upperBound:0.5}~");
  same->planeNormal = KvGeVector3d(0, 0, -1);
  input = codec.writeInput(*same, file);
  EXPECT_EQ(geCciKeys(input), (std::vector<std::string>{"curve1", "range1", "curve2", "range2",
                                                        "planeNormal", "tolerance"}));
  // The same object written twice reads back as two curves the operator owns.
  std::unique_ptr<KvReplay::Operator> made(codec.create());
  codec.readInput(*made, input);
  auto& back = static_cast<KvGeReplayCurveCurveInt3d&>(*made);
  ASSERT_NE(back.curve1.entity3d(), nullptr);
  EXPECT_NE(back.curve1.entity3d(), back.curve2.entity3d());
  EXPECT_TRUE(back.curve1.owns() && back.curve2.owns());
  EXPECT_EQ(back.range2.lowerBound, 0.25);
  EXPECT_EQ(back.range2.upperBound, 0.5);
  EXPECT_EQ(back.planeNormal.z, -1.0);
  EXPECT_EQ(back.tolerance.equalPoint, 1e-8);
  EXPECT_EQ(back.tolerance.equalVector, 1e-9);
  // Without the key the normal already held stays.
  std::unique_ptr<KvReplay::Operator> kept(codec.create());
  auto& keptOp = static_cast<KvGeReplayCurveCurveInt3d&>(*kept);
  keptOp.planeNormal = KvGeVector3d(0, 1, 0);
  same->planeNormal = KvGeVector3d();
  codec.readInput(*kept, codec.writeInput(*same, file));
  EXPECT_EQ(keptOp.planeNormal.y, 1.0);

  KvGeLineSeg2d c(KvGePoint2d(0, 0), KvGePoint2d(1, 1));
  std::unique_ptr<KvGeReplayCurveCurveInt2d> flat(
      KvGeReplayCurveCurveInt2d::create(&c, &c, geCciRange(0, 1), geCciRange(0, 1), tol));
  input = geCciCodec("CurveCurveInt2d").writeInput(*flat, file);
  EXPECT_EQ(geCciKeys(input),
            (std::vector<std::string>{"curve1", "range1", "curve2", "range2", "tolerance"}));
  EXPECT_THROW(codec.writeInput(*flat, file), KvError) << "another class";
}

TEST(KvGeJsonCurveCurveInt, CurvesAreWrittenAndReadAsLinkTargets) {
  const KvGeLineSeg3d a(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  const KvGeCircArc3d b(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 0.5);
  const KvGeTolerance tol;
  struct Pair {
    const KvGeCurve3d* first;
    const KvGeCurve3d* second;
  };
  // Two curves, and one curve met with itself: written twice, read as two curves.
  for (const Pair pair : {Pair{&a, &b}, Pair{&a, &a}}) {
    SCOPED_TRACE(pair.first == pair.second ? "one curve" : "two curves");
    std::unique_ptr<KvGeReplayCurveCurveInt3d> op(KvGeReplayCurveCurveInt3d::create(
        pair.first, pair.second, geCciRange(0, 1), geCciRange(0, 1), KvGeVector3d(), tol));
    KvJsonData::JFile file;
    KvJsonData::JNode* input = geCciCodec("CurveCurveInt3d").writeInput(*op, file);
    KvJsonData::JNode* nodes[2] = {
        KvJsonData::findProperty(input, "curve1", nullptr)->value().node(),
        KvJsonData::findProperty(input, "curve2", nullptr)->value().node()};
    ASSERT_NE(nodes[0], nullptr);
    ASSERT_NE(nodes[1], nullptr);
    ASSERT_NE(nodes[0], nodes[1]);

    KvGeReplayCurveCurveInt3d back;
    KvJsonData::Reader r(input);
    kvGeReadCurveCurveIntInput(r, back);
    const void* found[2] = {};
    for (int i = 0; i < 2; ++i)
      r.readLink(nodes[i], &found[i], kvGeLinkCurve3d, false);
    r.finishReading();
    EXPECT_EQ(found[0], static_cast<const KvGeCurve3d*>(back.curve1.entity3d()));
    EXPECT_EQ(found[1], static_cast<const KvGeCurve3d*>(back.curve2.entity3d()));
    EXPECT_NE(found[0], found[1]);
  }

  // The 2D curves under their own kind: a link asked for as a 3D curve is refused.
  const KvGeLineSeg2d c(KvGePoint2d(0, 0), KvGePoint2d(1, 1));
  const KvGeLineSeg2d d(KvGePoint2d(1, 0), KvGePoint2d(0, 1));
  std::unique_ptr<KvGeReplayCurveCurveInt2d> flat(
      KvGeReplayCurveCurveInt2d::create(&c, &d, geCciRange(0, 1), geCciRange(0, 1), tol));
  KvJsonData::JFile file;
  KvJsonData::JNode* input = geCciCodec("CurveCurveInt2d").writeInput(*flat, file);
  KvJsonData::JNode* first = KvJsonData::findProperty(input, "curve1", nullptr)->value().node();
  KvGeReplayCurveCurveInt2d back;
  KvJsonData::Reader r(input);
  kvGeReadCurveCurveIntInput(r, back);
  const void* found = nullptr;
  r.readLink(first, &found, kvGeLinkCurve2d, false);
  r.finishReading();
  EXPECT_EQ(found, static_cast<const KvGeCurve2d*>(back.curve1.entity2d()));
  KvJsonData::Reader wrong(input);
  KvGeReplayCurveCurveInt2d again;
  kvGeReadCurveCurveIntInput(wrong, again);
  const void* refused = nullptr;
  wrong.readLink(first, &refused, kvGeLinkCurve3d, false);
  EXPECT_ANY_THROW(wrong.finishReading());
}

TEST(KvGeJsonCurveCurveInt, AReadInputRunsAgainAndItsOutputReadsBack) {
  KvGeLineSeg3d a(KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0));
  KvGeLineSeg3d b(KvGePoint3d(0.5, -1, 0), KvGePoint3d(0.5, 1, 0));
  KvGeLineSeg3d c(KvGePoint3d(1, 0, 0), KvGePoint3d(3, 0, 0));
  const KvReplay::OperatorCodec& codec = geCciCodec("CurveCurveInt3d");
  for (const KvGeLineSeg3d* other : {&b, &c}) {
    std::unique_ptr<KvGeReplayCurveCurveInt3d> op(KvGeReplayCurveCurveInt3d::create(
        &a, other, geCciRange(0, 1), geCciRange(0, 1), KvGeVector3d(), KvGeTolerance()));
    KvJsonData::JFile file;
    std::unique_ptr<KvReplay::Operator> made(codec.create());
    codec.readInput(*made, codec.writeInput(*op, file));
    auto& back = static_cast<KvGeReplayCurveCurveInt3d&>(*made);
    back.run();
    if (other == &b) {
      ASSERT_EQ(back.points.size(), 1u);
      EXPECT_LT(back.points[0].distanceTo(KvGePoint3d(0.5, 0, 0)), 1e-10);
      EXPECT_NEAR(back.curve1Params[0], 0.25, 1e-10);
      EXPECT_NEAR(back.curve2Params[0], 0.5, 1e-10);
      EXPECT_TRUE(back.overlapCurve1Interval.empty());
    } else {
      // [1, 2] on the x axis: a's [0.5, 1] and c's [0, 0.5].
      ASSERT_EQ(back.overlapCurve1Interval.size(), 1u);
      EXPECT_NEAR(back.overlapCurve1Interval[0].lowerBound, 0.5, 1e-10);
      EXPECT_NEAR(back.overlapCurve1Interval[0].upperBound, 1.0, 1e-10);
      EXPECT_NEAR(back.overlapCurve2Interval[0].lowerBound, 0.0, 1e-10);
      EXPECT_NEAR(back.overlapCurve2Interval[0].upperBound, 0.5, 1e-10);
    }
    const KvReplay::Verdict verdict = back.validate();
    EXPECT_TRUE(verdict.ok) << verdict.message.toAnsi();
    // The output reads back into a fresh operator whole.
    KvJsonData::JNode* output = codec.writeOutput(back, file, false);
    EXPECT_EQ(geCciKeys(output),
              (std::vector<std::string>{"points", "curve1Params", "curve2Params",
                                        "overlapCurve1Interval", "overlapCurve2Interval"}));
    std::unique_ptr<KvReplay::Operator> again(codec.create());
    codec.readOutput(*again, output);
    const auto& read = static_cast<KvGeReplayCurveCurveInt3d&>(*again);
    ASSERT_EQ(read.points.size(), back.points.size());
    for (size_t i = 0; i < read.points.size(); ++i)
      EXPECT_EQ(read.points[i].distanceTo(back.points[i]), 0.0);
    EXPECT_EQ(read.curve1Params, back.curve1Params);
    EXPECT_EQ(read.curve2Params, back.curve2Params);
    ASSERT_EQ(read.overlapCurve2Interval.size(), back.overlapCurve2Interval.size());
    for (size_t j = 0; j < read.overlapCurve2Interval.size(); ++j)
      EXPECT_TRUE(read.overlapCurve2Interval[j].equals(back.overlapCurve2Interval[j]));
    // A run appends to what is there.
    const size_t before = back.points.size() + back.overlapCurve1Interval.size();
    back.run();
    EXPECT_EQ(back.points.size() + back.overlapCurve1Interval.size(), 2 * before);
  }
  // An output without one of its arrays is refused.
  KvJsonData::JFile partial;
  kvJsonTestDocs::fill(partial, "{\"points\": [], \"curve1Params\": [], \"curve2Params\": []}");
  std::unique_ptr<KvReplay::Operator> made(codec.create());
  EXPECT_THROW(codec.readOutput(*made, partial.root()), KvDataReaderError);
}

TEST(KvGeJsonCurveCurveInt, ValidationNamesTheFirstFault3d) {
  KvGeLineSeg3d a(KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0));
  KvGeLineSeg3d c(KvGePoint3d(1, 0, 0), KvGePoint3d(3, 0, 0));
  KvGeLineSeg3d slanted(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 0));
  KvGeLine3d axis(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0));
  KvGeCircArc3d circle1(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  KvGeCircArc3d circle2(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  using Op = KvGeReplayCurveCurveInt3d;
  const KvGeParamInterval unit = geCciRange(0, 1);
  const auto overlapOf = [](Op& op, KvGeParamInterval i1, KvGeParamInterval i2) {
    op.overlapCurve1Interval.push_back(i1);
    op.overlapCurve2Interval.push_back(i2);
  };
  struct Case {
    const char* what;
    const KvGeCurve3d* c1;
    const KvGeCurve3d* c2;
    std::function<void(Op&)> fill;
    const char* message;
  };
  const Case cases[] = {
      {"nothing found", &a, &c, [](Op&) {}, ""},
      {"negative tolerance", &a, &c, [](Op& op) { op.tolerance.equalVector = -1e-10; },
       "Negative tolerance"},
      {"a negative equal-point tolerance", &a, &c,
       [](Op& op) { op.tolerance.equalPoint = -1e-10; }, "Negative tolerance"},
      {"no first curve", nullptr, &c, [](Op&) {}, "NULL input geometry"},
      {"no second curve", &a, nullptr, [](Op&) {}, "NULL input geometry"},
      {"three points, two parameters on curve 2", &a, &c,
       [](Op& op) {
         op.points = {KvGePoint3d(1, 0, 0), KvGePoint3d(1, 0, 0), KvGePoint3d(1, 0, 0)};
         op.curve1Params = {0.5, 0.5, 0.5};
         op.curve2Params = {0.0, 0.0};
       },
       "Wrong number of intersection parameters"},
      {"a point at a parameter that gives another point", &a, &c,
       [](Op& op) {
         op.points = {KvGePoint3d(1, 0, 0)};
         op.curve1Params = {0.75};
         op.curve2Params = {0.0};
       },
       "Intersection parameter doesn't match the intersection point"},
      {"a point outside the range", &a, &c,
       [&](Op& op) {
         op.range1 = geCciRange(0, 0.25);
         op.points = {KvGePoint3d(1, 0, 0)};
         op.curve1Params = {0.5};
         op.curve2Params = {0.0};
       },
       "Intersection parameter is outside of the input range"},
      {"a point beyond its range's end that is the end's point", &a, &c,
       [&](Op& op) {
         op.tolerance.equalPoint = 1e-5;
         op.range1 = geCciRange(0, 0.5);
         op.points = {KvGePoint3d(1, 0, 0)};
         op.curve1Params = {0.5 + 2e-6};
         op.curve2Params = {0.0};
       },
       ""},
      {"an overlap whose bounds cross", &a, &c,
       [&](Op& op) { overlapOf(op, geCciRange(1, 0), unit); }, "Invalid intersection overlap"},
      {"two overlaps on one side, one on the other", &a, &c,
       [&](Op& op) {
         overlapOf(op, geCciRange(0.5, 1), geCciRange(0, 0.5));
         op.overlapCurve1Interval.push_back(unit);
       },
       "Wrong number of intersection overlaps"},
      {"an overlap beyond the range", &a, &c,
       [&](Op& op) {
         op.range1 = geCciRange(0, 0.75);
         overlapOf(op, geCciRange(0.5, 1), geCciRange(0, 0.5));
       },
       "Intersection overlap is not contained in the input range"},
      {"an overlap off the other curve", &a, &slanted,
       [&](Op& op) { overlapOf(op, geCciRange(0, 0.5), unit); },
       "Overlap's sample point is not on another curve"},
      {"an overlap beyond the other curve's range", &a, &c,
       [&](Op& op) {
         op.range2 = geCciRange(0, 0.25);
         op.range1 = geCciRange(0.5, 1);
         overlapOf(op, geCciRange(0.5, 1), geCciRange(0, 0.25));
       },
       "Overlap's sample point is not in the input range of another curve"},
      {"an overlap of the two segments", &a, &c,
       [&](Op& op) { overlapOf(op, geCciRange(0.5, 1), geCciRange(0, 0.5)); }, ""},
      {"an overlap whose ends are the wrong ones", &a, &c,
       [&](Op& op) {
         // Both lie on the other curve and start at x = 1, but end at x = 1.25 and 1.5.
         overlapOf(op, geCciRange(0.5, 0.625), geCciRange(0, 0.25));
       },
       "Ends of the overlap don't match"},
      {"an overlap open below on curve 1, bounded on curve 2", &axis, &c,
       [&](Op& op) {
         op.range1 = KvGeParamInterval();
         op.range2 = unit;
         overlapOf(op, geCciBelowOpen(3), unit);
       },
       "Ends of the overlap don't match"},
      {"an overlap on a periodic curve a whole period away", &circle1, &circle2,
       [&](Op& op) {
         op.range2 = geCciRange(2 * kGeCciPi, 4 * kGeCciPi);
         op.range1 = geCciRange(0, 1);
         overlapOf(op, geCciRange(0, 1), geCciRange(2 * kGeCciPi, 2 * kGeCciPi + 1));
       },
       ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::unique_ptr<Op> op(Op::create(k.c1, k.c2, geCciRange(0, 1), geCciRange(0, 1),
                                      KvGeVector3d(), KvGeTolerance()));
    if (k.c1 == &circle1) {
      op->range1 = geCciRange(0, 2 * kGeCciPi);
      op->range2 = geCciRange(0, 2 * kGeCciPi);
    }
    k.fill(*op);
    const KvReplay::Verdict verdict = op->validate();
    EXPECT_EQ(verdict.ok, std::string(k.message).empty());
    EXPECT_EQ(std::string(verdict.message.toAnsi()), k.message);
  }
}

TEST(KvGeJsonCurveCurveInt, ValidationNamesTheFirstFault2d) {
  KvGeLineSeg2d a(KvGePoint2d(0, 0), KvGePoint2d(2, 0));
  KvGeLineSeg2d c(KvGePoint2d(1, 0), KvGePoint2d(3, 0));
  KvGeLineSeg2d up(KvGePoint2d(1, -1), KvGePoint2d(1, 1));
  using Op = KvGeReplayCurveCurveInt2d;
  struct Case {
    const char* what;
    const KvGeCurve2d* c2;
    std::function<void(Op&)> fill;
    const char* message;
  };
  const Case cases[] = {
      {"the crossing", &up,
       [](Op& op) {
         op.points = {KvGePoint2d(1, 0)};
         op.curve1Params = {0.5};
         op.curve2Params = {0.5};
       },
       ""},
      {"the crossing at the wrong parameter on curve 2", &up,
       [](Op& op) {
         op.points = {KvGePoint2d(1, 0)};
         op.curve1Params = {0.5};
         op.curve2Params = {0.25};
       },
       "Intersection parameter doesn't match the intersection point"},
      {"an overlap of the two segments", &c,
       [](Op& op) {
         op.overlapCurve1Interval = {geCciRange(0.5, 1)};
         op.overlapCurve2Interval = {geCciRange(0, 0.5)};
       },
       ""},
      {"an overlap off the other curve", &up,
       [](Op& op) {
         op.overlapCurve1Interval = {geCciRange(0, 1)};
         op.overlapCurve2Interval = {geCciRange(0, 1)};
       },
       "Overlap's sample point is not on another curve"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::unique_ptr<Op> op(
        Op::create(&a, k.c2, geCciRange(0, 1), geCciRange(0, 1), KvGeTolerance()));
    k.fill(*op);
    const KvReplay::Verdict verdict = op->validate();
    EXPECT_EQ(verdict.ok, std::string(k.message).empty());
    EXPECT_EQ(std::string(verdict.message.toAnsi()), k.message);
  }
  // The plane family runs again too.
  std::unique_ptr<Op> op(Op::create(&a, &up, geCciRange(0, 1), geCciRange(0, 1), KvGeTolerance()));
  op->run();
  ASSERT_EQ(op->points.size(), 1u);
  EXPECT_NEAR(op->points[0].x, 1.0, 1e-10);
  EXPECT_TRUE(op->validate().ok);
}

TEST(KvGeJsonCurveCurveInt, AFreshOperatorStartsUnboundedAndRunsOnlyOverTwoCurves) {
  const KvGeReplayCurveCurveInt3d fresh;
  for (const KvGeParamInterval* range : {&fresh.range1, &fresh.range2}) {
    EXPECT_FALSE(range->boundedBelow || range->boundedAbove);
    EXPECT_EQ(range->tolerance, 1e-12);
  }
  EXPECT_EQ(fresh.planeNormal.length(), 0.0);
  EXPECT_EQ(fresh.tolerance.equalPoint, 1e-10);
  EXPECT_EQ(fresh.tolerance.equalVector, 1e-10);
  EXPECT_FALSE(fresh.isComposite());

  // A run with a curve missing leaves the outputs as they were, in both families.
  KvGeLineSeg3d a(KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0));
  std::unique_ptr<KvGeReplayCurveCurveInt3d> op(KvGeReplayCurveCurveInt3d::create(
      &a, nullptr, geCciRange(0, 1), geCciRange(0, 1), KvGeVector3d(), KvGeTolerance()));
  op->points = {KvGePoint3d(1, 0, 0)};
  op->curve1Params = {0.5};
  op->overlapCurve1Interval = {geCciRange(0, 1)};
  op->run();
  EXPECT_EQ(op->points.size(), 1u);
  EXPECT_EQ(op->curve1Params.size(), 1u);
  EXPECT_TRUE(op->curve2Params.empty());
  EXPECT_EQ(op->overlapCurve1Interval.size(), 1u);
  EXPECT_TRUE(op->overlapCurve2Interval.empty());
  KvGeLineSeg2d b(KvGePoint2d(0, 0), KvGePoint2d(2, 0));
  std::unique_ptr<KvGeReplayCurveCurveInt2d> flat(
      KvGeReplayCurveCurveInt2d::create(nullptr, &b, geCciRange(0, 1), geCciRange(0, 1),
                                        KvGeTolerance()));
  flat->points = {KvGePoint2d(1, 0)};
  flat->run();
  EXPECT_EQ(flat->points.size(), 1u);
  EXPECT_TRUE(flat->curve1Params.empty());
}

}  // namespace
