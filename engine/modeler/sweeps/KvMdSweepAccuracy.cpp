#include <algorithm>
#include <memory>
#include <utility>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbSurface.h"
#include "KvGeSurface.h"
#include "KvMdSweepImpl.h"
#include "KvMdTopology.h"
#include "SweepIsolinesCheck.h"

namespace {

// The NURBS copies of one contour's side surfaces until the isoline check takes them over.
struct SurfaceCopies {
  KvArray<KvGeSurface*> list;
  ~SurfaceCopies() {
    for (int32_t i = 0; i < list.length(); ++i)
      delete list[i];
  }
};

}  // namespace

int32_t KvMdSweepImpl::checkAccuracy(int32_t /*reserved*/, int32_t n, int32_t m, bool reportClosed,
                                     KvArray<KvString>* messages,
                                     KvArray<KvGeCurve3d*>* failures) const {
  const KvGeTolerance& tol = m_sweepBaseData.m_tolerance;
  const KvArray<KvMdCurveChain>& chains = m_sweepBaseData.m_contours3d;
  SweepIsolineRows rows;
  for (int32_t r = 0; r < m_sectionTopology.length(); ++r) {
    const KvMdSweepSectionTopology& section = m_sectionTopology[r];
    for (int32_t l = 0; l < m_contourCount; ++l) {
      const KvMdCurveChain& chain = chains.checkedAt(l);
      const KvArray<KvMdFace*>& faces = section.sideFaces.checkedAt(l);
      SurfaceCopies copies;
      KvArray<const KvGeCurve3d*> contour;
      for (int32_t w = 0; w < chain.curvesCount(); ++w) {
        const KvMdFace* face = faces.checkedAt(w);
        if (!face || !face->surface) throw KvError(eNullObjectPointer);
        copies.list.pushBack(
            kvgeConvertSurfaceToNurbs(*face->surface, kvgeDefaultTolerance, false));
        if (reportClosed && (face->surface->isClosedInU() || face->surface->isClosedInV())) {
          KvString text;
          text.setFormatted(u"Side surface %d %d of seg %d is closed\n", int(l), int(w), int(r));
          if (messages) messages->pushBack(text);
        }
        contour.pushBack(chain.getCurve(w));
      }
      KvArray<KvGeSurface*> surfaces = std::exchange(copies.list, {});
      SweepIsolinesCheck check(surfaces, contour, tol, n, m);
      SweepIsolineRows found = check.takeRows();
      for (auto& row : found)
        rows.push_back(std::move(row));
    }
  }

  int32_t passed = 0, failed = 0, count = 0;
  double sum = 0.0, worst = 0.0;
  for (auto& row : rows) {
    // A row stands for one sample across all the contour's curves: one curve off the contour
    // fails the whole row.
    bool ok = true;
    for (auto& record : row) {
      if (failures && !record->matched && record->isoline)
        failures->pushBack(record->isoline.release());
      ok = ok && record->matched;
      worst = std::max(worst, record->deviation);
      ++count;
      sum += record->deviation;
    }
    if (ok)
      ++passed;
    else
      ++failed;
  }
  const double average = count > 0 ? sum / count : 0.0;
  const int32_t rowCount = static_cast<int32_t>(rows.size());
  if (messages) {
    if (rowCount == 0) return 0;
    if (failed > 0) {
      KvString text;
      text.setFormatted(u"Isolines check: %d/%d\nWorst divergence: %E\nAve divergence: %E\n",
                        int(passed), int(rowCount), worst, average);
      messages->pushBack(text);
    }
  }
  return rowCount > 0 && tol.equalPoint < worst ? 3 : 0;
}
