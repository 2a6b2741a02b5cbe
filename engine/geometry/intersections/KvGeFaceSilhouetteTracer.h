#ifndef KV_GE_FACE_SILHOUETTE_TRACER_H
#define KV_GE_FACE_SILHOUETTE_TRACER_H

// Traces the silhouette curves of one face of a parametric surface for a parallel view direction
// V: the curves on which (Su x Sv) . V = 0. Coordinates are (x, y, z, u, v). The tracer finds its
// own seeds where the silhouette crosses the face boundary, leaves degenerate parameter lines
// (poles) along the branches that meet there, and pulls curve ends that lie on a boundary edge
// running along the silhouette back onto that edge.
//
// Use: setTolerance, setViewDirection, setFace, prepare, run, then result / curveCount /
// getCurve. The surface, the region and the edge curves it reports are not owned and must
// outlive the tracer.

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurfacePoleFinder.h"
#include "KvGeVector3d.h"
#include "KvGeZeroCurveTracer.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeLightNurbCurve;
class KvGeRegionIndicator;
class KvGeRegionInterface;
class KvGeSurface;
struct KvGeUvBox;

namespace KvGeZeroCurveTracerNamespace {

// Whether every edge of the region reports a 3d curve (the model-space point classification
// needs them all); false for no region.
bool kvgeRegionHasEdgeCurves3d(const KvGeRegionInterface* region);

class FaceSilhouetteTracer : public ZeroCurveTracer {
 public:
  static constexpr int32_t kCoordinates = 5;
  // Evaluations of the surface one run may spend (points, derivatives and the chords of path
  // lengths, each one). The step limits count steps, and a step whose correction never settles
  // costs a hundred iterations of eight evaluations: a damaged net (a control point a hundred
  // orders of magnitude off) then kept a run at the step limit for 19 million evaluations. The
  // largest runs of ordinary faces take about 155 000 (a torus seen side on at 1e-10); past the
  // budget the run stops stepping and reports runStepsSpent, so a run within it gives what it
  // gave before. A face may be traced twice (the tracer, then the silhouette builder), and both
  // runs together stay within a second of the sanitized fuzz build.
  static constexpr int64_t kMaxRunEvaluations = 300000;

  // The root search along one boundary curve: its settings and its result bits.
  struct NewtonSettings {
    double smallTolerance = 0.0;
    double convergenceTolerance = 0.0;
    double decreaseFactor = 2.0;
    int32_t minimumIterations = 10;
    int32_t maximumSmallIterations = 10;
    double growthLimit = 100000.0;
  };
  static constexpr int32_t kNoChange = 0x10;
  static constexpr int32_t kEvaluationFailed = 0x100;
  static constexpr int32_t kDiverged = 0x200;
  static constexpr int32_t kSmallOften = 0x10000;
  static constexpr int32_t kConverged = 0x20000;

  FaceSilhouetteTracer();
  ~FaceSilhouetteTracer() override;

  // KvError eInvalidInput unless positive, finite and below 1e100.
  void setTolerance(double tolerance);
  // Stores the unit copy; KvError eInvalidInput for a zero vector or a component that is not
  // finite below 1e100.
  void setViewDirection(const KvGeVector3d& direction);
  // box and region may be null (the envelope, no loops: the box's sides bound the face). A box
  // side that is not finite below 1e100 counts as unbounded.
  void setFace(const KvGeSurface* surface, const KvGeUvBox* box, const KvGeRegionInterface* region);
  // KvError eInvalidInput "Surface not set" without a surface.
  void prepare();

  // Finds the seeds and traces from them; result() tells whether the face was handled: true when
  // the whole face is silhouette (nothing traced), when no seed was found, or when at least one
  // curve was traced and the run did not spend its steps (runStepsSpent).
  void run() override;
  bool result() const { return result_; }
  // Evaluations of the surface the last run spent (see kMaxRunEvaluations).
  int64_t evaluationCount() const { return evaluations_; }

  // false for a curve of one point; KvError_InvalidIndex beyond curveCount. Either output may be
  // null.
  bool getCurve(int32_t index, KvGeLightNurbCurve* spatial, KvGeLightNurbCurve* uv) const;

  // (Su x Sv) . V at (u, v); false when the surface gives no finite answer.
  bool silhouetteFunction(double u, double v, double& value) const;

  // The root search of g(t) = F(c(t) + offset) for t within [lower, upper], from t (clamped into
  // the interval). Returns the result bits; best receives the parameter of the smallest |g| seen
  // and bestValue that |g|. Every search ends within 1000 iterations. startValue, when given,
  // receives g at the clamped start (left alone when it cannot be evaluated).
  int32_t solveOnCurve(const KvGeCurve2d& curve, const KvGePoint2d& offset, double lower,
                       double upper, double& t, double& best, double& bestValue,
                       const NewtonSettings& settings, double* startValue = nullptr) const;

 protected:
  // One boundary curve: its parameter-space curve with interval and offset, its edge curve.
  struct Edge {
    const KvGeCurve2d* curve2d = nullptr;
    double lower2d = 0.0, upper2d = 0.0;
    KvGePoint2d offset;
    const KvGeCurve3d* curve3d = nullptr;
    double lower3d = 0.0, upper3d = 0.0;
  };
  // Whether the edge's curve runs along V all the way, so that the face meets the silhouette
  // along it.
  bool edgeOnSilhouette(const Edge& edge) const;
  // Moves the edge's parameter-space curve into the face by the smallest power-of-two multiple
  // of the tolerance that puts one side strictly inside. KvError eGeneralModelingFailure
  // "Unable to offset curve!" when neither side gets there.
  void offsetIntoFace(Edge& edge);
  int32_t branchDirections(TracerSeed& seed, BranchPair* pairs, int32_t max) override;
  TracePoint* stepFrom(double h) override;
  double errorRatio(const TracePoint& point, const TracePoint& interpolated) override;

 private:
  struct PointOrder {
    bool operator()(const KvGePoint3d& a, const KvGePoint3d& b) const {
      return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
    }
  };

  void findBoundarySeeds();
  void collectEdges(std::vector<Edge>& edges);
  void rootsOnEdge(const Edge& edge, std::vector<double>& roots) const;
  // The seeds of one boundary point (its periodic twins included): [first, end).
  std::pair<int32_t, int32_t> addSeedsAt(double u, double v);
  int32_t addSeed(int32_t kind, const KvGePoint2d& uv, const KvGePoint3d& point, const void* owner);
  void mergeSeeds();
  void snapEnds();

  bool isWholeSurfaceSilhouette() const;
  bool silhouetteTangent(const double* point, double* out, const double* reference) const;
  bool correctOntoSilhouette(double* point) const;
  bool gradientStep(double u, double v, double& gu, double& gv) const;
  bool inFaceBox(double u, double v) const;
  void configureIndicator(KvGeRegionIndicator& indicator) const;

  std::map<int32_t, const KvGeCurve3d*> seedEdges_;
  std::map<KvGePoint3d, int32_t, PointOrder> seedIndexByPoint_;
  KvGeVector3d direction_;
  const KvGeSurface* surface_ = nullptr;
  double silhouetteTolerance_ = 1e-10;
  int32_t ownerCounter_ = 0;
  KvGeSurfacePoles poleData_;
  KvGeSurfacePoleFinder poleFinder_;
  const KvGeRegionInterface* region_ = nullptr;
  bool result_ = false;
  // Counted by every evaluation of the surface since the run began (mutable: counting is no
  // change of state).
  mutable int64_t evaluations_ = 0;
  // The box's sides when the face has no loops of its own.
  std::vector<std::unique_ptr<KvGeCurve2d>> boxSides_;
};

}  // namespace KvGeZeroCurveTracerNamespace

#endif  // KV_GE_FACE_SILHOUETTE_TRACER_H
