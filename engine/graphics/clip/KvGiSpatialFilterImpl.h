// Sorts whole primitives by their extents against a box (a rectangle in x-y with optional lower
// and upper z limits) and passes each, unchanged, to one of three outputs: inside (its extents
// lie wholly in the box), intersecting (they overlap it) or outside (they miss it). Nothing is
// clipped here; a clipper behind the intersecting output does that. Each primitive is measured
// by an extents accumulator made through its registered class.
#ifndef KV_GI_SPATIAL_FILTER_IMPL_H
#define KV_GI_SPATIAL_FILTER_IMPL_H

#include <cstdint>
#include <vector>

#include "KvGeExtents2d.h"
#include "KvGeExtents3d.h"
#include "KvGiConveyorNodes.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiModuleClasses.h"

class KvGiSpatialFilterImpl : public KvGiSpatialFilter,
                              public KvGiConveyorInput,
                              public KvGiGeometrySimplifier {
 public:
  enum Route { kInside, kIntersecting, kOutside };

  // Raises eNotInitializedYet when the extents accumulator's class is not registered.
  KvGiSpatialFilterImpl();
  ~KvGiSpatialFilterImpl() override;

  KvGiConveyorInput& inputSide() { return *this; }
  KvGiConveyorOutput& insideOutput() { return outputs_[kInside]; }
  KvGiConveyorOutput& intersectingOutput() { return outputs_[kIntersecting]; }
  KvGiConveyorOutput& outsideOutput() { return outputs_[kOutside]; }

  // Sources always feed the filter. Without a valid rectangle and without limits the filter is
  // transparent: everything goes to the inside output unmeasured (rather than linking sources to
  // the outside output, which would drop what an inactive filter is handed).
  void attachSource(KvGiConveyorOutput& source) override;
  void detachSource(KvGiConveyorOutput& source) override;

  void setBox(const KvGeExtents2d& box, bool clipLower, double lower, bool clipUpper, double upper);
  void box(KvGeExtents2d& box, bool& clipLower, double& lower, bool& clipUpper,
           double& upper) const;
  bool isActive() const { return clipLower_ || clipUpper_ || box_.isValidExtents(); }
  // Where extents go; exposed for the older clipper and for tests.
  Route classify(const KvGeExtents3d& extents) const;

  // Whether the drawing asks for any of the tessellation bits in the mask: 1 lightweight
  // polylines, 2 NURBS curves, 4 text, 8 shapes.
  bool hasConveyorFlag(uint32_t mask) const;
  void setDrawContext(KvGiConveyorContext* context);
  void setDeviation(const KvGiDeviation* deviation);
  void setDeviation(const KvArray<double>& values);

#define KVGI_SPATIAL_FILTER_PRIMITIVE(name, params, args) void name params override;
  KVGI_CONVEYOR_PRIMITIVES(KVGI_SPATIAL_FILTER_PRIMITIVE)
#undef KVGI_SPATIAL_FILTER_PRIMITIVE
  void extentsProc(const KvGePoint3d* corners, bool transformable) override;
  void boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& flags) override;

 private:
  class Output : public KvGiConveyorOutput {
   public:
    void attachDestination(KvGiConveyorGeometry& destination) override {
      destination_ = &destination;
    }
    KvGiConveyorGeometry& destination() const override { return *destination_; }

   private:
    KvGiConveyorGeometry* destination_ = &kvgiEmptyGeometry();
  };

  // Measures the primitive (call made on the accumulator), then makes the same call on the
  // destination its extents choose; unbounded primitives go to the intersecting output as they
  // are.
  template <class Call>
  void route(Call&& call, bool unbounded);
  void routeTo(Route to, const auto& call);

  // The primitives with a rule of their own. Each answers true when it dealt with the call; the
  // template catches every other primitive's arguments (an exact overload is preferred to it).
  bool handledHere(const KvGiPolyline& polyline, const KvGeMatrix3d* transform,
                   uint32_t firstSegment, uint32_t endSegment);
  bool handledHere(const KvGeNurbCurve3d& curve);
  bool handledHere(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                   const KvChar* characters, int32_t length, bool raw,
                   const KvGiTextStyle* style, const KvGeVector3d* extrusion);
  bool handledHere(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                   const KvChar* characters, int32_t length, bool raw,
                   const KvGiTextStyle* style, const KvGeVector3d* extrusion,
                   const KvGePoint3d* extents);
  bool handledHere(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                   int32_t shapeNumber, const KvGiTextStyle* style,
                   const KvGeVector3d* extrusion);
  template <class... Args>
  bool handledHere(const Args&...) {
    return false;
  }

  std::vector<KvGiConveyorOutput*> sources_;
  Output outputs_[3];
  KvGeExtents2d box_;
  bool clipLower_ = false, clipUpper_ = false;
  double lower_ = 0, upper_ = 0;
  KvSmartPtr<KvGiExtAccum> accumulator_;
};

#endif  // KV_GI_SPATIAL_FILTER_IMPL_H
