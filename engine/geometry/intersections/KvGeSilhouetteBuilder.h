#ifndef KV_GE_SILHOUETTE_BUILDER_H
#define KV_GE_SILHOUETTE_BUILDER_H

// The silhouette of a surface patch for a parallel view direction: the curves on the surface
// where the normal is perpendicular to the direction, each as a 3D curve with a range and its
// parameter-space curve with a range. Patches whose normals all stay clear of perpendicular are
// rejected from the cone of their control net before anything is traced; the others go to the
// face silhouette tracer.
//
// A plain value class, made on the caller's stack: configure, run once, read the pieces, detach
// the curves to keep, destroy. The input surface, curve and region belong to the caller and must
// outlive the run. One thread at a time.

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvGeParamInterval.h"
#include "KvGeSilhouettePiece.h"
#include "KvGeTolerance.h"
#include "KvGeUvBox.h"
#include "KvGeVector3d.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeNurbCurve2d;
class KvGeNurbCurve3d;
class KvGeRegionInterface;
class KvGeSurface;

// The parameter intervals of the curve over interval (null: its own; open ends searched within
// 1e3 of the other end or of 0) on which its tangent is parallel to direction in either sense,
// within tolerance (the sine of the angle between them). An isolated turn comes as an interval of
// one parameter, a straight stretch along the direction as the stretch. KvError eInvalidInput for
// a zero or not finite direction.
void kvgeTangentParallelIntervals(KvArray<KvGeParamInterval>& out, const KvGeCurve3d& curve,
                                  const KvGeParamInterval* interval, const KvGeVector3d& direction,
                                  double tolerance);

class KvGeSilhouetteBuilder {
 public:
  KvGeSilhouetteBuilder();
  // Deletes every curve still owned (each once however often it stands in the owned arrays).
  ~KvGeSilhouetteBuilder();
  KvGeSilhouetteBuilder(const KvGeSilhouetteBuilder&) = delete;
  KvGeSilhouetteBuilder& operator=(const KvGeSilhouetteBuilder&) = delete;

  // Surface mode. region may be null.
  KvGeSilhouetteBuilder& setSurface(const KvGeSurface* surface, const KvGeUvBox& domain,
                                    const KvGeRegionInterface* region);
  // Curve mode: the first interval of the domain becomes the curve's interval.
  KvGeSilhouetteBuilder& setCurve(const KvGeCurve3d* curve, const KvGeParamInterval& interval);
  // KvError eInvalidInput unless both values are positive, finite and below 1e100.
  KvGeSilhouetteBuilder& setTolerance(const KvGeTolerance& tolerance);
  // Need not be unit; KvError eInvalidInput for a zero vector or a component that is not finite
  // below 1e100.
  KvGeSilhouetteBuilder& setDirection(const KvGeVector3d& direction);
  KvGeSilhouetteBuilder& setRecognize(bool on);
  KvGeSilhouetteBuilder& setGenericCase(bool on);
  KvGeSilhouetteBuilder& setAnalyticCases(bool on);
  KvGeSilhouetteBuilder& setValidate(bool on);
  KvGeSilhouetteBuilder& setExclude(bool on);

  // Computes the silhouettes; false when a stage failed (the pieces added before stay). With
  // validation on, a piece that leaves the surface, is not a silhouette or leaves the face
  // (checkSilhouettes) makes it false too.
  bool run();

  const KvArray<KvGeSilhouettePiece>& silhouettes() const { return silhouettes_; }
  bool isAnalytic() const { return isAnalytic_; }

  // The caller owns the curve from now on.
  void detachCurve(const KvGeCurve3d* curve);
  // The same for a parameter-space curve.
  void detachCurve2d(const KvGeCurve2d* curve);
  void detachAllCurves();

  // Appends a piece; the builder takes both curves over. A null range stands for the curve's own
  // interval.
  void addSilhouette(KvGeCurve3d* curve3d, const KvGeRange* range3d, KvGeCurve2d* curve2d,
                     const KvGeRange* range2d);
  // Cuts a closed-form silhouette curve (taken over) at the surface's poles and to the face,
  // projecting each remaining part into parameter space.
  void addAnalyticCurve(KvGeCurve3d* curve);
  // The same over the given ranges of the curve only (the curve is taken over).
  void addCurveOverRanges(KvGeCurve3d* curve, const KvArray<KvGeRange>& ranges);
  // Appends to out the parts of [range] of the curve that lie on the face, cut at poles.
  void splitOnFace(const KvGeCurve3d& curve, const KvGeRange& range, KvArray<KvGeRange>& out) const;
  // Curve mode: a piece with no curves over range.
  void addCurveRange(const KvGeRange& range);
  // The validation run by run() when validate is on.
  void checkSilhouettes() const;

 private:
  bool computeSilhouettes();
  bool computeAnalytic();
  bool analyticByKind();
  bool lineSilhouette();
  bool sphereSilhouette();
  bool cylinderSilhouette();
  bool coneSilhouette();
  bool torusSilhouette();
  bool extrusionSilhouette();
  bool revolutionSilhouette();
  bool ellipConeSilhouette();
  bool normalsMissDirection() const;
  bool traceSilhouettes();
  // Adds a traced curve pair (one parameter for both), cut at the seams it runs past.
  void addTracedPieces(std::unique_ptr<KvGeNurbCurve3d> curve3d,
                       std::unique_ptr<KvGeNurbCurve2d> curve2d);
  void orientSilhouettes();
  void excludeOutsideRegion();

  const KvGeCurve3d* curve_ = nullptr;
  const KvGeSurface* surface_ = nullptr;
  KvGeUvBox domain;
  const KvGeRegionInterface* region_ = nullptr;
  KvGeTolerance tolerance_ = kvgeDefaultTolerance;
  KvGeVector3d direction{1.0, 0.0, 0.0};
  bool exclude = true;
  bool recognize = false;
  bool genericCase = true;
  bool analyticCases = true;
  bool validate = false;
  bool isAnalytic_ = false;
  // Depth of the nested additions made at seam crossings.
  int32_t seamDepth_ = 0;
  KvArray<KvGeSilhouettePiece> silhouettes_;
  KvArray<KvGeCurve3d*> owned3d_;
  KvArray<KvGeCurve2d*> owned2d_;
};

#endif  // KV_GE_SILHOUETTE_BUILDER_H
