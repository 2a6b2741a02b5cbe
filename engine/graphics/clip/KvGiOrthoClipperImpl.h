// The older ortho clipper: clips by an orthogonal prism (a 2D boundary in x-y between optional
// lower and upper z limits; a vectorizer's front and back planes alone are limits without a
// boundary). It does no geometry of its own: whole primitives that can be sorted by their extents
// go through a spatial filter (inside ones pass, outside ones are dropped, the rest are clipped),
// the others straight to a prism intersector. Inactive (no boundary, no limit) it is bypassed.
#ifndef KV_GI_ORTHO_CLIPPER_IMPL_H
#define KV_GI_ORTHO_CLIPPER_IMPL_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "KvGiConveyorPrimitives.h"
#include "KvGiModuleClasses.h"
#include "KvGiOrthoPrismIntersectorImpl.h"
#include "KvGiSpatialFilterImpl.h"

class KvGiOrthoClipperImpl : public KvGiConveyorNodeImpl<KvGiOrthoClipper>,
                             public KvGiConveyorGeometry {
 public:
  KvGiOrthoClipperImpl();
  ~KvGiOrthoClipperImpl() override;

  // Two points are opposite corners of a rectangle, given in any order; one point raises
  // KvError eInvalidInput and changes nothing.
  void setBoundary(const KvArray<KvGePoint2d>& points, bool clipLower, double lower, bool clipUpper,
                   double upper);
  void setBoundary(uint32_t count, const KvGePoint2d* points, bool clipLower, double lower,
                   bool clipUpper, double upper);
  void boundary(KvArray<KvGePoint2d>& points, bool& clipLower, double& lower, bool& clipUpper,
                double& upper) const;
  void setDrawContext(KvGiConveyorContext* context) override;
  // The tolerance curves are broken down to when they are cut, for both sub-nodes: a source
  // asked per point (null: the values stored last), or one value per deviation kind, which
  // replaces the source. The source must outlive its use.
  virtual void setDeviation(const KvGiDeviation* deviation);
  virtual void setDeviation(const KvArray<double>& values);
  void attachDestination(KvGiConveyorGeometry& destination) override;
  // The same without re-pointing the sources.
  void storeDestination(KvGiConveyorGeometry& destination);

  bool isActive() const;
  bool isRectangular() const { return rectangular_; }
  KvGiOrthoPrismIntersectorImpl& prismIntersector() { return *prism_; }

#define KVGI_ORTHO_CLIPPER_PRIMITIVE(name, params, args) void name params override;
  KVGI_CONVEYOR_PRIMITIVES(KVGI_ORTHO_CLIPPER_PRIMITIVE)
#undef KVGI_ORTHO_CLIPPER_PRIMITIVE
  void extentsProc(const KvGePoint3d* corners, bool transformable) override;
  void boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& flags) override;

 protected:
  KvGiConveyorGeometry& target() override;

 private:
  void relink();
  void wireFilter();
  bool curvesToFilter() const;

  KvSmartPtr<KvGiOrthoPrismIntersectorImpl> prism_;
  KvSmartPtr<KvGiSpatialFilterImpl> filter_;
  KvArray<KvGePoint2d> points_;
  bool clipLower_ = false, clipUpper_ = false;
  double lower_ = 0, upper_ = 0;
  bool rectangular_ = false;
};

#endif  // KV_GI_ORTHO_CLIPPER_IMPL_H
