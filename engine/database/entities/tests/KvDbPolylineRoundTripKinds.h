// The polyline and mesh rows of the entity round trip: each made with values away from every
// default and compared field by field, its vertices and face records included.
#ifndef KV_DB_POLYLINE_ROUND_TRIP_KINDS_H
#define KV_DB_POLYLINE_ROUND_TRIP_KINDS_H

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbPolyFaceMesh.h"
#include "KvDbPolygonMesh.h"

struct KvPolylineRoundTripKind {
  const char* name;
  std::function<KvSmartPtr<KvDbEntity>()> make;
  std::function<void(const KvDbEntity&, const KvDbEntity&)> expectSame;
};

// The live entries of a polyline's list, opened for read.
inline std::vector<KvSmartPtr<KvDbEntity>> kvTestVerticesOf(const KvDbObjectIteratorPtr& it) {
  std::vector<KvSmartPtr<KvDbEntity>> out;
  for (; !it->done(); it->step(true, true))
    out.push_back(KvDbEntity::cast(it->entity(KvDb::openForReading, false).get()));
  return out;
}

inline void kvTestExpectPoint(const KvGePoint3d& a, const KvGePoint3d& b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
  EXPECT_NEAR(a.z, b.z, 1e-9);
}

inline void kvTestExpectSame3dVertices(const std::vector<KvSmartPtr<KvDbEntity>>& a,
                                       const std::vector<KvSmartPtr<KvDbEntity>>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_NE(b[i].get(), nullptr);
    EXPECT_EQ(a[i]->dynamicClass(), b[i]->dynamicClass());
    const auto* x = dynamic_cast<const KvDb3dVertexBase*>(a[i].get());
    const auto* y = dynamic_cast<const KvDb3dVertexBase*>(b[i].get());
    if (x && y) {
      kvTestExpectPoint(x->fetchPosition(), y->fetchPosition());
      EXPECT_EQ(x->fetchVertexFlags(), y->fetchVertexFlags());
    }
    const auto* f = dynamic_cast<const KvDbFaceRecord*>(a[i].get());
    const auto* g = dynamic_cast<const KvDbFaceRecord*>(b[i].get());
    if (f && g) {
      for (int c = 0; c < 4; ++c)
        EXPECT_EQ(f->fetchVertexAt(c), g->fetchVertexAt(c));
    }
    EXPECT_EQ(a[i]->fetchColorIndex(), b[i]->fetchColorIndex());
  }
}

inline const std::vector<KvPolylineRoundTripKind>& kvPolylineRoundTripKinds() {
  static const std::vector<KvPolylineRoundTripKind> kinds = {
      {"POLYLINE 2D",
       [] {
         auto p = KvDb2dPolyline::createInstance();
         p->putNormal(KvGeVector3d(0.0, 0.6, 0.8));
         p->putElevation(2.5);
         p->putThickness(0.25);
         p->putDefaultStartWidth(0.5);
         p->putDefaultEndWidth(1.0);
         p->putPolyType(KvDb::k2dFitCurvePoly);
         p->makeClosed();
         p->setPlinegenOn();
         const struct {
           double x, y, start, end, bulge, tangent;
           uint8_t flags;
         } rows[] = {{1, 2, 0.5, 1.0, 0.0, 0.0, 0},
                     {4, -2, 2.0, 2.0, 0.5, 0.75, 3},
                     {6, 5, 0.0, 0.0, -1.25, 0.0, 1}};
         for (const auto& r : rows) {
           auto v = KvDb2dVertex::createInstance();
           v->putPosition(KvGePoint3d(r.x, r.y, 2.5));
           v->putStartWidth(r.start);
           v->putEndWidth(r.end);
           v->putBulge(r.bulge);
           v->putTangent(r.tangent);
           v->putVertexFlags(r.flags);
           p->appendVertex(v.get());
         }
         return KvSmartPtr<KvDbEntity>(p.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = static_cast<const KvDb2dPolyline&>(a);
         const auto& y = static_cast<const KvDb2dPolyline&>(b);
         EXPECT_EQ(x.fetchFlags(), y.fetchFlags());
         EXPECT_EQ(x.fetchSmoothType(), y.fetchSmoothType());
         EXPECT_DOUBLE_EQ(x.fetchElevation(), y.fetchElevation());
         EXPECT_DOUBLE_EQ(x.fetchThickness(), y.fetchThickness());
         EXPECT_DOUBLE_EQ(x.fetchDefaultStartWidth(), y.fetchDefaultStartWidth());
         EXPECT_DOUBLE_EQ(x.fetchDefaultEndWidth(), y.fetchDefaultEndWidth());
         EXPECT_NEAR(x.fetchNormal().y, y.fetchNormal().y, 1e-12);
         EXPECT_NEAR(x.fetchNormal().z, y.fetchNormal().z, 1e-12);
         const auto va = kvTestVerticesOf(x.vertexIterator());
         const auto vb = kvTestVerticesOf(y.vertexIterator());
         ASSERT_EQ(va.size(), vb.size());
         for (size_t i = 0; i < va.size(); ++i) {
           const auto& v = static_cast<const KvDb2dVertex&>(*va[i]);
           const auto& w = static_cast<const KvDb2dVertex&>(*vb[i]);
           kvTestExpectPoint(v.fetchPosition(), w.fetchPosition());
           EXPECT_DOUBLE_EQ(v.fetchStartWidth(), w.fetchStartWidth());
           EXPECT_DOUBLE_EQ(v.fetchEndWidth(), w.fetchEndWidth());
           EXPECT_DOUBLE_EQ(v.fetchBulge(), w.fetchBulge());
           EXPECT_NEAR(v.fetchTangent(), w.fetchTangent(), 1e-12);
           EXPECT_EQ(v.fetchVertexFlags(), w.fetchVertexFlags());
           EXPECT_EQ(v.fetchColorIndex(), w.fetchColorIndex());
         }
         EXPECT_NE(y.openSequenceEnd(KvDb::openForReading).get(), nullptr);
       }},
      {"POLYLINE 3D",
       [] {
         auto p = KvDb3dPolyline::createInstance();
         const KvGePoint3d points[] = {{0, 0, 0}, {1, 2, 3}, {-4, 5, 6.5}};
         for (const KvGePoint3d& at : points) {
           auto v = KvDb3dPolylineVertex::createInstance();
           v->putPosition(at);
           p->appendVertex(v.get());
         }
         p->makeClosed();
         return KvSmartPtr<KvDbEntity>(p.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = static_cast<const KvDb3dPolyline&>(a);
         const auto& y = static_cast<const KvDb3dPolyline&>(b);
         // Bit 8 marks every POLYLINE record of a 3D polyline in DXF.
         EXPECT_EQ(x.fetchFlags() & ~8, y.fetchFlags() & ~8);
         EXPECT_EQ(x.fetchSmoothType(), y.fetchSmoothType());
         EXPECT_EQ(x.fetchPolyType(), y.fetchPolyType());
         kvTestExpectSame3dVertices(kvTestVerticesOf(x.vertexIterator()),
                                    kvTestVerticesOf(y.vertexIterator()));
       }},
      {"POLYLINE MESH",
       [] {
         auto m = KvDbPolygonMesh::createInstance();
         m->putMVertexCount(2);
         m->putNVertexCount(3);
         m->putMSurfaceDensity(6);
         m->putNSurfaceDensity(7);
         m->makeNClosed();
         m->putPolyMeshType(KvDb::kCubicSurfaceMesh);
         for (int i = 0; i < 6; ++i) {
           auto v = KvDbPolygonMeshVertex::createInstance();
           v->putPosition(KvGePoint3d(i % 3, i / 3, 0.5 * i));
           m->appendVertex(v.get(), KvDb::k3dControlVertex);
         }
         return KvSmartPtr<KvDbEntity>(m.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = static_cast<const KvDbPolygonMesh&>(a);
         const auto& y = static_cast<const KvDbPolygonMesh&>(b);
         EXPECT_EQ(x.fetchFlags(), y.fetchFlags());
         EXPECT_EQ(x.fetchPolyMeshType(), y.fetchPolyMeshType());
         EXPECT_EQ(x.fetchMVertexCount(), y.fetchMVertexCount());
         EXPECT_EQ(x.fetchNVertexCount(), y.fetchNVertexCount());
         EXPECT_EQ(x.fetchMSurfaceDensity(), y.fetchMSurfaceDensity());
         EXPECT_EQ(x.fetchNSurfaceDensity(), y.fetchNSurfaceDensity());
         kvTestExpectSame3dVertices(kvTestVerticesOf(x.vertexIterator()),
                                    kvTestVerticesOf(y.vertexIterator()));
       }},
      {"POLYLINE FACES",
       [] {
         auto m = KvDbPolyFaceMesh::createInstance();
         const KvGePoint3d points[] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 1}, {0, 2, 1}};
         for (const KvGePoint3d& at : points) {
           auto v = KvDbPolyFaceMeshVertex::createInstance();
           v->putPosition(at);
           m->appendVertex(v.get());
         }
         const int16_t faces[2][4] = {{1, 2, -3, 0}, {1, -3, 4, 2}};
         for (const auto& corners : faces) {
           auto f = KvDbFaceRecord::createInstance();
           for (int c = 0; c < 4; ++c)
             f->putVertexAt(c, corners[c]);
           m->appendFaceRecord(f.get());
         }
         return KvSmartPtr<KvDbEntity>(m.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = static_cast<const KvDbPolyFaceMesh&>(a);
         const auto& y = static_cast<const KvDbPolyFaceMesh&>(b);
         // Bit 64 marks every POLYLINE record of a polyface mesh in DXF.
         EXPECT_EQ(x.fetchFlags() & ~64, y.fetchFlags() & ~64);
         EXPECT_EQ(x.fetchNumVertices(), y.fetchNumVertices());
         EXPECT_EQ(x.fetchNumFaces(), y.fetchNumFaces());
         kvTestExpectSame3dVertices(kvTestVerticesOf(x.vertexIterator()),
                                    kvTestVerticesOf(y.vertexIterator()));
       }},
  };
  return kinds;
}

#endif  // KV_DB_POLYLINE_ROUND_TRIP_KINDS_H
