// Traversers over the topology of a body read through the access handles: construct, start on
// an owner (check the status), then while not done take the current element and advance. Each
// concrete traverser holds one counted iterator that drives the owner's step operation; the
// handles it hands out share its owner path and stay valid while the model lives.
#ifndef KV_BR_TRAVERSER_H
#define KV_BR_TRAVERSER_H

#include "KvBrEntity.h"
#include "KvRxObject.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeNurbCurve2d;
class KvIBrCoedge;

// The position of a traversal.
class KvIBaseTraverser : public KvRxObject {
 public:
  virtual bool isDone() const = 0;
  virtual void next() = 0;
  virtual void restart() = 0;
  // The other iterator must be of the same kind.
  virtual bool isSamePosition(const KvIBaseTraverser* other) const = 0;
  virtual bool isNull() const = 0;
  // True when the last step met an element of this walk again without coming back to the first:
  // a damaged model's chain that runs in a circle behind its start. The walk then stands done.
  virtual bool brokeRing() const { return false; }
};

class KvBrTraverser {
 public:
  KvBrTraverser() = default;
  KvBrTraverser(const KvBrTraverser&) = delete;
  KvBrTraverser& operator=(const KvBrTraverser&) = delete;
  virtual ~KvBrTraverser();

  bool isDone() const;
  KvBrErrorStatus advance();
  KvBrErrorStatus rewind();
  bool isSamePosition(const KvBrTraverser& other) const;

  const KvBrOwnerPathRef& ownerPath() const { return ownerPath_; }
  bool flag() const { return flag_; }

 protected:
  // The iterator, or KvBrException 3021.
  KvIBaseTraverser* required() const;
  KvIBaseTraverser* iterator() const { return iterator_.get(); }
  void adopt(KvSmartPtr<KvIBaseTraverser> iterator) { iterator_ = std::move(iterator); }
  void takeOwnerPath(const KvBrOwnerPathRef& path, bool flag) {
    ownerPath_ = path;
    flag_ = flag;
  }
  template <class Handle>
  Handle handleOf(KvIBrEntity* implementation) const {
    Handle handle;
    handle.setImplementation(implementation);
    handle.shareOwnerPath(ownerPath_, flag_);
    return handle;
  }

 private:
  KvSmartPtr<KvIBaseTraverser> iterator_;
  KvBrOwnerPathRef ownerPath_;
  bool flag_ = false;
};

class KvBrBrepComplexTraverser : public KvBrTraverser {
 public:
  KvBrBrepComplexTraverser();
  KvBrErrorStatus startOnBrep(const KvBrBrep& brep);
  KvBrComplex currentComplex() const;
};

class KvBrBrepEdgeTraverser : public KvBrTraverser {
 public:
  KvBrBrepEdgeTraverser();
  KvBrErrorStatus startOnBrep(const KvBrBrep& brep);
  KvBrEdge currentEdge() const;
};

class KvBrBrepFaceTraverser : public KvBrTraverser {
 public:
  KvBrBrepFaceTraverser();
  KvBrErrorStatus startOnBrep(const KvBrBrep& brep);
  KvBrFace currentFace() const;
};

class KvBrBrepVertexTraverser : public KvBrTraverser {
 public:
  KvBrBrepVertexTraverser();
  KvBrErrorStatus startOnBrep(const KvBrBrep& brep);
  KvBrVertex currentVertex() const;
};

class KvBrComplexShellTraverser : public KvBrTraverser {
 public:
  KvBrComplexShellTraverser();
  KvBrErrorStatus startOnComplex(const KvBrComplex& complex);
  KvBrShell currentShell() const;
};

class KvBrShellFaceTraverser : public KvBrTraverser {
 public:
  KvBrShellFaceTraverser();
  KvBrErrorStatus startOnShell(const KvBrShell& shell);
  KvBrFace currentFace() const;
};

class KvBrFaceLoopTraverser : public KvBrTraverser {
 public:
  KvBrFaceLoopTraverser();
  KvBrErrorStatus startOnFace(const KvBrFace& face);
  KvBrLoop currentLoop() const;
};

class KvBrLoopVertexTraverser : public KvBrTraverser {
 public:
  KvBrLoopVertexTraverser();
  KvBrErrorStatus startOnLoop(const KvBrLoop& loop);
  KvBrVertex currentVertex() const;
};

class KvBrEdgeLoopTraverser;

class KvBrLoopEdgeTraverser : public KvBrTraverser {
 public:
  KvBrLoopEdgeTraverser();
  KvBrErrorStatus startOnLoop(const KvBrLoop& loop);
  // Walks the loop of the other's current coedge, starting at that coedge.
  KvBrErrorStatus startFromEdgeLoop(const KvBrEdgeLoopTraverser& edgeLoop);
  KvBrEdge currentEdge() const;
  KvBrLoop ownerLoop() const;
  // The coedge's parameter curve (the caller owns it); null for none.
  KvGeCurve2d* currentParamCurve() const;
  // 0, or 147 when no NURBS parameter curve was produced.
  KvBrErrorStatus currentParamCurveAsNurb(KvGeNurbCurve2d& curve) const;
  // The edge curve oriented as the coedge (the caller owns it); null for none.
  KvGeCurve3d* currentEdgeCurve() const;
  bool currentCoedgeSense() const;
  KvIBrCoedge* currentCoedge() const;
};

class KvBrEdgeLoopTraverser : public KvBrTraverser {
 public:
  KvBrEdgeLoopTraverser();
  KvBrErrorStatus startOnEdge(const KvBrEdge& edge);
  // Walks the loops around the edge of the other's current coedge, starting at that coedge.
  KvBrErrorStatus startFromLoopEdge(const KvBrLoopEdgeTraverser& loopEdge);
  KvBrLoop currentLoop() const;
  KvIBrCoedge* currentCoedge() const;
};

#endif  // KV_BR_TRAVERSER_H
