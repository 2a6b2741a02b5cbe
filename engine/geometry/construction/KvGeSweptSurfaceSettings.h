#ifndef KV_GE_SWEPT_SURFACE_SETTINGS_H
#define KV_GE_SWEPT_SURFACE_SETTINGS_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvGeSurface;

// How the frame that carries a sweep's contour turns along the path.
enum KvGeSweepFrameMode : int32_t {
  kSweepFrameRefVector = 0,             // a reference direction held across the tangent
  kSweepFrameRefSurface = 1,            // the normal of a reference surface held across it
  kSweepFrameRotationMinimizing = 2,    // any other value as well
};

// What the caller asks of a sweep. The pointers are not owned; they must outlive every builder
// and source made from these settings.
struct KvGeSweptSurfaceSettings {
  KvGeTolerance tolerance{1e-10, 1e-10};
  double startScale = 1.0;
  double endScale = 1.0;
  // Only endTwist - startTwist turns the contour; the start twist alone rotates nothing.
  double startTwist = 0.0;
  double endTwist = 0.0;
  int32_t frameMode = kSweepFrameRotationMinimizing;
  KvGeVector3d referenceVector{1.0, 0.0, 0.0};
  const KvGeSurface* referenceSurface = nullptr;
  // Where the contour's size is measured from and which way its local x axis points.
  const KvGePoint3d* contourOrigin = nullptr;
  const KvGeVector3d* contourXDirection = nullptr;
  // Path parameters of the sections, read with three or more contours.
  KvArray<double> sectionParams;
};

#endif  // KV_GE_SWEPT_SURFACE_SETTINGS_H
