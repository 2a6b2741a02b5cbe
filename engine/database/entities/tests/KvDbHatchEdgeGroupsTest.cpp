// The DXF groups of hatch boundary edges, case by case: what each edge writes for a version and
// what reading the groups gives back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "KvDbEntitiesTestSupport.h"
#include "KvDbHatch.h"
#include "KvDbHatchImpl.h"
#include "KvDbLine.h"
#include "KvMemoryStream.h"

namespace kvdbhatchedgegroupstest {

namespace {

constexpr double kPi = std::numbers::pi;

class HatchEdgeGroups : public KvDbEntitiesTest {};

KvDbHatchEdge splineEdge(bool withFitPoints) {
  KvDbHatchEdge e;
  e.kind = KvDbHatchEdge::kSpline;
  e.degree = 3;
  e.knots = {0, 0, 0, 0, 1, 1, 1, 1};
  e.controlPoints = {KvGePoint2d(0, 0), KvGePoint2d(1, 2), KvGePoint2d(3, 2), KvGePoint2d(4, 0)};
  if (withFitPoints) {
    e.fitPoints = {KvGePoint2d(0, 0), KvGePoint2d(4, 0)};
    e.startTangent = KvGeVector2d(1, 1);
    e.endTangent = KvGeVector2d(1, -1);
  }
  return e;
}

using Groups = std::vector<std::pair<int, std::string>>;

size_t countOf(const Groups& groups, int code) {
  return size_t(std::count_if(groups.begin(), groups.end(),
                              [&](const auto& g) { return g.first == code; }));
}

std::string valueAfter(const Groups& groups, int code, int after) {
  bool seen = false;
  for (const auto& g : groups) {
    if (g.first == after) seen = true;
    if (seen && g.first == code) return g.second;
  }
  return std::string();
}

}  // namespace

TEST_F(HatchEdgeGroups, EdgesWriteAndReadTheirGroups) {
  struct Case {
    const char* name;
    KvDbHatchEdge edge;
    KvDb::DwgVersion version;
    std::function<void(const Groups&)> checkGroups;
    std::function<void(const KvDbHatchEdge&)> checkRead;
  };
  const Case cases[] = {
      {"full elliptical arc keeps its ends",
       KvDbHatchEdge::ellipse({0, 0}, {2, 0}, 0.5, 0.0, 2 * kPi, true), KvDb::kDwgAC1032,
       [](const Groups& g) {
         EXPECT_DOUBLE_EQ(std::stod(valueAfter(g, 50, 72)), 0.0);
         EXPECT_DOUBLE_EQ(std::stod(valueAfter(g, 51, 72)), 360.0);
       },
       [](const KvDbHatchEdge& e) {
         EXPECT_NEAR(e.startAngle, 0.0, 1e-12);
         EXPECT_NEAR(e.endAngle, 2 * kPi, 1e-12);
       }},
      {"ratio 1 writes parameters as they are",
       KvDbHatchEdge::ellipse({0, 0}, {2, 0}, 1.0, 1.0, 2.0, true), KvDb::kDwgAC1032,
       [](const Groups& g) {
         EXPECT_NEAR(std::stod(valueAfter(g, 50, 72)), 180.0 / kPi, 1e-9);
         EXPECT_NEAR(std::stod(valueAfter(g, 51, 72)), 360.0 / kPi, 1e-9);
       },
       [](const KvDbHatchEdge& e) {
         EXPECT_NEAR(e.startAngle, 1.0, 1e-9);
         EXPECT_NEAR(e.endAngle, 2.0, 1e-9);
       }},
      {"clockwise arc writes 73 = 0", KvDbHatchEdge::arc({1, 1}, 2, 0.0, kPi / 2, false),
       KvDb::kDwgAC1032, [](const Groups& g) { EXPECT_EQ(valueAfter(g, 73, 40), "0"); },
       [](const KvDbHatchEdge& e) { EXPECT_FALSE(e.counterClockwise); }},
      {"spline in a 2007 file: no fit data", splineEdge(true), KvDb::kDwgAC1021,
       [](const Groups& g) {
         EXPECT_EQ(countOf(g, 97), 1u) << "only the loop's source count";
         EXPECT_EQ(countOf(g, 11), 0u);
         EXPECT_EQ(countOf(g, 12), 0u);
         EXPECT_EQ(countOf(g, 13), 0u);
       },
       [](const KvDbHatchEdge& e) {
         EXPECT_EQ(e.controlPoints.length(), 4);
         EXPECT_TRUE(e.fitPoints.isEmpty());
       }},
      {"spline without fit points later: 97 = 0, no tangents", splineEdge(false),
       KvDb::kDwgAC1032,
       [](const Groups& g) {
         EXPECT_EQ(countOf(g, 97), 2u);
         EXPECT_EQ(valueAfter(g, 97, 96), "0");
         EXPECT_EQ(countOf(g, 12), 0u);
         EXPECT_EQ(countOf(g, 13), 0u);
       },
       [](const KvDbHatchEdge& e) { EXPECT_TRUE(e.fitPoints.isEmpty()); }},
      {"spline with fit points keeps its tangents", splineEdge(true), KvDb::kDwgAC1032,
       [](const Groups& g) {
         EXPECT_EQ(countOf(g, 11), 2u);
         EXPECT_EQ(countOf(g, 12), 1u);
         EXPECT_EQ(countOf(g, 13), 1u);
       },
       [](const KvDbHatchEdge& e) {
         EXPECT_EQ(e.fitPoints.length(), 2);
         EXPECT_DOUBLE_EQ(e.endTangent.y, -1.0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = [&] {
      const KvSmartPtr<KvDbHatch> hatch = KvDbHatch::createInstance();
      hatch->appendEdgeLoop(KvDbHatchLoop::kExternal, {c.edge});
      return add(hatch.get());
    }();
    const std::string text = writeDxf(id, c.version);
    const Groups groups = dxfGroups(text, 91, "1");
    c.checkGroups(groups);
    const KvSmartPtr<KvDbObject> loaded = loadDxf(database.get(), text, c.version, false);
    const KvSmartPtr<KvDbHatch> back = KvDbHatch::cast(loaded.get());
    ASSERT_NE(back.get(), nullptr);
    ASSERT_EQ(back->numLoops(), 1);
    ASSERT_EQ(back->loopAt(0).edges.size(), 1u);
    c.checkRead(back->loopAt(0).edges[0]);
  }
}

// Before 2010 a spline has no fit data, so a 97 after the last spline of a loop is the loop's
// count of boundary objects.
TEST_F(HatchEdgeGroups, ASplineEndingALoopLeavesTheBoundaryCountToTheLoop) {
  const KvSmartPtr<KvDbLine> boundary = KvDbLine::createInstance();
  const KvDbObjectId boundaryId = add(boundary.get());
  const KvDbObjectId id = [&] {
    const KvSmartPtr<KvDbHatch> hatch = KvDbHatch::createInstance();
    hatch->appendEdgeLoop(KvDbHatchLoop::kExternal,
                          {KvDbHatchEdge::line({4, 0}, {0, 0}), splineEdge(false)}, {boundaryId});
    return add(hatch.get());
  }();
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024}) {
    SCOPED_TRACE(int(version));
    const KvSmartPtr<KvDbHatch> back =
        KvDbHatch::cast(loadDxf(database.get(), writeDxf(id, version), version, false).get());
    ASSERT_NE(back.get(), nullptr);
    ASSERT_EQ(back->numLoops(), 1);
    EXPECT_EQ(back->loopAt(0).edges.size(), 2u);
    ASSERT_EQ(back->loopAt(0).sourceIds.length(), 1);
    EXPECT_EQ(back->loopAt(0).sourceIds[0], boundaryId);
  }
}

TEST_F(HatchEdgeGroups, ClosedPolylineLoopLosesARepeatedLastVertex) {
  const KvDbObjectId id = [&] {
    const KvSmartPtr<KvDbHatch> hatch = KvDbHatch::createInstance();
    hatch->appendPolylineLoop(KvDbHatchLoop::kExternal | KvDbHatchLoop::kPolyline,
                              {KvGePoint2d(0, 0), KvGePoint2d(4, 0), KvGePoint2d(4, 4)}, {});
    return add(hatch.get());
  }();
  std::string text = writeDxf(id, KvDb::kDwgAC1032);
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  // The loop as another writer puts it: the first vertex again at the end.
  const size_t count = text.find("\n 93\n");
  ASSERT_NE(count, std::string::npos) << text;
  const size_t value = count + 5;
  const size_t valueEnd = text.find('\n', value);
  ASSERT_EQ(std::stoi(text.substr(value, valueEnd - value)), 3);
  text.replace(value, valueEnd - value, "4");
  const size_t loopEnd = text.find("\n 97\n", count);
  ASSERT_NE(loopEnd, std::string::npos);
  text.insert(loopEnd, "\n 10\n0.0\n 20\n0.0");
  const KvSmartPtr<KvDbHatch> back =
      KvDbHatch::cast(loadDxf(database.get(), text, KvDb::kDwgAC1032, false).get());
  ASSERT_NE(back.get(), nullptr);
  ASSERT_EQ(back->numLoops(), 1);
  EXPECT_EQ(back->loopAt(0).vertices.length(), 3);
  EXPECT_TRUE(back->loopAt(0).closed);
}

// The polyline loop reader that the per-scale hatch data uses drops a repeated closing vertex as
// the hatch's own loop reader does; an open loop keeps it.
TEST_F(HatchEdgeGroups, PolylineLoopGroupsLoseARepeatedClosingVertex) {
  struct Case {
    const char* name;
    int closed;
    int bulges;
    int32_t vertices;  // read back
  };
  const Case cases[] = {
      {"closed, first vertex repeated", 1, 0, 3},
      {"closed with bulges, first vertex repeated", 1, 1, 3},
      {"open, first vertex repeated", 0, 0, 4},
  };
  for (const Case& c : cases) {
    std::string text = " 72\n" + std::to_string(c.bulges) + "\n 73\n" + std::to_string(c.closed) +
                       "\n 93\n4\n";
    const double xs[] = {0, 4, 4, 0}, ys[] = {0, 0, 4, 0};
    for (int i = 0; i < 4; ++i) {
      text += " 10\n" + std::to_string(xs[i]) + "\n 20\n" + std::to_string(ys[i]) + "\n";
      if (c.bulges) text += " 42\n0.5\n";
    }
    text += "  0\nEOF\n";
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(KvDb::kDwgAC1032, 0);
    const KvSmartPtr<KvDbDxfFiler> filer =
        KvSmartPtr<KvDbDxfFiler>(KvDbAsciiDxfFilerImpl::createInstance().get());
    filer->setController(loader.get());
    KvDbHatchLoop loop;
    loop.typeFlags = KvDbHatchLoop::kPolyline;
    kvdbReadHatchPolylineDxf(*filer, loop);
    EXPECT_EQ(loop.closed, c.closed != 0) << c.name;
    EXPECT_EQ(loop.vertices.length(), c.vertices) << c.name;
    if (c.bulges) EXPECT_EQ(loop.bulges.length(), c.vertices) << c.name;
    EXPECT_TRUE(loop.vertices[c.vertices - 1].isEqualTo(KvGePoint2d(xs[c.vertices - 1],
                                                                   ys[c.vertices - 1])))
        << c.name;
  }
}

}  // namespace kvdbhatchedgegroupstest
