#ifndef KV_GE_ROLLING_BALL_BLEND_H
#define KV_GE_ROLLING_BALL_BLEND_H

class KvGeCircArc3d;
class KvGeCurve3d;
class KvGeNurbSurface;
class KvGeSurface;

// A rolling-ball blend as the solid-model data gives it: the path of the ball's centre, the two
// surfaces it touches and its radius. The pointers are views; the objects must outlive the
// record.
struct KvGeRollingBallBlendData {
  const KvGeCurve3d* spine = nullptr;
  const KvGeSurface* support1 = nullptr;
  const KvGeSurface* support2 = nullptr;
  double radius = 0.0;
  bool spineAlongU = true;
};

// An explicit surface for the blend: the cross-section arcs between the two contact points at
// samples of the spine, each as rational quadratic arcs of one common span count, are the rows
// of a net cubic along the spine (u with spineAlongU, else v) and quadratic across. False,
// result unchanged, for a radius within 1e-10 of zero, not finite or reaching 1e300, or a
// cross-section that cannot be built; a spine whose samples all coincide raises
// KvError_InvalidIndex.
bool kvgeRollingBallBlendSurface(KvGeNurbSurface& result, const KvGeCurve3d* spine,
                                 const KvGeSurface* support1, const KvGeSurface* support2,
                                 double radius, bool spineAlongU);

// The cross-section at spine parameter t: the arc about the spine point of radius |radius|
// from its foot on support 1 to its foot on support 2, turning clockwise seen along the spine,
// so that every row of a blend runs the same way round (its normal is the plane of the centre
// and the feet, or the spine's tangent when they are in line). The solid-model data orders its
// supports so that this is the side the ball fills. start and end receive its angles, at least
// 0.002 apart. False when a foot cannot be found.
bool kvgeBlendCrossSectionArc(const KvGeSurface& support1, const KvGeSurface& support2,
                              const KvGeCurve3d& spine, double t, KvGeCircArc3d& arc,
                              double& start, double& end, double radius, double tolerance);

#endif  // KV_GE_ROLLING_BALL_BLEND_H
