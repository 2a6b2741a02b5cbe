#include "KvMdSweepImpl.h"

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGePlane.h"
#include "KvMdOptionRecords.h"

namespace {

KvGePoint3d contourOrigin(const KvMdSweepBaseImpl::KvMdSweepBaseData& data,
                          const KvMdSweepSettings& settings) {
  if (settings.originContour()) return *settings.originContour();
  KvGePoint3d start;
  const KvGeCurve3d* first = data.m_inputCurves.first().first();
  if (!first) throw KvError(eInvalidInput);
  first->hasStartPoint(start);
  return start;
}

}  // namespace

KvMdSweepImpl::KvMdSweepImpl(const KvMdSweepBaseData& data, const KvArray<KvGeCurve3d*>& pathCurves,
                             const KvMdSweepSettings& settings)
    : KvMdSweepBaseImpl(data),
      m_sweepSettings(&settings),
      m_originContour(contourOrigin(data, settings)),
      m_pathPlane(kvmdPathPlane(pathCurves, data.m_tolerance)),
      m_path(pathCurves, kvmdContourRadius(data.m_inputCurves, m_originContour),
             kvmdJointRadius(data.m_inputCurves, m_originContour, m_pathPlane.get()),
             data.m_tolerance),
      m_maxJointTol(settings.maxJointTol) {
  // The whole operation works with the path's tolerance, whose point value the joints may have
  // raised.
  m_sweepBaseData.m_tolerance = m_path.m_pathTol;
}

KvMdSweepImpl::~KvMdSweepImpl() {
  for (int32_t i = 0; i < m_Sections.length(); ++i) m_Sections.writableAt(i).deleteOwnedGeometry();
}

KvResult KvMdSweepImpl::createFaces() { return eNotImplementedYet; }

KvMdBody* KvMdSweepImpl::assembleBody() { return nullptr; }
