// The transform node: applies one 4x4 matrix to every primitive, keeping each primitive's kind
// where the matrix allows. The identity takes the node out of the chain; a pure translation goes
// to a translation node the transform node keeps.
#ifndef KV_GI_XFORM_IMPL_H
#define KV_GI_XFORM_IMPL_H

#include <vector>

#include "KvGeBoundBlock3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGiConveyorNodes.h"
#include "KvGiConveyorPrimitives.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"

class KvGiXformImpl : public KvGiConveyorNodeImpl<KvGiXform>, public KvGiConveyorGeometry {
 public:
  // Transform classes.
  enum Kind : int32_t {
    kIdentity = 0,
    kSimilarity = 1,
    kNonUniform = 2,
    kSkew = 3,
    kDegenerate = 4,
    kTranslation = 5
  };

  KvGiXformImpl();
  ~KvGiXformImpl() override;

  void setTransform(const KvGeMatrix3d& matrix) override;
  void getTransform(KvGeMatrix3d& matrix) const override { matrix = m_; }
  void setFlatten(bool on) override { flatten_ = on; }
  bool isFlatten() const override { return flatten_; }
  const KvGeMatrix3d& matrix() const { return m_; }
  Kind kind() const { return kind_; }
  bool isMirrored() const { return mirrored_; }
  bool isPerspective() const { return perspective_; }
  double uniformScale() const { return scale_; }

  KVGI_OVERRIDE_CONVEYOR_PRIMITIVES
  void extentsProc(const KvGePoint3d* corners, bool transformable) override;
  void* queryProc() override { return destination().queryProc(); }
  bool blockTestProc(int32_t kind, int32_t flags, const KvGePoint3d& point,
                     const KvGeBoundBlock3d* block) override;
  // The destination gets the block's parallelepiped mapped, and the flags say how: 0x1 mapped,
  // 0x2 no longer a similarity, 0x4 degenerate or in perspective.
  void boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& flags) override;

 protected:
  KvGiConveyorGeometry& target() override;

 private:
  KvGePoint3d mapPoint(const KvGePoint3d& p) const;
  const KvGePoint3d* mapPoints(int32_t count, const KvGePoint3d* points, bool flatten);
  KvGeVector3d mapVector(const KvGeVector3d& v) const {
    return KvGeMatrix3d::transformVector(m_, v);
  }
  KvGeBoundBlock3d mapBlock(const KvGeBoundBlock3d& block) const;
  // Null when the mapped vector is exactly zero.
  const KvGeVector3d* mapExtrusion(const KvGeVector3d* e, KvGeVector3d& out) const;
  const KvGeVector3d* mapNormal(const KvGeVector3d* n, KvGeVector3d& out) const;
  // A curve sampled in model space and sent through this node's polyline entry, for perspective.
  void sampledOut(const KvGeCurve3d& curve, bool closed, const KvGeVector3d* normal,
                  const KvGeVector3d* extrusion);

  KvGeMatrix3d m_;
  double scale_ = 1.0;
  Kind kind_ = kIdentity;
  bool mirrored_ = false;
  bool perspective_ = false;
  bool axisAligned_ = true;
  bool flatten_ = false;
  std::vector<KvGePoint3d> points_;
  std::vector<KvGeVector3d> faceNormals_, vertexNormals_;
  std::vector<int32_t> faceList_;
  std::vector<int16_t> edgeColors_;
  std::vector<KvCmEntityColor> edgeTrueColors_;
  std::vector<KvGiObjectId> edgeLayers_, edgeLinetypes_;
  std::vector<intptr_t> edgeMarkers_;
  std::vector<uint8_t> edgeVisibility_;
  KvSmartPtr<KvGiXformOptimizer> optimizer_;
};

#endif  // KV_GI_XFORM_IMPL_H
