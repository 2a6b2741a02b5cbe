// Sample profile entities of every kind a surface embeds, sample creation parameters off their
// defaults, and field-by-field comparisons of the surfaces that keep them, for the surface
// tests of the entities and of whole files.
#ifndef KV_DB_PROFILE_SURFACE_TEST_DATA_H
#define KV_DB_PROFILE_SURFACE_TEST_DATA_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "KvDbArc.h"
#include "KvDbCircle.h"
#include "KvDbEllipse.h"
#include "KvDbExtrudedSurface.h"
#include "KvDbHelix.h"
#include "KvDbLine.h"
#include "KvDbLoftedSurface.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerTestData.h"
#include "KvDbPoint.h"
#include "KvDbPolyline.h"
#include "KvDbRegion.h"
#include "KvDbRevolvedSurface.h"
#include "KvDbSpline.h"
#include "KvDbSurface.h"
#include "KvDbSurfaceProfile.h"
#include "KvDbSweptSurface.h"

namespace kvprofilesurfaces {

inline KvDbEntityPtr arcProfile() {
  const KvSmartPtr<KvDbArc> a = KvDbArc::createInstance();
  a->putCenter(KvGePoint3d(1.5, -2.25, 3));
  a->putRadius(4.75);
  a->putNormal(KvGeVector3d(0, 0.6, 0.8));
  a->putStartAngle(0.3);
  a->putEndAngle(2.9);
  return KvDbEntityPtr(a.get());
}

inline KvDbEntityPtr circleProfile() {
  const KvSmartPtr<KvDbCircle> c = KvDbCircle::createInstance();
  c->putCenter(KvGePoint3d(-7, 8, 0.5));
  c->putRadius(0.125);
  c->putNormal(KvGeVector3d(1, 0, 0));
  return KvDbEntityPtr(c.get());
}

inline KvDbEntityPtr lineProfile() {
  const KvSmartPtr<KvDbLine> l = KvDbLine::createInstance();
  l->putStartPoint(KvGePoint3d(1, 2, 3));
  l->putEndPoint(KvGePoint3d(-4, 5.5, 1e6));
  l->putNormal(KvGeVector3d(0, 1, 0));
  return KvDbEntityPtr(l.get());
}

inline KvDbEntityPtr pointProfile() {
  const KvSmartPtr<KvDbPoint> p = KvDbPoint::createInstance();
  p->putPosition(KvGePoint3d(0.1, 0.2, -0.3));
  return KvDbEntityPtr(p.get());
}

inline KvDbEntityPtr ellipseProfile() {
  const KvSmartPtr<KvDbEllipse> e = KvDbEllipse::createInstance();
  e->putEllipse(KvGePoint3d(2, 3, 4), KvGeVector3d(0, 0, 1), KvGeVector3d(3, 4, 0), 0.4, 0.5, 4.0);
  return KvDbEntityPtr(e.get());
}

inline KvDbEntityPtr splineProfile() {
  const KvSmartPtr<KvDbSpline> s = KvDbSpline::createInstance();
  KvArray<KvGePoint3d> points;
  points.append(KvGePoint3d(0, 0, 0));
  points.append(KvGePoint3d(1, 2, 0));
  points.append(KvGePoint3d(3, 2, 1));
  points.append(KvGePoint3d(4, 0, 2));
  KvArray<double> knots;
  for (const double k : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0}) knots.append(k);
  KvArray<double> weights;
  for (const double w : {1.0, 0.5, 2.0, 1.0}) weights.append(w);
  s->setNurbsData(3, true, false, false, points, knots, weights, 1e-10, 1e-9);
  return KvDbEntityPtr(s.get());
}

// Long enough for its curve bytes to need two DXF chunks.
inline KvDbEntityPtr longSplineProfile() {
  const KvSmartPtr<KvDbSpline> s = KvDbSpline::createInstance();
  KvArray<KvGePoint3d> points;
  KvArray<double> knots;
  for (int i = 0; i < 12; ++i) points.append(KvGePoint3d(i * 1.1, (i % 3) * 0.7, i * 0.3));
  for (int i = 0; i < 16; ++i) knots.append(i < 4 ? 0.0 : (i >= 12 ? 9.0 : double(i - 3)));
  s->setNurbsData(3, false, false, false, points, knots, KvArray<double>(), 1e-10, 1e-9);
  return KvDbEntityPtr(s.get());
}

inline KvDbEntityPtr polylineProfile() {
  const KvSmartPtr<KvDbPolyline> p = KvDbPolyline::createInstance();
  p->insertVertex(0, KvGePoint2d(0, 0), 0.5);
  p->insertVertex(1, KvGePoint2d(4, 1), 0.0);
  p->insertVertex(2, KvGePoint2d(3, 6), -1.0);
  p->putClosed(true);
  p->putElevation(2.5);
  return KvDbEntityPtr(p.get());
}

inline KvDbEntityPtr helixProfile() {
  const KvSmartPtr<KvDbHelix> h = KvDbHelix::createInstance();
  h->setAxisPoint(KvGePoint3d(1, 1, 0));
  h->setStartPoint(KvGePoint3d(4, 1, 0));
  h->setRadius(3);
  h->setTurns(2.5);
  h->setTurnHeight(1.25);
  return KvDbEntityPtr(h.get());
}

inline KvDbEntityPtr regionProfile() {
  const KvSmartPtr<KvDbRegion> r = KvDbRegion::createInstance();
  kvdbSetModelerData(*r, kvSampleSat(700, 4));
  return KvDbEntityPtr(r.get());
}

inline KvDbEntityPtr planeSurfaceProfile() {
  const KvSmartPtr<KvDbPlaneSurface> p = KvDbPlaneSurface::createInstance();
  kvdbSetModelerData(*p, kvSampleSat(700, 6));
  return KvDbEntityPtr(p.get());
}

// Two profiles are the same when they are of one kind and hold the same values: curve bytes
// written again from the one read back equal those of the original (every value goes into
// them), and solid-model profiles hold the same data.
inline void expectSameProfile(const KvDbEntity* expected, const KvDbEntity* actual) {
  ASSERT_EQ(expected == nullptr, actual == nullptr);
  if (!expected) return;
  const int32_t code = kvdbProfileTypeCode(expected);
  ASSERT_EQ(kvdbProfileTypeCode(actual), code);
  ASSERT_EQ(actual->dynamicClass(), expected->dynamicClass());
  if (code == 37 || code == 38 || code == 39 || code == 502) {
    EXPECT_EQ(kvdbModelerDataOf(*actual), kvdbModelerDataOf(*expected));
    return;
  }
  if (code == 35) {
    // The ellipse keeps parameters and files angles: compared within rounding.
    const auto e = KvDbEllipse::query(expected), a = KvDbEllipse::query(actual);
    EXPECT_TRUE(a->fetchCenter().isEqualTo(e->fetchCenter()));
    EXPECT_TRUE(a->fetchMajorAxis().equalsComponentwise(e->fetchMajorAxis(), 1e-12));
    EXPECT_TRUE(a->fetchNormal().equalsComponentwise(e->fetchNormal(), 1e-12));
    EXPECT_DOUBLE_EQ(a->fetchRadiusRatio(), e->fetchRadiusRatio());
    EXPECT_NEAR(a->fetchStartAngle(), e->fetchStartAngle(), 1e-12);
    EXPECT_NEAR(a->fetchEndAngle(), e->fetchEndAngle(), 1e-12);
    return;
  }
  KvArray<uint8_t> a, b;
  kvdbWriteProfileBytes(*expected, code, a, KvDb::kDwgAC1032);
  kvdbWriteProfileBytes(*actual, code, b, KvDb::kDwgAC1032);
  EXPECT_TRUE(a.length() > 0);
  EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.end()), std::vector<uint8_t>(b.begin(), b.end()));
}

inline bool sameVector(const KvGeVector3d& a, const KvGeVector3d& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

inline void expectSameMatrix(const KvGeMatrix3d& a, const KvGeMatrix3d& b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_DOUBLE_EQ(a.entry[r][c], b.entry[r][c]) << r << "," << c;
}

inline KvGeMatrix3d sampleMatrix(double seed) {
  KvGeMatrix3d m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.entry[r][c] = seed + r * 4 + c * 0.5;
  return m;
}

inline KvDbSweepOptions sampleSweepOptions() {
  KvDbSweepOptions o;
  o.setDraftAngle(0.25);
  o.setStartDraftDist(1.5);
  o.setEndDraftDist(2.5);
  o.setTwistAngle(0.75);
  o.setScaleFactor(3.0);
  o.setAlignAngle(0.125);
  o.setAlign(KvDbSweepOptions::kTranslatePathToSweepEntity);
  o.setMiterOption(2);
  o.setTwistRefVec(KvGeVector3d(0, 1, 0));
  o.setFlag(290, true);
  o.setFlag(292, false);
  o.setFlag(293, true);
  o.setFlag(294, true);
  o.putSweepEntityTransform(sampleMatrix(1));
  o.putPathEntityTransform(sampleMatrix(-3));
  return o;
}

inline void expectSameSweepOptions(const KvDbSweepOptions& a, const KvDbSweepOptions& b) {
  EXPECT_EQ(a.draftAngle(), b.draftAngle());
  EXPECT_EQ(a.startDraftDist(), b.startDraftDist());
  EXPECT_EQ(a.endDraftDist(), b.endDraftDist());
  EXPECT_EQ(a.twistAngle(), b.twistAngle());
  EXPECT_EQ(a.scaleFactor(), b.scaleFactor());
  EXPECT_EQ(a.alignAngle(), b.alignAngle());
  EXPECT_EQ(a.align(), b.align());
  EXPECT_EQ(a.miterOption(), b.miterOption());
  EXPECT_TRUE(sameVector(a.twistRefVec(), b.twistRefVec()));
  for (const int code : {290, 292, 293, 294}) EXPECT_EQ(a.flag(code), b.flag(code)) << code;
  KvGeMatrix3d ma, mb;
  EXPECT_EQ(a.sweepEntityTransform(ma), b.sweepEntityTransform(mb));
  expectSameMatrix(ma, mb);
  EXPECT_EQ(a.pathEntityTransform(ma), b.pathEntityTransform(mb));
  expectSameMatrix(ma, mb);
}

inline KvDbLoftOptions sampleLoftOptions() {
  KvDbLoftOptions o;
  o.normalKind = 3;
  o.startDraftAngle = 0.5;
  o.endDraftAngle = 1.25;
  o.startDraftMagnitude = 2;
  o.endDraftMagnitude = 7;
  o.arcLengthParam = true;
  o.noTwist = false;
  o.alignDirection = false;
  o.simplify = false;
  o.closed = true;
  o.ruled = true;
  o.virtualGuide = false;
  return o;
}

inline KvDbRevolvedSurfaceData sampleRevolvedData() {
  KvDbRevolvedSurfaceData d;
  d.settings.setDraftAngle(0.2);
  d.settings.setTwistAngle(0.4);
  d.settings.setCloseToAxis(true);
  d.axisPoint = KvGePoint3d(1, 2, 3);
  d.axisDirection = KvGeVector3d(0, 0, 2);
  d.revolveAngle = 4.5;
  d.startAngle = 0.75;
  d.transform = sampleMatrix(5);
  d.startDraftDistance = 1.125;
  d.endDraftDistance = 2.25;
  d.solid = true;
  return d;
}

inline void expectSameRevolvedData(const KvDbRevolvedSurfaceData& a,
                                   const KvDbRevolvedSurfaceData& b) {
  EXPECT_TRUE(a.settings.options() == b.settings.options());
  EXPECT_TRUE(a.axisPoint == b.axisPoint);
  EXPECT_TRUE(sameVector(a.axisDirection, b.axisDirection));
  EXPECT_EQ(a.revolveAngle, b.revolveAngle);
  EXPECT_EQ(a.startAngle, b.startAngle);
  expectSameMatrix(a.transform, b.transform);
  EXPECT_EQ(a.startDraftDistance, b.startDraftDistance);
  EXPECT_EQ(a.endDraftDistance, b.endDraftDistance);
  EXPECT_EQ(a.solid, b.solid);
}

inline KvArray<KvDbEntityPtr> entities(std::initializer_list<KvDbEntityPtr> list) {
  KvArray<KvDbEntityPtr> out;
  for (const KvDbEntityPtr& e : list) out.append(e);
  return out;
}

// One surface of each kind with the data given, the profiles given and every other value off
// its default.
inline KvSmartPtr<KvDbSurface> makeExtruded(const KvDbEntityPtr& profile,
                                            const std::vector<uint8_t>& data) {
  const KvSmartPtr<KvDbExtrudedSurface> s = KvDbExtrudedSurface::createInstance();
  EXPECT_EQ(s->createFromProfile(profile.get(), KvGeVector3d(0, 0, 5), sampleSweepOptions(), &data),
            eOk);
  s->putTransform(sampleMatrix(2));
  return KvSmartPtr<KvDbSurface>(s.get());
}

inline KvSmartPtr<KvDbSurface> makeRevolved(const KvDbEntityPtr& profile,
                                            const std::vector<uint8_t>& data) {
  const KvSmartPtr<KvDbRevolvedSurface> s = KvDbRevolvedSurface::createInstance();
  kvdbSetModelerData(*s, data);
  s->putProfile(profile.get());
  s->putRevolvedData(sampleRevolvedData());
  return KvSmartPtr<KvDbSurface>(s.get());
}

inline KvSmartPtr<KvDbSurface> makeSwept(const KvDbEntityPtr& profile, const KvDbEntityPtr& path,
                                         const std::vector<uint8_t>& data) {
  const KvSmartPtr<KvDbSweptSurface> s = KvDbSweptSurface::createInstance();
  EXPECT_EQ(s->createSweptSurface(profile.get(), path.get(), sampleSweepOptions(), &data), eOk);
  s->putTransforms(sampleMatrix(7), sampleMatrix(-1));
  return KvSmartPtr<KvDbSurface>(s.get());
}

inline KvSmartPtr<KvDbSurface> makeLofted(const KvArray<KvDbEntityPtr>& sections,
                                          const KvArray<KvDbEntityPtr>& guides,
                                          const KvDbEntityPtr& path,
                                          const std::vector<uint8_t>& data) {
  const KvSmartPtr<KvDbLoftedSurface> s = KvDbLoftedSurface::createInstance();
  EXPECT_EQ(s->createLoftedSurface(sections, guides, path.get(), sampleLoftOptions(), &data), eOk);
  s->putTransform(sampleMatrix(9));
  s->putSolid(true);
  return KvSmartPtr<KvDbSurface>(s.get());
}

// The values of two surfaces of one kind, field by field.
inline void expectSameSurface(const KvDbObject* expectedObject, const KvDbObject* actualObject) {
  ASSERT_EQ(actualObject->dynamicClass(), expectedObject->dynamicClass());
  const KvSmartPtr<KvDbSurface> es = KvDbSurface::query(expectedObject);
  const KvSmartPtr<KvDbSurface> as = KvDbSurface::query(actualObject);
  EXPECT_EQ(kvdbModelerDataOf(*as), kvdbModelerDataOf(*es));
  if (const auto e = KvDbExtrudedSurface::query(expectedObject)) {
    const auto a = KvDbExtrudedSurface::query(actualObject);
    expectSameProfile(e->fetchProfile().get(), a->fetchProfile().get());
    EXPECT_TRUE(sameVector(e->fetchSweepVector(), a->fetchSweepVector()));
    expectSameMatrix(e->fetchTransform(), a->fetchTransform());
    expectSameSweepOptions(e->fetchSweepOptions(), a->fetchSweepOptions());
  } else if (const auto e = KvDbRevolvedSurface::query(expectedObject)) {
    const auto a = KvDbRevolvedSurface::query(actualObject);
    expectSameProfile(e->fetchProfile().get(), a->fetchProfile().get());
    expectSameRevolvedData(e->fetchRevolvedData(), a->fetchRevolvedData());
  } else if (const auto e = KvDbSweptSurface::query(expectedObject)) {
    const auto a = KvDbSweptSurface::query(actualObject);
    expectSameProfile(e->fetchProfile().get(), a->fetchProfile().get());
    expectSameProfile(e->fetchPath().get(), a->fetchPath().get());
    expectSameMatrix(e->fetchProfileTransform(), a->fetchProfileTransform());
    expectSameMatrix(e->fetchPathTransform(), a->fetchPathTransform());
    expectSameSweepOptions(e->fetchSweepOptions(), a->fetchSweepOptions());
  } else if (const auto e = KvDbLoftedSurface::query(expectedObject)) {
    const auto a = KvDbLoftedSurface::query(actualObject);
    const KvArray<KvDbEntityPtr> es1 = e->fetchCrossSections(), as1 = a->fetchCrossSections();
    const KvArray<KvDbEntityPtr> eg = e->fetchGuides(), ag = a->fetchGuides();
    ASSERT_EQ(as1.length(), es1.length());
    ASSERT_EQ(ag.length(), eg.length());
    for (int32_t i = 0; i < es1.length(); ++i) expectSameProfile(es1[i].get(), as1[i].get());
    for (int32_t i = 0; i < eg.length(); ++i) expectSameProfile(eg[i].get(), ag[i].get());
    expectSameProfile(e->fetchPath().get(), a->fetchPath().get());
    expectSameMatrix(e->fetchTransform(), a->fetchTransform());
    EXPECT_EQ(e->fetchSolid(), a->fetchSolid());
    EXPECT_TRUE(e->fetchLoftOptions() == a->fetchLoftOptions());
  } else {
    ADD_FAILURE() << "not a surface kind of these tests";
  }
}

}  // namespace kvprofilesurfaces

#endif  // KV_DB_PROFILE_SURFACE_TEST_DATA_H
