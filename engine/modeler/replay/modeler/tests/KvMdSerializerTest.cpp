#include "KvMdSerializer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvGeEdgeCurve.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"
#include "KvJsonData.h"
#include "KvJsonTestDocs.h"
#include "KvMdAttribs.h"
#include "KvMdBodyJsonTestSupport.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyStorage.h"
#include "KvMdDeserializer.h"
#include "KvMdInnerPointGenerator.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

namespace kvmdserializertest {
namespace {

using kvmdbodyjsontest::BodyJsonTest;

std::vector<std::string> keysOf(const KvJsonData::JNode* node) {
  std::vector<std::string> keys;
  for (const KvJsonData::JProperty* p = node->first(); p; p = node->after(p))
    keys.push_back(p->name() ? p->name() : "");
  return keys;
}

const KvJsonData::JNode* childOf(const KvJsonData::JNode* node, const char* name) {
  const KvJsonData::JProperty* p = KvJsonData::findProperty(node, name, nullptr);
  return p ? p->value().node() : nullptr;
}

const KvJsonData::JNode* entryOf(const KvJsonData::JNode* array, int32_t i) {
  const KvJsonData::JProperty* p = array->first();
  for (; p && i > 0; --i)
    p = array->after(p);
  return p ? p->value().node() : nullptr;
}

int32_t countOf(const KvJsonData::JNode* array) { return array ? array->indexOf(nullptr) : -1; }

// The objects of the kind anywhere in the tree.
int32_t objectsOfType(const KvJsonData::JNode* node, const char* type) {
  int32_t found = 0;
  const KvJsonData::JProperty* t =
      node->isArray() ? nullptr : KvJsonData::findProperty(node, "type", nullptr);
  if (t && t->value().type() == KvJsonData::kString &&
      std::string(KvString(t->value().string()).toAnsi()) == type)
    ++found;
  for (const KvJsonData::JProperty* p = node->first(); p; p = node->after(p))
    if (p->value().type() == KvJsonData::kObject || p->value().type() == KvJsonData::kArray)
      found += objectsOfType(p->value().node(), type);
  return found;
}

bool serializerNear(double got, double want) {
  return std::fabs(got - want) <= 1e-9 * std::fabs(want);
}

TEST_F(BodyJsonTest, BoxAndCylinderReadBackEqualFieldByField) {
  constexpr double kPi = std::numbers::pi;
  struct Case {
    const char* name;
    std::function<std::unique_ptr<KvMdBody>()> make;
    double area;
    double volume;
  };
  const Case cases[] = {
      {"box 1x2x3", [] { return kvmdtest::makeBox(1, 2, 3); }, 2 * (2 + 6 + 3), 6},
      {"cylinder r0.5 h2", [] { return kvmdtest::makeCylinder(0.5, 2); }, 2 * kPi * 0.5 * (0.5 + 2),
       kPi * 0.25 * 2},
  };
  for (const Case& c : cases) {
    std::unique_ptr<KvMdBody> body = c.make();
    body->bodyType();
    ASSERT_NE(body->bodyTypeCache, 0) << c.name;
    body->storage->faces[0]->attribs.append(
        KvMdAttribPtr(KvMdAcisColorAttrib::createInstance().get()));
    body->storage->vertices[0]->tolerance = 1e-5;

    KvJsonData::JFile first;
    kvmdbodyjsontest::writeBodyInto(first, *body);
    std::unique_ptr<KvMdBody> read = kvmdbodyjsontest::readBodyFrom(first.root());
    ASSERT_TRUE(read) << c.name;
    kvmdbodyjsontest::expectSameBody(*body, *read);
    // The measures come from the faces of the body read, not from the writer's.
    EXPECT_TRUE(serializerNear(kvmdtest::bodyArea(*read), c.area)) << c.name;
    EXPECT_TRUE(serializerNear(kvmdtest::bodyVolume(*read), c.volume)) << c.name;
    kvmdInstallPointContainment();
    EXPECT_EQ(read->classifyPoint(KvGePoint3d(0.2, 0.1, 0.5), kvgeDefaultTolerance), kMdInside)
        << c.name;
    // Written again, the body read gives the same text.
    KvJsonData::JFile second;
    kvmdbodyjsontest::writeBodyInto(second, *read);
    EXPECT_EQ(kvJsonTestDocs::replayText(second.root()), kvJsonTestDocs::replayText(first.root()))
        << c.name;
  }
}

TEST_F(BodyJsonTest, WritesKeysOnlyWhereTheyCarryInformation) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  ASSERT_EQ(box->bodyTypeCache, 0);
  KvMdBodyStorage& s = *box->storage;
  s.vertices[1]->tolerance = 0.25;
  s.faces[2]->attribs.append(KvMdAttribPtr(KvMdAcisColorAttrib::createInstance().get()));
  // Two faces on one surface: one entry, two links.
  s.faces[1]->surface = s.faces[0]->surface;
  KvJsonData::JFile file;
  kvmdbodyjsontest::writeBodyInto(file, *box);

  const KvJsonData::JNode* body = childOf(file.root(), "body");
  ASSERT_TRUE(body);
  EXPECT_EQ(keysOf(body), (std::vector<std::string>{"type", "index", "curves2d", "curves3d",
                                                    "surfaces", "complexes"}));
  EXPECT_EQ(countOf(childOf(body, "surfaces")), 5);
  EXPECT_EQ(countOf(childOf(body, "curves3d")), 12);
  EXPECT_EQ(countOf(childOf(body, "curves2d")), 24);
  const KvJsonData::JNode* shell =
      entryOf(childOf(entryOf(childOf(body, "complexes"), 0), "shells"), 0);
  ASSERT_TRUE(shell);
  EXPECT_EQ(keysOf(shell),
            (std::vector<std::string>{"type", "index", "vertices", "edges", "faces"}));
  const KvJsonData::JNode* vertices = childOf(shell, "vertices");
  ASSERT_EQ(countOf(vertices), 8);
  EXPECT_EQ(keysOf(entryOf(vertices, 0)), (std::vector<std::string>{"type", "index", "point"}));
  EXPECT_EQ(keysOf(entryOf(vertices, 1)),
            (std::vector<std::string>{"type", "index", "point", "tolerance"}));
  // Ascending numbers, whatever order the walk met them in.
  for (int32_t i = 0; i < 8; ++i)
    EXPECT_EQ(kvJsonTestDocs::dumpOf(entryOf(vertices, i), "index"), std::to_string(i));
  const KvJsonData::JNode* edges = childOf(shell, "edges");
  ASSERT_EQ(countOf(edges), 12);
  EXPECT_EQ(keysOf(entryOf(edges, 0)),
            (std::vector<std::string>{"type", "index", "curve3d", "domain", "start", "end"}));
  EXPECT_EQ(kvJsonTestDocs::dumpOf(entryOf(edges, 0), "start"), "[\"V0\",link]~");
  const KvJsonData::JNode* faces = childOf(shell, "faces");
  EXPECT_EQ(keysOf(entryOf(faces, 0)),
            (std::vector<std::string>{"type", "index", "surface", "loops"}));
  EXPECT_EQ(keysOf(entryOf(faces, 2)),
            (std::vector<std::string>{"type", "index", "attribs", "surface", "loops"}));
  const KvJsonData::JProperty* surface0 =
      KvJsonData::findProperty(entryOf(faces, 0), "surface", nullptr);
  const KvJsonData::JProperty* surface1 =
      KvJsonData::findProperty(entryOf(faces, 1), "surface", nullptr);
  ASSERT_TRUE(surface0 && surface1);
  EXPECT_EQ(surface0->value().node(), entryOf(childOf(body, "surfaces"), 0));
  EXPECT_EQ(surface1->value().node(), surface0->value().node());
  // Each edge has one coedge with it and one against it: the second writes "edgeReversed".
  int32_t against = 0;
  for (int32_t f = 0; f < 6; ++f) {
    const KvJsonData::JNode* coedges =
        childOf(entryOf(childOf(entryOf(faces, f), "loops"), 0), "coedges");
    for (int32_t k = 0; k < countOf(coedges); ++k) {
      const std::vector<std::string> keys = keysOf(entryOf(coedges, k));
      const bool second = keys == std::vector<std::string>{"type",   "index",        "curve2d",
                                                           "domain", "edgeReversed", "edge"};
      EXPECT_TRUE(second ||
                  keys == (std::vector<std::string>{"type", "index", "curve2d", "domain", "edge"}));
      against += second;
    }
  }
  EXPECT_EQ(against, 12);

  std::unique_ptr<KvMdBody> read = kvmdbodyjsontest::readBodyFrom(file.root());
  kvmdbodyjsontest::expectSameBody(*box, *read);
  EXPECT_EQ(read->storage->surfaces.length(), 5);
  EXPECT_EQ(read->storage->vertices[0]->tolerance, -1.0);
}

TEST_F(BodyJsonTest, EdgeCurvesExactEdgesAndFreeElementsReadBack) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(2, 2, 2);
  KvMdBodyStorage& s = *box->storage;
  KvMdEdge* curved = s.edges[0];
  KvMdCoedge* user = curved->copairs[0][0];
  KvGeEdgeCurveData record;
  record.curve3d = new KvGeLineSeg3d(curved->start->point, curved->end->point);
  record.lower = 0.0;
  record.upper = 1.0;
  record.links[0].surface = user->owningFace()->surface;
  record.links[0].uvCurve = user->curve2d;
  record.links[0].lower = 0.0;
  record.links[0].upper = 1.0;
  record.links[1].surface = curved->copairs[0][1]->owningFace()->surface;
  record.type = KvGeEdgeCurveType::kTolerant;
  record.tolerance = 1e-6;
  curved->setEdgeCurve(new KvGeEdgeCurve(record, KvGeEdgeCurve::kOwnsCurve3d, true));
  s.edges[1]->setEdgeCurve(nullptr);

  // A second shell of one free edge and one free vertex, in the same complex.
  KvMdTopologyFactory factory(false);
  factory.attachToBody(box.get());
  KvMdVertex* a = factory.createVertex(KvGePoint3d(5, 0, 0));
  KvMdVertex* b = factory.createVertex(KvGePoint3d(6, 1, 0));
  KvMdVertex* lone = factory.createVertex(KvGePoint3d(7, 7, 7));
  KvMdEdge* wire = factory.createEdge(new KvGeLineSeg3d(a->point, b->point), true,
                                      KvGeParamInterval(0.0, 1.0), a, b);
  KvMdShell* extra = factory.createShellFromFreeEdges(KvArray<KvMdEdge*>{wire});
  extra->freeVertices.pushBack(lone);
  lone->shell = extra;
  KvMdTopology::appendChild(extra, box->complexes[0]);
  factory.releaseStorage();

  std::unique_ptr<KvMdBody> read = kvmdbodyjsontest::roundTrip(*box);
  kvmdbodyjsontest::expectSameBody(*box, *read);
  const KvMdEdge* readCurved = read->storage->edges[0];
  ASSERT_TRUE(readCurved->ownedEdgeCurve());
  const KvGeEdgeCurveData& readRecord = *readCurved->ownedEdgeCurve()->data();
  // The edge curve names the body's own objects.
  EXPECT_EQ(readRecord.links[0].surface, readCurved->copairs[0][0]->owningFace()->surface);
  EXPECT_EQ(readRecord.links[0].uvCurve, readCurved->copairs[0][0]->curve2d);
  EXPECT_TRUE(read->storage->curves3d.contains(readRecord.curve3d));
  KvGeEdgeCurve* exact = reinterpret_cast<KvGeEdgeCurve*>(1);
  EXPECT_TRUE(read->storage->edges[1]->getEdgeCurve(exact));
  EXPECT_EQ(exact, nullptr);
  EXPECT_FALSE(read->storage->edges[2]->getEdgeCurve(exact));
  EXPECT_EQ(read->collectFreeEdges().length(), 1);
  EXPECT_EQ(read->collectFreeVertices().length(), 1);
}

TEST_F(BodyJsonTest, AnEdgeOfTwoShellsIsWrittenOnceAndKeepsBothCoedges) {
  KvMdTopologyFactory factory;
  KvMdVertex* v[4] = {
      factory.createVertex(KvGePoint3d(0, 0, 0)), factory.createVertex(KvGePoint3d(1, 0, 0)),
      factory.createVertex(KvGePoint3d(0, 1, 0)), factory.createVertex(KvGePoint3d(1, 1, 0))};
  auto edge = [&](int i, int j) {
    return factory.createEdge(new KvGeLineSeg3d(v[i]->point, v[j]->point), false,
                              KvGeParamInterval(0.0, 1.0), v[i], v[j]);
  };
  KvMdEdge* diagonal = edge(1, 2);
  KvMdEdge* e01 = edge(0, 1);
  KvMdEdge* e20 = edge(2, 0);
  KvMdEdge* e13 = edge(1, 3);
  KvMdEdge* e32 = edge(3, 2);
  auto face = [&](KvArray<KvMdCoedge*> coedges) {
    return factory.createFace(new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1)), false,
                              KvArray<KvMdLoop*>{factory.createLoop(coedges)}, false);
  };
  KvMdFace* lower =
      face({factory.createCoedgeDefault(e01, 0), factory.createCoedgeDefault(diagonal, 0),
            factory.createCoedgeDefault(e20, 0)});
  KvMdFace* upper = face({factory.createCoedgeDefault(e13, 0), factory.createCoedgeDefault(e32, 0),
                          factory.createCoedgeDefault(diagonal, 1)});
  KvMdComplex* complex =
      factory.createComplex(KvArray<KvMdShell*>{factory.createShell(KvArray<KvMdFace*>{lower}),
                                                factory.createShell(KvArray<KvMdFace*>{upper})});
  std::unique_ptr<KvMdBody> body(factory.createBodyFromComplex(complex));
  ASSERT_TRUE(diagonal->copairs[0][0] && diagonal->copairs[0][1]);

  KvJsonData::JFile file;
  kvmdbodyjsontest::writeBodyInto(file, *body);
  EXPECT_EQ(objectsOfType(file.root(), "edge"), 5);
  EXPECT_EQ(objectsOfType(file.root(), "vertex"), 4);
  std::unique_ptr<KvMdBody> read = kvmdbodyjsontest::readBodyFrom(file.root());
  kvmdbodyjsontest::expectSameBody(*body, *read);
}

TEST_F(BodyJsonTest, ElementsBeyondOneHundredThousandOfAKindStayDistinct) {
  constexpr int32_t kCount = kMdIdStride + 2;
  KvMdTopologyFactory factory;
  KvArray<KvMdVertex*> vertices;
  vertices.reserve(kCount);
  for (int32_t i = 0; i < kCount; ++i)
    vertices.pushBack(factory.createVertex(KvGePoint3d(i, 0, 0)));
  KvMdShell* shell = factory.createShellFromFreeVertices(vertices);
  std::unique_ptr<KvMdBody> body(
      factory.createBodyFromComplex(factory.createComplexFromShell(shell)));

  std::unique_ptr<KvMdBody> read = kvmdbodyjsontest::roundTrip(*body);
  const KvArray<KvMdVertex*>& got = read->storage->vertices;
  ASSERT_EQ(got.length(), kCount);
  // The vertex whose id equals the first edge's id and the one after it keep their places.
  for (int32_t i : {0, 1, kMdIdStride - 1, kMdIdStride, kMdIdStride + 1})
    EXPECT_EQ(got[i]->point.x, double(i)) << i;
  const KvArray<KvMdVertex*>& free = read->complexes[0]->shells[0]->freeVertices;
  ASSERT_EQ(free.length(), kCount);
  EXPECT_EQ(free[kMdIdStride], got[kMdIdStride]);
  EXPECT_NE(free[kMdIdStride], free[0]);
}

}  // namespace
}  // namespace kvmdserializertest
