#ifndef KV_MD_BR_ADAPTORS_H
#define KV_MD_BR_ADAPTORS_H

// Modeller bodies seen through the B-rep access interfaces, without copying: every topology
// element holds one adaptor of its kind (the body two, its file and its brep) that answers the
// interface straight from the element's members. The renderer, the solid-model writer and the
// filler then walk a modeller body as they walk a body read from a solid-model file.
//
// An adaptor is valid while its element hangs below a body; the step operations skip elements
// that are not (unlinked elements still held by a storage), which keeps the storage-wide walks of
// the file safe. An adaptor handed back to an operation must be one of this family: another
// object raises KvError eBadObjType; a start or current element that is not in the walked list
// raises eInvalidInput.

#include <atomic>
#include <cstdint>

#include "KvIBrEntity.h"

class KvMdBody;
class KvMdCoedge;
class KvMdComplex;
class KvMdEdge;
class KvMdFace;
class KvMdLoop;
class KvMdShell;
class KvMdVertex;

// The adapted element, not owned: the element owns its adaptor.
template <class Element>
class BaseIBr {
 public:
  explicit BaseIBr(Element* element) : element_(element) {}
  BaseIBr(const BaseIBr&) = delete;
  BaseIBr& operator=(const BaseIBr&) = delete;

  Element* element() const { return element_; }
  // The element behind an adaptor of this instantiation; null for null; KvError eBadObjType for
  // an object of another class.
  static Element* elementOf(const KvIBrEntity* adaptor);

 protected:
  Element* element_;
};

class KvMdBrFile final : public BaseIBr<KvMdBody>, public KvIBrFile {
 public:
  using BaseIBr::BaseIBr;
  KvIBrFile* ownerFile() const override;
  KvResult getId(int32_t& id) const override;
  // Over the body storage's lists, not over the topology tree.
  KvIBrComplex* stepComplex(KvIBrComplex* start, KvIBrComplex*& current) const override;
  KvIBrEdge* stepEdge(KvIBrEdge* start, KvIBrEdge*& current) const override;
  KvIBrFace* stepFace(KvIBrFace* start, KvIBrFace*& current) const override;
  KvIBrShell* stepShell(KvIBrShell* start, KvIBrShell*& current) const override;
  KvIBrVertex* stepVertex(KvIBrVertex* start, KvIBrVertex*& current) const override;
  // The body's one brep, whatever the start: a walk over the breps ends after it.
  KvIBrBrep* stepBrep(KvIBrBrep* start, KvIBrBrep*& current) const override;
  // Modeller bodies number no subentities: KvError eNotImplementedYet.
  KvIBrEntity* entityOfSubentId(int32_t type, int32_t index) const override;
};

class KvMdBrBrep final : public BaseIBr<KvMdBody>, public KvIBrBrep {
 public:
  using BaseIBr::BaseIBr;
  KvIBrFile* ownerFile() const override;
  KvResult getId(int32_t& id) const override;
  // A modeller body is placed where its geometry is: no transformation.
  bool getTransformation(KvGeMatrix3d& matrix) const override;
};

class KvMdBrComplex final : public BaseIBr<KvMdComplex>, public KvIBrComplex {
 public:
  using BaseIBr::BaseIBr;
  bool isValid() const override;
  KvIBrFile* ownerFile() const override;
  KvResult getId(int32_t& id) const override;
  KvIBrShell* stepShell(KvIBrShell* start, KvIBrShell*& current) const override;
};

// Free edges and free vertices of a shell are not exposed.
class KvMdBrShell final : public BaseIBr<KvMdShell>, public KvIBrShell {
 public:
  using BaseIBr::BaseIBr;
  bool isValid() const override;
  KvIBrFile* ownerFile() const override;
  KvResult getId(int32_t& id) const override;
  KvIBrComplex* owningComplex() const override;
  KvIBrFace* stepFace(KvIBrFace* start, KvIBrFace*& current) const override;

 private:
  // Where the last step found its face: a walk over a shell of many faces finds each current
  // face at once instead of searching the list from its start.
  mutable std::atomic<int32_t> lastFacePosition_{-1};
};

class KvMdBrFace final : public BaseIBr<KvMdFace>, public KvIBrFace {
 public:
  using BaseIBr::BaseIBr;
  bool isValid() const override;
  KvIBrFile* ownerFile() const override;
  KvResult getId(int32_t& id) const override;
  bool fillNurbSurface(KvGeNurbSurface& surface) const override;
  // A copy of the surface; one unbounded in a direction is bounded by the face: by its parameter
  // box when every coedge has a parameter curve, else by its 3D extents. KvError eOutOfMemory
  // when the surface cannot be copied.
  KvGeSurface* createSurface() const override;
  bool getSurfaceKind(KvGeEntityKind& kind) const override;
  bool isSameSenseAsSurface() const override;
  KvIBrShell* owningShell() const override;
  KvIBrLoop* stepLoop(KvIBrLoop* start, KvIBrLoop*& current) const override;
  bool getTrueColor(uint32_t& color) const override;
  bool getMaterialHandle(uint64_t& handle) const override;
  // The mapping's U tiling stands for both directions.
  bool getMaterialMapping(KvGeMatrix3d& matrix, uint8_t& projection, uint8_t& tiling,
                          uint8_t& autoTransform) const override;
};

class KvMdBrLoop final : public BaseIBr<KvMdLoop>, public KvIBrLoop {
 public:
  using BaseIBr::BaseIBr;
  bool isValid() const override;
  KvIBrFile* ownerFile() const override;
  KvResult getId(int32_t& id) const override;
  KvIBrFace* owningFace() const override;
  KvIBrCoedge* stepCoedge(KvIBrCoedge* start, KvIBrCoedge*& current) const override;
  // The distinct vertices of the coedges' edges, start before end, in first-seen order.
  KvIBrVertex* stepVertex(KvIBrVertex* start, KvIBrVertex*& current) const override;
  KvIBrCoedge* coedgeOfEdge(const KvIBrEdge* edge) const override;
  // The parameter curve over the coedge's domain, in the coedge's direction, moved by its
  // period shift.
  KvGeCurve2d* createParamCurve(const KvIBrCoedge* coedge) const override;
  bool fillParamNurbCurve(const KvIBrCoedge* coedge, KvGeNurbCurve2d& curve) const override;
  KvGeCurve3d* createEdgeCurve(const KvIBrCoedge* coedge) const override;
  bool fillEdgeNurbCurve(const KvIBrCoedge* coedge, KvGeNurbCurve3d& curve) const override;
  // True for the coedge in the first slot of its copair, which runs with the edge.
  bool isCoedgeSameSense(const KvIBrCoedge* coedge) const override;
};

class KvMdBrCoedge final : public BaseIBr<KvMdCoedge>, public KvIBrCoedge {
 public:
  using BaseIBr::BaseIBr;
  bool isValid() const override;
  KvIBrFile* ownerFile() const override;
  KvResult getId(int32_t& id) const override;
  KvIBrEdge* edge() const override;
  KvIBrLoop* loop() const override;
  // A step over the edge's coedges in copair order; a coedge without an edge is its own partner.
  void stepPartner(KvIBrCoedge* start, KvIBrCoedge*& current) const override;
};

class KvMdBrEdge final : public BaseIBr<KvMdEdge>, public KvIBrEdge {
 public:
  using BaseIBr::BaseIBr;
  bool isValid() const override;
  KvIBrFile* ownerFile() const override;
  KvResult getId(int32_t& id) const override;
  KvIBrVertex* startVertex() const override;
  KvIBrVertex* endVertex() const override;
  KvGeEntityKind curveKind() const override;
  // eAmbiguousOutput for an edge whose domain is open at an end; an infinite line becomes the
  // segment between the curve's points at the domain's bounds, in the curve's direction.
  KvResult getCurve(KvGeCurve3d*& curve) const override;
  KvGeCurve3d* createCurve() const override;
  bool fillNurbCurve(KvGeNurbCurve3d& curve) const override;
  bool isSameSenseAsCurve() const override;
  KvIBrCoedge* stepCoedge(KvIBrCoedge* start, KvIBrCoedge*& current) const override;
  // Only the true-colour kind, and only with a solid-model colour attribute.
  bool hasColorAttribute(uint8_t kinds) const override;
  bool getTrueColor(uint32_t& color) const override;
};

class KvMdBrVertex final : public BaseIBr<KvMdVertex>, public KvIBrVertex {
 public:
  using BaseIBr::BaseIBr;
  bool isValid() const override;
  KvIBrFile* ownerFile() const override;
  KvResult getId(int32_t& id) const override;
  void getPoint(KvGePoint3d& point) const override;
  KvIBrEdge* stepEdge(KvIBrEdge* start, KvIBrEdge*& current) const override;
  KvIBrLoop* stepLoop(KvIBrLoop* start, KvIBrLoop*& current) const override;
  bool getParamInLoop(KvGePoint2d& uv, const KvIBrLoop* loop) const override;
};

#endif  // KV_MD_BR_ADAPTORS_H
