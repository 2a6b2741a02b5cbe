#include "KvGeReplaySilhouetteBuilder.h"

#include <algorithm>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeRegion.h"
#include "KvGeSilhouetteBuilder.h"
#include "KvGeSurface.h"

KvGeReplaySilhouetteBuilder::~KvGeReplaySilhouetteBuilder() = default;

KvGeReplaySilhouetteBuilder* KvGeReplaySilhouetteBuilder::create(
    const KvGeCurve3d* curve, const KvGeSurface* surface, const KvGeUvBox& domain,
    const KvGeRegionInterface* region, const KvGeTolerance& tolerance,
    const KvGeVector3d& direction, bool ownsGeometry) {
  auto* op = new KvGeReplaySilhouetteBuilder;
  if (curve) {
    op->curve.setCurve3d(curve, ownsGeometry);
  } else {
    op->surface.setSurface(surface, ownsGeometry && !region);
    op->region = region;
    if (ownsGeometry && region) op->ownedRegion.reset(const_cast<KvGeRegionInterface*>(region));
  }
  op->domain = domain;
  op->tolerance = tolerance;
  op->direction = direction;
  return op;
}

void KvGeReplaySilhouetteBuilder::adoptRegion(KvGeRegionInterface* owned) {
  if (ownedRegion.get() != owned) ownedRegion.reset(owned);
  region = owned;
}

void KvGeReplaySilhouetteBuilder::setSilhouettes(const KvArray<KvGeSilhouettePiece>& pieces,
                                                 bool takeOwnership) {
  silhouettes = pieces;
  if (!takeOwnership) return;
  // Pieces cut from one curve share it: each curve is owned once.
  for (int32_t i = 0; i < pieces.length(); ++i) {
    KvGeCurve3d* c3 = pieces[i].curve3d;
    if (c3 && std::none_of(ownedCurves3d.begin(), ownedCurves3d.end(),
                           [&](const auto& p) { return p.get() == c3; }))
      ownedCurves3d.emplace_back(c3);
    KvGeCurve2d* c2 = pieces[i].curve2d;
    if (c2 && std::none_of(ownedCurves2d.begin(), ownedCurves2d.end(),
                           [&](const auto& p) { return p.get() == c2; }))
      ownedCurves2d.emplace_back(c2);
  }
}

void KvGeReplaySilhouetteBuilder::run() {
  KvGeSilhouetteBuilder builder;
  builder.setTolerance(tolerance);
  const auto* c = static_cast<const KvGeCurve3d*>(curve.entity3d());
  if (c)
    builder.setCurve(c, domain.u);
  else
    builder.setSurface(static_cast<const KvGeSurface*>(surface.entity3d()), domain, region);
  builder.setDirection(direction)
      .setRecognize(recognize)
      .setGenericCase(genericCase)
      .setExclude(exclude)
      .setAnalyticCases(analyticCases)
      .setValidate(true);
  // A piece that is no silhouette of the face makes the validated run answer false.
  success = builder.run();
  isAnalytic = builder.isAnalytic();
  // Only the pieces' curves move over; whatever else the builder made it frees itself.
  for (const KvGeSilhouettePiece& piece : builder.silhouettes()) {
    if (piece.curve3d) builder.detachCurve(piece.curve3d);
    if (piece.curve2d) builder.detachCurve2d(piece.curve2d);
  }
  setSilhouettes(builder.silhouettes(), true);
}
