#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeErrorRecorder.h"
#include "KvGeExternalSurface.h"
#include "KvGeExternalSurfaceImpl.h"
#include "KvGeKnotSequence.h"
#include "KvGeNotImplemented.h"
#include "KvGeNurbSurface.h"
#include "KvGeNurbTestSupport.h"
#include "KvGeOffsetSurface.h"
#include "KvGePlane.h"
#include "KvGePointOnSurface.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvIGeExternalSurface.h"

namespace kvgesurfaceclassestest {

namespace {

using P = KvGePoint3d;
using UV = KvGePoint2d;
using V = KvGeVector3d;

// Live adapter objects and the copies made of them, so that ownership shows.
struct Counters {
  int alive = 0;
  int copies = 0;
};

// How an adapter misbehaves, to show what the wrappers do with an object's own failures.
enum class Fault { kNone, kNotImplemented, kShortDerivatives, kNoGeSurface };

// Answers every interface question by asking a library surface of class T, as the solid-model
// adapters do.
template <class T, class Interface>
class Forwarding : public Interface {
 public:
  Forwarding(T* surface, bool owns, Counters* counters, Fault fault)
      : surface_(surface), owns_(owns), counters_(counters), fault_(fault) {
    ++counters_->alive;
  }
  ~Forwarding() override {
    if (owns_) delete surface_;
    --counters_->alive;
  }

  int32_t externalSurfaceKind() const override { return 0; }
  bool isPlane() const override {
    if (fault_ == Fault::kNotImplemented) throw KvError(eNotImplementedYet);
    return surface_->kind() == kPlane;
  }
  bool isSphere() const override { return surface_->kind() == kSphere; }
  bool isCylinder() const override { return surface_->kind() == kCylinder; }
  bool isCone() const override { return surface_->kind() == kCone; }
  bool isEllipCylinder() const override { return surface_->kind() == kEllipCylinder; }
  bool isEllipCone() const override { return surface_->kind() == kEllipCone; }
  bool isTorus() const override { return surface_->kind() == kTorus; }
  bool isNurbs() const override {
    // The interface's own default: a bare result code.
    if (fault_ == Fault::kNotImplemented) return Interface::isNurbs();
    return surface_->kind() == kNurbSurface;
  }
  bool isDefined() const override { return surface_ != nullptr; }
  bool isOwnerOfSurface() const override { return owns_; }
  void getEnvelope(KvGeParamInterval& u, KvGeParamInterval& v) const override {
    surface_->getEnvelope(u, v);
  }
  bool isClosedInU(const KvGeTolerance& tol) const override {
    if (fault_ == Fault::kNotImplemented) throw KvError(eNotImplementedYet);
    return surface_->isClosedInU(tol);
  }
  bool isClosedInV(const KvGeTolerance& tol) const override { return surface_->isClosedInV(tol); }
  P evalPoint(const UV& uv, int32_t order, KvArray<V>& d, V& normal) const override {
    const P p = surface_->evalPoint(uv, order, d, normal);
    if (fault_ == Fault::kShortDerivatives && d.length() > 0) d.removeLast();
    return p;
  }
  P evalPoint(const UV& uv, int32_t order, KvArray<V>& d) const override {
    P p;
    surface_->evalPointDerivs(p, uv, order, d);
    if (fault_ == Fault::kShortDerivatives && d.length() > 0) d.removeLast();
    return p;
  }
  P evalPoint(const UV& uv) const override { return surface_->evalPoint(uv); }
  UV paramOf(const P& point, const KvGeTolerance& tol) const override {
    return surface_->paramOf(point, tol);
  }
  bool isNormalFlipped() const override { return surface_->isNormalFlipped(); }
  bool isOn(const P& point, UV& uv, const KvGeTolerance& tol) const override {
    return surface_->isOn(point, uv, tol);
  }
  P closestPointTo(const P& point, const KvGeTolerance& tol) const override {
    return surface_->closestPointTo(point, tol);
  }
  double distanceTo(const P& point, const KvGeTolerance& tol) const override {
    return surface_->distanceTo(point, tol);
  }
  void flipNormal() override { surface_->flipNormal(); }
  void getClosestPointTo(const P& point, KvGePointOnSurface& result,
                         const KvGeTolerance& tol) const override {
    surface_->getClosestPointTo(point, result, tol);
  }
  bool project(const P& point, P& projection, const KvGeTolerance& tol) const override {
    return surface_->project(point, projection, tol);
  }

  T* surface_;
  bool owns_;
  Counters* counters_;
  Fault fault_;
};

template <class T>
class Adapter : public Forwarding<T, KvIGeExternalSurface> {
  using Base = Forwarding<T, KvIGeExternalSurface>;

 public:
  using Base::Base;
  int32_t kind() const override { return kExternalSurface; }
  bool isOfKind(int32_t kind) const override { return kind == kExternalSurface; }
  KvIGeExtSurface* copy() const override {
    ++this->counters_->copies;
    return new Adapter(this->owns_ ? new T(*this->surface_) : this->surface_, this->owns_,
                       this->counters_, this->fault_);
  }
  bool getGeSurface(KvGeSurface*& surface) const override {
    if (this->fault_ == Fault::kNoGeSurface) return false;
    surface = new T(*this->surface_);
    return true;
  }
  KvIGeExternalSurface& operator=(const KvIGeExternalSurface& other) override {
    const auto& from = static_cast<const Adapter&>(other);
    set(from.surface_, nullptr, from.owns_);
    return *this;
  }
  void set(void* foreign, void*, bool makeCopy) override {
    T* next = makeCopy ? new T(*static_cast<T*>(foreign)) : static_cast<T*>(foreign);
    if (this->owns_) delete this->surface_;
    this->surface_ = next;
    this->owns_ = makeCopy;
  }
  void setToOwnSurface() override {
    if (!this->owns_) set(this->surface_, nullptr, true);
  }
};

// A trimmed surface with two contours over an unbounded adapter of the same surface.
template <class T>
class BoundedAdapter : public Forwarding<T, KvIGeExtBoundedSurface> {
  using Base = Forwarding<T, KvIGeExtBoundedSurface>;

 public:
  using Base::Base;
  int32_t kind() const override { return kExternalBoundedSurface; }
  bool isOfKind(int32_t kind) const override { return kind == kExternalBoundedSurface; }
  KvIGeExtSurface* copy() const override {
    ++this->counters_->copies;
    return new BoundedAdapter(this->owns_ ? new T(*this->surface_) : this->surface_, this->owns_,
                              this->counters_, this->fault_);
  }
  void getBaseSurface(KvGeExternalSurface& base) const override {
    Adapter<T> unbounded(this->surface_, false, this->counters_, this->fault_);
    base.set(static_cast<KvIGeExtSurface*>(&unbounded), kExternalInterface, true);
  }
  void getBaseSurface(KvGeSurface*& base) const override { base = new T(*this->surface_); }
  bool isExternalSurface() const override { return false; }
  int32_t numContours() const override { return 2; }
  void getContours(KvArray<int32_t>& perContour, KvArray<KvGeCurve2d*>& curves) const override {
    perContour.append(0);
    perContour.append(0);
    curves.clear();
  }
};

using kvgenurbtest::knots;

KvGeNurbSurface bicubic() {
  KvArray<P> net;
  KvArray<double> weights;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      net.append(P(i, j + 0.3 * i, std::sin(i + 2.0 * j)));
      weights.append(0.5 + 0.25 * ((i + j) % 3));
    }
  const auto k = knots({0, 0, 0, 0, 1, 1, 1, 1});
  return KvGeNurbSurface(3, 3, 0, 0, 4, 4, net, weights, k, k);
}

double at(const KvGeParamInterval& range, double a) {
  const double lo = range.boundedBelow ? range.lowerBound : -1.0;
  const double hi = range.boundedAbove ? range.upperBound : 1.0;
  return (1.0 - a) * lo + a * hi;
}

std::vector<UV> grid(const KvGeSurface& s) {
  KvGeParamInterval u, v;
  s.getEnvelope(u, v);
  std::vector<UV> out;
  for (double a : {0.1, 0.37, 0.5, 0.83})
    for (double b : {0.15, 0.5, 0.71}) out.emplace_back(at(u, a), at(v, b));
  return out;
}

void expectNear(const P& a, const P& b, const std::string& what) {
  EXPECT_LE(a.distanceTo(b), 1e-12) << what;
}

void expectNear(const V& a, const V& b, const std::string& what) {
  EXPECT_LE((a - b).length(), 1e-12) << what;
}

KvResult errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

KvString notImplementedMessage(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError_GeNotImplemted& e) {
    return e.description();
  }
  return KvString(u"(nothing raised)");
}

KvString expected(const char16_t* method, const char16_t* kind) {
  return KvString(u"Not implemented yet method ") + KvString(method) + KvString(u" for Ge type ") +
         KvString(kind);
}

const KvGeSurfaceImpl& implOf(const KvGeSurface& s) {
  return *s.implOfKind<KvGeSurfaceImpl>(s.kind());
}

// Every answer of the wrapper equals the wrapped surface's own answer.
void compareAnswers(const KvGeSurface& wrapper, const KvGeSurface& direct, bool evalByObject,
                    const std::string& name) {
  KvGeParamInterval wu, wv, du, dv;
  wrapper.getEnvelope(wu, wv);
  direct.getEnvelope(du, dv);
  for (const auto& [w, d] : {std::pair(wu, du), std::pair(wv, dv)}) {
    EXPECT_EQ(w.boundedBelow, d.boundedBelow) << name;
    EXPECT_EQ(w.boundedAbove, d.boundedAbove) << name;
    if (d.boundedBelow) EXPECT_EQ(w.lowerBound, d.lowerBound) << name;
    if (d.boundedAbove) EXPECT_EQ(w.upperBound, d.upperBound) << name;
  }
  // Both answer alike, or both refuse alike.
  const auto closure = [](const KvGeSurface& s, bool inU) {
    try {
      return std::string(inU ? (s.isClosedInU() ? "closed" : "open")
                             : (s.isClosedInV() ? "closed" : "open"));
    } catch (const KvError& e) {
      return "error " + std::to_string(e.resultCode());
    } catch (...) {
      return std::string("other error");
    }
  };
  EXPECT_EQ(closure(wrapper, true), closure(direct, true)) << name;
  EXPECT_EQ(closure(wrapper, false), closure(direct, false)) << name;
  EXPECT_EQ(wrapper.isNormalFlipped(), direct.isNormalFlipped()) << name;
  for (const UV& uv : grid(direct)) {
    const std::string where = name + " at (" + std::to_string(uv.x) + ", " + std::to_string(uv.y) + ")";
    expectNear(wrapper.evalPoint(uv), direct.evalPoint(uv), where + " point");
    for (int32_t order : {1, 2}) {
      KvArray<V> wd, dd;
      V wn, dn;
      const P wp = wrapper.evalPoint(uv, order, wd, wn);
      const P dp = direct.evalPoint(uv, order, dd, dn);
      expectNear(wp, dp, where + " point with derivatives");
      expectNear(wn, dn, where + " normal");
      ASSERT_EQ(wd.length(), dd.length()) << where;
      for (int32_t i = 0; i < dd.length(); ++i) expectNear(wd[i], dd[i], where + " derivative");
    }
    if (evalByObject) {
      // The derivative matrix built from the object's arrays; entries of order 3 and 4 of the
      // order-2 matrix are not the wrapper's to write.
      V wm[9], dm[9];
      const V sentinel(7, 7, 7);
      std::fill(wm, wm + 9, sentinel);
      V wn, dn;
      implOf(wrapper).evaluate(uv, 2, wm, &wn);
      implOf(direct).evaluate(uv, 2, dm, &dn);
      for (int idx : {0, 1, 2, 3, 4, 6}) expectNear(wm[idx], dm[idx], where + " matrix");
      for (int idx : {5, 7, 8}) EXPECT_EQ((wm[idx] - sentinel).length(), 0.0) << where;
      V w1[4], d1[4];
      implOf(wrapper).evaluate(uv, 1, w1, nullptr);
      implOf(direct).evaluate(uv, 1, d1, nullptr);
      for (int idx : {0, 1, 2}) expectNear(w1[idx], d1[idx], where + " order-1 matrix");
    }
    // Points off the surface along the normal and sideways.
    KvArray<V> d;
    V n;
    const P on = direct.evalPoint(uv, 1, d, n);
    for (const P& q : {on + 0.3 * n, on + V(0.2, -0.1, 0.25)}) {
      expectNear(wrapper.closestPointTo(q), direct.closestPointTo(q), where + " closest");
      EXPECT_NEAR(wrapper.distanceTo(q), direct.distanceTo(q), 1e-12) << where;
      const UV wuv = wrapper.paramOf(q), duv = direct.paramOf(q);
      EXPECT_LE(wuv.distanceTo(duv), 1e-12) << where;
      P wproj, dproj;
      EXPECT_EQ(wrapper.project(q, wproj), direct.project(q, dproj)) << where;
    }
    UV wonuv, donuv;
    EXPECT_EQ(wrapper.isOn(on, wonuv), direct.isOn(on, donuv)) << where;
    EXPECT_LE(wonuv.distanceTo(donuv), 1e-12) << where;
  }
}

struct SurfaceCase {
  const char* name;
  std::function<std::unique_ptr<KvGeSurface>()> make;
  std::function<KvIGeExtSurface*(KvGeSurface*, Counters*)> adapter;
  std::function<KvIGeExtSurface*(KvGeSurface*, Counters*)> boundedAdapter;
};

template <class T>
SurfaceCase surfaceCase(const char* name, std::function<T()> make) {
  return {name, [make] { return std::unique_ptr<KvGeSurface>(new T(make())); },
          [](KvGeSurface* s, Counters* c) -> KvIGeExtSurface* {
            return new Adapter<T>(static_cast<T*>(s), false, c, Fault::kNone);
          },
          [](KvGeSurface* s, Counters* c) -> KvIGeExtSurface* {
            return new BoundedAdapter<T>(static_cast<T*>(s), false, c, Fault::kNone);
          }};
}

std::vector<SurfaceCase> surfaceCases() {
  return {
      surfaceCase<KvGePlane>("plane", [] { return KvGePlane(P(1, 2, 3), V(0.3, -0.2, 1)); }),
      surfaceCase<KvGeSphere>("sphere", [] {
        return KvGeSphere(2.5, P(1, -1, 0.5), V(0, 0, 1), V(1, 0, 0), -1.2, 1.0, 0.0, 5.0);
      }),
      surfaceCase<KvGeCylinder>("cylinder", [] { return KvGeCylinder(); }),
      surfaceCase<KvGeTorus>("torus", [] { return KvGeTorus(); }),
      surfaceCase<KvGeCone>("cone", [] { return KvGeCone(); }),
      surfaceCase<KvGeNurbSurface>("rational NURBS", [] { return bicubic(); }),
  };
}

TEST(KvGeExternalSurfaceWrappers, AnswerAsTheWrappedSurface) {
  for (const SurfaceCase& c : surfaceCases()) {
    const std::unique_ptr<KvGeSurface> direct = c.make();
    Counters counters;
    {
      std::unique_ptr<KvIGeExtSurface> object(c.adapter(direct.get(), &counters));
      std::unique_ptr<KvIGeExtSurface> bounded(c.boundedAdapter(direct.get(), &counters));
      const KvGeExternalSurface owning(object.get(), kExternalInterface, true);
      const KvGeExternalSurface borrowing(object.get(), kExternalInterface, false);
      const KvGeExternalSurface ownSurface(direct.get(), kExternalGeSurface, true);
      const KvGeExternalSurface sharedSurface(direct.get(), kExternalGeSurface, false);
      const KvGeExternalBoundedSurface boundedOverUnbounded(object.get(), kExternalInterface, true);
      const KvGeExternalBoundedSurface boundedOverBounded(bounded.get(), kExternalInterface, false);
      const std::string name = c.name;
      compareAnswers(owning, *direct, true, name + " owned interface object");
      compareAnswers(borrowing, *direct, true, name + " borrowed interface object");
      compareAnswers(ownSurface, *direct, true, name + " copied library surface");
      compareAnswers(sharedSurface, *direct, true, name + " shared library surface");
      compareAnswers(boundedOverUnbounded, *direct, true, name + " bounded over unbounded");
      compareAnswers(boundedOverBounded, *direct, true, name + " bounded over bounded");

      // The analytic tests come from the object; a kind-2 wrapper never answers them.
      const int32_t k = direct->kind();
      EXPECT_EQ(owning.isPlane(), k == kPlane) << name;
      EXPECT_EQ(owning.isSphere(), k == kSphere) << name;
      EXPECT_EQ(owning.isCylinder(), k == kCylinder) << name;
      EXPECT_EQ(owning.isCone(), k == kCone) << name;
      EXPECT_EQ(owning.isTorus(), k == kTorus) << name;
      EXPECT_EQ(owning.isNurbs(), k == kNurbSurface) << name;
      EXPECT_EQ(boundedOverBounded.isTorus(), k == kTorus) << name;
      EXPECT_EQ(boundedOverUnbounded.isNurbs(), k == kNurbSurface) << name;
      for (const KvGeExternalSurface* s : {&ownSurface, &sharedSurface})
        EXPECT_FALSE(s->isPlane() || s->isSphere() || s->isCylinder() || s->isCone() ||
                     s->isEllipCylinder() || s->isEllipCone() || s->isTorus() || s->isNurbs())
            << name;
      EXPECT_EQ(boundedOverUnbounded.isExternalSurface(), false) << name;
      EXPECT_EQ(owning.externalSurfaceKind(), 0);
      EXPECT_EQ(sharedSurface.externalSurfaceKind(), kExternalGeSurface);
      EXPECT_EQ(boundedOverBounded.numContours(), 2);
    }
    EXPECT_EQ(counters.alive, 0) << c.name;
  }
}

TEST(KvGeExternalSurfaceWrappers, OwnershipFollowsTheCopyFlag) {
  KvGeSphere sphere;
  Counters counters;
  {
    Adapter<KvGeSphere> original(&sphere, false, &counters, Fault::kNone);
    KvIGeExtSurface* asInterface = &original;
    {
      KvGeExternalSurface borrowing(asInterface, kExternalInterface, false);
      EXPECT_EQ(borrowing.getExternalSurface(), static_cast<void*>(asInterface));
      EXPECT_FALSE(borrowing.isOwnerOfSurface());
      const KvGeExternalSurface borrowedCopy(borrowing);
      EXPECT_EQ(borrowedCopy.getExternalSurface(), static_cast<void*>(asInterface));
      EXPECT_EQ(counters.copies, 0);

      KvGeExternalSurface owning(asInterface, kExternalInterface, true);
      EXPECT_NE(owning.getExternalSurface(), static_cast<void*>(asInterface));
      EXPECT_TRUE(owning.isOwnerOfSurface());
      EXPECT_EQ(counters.alive, 2);
      {
        const KvGeExternalSurface ownedCopy(owning);
        EXPECT_EQ(counters.copies, 2);
        EXPECT_EQ(counters.alive, 3);
        EXPECT_NE(ownedCopy.getExternalSurface(), owning.getExternalSurface());
      }
      EXPECT_EQ(counters.alive, 2);

      // Borrowing the object it owns keeps it owned rather than dangling.
      owning.set(owning.getExternalSurface(), kExternalInterface, false);
      EXPECT_TRUE(owning.isOwnerOfSurface());
      EXPECT_EQ(counters.alive, 2);
      owning.set(asInterface, kExternalInterface, false);
      EXPECT_EQ(counters.alive, 1);
      owning.setToOwnSurface();
      EXPECT_TRUE(owning.isOwnerOfSurface());
      EXPECT_EQ(counters.alive, 2);
      borrowing.setToOwnSurface();
      EXPECT_EQ(counters.alive, 3);
    }
    EXPECT_EQ(counters.alive, 1);

    // The bounded wrapper copies interface objects too; its copy deletes only its own.
    {
      KvGeExternalBoundedSurface bounded(asInterface, kExternalInterface, true);
      const int copiesBefore = counters.copies;
      {
        const KvGeExternalBoundedSurface copy(bounded);
        EXPECT_EQ(counters.copies, copiesBefore + 1);
      }
      EXPECT_EQ(counters.alive, 2);
      EXPECT_FALSE(bounded.isOwnerOfSurface());  // asks the object, which borrows its sphere
    }
    EXPECT_EQ(counters.alive, 1);
  }
  EXPECT_EQ(counters.alive, 0);
}

TEST(KvGeExternalSurfaceWrappers, KindTwoHoldsALibrarySurface) {
  KvGePlane plane(P(0, 0, 1), V(0, 0, 1));
  const KvGeExternalSurface shared(&plane, kExternalGeSurface, false);
  KvGeSurface* held = nullptr;
  EXPECT_TRUE(shared.getGeSurface(held));
  EXPECT_EQ(held, static_cast<KvGeSurface*>(&plane));
  EXPECT_FALSE(shared.isPlane());

  const KvGeExternalSurface copied(&plane, kExternalGeSurface, true);
  EXPECT_TRUE(copied.getGeSurface(held));
  EXPECT_NE(held, static_cast<KvGeSurface*>(&plane));
  EXPECT_TRUE(held->isEqualTo(plane));
  // Flipping a kind-2 wrapper turns its own flag, not the surface's.
  KvGeExternalSurface flipped(&plane, kExternalGeSurface, false);
  flipped.flipNormal();
  EXPECT_TRUE(flipped.isNormalFlipped());
  EXPECT_FALSE(plane.isNormalFlipped());

  // Kind 0 flips the object, which flips the surface it borrows.
  Counters counters;
  Adapter<KvGePlane> adapter(&plane, false, &counters, Fault::kNone);
  KvGeExternalSurface overObject(static_cast<KvIGeExtSurface*>(&adapter), 0, false);
  overObject.flipNormal();
  EXPECT_TRUE(plane.isNormalFlipped());
  EXPECT_TRUE(overObject.isNormalFlipped());
  // Kind 0 gives a new library surface owned by the caller.
  KvGeSurface* made = nullptr;
  EXPECT_TRUE(overObject.getGeSurface(made));
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, static_cast<KvGeSurface*>(&plane));
  delete static_cast<KvGePlane*>(made);
}

TEST(KvGeExternalSurfaceWrappers, KindsWithoutAnObjectToAsk) {
  const KvGeExternalSurface none(nullptr, kExternalNone, true);
  EXPECT_FALSE(none.isDefined());
  EXPECT_FALSE(none.isOwnerOfSurface());
  EXPECT_EQ(none.externalSurfaceKind(), 3);

  // A foreign kind is stored but never asked.
  int foreign = 0;
  const KvGeExternalSurface stored(static_cast<void*>(&foreign), 7, false);
  EXPECT_TRUE(stored.isDefined());
  EXPECT_EQ(stored.externalSurfaceKind(), 7);
  EXPECT_FALSE(stored.isTorus());
  KvGeSurface* none2 = nullptr;
  EXPECT_FALSE(stored.getGeSurface(none2));
  struct Query {
    const char* name;
    std::function<void()> call;
  };
  KvGeParamInterval u, v;
  const Query queries[] = {
      {"paramOf", [&] { (void)stored.paramOf(P(1, 0, 0)); }},
      {"getEnvelope", [&] { stored.getEnvelope(u, v); }},
      {"isClosedInU", [&] { (void)stored.isClosedInU(); }},
      {"evalPoint", [&] { (void)stored.evalPoint(UV(0, 0)); }},
  };
  for (const Query& q : queries)
    EXPECT_EQ(errorOf(q.call), eNotImplementedYet) << q.name;
  // Copying a foreign kind cannot be done; the kind and flag are kept, the object is not.
  KvGeExternalSurface target;
  EXPECT_EQ(errorOf([&] { target.set(&foreign, 7, true); }), eNotImplementedYet);
  EXPECT_EQ(target.externalSurfaceKind(), 7);
  EXPECT_TRUE(target.isOwnerOfSurface());
  EXPECT_FALSE(target.isDefined());

  // A kind-2 wrapper without its surface: points are the origin; anything built on derivatives
  // stops with not implemented instead of going round between evaluate and evalPoint.
  const KvGeExternalSurface empty2(nullptr, kExternalGeSurface, false);
  EXPECT_EQ(empty2.evalPoint(UV(0.5, 0.5)), P(0, 0, 0));
  KvArray<V> d;
  V n;
  EXPECT_EQ(errorOf([&] { (void)empty2.evalPoint(UV(0, 0), 1, d, n); }),
            eNotImplementedYet);
  EXPECT_FALSE(empty2.isClosedInU());
  EXPECT_EQ(errorOf([&] { (void)empty2.isLeftHanded(); }), eNotImplementedYet);
}

TEST(KvGeExternalSurfaceWrappers, BoundedWrapperReportsWhatItCannotAsk) {
  KvGeSphere sphere;
  Counters counters;
  Adapter<KvGeSphere> unbounded(&sphere, false, &counters, Fault::kNone);
  const KvGeExternalBoundedSurface overUnbounded(static_cast<KvIGeExtSurface*>(&unbounded), 0,
                                                 false);
  EXPECT_EQ(notImplementedMessage([&] { (void)overUnbounded.numContours(); }),
            expected(u"KvGeExternalBoundedSurfaceImpl::numContours", u"kExternalBoundedSurface"));
  {
    KvGeErrorRecorder recorder;
    EXPECT_EQ(overUnbounded.numContours(), 0);
    KvArray<int32_t> perContour;
    KvArray<KvGeCurve2d*> curves;
    overUnbounded.getContours(perContour, curves);
    EXPECT_EQ(KvGeErrorRecorder::codes().size(), 2u);
  }

  // Kind 2 is held by reference only: asked to copy, it reports the set as not implemented.
  KvGeErrorRecorder recorder;
  const KvGeExternalBoundedSurface copied(static_cast<KvGeSurface*>(&sphere), kExternalGeSurface,
                                          true);
  ASSERT_EQ(KvGeErrorRecorder::codes().size(), 1u);
  EXPECT_FALSE(copied.isDefined());
  EXPECT_EQ(copied.getExternalSurface(), nullptr);
  const KvGeExternalBoundedSurface shared(static_cast<KvGeSurface*>(&sphere), kExternalGeSurface,
                                          false);
  // getExternalSurface of a kind other than 0 reports, then answers the object anyway.
  EXPECT_EQ(shared.getExternalSurface(), static_cast<void*>(&sphere));
  EXPECT_EQ(shared.evalPoint(UV(0.3, 0.4)), sphere.evalPoint(UV(0.3, 0.4)));
  P projected;
  EXPECT_TRUE(shared.project(P(3, 1, 0), projected));
  EXPECT_LE(projected.distanceTo(sphere.closestPointTo(P(3, 1, 0))), 1e-9);
  EXPECT_FALSE(shared.isPlane());
  EXPECT_FALSE(shared.isDefined());
  // Derivatives of a kind-2 bounded wrapper have nobody to answer them: an error, not a loop.
  KvArray<V> d;
  V n;
  EXPECT_EQ(errorOf([&] { (void)shared.evalPoint(UV(0, 0), 1, d, n); }),
            eNotImplementedYet);
}

TEST(KvGeExternalSurfaceWrappers, BoundedWrapperTellsExternalSurfacesApart) {
  KvGeTorus torus;
  KvGeSphere sphere;
  const KvGeOffsetSurface offset(&sphere, 0.5, true);
  Counters counters;
  Adapter<KvGeTorus> torusObject(&torus, false, &counters, Fault::kNone);
  Adapter<KvGeOffsetSurface> offsetObject(const_cast<KvGeOffsetSurface*>(&offset), false,
                                          &counters, Fault::kNoGeSurface);
  const KvGeExternalBoundedSurface overTorus(static_cast<KvIGeExtSurface*>(&torusObject), 0,
                                             false);
  const KvGeExternalBoundedSurface overOffset(static_cast<KvIGeExtSurface*>(&offsetObject), 0,
                                              false);
  EXPECT_FALSE(overTorus.isExternalSurface());
  EXPECT_TRUE(overOffset.isExternalSurface());

  // The base surface of an unbounded object is that object; without a library surface of its
  // own the caller gets an external surface owning a copy of it.
  KvGeSurface* base = nullptr;
  const int copiesBefore = counters.copies;
  overOffset.getBaseSurface(base);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->kind(), kExternalSurface);
  EXPECT_EQ(counters.copies, copiesBefore + 1);
  const UV uv(0.4, 0.7);
  EXPECT_LE(base->evalPoint(uv).distanceTo(offset.evalPoint(uv)), 1e-12);
  delete static_cast<KvGeExternalSurface*>(base);
  EXPECT_EQ(counters.alive, 2);
  base = nullptr;
  overTorus.getBaseSurface(base);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->kind(), kTorus);
  delete static_cast<KvGeTorus*>(base);

  KvGeExternalSurface intoExternal;
  overTorus.getBaseSurface(intoExternal);
  EXPECT_TRUE(intoExternal.isOwnerOfSurface());
  EXPECT_TRUE(intoExternal.isTorus());

  // A bounded object gives its own base surface.
  BoundedAdapter<KvGeTorus> boundedObject(&torus, false, &counters, Fault::kNone);
  const KvGeExternalBoundedSurface overBounded(static_cast<KvIGeExtSurface*>(&boundedObject), 0,
                                               false);
  KvGeExternalSurface fromBounded;
  overBounded.getBaseSurface(fromBounded);
  EXPECT_TRUE(fromBounded.isTorus());
  EXPECT_FALSE(overBounded.isExternalSurface());
}

TEST(KvGeExternalSurfaceWrappers, FailuresOfTheObject) {
  KvGeSphere sphere;
  Counters counters;
  Adapter<KvGeSphere> failing(&sphere, false, &counters, Fault::kNotImplemented);
  KvIGeExtSurface* object = &failing;
  const KvGeExternalSurface external(object, 0, false);
  const KvGeExternalBoundedSurface bounded(object, 0, false);

  // The bounded wrapper reports the object's not-implemented as its own operation; the
  // unbounded one passes the object's error on as it is.
  EXPECT_EQ(notImplementedMessage([&] { (void)bounded.isPlane(); }),
            expected(u"KvGeExternalBoundedSurfaceImpl::isPlane", u"kExternalBoundedSurface"));
  EXPECT_EQ(notImplementedMessage([&] { (void)bounded.isClosedInU(); }),
            expected(u"KvGeExternalBoundedSurfaceImpl::isClosedInU", u"kExternalBoundedSurface"));
  try {
    (void)external.isPlane();
    ADD_FAILURE() << "expected the object's error";
  } catch (const KvError_GeNotImplemted&) {
    ADD_FAILURE() << "the object's error was renamed";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotImplementedYet);
  }
  // A bare result code from the interface's default passes through both.
  for (const std::function<void()>& call :
       std::vector<std::function<void()>>{[&] { (void)external.isNurbs(); },
                                          [&] { (void)bounded.isNurbs(); }}) {
    try {
      call();
      ADD_FAILURE() << "expected the bare code";
    } catch (KvResult code) {
      EXPECT_EQ(code, eNotImplementedYet);
    }
  }

  // An object that gives the wrong number of derivatives cannot fill the matrix.
  Adapter<KvGeSphere> shortAnswers(&sphere, false, &counters, Fault::kShortDerivatives);
  const KvGeExternalSurface shortExternal(static_cast<KvIGeExtSurface*>(&shortAnswers), 0, false);
  const KvGeExternalBoundedSurface shortBounded(static_cast<KvIGeExtSurface*>(&shortAnswers), 0,
                                                false);
  V m[9];
  EXPECT_EQ(notImplementedMessage([&] {
              implOf(shortExternal).evaluate(UV(0.2, 0.3), 1, m, nullptr);
            }),
            expected(u"KvGeExternalSurfaceImpl::evaluate", u"kExternalSurface"));
  EXPECT_EQ(notImplementedMessage([&] {
              implOf(shortBounded).evaluate(UV(0.2, 0.3), 2, m, nullptr);
            }),
            expected(u"KvGeExternalBoundedSurfaceImpl::evaluate", u"kExternalBoundedSurface"));
  // Order 3 is beyond the arrays of evalPoint.
  Adapter<KvGeSphere> good(&sphere, false, &counters, Fault::kNone);
  const KvGeExternalSurface goodExternal(static_cast<KvIGeExtSurface*>(&good), 0, false);
  V m3[16];
  EXPECT_EQ(notImplementedMessage([&] {
              implOf(goodExternal).evaluate(UV(0.2, 0.3), 3, m3, nullptr);
            }),
            expected(u"KvGeExternalSurfaceImpl::evaluate", u"kExternalSurface"));
}

}  // namespace

}  // namespace kvgesurfaceclassestest
