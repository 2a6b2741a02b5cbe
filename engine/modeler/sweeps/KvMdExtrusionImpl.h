// The body contours sweep when they move along a straight direction between two distances: a
// solid (side faces and two caps per face group) when a solid is asked for and the contours are
// closed, otherwise a sheet of side faces. The contours are validated and grouped by the sweep
// frame; this class makes one span of topology between the start and the end profile.
#ifndef KV_MD_EXTRUSION_IMPL_H
#define KV_MD_EXTRUSION_IMPL_H

#include <cstdint>

#include "KvGeVector3d.h"
#include "KvMdSweepBaseImpl.h"

class KvGePlane;

class KvMdExtrusionImpl : public KvMdSweepBaseImpl {
 public:
  // The profiles lie at startOffset * direction and endOffset * direction from the contours;
  // the direction is not normalised. A non-zero option gives elliptical arcs and NURBS curves
  // ruled side surfaces instead of extrusion surfaces. A start beyond the end is accepted: the
  // working direction is negated so that the profiles stay where the caller put them.
  KvMdExtrusionImpl(const KvMdSweepBaseData& data, const KvGeVector3d& direction,
                    double startOffset, double endOffset, int32_t option);
  ~KvMdExtrusionImpl() override;

  // The inputs as the caller gave them, for recording the operation.
  const KvGeVector3d& direction() const { return m_callerDirection; }
  double startOffset() const { return m_callerStart; }
  double endOffset() const { return m_callerEnd; }
  int32_t option() const { return m_option; }
  bool createSolid() const { return m_sweepBaseData.m_createSolid; }

 protected:
  // Refuses a zero height (eDegenerateGeometry): the profiles would coincide and every side face
  // collapse to a curve. A height that is not a finite number is eInvalidInput.
  KvResult checkInput() override;
  KvResult prepareInput() override;
  void initSpans() override;
  KvResult createShells() override;
  KvResult createVertices() override;
  KvResult createEdges() override;
  KvResult createFaces() override;
  KvResult createLoops() override;
  KvMdBody* assembleBody() override;

  // Turns the plane's normal over while it keeps covering the same region: u runs the other way.
  static void reversePlane(KvGePlane& plane);

  bool m_ruledSideSurfaces = false;
  int32_t m_option = 0;
  KvGeVector3d m_callerDirection;
  double m_callerStart = 0.0;
  double m_callerEnd = 0.0;
  KvGeVector3d m_extrusionDirection;
  double m_startDistance = 0.0;
  // Never below m_startDistance.
  double m_endDistance = 0.0;
  KvGeVector3d m_startOffset{0.0, 0.0, 0.0};
  KvGeVector3d m_endOffset{0.0, 0.0, 0.0};
};

#endif  // KV_MD_EXTRUSION_IMPL_H
