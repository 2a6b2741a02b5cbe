#ifndef KV_MD_BODY_JSON_TEST_SUPPORT_H
#define KV_MD_BODY_JSON_TEST_SUPPORT_H

// What the tests of bodies in replay documents share: a body written into a fresh document and
// read back, and a comparison of two bodies element by element, kind by kind and index by
// index, with geometry compared by evaluation and its sharing compared as a correspondence.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "KvFakeSystemServices.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeSurface.h"
#include "KvJsonData.h"
#include "KvMdAttrib.h"
#include "KvMdBodyStorage.h"
#include "KvMdBrepModelerModule.h"
#include "KvMdDeserializer.h"
#include "KvMdSerializer.h"
#include "KvMdTopology.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvmdbodyjsontest {

// The runtime with the modeller's attribute classes, for one test.
class BodyJsonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    kvmdLoadBrepModelerModule();
  }
  void TearDown() override {
    kvmdUnloadBrepModelerModule();
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
  }

  KvFakeSystemServices services_;
};

// The body as the property "body" of the document's root, links completed.
inline void writeBodyInto(KvJsonData::JFile& file, const KvMdBody& body) {
  KvJsonData::Writer writer(file);
  KvMdSerializer(writer).writeBody("body", body);
  writer.finishWriting();
}

// The property "body" of the node read back, links completed.
inline std::unique_ptr<KvMdBody> readBodyFrom(KvJsonData::JNode* root) {
  KvJsonData::Reader reader(root);
  std::unique_ptr<KvMdBody> body = KvMdDeserializer::readBody(reader, "body");
  reader.finishReading();
  return body;
}

inline std::unique_ptr<KvMdBody> roundTrip(const KvMdBody& body) {
  KvJsonData::JFile file;
  writeBodyInto(file, body);
  return readBodyFrom(file.root());
}

inline int32_t numberOf(const KvMdTopology* element) { return element ? element->index : -1; }

template <class T>
std::vector<int32_t> numbersOf(const KvArray<T*>& list) {
  std::vector<int32_t> out;
  for (const T* element : list)
    out.push_back(numberOf(element));
  return out;
}

inline void expectSameInterval(const KvGeParamInterval& a, const KvGeParamInterval& b,
                               const std::string& where) {
  EXPECT_EQ(a.boundedBelow, b.boundedBelow) << where;
  EXPECT_EQ(a.boundedAbove, b.boundedAbove) << where;
  if (a.boundedBelow && b.boundedBelow) EXPECT_EQ(a.lowerBound, b.lowerBound) << where;
  if (a.boundedAbove && b.boundedAbove) EXPECT_EQ(a.upperBound, b.upperBound) << where;
}

// Sample parameters of an interval: its bounded ends and points between, or about zero.
inline std::vector<double> samplesOf(const KvGeParamInterval& range) {
  const double lo = range.boundedBelow ? range.lowerBound : -1.0;
  const double hi = range.boundedAbove ? range.upperBound : lo + 2.0;
  return {lo, lo + 0.3 * (hi - lo), lo + 0.7 * (hi - lo), hi};
}

constexpr double kSameGeometry = 1e-12;

// Every geometry object of the first body corresponds to one of the second and the other way
// round: an object shared in one is shared in the other.
class GeometryCorrespondence {
 public:
  void expectPair(const void* a, const void* b, const std::string& where) {
    EXPECT_EQ(a == nullptr, b == nullptr) << where;
    if (!a || !b) return;
    auto [ab, newA] = forward_.emplace(a, b);
    auto [ba, newB] = backward_.emplace(b, a);
    EXPECT_EQ(ab->second, b) << where << ": shared differently";
    EXPECT_EQ(ba->second, a) << where << ": shared differently";
  }

  void expectSameCurve(const KvGeCurve3d* a, const KvGeCurve3d* b, const KvGeParamInterval& over,
                       const std::string& where) {
    expectPair(a, b, where);
    if (!a || !b) return;
    for (double t : samplesOf(over))
      EXPECT_LE(a->evalPoint(t).distanceTo(b->evalPoint(t)), kSameGeometry) << where << " at " << t;
  }
  void expectSameCurve(const KvGeCurve2d* a, const KvGeCurve2d* b, const KvGeParamInterval& over,
                       const std::string& where) {
    expectPair(a, b, where);
    if (!a || !b) return;
    for (double t : samplesOf(over))
      EXPECT_LE(a->evalPoint(t).distanceTo(b->evalPoint(t)), kSameGeometry) << where << " at " << t;
  }
  void expectSameSurface(const KvGeSurface* a, const KvGeSurface* b, const std::string& where) {
    expectPair(a, b, where);
    if (!a || !b) return;
    for (double u : {-0.5, 0.25, 1.5})
      for (double v : {-1.0, 0.5, 2.0}) {
        const KvGePoint2d uv(u, v);
        EXPECT_LE(a->evalPoint(uv).distanceTo(b->evalPoint(uv)), kSameGeometry)
            << where << " at " << u << "," << v;
      }
    EXPECT_EQ(a->isNormalFlipped(), b->isNormalFlipped()) << where;
  }

 private:
  std::map<const void*, const void*> forward_;
  std::map<const void*, const void*> backward_;
};

inline std::vector<std::string> attribClassesOf(const KvMdTopology& element) {
  std::vector<std::string> names;
  for (const KvMdAttribPtr& a : element.attribs)
    names.push_back(KvMdAttrib::className(a.get()).toAnsi());
  return names;
}

// Field by field; the second body is compared against the first through numbers, never
// pointers, except for geometry, which must correspond one to one.
inline void expectSameBody(const KvMdBody& a, const KvMdBody& b) {
  const KvMdBodyStorage& s = *a.storage;
  const KvMdBodyStorage& t = *b.storage;
  ASSERT_EQ(s.vertices.length(), t.vertices.length());
  ASSERT_EQ(s.edges.length(), t.edges.length());
  ASSERT_EQ(s.coedges.length(), t.coedges.length());
  ASSERT_EQ(s.loops.length(), t.loops.length());
  ASSERT_EQ(s.faces.length(), t.faces.length());
  ASSERT_EQ(s.shells.length(), t.shells.length());
  ASSERT_EQ(s.complexes.length(), t.complexes.length());
  EXPECT_EQ(a.bodyTypeCache, b.bodyTypeCache);
  EXPECT_EQ(numbersOf(a.complexes), numbersOf(b.complexes));
  EXPECT_EQ(attribClassesOf(a), attribClassesOf(b)) << "body";
  GeometryCorrespondence geometry;

  for (int32_t i = 0; i < s.vertices.length(); ++i) {
    const KvMdVertex& x = *s.vertices[i];
    const KvMdVertex& y = *t.vertices[i];
    const std::string where = "V" + std::to_string(i);
    EXPECT_EQ(x.id, y.id) << where;
    EXPECT_EQ(x.point.distanceTo(y.point), 0.0) << where;
    EXPECT_EQ(x.tolerance, y.tolerance) << where;
    EXPECT_EQ(numbersOf(x.incidentEdges), numbersOf(y.incidentEdges)) << where;
    EXPECT_EQ(numberOf(x.shell), numberOf(y.shell)) << where;
    EXPECT_EQ(attribClassesOf(x), attribClassesOf(y)) << where;
  }
  for (int32_t i = 0; i < s.edges.length(); ++i) {
    const KvMdEdge& x = *s.edges[i];
    const KvMdEdge& y = *t.edges[i];
    const std::string where = "E" + std::to_string(i);
    EXPECT_EQ(x.id, y.id) << where;
    EXPECT_EQ(x.reversed, y.reversed) << where;
    expectSameInterval(x.domain, y.domain, where);
    EXPECT_EQ(numberOf(x.start), numberOf(y.start)) << where;
    EXPECT_EQ(numberOf(x.end), numberOf(y.end)) << where;
    EXPECT_EQ(numberOf(x.shell), numberOf(y.shell)) << where;
    ASSERT_EQ(x.copairs.length(), y.copairs.length()) << where;
    for (int32_t k = 0; k < x.copairs.length(); ++k)
      for (int32_t side = 0; side < 2; ++side)
        EXPECT_EQ(numberOf(x.copairs[k][side]), numberOf(y.copairs[k][side]))
            << where << " copair " << k << " side " << side;
    geometry.expectSameCurve(x.curve3d, y.curve3d, x.domain, where);
    KvGeEdgeCurve* cx = nullptr;
    KvGeEdgeCurve* cy = nullptr;
    const bool hasX = x.getEdgeCurve(cx);
    EXPECT_EQ(hasX, y.getEdgeCurve(cy)) << where;
    EXPECT_EQ(cx == nullptr, cy == nullptr) << where;
    if (cx && cy) {
      const KvGeEdgeCurveData& rx = *cx->data();
      const KvGeEdgeCurveData& ry = *cy->data();
      EXPECT_EQ(cx->mode(), cy->mode()) << where;
      EXPECT_EQ(rx.type, ry.type) << where;
      EXPECT_EQ(rx.flags, ry.flags) << where;
      EXPECT_EQ(rx.tolerance, ry.tolerance) << where;
      EXPECT_EQ(rx.lower, ry.lower) << where;
      EXPECT_EQ(rx.upper, ry.upper) << where;
      geometry.expectSameCurve(rx.curve3d, ry.curve3d, x.domain, where + " edge curve");
      for (int32_t side = 0; side < 2; ++side) {
        geometry.expectSameSurface(rx.links[side].surface, ry.links[side].surface,
                                   where + " edge curve surface");
        geometry.expectPair(rx.links[side].uvCurve, ry.links[side].uvCurve,
                            where + " edge curve uv");
        EXPECT_EQ(rx.links[side].reversed, ry.links[side].reversed) << where;
      }
    }
    EXPECT_EQ(attribClassesOf(x), attribClassesOf(y)) << where;
  }
  for (int32_t i = 0; i < s.coedges.length(); ++i) {
    const KvMdCoedge& x = *s.coedges[i];
    const KvMdCoedge& y = *t.coedges[i];
    const std::string where = "C" + std::to_string(i);
    EXPECT_EQ(x.id, y.id) << where;
    EXPECT_EQ(x.reversed, y.reversed) << where;
    expectSameInterval(x.domain, y.domain, where);
    EXPECT_EQ(numberOf(x.edge), numberOf(y.edge)) << where;
    EXPECT_EQ(numberOf(x.loop), numberOf(y.loop)) << where;
    EXPECT_EQ(x.copairIndex(), y.copairIndex()) << where;
    EXPECT_EQ(x.isSecondInCopair(), y.isSecondInCopair()) << where;
    geometry.expectSameCurve(x.curve2d, y.curve2d, x.domain, where);
    EXPECT_EQ(attribClassesOf(x), attribClassesOf(y)) << where;
  }
  for (int32_t i = 0; i < s.loops.length(); ++i) {
    const std::string where = "L" + std::to_string(i);
    EXPECT_EQ(numbersOf(s.loops[i]->coedges), numbersOf(t.loops[i]->coedges)) << where;
    EXPECT_EQ(numberOf(s.loops[i]->face), numberOf(t.loops[i]->face)) << where;
    EXPECT_EQ(attribClassesOf(*s.loops[i]), attribClassesOf(*t.loops[i])) << where;
  }
  for (int32_t i = 0; i < s.faces.length(); ++i) {
    const KvMdFace& x = *s.faces[i];
    const KvMdFace& y = *t.faces[i];
    const std::string where = "F" + std::to_string(i);
    EXPECT_EQ(x.reversed, y.reversed) << where;
    EXPECT_EQ(x.seamless, y.seamless) << where;
    EXPECT_EQ(numbersOf(x.loops), numbersOf(y.loops)) << where;
    EXPECT_EQ(numberOf(x.shell), numberOf(y.shell)) << where;
    geometry.expectSameSurface(x.surface, y.surface, where);
    EXPECT_EQ(attribClassesOf(x), attribClassesOf(y)) << where;
  }
  for (int32_t i = 0; i < s.shells.length(); ++i) {
    const KvMdShell& x = *s.shells[i];
    const KvMdShell& y = *t.shells[i];
    const std::string where = "S" + std::to_string(i);
    EXPECT_EQ(numbersOf(x.faces), numbersOf(y.faces)) << where;
    EXPECT_EQ(numbersOf(x.freeEdges), numbersOf(y.freeEdges)) << where;
    EXPECT_EQ(numbersOf(x.freeVertices), numbersOf(y.freeVertices)) << where;
    EXPECT_EQ(numberOf(x.complex), numberOf(y.complex)) << where;
  }
  for (int32_t i = 0; i < s.complexes.length(); ++i) {
    EXPECT_EQ(numbersOf(s.complexes[i]->shells), numbersOf(t.complexes[i]->shells));
    EXPECT_EQ(s.complexes[i]->ownerBody == &a, t.complexes[i]->ownerBody == &b);
  }
}

}  // namespace kvmdbodyjsontest

#endif  // KV_MD_BODY_JSON_TEST_SUPPORT_H
