// The requests a NURBS surface and a plane surface hand to their modeller: which modeller
// operation each reaches with which arguments, what each answers without a modeller, and which
// of them drop the cached wires and count a change.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbSurface.h"
#include "KvError.h"
#include "KvGeKnotSequence.h"
#include "KvGePlane.h"
#include "KvGePoint3d.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryOnDemand.h"

namespace kvdbsurfacerequeststest {

namespace {

using RequestLog = std::vector<std::string>;

// Pointer arguments are told apart by their slot.
int gSlots[8];
std::string slotOf(const void* p) {
  for (int i = 0; i < 8; ++i)
    if (p == &gSlots[i]) return "s" + std::to_string(i);
  return "?";
}
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Notes every NURBS request with its arguments and answers `answer`.
class NurbRequestRecorder : public KvModelerGeometry {
 public:
  RequestLog* log = nullptr;
  KvResult answer = eOk;

  KvResult note(const std::string& call) const {
    log->push_back(call);
    return answer;
  }

  KvResult getNurbSurfaceData(int32_t& degreeU, int32_t&, uint8_t&, int32_t&, int32_t&,
                              KvArray<KvGePoint3d>&, KvArray<double>&, KvGeKnotSequence&,
                              KvGeKnotSequence&) const override {
    degreeU = 3;
    return note("getNurbSurfaceData");
  }
  KvResult setNurbSurfaceData(int32_t degreeU, int32_t degreeV, uint8_t rational, int32_t countU,
                              int32_t countV, const KvArray<KvGePoint3d>& points,
                              const KvArray<double>& weights, const KvGeKnotSequence& knotsU,
                              const KvGeKnotSequence& knotsV) override {
    return note("setNurbSurfaceData " + std::to_string(degreeU) + " " + std::to_string(degreeV) +
                " " + std::to_string(rational) + " " + std::to_string(countU) + "x" +
                std::to_string(countV) + " " + std::to_string(points.length()) + " " +
                std::to_string(weights.length()) + " " + std::to_string(knotsU.length()) + " " +
                std::to_string(knotsV.length()));
  }
  KvResult numControlPointsInU(int32_t&) const override { return note("numControlPointsInU"); }
  KvResult numControlPointsInV(int32_t&) const override { return note("numControlPointsInV"); }
  KvResult numKnotsInU(int32_t&) const override { return note("numKnotsInU"); }
  KvResult numKnotsInV(int32_t&) const override { return note("numKnotsInV"); }
  KvResult getKnotsInU(KvGeKnotSequence&) const override { return note("getKnotsInU"); }
  KvResult getKnotsInV(KvGeKnotSequence&) const override { return note("getKnotsInV"); }
  KvResult degreeInU(int32_t&) const override { return note("degreeInU"); }
  KvResult degreeInV(int32_t&) const override { return note("degreeInV"); }
  KvResult isClosedInU(uint8_t&) const override { return note("isClosedInU"); }
  KvResult isClosedInV(uint8_t&) const override { return note("isClosedInV"); }
  KvResult isPeriodicInU(uint8_t&) const override { return note("isPeriodicInU"); }
  KvResult isPeriodicInV(uint8_t&) const override { return note("isPeriodicInV"); }
  KvResult periodInU(double&) const override { return note("periodInU"); }
  KvResult periodInV(double&) const override { return note("periodInV"); }
  KvResult unprovidedOperationAL(double a, double b, void* c, void* d, void* e) override {
    return note("AL " + number(a) + " " + number(b) + " " + slotOf(c) + slotOf(d) + slotOf(e));
  }
  KvResult unprovidedOperationAM(double a, double b, void* c, void* d, void* e, void* f, void* g,
                                 void* h) override {
    return note("AM " + number(a) + " " + number(b) + " " + slotOf(c) + slotOf(d) + slotOf(e) +
                slotOf(f) + slotOf(g) + slotOf(h));
  }
  KvResult unprovidedOperationAN(double a, double b, void* c, void* d, void* e) override {
    return note("AN " + number(a) + " " + number(b) + " " + slotOf(c) + slotOf(d) + slotOf(e));
  }
  KvResult unprovidedOperationAO(double a, double b, void* c) override {
    return note("AO " + number(a) + " " + number(b) + " " + slotOf(c));
  }
  KvResult isClosedInUVariant(uint8_t&) const override { return note("isClosedInUVariant"); }
  KvResult unprovidedOperationAP(void* a, void* b, void* c) override {
    return note("AP " + slotOf(a) + slotOf(b) + slotOf(c));
  }
  KvResult unprovidedOperationAQ(void* a, void* b) override {
    return note("AQ " + slotOf(a) + slotOf(b));
  }
  KvResult unprovidedOperationAR(double a, double b, void* c) override {
    return note("AR " + number(a) + " " + number(b) + " " + slotOf(c));
  }
  KvResult unprovidedOperationAS(void* a) override { return note("AS " + slotOf(a)); }
  KvResult unprovidedOperationAT(void* a) override { return note("AT " + slotOf(a)); }
  KvResult unprovidedOperationAU(double a, void* b) override {
    return note("AU " + number(a) + " " + slotOf(b));
  }
  KvResult unprovidedOperationAV(double a, void* b) override {
    return note("AV " + number(a) + " " + slotOf(b));
  }
  KvResult unprovidedOperationAW(double a, void* b) override {
    return note("AW " + number(a) + " " + slotOf(b));
  }
  KvResult unprovidedOperationAX(double a, void* b, void* c) override {
    return note("AX " + number(a) + " " + slotOf(b) + slotOf(c));
  }
  KvResult unprovidedOperationAY(double a, void* b, void* c) override {
    return note("AY " + number(a) + " " + slotOf(b) + slotOf(c));
  }
  KvResult unprovidedOperationAZ(void* a) override { return note("AZ " + slotOf(a)); }
  KvResult unprovidedOperationBA(void* a) override { return note("BA " + slotOf(a)); }
  KvResult unprovidedOperationBB(void* a, void* b, void* c, void* d, void* e) override {
    return note("BB " + slotOf(a) + slotOf(b) + slotOf(c) + slotOf(d) + slotOf(e));
  }
  KvResult unprovidedOperationBC(double a, double b, void* c, void* d, void* e) override {
    return note("BC " + number(a) + " " + number(b) + " " + slotOf(c) + slotOf(d) + slotOf(e));
  }
  KvResult unprovidedOperationBD(void* a, void* b, void* c) override {
    return note("BD " + slotOf(a) + slotOf(b) + slotOf(c));
  }
  KvResult getControlPoints(int32_t&, int32_t&, KvArray<KvGePoint3d>&) const override {
    return note("getControlPoints");
  }
  KvResult unprovidedOperationBE(void* a, void* b, void* c) override {
    return note("BE " + slotOf(a) + slotOf(b) + slotOf(c));
  }
  KvResult getControlPointAt(int32_t u, int32_t v, KvGePoint3d&, double&, uint8_t&) const override {
    return note("getControlPointAt " + std::to_string(u) + " " + std::to_string(v));
  }
  KvResult unprovidedOperationBF(void* a, void* b, void* c, double d) override {
    return note("BF " + slotOf(a) + slotOf(b) + slotOf(c) + " " + number(d));
  }
  KvResult getPlane(KvGePlane& plane) const override {
    plane = KvGePlane(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 1, 0));
    return note("getPlane");
  }
};

KvDbModelerGeometryImpl& surfaceImplOf(const KvDbEntity& entity) {
  auto* impl = dynamic_cast<KvDbModelerGeometryImpl*>(KvDbEntityImpl::of(&entity));
  if (!impl) throw KvError(eNotThatKindOfClass);
  return *impl;
}

void* s(int i) { return &gSlots[i]; }

struct NurbRequest {
  const char* call;  // as the modeller notes it
  bool edit;
  std::function<KvResult(KvDbNurbSurface&)> run;
};

// The forty requests in the modeller's order, each with arguments it must pass as they come.
std::vector<NurbRequest> nurbRequests() {
  static int32_t i32;
  static uint8_t u8;
  static double d;
  static KvGePoint3d point;
  static KvArray<KvGePoint3d> points;
  static KvArray<double> weights;
  static KvGeKnotSequence knots;
  return {
      {"getNurbSurfaceData", false,
       [](KvDbNurbSurface& n) {
         return n.getNurbSurfaceData(i32, i32, u8, i32, i32, points, weights, knots, knots);
       }},
      {"setNurbSurfaceData 3 2 1 4x3 12 12 8 6", true,
       [](KvDbNurbSurface& n) {
         KvArray<KvGePoint3d> p;
         KvArray<double> w;
         for (int k = 0; k < 12; ++k) {
           p.append(KvGePoint3d(k % 4, k / 4, 0));
           w.append(1.0);
         }
         const double u[8] = {0, 0, 0, 0, 1, 1, 1, 1};
         const double v[6] = {0, 0, 0, 1, 1, 1};
         return n.setNurbSurfaceData(3, 2, 1, 4, 3, p, w, KvGeKnotSequence(8, u, 1e-9),
                                     KvGeKnotSequence(6, v, 1e-9));
       }},
      {"numControlPointsInU", false, [](KvDbNurbSurface& n) { return n.numControlPointsInU(i32); }},
      {"numControlPointsInV", false, [](KvDbNurbSurface& n) { return n.numControlPointsInV(i32); }},
      {"numKnotsInU", false, [](KvDbNurbSurface& n) { return n.numKnotsInU(i32); }},
      {"numKnotsInV", false, [](KvDbNurbSurface& n) { return n.numKnotsInV(i32); }},
      {"getKnotsInU", false, [](KvDbNurbSurface& n) { return n.getKnotsInU(knots); }},
      {"getKnotsInV", false, [](KvDbNurbSurface& n) { return n.getKnotsInV(knots); }},
      {"degreeInU", false, [](KvDbNurbSurface& n) { return n.degreeInU(i32); }},
      {"degreeInV", false, [](KvDbNurbSurface& n) { return n.degreeInV(i32); }},
      {"isClosedInU", false, [](KvDbNurbSurface& n) { return n.isClosedInU(u8); }},
      {"isClosedInV", false, [](KvDbNurbSurface& n) { return n.isClosedInV(u8); }},
      {"isPeriodicInU", false, [](KvDbNurbSurface& n) { return n.isPeriodicInU(u8); }},
      {"isPeriodicInV", false, [](KvDbNurbSurface& n) { return n.isPeriodicInV(u8); }},
      {"periodInU", false, [](KvDbNurbSurface& n) { return n.periodInU(d); }},
      {"periodInV", false, [](KvDbNurbSurface& n) { return n.periodInV(d); }},
      {"AL 0.5 1.5 s0s1s2", false,
       [](KvDbNurbSurface& n) { return n.unprovidedOperationAL(0.5, 1.5, s(0), s(1), s(2)); }},
      {"AM 2 3 s7s6s5s4s3s2", false,
       [](KvDbNurbSurface& n) {
         return n.unprovidedOperationAM(2, 3, s(7), s(6), s(5), s(4), s(3), s(2));
       }},
      {"AN -1 0.25 s3s4s5", false,
       [](KvDbNurbSurface& n) { return n.unprovidedOperationAN(-1, 0.25, s(3), s(4), s(5)); }},
      {"AO 4 5 s6", false, [](KvDbNurbSurface& n) { return n.unprovidedOperationAO(4, 5, s(6)); }},
      {"isClosedInUVariant", false, [](KvDbNurbSurface& n) { return n.isClosedInUVariant(u8); }},
      {"AP s1s2s3", false,
       [](KvDbNurbSurface& n) { return n.unprovidedOperationAP(s(1), s(2), s(3)); }},
      {"AQ s4s0", false, [](KvDbNurbSurface& n) { return n.unprovidedOperationAQ(s(4), s(0)); }},
      {"AR 6 7 s5", false, [](KvDbNurbSurface& n) { return n.unprovidedOperationAR(6, 7, s(5)); }},
      {"AS s2", false, [](KvDbNurbSurface& n) { return n.unprovidedOperationAS(s(2)); }},
      {"AT s3", false, [](KvDbNurbSurface& n) { return n.unprovidedOperationAT(s(3)); }},
      {"AU 8 s4", false, [](KvDbNurbSurface& n) { return n.unprovidedOperationAU(8, s(4)); }},
      {"AV 9 s5", false, [](KvDbNurbSurface& n) { return n.unprovidedOperationAV(9, s(5)); }},
      {"AW 10 s6", true, [](KvDbNurbSurface& n) { return n.unprovidedOperationAW(10, s(6)); }},
      {"AX 11 s7s0", true,
       [](KvDbNurbSurface& n) { return n.unprovidedOperationAX(11, s(7), s(0)); }},
      {"AY 12 s1s2", true,
       [](KvDbNurbSurface& n) { return n.unprovidedOperationAY(12, s(1), s(2)); }},
      {"AZ s3", true, [](KvDbNurbSurface& n) { return n.unprovidedOperationAZ(s(3)); }},
      {"BA s4", true, [](KvDbNurbSurface& n) { return n.unprovidedOperationBA(s(4)); }},
      {"BB s5s6s7s0s1", true,
       [](KvDbNurbSurface& n) { return n.unprovidedOperationBB(s(5), s(6), s(7), s(0), s(1)); }},
      {"BC 13 14 s2s3s4", true,
       [](KvDbNurbSurface& n) { return n.unprovidedOperationBC(13, 14, s(2), s(3), s(4)); }},
      {"BD s5s6s7", false,
       [](KvDbNurbSurface& n) { return n.unprovidedOperationBD(s(5), s(6), s(7)); }},
      {"getControlPoints", false,
       [](KvDbNurbSurface& n) { return n.getControlPoints(i32, i32, points); }},
      {"BE s0s1s2", true,
       [](KvDbNurbSurface& n) { return n.unprovidedOperationBE(s(0), s(1), s(2)); }},
      {"getControlPointAt 2 5", false,
       [](KvDbNurbSurface& n) { return n.getControlPointAt(2, 5, point, d, u8); }},
      {"BF s3s4s5 15", true,
       [](KvDbNurbSurface& n) { return n.unprovidedOperationBF(s(3), s(4), s(5), 15); }},
  };
}

void cacheOneWire(KvDbModelerGeometryImpl& impl) {
  KvDbModelerGeometryImpl::Wire wire;
  wire.points = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)};
  impl.wires_.push_back(wire);
}

class SurfaceRequests : public KvDbEntitiesTest {
 protected:
  KvSmartPtr<NurbRequestRecorder> recorder(KvResult answer) {
    KvSmartPtr<NurbRequestRecorder> m(new KvRxObjectImpl<NurbRequestRecorder>(), kvAdopt);
    m->log = &log;
    m->answer = answer;
    return m;
  }
  RequestLog log;
};

}  // namespace

// Each request reaches the modeller operation of its row with its arguments and gives back the
// modeller's answer; edits drop the cached wires first and count only a success.
TEST_F(SurfaceRequests, NurbsRequestsReachTheModellerOperationOfTheirRow) {
  const std::vector<NurbRequest> requests = nurbRequests();
  ASSERT_EQ(requests.size(), 40u);
  for (const KvResult answer : {eOk, eInvalidInput}) {
    for (const NurbRequest& r : requests) {
      SCOPED_TRACE(std::string(r.call) + " answering " + std::to_string(int(answer)));
      const KvSmartPtr<KvDbNurbSurface> nurbs = KvDbNurbSurface::createInstance();
      KvDbModelerGeometryImpl& impl = surfaceImplOf(*nurbs);
      const KvSmartPtr<NurbRequestRecorder> m = recorder(answer);
      ASSERT_EQ(kvdbSetModelerGeometryOf(nurbs.get(), KvModelerGeometryPtr(m.get())), eOk);
      cacheOneWire(impl);
      const int32_t before = impl.modificationCount();
      log.clear();
      EXPECT_EQ(r.run(*nurbs), answer);
      EXPECT_EQ(log, RequestLog{r.call});
      EXPECT_EQ(impl.wires_.empty(), r.edit) << "only an edit drops what was drawn";
      EXPECT_EQ(impl.modificationCount() - before, r.edit && answer == eOk ? 1 : 0);
      EXPECT_EQ(impl.modeler_.get(), m.get()) << "the modeller stays the entity's";
    }
  }
}

// Without a modeller every request answers eGeneralModelingFailure and makes none, except the
// one that defines the whole surface: it gives the surface a modeller first, whose answer (none
// can build a body here) counts nothing.
TEST_F(SurfaceRequests, WithoutAModellerOnlyTheDefinitionMakesOne) {
  for (const NurbRequest& r : nurbRequests()) {
    SCOPED_TRACE(r.call);
    const KvSmartPtr<KvDbNurbSurface> nurbs = KvDbNurbSurface::createInstance();
    KvDbModelerGeometryImpl& impl = surfaceImplOf(*nurbs);
    const bool defines = std::string(r.call).starts_with("setNurbSurfaceData");
    EXPECT_EQ(r.run(*nurbs), defines ? eNotImplementedYet : eGeneralModelingFailure);
    EXPECT_EQ(bool(impl.modeler_), defines);
    if (defines) EXPECT_TRUE(dynamic_cast<KvModelerGeometryOnDemand*>(impl.modeler_.get()));
    EXPECT_EQ(impl.modificationCount(), 0);
  }
}

// Queries need the surface open for read, edits open for write.
TEST_F(SurfaceRequests, NurbsRequestsTakeTheAccessOfTheirKind) {
  KvDbObjectId id;
  {
    const KvSmartPtr<KvDbNurbSurface> nurbs = KvDbNurbSurface::createInstance();
    ASSERT_EQ(kvdbSetModelerGeometryOf(nurbs.get(), KvModelerGeometryPtr(recorder(eOk).get())),
              eOk);
    id = add(nurbs.get());
  }
  for (const NurbRequest& r : nurbRequests()) {
    SCOPED_TRACE(r.call);
    const KvSmartPtr<KvDbNurbSurface> read =
        KvDbNurbSurface::query(id.openOrThrow(KvDb::openForReading).get());
    ASSERT_TRUE(read);
    log.clear();
    if (r.edit) {
      try {
        r.run(*read);
        ADD_FAILURE() << "an edit on a surface open for read";
      } catch (const KvError& e) {
        EXPECT_EQ(e.resultCode(), eNotOpenForWrite);
      }
      EXPECT_TRUE(log.empty());
    } else {
      EXPECT_EQ(r.run(*read), eOk);
      EXPECT_EQ(log.size(), 1u);
    }
  }
}

// The plane of a plane surface comes from its modeller with planarity 1, which is set even when
// there is no modeller to ask.
TEST_F(SurfaceRequests, APlaneSurfaceAnswersItsPlaneWithPlanarityOne) {
  const KvSmartPtr<KvDbPlaneSurface> plane = KvDbPlaneSurface::createInstance();
  KvGePlane answered;
  int32_t planarity = -1;
  EXPECT_EQ(plane->fetchPlane(answered, planarity), eInvalidInput);
  EXPECT_EQ(planarity, 1);
  for (const KvResult answer : {eOk, eGeneralModelingFailure}) {
    SCOPED_TRACE(int(answer));
    ASSERT_EQ(kvdbSetModelerGeometryOf(plane.get(), KvModelerGeometryPtr(recorder(answer).get())),
              eOk);
    log.clear();
    planarity = 0;
    EXPECT_EQ(plane->fetchPlane(answered, planarity), answer);
    EXPECT_EQ(planarity, 1);
    EXPECT_EQ(log, RequestLog{"getPlane"});
    EXPECT_TRUE(answered.originPoint().isEqualTo(KvGePoint3d(1, 2, 3)));
    EXPECT_TRUE(answered.unitNormal().equalsComponentwise(KvGeVector3d(0, 1, 0), 1e-12));
  }
  // A plain surface knows no plane of its own.
  const KvSmartPtr<KvDbSurface> plain = KvDbSurface::createInstance();
  ASSERT_EQ(kvdbSetModelerGeometryOf(plain.get(), KvModelerGeometryPtr(recorder(eOk).get())), eOk);
  log.clear();
  planarity = -1;
  EXPECT_EQ(plain->fetchPlane(answered, planarity), eNotApplicable);
  EXPECT_TRUE(log.empty());
}

}  // namespace kvdbsurfacerequeststest
