#include "KvMdIntersectionGraphJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvJsonData.h"
#include "KvJsonTestDocs.h"
#include "KvMdBodyJsonTestSupport.h"
#include "KvMdBodyStorage.h"
#include "KvMdDeserializer.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdOptionRecords.h"
#include "KvMdSerializer.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"

namespace kvmdintersectiongraphjsontest {
namespace {

using KvJsonData::JNode;
using KvJsonData::JProperty;
using kvmdbodyjsontest::BodyJsonTest;

// Two bodies and a graph between them that uses every element kind and every representation:
// points on a vertex, an edge and a face with coedge records, a face/face curve with curves the
// graph keeps (one side without a 2D curve, one with a displacement), an edge/edge curve along
// an edge's own curve, a surface bounded by both, a removed point that leaves an id gap, and
// pairs recorded out of the written order.
struct GraphFixture {
  std::unique_ptr<KvMdBody> body1 = kvmdtest::makeBox(1, 2, 3);
  std::unique_ptr<KvMdBody> body2 = kvmdtest::makeCylinder(1, 2);
  std::unique_ptr<KvMdIntersectionGraph> graph = std::make_unique<KvMdIntersectionGraph>();

  KvMdTopology* face1(int32_t i) const { return body1->storage->faces[i]; }
  KvMdTopology* edge1(int32_t i) const { return body1->storage->edges[i]; }
  KvMdTopology* vertex1(int32_t i) const { return body1->storage->vertices[i]; }
  KvMdTopology* face2(int32_t i) const { return body2->storage->faces[i]; }
  KvMdTopology* edge2(int32_t i) const { return body2->storage->edges[i]; }

  GraphFixture() {
    KvMdIntersectionGraph& g = *graph;
    g.setCurrentTopologies(face1(0), face2(0), false);
    KvMdIntersectionCurve* ff = g.createCurve();
    const double range[2] = {0.0, 1.0};
    g.setCurveGeometry(ff,
                       std::make_shared<KvGeLineSeg3d>(KvGePoint3d(0, 0, 1), KvGePoint3d(1, 0, 1)),
                       range, true);
    g.addCurveParam(ff, 0,
                    std::make_shared<KvGeLineSeg2d>(KvGePoint2d(0, 0.5), KvGePoint2d(1, 0.5)),
                    range, false);
    g.addCurveParam(ff, 1, nullptr, range, true);
    ff->param2.writableAt(0).displacement[0] = 1;
    ff->param2.writableAt(0).displacement[1] = -1;
    g.setElementTolerance(ff, 1e-7);
    ff->flags = 5;
    g.addIntersection(ff);

    g.setCurrentTopologies(edge1(0), face2(0), false);
    KvMdIntersectionPoint* ef = g.createPoint();
    g.setPointPosition(ef, KvGePoint3d(0.25, 0.5, 1));
    const double t = 0.25;
    const double uv[2] = {0.5, -0.75};
    g.addPointParam(ef, 0, &t);
    g.addPointParam(ef, 1, uv);
    KvMdCoedge* coedge = static_cast<KvMdEdge*>(edge1(0))->copairs[0][0];
    ef->coedge1.append(KvMdPointCoedgeRep{coedge, 0.125, 1e-6});
    g.addIntersection(ef);
    g.addIntersectionFor(ef, face1(0), face2(0), false);
    g.setCurveEndpoint(ff, 0, ef);
    g.addIncidentCurve(ef, ff);

    g.setCurrentTopologies(vertex1(0), face2(0), false);
    KvMdIntersectionPoint* removed = g.createPoint();
    KvMdIntersectionGraph::removeElement(removed);
    KvMdIntersectionPoint* vf = g.createPoint();
    g.setPointPosition(vf, KvGePoint3d(0, 0, 0));
    g.addPointParam(vf, 0, nullptr);
    g.addPointParam(vf, 1, uv);
    g.addIntersection(vf);

    g.setCurrentTopologies(edge1(1), edge2(0), false);
    KvMdIntersectionCurve* ee = g.createCurve();
    const KvGeCurve3d* edgeCurve = static_cast<KvMdEdge*>(edge1(1))->curve3d;
    g.setCurveGeometry(ee, std::shared_ptr<const KvGeCurve3d>(edgeCurve, [](const KvGeCurve3d*) {}),
                       range, false);
    g.addCurveParam(ee, 0, nullptr, range, false);
    g.setCurveEndpoint(ee, 1, vf);
    g.addIncidentCurve(vf, ee);
    g.addIntersection(ee);

    g.setCurrentTopologies(face1(0), face2(0), false);
    KvMdIntersectionSurface* ss = g.createSurface();
    g.addBoundaryElement(ss, ff);
    g.addBoundaryElement(ss, ef);
    g.addIntersection(ss);
    g.clearCurrentTopologies();
    g.rebuildLiveLists();
  }
};

void writeInto(KvJsonData::JFile& file, const KvMdBody& a, const KvMdBody& b,
               const KvMdIntersectionGraph& graph) {
  KvJsonData::Writer writer(file);
  KvMdSerializer(writer).writeBody("body1", a);
  KvMdSerializer(writer).writeBody("body2", b);
  KvMdIntersectionGraphSerializer(writer).writeIntersectionGraph("graph", graph);
  writer.finishWriting();
}

struct ReadBack {
  std::unique_ptr<KvMdBody> body1;
  std::unique_ptr<KvMdBody> body2;
  std::unique_ptr<KvMdIntersectionGraph> graph;
};

ReadBack readFrom(JNode* root) {
  ReadBack out;
  KvJsonData::Reader reader(root);
  out.body1 = KvMdDeserializer::readBody(reader, "body1");
  out.body2 = KvMdDeserializer::readBody(reader, "body2");
  out.graph = KvMdIntersectionGraphDeserializer::readIntersectionGraph(reader, "graph");
  reader.finishReading();
  return out;
}

// A topology by its kind and number, the same in both bodies' reading.
std::string topologyName(const KvMdTopology* t) {
  return t ? kvmdTopologyLabel(t) + "#" + std::to_string(t->index) : "null";
}

std::string elementName(const KvMdIntersectionGraph& g, const KvMdIntersectionElement* e) {
  return e ? std::string(g.elementName(e).toAnsi()) : "null";
}

uint64_t bitsOf(double value) { return std::bit_cast<uint64_t>(value); }

void expectSameElement(const KvMdIntersectionGraph& ga, const KvMdIntersectionElement& a,
                       const KvMdIntersectionGraph& gb, const KvMdIntersectionElement& b) {
  const std::string where = elementName(ga, &a);
  EXPECT_EQ(elementName(ga, &a), elementName(gb, &b));
  EXPECT_EQ(a.flags, b.flags) << where;
  EXPECT_EQ(a.tolerance, b.tolerance) << where;
  EXPECT_EQ(topologyName(a.topo1), topologyName(b.topo1)) << where;
  EXPECT_EQ(topologyName(a.topo2), topologyName(b.topo2)) << where;
  if (a.kind() == 'p') {
    const auto& p = static_cast<const KvMdIntersectionPoint&>(a);
    const auto& q = static_cast<const KvMdIntersectionPoint&>(b);
    EXPECT_EQ(p.position.distanceTo(q.position), 0.0) << where;
    for (int32_t side = 0; side < 2; ++side) {
      ASSERT_EQ(p.params(side).length(), q.params(side).length()) << where;
      for (int32_t i = 0; i < p.params(side).length(); ++i) {
        EXPECT_EQ(topologyName(p.params(side)[i].base), topologyName(q.params(side)[i].base));
        // Unused words keep their all-ones bytes.
        for (int32_t w = 0; w < 2; ++w)
          EXPECT_EQ(bitsOf(p.params(side)[i].params[w]), bitsOf(q.params(side)[i].params[w]))
              << where << " side " << side << " word " << w;
      }
      ASSERT_EQ(p.coedges(side).length(), q.coedges(side).length()) << where;
      for (int32_t i = 0; i < p.coedges(side).length(); ++i) {
        EXPECT_EQ(topologyName(p.coedges(side)[i].coedge), topologyName(q.coedges(side)[i].coedge));
        EXPECT_EQ(p.coedges(side)[i].uvCurveParam, q.coedges(side)[i].uvCurveParam);
        EXPECT_EQ(p.coedges(side)[i].tolerance, q.coedges(side)[i].tolerance);
      }
    }
    ASSERT_EQ(p.incident.length(), q.incident.length()) << where;
    for (int32_t i = 0; i < p.incident.length(); ++i)
      EXPECT_EQ(elementName(ga, p.incident[i]), elementName(gb, q.incident[i])) << where;
  } else if (a.kind() == 'c') {
    const auto& c = static_cast<const KvMdIntersectionCurve&>(a);
    const auto& d = static_cast<const KvMdIntersectionCurve&>(b);
    ASSERT_TRUE(c.curve3d && d.curve3d) << where;
    for (double t : {0.0, 0.4, 1.0})
      EXPECT_LE(c.curve3d->evalPoint(t).distanceTo(d.curve3d->evalPoint(t)), 1e-12) << where;
    EXPECT_EQ(ga.ownsCurve(c.curve3d), gb.ownsCurve(d.curve3d)) << where;
    EXPECT_EQ(c.range[0], d.range[0]) << where;
    EXPECT_EQ(c.range[1], d.range[1]) << where;
    EXPECT_EQ(c.reversed, d.reversed) << where;
    for (int32_t end = 0; end < 2; ++end)
      EXPECT_EQ(elementName(ga, c.endpoints[end]), elementName(gb, d.endpoints[end])) << where;
    for (int32_t side = 0; side < 2; ++side) {
      ASSERT_EQ(c.params(side).length(), d.params(side).length()) << where;
      for (int32_t i = 0; i < c.params(side).length(); ++i) {
        const KvMdCurveParamRep& r = c.params(side)[i];
        const KvMdCurveParamRep& s = d.params(side)[i];
        EXPECT_EQ(topologyName(r.base), topologyName(s.base)) << where;
        EXPECT_EQ(r.curve2d == nullptr, s.curve2d == nullptr) << where;
        if (r.curve2d && s.curve2d)
          EXPECT_LE(r.curve2d->evalPoint(0.3).distanceTo(s.curve2d->evalPoint(0.3)), 1e-12);
        EXPECT_EQ(r.range[0], s.range[0]) << where;
        EXPECT_EQ(r.range[1], s.range[1]) << where;
        EXPECT_EQ(r.reversed, s.reversed) << where;
        EXPECT_EQ(r.displacement[0], s.displacement[0]) << where;
        EXPECT_EQ(r.displacement[1], s.displacement[1]) << where;
      }
    }
  } else {
    const auto& s = static_cast<const KvMdIntersectionSurface&>(a);
    const auto& t = static_cast<const KvMdIntersectionSurface&>(b);
    ASSERT_EQ(s.boundary.length(), t.boundary.length()) << where;
    for (int32_t i = 0; i < s.boundary.length(); ++i)
      EXPECT_EQ(elementName(ga, s.boundary[i]), elementName(gb, t.boundary[i])) << where;
  }
}

std::vector<std::string> pairListsOf(const KvMdIntersectionGraph& g) {
  std::vector<std::string> out;
  for (const KvMdTopologyPair& pair : g.intersectionPairs()) {
    std::string line = topologyName(pair.first) + "/" + topologyName(pair.second) + ":";
    for (const KvMdIntersectionElement* e : g.intersectionsFor(pair.first, pair.second, false))
      line += " " + elementName(g, e);
    out.push_back(line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(BodyJsonTest, GraphWrittenReadAndWrittenAgainIsByteIdentical) {
  GraphFixture f;
  KvJsonData::JFile file;
  writeInto(file, *f.body1, *f.body2, *f.graph);
  const std::string text = kvJsonTestDocs::replayText(file.root());

  ReadBack back = readFrom(file.root());
  ASSERT_TRUE(back.graph);
  const KvMdIntersectionGraph& a = *f.graph;
  const KvMdIntersectionGraph& b = *back.graph;
  ASSERT_EQ(a.pointElementCount(), b.pointElementCount());
  ASSERT_EQ(a.curveElementCount(), b.curveElementCount());
  ASSERT_EQ(a.surfaceElementCount(), b.surfaceElementCount());
  EXPECT_EQ(a.ownedCurve2dCount(), b.ownedCurve2dCount());
  EXPECT_EQ(a.ownedCurve3dCount(), b.ownedCurve3dCount());
  for (int32_t i = 0; i < a.pointElementCount(); ++i)
    expectSameElement(a, *a.pointElement(i), b, *b.pointElement(i));
  for (int32_t i = 0; i < a.curveElementCount(); ++i)
    expectSameElement(a, *a.curveElement(i), b, *b.curveElement(i));
  for (int32_t i = 0; i < a.surfaceElementCount(); ++i)
    expectSameElement(a, *a.surfaceElement(i), b, *b.surfaceElement(i));
  EXPECT_EQ(pairListsOf(a), pairListsOf(b));
  // The edge/edge curve still lies on the edge's own curve of the body read with it.
  EXPECT_EQ(b.curveElement(1)->curve3d,
            static_cast<KvMdEdge*>(back.body1->storage->edges[1])->curve3d);
  // The removed point's id stays taken: the gap is a removed element, not a live one.
  ASSERT_EQ(b.storedPointCount(), 3);
  EXPECT_TRUE(b.storedPoint(1)->isRemoved());
  EXPECT_EQ(b.pointElement(1)->elemId, 2);

  KvJsonData::JFile again;
  writeInto(again, *back.body1, *back.body2, b);
  EXPECT_EQ(kvJsonTestDocs::replayText(again.root()), text);
}

const JNode* childNode(const JNode* node, const char* name) {
  const JProperty* p = KvJsonData::findProperty(node, name, nullptr);
  return p ? p->value().node() : nullptr;
}

JProperty* entryAt(const JNode* array, int32_t i) {
  JProperty* p = array->first();
  for (; p && i > 0; --i)
    p = array->after(p);
  return p;
}

JNode* graphNode(KvJsonData::JFile& file) {
  return const_cast<JNode*>(childNode(file.root(), "graph"));
}

JNode* elementNode(KvJsonData::JFile& file, const char* list, int32_t i) {
  return entryAt(childNode(graphNode(file), list), i)->value().node();
}

JProperty* propertyOf(JNode* node, const char* name) {
  return KvJsonData::findProperty(node, name, nullptr);
}

TEST_F(BodyJsonTest, GraphKeysFollowTheirTablesAndPairsAreSortedByTheirTopologies) {
  GraphFixture f;
  KvJsonData::JFile file;
  writeInto(file, *f.body1, *f.body2, *f.graph);
  const auto keys = [](const JNode* node) {
    std::string out;
    for (const JProperty* p = node->first(); p; p = node->after(p))
      out += std::string(p->name()) + " ";
    return out;
  };
  EXPECT_EQ(keys(graphNode(file)),
            "curves2d curves3d pointElements curveElements surfaceElements intersections ");
  // Tolerance 0 writes no key; a curve's "reversed" only when set.
  EXPECT_EQ(keys(elementNode(file, "pointElements", 0)),
            "elemId elemType flags topo1 topo2 geom incident param1 coedge1 param2 coedge2 ");
  EXPECT_EQ(keys(elementNode(file, "curveElements", 0)),
            "elemId elemType flags tolerance topo1 topo2 geom range reversed endpoints param1 "
            "param2 ");
  EXPECT_EQ(keys(elementNode(file, "curveElements", 1)),
            "elemId elemType flags topo1 topo2 geom range endpoints param1 param2 ");
  EXPECT_EQ(kvJsonTestDocs::dumpOf(elementNode(file, "pointElements", 0), "param1"),
            "[{param:0.25,base:[\"" + kvmdTopologyLabel(f.edge1(0)) + "\",link]~}~]");
  EXPECT_EQ(kvJsonTestDocs::dumpOf(elementNode(file, "pointElements", 1), "param1"),
            "[{base:[\"" + kvmdTopologyLabel(f.vertex1(0)) + "\",link]~}~]");
  const std::string sides = kvJsonTestDocs::dumpOf(elementNode(file, "curveElements", 0), "param2");
  EXPECT_NE(sides.find("reversed:true,displacement:[1,-1]~,base:"), std::string::npos) << sides;
  EXPECT_EQ(kvJsonTestDocs::dumpOf(elementNode(file, "surfaceElements", 0), "boundary"),
            "[[\"cFF0\",link]~,[\"pEF0\",link]~]");
  EXPECT_EQ(kvJsonTestDocs::dumpOf(elementNode(file, "curveElements", 1), "endpoints"),
            "[link,[\"pVF2\",link]~]");

  // Recorded FF, EF, VF, EE: written by the sum of the kind codes, then each code, then ids.
  std::vector<std::string> written;
  const JNode* pairs = childNode(graphNode(file), "intersections");
  for (const JProperty* p = pairs->first(); p; p = pairs->after(p)) {
    const JNode* pair = p->value().node();
    const JNode* t1 = childNode(pair, "topo1");
    const JNode* t2 = childNode(pair, "topo2");
    written.push_back(std::string(KvString(t1->first()->value().string()).toAnsi()) + "/" +
                      std::string(KvString(t2->first()->value().string()).toAnsi()) + " " +
                      kvJsonTestDocs::dump(childNode(pair, "elems")));
  }
  const auto label = kvmdTopologyLabel;
  const std::vector<std::string> expected = {
      label(f.edge1(1)) + "/" + label(f.edge2(0)) + " [[\"cEE1\",link]~]",
      label(f.vertex1(0)) + "/" + label(f.face2(0)) + " [[\"pVF2\",link]~]",
      label(f.edge1(0)) + "/" + label(f.face2(0)) + " [[\"pEF0\",link]~]",
      label(f.face1(0)) + "/" + label(f.face2(0)) +
          " [[\"cFF0\",link]~,[\"pEF0\",link]~,[\"sFF0\",link]~]",
  };
  EXPECT_EQ(written, expected);
}

TEST_F(BodyJsonTest, GraphWithoutPairsAndWithoutOptionalKeysReads) {
  GraphFixture f;
  KvMdIntersectionGraph empty;
  KvJsonData::JFile file;
  writeInto(file, *f.body1, *f.body2, empty);
  EXPECT_EQ(kvJsonTestDocs::dump(graphNode(file)),
            "{curves2d:[],curves3d:[],pointElements:[],curveElements:[],surfaceElements:[],"
            "intersections:[]}");
  ReadBack back = readFrom(file.root());
  EXPECT_TRUE(back.graph->isEmpty());

  // Without the lists at all, and with an element's own optional keys left out.
  KvJsonData::JFile full;
  writeInto(full, *f.body1, *f.body2, *f.graph);
  JNode* g = graphNode(full);
  g->unlink(propertyOf(g, "intersections"));
  g->unlink(propertyOf(g, "surfaceElements"));
  JNode* point = elementNode(full, "pointElements", 0);
  for (const char* key : {"flags", "incident", "param2", "coedge1", "coedge2"})
    point->unlink(propertyOf(point, key));
  ReadBack partial = readFrom(full.root());
  EXPECT_TRUE(partial.graph->intersectionPairs().isEmpty());
  EXPECT_EQ(partial.graph->surfaceElementCount(), 0);
  const KvMdIntersectionPoint* p = partial.graph->pointElement(0);
  EXPECT_EQ(p->flags, 0u);
  EXPECT_TRUE(p->incident.isEmpty());
  EXPECT_EQ(p->params(0).length(), 1);
  EXPECT_TRUE(p->params(1).isEmpty());
}

TEST_F(BodyJsonTest, DamagedGraphsAreReaderErrorsAndLeaveTheReaderWhole) {
  struct Case {
    const char* name;
    std::function<void(KvJsonData::JFile&)> damage;
    const char* message;
  };
  const auto setNumber = [](JNode* node, const char* key, double value) {
    propertyOf(node, key)->value().setNumber(value);
  };
  const auto setText = [](KvJsonData::JFile& file, JNode* node, const char* key,
                          const KvChar* value) {
    propertyOf(node, key)->value().setString(file, value);
  };
  const Case cases[] = {
      {"ids going back",
       [&](KvJsonData::JFile& file) {
         setNumber(elementNode(file, "pointElements", 0), "elemId", 2);
         setNumber(elementNode(file, "pointElements", 1), "elemId", 1);
       },
       "element ID 1 less than previous"},
      {"an id a million past the list",
       [&](KvJsonData::JFile& file) {
         setNumber(elementNode(file, "pointElements", 0), "elemId", 1000000);
       },
       "graph overflow 1000000"},
      {"gaps that add up to a million",
       [&](KvJsonData::JFile& file) {
         setNumber(elementNode(file, "pointElements", 0), "elemId", 600000);
         setNumber(elementNode(file, "pointElements", 1), "elemId", 1200000);
       },
       "graph overflow 1200000"},
      {"a two-letter type",
       [&](KvJsonData::JFile& file) {
         setText(file, elementNode(file, "pointElements", 0), "elemType", u"pE");
       },
       "corrupt elemType"},
      {"a curve's type in the point list",
       [&](KvJsonData::JFile& file) {
         setText(file, elementNode(file, "pointElements", 0), "elemType", u"cEF");
       },
       "corrupt elemType"},
      {"one endpoint",
       [&](KvJsonData::JFile& file) {
         JNode* ends =
             propertyOf(elementNode(file, "curveElements", 0), "endpoints")->value().node();
         ends->unlink(ends->last());
       },
       "intersection curve must have 2 endpoints"},
      {"face parameters of three words",
       [&](KvJsonData::JFile& file) {
         JNode* side = propertyOf(elementNode(file, "pointElements", 0), "param2")->value().node();
         JNode* uv = propertyOf(side->first()->value().node(), "params")->value().node();
         uv->insertBefore(file, nullptr, nullptr).setNumber(1);
       },
       "Vector2d: expected 2 elements, found 3"},
  };
  for (const Case& c : cases) {
    GraphFixture f;
    KvJsonData::JFile file;
    writeInto(file, *f.body1, *f.body2, *f.graph);
    c.damage(file);
    KvJsonData::Reader reader(file.root());
    std::unique_ptr<KvMdBody> body1 = KvMdDeserializer::readBody(reader, "body1");
    std::unique_ptr<KvMdBody> body2 = KvMdDeserializer::readBody(reader, "body2");
    std::unique_ptr<KvMdIntersectionGraph> graph;
    try {
      graph = KvMdIntersectionGraphDeserializer::readIntersectionGraph(reader, "graph");
      ADD_FAILURE() << c.name << ": read";
    } catch (const KvDataReaderError& e) {
      EXPECT_NE(e.message().find(c.message), std::string::npos) << c.name << ": " << e.message();
    }
    // Nothing of the failed graph is left in the reader: its bodies still finish.
    EXPECT_NO_THROW(reader.finishReading()) << c.name;
    EXPECT_NE(static_cast<KvMdFace*>(body1->storage->faces[0])->surface, nullptr) << c.name;
  }
}

TEST_F(BodyJsonTest, AnElementWithAMalformedTypeTextIsWrittenAsWhatItIsAndRefusedOnReading) {
  // Graphs made in code may carry any type text (the validator reports it): the writer must
  // neither take a point for a curve nor read past the text, and what it writes must not read
  // back as a sound element.
  struct Case {
    const char* name;
    std::function<void(KvMdIntersectionElement&)> damage;
    const char* writtenType;
    const char* writtenReference;
  };
  const Case cases[] = {
      {"a point whose kind letter is a curve's",
       [](KvMdIntersectionElement& e) { e.elemType[0] = 'c'; }, "\"cEF\"", "[\"cEF0\",link]~"},
      {"a type text without its terminating zero",
       [](KvMdIntersectionElement& e) {
         e.elemType[3] = 'X';
         e.flags = 0x41;  // a read past the text would show an "A"
       },
       "\"pEFX\"", "[\"pEFX0\",link]~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphFixture f;
    c.damage(*f.graph->pointElement(0));
    KvJsonData::JFile file;
    writeInto(file, *f.body1, *f.body2, *f.graph);
    JNode* point = elementNode(file, "pointElements", 0);
    std::string keys;
    for (const JProperty* p = point->first(); p; p = point->after(p))
      keys += std::string(p->name()) + " ";
    EXPECT_EQ(keys,
              "elemId elemType flags topo1 topo2 geom incident param1 coedge1 param2 coedge2 ");
    EXPECT_EQ(kvJsonTestDocs::dumpOf(point, "elemType"), c.writtenType);
    EXPECT_EQ(
        kvJsonTestDocs::dump(entryAt(childNode(elementNode(file, "surfaceElements", 0), "boundary"),
                                     1)
                                 ->value()
                                 .node()),
        c.writtenReference);
    KvJsonData::Reader reader(file.root());
    std::unique_ptr<KvMdBody> body1 = KvMdDeserializer::readBody(reader, "body1");
    std::unique_ptr<KvMdBody> body2 = KvMdDeserializer::readBody(reader, "body2");
    try {
      KvMdIntersectionGraphDeserializer::readIntersectionGraph(reader, "graph");
      ADD_FAILURE() << "read";
    } catch (const KvDataReaderError& e) {
      EXPECT_NE(e.message().find("corrupt elemType"), std::string::npos) << e.message();
    }
    EXPECT_NO_THROW(reader.finishReading());
  }
}

TEST_F(BodyJsonTest, GraphLinksAreCheckedForWhatTheirPlaceHolds) {
  struct Case {
    const char* name;
    std::function<void(KvJsonData::JFile&)> damage;
    const char* message;
  };
  // The link of the reference under key (an array of [label, link] or the pair itself).
  const auto linkOf = [](JNode* node, const char* key, int32_t entry) -> KvJsonData::JValue& {
    JNode* value = propertyOf(node, key)->value().node();
    if (entry >= 0) value = entryAt(value, entry)->value().node();
    return value->last()->value();
  };
  const Case cases[] = {
      {"a curve at a curve's end",
       [&](KvJsonData::JFile& file) {
         linkOf(elementNode(file, "curveElements", 0), "endpoints", 0)
             .setLink(elementNode(file, "curveElements", 1));
       },
       "curve endpoint cEE1 is not a point element"},
      {"a point in a point's incident list",
       [&](KvJsonData::JFile& file) {
         linkOf(elementNode(file, "pointElements", 0), "incident", 0)
             .setLink(elementNode(file, "pointElements", 1));
       },
       "incident element pVF2 is not a curve element"},
      {"a face where a coedge goes",
       [&](KvJsonData::JFile& file) {
         JNode* record =
             entryAt(propertyOf(elementNode(file, "pointElements", 0), "coedge1")->value().node(),
                     0)
                 ->value()
                 .node();
         // The generator of the same element is a face of the other body.
         JNode* faceNode = propertyOf(elementNode(file, "pointElements", 0), "topo2")
                               ->value()
                               .node()
                               ->last()
                               ->value()
                               .node();
         linkOf(record, "coedge", -1).setLink(faceNode);
       },
       "expected reference to a coedge"},
      {"an element as a generator",
       [&](KvJsonData::JFile& file) {
         linkOf(elementNode(file, "pointElements", 0), "topo1", -1)
             .setLink(elementNode(file, "curveElements", 0));
       },
       "expected reference to type 8193, found type 8196"},
      {"a generator without target",
       [&](KvJsonData::JFile& file) {
         linkOf(elementNode(file, "pointElements", 0), "topo1", -1).setLink(nullptr);
       },
       "expected reference to type 8193, found type 0"},
  };
  for (const Case& c : cases) {
    GraphFixture f;
    KvJsonData::JFile file;
    writeInto(file, *f.body1, *f.body2, *f.graph);
    c.damage(file);
    KvJsonData::Reader reader(file.root());
    std::unique_ptr<KvMdBody> body1 = KvMdDeserializer::readBody(reader, "body1");
    std::unique_ptr<KvMdBody> body2 = KvMdDeserializer::readBody(reader, "body2");
    std::unique_ptr<KvMdIntersectionGraph> graph =
        KvMdIntersectionGraphDeserializer::readIntersectionGraph(reader, "graph");
    try {
      reader.finishReading();
      ADD_FAILURE() << c.name << ": resolved";
    } catch (const KvDataReaderError& e) {
      EXPECT_NE(e.message().find(c.message), std::string::npos) << c.name << ": " << e.message();
    }
  }
}

TEST_F(BodyJsonTest, LinksToElementsOfAnotherGraphOfTheDocumentAreRefused) {
  // Two graphs between the same bodies in one document; a link of the second to an element of
  // the first would dangle once the first is gone.
  struct Case {
    const char* name;
    bool inPairList;
  };
  const Case cases[] = {{"a boundary element", false}, {"an element of a pair list", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphFixture f;
    KvArray<KvMdIntersectionElement*> all;
    for (int32_t i = 0; i < f.graph->pointElementCount(); ++i)
      all.pushBack(f.graph->pointElement(i));
    for (int32_t i = 0; i < f.graph->curveElementCount(); ++i)
      all.pushBack(f.graph->curveElement(i));
    for (int32_t i = 0; i < f.graph->surfaceElementCount(); ++i)
      all.pushBack(f.graph->surfaceElement(i));
    const std::unique_ptr<KvMdIntersectionGraph> copy =
        f.graph->copySubgraph(all, nullptr, nullptr);
    KvJsonData::JFile file;
    {
      KvJsonData::Writer writer(file);
      KvMdSerializer(writer).writeBody("body1", *f.body1);
      KvMdSerializer(writer).writeBody("body2", *f.body2);
      KvMdIntersectionGraphSerializer(writer).writeIntersectionGraph("graph", *f.graph);
      KvMdIntersectionGraphSerializer(writer).writeIntersectionGraph("graph2", *copy);
      writer.finishWriting();
    }
    JNode* second = const_cast<JNode*>(childNode(file.root(), "graph2"));
    JNode* foreign = elementNode(file, "pointElements", 0);
    JNode* reference =
        c.inPairList
            ? childNode(entryAt(childNode(second, "intersections"), 0)->value().node(), "elems")
                  ->first()
                  ->value()
                  .node()
            : entryAt(childNode(entryAt(childNode(second, "surfaceElements"), 0)->value().node(),
                                "boundary"),
                      1)
                  ->value()
                  .node();
    const_cast<JNode*>(reference)->last()->value().setLink(foreign);
    KvJsonData::Reader reader(file.root());
    std::unique_ptr<KvMdBody> body1 = KvMdDeserializer::readBody(reader, "body1");
    std::unique_ptr<KvMdBody> body2 = KvMdDeserializer::readBody(reader, "body2");
    std::unique_ptr<KvMdIntersectionGraph> first =
        KvMdIntersectionGraphDeserializer::readIntersectionGraph(reader, "graph");
    std::unique_ptr<KvMdIntersectionGraph> other =
        KvMdIntersectionGraphDeserializer::readIntersectionGraph(reader, "graph2");
    try {
      reader.finishReading();
      ADD_FAILURE() << "resolved";
    } catch (const KvError& e) {
      const std::string text(e.fullText().toAnsi());
      EXPECT_NE(text.find("link to an element of another graph"), std::string::npos) << text;
    }
  }
}

TEST_F(BodyJsonTest, PairListsNameTopologiesAndElementsOnly) {
  const struct {
    const char* name;
    bool topologyIsElement;
    const char* message;
  } cases[] = {
      {"an element in place of a topology", true,
       "expected reference to type 8193, found type 8196"},
      {"a topology in place of an element", false, "wrong element type"},
  };
  for (const auto& c : cases) {
    GraphFixture f;
    KvJsonData::JFile file;
    writeInto(file, *f.body1, *f.body2, *f.graph);
    JNode* pair = entryAt(childNode(graphNode(file), "intersections"), 0)->value().node();
    JNode* topo1 = propertyOf(pair, "topo1")->value().node();
    JNode* elems = propertyOf(pair, "elems")->value().node();
    JNode* topologyNode = topo1->last()->value().node();
    if (c.topologyIsElement)
      topo1->last()->value().setLink(elementNode(file, "curveElements", 1));
    else
      elems->first()->value().node()->last()->value().setLink(topologyNode);
    KvJsonData::Reader reader(file.root());
    std::unique_ptr<KvMdBody> body1 = KvMdDeserializer::readBody(reader, "body1");
    std::unique_ptr<KvMdBody> body2 = KvMdDeserializer::readBody(reader, "body2");
    std::unique_ptr<KvMdIntersectionGraph> graph =
        KvMdIntersectionGraphDeserializer::readIntersectionGraph(reader, "graph");
    try {
      reader.finishReading();
      ADD_FAILURE() << c.name << ": resolved";
    } catch (const KvError& e) {
      const std::string text(e.fullText().toAnsi());
      ASSERT_TRUE(e.context()->previous()) << c.name;
      EXPECT_EQ(e.context()->previous()->resultCode(), eInvalidInput) << c.name;
      EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ": " << text;
    }
  }
}

TEST_F(BodyJsonTest, OptionRecordsTravelUnderTheirNames) {
  KvMdBooleanSettings settings;
  settings.setOperation(1).setNonRegularized(true);
  KvMdGraphValidatorOptions graphOptions;
  graphOptions.setSamplesPerCurve(7);
  KvMdValidatorOptions validator;
  validator.setSheetBody();
  KvMdBodyProcessorSettings processor;
  processor.addOption(KvMdBodyProcessorSettings::refineBody);
  KvJsonData::JFile file;
  KvJsonData::Writer writer(file);
  KvMdSerializer out(writer);
  out.writeBooleanSettings("boolean", settings);
  out.writeGraphValidatorOptions("graphOptions", graphOptions);
  out.writeValidatorOptions("validator", validator);
  out.writeBodyProcessorSettings("processor", processor);
  out.writeIntersectionGraphOptions("healing", KvMdIntersectionGraphOptions());
  writer.finishWriting();
  EXPECT_EQ(kvJsonTestDocs::dumpOf(file.root(), "healing"), "{}");
  EXPECT_EQ(kvJsonTestDocs::dumpOf(file.root(), "processor"),
            "{tolerance:[1e-10,1e-10]~,options:[\"refineBody\"]}");

  KvJsonData::Reader reader(file.root());
  KvMdDeserializer in(reader);
  KvMdBooleanSettings s;
  in.readBooleanSettings(s, "boolean");
  EXPECT_EQ(s.operation, 1);
  EXPECT_TRUE(s.nonRegularized);
  KvMdGraphValidatorOptions g;
  in.readGraphValidatorOptions(g, "graphOptions");
  EXPECT_EQ(g.samplesPerCurve, 7);
  KvMdValidatorOptions v;
  in.readValidatorOptions(v, "validator");
  EXPECT_EQ(v.bodyType, kMdSheetBody);
  KvMdBodyProcessorSettings p;
  in.readBodyProcessorSettings(p, "processor");
  EXPECT_TRUE(p.hasOption(KvMdBodyProcessorSettings::refineBody));
  EXPECT_THROW(in.readValidatorOptions(v, "absent"), KvDataReaderError);
}

}  // namespace
}  // namespace kvmdintersectiongraphjsontest
