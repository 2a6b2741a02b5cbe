// The sweep of contours along a path: its state, made once from the input when the operation
// is created. The input preparation and checks, the sections, the joints and the result body
// are the sweep's construction steps.
#ifndef KV_MD_SWEEP_IMPL_H
#define KV_MD_SWEEP_IMPL_H

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvMdSweepBaseImpl.h"
#include "KvMdSweepPath.h"

class KvGeCurve3d;
class KvGePlane;
class KvMdFace;
class KvMdShell;
class KvMdSweepSettings;

class KvMdSweepImpl : public KvMdSweepBaseImpl {
 public:
  // The settings are the caller's and must outlive the operation. KvError_InvalidIndex for an
  // empty path or when the first contour has no curve, eInvalidInput for a null contour or path
  // curve: the caller meets these as exceptions, before any run.
  KvMdSweepImpl(const KvMdSweepBaseData& data, const KvArray<KvGeCurve3d*>& pathCurves,
                const KvMdSweepSettings& settings);
  ~KvMdSweepImpl() override;

 protected:
  // The sweep makes its spans, vertices, edges and loops with its sections and faces.
  void initSpans() override {}
  KvResult createVertices() override { return eOk; }
  KvResult createEdges() override { return eOk; }
  KvResult createLoops() override { return eOk; }

  // The input preparation and checks (KvMdSweepInput.cpp). prepareInput counts the contours and
  // their curves; checkInput checks the input and carries the contours from the path origin to
  // the start of the path; createShells makes one empty shell per contour group.
  KvResult prepareInput() override;
  KvResult checkInput() override;
  KvResult createShells() override;

  const KvMdSweepSettings* m_sweepSettings = nullptr;
  // The point of the contours carried along the path.
  KvGePoint3d m_originContour;
  // The plane of the path when all path curves are coplanar.
  std::unique_ptr<KvGePlane> m_pathPlane;
  KvMdSweepPath m_path;
  // The point of the path where the contours start (set by the input checks).
  KvGePoint3d m_originPath;
  KvArray<KvMdFace*> m_startCapFaces;
  KvArray<KvMdFace*> m_endCapFaces;
  KvArray<KvMdShell*> m_sweepShells;
  // Per contour, the index of its shell in m_sweepShells.
  KvArray<int32_t> m_contourShell;
  // The sweep closes on itself at the path's last joint.
  bool m_closedSweep = false;
  int32_t m_contourCount = 0;
  KvArray<int32_t> m_curveCounts;
  KvArray<bool> m_contourClosed;
  double m_maxJointTol = -1.0;
};

#endif  // KV_MD_SWEEP_IMPL_H
