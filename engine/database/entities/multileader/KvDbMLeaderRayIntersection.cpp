// The entity is drawn through the base vectorizer into a simplifier that intersects every
// primitive with the line and keeps the farthest hit ahead of the ray's origin. Circles, arcs
// and elliptical arcs are intersected exactly; everything else arrives as polylines tessellated
// with the vectorizer's deviation.
#include "KvDbMLeaderRayIntersection.h"

#include <cmath>
#include <numbers>

#include "KvDbEntity.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiCommonDraw.h"

namespace {

// The explode regeneration kind: the content draws whole, as it does when exploded.
constexpr int32_t kIntersectionKind = 5;

class LineIntersectCalculator : public KvGiGeometrySimplifier {
 public:
  LineIntersectCalculator(const KvGePoint3d& origin, const KvGeVector3d& direction)
      : origin_(origin), direction_(direction), best_(origin), line_(origin, direction) {}

  const KvGePoint3d& bestPoint() const { return best_; }

  void circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                     const KvGeVector3d*) override {
    KvGeCircArc3d arc(p1, p2, p3);
    arc.setAngles(0.0, 2.0 * std::numbers::pi);
    meetArc(arc);
  }
  void circleProc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                  const KvGeVector3d*) override {
    meetArc(KvGeCircArc3d(center, normal, radius));
  }
  void circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                      int32_t, const KvGeVector3d*) override {
    meetArc(KvGeCircArc3d(p1, p2, p3));
  }
  void circArcProc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                   const KvGeVector3d& startVector, double sweep, int32_t,
                   const KvGeVector3d*) override {
    if (sweep < 0.0)
      meetArc(KvGeCircArc3d(center, -normal, startVector, radius, 0.0, -sweep));
    else
      meetArc(KvGeCircArc3d(center, normal, startVector, radius, 0.0, sweep));
  }
  void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d*, int32_t,
                    const KvGeVector3d*) override {
    int32_t count = 0;
    KvGePoint3d p1, p2;
    if (!arc.intersectWith(line_, count, p1, p2)) return;
    if (count > 0) consider(p1);
    if (count > 1) consider(p2);
  }
  void polylineOut(int32_t count, const KvGePoint3d* points) override {
    if (count <= 0 || !points) return;
    // A drawn point counts only where the line passes through it: a point off the line is not
    // where the ray leaves anything.
    if (count == 1) {
      if (line_.isOn(points[0])) consider(points[0]);
      return;
    }
    for (int32_t i = 0; i + 1 < count; ++i) {
      // A segment of no length is a drawn point (how points and dots reach the simplifier).
      if (points[i].isEqualTo(points[i + 1])) {
        if (line_.isOn(points[i])) consider(points[i]);
        continue;
      }
      const KvGeLineSeg3d segment(points[i], points[i + 1]);
      KvGePoint3d hit;
      if (segment.intersectWith(line_, hit)) consider(hit);
    }
  }
  // A polygon is its outline, the closing edge included: a ray from inside a closed outline
  // must find the side it leaves through, whichever side that is.
  void facePolygonOut(int32_t count, const KvGePoint3d* points, const KvGeVector3d*) override {
    if (count <= 0 || !points) return;
    polylineOut(count, points);
    if (count > 2) {
      const KvGePoint3d closing[2] = {points[count - 1], points[0]};
      polylineOut(2, closing);
    }
  }

 private:
  void meetArc(const KvGeCircArc3d& arc) {
    int32_t count = 0;
    KvGePoint3d p1, p2;
    if (!arc.intersectWith(line_, count, p1, p2)) return;
    if (count > 0) consider(p1);
    if (count > 1) consider(p2);
  }
  void consider(const KvGePoint3d& x) {
    const double t = (x - origin_).dotProduct(direction_);
    if (t > bestParameter_) {
      bestParameter_ = t;
      best_ = x;
    }
  }

  KvGePoint3d origin_;
  KvGeVector3d direction_;
  KvGePoint3d best_;
  double bestParameter_ = 0.0;
  KvGeLine3d line_;
};

// A world-only vectorizer: nested drawables are drawn straight into it, without a cache, and
// everything reports the explode kind.
class KvGiDrawEntityForIntersection : public KvGiBaseVectorizer {
 public:
  KvGiDrawEntityForIntersection() {
    bindContext(&context_);
    setRegenKind(kIntersectionKind);
    setVectorizerFlags(vectorizerFlags() | kNoSilhouettes);
  }
  ~KvGiDrawEntityForIntersection() override { context_.attachDatabase(nullptr, false); }

  KvGiContextForDbDatabase& databaseContext() { return context_; }

  bool drawDrawable(uint32_t, const KvGiDrawable* drawable) override {
    return drawable && drawable->drawWorld(&worldDraw());
  }
  bool drawNested(const KvGiDrawable* drawable) override {
    return drawable && drawable->drawWorld(&worldDraw());
  }

 private:
  KvGiContextForDbDatabase context_;
};

}  // namespace

KvGePoint3d kvdbFarthestRayIntersection(const KvDbEntity* entity, const KvGePoint3d& P,
                                        const KvGeVector3d& D) {
  if (!entity) return P;
  entity->requireOpenForRead();
  LineIntersectCalculator calculator(P, D);
  KvGiDrawEntityForIntersection vectorizer;
  vectorizer.databaseContext().attachDatabase(entity->owningDatabase(), true);
  vectorizer.outputFace().attachDestination(calculator);
  vectorizer.beginDrawing();
  calculator.attachDrawContext(&vectorizer);
  struct End {
    KvGiDrawEntityForIntersection& v;
    LineIntersectCalculator& c;
    ~End() {
      c.attachDrawContext(nullptr);
      v.endDrawing();
      v.databaseContext().attachDatabase(nullptr, false);
    }
  } end{vectorizer, calculator};
  vectorizer.prepareDrawableTraits(entity);
  entity->drawWorld(&vectorizer.worldDraw());
  return calculator.bestPoint();
}
