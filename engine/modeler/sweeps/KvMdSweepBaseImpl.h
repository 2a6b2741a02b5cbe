// The common frame of the bodies made from contours (extrusion, revolution, sweep along a path):
// it owns the input record, gathers the contours into curve chains, validates them alike for
// all three, analyses closed contours in their surface's parameter space, owns the topology
// factory through which the whole result is made and runs the derived classes' construction
// steps in one fixed order.
#ifndef KV_MD_SWEEP_BASE_IMPL_H
#define KV_MD_SWEEP_BASE_IMPL_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeExtents2d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"
#include "KvMdCurveChain.h"
#include "KvResult.h"

class KvGeCurve3d;
class KvGeSurface;
class KvMdBody;
class KvMdEdge;
class KvMdFace;
class KvMdShell;
class KvMdTopologyFactory;
class KvMdVertex;

// The topology of one span between two profile positions; every member is indexed by contour.
struct KvMdSweepSpan {
  // One vertex per curve boundary (curves + 1) at the span's start and end.
  KvArray<KvArray<KvMdVertex*>> startVertices;
  KvArray<KvArray<KvMdVertex*>> endVertices;
  // Edge k lies on curve k of the profile at the start or the end.
  KvArray<KvArray<KvMdEdge*>> startEdges;
  KvArray<KvArray<KvMdEdge*>> endEdges;
  // Edge k runs from start vertex k to end vertex k (curves + 1).
  KvArray<KvArray<KvMdEdge*>> lateralEdges;
  // Face k is swept by curve k.
  KvArray<KvArray<KvMdFace*>> sideFaces;
};

// What a sweep-family operation finds out in validation and builds in its construction steps.
// Its own record, so that it starts and ends as one; the operations reach its members directly.
struct KvMdSweepBuildState {
  // Per contour: its curve order runs the way a cap face's boundary loop must run on the
  // oriented surface (always true for open contours).
  KvArray<bool> m_contourForward;
  // The parameter box of every projected contour curve (closed contours only).
  KvGeExtents2d m_paramExtents;
  // One group per cap face: the outer contour first, then those inside it.
  KvArray<KvArray<int32_t>> m_contourGroups;
  // Sized to the contour count; entry g holds the box of group g's outer contour.
  KvArray<KvGeExtents2d> m_groupExtents;
  bool m_contoursClosed = false;
  KvArray<KvMdSweepSpan> m_spans;
  KvArray<KvMdFace*> m_startCaps;
  KvArray<KvMdFace*> m_endCaps;
  KvArray<KvMdShell*> m_shells;
  // Per contour, indices into m_shells of the shells that receive its side faces.
  KvArray<KvArray<int32_t>> m_contourGroupsOf;
};

class KvMdSweepBaseImpl : protected KvMdSweepBuildState {
 public:
  // The input of one operation. Copies share the curve arrays and the surface pointer; the
  // record never deletes the surface: the implementation made from it owns it.
  class KvMdSweepBaseData {
   public:
    // Copies the surface and shares the caller's curve lists, which must outlive the operation.
    KvMdSweepBaseData(const KvGeSurface& surface, const KvArray<KvArray<KvGeCurve3d*>>& curves,
                      const KvGeVector3d& direction, bool createSolid, const KvGeTolerance& tol);
    KvMdSweepBaseData(const KvMdSweepBaseData& other) = default;
    KvMdSweepBaseData& operator=(const KvMdSweepBaseData& other) = default;
    virtual ~KvMdSweepBaseData();

    KvArray<KvArray<KvGeCurve3d*>> m_inputCurves;
    KvGeSurface* m_surface = nullptr;
    // One chain per contour, filled by prepareContours.
    KvArray<KvMdCurveChain> m_contours3d;
    // The extrusion direction, the profile plane's normal for a revolution, zero for a sweep.
    KvGeVector3d m_direction;
    KvGeTolerance m_tolerance;
    bool m_createSolid = false;
    bool m_explodeCurves = true;
  };

  using BuildState = KvMdSweepBuildState;

  explicit KvMdSweepBaseImpl(const KvMdSweepBaseData& data);
  KvMdSweepBaseImpl(const KvMdSweepBaseImpl&) = delete;
  KvMdSweepBaseImpl& operator=(const KvMdSweepBaseImpl&) = delete;
  // Deletes the factory with whatever topology no body took over, and the surface copy.
  virtual ~KvMdSweepBaseImpl();

  // Builds the body: the contours into chains, the operation's preparation and checks, the
  // validation, then spans, shells, vertices, edges, faces, loops and the body. The first
  // non-zero code is returned; errors thrown by a step come back as their code (144 for any
  // other exception), or are thrown on in developer mode. On success out holds the new body,
  // which the caller owns; after a failure it is null. An object runs once: a second call
  // answers eInvalidInput and leaves out as it is, since the first body already took the
  // factory's storage.
  KvResult run(KvMdBody*& out);

  KvMdSweepBaseData sweepBaseData() const { return m_sweepBaseData; }

  // One chain per input contour, referring to the caller's curves; eInvalidInput for no
  // contour or a contour without curves.
  KvResult prepareContours();
  // All chains closed or all open: true, with closed set; false, closed untouched, otherwise.
  // At least one chain must exist.
  bool contoursClosedAlike(bool& closed) const;

 protected:
  virtual KvResult checkInput() = 0;
  // Runs before checkInput.
  virtual KvResult prepareInput();
  // The rules every contour-based operation shares; broken input throws KvError.
  virtual KvResult validateContours();
  virtual KvResult buildBody(KvMdBody*& out);
  virtual void initSpans() = 0;
  virtual KvResult createVertices() = 0;
  virtual KvResult createEdges() = 0;
  virtual KvResult createShells() = 0;
  virtual KvResult createFaces() = 0;
  virtual KvResult createLoops() = 0;
  // The new body, which takes over the factory's storage.
  virtual KvMdBody* assembleBody() = 0;

  KvMdSweepBaseData m_sweepBaseData;
  KvMdTopologyFactory* m_factory = nullptr;

 private:
  KvResult runSteps(KvMdBody*& out);
  void analyseClosedContours();
  bool m_ran = false;
};

#endif  // KV_MD_SWEEP_BASE_IMPL_H
