#include "KvGeInterpSourceToNurbs.h"

#include <cmath>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveOnSurfaceDerivatives.h"
#include "KvGeSurface.h"

namespace {

// The distance of the predicted point (the first three values) from the true one, over the
// tolerance; derivatives are not compared.
double pointError(const double* prediction, const double* buffer, double tolerance) {
  const double dx = buffer[0] - prediction[0];
  const double dy = buffer[1] - prediction[1];
  const double dz = buffer[2] - prediction[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz) / tolerance;
}

}  // namespace

int32_t KvGeInterpSourceCurve_ToNurbs::evaluate(double t, double* out, const double*) {
  KvGeVector3d derivative;
  const KvGePoint3d p = curve_.evaluate(t, 1, &derivative);
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
  out[3] = derivative.x;
  out[4] = derivative.y;
  out[5] = derivative.z;
  return 0;
}

int32_t KvGeInterpSourceCurve_ToNurbs::estimateError(double t, double& error,
                                                     const double* prediction, bool& ready,
                                                     double* buffer) {
  if (!ready) {
    evaluate(t, buffer, prediction);
    ready = true;
  }
  error = pointError(prediction, buffer, tolerance_);
  return 0;
}

int32_t KvGeInterpSourceCurveOnSurface_ToNurbs::evaluate(double t, double* out, const double*) {
  KvGeVector2d uv[2];
  KvGePoint2d at;
  curve_.evaluate(at, t, 1, &uv[1]);
  uv[0] = at - KvGePoint2d::kOrigin;
  KvGeDerivativeMatrix s(2, 2);
  kvgeSurfaceDerivativeMatrix(surface_, at, 1, s);
  KvGeVector3d c[2];
  kvgeComposeCurveOnSurfaceDerivatives(1, s, uv, c);
  out[0] = c[0].x;
  out[1] = c[0].y;
  out[2] = c[0].z;
  out[3] = c[1].x;
  out[4] = c[1].y;
  out[5] = c[1].z;
  return 0;
}

int32_t KvGeInterpSourceCurveOnSurface_ToNurbs::estimateError(double t, double& error,
                                                              const double* prediction, bool& ready,
                                                              double* buffer) {
  if (!ready) {
    evaluate(t, buffer, prediction);
    ready = true;
  }
  error = pointError(prediction, buffer, tolerance_);
  return 0;
}

int32_t KvGeInterpSourceSurface_ToNurbs::evaluate(const KvGePoint2d& uv,
                                                  KvGeHermiteSurfaceInterpolation::Sample& sample,
                                                  int32_t) {
  KvGeDerivativeMatrix d(3, 3);
  kvgeSurfaceDerivativeMatrix(surface_, uv, 2, d);
  sample.point = d.at(0, 0);
  sample.alongV = d.at(0, 1);
  sample.alongU = d.at(1, 0);
  sample.mixed = d.at(1, 1);
  return 0;
}
