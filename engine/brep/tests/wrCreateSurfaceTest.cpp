// The surface adapter of a face by the kind of its surface: the eight kinds with an adapter of
// their own, and the fallbacks for every other kind (in and out of the kind table's range),
// with and without the face's NURBS form and the view-dependent mode.
#include "wrCreateSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <numbers>
#include <typeinfo>
#include <vector>

#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvBrEntity.h"
#include "KvBrTraverser.h"
#include "KvGeExternalSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlaneImpl.h"
#include "KvIBrEntity.h"
#include "KvIGeExternalSurface.h"
#include "wrAnalyticSurfaces.h"
#include "wrDrawContext.h"
#include "wrIsolineRecorder.h"
#include "wrNurbSurface.h"

namespace wrcreatesurfacetest {

namespace {

constexpr double kFactoryPi = std::numbers::pi;

// A face that hands out copies of its surface and, when it has one, of its NURBS form.
class FactoryFace final : public KvIBrFace {
 public:
  bool fillNurbSurface(KvGeNurbSurface& target) const override {
    ++fills;
    if (!nurbs) return false;
    target = *nurbs;
    return true;
  }
  KvGeSurface* createSurface() const override {
    return surface ? kvgeCopySurface(*surface) : nullptr;
  }
  bool getSurfaceKind(KvGeEntityKind& kind) const override {
    if (!surface) return false;
    kind = KvGeEntityKind(surface->kind());
    return true;
  }
  bool isSameSenseAsSurface() const override { return true; }
  KvIBrShell* owningShell() const override { return nullptr; }
  KvIBrLoop* stepLoop(KvIBrLoop*, KvIBrLoop*& current) const override { return current = nullptr; }

  const KvGeSurface* surface = nullptr;
  const KvGeNurbSurface* nurbs = nullptr;
  mutable int fills = 0;
};

// A plane that reports a kind of the test's choosing.
class FactoryOddKindImpl : public KvGePlaneImpl {
 public:
  explicit FactoryOddKindImpl(int32_t kind) : kind_(kind) {}
  static void* operator new(size_t size) { return ::operator new(size); }
  static void operator delete(void* p) { ::operator delete(p); }
  // Still a surface (and a planar entity) to the kit, but not a plane.
  bool isOfKind(int32_t kind) const override {
    return kind == kind_ || (kind != kPlane && KvGePlaneImpl::isOfKind(kind));
  }
  int32_t kind() const override { return kind_; }
  KvGeEntity3dImpl* copy() const override { return new FactoryOddKindImpl(*this); }

 private:
  int32_t kind_;
};

std::unique_ptr<KvGeSurface> factoryOddKind(int32_t kind) {
  return std::unique_ptr<KvGeSurface>(kvgeWrapSurfaceImpl(new FactoryOddKindImpl(kind)));
}

KvGeNurbSurface factoryNurbs() {
  KvArray<KvGePoint3d> points;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      points.append(KvGePoint3d(i, j, i * j));
  const double knots[] = {0, 0, 1, 1};
  return KvGeNurbSurface(1, 1, 0, 0, 2, 2, points, KvArray<double>(),
                         KvGeKnotSequence(knots, 4, 1e-9), KvGeKnotSequence(knots, 4, 1e-9));
}

enum class FactoryAdapter {
  none,
  plane,
  sphere,
  cylinder,
  torus,
  cone,
  nurbs,
  ellipCone,
  ellipCylinder,
  unk,
  unkGe
};

FactoryAdapter factoryAdapterOf(const wrSurface* s) {
  if (!s) return FactoryAdapter::none;
  if (dynamic_cast<const wrUnkSurface*>(s)) return FactoryAdapter::unk;
  if (dynamic_cast<const wrUnkGeSurface*>(s)) return FactoryAdapter::unkGe;
  if (dynamic_cast<const wrNurbSurface*>(s)) return FactoryAdapter::nurbs;
  if (dynamic_cast<const wrPlane*>(s)) return FactoryAdapter::plane;
  if (dynamic_cast<const wrSphere*>(s)) return FactoryAdapter::sphere;
  if (dynamic_cast<const wrCylinder*>(s)) return FactoryAdapter::cylinder;
  if (dynamic_cast<const wrTorus*>(s)) return FactoryAdapter::torus;
  if (dynamic_cast<const wrCone*>(s)) return FactoryAdapter::cone;
  if (dynamic_cast<const wrEllipCone*>(s)) return FactoryAdapter::ellipCone;
  if (dynamic_cast<const wrEllipCylinder*>(s)) return FactoryAdapter::ellipCylinder;
  return FactoryAdapter::none;
}

// A trimmed surface of another system bounding the given surface: its base query hands out a
// copy of it, nothing, or raises.
class FactoryTrimmed final : public KvIGeExtBoundedSurface {
 public:
  enum class Base { copy, none, raises };
  FactoryTrimmed(const KvGeSurface* inner, Base base) : inner_(inner), base_(base) {}
  int32_t externalSurfaceKind() const override { return 0; }
  bool isPlane() const override { return false; }
  bool isSphere() const override { return false; }
  bool isCylinder() const override { return false; }
  bool isCone() const override { return false; }
  bool isEllipCylinder() const override { return false; }
  bool isEllipCone() const override { return false; }
  bool isTorus() const override { return false; }
  bool isNurbs() const override { return false; }
  bool isDefined() const override { return true; }
  bool isOwnerOfSurface() const override { return true; }
  void getEnvelope(KvGeParamInterval& u, KvGeParamInterval& v) const override {
    u = KvGeParamInterval(0.0, 1.0);
    v = KvGeParamInterval(0.0, 1.0);
  }
  bool isClosedInU(const KvGeTolerance&) const override { return false; }
  bool isClosedInV(const KvGeTolerance&) const override { return false; }
  KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t, KvArray<KvGeVector3d>&,
                        KvGeVector3d&) const override {
    return evalPoint(uv);
  }
  KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t, KvArray<KvGeVector3d>&) const override {
    return evalPoint(uv);
  }
  KvGePoint3d evalPoint(const KvGePoint2d& uv) const override { return KvGePoint3d(uv.x, uv.y, 0); }
  KvGePoint2d paramOf(const KvGePoint3d& p, const KvGeTolerance&) const override {
    return KvGePoint2d(p.x, p.y);
  }
  bool isNormalFlipped() const override { return false; }
  bool isOn(const KvGePoint3d&, KvGePoint2d&, const KvGeTolerance&) const override { return false; }
  KvGePoint3d closestPointTo(const KvGePoint3d& p, const KvGeTolerance&) const override {
    return p;
  }
  double distanceTo(const KvGePoint3d&, const KvGeTolerance&) const override { return 0.0; }
  void flipNormal() override {}
  void getClosestPointTo(const KvGePoint3d&, KvGePointOnSurface&,
                         const KvGeTolerance&) const override {}
  int32_t kind() const override { return kExternalBoundedSurface; }
  bool isOfKind(int32_t k) const override { return k == kExternalBoundedSurface; }
  KvIGeExtSurface* copy() const override { return new FactoryTrimmed(inner_, base_); }
  void getBaseSurface(KvGeExternalSurface&) const override {}
  void getBaseSurface(KvGeSurface*& base) const override {
    if (base_ == Base::raises) throw std::runtime_error("no base surface");
    base = base_ == Base::copy ? kvgeCopySurface(*inner_) : nullptr;
  }
  bool isExternalSurface() const override { return false; }
  int32_t numContours() const override { return 0; }
  void getContours(KvArray<int32_t>&, KvArray<KvGeCurve2d*>&) const override {}

 private:
  const KvGeSurface* inner_;
  Base base_;
};

}  // namespace

// A trimmed surface is looked through to the surface it bounds when that kind has an adapter;
// otherwise (a kind outside the table, no base, a query that raises) the fallback is built on the
// trimmed surface itself.
TEST(WrCreateSurface, TrimmedSurfacesAreLookedThroughToTheirBase) {
  const KvGeCylinder cylinder(2.5, KvGePoint3d(), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                              KvGeParamInterval(0.0, 2.0), -kFactoryPi, kFactoryPi);
  const std::unique_ptr<KvGeSurface> odd = factoryOddKind(48);
  const KvGeNurbSurface nurbs = factoryNurbs();
  using Base = FactoryTrimmed::Base;
  const struct {
    const char* name;
    const KvGeSurface* inner;
    Base base;
    FactoryAdapter plain, viewDependent;
    int32_t heldKind;
  } rows[] = {
      {"a cylinder", &cylinder, Base::copy, FactoryAdapter::cylinder, FactoryAdapter::cylinder,
       kCylinder},
      {"a kind outside the table", odd.get(), Base::copy, FactoryAdapter::unk,
       FactoryAdapter::unkGe, kExternalBoundedSurface},
      {"no base", &cylinder, Base::none, FactoryAdapter::unk, FactoryAdapter::unkGe,
       kExternalBoundedSurface},
      {"a raising query", &cylinder, Base::raises, FactoryAdapter::unk, FactoryAdapter::unkGe,
       kExternalBoundedSurface},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FactoryTrimmed trimmed(row.inner, row.base);
    KvGeExternalBoundedSurface bounded(static_cast<KvIGeExtSurface*>(&trimmed), 0, true);
    ASSERT_EQ(bounded.kind(), kExternalBoundedSurface);
    FactoryFace impl;
    impl.surface = &bounded;
    impl.nurbs = &nurbs;
    KvBrFace face;
    face.setImplementation(&impl);
    wrDrawContext viewDependent;
    viewDependent.viewDependent = 1;
    for (const wrDrawContext* context : {static_cast<const wrDrawContext*>(nullptr),
                                         static_cast<const wrDrawContext*>(&viewDependent)}) {
      std::unique_ptr<wrSurface> adapter(wrCreateSurface(face, context));
      EXPECT_EQ(factoryAdapterOf(adapter.get()), context ? row.viewDependent : row.plain);
      ASSERT_NE(adapter, nullptr);
      EXPECT_EQ(adapter->geSurface()->kind(), row.heldKind);
      if (auto* typed = dynamic_cast<wrCylinder*>(adapter.get())) {
        EXPECT_EQ(typed->surface()->radius(), 2.5) << "built on the inner cylinder";
      }
    }
  }
}

// The surface point at (u, v), written into the out point and handed back.
TEST(WrCreateSurface, SurfacePointAtEvaluatesTheSurface) {
  const KvGeCylinder cylinder(2.0, KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, 5.0), -kFactoryPi,
                              kFactoryPi);
  for (const KvGePoint2d uv : {KvGePoint2d(0.0, 0.0), KvGePoint2d(1.0, 0.5), KvGePoint2d(3.0, -2.0)}) {
    KvGePoint3d out(99, 99, 99);
    KvGePoint3d& back = kvgeSurfacePointAt(out, cylinder, uv);
    EXPECT_EQ(&back, &out);
    EXPECT_NEAR(out.distanceTo(cylinder.evalPoint(uv)), 0.0, 1e-12);
  }
}

// The table by kind: the eight kinds with adapters; kind 9 (inside the range before it), an
// unlisted kind inside it (48), kinds above it (75, 81) and a negative one take the fallback:
// the face's NURBS form, or the general adapter in the view-dependent mode, or nothing.
TEST(WrCreateSurface, TheAdapterFollowsTheSurfaceKind) {
  const KvGeNurbSurface nurbs = factoryNurbs();
  const KvGeParamInterval height(0.0, 2.0);
  const double c = std::cos(0.4), s = std::sin(0.4);
  const struct {
    const char* name;
    std::function<std::unique_ptr<KvGeSurface>()> make;
    FactoryAdapter plain, withoutNurbs, viewDependent;
  } rows[] = {
      {"plane", [] { return std::make_unique<KvGePlane>(KvGePoint3d(), KvGeVector3d(0, 0, 1)); },
       FactoryAdapter::plane, FactoryAdapter::plane, FactoryAdapter::plane},
      {"sphere", [] { return std::make_unique<KvGeSphere>(); }, FactoryAdapter::sphere,
       FactoryAdapter::sphere, FactoryAdapter::sphere},
      {"cylinder",
       [&] {
         return std::make_unique<KvGeCylinder>(3.0, KvGePoint3d(), KvGeVector3d(0, 0, 1),
                                               KvGeVector3d(1, 0, 0), height, -kFactoryPi,
                                               kFactoryPi);
       },
       FactoryAdapter::cylinder, FactoryAdapter::cylinder, FactoryAdapter::cylinder},
      {"torus", [] { return std::make_unique<KvGeTorus>(); }, FactoryAdapter::torus,
       FactoryAdapter::torus, FactoryAdapter::torus},
      {"cone",
       [&] {
         return std::make_unique<KvGeCone>(c, s, KvGePoint3d(), 2.0, KvGeVector3d(0, 0, 1),
                                           KvGeVector3d(1, 0, 0), height, -kFactoryPi, kFactoryPi);
       },
       FactoryAdapter::cone, FactoryAdapter::cone, FactoryAdapter::cone},
      {"nurbs", [&] { return std::make_unique<KvGeNurbSurface>(nurbs); }, FactoryAdapter::nurbs,
       FactoryAdapter::nurbs, FactoryAdapter::nurbs},
      {"ellip cone", [] { return std::make_unique<KvGeEllipCone>(); }, FactoryAdapter::ellipCone,
       FactoryAdapter::ellipCone, FactoryAdapter::ellipCone},
      {"ellip cylinder", [] { return std::make_unique<KvGeEllipCylinder>(); },
       FactoryAdapter::ellipCylinder, FactoryAdapter::ellipCylinder, FactoryAdapter::ellipCylinder},
      {"bounded plane 9", [] { return std::make_unique<KvGeBoundedPlane>(); }, FactoryAdapter::unk,
       FactoryAdapter::none, FactoryAdapter::unkGe},
      {"kind 48", [] { return factoryOddKind(48); }, FactoryAdapter::unk, FactoryAdapter::none,
       FactoryAdapter::unkGe},
      {"kind 75", [] { return factoryOddKind(75); }, FactoryAdapter::unk, FactoryAdapter::none,
       FactoryAdapter::unkGe},
      {"kind 81", [] { return factoryOddKind(81); }, FactoryAdapter::unk, FactoryAdapter::none,
       FactoryAdapter::unkGe},
      {"kind -1", [] { return factoryOddKind(-1); }, FactoryAdapter::unk, FactoryAdapter::none,
       FactoryAdapter::unkGe},
      {"kind 24", [] { return factoryOddKind(24); }, FactoryAdapter::unk, FactoryAdapter::none,
       FactoryAdapter::unkGe},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::unique_ptr<KvGeSurface> surface = row.make();
    FactoryFace impl;
    impl.surface = surface.get();
    KvBrFace face;
    face.setImplementation(&impl);
    wrDrawContext standard, viewDependent;
    viewDependent.viewDependent = 1;
    const struct {
      const KvGeNurbSurface* nurbs;
      const wrDrawContext* context;
      FactoryAdapter expected;
    } uses[] = {{&nurbs, &standard, row.plain},
                {&nurbs, nullptr, row.plain},
                {nullptr, &standard, row.withoutNurbs},
                {nullptr, &viewDependent, row.viewDependent}};
    for (const auto& use : uses) {
      impl.nurbs = use.nurbs;
      impl.fills = 0;
      std::unique_ptr<wrSurface> adapter(wrCreateSurface(face, use.context));
      EXPECT_EQ(factoryAdapterOf(adapter.get()), use.expected)
          << (use.nurbs ? "with" : "without") << " NURBS, context "
          << (use.context ? int(use.context->viewDependent) : -1);
      // The NURBS form is asked only on the NURBS path.
      const bool nurbsPath =
          use.expected == FactoryAdapter::unk ||
          (use.expected == FactoryAdapter::none && use.context && !use.context->viewDependent);
      EXPECT_EQ(impl.fills, nurbsPath ? 1 : 0);
      if (!adapter) continue;
      // The adapter holds the face's surface: the same kind and the same points.
      KvGeSurface* held = adapter->geSurface();
      ASSERT_NE(held, nullptr);
      EXPECT_EQ(held->kind(), surface->kind());
      {
        const KvGePoint2d uv(0.3, 0.2);
        EXPECT_NEAR(held->evalPoint(uv).distanceTo(surface->evalPoint(uv)), 0.0, 1e-12);
      }
    }
  }
}

// A kind-specific adapter reads its class's own data from the copy it holds.
TEST(WrCreateSurface, AdaptersReadTheirKindsData) {
  KvGeCylinder cylinder(3.5, KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                        KvGeParamInterval(0.0, 2.0), -kFactoryPi, kFactoryPi);
  FactoryFace impl;
  impl.surface = &cylinder;
  KvBrFace face;
  face.setImplementation(&impl);
  std::unique_ptr<wrSurface> adapter(wrCreateSurface(face, nullptr));
  auto* typed = dynamic_cast<wrCylinder*>(adapter.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->surface()->radius(), 3.5);
  EXPECT_NE(static_cast<const KvGeSurface*>(typed->surface()), &cylinder) << "a copy";
}

// Without a surface there is no adapter; an external bounded surface whose base cannot be had
// (the query raises) takes the fallback on itself.
TEST(WrCreateSurface, FacesWithoutUsableSurfacesTakeTheFallbackOrNothing) {
  FactoryFace impl;
  KvBrFace face;
  face.setImplementation(&impl);
  EXPECT_EQ(wrCreateSurface(face, nullptr), nullptr);

  KvGeCylinder cylinder;
  KvGeExternalBoundedSurface bounded(&cylinder, 2, false);
  impl.surface = &bounded;
  wrDrawContext viewDependent;
  viewDependent.viewDependent = 1;
  std::unique_ptr<wrSurface> adapter(wrCreateSurface(face, &viewDependent));
  ASSERT_EQ(factoryAdapterOf(adapter.get()), FactoryAdapter::unkGe);
  EXPECT_EQ(adapter->geSurface()->kind(), kExternalBoundedSurface);
  const KvGeNurbSurface nurbs = factoryNurbs();
  impl.nurbs = &nurbs;
  adapter.reset(wrCreateSurface(face, nullptr));
  ASSERT_EQ(factoryAdapterOf(adapter.get()), FactoryAdapter::unk);
  EXPECT_EQ(adapter->geSurface()->kind(), kExternalBoundedSurface);
}

// The faces of the document's primitives get the adapters of their surfaces, and the isolines
// each adapter draws across the middle of its face's envelope lie on that surface.
TEST(WrCreateSurface, PrimitiveBodiesGetTheirKindsAdapters) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  const struct {
    const char* name;
    std::function<void(ACIS::File&)> build;
    std::vector<FactoryAdapter> faces;  // the adapters met, in any order
  } rows[] = {
      {"box", [](ACIS::File& f) { f.buildBox(2, 3, 4); },
       std::vector<FactoryAdapter>(6, FactoryAdapter::plane)},
      {"sphere", [](ACIS::File& f) { f.buildSphere(2.5); }, {FactoryAdapter::sphere}},
      {"torus", [](ACIS::File& f) { f.buildTorus(5, 1); }, {FactoryAdapter::torus}},
      {"frustum",
       [](ACIS::File& f) { f.buildFrustum(3, 2, 2, 1); },
       {FactoryAdapter::cone, FactoryAdapter::plane, FactoryAdapter::plane}},
      {"cylinder",
       [](ACIS::File& f) { f.buildFrustum(3, 2, 2, 2); },
       {FactoryAdapter::cylinder, FactoryAdapter::plane, FactoryAdapter::plane}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ACIS::File file;
    row.build(file);
    KvBrBrep brep;
    brep.setImplementation(file.brepFile());
    KvBrBrepFaceTraverser faces;
    ASSERT_EQ(faces.startOnBrep(brep), 0);
    std::vector<FactoryAdapter> met;
    for (int guard = 0; !faces.isDone() && guard < 100; ++guard, faces.advance()) {
      std::unique_ptr<wrSurface> adapter(wrCreateSurface(faces.currentFace(), nullptr));
      ASSERT_NE(adapter, nullptr);
      met.push_back(factoryAdapterOf(adapter.get()));
      const KvGeSurface& surface = *adapter->geSurface();
      KvGeParamInterval u, v;
      surface.getEnvelope(u, v);
      auto middle = [](const KvGeParamInterval& r, double fallback) {
        return r.isBounded() ? (r.lowerBound + r.upperBound) / 2 : fallback;
      };
      auto low = [](const KvGeParamInterval& r) { return r.isBounded() ? r.lowerBound : -1.0; };
      auto high = [](const KvGeParamInterval& r) { return r.isBounded() ? r.upperBound : 1.0; };
      const wrtest::IsolineCase isolines[] = {{true, middle(u, 0.0), low(v), high(v)},
                                              {false, middle(v, 0.0), low(u), high(u)}};
      for (const auto& iso : isolines) {
        const auto drawn = wrtest::drawIsolines([&](KvGiWorldDraw* d) {
          iso.constantU ? adapter->drawIsolineAtU(iso.fixed, iso.from, iso.to, d)
                        : adapter->drawIsolineAtV(iso.fixed, iso.from, iso.to, d);
        });
        wrtest::expectIsolineOnSurface(surface, iso, drawn);
      }
    }
    std::sort(met.begin(), met.end());
    std::vector<FactoryAdapter> expected = row.faces;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(met, expected);
  }
}

}  // namespace wrcreatesurfacetest
