// The projector nodes: every point, vector and normal of a primitive is projected onto the plane
// along its normal D and an equivalent primitive goes on; circles seen at a slant become
// elliptical arcs, normals become D or -D. Nothing is tessellated.
#ifndef KV_GI_PROJECTOR_IMPL_H
#define KV_GI_PROJECTOR_IMPL_H

#include <vector>

#include "KvGeCircArc3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGiConveyorPrimitives.h"
#include "KvGiFaceData.h"
#include "KvGiProjector.h"

// The projection and the geometry face, shared by both nodes.
class KvGiProjection : public KvGiConveyorGeometry {
 public:
  KvGiProjection();
  void setDestination(KvGiConveyorGeometry* destination) { destination_ = destination; }
  void setPlane(const KvGePlane& plane);
  const KvGePlane& plane() const { return plane_; }
  const KvGeVector3d& direction() const { return direction_; }
  const KvGeMatrix3d& matrix() const { return matrix_; }

  KVGI_OVERRIDE_CONVEYOR_PRIMITIVES
  void extentsProc(const KvGePoint3d* corners, bool transformable) override;
  void* queryProc() override { return destination_->queryProc(); }
  bool blockTestProc(int32_t kind, int32_t flags, const KvGePoint3d& point,
                     const KvGeBoundBlock3d* block) override;
  void boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& flags) override;

 private:
  KvGePoint3d point(const KvGePoint3d& p) const { return matrix_ * p; }
  KvGeVector3d vector(const KvGeVector3d& v) const {
    return KvGeMatrix3d::transformVector(matrix_, v);
  }
  // D when the normal does not point away from it, else -D.
  const KvGeVector3d& normal(const KvGeVector3d& n) const {
    return n.dotProduct(direction_) >= 0.0 ? direction_ : opposite_;
  }
  // Null when the projection is exactly zero.
  const KvGeVector3d* extrusion(const KvGeVector3d* e);
  const KvGePoint3d* points(int32_t count, const KvGePoint3d* given);
  const KvGiFaceData* faceNormals(const KvGiFaceData* data, int32_t faces);
  const KvGiVertexData* vertexNormals(const KvGiVertexData* data, int32_t vertices);
  KvGeBoundBlock3d block(const KvGeBoundBlock3d& given) const;
  // The arc (or full circle) projected as an elliptical arc.
  void slanted(const KvGeCircArc3d& arc, const KvGePoint3d* ends, int32_t arcType,
               const KvGeVector3d* extrusion);

  KvGePlane plane_;
  KvGeVector3d direction_{0, 0, 1}, opposite_{0, 0, -1};
  KvGeMatrix3d matrix_;
  KvGiConveyorGeometry* destination_ = nullptr;
  std::vector<KvGePoint3d> points_;
  std::vector<KvGeVector3d> faceNormals_, vertexNormals_, pointNormals_, pointExtrusions_;
  KvGiFaceData faceData_;
  KvGiVertexData vertexData_;
  KvGeVector3d extrusion_;
};

template <class Interface>
class KvGiProjectorNode : public KvGiConveyorNodeImpl<Interface> {
 public:
  KvGiProjectorNode() { projection_.setDestination(this->destination_); }
  void attachDestination(KvGiConveyorGeometry& destination) override {
    projection_.setDestination(&destination);
    KvGiConveyorNodeImpl<Interface>::attachDestination(destination);
  }
  void enable() override { setEnabled(true); }
  void disable() override { setEnabled(false); }
  bool isEnabled() const override { return enabled_; }
  KvGiProjection& projection() { return projection_; }

 protected:
  KvGiConveyorGeometry& target() override {
    return enabled_ ? static_cast<KvGiConveyorGeometry&>(projection_) : *this->destination_;
  }
  KvGiProjection projection_;

 private:
  void setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    this->updateSources();
  }
  bool enabled_ = false;
};

class KvGiXYProjectorImpl : public KvGiProjectorNode<KvGiXYProjector> {};

class KvGiPlaneProjectorImpl : public KvGiProjectorNode<KvGiPlaneProjector> {
 public:
  void setProjectionPlane(const KvGePlane& plane) override { projection_.setPlane(plane); }
  const KvGePlane& projectionPlane() const override { return projection_.plane(); }
  const KvGeVector3d& projectionDirection() const override { return projection_.direction(); }
};

#endif  // KV_GI_PROJECTOR_IMPL_H
