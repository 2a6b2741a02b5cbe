#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KvGeLine3d.h"
#include "KvMdGraphValidatorFixtures.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdIntersectionGraphValidator.h"

namespace {

using kvmdgvtest::BoxPair;
using kvmdgvtest::CylinderEdge;
using kvmdgvtest::label;

// The messages of a run that contain the given text.
std::vector<std::string> devMessagesWith(KvMdIntersectionGraph& graph,
                                         const KvMdGraphValidatorOptions& options,
                                         const std::string& text) {
  KvMdIntersectionGraphValidator validator(options);
  validator.setGraph(&graph);
  validator.run();
  std::vector<std::string> out;
  for (const KvMdGraphValidationError& error : validator.errors()) {
    const std::string message(error.message.toAnsi());
    if (message.find(text) != std::string::npos) out.push_back(message);
  }
  return out;
}

TEST(KvMdGraphDeviationChecks, CurvesAreSampledAsOftenAsAskedWithinBounds) {
  // The curve leaves the side-0 face y = 0 linearly towards one of its ends, where it lies 0.1
  // off the face: the sample there is the farthest.
  struct Case {
    bool offAtStart;
    int32_t samples;
    const char* reportedAt;  // null: no record
  };
  const Case cases[] = {{false, 100, "1: [0.500 0.100 0.750"},
                        {false, 3, "1: [0.500 0.100 0.750"},
                        {true, 100, "0: [0.500 0.100 0.250"},
                        // A single sample, at the lower bound.
                        {false, 0, nullptr},
                        {true, 0, "0: [0.500 0.100 0.250"},
                        {true, -1, nullptr},
                        {false, -1, nullptr},
                        // Bounded: finishes like 10,000 samples would.
                        {false, 1000000000, "1: [0.500 0.100 0.750"},
                        {true, 1000000000, "0: [0.500 0.100 0.250"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "off at start " << c.offAtStart << ", " << c.samples);
    BoxPair f;
    const double off[2] = {c.offAtStart ? 0.1 : 0.0, c.offAtStart ? 0.0 : 0.1};
    f.c0->curve3d = f.graph.keepCurve(std::make_shared<const KvGeLineSeg3d>(
        KvGePoint3d(0.5, off[0], 0.25), KvGePoint3d(0.5, off[1], 0.75)));
    KvMdGraphValidatorOptions options;
    options.setSamplesPerCurve(c.samples);
    const std::vector<std::string> expected =
        c.reportedAt
            ? std::vector<std::string>{"c0: deviation in 3d from " + label(f.faceA) +
                                       " is 0.1 > 1e-10 (achieved at " + c.reportedAt + "])"}
            : std::vector<std::string>{};
    EXPECT_EQ(devMessagesWith(f.graph, options, "deviation in 3d from"), expected);
    // The curve's ends are checked whatever the sample count.
    const std::string end = c.offAtStart ? "startpoint p0" : "endpoint p1";
    EXPECT_EQ(devMessagesWith(f.graph, options, "not incident"),
              std::vector<std::string>{end + " of curve c0 is not incident: 0.1 > 1e-10"});
  }
}

TEST(KvMdGraphDeviationChecks, AReversedCurveStartsAtTheUpperEndOfItsRange) {
  // c0 runs from p0 at the lower end of its range to p1 at the upper end.
  struct Case {
    bool reversed;
    bool endsExchanged;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {false, false, {}},
      {true, true, {}},
      {true, false,
       {"startpoint p0 of curve c0 is not incident: 0.5 > 1e-10",
        "endpoint p1 of curve c0 is not incident: 0.5 > 1e-10"}},
      {false, true,
       {"startpoint p1 of curve c0 is not incident: 0.5 > 1e-10",
        "endpoint p0 of curve c0 is not incident: 0.5 > 1e-10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "reversed " << c.reversed << " exchanged "
                                    << c.endsExchanged);
    BoxPair f;
    f.c0->reversed = c.reversed;
    if (c.endsExchanged) std::swap(f.c0->endpoints[0], f.c0->endpoints[1]);
    EXPECT_EQ(devMessagesWith(f.graph, KvMdGraphValidatorOptions(), "not incident"), c.expected);
  }
}

TEST(KvMdGraphDeviationChecks, RepresentationsAreComparedUnlessTheirFlagsSayOtherwise) {
  // A representation's range cut short at its upper end leaves its end point off the curve.
  struct Case {
    const char* name;
    int32_t side;
    int32_t record;  // in the side's list: 0 the edge, 1 and 2 the box faces on side 0
    bool compareIn3d;
  };
  const Case cases[] = {{"edge representation", 0, 0, true},
                        {"edge representation", 0, 0, false},
                        {"face representation of the edge side", 0, 1, true},
                        {"face representation of the edge side", 0, 1, false},
                        {"face representation of the face side", 1, 0, true},
                        {"face representation of the face side", 1, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " compared in 3d " << c.compareIn3d);
    CylinderEdge f;
    KvMdCurveParamRep& record = f.c0->params(c.side).writableAt(c.record);
    const bool runsBack = record.reversed;
    record.range[runsBack ? 0 : 1] = 0.5;
    KvMdGraphValidatorOptions options;
    options.setCheckIntersectionCurveRepresentationsIn3d(c.compareIn3d);
    const bool compared = c.compareIn3d || c.side == 1;
    const std::string end = runsBack ? "startpoint" : "endpoint";
    const std::vector<std::string> expected =
        compared ? std::vector<std::string>{"c0: " + end + " of parametric representation on " +
                                            label(record.base) + " deviates by 0.5 > 1e-10"}
                 : std::vector<std::string>{};
    EXPECT_EQ(devMessagesWith(f.graph, options, "deviates by"), expected);
  }
}

TEST(KvMdGraphDeviationChecks, PointsOfAnEdgeOnSideZeroAreComparedUnlessSwitchedOff) {
  struct Case {
    bool swapped;  // the point's edge generator on side 0
    bool checkEdgePoints;
    bool reported;
  };
  const Case cases[] = {
      {false, true, true}, {false, false, true}, {true, true, true}, {true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "swapped " << c.swapped << " check " << c.checkEdgePoints);
    BoxPair f;
    KvArray<KvMdPointParamRep>& list = f.p[0]->param2;
    for (int32_t i = 0; i < list.length(); ++i)
      if (list[i].base == f.edgeB[0]) list.writableAt(i).params[0] += 0.25;
    if (c.swapped) KvMdIntersectionGraph::swapSides(f.p[0]);
    KvMdGraphValidatorOptions options;
    options.setCheckEdgeIntersectionPoints(c.checkEdgePoints);
    const std::vector<std::string> expected =
        c.reported ? std::vector<std::string>{"p0: deviation of parametric representation on " +
                                              label(f.edgeB[0]) + " is 0.25 > 1e-10"}
                   : std::vector<std::string>{};
    EXPECT_EQ(devMessagesWith(f.graph, options, "deviation of parametric representation"),
              expected);
  }
}

TEST(KvMdGraphDeviationChecks, ADisplacedRepresentationIsComparedWhereItsShiftPutsIt) {
  // Along the cylinder's axis its parameter range is bounded and does not repeat: a parameter
  // curve one range length below, shifted up by one length, lies on the curve again.
  struct Case {
    int32_t lengthsBelow;
    int32_t displacement;
    bool deviates;
  };
  const Case cases[] = {{0, 0, false}, {1, 1, false}, {1, 0, true}, {0, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lengthsBelow << " below, shifted " << c.displacement);
    CylinderEdge f;
    KvGeParamInterval u, v;
    f.side->surface->getEnvelope(u, v);
    ASSERT_TRUE(u.isBounded());
    KvMdCurveParamRep& record = f.c0->param2.writableAt(0);
    const KvGePoint2d a = record.curve2d->evalPoint(record.range[0]);
    const KvGePoint2d b = record.curve2d->evalPoint(record.range[1]);
    const double down = c.lengthsBelow * (u.upperBound - u.lowerBound);
    record.curve2d = f.graph.keepCurve(
        kvmdgvtest::uvSegment(KvGePoint2d(a.x - down, a.y), KvGePoint2d(b.x - down, b.y)));
    record.displacement[0] = c.displacement;
    KvMdGraphValidatorOptions options;
    EXPECT_EQ(!devMessagesWith(f.graph, options, "of parametric representation on " + label(f.side))
                   .empty(),
              c.deviates);
  }
}

TEST(KvMdGraphDeviationChecks, EdgeEdgeCurvesAreSampledAgainstTheirEdgesUnlessSwitchedOff) {
  // A box edge lying on the cylinder's seam, and a curve 0.1 off both at its upper end.
  const kvmdgvtest::Solid box = kvmdgvtest::Solid::box(KvGePoint3d(0.5, 0, 0.5), 1, 1, 1);
  const kvmdgvtest::Solid cylinder(kvmdtest::makeCylinder(0.5, 2));
  KvMdEdge* edge = box.edgeBetween(KvGePoint3d(0.5, 0, 0.5), KvGePoint3d(0.5, 0, 1.5));
  KvMdEdge* seam = cylinder.edgeBetween(KvGePoint3d(0.5, 0, 0), KvGePoint3d(0.5, 0, 2));
  KvMdFace* side = cylinder.faceThrough(KvGePoint3d(0.5, 0, 1), KvGePoint3d(0, 0, 0));
  ASSERT_TRUE(edge && seam && side);
  struct Case {
    KvMdTopology* side1;
    bool sampleEdgeEdge;
    size_t records;
  };
  const Case cases[] = {{seam, true, 2}, {seam, false, 0}, {side, true, 2}, {side, false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << label(c.side1) << " sampled " << c.sampleEdgeEdge);
    KvMdIntersectionGraph graph;
    graph.setCurrentTopologies(edge, c.side1, false);
    KvMdIntersectionCurve* curve = graph.createCurve();
    graph.setCurveGeometry(
        curve,
        std::make_shared<const KvGeLineSeg3d>(KvGePoint3d(0.5, 0, 0.5), KvGePoint3d(0.5, 0.1, 1.5)),
        kvmdgvtest::kUnit, false);
    graph.clearCurrentTopologies();
    graph.rebuildLiveLists();
    KvMdGraphValidatorOptions options;
    options.setCheckEdgeEdgeIntersectionCurves(c.sampleEdgeEdge);
    const std::vector<std::string> found = devMessagesWith(graph, options, "deviation in 3d from");
    EXPECT_EQ(found.size(), c.records) << testing::PrintToString(found);
    for (const std::string& message : found)
      EXPECT_NE(message.find("(achieved at 1: [0.500 0.100 1.500])"), std::string::npos) << message;
  }
}

}  // namespace
