#ifndef KV_GE_REPLAY_SILHOUETTE_BUILDER_H
#define KV_GE_REPLAY_SILHOUETTE_BUILDER_H

#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplayOperators.h"
#include "KvGeSilhouettePiece.h"
#include "KvGeTolerance.h"
#include "KvGeUvBox.h"
#include "KvGeVector3d.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeRegionInterface;
class KvGeSurface;

// "Silhouette": one run of the silhouette builder. The inputs are filled by create and the
// options by the recording site, the outputs before the end. A recorded operator refers to the
// builder's geometry and pieces without owning them, so it must end before the builder changes;
// a replayed one owns what it was given (with the flag) or read and, after run, the pieces'
// curves.
class KvGeReplaySilhouetteBuilder : public KvReplay::Operator {
 public:
  KvString name() const override { return u"Silhouette"; }
  ~KvGeReplaySilhouetteBuilder() override;

  // Curve mode with a curve (the first interval of domain is its interval), else surface mode.
  // With ownsGeometry the curve, or the surface when there is no region, becomes the operator's,
  // and so does the region (which then brings its own surface).
  static KvGeReplaySilhouetteBuilder* create(const KvGeCurve3d* curve, const KvGeSurface* surface,
                                             const KvGeUvBox& domain,
                                             const KvGeRegionInterface* region,
                                             const KvGeTolerance& tolerance,
                                             const KvGeVector3d& direction, bool ownsGeometry);
  // Copies the pieces; with takeOwnership their curves (each once) become the operator's.
  void setSilhouettes(const KvArray<KvGeSilhouettePiece>& pieces, bool takeOwnership);
  // Runs the recorded build again with validation on: success is false where the builder
  // failed or a piece failed its validation. The pieces' curves become the operator's.
  void run() override;
  // The run has no check of its own: replaying compares the outputs.
  KvReplay::Verdict validate() override { return {true, KvString()}; }
  bool isComposite() const override { return true; }
  // The region a record was read into, owned from now on (an earlier one is deleted); it also
  // becomes the region searched.
  void adoptRegion(KvGeRegionInterface* owned);

  KvGeReplayEntityRef curve;
  KvGeReplayEntityRef surface;
  KvGeUvBox domain;
  // Borrowed, or ownedRegion.
  const KvGeRegionInterface* region = nullptr;
  KvGeTolerance tolerance = kvgeDefaultTolerance;
  KvGeVector3d direction{0.0, 0.0, 0.0};
  bool recognize = false;
  bool genericCase = true;
  bool analyticCases = true;
  bool exclude = true;
  bool isAnalytic = false;
  bool success = false;
  KvArray<KvGeSilhouettePiece> silhouettes;
  std::vector<std::unique_ptr<KvGeCurve3d>> ownedCurves3d;
  std::vector<std::unique_ptr<KvGeCurve2d>> ownedCurves2d;
  std::unique_ptr<KvGeRegionInterface> ownedRegion;
};

#endif  // KV_GE_REPLAY_SILHOUETTE_BUILDER_H
