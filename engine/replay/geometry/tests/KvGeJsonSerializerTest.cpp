// The value encodings of replay documents: each value's record stated whole, read back, and the
// readers' refusals with their texts; the display objects and the arrows built for viewers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "KvGeBoundBlock3d.h"
#include "KvGeCylinder.h"
#include "KvGeJsonSerializer.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeUvBox.h"
#include "KvJsonData.h"
#include "KvJsonTestDocs.h"

namespace {

using kvJsonTestDocs::dump;

// Reads the literal's document with the deserializer; the reader's error text, "" when none.
template <class Read>
std::string geJsonValueError(const char* literal, Read&& read) {
  KvJsonData::JFile file;
  kvJsonTestDocs::fill(file, literal);
  KvJsonData::Reader r(file.root());
  KvGeJsonDeserializer d(r);
  try {
    read(d);
  } catch (const KvDataReaderError& e) {
    return e.message();
  }
  return std::string();
}

}  // namespace

TEST(KvGeJsonValues, EachValueIsWrittenAsItsRecordWithItsOneLineFlags) {
  KvJsonData::JFile file;
  KvJsonData::Writer w(file);
  KvGeJsonSerializer s(w);
  s.writePoint3d("p", KvGePoint3d(1, 2, 3));
  s.writeVector3d("v", KvGeVector3d(-1, 0, 0.5));
  s.writePoint2d("q", KvGePoint2d(4, 5));
  s.writeVector2d("w", KvGeVector2d(0, -2));
  s.writeRange("r", {0.25, 7});
  KvGeTolerance tol;
  tol.equalVector = 1e-6;
  tol.equalPoint = 1e-8;
  s.writeTolerance("t", tol);
  KvArray<double> values;
  values.pushBack(1.5);
  values.pushBack(-3);
  s.writeDoubleArray("flat", values, true);
  s.writeDoubleArray("tall", values, false);
  KvArray<KvGePoint3d> points;
  points.pushBack(KvGePoint3d(0, 0, 0));
  points.pushBack(KvGePoint3d(1, 2, 3));
  s.writePoints3d("pts", points);
  KvArray<double> weights;
  weights.pushBack(0.5);
  weights.pushBack(2);
  s.writeWeightedPoints3d("wpts", points, weights);
  KvArray<KvGePoint2d> flat;
  flat.pushBack(KvGePoint2d(7, 8));
  s.writePoints2d("pts2", flat);
  s.writeWeightedPoints2d("wpts2", flat, weights);
  s.writeBooleanOperation("op", kReplayBooleanSubtraction);
  s.writeBooleanOperation("odd", 9);
  EXPECT_EQ(dump(file.root()),
            "{p:[1,2,3]~,v:[-1,0,0.5]~,q:[4,5]~,w:[0,-2]~,r:[0.25,7]~,"
            "t:[1e-08,9.9999999999999995e-07]~,flat:[1.5,-3]~,tall:[1.5,-3],"
            "pts:[[0,0,0]~,[1,2,3]~],wpts:[[0,0,0,0.5]~,[1,2,3,2]~],pts2:[[7,8]~],"
            "wpts2:[[7,8,0.5]~],op:\"subtraction\",odd:\"?unknown?\"}");
  // The cursor is back at the root after every write.
  EXPECT_EQ(w.depth(), 1u);
}

TEST(KvGeJsonValues, AWeightArrayShorterThanThePointsIsAnIndexError) {
  KvJsonData::JFile file;
  KvJsonData::Writer w(file);
  KvGeJsonSerializer s(w);
  KvArray<KvGePoint3d> points;
  points.pushBack(KvGePoint3d(0, 0, 0));
  points.pushBack(KvGePoint3d(1, 0, 0));
  KvArray<double> one;
  one.pushBack(1.0);
  try {
    s.writeWeightedPoints3d("w", points, one);
    ADD_FAILURE() << "a missing weight was written";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidIndex);
  }
}

TEST(KvGeJsonValues, IntervalsWriteOnlyTheirBoundedSidesAndReadBackUnboundedAtZero) {
  struct Case {
    KvGeParamInterval interval;
    const char* record;
  };
  KvGeParamInterval open;
  KvGeParamInterval below(true, -2.0);  // bounded below only
  KvGeParamInterval above(false, 3.0);  // bounded above only
  const Case cases[] = {
      {KvGeParamInterval(0.5, 4.0), "{lowerBound:0.5,upperBound:4}~"},
      {open, "{boundedBelow:false,boundedAbove:false}~"},
      {below, "{lowerBound:-2,boundedAbove:false}~"},
      {above, "{boundedBelow:false,upperBound:3}~"},
  };
  for (const Case& c : cases) {
    KvJsonData::JFile file;
    KvJsonData::Writer w(file);
    KvGeJsonSerializer(w).writeInterval("i", c.interval);
    EXPECT_EQ(kvJsonTestDocs::dumpOf(file.root(), "i"), c.record);
    KvJsonData::Reader r(file.root());
    KvGeParamInterval back(9.0, 10.0, 0.125);
    KvGeJsonDeserializer(r).readInterval("i", back);
    EXPECT_EQ(back.boundedBelow, c.interval.boundedBelow);
    EXPECT_EQ(back.boundedAbove, c.interval.boundedAbove);
    EXPECT_EQ(back.lowerBound, c.interval.boundedBelow ? c.interval.lowerBound : 0.0);
    EXPECT_EQ(back.upperBound, c.interval.boundedAbove ? c.interval.upperBound : 0.0);
    EXPECT_EQ(back.tolerance, 0.125);
  }
  EXPECT_EQ(geJsonValueError(R"({"i":{}})",
                             [](KvGeJsonDeserializer& d) {
                               KvGeParamInterval i;
                               d.readInterval("i", i);
                             }),
            "i->(NULL): no property named \"lowerBound\"");
}

TEST(KvGeJsonValues, KnotVectorsCarryTheirToleranceOnlyWhenItIsNotTheDefault) {
  const double values[] = {0, 0, 1, 1};
  for (const double tolerance : {1e-9, 1e-6}) {
    KvJsonData::JFile file;
    KvJsonData::Writer w(file);
    KvGeJsonSerializer(w).writeKnots("k", KvGeKnotSequence(4, values, tolerance));
    const std::string expected = tolerance == 1e-9
                                     ? "{array:[0,0,1,1]}"
                                     : "{array:[0,0,1,1],tolerance:9.9999999999999995e-07}";
    EXPECT_EQ(kvJsonTestDocs::dumpOf(file.root(), "k"), expected);
    KvJsonData::Reader r(file.root());
    KvGeKnotSequence back(0.5);
    back.append(-1.0);
    KvGeJsonDeserializer(r).readKnots("k", back);
    ASSERT_EQ(back.length(), 5);  // appended to what was there
    EXPECT_EQ(back[0], -1.0);
    EXPECT_EQ(back[3], 1.0);
    EXPECT_EQ(back.tolerance(), tolerance == 1e-9 ? 0.5 : 1e-6);
  }
  // The plain form: the numbers alone, the caller's tolerance kept.
  KvJsonData::JFile file;
  kvJsonTestDocs::fill(file, R"({"k":[0,0,1,1]})");
  KvJsonData::Reader r(file.root());
  KvGeKnotSequence plain(1e-3);
  KvGeJsonDeserializer(r).readKnots("k", plain);
  EXPECT_EQ(plain.length(), 4);
  EXPECT_EQ(plain.tolerance(), 1e-3);
}

TEST(KvGeJsonValues, TolerancesReadFromAPairOrFromAnEqualPointNumber) {
  KvJsonData::JFile file;
  kvJsonTestDocs::fill(file, R"({"pair":[1e-8,1e-6],"one":0.001,"three":[1,2,3],"text":"x"})");
  KvJsonData::Reader r(file.root());
  KvGeJsonDeserializer d(r);
  const KvGeTolerance pair = d.readTolerance("pair");
  EXPECT_EQ(pair.equalPoint, 1e-8);
  EXPECT_EQ(pair.equalVector, 1e-6);
  const KvGeTolerance one = d.readTolerance("one");
  EXPECT_EQ(one.equalPoint, 0.001);
  EXPECT_EQ(one.equalVector, kvgeDefaultTolerance.equalVector);
  EXPECT_EQ(
      geJsonValueError(R"({"t":[1,2,3]})", [](KvGeJsonDeserializer& d) { d.readTolerance("t"); }),
      "t->(NULL): Tolerance: expected 2 elements, found 3");
  EXPECT_EQ(geJsonValueError(R"({"t":"x"})", [](KvGeJsonDeserializer& d) { d.readTolerance("t"); }),
            "(NULL): property \"t\" has type 1 instead of 2");
  EXPECT_EQ(geJsonValueError(R"({"a":1})", [](KvGeJsonDeserializer& d) { d.readTolerance("t"); }),
            "(NULL): no property named \"t\"");
}

TEST(KvGeJsonValues, ArraysOfTheWrongSizeNameTheValueKindAndTheCount) {
  struct Case {
    const char* literal;
    void (*read)(KvGeJsonDeserializer&);
    const char* message;
  };
  const Case cases[] = {
      {R"({"p":[1,2]})",
       [](KvGeJsonDeserializer& d) {
         KvGePoint3d p;
         d.readPoint3d("p", p);
       },
       "p->(NULL): Vector3d: expected 3 elements, found 2"},
      {R"({"p":[1,2,3]})",
       [](KvGeJsonDeserializer& d) {
         KvGeVector2d v;
         d.readVector2d("p", v);
       },
       "p->(NULL): Vector2d: expected 2 elements, found 3"},
      {R"({"p":[1]})",
       [](KvGeJsonDeserializer& d) {
         std::pair<double, double> r;
         d.readRange("p", r);
       },
       "p->(NULL): Range: expected 2 elements, found 1"},
      {R"({"p":[[1,2,3],[1,2]]})",
       [](KvGeJsonDeserializer& d) {
         KvArray<KvGePoint3d> pts;
         d.readPoints3d("p", pts);
       },
       "p->[1]->(NULL): Vector3d: expected 3 elements, found 2"},
      {R"({"p":[[1,2,3]]})",
       [](KvGeJsonDeserializer& d) {
         KvArray<KvGePoint2d> pts;
         d.readPoints2d("p", pts);
       },
       "p->[0]->(NULL): Vector2d: expected 2 elements, found 3"},
      {R"({"p":[[1,2,3]]})",
       [](KvGeJsonDeserializer& d) {
         KvArray<KvGePoint3d> pts;
         KvArray<double> w;
         d.readWeightedPoints3d("p", pts, w);
       },
       "p->[0]->(NULL): Point4d: expected 4 elements, found 3"},
      {R"({"p":[[1,2,3,4]]})",
       [](KvGeJsonDeserializer& d) {
         KvArray<KvGePoint2d> pts;
         KvArray<double> w;
         d.readWeightedPoints2d("p", pts, w);
       },
       "p->[0]->(NULL): Point3d: expected 3 elements, found 4"},
      {R"({"p":[1,true,3]})",
       [](KvGeJsonDeserializer& d) {
         KvGePoint3d p;
         d.readPoint3d("p", p);
       },
       "p->[2]: property \"\" has type 3 instead of 2"},
      // A knot tolerance of another kind is not passed over: it is read as a number.
      {R"({"k":{"array":[0,1],"tolerance":"x"}})",
       [](KvGeJsonDeserializer& d) {
         KvGeKnotSequence knots;
         d.readKnots("k", knots);
       },
       "k->(NULL): property \"tolerance\" has type 1 instead of 2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(geJsonValueError(c.literal, c.read), c.message) << c.literal;
}

TEST(KvGeJsonValues, PointListsNumberArraysAndBoxesReadBackAsWritten) {
  KvJsonData::JFile file;
  KvJsonData::Writer w(file);
  KvGeJsonSerializer s(w);
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  KvArray<KvGePoint2d> flat;
  for (int i = 0; i < 5; ++i) {
    points.pushBack(KvGePoint3d(i, i * i, -i));
    weights.pushBack(1.0 + i / 8.0);
    flat.pushBack(KvGePoint2d(i / 3.0, 1e300 * i));
  }
  s.writeWeightedPoints3d("w3", points, weights);
  s.writeWeightedPoints2d("w2", flat, weights);
  s.writePoints3d("p3", points);
  s.writeDoubleArray("d", weights, false);
  KvGeUvBox box;
  box.u = KvGeParamInterval(-1.0, 2.0);
  box.v = KvGeParamInterval(true, 0.5);
  s.writeUvBox("box", box, true);
  const KvGeBoundBlock3d aligned(KvGePoint3d(3, 2, 1), KvGePoint3d(-1, 4, 0));
  const KvGeBoundBlock3d slanted(KvGePoint3d(1, 1, 1), KvGeVector3d(1, 1, 0), KvGeVector3d(0, 0, 2),
                                 KvGeVector3d(-1, 1, 0));
  s.writeBoundBlock3d("aligned", aligned, false);
  s.writeBoundBlock3d("slanted", slanted, true);
  KvGeMatrix3d frame;
  frame.makeFromOriginAndAxes(KvGePoint3d(5, 6, 7), KvGeVector3d(0, 1, 0), KvGeVector3d(-1, 0, 0),
                              KvGeVector3d(0, 0, 1));
  s.writeMatrix3d("frame", frame, false);
  EXPECT_EQ(kvJsonTestDocs::dumpOf(file.root(), "box"),
            "{u:{lowerBound:-1,upperBound:2}~,v:{lowerBound:0.5,boundedAbove:false}~}~");
  EXPECT_EQ(kvJsonTestDocs::dumpOf(file.root(), "aligned"), "{min:[-1,2,0]~,max:[3,4,1]~}");
  EXPECT_EQ(kvJsonTestDocs::dumpOf(file.root(), "slanted"),
            "{box:false,base:[1,1,1]~,side1:[1,1,0]~,side2:[0,0,2]~,side3:[-1,1,0]~}~");
  EXPECT_EQ(kvJsonTestDocs::dumpOf(file.root(), "frame"),
            "{origin:[5,6,7]~,axisX:[0,1,0]~,axisY:[-1,0,0]~,axisZ:[0,0,1]~}");

  KvJsonData::Reader r(file.root());
  KvGeJsonDeserializer d(r);
  // Reads in another order than written: each finds its property wherever it stands.
  KvGeMatrix3d frameBack;
  d.readMatrix3d("frame", frameBack);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(frameBack.entry[i][j], frame.entry[i][j]) << i << j;
  KvArray<KvGePoint3d> points3;
  KvArray<double> weights3;
  points3.pushBack(KvGePoint3d(9, 9, 9));
  d.readWeightedPoints3d("w3", points3, weights3);
  KvArray<KvGePoint2d> points2;
  KvArray<double> weights2;
  d.readWeightedPoints2d("w2", points2, weights2);
  KvArray<KvGePoint3d> plain;
  d.readPoints3d("p3", plain);
  KvArray<double> numbers;
  d.readDoubleArray("d", numbers);
  ASSERT_EQ(points3.length(), 5);
  ASSERT_EQ(points2.length(), 5);
  ASSERT_EQ(plain.length(), 5);
  ASSERT_EQ(numbers.length(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(points3[i].y, double(i * i));
    EXPECT_EQ(weights3[i], 1.0 + i / 8.0);
    EXPECT_EQ(points2[i].x, i / 3.0);
    EXPECT_EQ(points2[i].y, 1e300 * i);
    EXPECT_EQ(weights2[i], weights3[i]);
    EXPECT_EQ(plain[i].z, -double(i));
    EXPECT_EQ(numbers[i], weights3[i]);
  }
  KvGeUvBox boxBack;
  d.readUvBox("box", boxBack);
  EXPECT_TRUE(boxBack.u.isBounded());
  EXPECT_EQ(boxBack.u.lowerBound, -1.0);
  EXPECT_TRUE(boxBack.v.boundedBelow);
  EXPECT_FALSE(boxBack.v.boundedAbove);
  KvGeBoundBlock3d alignedBack, slantedBack;
  d.readBoundBlock3d("slanted", slantedBack);
  d.readBoundBlock3d("aligned", alignedBack);
  EXPECT_TRUE(alignedBack.isBox());
  EXPECT_FALSE(slantedBack.isBox());
  EXPECT_LT((alignedBack.lowerCorner() - KvGePoint3d(-1, 2, 0)).length(), 1e-15);
  EXPECT_LT((alignedBack.upperCorner() - KvGePoint3d(3, 4, 1)).length(), 1e-15);
  KvGePoint3d base;
  KvGeVector3d s1, s2, s3;
  slantedBack.getBaseAndSides(base, s1, s2, s3);
  EXPECT_LT((base - KvGePoint3d(1, 1, 1)).length(), 1e-15);
  EXPECT_LT((s3 - KvGeVector3d(-1, 1, 0)).length(), 1e-15);
  EXPECT_EQ(r.depth(), 1u);
}

TEST(KvGeJsonValues, BooleanOperationsReadFromTheirTextsOrNumbersOrTheDefault) {
  KvJsonData::JFile file;
  kvJsonTestDocs::fill(file,
                       R"({"u":"union","i":"intersection","n":1,"bad":"merge","b":true,"f":1.5})");
  KvJsonData::Reader r(file.root());
  KvGeJsonDeserializer d(r);
  EXPECT_EQ(d.readBooleanOperation("u", 7), kReplayBooleanUnion);
  EXPECT_EQ(d.readBooleanOperation("i", 7), kReplayBooleanIntersection);
  EXPECT_EQ(d.readBooleanOperation("n", 7), 1);
  EXPECT_EQ(uint32_t(d.readBooleanOperation("bad", 7)), kvJsonUnknownEnum);
  EXPECT_EQ(d.readBooleanOperation("b", 7), 7);
  EXPECT_EQ(d.readBooleanOperation("missing", 2), 2);
  EXPECT_EQ(geJsonValueError(R"({"f":1.5})",
                             [](KvGeJsonDeserializer& d) { d.readBooleanOperation("f", 0); }),
            "(NULL): expected integer, found real 1.5");
}

TEST(KvGeJsonValues, TypedObjectTestsAskTheTypeNameOfTheirTableAndNeverRaise) {
  KvJsonData::JFile file;
  kvJsonTestDocs::fill(file, R"({"line":{"type":"line3d"},"seg":{"type":"lineseg2d"},)"
                             R"("plane":{"reversed":true,"type":"plane"},"text":"plane",)"
                             R"("untyped":{"kind":"plane"},"numbered":{"type":25},)"
                             R"("cased":{"type":"Plane"}})");
  KvJsonData::Reader r(file.root());
  KvGeJsonDeserializer d(r);
  EXPECT_TRUE(d.isCurve3dObject("line"));
  EXPECT_FALSE(d.isSurfaceObject("line"));
  EXPECT_FALSE(d.isCurve2dObject("line"));
  EXPECT_TRUE(d.isCurve2dObject("seg"));
  EXPECT_TRUE(d.isSurfaceObject("plane"));
  for (const char* name : {"missing", "text", "untyped", "numbered", "cased"})
    EXPECT_FALSE(d.isSurfaceObject(name)) << name;
  EXPECT_EQ(r.depth(), 1u);
}

TEST(KvGeJsonValues, DisplayObjectsCarryOnlyTheSetPropertiesAndArrowsTheirEnds) {
  KvJsonData::JFile file;
  KvJsonData::Writer w(file);
  KvGeJsonSerializer s(w);
  KvReplayDisplayProps plain;
  KvReplayDisplayProps full;
  full.visible = false;
  full.opacity = 0.0;
  full.width = 4;
  full.color[0] = 1, full.color[1] = 0.25, full.color[2] = 0;
  KvReplayDisplayProps partColor;
  partColor.width = 0.0;
  partColor.color[0] = partColor.color[2] = 0.5;  // green not set: no colour
  s.writeDisplayProps("plain", plain, false);
  s.writeDisplayProps("full", full, true);
  s.writeDisplayProps("part", partColor, false);
  s.writeVisualArrow("arrow", {KvGePoint3d(1, 2, 3), KvGePoint3d(4, 5, 6)}, true);
  EXPECT_EQ(dump(file.root()),
            "{plain:{visible:true},full:{visible:false,opacity:0,width:4,color:[1,0.25,0]~}~,"
            "part:{visible:true,width:0},"
            "arrow:{type:\"visual_arrow\",arrowStart:[1,2,3]~,arrowEnd:[4,5,6]~}~}");
  // The text form keeps one-line nodes on one line.
  const std::string text = kvJsonTestDocs::replayText(file.root());
  const size_t arrow = text.find("arrow: {");
  ASSERT_NE(arrow, std::string::npos) << text;
  const std::string line = text.substr(arrow, text.find('\n', arrow) - arrow);
  EXPECT_NE(line.find("arrowEnd"), std::string::npos) << text;
  const size_t plainAt = text.find("plain: {");
  EXPECT_EQ(text.substr(plainAt, text.find('\n', plainAt) - plainAt), "plain: {") << text;
}

TEST(KvGeJsonValues, VectorAndValueCollectionsCompareToOneValue) {
  KvArray<KvArray<KvGeVector2d>> vectors;
  EXPECT_TRUE(kvGeAllVectors2dEqual(vectors, KvGeVector2d(1, 0)));
  KvArray<KvGeVector2d> row;
  row.pushBack(KvGeVector2d(1, 0));
  row.pushBack(KvGeVector2d(1 + 0.5e-10, 0));
  vectors.pushBack(row);
  EXPECT_TRUE(kvGeAllVectors2dEqual(vectors, KvGeVector2d(1, 0)));
  row.pushBack(KvGeVector2d(1, 2e-10));
  vectors.pushBack(row);
  EXPECT_FALSE(kvGeAllVectors2dEqual(vectors, KvGeVector2d(1, 0)));
  KvArray<KvArray<double>> values;
  KvArray<double> some;
  some.pushBack(3.0);
  some.pushBack(3.0);
  values.pushBack(some);
  values.pushBack(KvArray<double>());
  EXPECT_TRUE(kvGeAllValuesEqual(values, 3.0));
  some.pushBack(std::nextafter(3.0, 4.0));
  values.pushBack(some);
  EXPECT_FALSE(kvGeAllValuesEqual(values, 3.0));
}

TEST(KvGeJsonValues, CoedgeArrowEndsAtTheCoedgeEndAlongTheTangent) {
  const KvGePoint3d a(1, 1, 0), b(4, 5, 0);  // length 5, unit direction (0.6, 0.8, 0)
  KvGeLineSeg3d line(a, b);
  KvGeParamInterval range;
  line.getInterval(range);
  struct Case {
    bool forward;
    double length;
    KvGePoint3d end, start;
  };
  const Case cases[] = {
      {true, 2.0, b, KvGePoint3d(4 - 1.2, 5 - 1.6, 0)},
      {false, 2.0, a, KvGePoint3d(1 + 1.2, 1 + 1.6, 0)},
      // No length given: 0.015 of the curve's length, 0.075.
      {true, 0.0, b, KvGePoint3d(4 - 0.045, 5 - 0.06, 0)},
  };
  for (const Case& c : cases) {
    KvReplayVisualArrow arrow;
    ASSERT_TRUE(KvReplayVisualArrow::fromCurveEnd(line, c.forward, c.length, range, arrow));
    EXPECT_LT((arrow.end - c.end).length(), 1e-12);
    EXPECT_LT((arrow.start - c.start).length(), 1e-12);
  }
  KvGeLineSeg3d point(a, a + KvGeVector3d(1e-14, 0, 0));
  point.getInterval(range);
  KvReplayVisualArrow none;
  EXPECT_FALSE(KvReplayVisualArrow::fromCurveEnd(point, true, 1.0, range, none));
}

TEST(KvGeJsonValues, NormalArrowsStandAtTheCornersOfTheClippedBoxScaledToTheSmallerLength) {
  // The plane z = 2 bounded to [0, 10] x [0, 5] by the box (its own envelope is open): the
  // corners (0,0), (10,0), (0,5), (10,5); the diagonal of its extents is sqrt(125), 1% of it
  // 0.1118.
  KvGePlane plane(KvGePoint3d(0, 0, 2), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  KvGeUvBox box;
  box.u = KvGeParamInterval(0.0, 10.0);
  box.v = KvGeParamInterval(0.0, 5.0);
  const double cap = 0.01 * std::sqrt(125.0);
  for (const double length : {0.05, 1.0, 0.0}) {
    for (const bool outward : {true, false}) {
      const double n = (length > 1e-10 && length < cap ? length : cap) * (outward ? 1 : -1);
      KvArray<KvReplayVisualArrow> arrows = kvGeSurfaceNormalArrows(plane, outward, length, box);
      ASSERT_EQ(arrows.length(), 4);
      const KvGePoint3d corners[4] = {KvGePoint3d(0, 0, 2), KvGePoint3d(10, 0, 2),
                                      KvGePoint3d(0, 5, 2), KvGePoint3d(10, 5, 2)};
      for (int i = 0; i < 4; ++i) {
        EXPECT_LT((arrows[i].start - (corners[i] + KvGeVector3d(0, 0, 0.1 * n))).length(), 1e-12);
        EXPECT_LT((arrows[i].end - (corners[i] + KvGeVector3d(0, 0, n))).length(), 1e-12);
      }
    }
  }
  // A surface's own envelope clips the box: the cylinder's height [0, 2] leaves one corner row
  // at v = 2 of a box reaching to v = 5, and a box past its height leaves nothing.
  KvGeCylinder cylinder(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                        KvGeParamInterval(0.0, 2.0), 0.0, 1.0);
  KvGeUvBox envelope;
  cylinder.getEnvelope(envelope);
  const KvGeParamInterval& height = envelope.u.upperBound == 2.0 ? envelope.u : envelope.v;
  const bool heightIsU = &height == &envelope.u;
  KvGeUvBox reaching = envelope;
  (heightIsU ? reaching.u : reaching.v) = KvGeParamInterval(1.0, 5.0);
  KvArray<KvReplayVisualArrow> clipped = kvGeSurfaceNormalArrows(cylinder, true, 10.0, reaching);
  ASSERT_EQ(clipped.length(), 4);
  for (const KvReplayVisualArrow& arrow : clipped) {
    EXPECT_GE(arrow.start.z, 1.0 - 1e-12);
    EXPECT_LE(arrow.start.z, 2.0 + 1e-12);
    // Radial normals of the unit cylinder: the arrow lies in its z plane, outside it.
    EXPECT_NEAR(arrow.start.z, arrow.end.z, 1e-12);
    EXPECT_GT(std::hypot(arrow.end.x, arrow.end.y), 1.0);
  }
  EXPECT_NEAR(clipped[3].start.z, 2.0, 1e-12);
  KvGeUvBox beyond = envelope;
  (heightIsU ? beyond.u : beyond.v) = KvGeParamInterval(3.0, 5.0);
  EXPECT_EQ(kvGeSurfaceNormalArrows(cylinder, true, 0.0, beyond).length(), 0);
  KvGeUvBox open;
  EXPECT_EQ(kvGeSurfaceNormalArrows(plane, true, 0.0, open).length(), 0);
}

TEST(KvGeJsonValues, NormalArrowsSkipTheCornersWithoutANormal) {
  // A bilinear patch whose edge v = 0 is collapsed into one point: no normal at either of its
  // corners there, so only the two corners at v = 1 get an arrow, in corner order.
  const double knots[] = {0, 0, 1, 1};
  KvArray<KvGePoint3d> points;
  for (const KvGePoint3d& p : {KvGePoint3d(0, 0, 0), KvGePoint3d(0, 1, 0), KvGePoint3d(0, 0, 0),
                               KvGePoint3d(1, 1, 0)})
    points.pushBack(p);
  const KvGeNurbSurface patch(1, 1, 0, 0, 2, 2, points, KvArray<double>(),
                              KvGeKnotSequence(knots, 4, 1e-12), KvGeKnotSequence(knots, 4, 1e-12));
  KvGeUvBox box;
  box.u = KvGeParamInterval(0.0, 1.0);
  box.v = KvGeParamInterval(0.0, 1.0);
  const KvArray<KvReplayVisualArrow> arrows = kvGeSurfaceNormalArrows(patch, true, 0.0, box);
  ASSERT_EQ(arrows.length(), 2);
  const double length = 0.01 * std::sqrt(2.0);
  const KvGePoint3d corners[2] = {patch.evalPoint(KvGePoint2d(0, 1)),
                                  patch.evalPoint(KvGePoint2d(1, 1))};
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(arrows[i].end.distanceTo(corners[i]), length, 1e-12) << i;
    EXPECT_NEAR(std::fabs(arrows[i].end.z - corners[i].z), length, 1e-12) << i;
  }
}
