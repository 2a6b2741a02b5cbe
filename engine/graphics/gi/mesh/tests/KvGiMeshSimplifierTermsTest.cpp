#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvGiFullMesh.h"
#include "KvGiMeshSimplifier.h"
#include "KvMeshRoutines.h"

namespace kvgimeshsimplifiertermstest {
namespace {

using Mesh = KvGiFullMesh;

int32_t termsGridId(int32_t i, int32_t j, int32_t n) { return j * n + i + 1; }

// An n x n grid of unit squares' corners, each square cut along its rising diagonal; z from the
// height function.
template <class Height>
void buildTermsGrid(Mesh& m, int32_t n, Height height) {
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i)
      m.addVertex(termsGridId(i, j, n), KvGePoint3d(i, j, height(i, j)));
  int32_t face = 1;
  auto at = [&](int32_t i, int32_t j) { return m.vertexById(termsGridId(i, j, n)); };
  for (int32_t j = 0; j + 1 < n; ++j)
    for (int32_t i = 0; i + 1 < n; ++i) {
      m.addFace(face++, {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      m.addFace(face++, {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
}

void buildFlatGrid(Mesh& m, int32_t n) {
  buildTermsGrid(m, n, [](int32_t, int32_t) { return 0.0; });
}

// Measures the mesh and samples it without collapsing anything.
void prepare(KvGiMeshSimplifier& s, const Mesh& m, KvGiProgressiveMeshOptions options) {
  options.targetFaceCount = int32_t(m.faces().size());
  s.setOptions(options);
  s.simplify();
}

// Bipyramid over a k-gon: apexes (k faces each) and equator vertices (four faces each).
void buildTermsBipyramid(Mesh& m, int32_t k, int32_t northId, int32_t southId,
                         int32_t equatorBase) {
  const double pi = std::acos(-1.0);
  std::vector<Mesh::Vertex*> ring;
  for (int32_t i = 0; i < k; ++i)
    ring.push_back(
        m.addVertex(equatorBase + i, {std::cos(2 * pi * i / k), std::sin(2 * pi * i / k), 0}));
  Mesh::Vertex* north = m.addVertex(northId, {0, 0, 1});
  Mesh::Vertex* south = m.addVertex(southId, {0, 0, -1});
  int32_t face = 1;
  for (int32_t i = 0; i < k; ++i) {
    m.addFace(face++, {north, ring[size_t(i)], ring[size_t((i + 1) % k)]});
    m.addFace(face++, {south, ring[size_t((i + 1) % k)], ring[size_t(i)]});
  }
}

size_t facesAt(const Mesh::Vertex* v) { return v->outgoing.size(); }

TEST(MeshSimplifierTerms, TheEndWithFewerFacesBeyondTheEdgeIsRemoved) {
  struct Case {
    int32_t k;
    bool apexFirst;
  };
  const Case cases[] = {{5, true}, {5, false}, {6, true}, {6, false}, {4, true}, {4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.k << (c.apexFirst ? " apex first" : " apex last"));
    Mesh m;
    const int32_t north = c.apexFirst ? 1 : 100;
    buildTermsBipyramid(m, c.k, north, north + 1, 10);
    const Mesh::Vertex* apex = m.vertexById(north);
    const Mesh::Vertex* equator = m.vertexById(10);
    const Mesh::Edge* e = m.findEdge(apex, equator);
    KvGiMeshSimplifier s(m);
    const auto ends = s.collapseEnds(e);
    // Faces beyond the edge's two: k - 2 at the apex, 2 at the equator vertex. Equal counts
    // remove the end of the edge's half-edge.
    const size_t beyondApex = facesAt(apex) - 2, beyondEquator = facesAt(equator) - 2;
    const Mesh::Vertex* removed = beyondApex < beyondEquator   ? apex
                                  : beyondEquator < beyondApex ? equator
                                                               : e->halfEdge->end;
    EXPECT_EQ(ends.second, removed);
    EXPECT_EQ(ends.first, removed == apex ? equator : apex);
  }
}

TEST(MeshSimplifierTerms, DepthTermsAddTheirWeightedDepthsToTheCost) {
  struct Case {
    uint32_t flags;
    uint32_t depthV, depthU;
  };
  const Case cases[] = {{0, 3, 1}, {4, 3, 1}, {4, 2, 5}, {8, 3, 1}, {12, 4, 2}, {12, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags);
    Mesh m;
    buildFlatGrid(m, 4);
    KvGiMeshSimplifier s(m);
    KvGiProgressiveMeshOptions options;
    options.flags = c.flags;
    options.depthDifferenceWeight = 0.25;
    options.depthSumWeight = 0.5;
    prepare(s, m, options);
    // An inner edge of the flat grid: no sample leaves the surface, no seam is near.
    const Mesh::Edge* e =
        m.findEdge(m.vertexById(termsGridId(1, 1, 4)), m.vertexById(termsGridId(2, 1, 4)));
    Mesh::Vertex* v = Mesh::startOf(e->halfEdge);
    Mesh::Vertex* u = e->halfEdge->end;
    v->collapseDepth = c.depthV;
    u->collapseDepth = c.depthU;
    uint8_t q = 9;
    const double cost = s.evaluateCollapse(e, q);
    const double size = 3.0;  // the grid's side
    double expected = (1e-5 * size) * (1e-5 * size);
    if (c.flags & 4)
      expected += std::abs(double(c.depthV) - double(c.depthU)) * (0.25 * size) * (0.25 * size);
    if (c.flags & 8) expected += double(c.depthV + c.depthU) * (0.5 * size) * (0.5 * size);
    EXPECT_NEAR(cost, expected, 1e-12 * (1 + expected));
  }
}

TEST(MeshSimplifierTerms, ARunReportsItsStagesToTheTraceSinkOnly) {
  const int32_t n = 4;
  auto run = [n](bool traced, std::vector<std::string>& lines) {
    Mesh m;
    buildTermsGrid(m, n, [](int32_t i, int32_t j) { return 0.1 * ((i * 3 + j * 5) % 4); });
    KvGiMeshSimplifier s(m);
    if (traced) s.setTraceSink([&lines](const std::string& text) { lines.push_back(text); });
    s.simplify();
    std::vector<int32_t> removed;
    for (const auto& r : s.collapses())
      removed.push_back(r.removedId);
    return std::make_pair(removed, int32_t(m.faces().size()));
  };
  std::vector<std::string> lines, none;
  const auto traced = run(true, lines);
  const auto quiet = run(false, none);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(traced, quiet);
  // Counts of the grid: n^2 vertices, 2 (n - 1)^2 faces, and per square two sides and a diagonal
  // plus the far sides of the last row and column.
  const int32_t vertices = n * n, faces = 2 * (n - 1) * (n - 1),
                edges = 3 * (n - 1) * (n - 1) + 2 * (n - 1);
  char expected[128];
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Simplification begins\n");
  std::snprintf(expected, sizeof expected, "optimaze(): %d edges, %d faces, %d vertices\n", edges,
                faces, vertices);
  EXPECT_EQ(lines[1], expected);
  // The first of the edges' evaluations passes the threshold; the next would be the 1001st.
  std::snprintf(expected, sizeof expected, "Iteration 0 (0 of %d) \n", edges);
  EXPECT_EQ(lines[2], expected);
  EXPECT_EQ(lines[3], "OPTIMIZATION, num faces\n");
  std::snprintf(expected, sizeof expected, "Iteration 0 (%d of %d) \n", faces, faces);
  EXPECT_EQ(lines[4], expected);
  std::snprintf(expected, sizeof expected, "OPTIMIZATION ends, result %d faces of %d\n",
                traced.second, faces);
  EXPECT_EQ(lines[lines.size() - 2], expected);
  EXPECT_EQ(lines.back(), "Simplification ends\n");
  EXPECT_EQ(lines.size(), 7u);
}

// n random samples on the faces (n = -1: one per face), then one at every vertex with faces.
// Vertex samples carry a normal only inside the surface.
TEST(MeshSimplifierTerms, SamplesAreDrawnOnTheFacesAndAtEveryVertex) {
  const int32_t n = 3;
  for (const int32_t count : {0, -1, 7}) {
    SCOPED_TRACE(count);
    Mesh m;
    buildTermsGrid(m, n, [](int32_t i, int32_t j) { return 0.25 * i * j; });
    m.addVertex(100, KvGePoint3d(9, 9, 9));  // no faces: no sample
    m.setVertexData(nullptr, nullptr, nullptr);
    KvGiMeshSimplifier s(m);
    s.sampleSurface(count);
    const size_t random = count < 0 ? m.faces().size() : size_t(count);
    const std::vector<KvGiMeshSimplifier::FaceSample>& samples = s.faceSamples();
    ASSERT_EQ(samples.size(), random + size_t(n * n));
    for (size_t k = 0; k < samples.size(); ++k) {
      const KvGiMeshSimplifier::FaceSample& sample = samples[k];
      ASSERT_NE(sample.face, nullptr);
      const std::vector<Mesh::Vertex*> loop = Mesh::faceVertices(sample.face);
      if (k < random) {
        // On its face: the barycentric weights of the point are all in [0, 1].
        const KvGeVector3d e1 = loop[1]->position - loop[0]->position;
        const KvGeVector3d e2 = loop[2]->position - loop[0]->position;
        const KvGeVector3d d = sample.position - loop[0]->position;
        const KvGeVector3d normal = e1.cross(e2);
        EXPECT_NEAR(d.dotProduct(normal), 0.0, 1e-9);
        const double area = normal.lengthSqrd();
        const double b1 = d.cross(e2).dotProduct(normal) / area;
        const double b2 = e1.cross(d).dotProduct(normal) / area;
        EXPECT_GE(b1, -1e-9);
        EXPECT_GE(b2, -1e-9);
        EXPECT_LE(b1 + b2, 1.0 + 1e-9);
        EXPECT_GT(sample.normal.length(), 0.0) << "random samples always get a normal";
        continue;
      }
      const int32_t id = int32_t(k - random) + 1;
      const Mesh::Vertex* v = m.vertexById(id);
      EXPECT_EQ(sample.position, v->position) << id;
      EXPECT_NE(std::find(loop.begin(), loop.end(), v), loop.end()) << "on one of its faces";
      EXPECT_EQ(sample.normal.length() > 0.0, !m.isBoundary(v)) << id;
    }
  }
}

// A mesh in which no edge may collapse: the loop stops at its first pass and reports the faces
// it started with.
TEST(MeshSimplifierTerms, WhenEveryCostIsInfiniteTheLoopStopsAtOnce) {
  Mesh m;
  m.addVertex(1, KvGePoint3d(0, 0, 0));
  m.addVertex(2, KvGePoint3d(1, 0, 0));
  m.addVertex(3, KvGePoint3d(0, 1, 0));
  m.addFace(1, {m.vertexById(1), m.vertexById(2), m.vertexById(3)});
  KvGiMeshSimplifier s(m);
  std::vector<std::string> lines;
  s.setTraceSink([&lines](const std::string& text) { lines.push_back(text); });
  s.simplify();
  EXPECT_TRUE(s.collapses().empty());
  EXPECT_EQ(m.faces().size(), 1u);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[4], "Iteration 0 (1 of 1) \n");
  EXPECT_EQ(lines[5], "OPTIMIZATION ends, result 1 faces of 1\n");
}

// A face that is not a triangle has no vertex opposite its edges: no edge of it collapses, so
// the quadrilateral comes through as a face of four corners while the triangles round it go.
TEST(MeshSimplifierTerms, EdgesOfAFaceThatIsNotATriangleDoNotCollapse) {
  Mesh m;
  const int32_t n = 4;
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i) m.addVertex(termsGridId(i, j, n), KvGePoint3d(i, j, 0));
  auto at = [&](int32_t i, int32_t j) { return m.vertexById(termsGridId(i, j, n)); };
  int32_t face = 1;
  for (int32_t j = 0; j + 1 < n; ++j)
    for (int32_t i = 0; i + 1 < n; ++i) {
      if (i == 1 && j == 1) {
        m.addFace(100, {at(1, 1), at(2, 1), at(2, 2), at(1, 2)});
        continue;
      }
      m.addFace(face++, {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      m.addFace(face++, {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  ASSERT_NE(m.faceById(100), nullptr);
  KvGiMeshSimplifier s(m);
  KvGiProgressiveMeshOptions options;
  options.targetFaceCount = 1;
  s.setOptions(options);
  s.simplify();
  const Mesh::Face* quad = m.faceById(100);
  ASSERT_NE(quad, nullptr);
  std::set<int32_t> corners;
  const Mesh::HalfEdge* h = quad->halfEdge;
  do {
    corners.insert(h->end->id);
    h = h->next;
  } while (h != quad->halfEdge);
  // Collapses beside it may move its corners, but it keeps four of them.
  EXPECT_EQ(corners.size(), 4u);
  EXPECT_TRUE(corners.count(termsGridId(1, 1, n)) && corners.count(termsGridId(2, 2, n)));
}

double segmentDistance2(const KvGePoint3d& p, const KvGePoint3d& a, const KvGePoint3d& b) {
  const KvGeVector3d ab = b - a;
  double t = ab.lengthSqrd() > 0 ? (p - a).dotProduct(ab) / ab.lengthSqrd() : 0.0;
  t = std::max(0.0, std::min(1.0, t));
  return (p - (a + ab * t)).lengthSqrd();
}

TEST(MeshSimplifierTerms, DiscontinuityEdgesCarryEvenlySpacedSamplesThatFollowTheCollapses) {
  struct Case {
    double density;
    int32_t n;
  };
  const Case cases[] = {{4.0, 4}, {1.0, 5}, {0.0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "density " << c.density << ", grid " << c.n);
    Mesh m;
    buildTermsGrid(m, c.n, [](int32_t i, int32_t j) { return 0.05 * ((i * 7 + j * 3) % 5); });
    KvGiMeshSimplifier s(m);
    KvGiProgressiveMeshOptions options;
    options.edgeSampleDensity = c.density;
    s.setOptions(options);
    s.sampleSurface(-1);
    const std::vector<KvGiMeshSimplifier::EdgeSample>& samples = s.edgeSamples();
    if (c.density == 0.0) {
      EXPECT_TRUE(samples.empty());
      continue;
    }
    // The samples' own count: the grid's boundary is its only discontinuity.
    double area = 0.0, perimeter = 0.0;
    for (const auto& f : m.faces()) {
      const std::vector<Mesh::Vertex*> loop = Mesh::faceVertices(f.second.get());
      area += 0.5 * (loop[1]->position - loop[0]->position)
                        .cross(loop[2]->position - loop[0]->position)
                        .length();
    }
    std::set<const Mesh::Edge*> boundary;
    for (const auto& v : m.vertices())
      for (const Mesh::HalfEdge* o : v.second->outgoing)
        if (!o->twin && boundary.insert(o->edge).second)
          perimeter += (o->end->position - v.second->position).length();
    const double wanted = std::trunc(
        std::sqrt((m.vertices().size() + m.faces().size()) / area) * perimeter * c.density + 0.5);
    std::map<const Mesh::Edge*, std::vector<KvGePoint3d>> byEdge;
    for (const auto& sample : samples) {
      ASSERT_TRUE(boundary.count(sample.edge));
      byEdge[sample.edge].push_back(sample.position);
    }
    EXPECT_EQ(byEdge.size(), boundary.size());
    for (const auto& entry : byEdge) {
      const KvGePoint3d& end = entry.first->halfEdge->end->position;
      const KvGePoint3d& start = Mesh::startOf(entry.first->halfEdge)->position;
      const double l = (end - start).length();
      const size_t pieces = size_t(std::trunc(l * wanted / perimeter + 1.0));
      ASSERT_EQ(entry.second.size(), pieces + 1);
      // From the end to the start in equal steps.
      for (size_t k = 0; k <= pieces; ++k) {
        const KvGePoint3d expected = end + (start - end) * (double(k) / double(pieces));
        EXPECT_NEAR((entry.second[k] - expected).length(), 0.0, 1e-12);
      }
    }
    // Through a whole run every sample stays on a live discontinuity edge at the distance it
    // records, or has lost its edge.
    s.simplify();
    std::set<const Mesh::Edge*> live;
    for (const auto& v : m.vertices())
      for (const Mesh::Edge* e : m.edgesAt(v.second.get()))
        live.insert(e);
    size_t kept = 0;
    for (const auto& sample : s.edgeSamples()) {
      if (!sample.edge) {
        EXPECT_EQ(sample.distance, 0.0);
        continue;
      }
      ++kept;
      ASSERT_TRUE(live.count(sample.edge));
      EXPECT_TRUE(Mesh::isDiscontinuity(sample.edge));
      const Mesh::HalfEdge* h = sample.edge->halfEdge;
      EXPECT_NEAR(sample.distance,
                  segmentDistance2(sample.position, Mesh::startOf(h)->position, h->end->position),
                  1e-12);
    }
    EXPECT_GT(kept, 0u);
    EXPECT_FALSE(s.collapses().empty());
  }
}

TEST(MeshSimplifierTerms, ATinySurfaceAsksForABoundedNumberOfEdgeSamples) {
  Mesh m;
  buildTermsGrid(m, 3, [](int32_t, int32_t) { return 0.0; });
  // A sliver: next to no area, the full length of boundary.
  for (const auto& v : m.vertices())
    v.second->position.y *= 1e-150;
  KvGiMeshSimplifier s(m);
  s.sampleSurface(-1);
  const size_t faceSamples = s.faceSamples().size();
  // The boundary's 8 edges each carry at least their two ends.
  EXPECT_GE(s.edgeSamples().size(), 16u);
  EXPECT_LE(s.edgeSamples().size(), 8 * faceSamples + 8 + 2 * 8);
}

// Gives the corner of the face at x its own corner-data index.
void setCorner(Mesh::Face* face, const Mesh::Vertex* x, int32_t index) {
  Mesh::HalfEdge* h = face->halfEdge;
  for (int k = 0; k < 3; ++k, h = h->next)
    if (h->end == x) {
      h->cornerIndex = index;
      h->flags |= Mesh::kCornerValid;
    }
}

TEST(MeshSimplifierTerms, CornerSeamsRefuseCollapsesThatWouldJoinOrMoveThem) {
  enum Change {
    kNothing,
    kFarAtVAndU,
    kFarAtVOnly,
    kSeamAtUOnly,
    kSeamAtVSharedUShared,
    kSeamAtVUnsharedU,
    kRecordInTwoPlaces,
    kRingSeam,
    kSeamAtOpposite
  };
  struct Case {
    const char* name;
    Change change;
    bool refused;
  };
  const Case cases[] = {
      {"no seam", kNothing, false},
      // Both ends have a seam elsewhere in their fans, none across the edge: refused.
      {"seams round both ends", kFarAtVAndU, true},
      {"a seam round one end", kFarAtVOnly, false},
      // A seam across the edge at u only, v plain: the seam would move onto v's corners.
      {"seam at u only", kSeamAtUOnly, true},
      // A seam at v whose sides run on, u plain on both faces.
      {"seam at v, u shared", kSeamAtVSharedUShared, true},
      // The same with u's corner in F set apart: admitted.
      {"seam at v, u apart in F", kSeamAtVUnsharedU, false},
      // v's faces round the ring: F, Fv, far, far', Gv, G. Fv and far' take one record with far
      // between them: the record would have to stand in two corners of the merged vertex.
      {"one record in two places", kRecordInTwoPlaces, true},
      // A seam from a ring vertex that ends between two faces of one corner group.
      {"seam from the ring", kRingSeam, true},
      // The same from a vertex opposite the edge, whose two edges merge.
      {"seam from the opposite vertex", kSeamAtOpposite, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t n = 5;
    Mesh m;
    buildFlatGrid(m, n);
    m.setVertexData(nullptr, nullptr, nullptr);
    Mesh::Edge* e =
        m.findEdge(m.vertexById(termsGridId(2, 2, n)), m.vertexById(termsGridId(2, 1, n)));
    Mesh::HalfEdge* h = e->halfEdge;
    const Mesh::Vertex* v = Mesh::startOf(h);
    const Mesh::Vertex* u = h->end;
    Mesh::Face* f = h->face;
    Mesh::Face* g = h->twin->face;
    Mesh::Face* gv = h->twin->next->twin->face;  // across G's other edge at v
    Mesh::Face* fv = h->previous->twin->face;    // across F's other edge at v
    // The faces round v, none next to the edge's two, in ring order from Fv's side.
    const auto farFaces = [&]() {
      std::vector<Mesh::Face*> out;
      Mesh::HalfEdge* in = h->previous->twin->previous;  // Fv's corner at v
      for (int k = 0; in && k < 8; ++k) {
        in = in->twin ? in->twin->previous : nullptr;
        if (!in || in->face == gv) break;
        out.push_back(in->face);
      }
      return out;
    };
    const auto farFace = [&](const Mesh::Vertex* x) {
      for (Mesh::HalfEdge* o : x->outgoing) {
        Mesh::Face* face = o->face;
        bool nearEdge = face == f || face == g;
        for (const Mesh::HalfEdge* s : {h->previous, h->next, h->twin->next, h->twin->previous})
          nearEdge = nearEdge || (s->twin && s->twin->face == face);
        if (!nearEdge) return face;
      }
      return static_cast<Mesh::Face*>(nullptr);
    };
    // Fresh corner records, each its own seam.
    int32_t record[9];
    for (int32_t& r : record) {
      Mesh::CornerData data;
      data.normal = KvGeVector3d(0, 0, 1);
      r = m.appendCornerData(data);
    }
    switch (c.change) {
      case kNothing:
        break;
      case kFarAtVAndU:
        setCorner(farFace(v), v, record[0]);
        setCorner(farFace(u), u, record[1]);
        break;
      case kFarAtVOnly:
        setCorner(farFace(v), v, record[0]);
        break;
      case kSeamAtUOnly:
        setCorner(g, u, record[2]);
        break;
      case kSeamAtVSharedUShared:
        setCorner(g, v, record[3]);
        setCorner(gv, v, record[3]);
        break;
      case kSeamAtVUnsharedU:
        setCorner(g, v, record[3]);
        setCorner(gv, v, record[3]);
        setCorner(f, u, record[4]);
        break;
      case kRecordInTwoPlaces: {
        const std::vector<Mesh::Face*> far = farFaces();
        ASSERT_EQ(far.size(), 2u);
        setCorner(fv, v, record[6]);
        setCorner(far[1], v, record[6]);
        break;
      }
      case kRingSeam: {
        // The ring vertex between the two far faces.
        const std::vector<Mesh::Face*> far = farFaces();
        ASSERT_EQ(far.size(), 2u);
        const Mesh::Vertex* y = nullptr;
        for (const Mesh::Vertex* p : Mesh::faceVertices(far[0]))
          for (const Mesh::Vertex* q : Mesh::faceVertices(far[1]))
            if (p == q && p != v) y = p;
        ASSERT_NE(y, nullptr);
        setCorner(far[0], y, record[7]);
        break;
      }
      case kSeamAtOpposite:
        setCorner(fv, Mesh::opposite(h), record[8]);
        break;
    }
    KvGiMeshSimplifier s(m);
    s.sampleSurface(-1);
    uint8_t q = 0;
    EXPECT_EQ(s.evaluateCollapse(e, q) >= s.options().infiniteCost, c.refused);
  }
}

TEST(MeshSimplifierTerms, TheNormalTermGrowsWithTheSquaredNormalWeight) {
  // Normals of a sphere about (1.5, 1.5, -4) on the flat grid; the inner edge has both ends off
  // every seam, so only the midpoint is tried and the distance energy is the same each time.
  const int32_t n = 4;
  auto costWith = [n](uint32_t flags, double weight, bool bent) {
    Mesh m;
    buildFlatGrid(m, n);
    std::vector<KvGeVector3d> normals;
    for (const auto& v : m.vertices()) {
      const KvGePoint3d& p = v.second->position;
      normals.push_back(bent ? KvGeVector3d(p.x - 1.5, p.y - 1.5, 4.0) : KvGeVector3d(0, 0, 1));
    }
    m.setVertexData(&normals, nullptr, nullptr);
    KvGiMeshSimplifier s(m);
    KvGiProgressiveMeshOptions options;
    options.flags = flags;
    options.normalWeight = weight;
    prepare(s, m, options);
    uint8_t q = 9;
    const double cost = s.evaluateCollapse(
        m.findEdge(m.vertexById(termsGridId(1, 1, n)), m.vertexById(termsGridId(2, 2, n))), q);
    EXPECT_EQ(q, 1);
    return cost;
  };
  const double plain = costWith(0, 0.02, true);
  const double light = costWith(1, 0.02, true);
  const double heavy = costWith(1, 0.04, true);
  EXPECT_GT(light, plain);
  EXPECT_NEAR(heavy - plain, 4.0 * (light - plain), 1e-9 * heavy);
  // Where every normal agrees the term adds nothing.
  EXPECT_NEAR(costWith(1, 0.04, false), costWith(0, 0.04, false), 1e-15);
}

TEST(MeshSimplifierTerms, DeviationValuesBoundEverySamplesDisplacement) {
  struct Case {
    const char* name;
    std::vector<KvGeVector3d> d;
    std::vector<double> m;
    double mu, delta;
  };
  const double k = 0.4 / 0.3;
  const double coneDelta = 0.4 + 0.3 * std::sqrt(k * k - 1);
  const Case cases[] = {
      // Nothing moved.
      {"still", {{0, 0, 0}}, {0.0}, 0.0, 0.0},
      // Close to where the normal's line meets the surface: only that distance counts.
      {"along the normal", {{0.1, 0, 0.5}, {0, 0, 0.2}}, {0.25, 0.04}, 0.0, 0.5},
      // One oblique displacement: it lies on the cone's surface.
      {"oblique", {{0.3, 0, 0.4}}, {1.0}, coneDelta / k, coneDelta},
      // A tangential and a small normal displacement: the cone is as flat as it may be.
      {"flat", {{1, 0, 0}, {0, 0, 0.1}}, {100.0, 100.0}, 1.0, 1.001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double mu = -1, delta = -1;
    KvGiMeshSimplifier::deviation(c.d, c.m, KvGeVector3d(0, 0, 1), mu, delta);
    EXPECT_NEAR(mu, c.mu, 1e-12);
    EXPECT_NEAR(delta, c.delta, 1e-12);
  }
}

TEST(MeshSimplifierTerms, ACollapseOnAFlatGridRecordsNoDeviationAndOnABumpyOneItsFarthestSample) {
  for (bool bump : {false, true}) {
    SCOPED_TRACE(bump ? "bumpy" : "flat");
    Mesh m;
    buildTermsGrid(
        m, 5, [bump](int32_t i, int32_t j) { return bump ? 0.3 * ((i * 7 + j * 3) % 5) : 0.0; });
    KvGiMeshSimplifier s(m);
    KvGiProgressiveMeshOptions options;
    options.targetFaceCount = int32_t(m.faces().size()) - 2;
    s.setOptions(options);
    s.setSeed(11);
    s.simplify();
    // One inner collapse, or a boundary one first and then another.
    ASSERT_GE(s.collapses().size(), 1u);
    const auto& r = s.collapses().back();
    const Mesh::Vertex* kept = m.vertexById(r.keptId);
    ASSERT_NE(kept, nullptr);
    // The kept vertex's normal from its faces, and each moved sample's distance along it to its
    // new face: the deviation reaches the farthest.
    KvGeVector3d normal(0, 0, 0);
    for (const Mesh::HalfEdge* o : kept->outgoing)
      normal = normal +
               (o->end->position - kept->position).cross(o->next->end->position - kept->position);
    normal = normal * (1.0 / normal.length());
    double farthest = 0.0;
    std::set<const Mesh::Face*> fan;
    for (const Mesh::HalfEdge* o : kept->outgoing)
      fan.insert(o->face);
    for (const auto& sample : s.faceSamples()) {
      if (!fan.count(sample.face)) continue;
      const std::vector<Mesh::Vertex*> loop = Mesh::faceVertices(sample.face);
      const KvGeVector3d fn =
          (loop[1]->position - loop[0]->position).cross(loop[2]->position - loop[0]->position);
      const double along =
          std::abs((loop[0]->position - sample.position).dotProduct(fn) / normal.dotProduct(fn));
      farthest = std::max(farthest, along);
    }
    EXPECT_GE(r.delta + 1e-12, farthest);
    if (!bump) {
      EXPECT_NEAR(r.delta, 0.0, 1e-12);
      EXPECT_NEAR(r.mu, 0.0, 1e-12);
    } else {
      EXPECT_GT(r.delta, 0.0);
    }
  }
}

TEST(MeshSimplifierTerms, AnEdgeJoiningTwoDiscontinuitiesPaysItsLengthForEverySampleThatMoves) {
  // Red faces left of x = 1, blue right of it; the edge from the boundary vertex (0, 1) to the
  // seam vertex (1, 1) lies between two red faces.
  const int32_t n = 4;
  for (double density : {4.0, 0.0}) {
    SCOPED_TRACE(testing::Message() << "density " << density);
    Mesh m;
    buildTermsGrid(m, n, [](int32_t, int32_t) { return 0.0; });
    std::vector<KvCmEntityColor> colors;
    for (const auto& f : m.faces()) {
      double x = 0;
      for (const Mesh::Vertex* v : Mesh::faceVertices(f.second.get()))
        x += v->position.x;
      colors.push_back(KvCmEntityColor(x / 3 < 1 ? 0xC2FF0000u : 0xC20000FFu));
    }
    m.setFaceData(&colors, nullptr);
    KvGiMeshSimplifier s(m);
    KvGiProgressiveMeshOptions options;
    options.edgeSampleDensity = density;
    prepare(s, m, options);
    const Mesh::Vertex* v = m.vertexById(termsGridId(0, 1, n));
    const Mesh::Vertex* u = m.vertexById(termsGridId(1, 1, n));
    const Mesh::Edge* e = m.findEdge(v, u);
    ASSERT_FALSE(Mesh::isDiscontinuity(e));
    size_t moving = 0;
    for (const auto& sample : s.edgeSamples()) {
      const Mesh::HalfEdge* h = sample.edge->halfEdge;
      const Mesh::Vertex* a = Mesh::startOf(h);
      if (a == v || a == u || h->end == v || h->end == u) ++moving;
    }
    EXPECT_EQ(moving > 0, density > 0);
    uint8_t q = 9;
    const double cost = s.evaluateCollapse(e, q);
    ASSERT_LT(cost, s.options().infiniteCost);
    const double length2 = (v->position - u->position).lengthSqrd();
    EXPECT_GE(cost, length2 * double(moving));
    // Without edge samples only the face samples are left, on a flat grid: nothing but the floor.
    if (density == 0.0) EXPECT_NEAR(cost, (1e-5 * 3) * (1e-5 * 3), 1e-15);
  }
}

TEST(MeshSimplifierTerms, ClosingASeamTriangleLosesTheSamplesOfTheRemovedEndsSide) {
  // One blue triangle (1,1) (2,1) (2,2) in a red grid: its three edges are seams. Collapsing its
  // bottom edge merges the two other sides into one; the removed end's side takes its samples
  // with it, and each costs the edge's squared length.
  const int32_t n = 4;
  Mesh m;
  buildTermsGrid(m, n, [](int32_t, int32_t) { return 0.0; });
  const std::vector<int32_t> blue{termsGridId(1, 1, n), termsGridId(2, 1, n), termsGridId(2, 2, n)};
  std::vector<KvCmEntityColor> colors;
  for (const auto& f : m.faces()) {
    std::vector<int32_t> ids;
    for (const Mesh::Vertex* v : Mesh::faceVertices(f.second.get()))
      ids.push_back(v->id);
    colors.push_back(KvCmEntityColor(ids == blue ? 0xC20000FFu : 0xC2FF0000u));
  }
  m.setFaceData(&colors, nullptr);
  KvGiMeshSimplifier s(m);
  prepare(s, m, KvGiProgressiveMeshOptions());
  const Mesh::Vertex* top = m.vertexById(blue[2]);
  const Mesh::Edge* e = m.findEdge(m.vertexById(blue[0]), m.vertexById(blue[1]));
  const Mesh::Vertex* removed = s.collapseEnds(e).second;
  const Mesh::Edge* side = m.findEdge(removed, top);
  size_t lost = 0;
  for (const auto& sample : s.edgeSamples())
    lost += sample.edge == side ? 1 : 0;
  EXPECT_GT(lost, 2u);
  uint8_t q = 9;
  const double cost = s.evaluateCollapse(e, q);
  ASSERT_LT(cost, s.options().infiniteCost);
  EXPECT_GE(cost,
            double(lost) *
                (m.vertexById(blue[0])->position - m.vertexById(blue[1])->position).lengthSqrd());
}

}  // namespace
}  // namespace kvgimeshsimplifiertermstest
