#include "KvMdCurveChain.h"

#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePolyline3d.h"
#include "KvMdSweepUtilities.h"
#include "KvString.h"

KvMdCurveChain::KvMdCurveChain(const KvArray<KvGeCurve3d*>& curves, const KvGeTolerance& tol,
                               bool copy, bool explode) {
  fill(curves, tol, copy, explode);
}

KvMdCurveChain::KvMdCurveChain(TransformTag, const KvMdCurveChain& source,
                               const KvGeMatrix3d& matrix) {
  copyFrom(source, matrix);
}

KvMdCurveChain KvMdCurveChain::transformedCopy(const KvMdCurveChain& source,
                                               const KvGeMatrix3d& matrix) {
  return KvMdCurveChain(TransformTag{}, source, matrix);
}

KvMdCurveChain::KvMdCurveChain(const KvMdCurveChain& source) {
  copyFrom(source, KvGeMatrix3d::kIdentity);
}

KvMdCurveChain::KvMdCurveChain(KvMdCurveChain&& source) noexcept
    : m_curves(std::move(source.m_curves)),
      m_createdCurves(std::move(source.m_createdCurves)),
      m_chainTol(source.m_chainTol),
      m_ownsCurves(source.m_ownsCurves),
      m_explode(source.m_explode),
      m_closed(source.m_closed),
      m_connected(source.m_connected) {
  source.m_ownsCurves = false;
}

KvMdCurveChain& KvMdCurveChain::operator=(KvMdCurveChain&& source) noexcept {
  if (this == &source) return *this;
  deleteOwned();
  m_curves = std::move(source.m_curves);
  m_createdCurves = std::move(source.m_createdCurves);
  source.m_curves.clear();
  source.m_createdCurves.clear();
  m_chainTol = source.m_chainTol;
  m_ownsCurves = source.m_ownsCurves;
  m_explode = source.m_explode;
  m_closed = source.m_closed;
  m_connected = source.m_connected;
  source.m_ownsCurves = false;
  return *this;
}

KvMdCurveChain::~KvMdCurveChain() { deleteOwned(); }

void KvMdCurveChain::deleteOwned() {
  // An owning chain lists its created segments in m_curves as well: deleting both lists would
  // delete them twice.
  const KvArray<KvGeCurve3d*>& owned = m_ownsCurves ? m_curves : m_createdCurves;
  for (KvGeCurve3d* curve : owned)
    delete curve;
  m_curves.clear();
  m_createdCurves.clear();
}

KvMdCurveChain& KvMdCurveChain::assign(const KvMdCurveChain& source) {
  if (this == &source) return *this;
  // Sharing the source's list would leave this chain pointing at the segments the source
  // deletes with itself; copying them as a copy does keeps each chain's segments its own.
  KvMdCurveChain copy(source);
  deleteOwned();
  *this = std::move(copy);
  return *this;
}

void KvMdCurveChain::copyFrom(const KvMdCurveChain& source, const KvGeMatrix3d& matrix) {
  m_chainTol = source.m_chainTol;
  m_ownsCurves = source.m_ownsCurves;
  m_explode = source.m_explode;
  m_closed = source.m_closed;
  m_connected = source.m_connected;
  std::map<const KvGeCurve3d*, KvGeCurve3d*> createdCopies;
  // Every copy made is held here until both lists are complete, so that a failure part way
  // deletes each exactly once.
  std::vector<std::unique_ptr<KvGeCurve3d>> made;
  KvArray<KvGeCurve3d*> created;
  KvArray<KvGeCurve3d*> curves;
  created.reserve(source.m_createdCurves.length());
  for (const KvGeCurve3d* segment : source.m_createdCurves) {
    made.push_back(segment->copyCurve());
    made.back()->transformBy(matrix);
    created.pushBack(made.back().get());
    createdCopies.emplace(segment, made.back().get());
  }
  if (!matrix.isEqualTo(KvGeMatrix3d::kIdentity, m_chainTol.equalVector)) m_ownsCurves = true;
  curves.reserve(source.m_curves.length());
  for (KvGeCurve3d* curve : source.m_curves) {
    const auto found =
        curve && curve->kind() == kLineSeg3d ? createdCopies.find(curve) : createdCopies.end();
    if (found != createdCopies.end()) {
      curves.pushBack(found->second);
    } else if (m_ownsCurves) {
      made.push_back(curve->copyCurve());
      made.back()->transformBy(matrix);
      curves.pushBack(made.back().get());
    } else {
      curves.pushBack(curve);
    }
  }
  m_createdCurves = created;
  m_curves = curves;
  for (std::unique_ptr<KvGeCurve3d>& copy : made)
    copy.release();
}

void KvMdCurveChain::fill(const KvArray<KvGeCurve3d*>& curves, const KvGeTolerance& tol, bool copy,
                          bool explode) {
  // A hole in the caller's list is refused before the chain lets go of what it holds.
  for (const KvGeCurve3d* curve : curves)
    if (!curve) throw KvError(eInvalidInput);
  // Filling a chain that holds curves replaces them.
  deleteOwned();
  m_chainTol = tol;
  m_ownsCurves = copy;
  m_explode = explode;
  m_curves.reserve(curves.length());
  for (KvGeCurve3d* curve : curves) {
    if (explode) {
      appendCurve(curve, copy);
    } else {
      m_curves.pushBack(copy ? curve->copyCurve().release() : curve);
    }
  }
  const int32_t n = m_curves.length();
  if (n == 0) throw KvError_InvalidIndex();
  // Every junction counts, the one into the last curve as well.
  m_connected = true;
  for (int32_t i = 0; i + 1 < n; ++i) {
    if (kvmdCurveEndPoint(*m_curves[i], true)
            .distanceTo(kvmdCurveEndPoint(*m_curves[i + 1], false)) > m_chainTol.equalPoint) {
      m_connected = false;
      break;
    }
  }
  m_closed =
      kvmdCurveEndPoint(*m_curves[0], false).distanceTo(kvmdCurveEndPoint(*m_curves[n - 1], true)) <
      m_chainTol.equalPoint;
}

void KvMdCurveChain::refill(const KvArray<KvGeCurve3d*>& curves, const KvGeTolerance& tol,
                            bool copy, bool explode) {
  fill(curves, tol, copy, explode);
}

void KvMdCurveChain::appendCurve(KvGeCurve3d* curve, bool copy) {
  const int32_t kind = curve->kind();
  if (kind == kCompositeCrv3d) {
    const KvGeCurve3dList& pieces = static_cast<const KvGeCompositeCurve3d*>(curve)->curveList();
    m_curves.reserve(m_curves.length() + int32_t(pieces.size()));
    for (const std::shared_ptr<KvGeCurve3d>& piece : pieces)
      appendCurve(piece.get(), copy);
    return;
  }
  if (kind == kPolyline3d) {
    const auto* polyline = static_cast<const KvGePolyline3d*>(curve);
    const int32_t count = polyline->numFitPoints();
    try {
      for (int32_t i = 1; i < count; ++i) {
        auto segment = std::make_unique<KvGeLineSeg3d>(polyline->vertexAtIndex(i - 1),
                                                       polyline->vertexAtIndex(i));
        m_curves.pushBack(segment.get());
        m_createdCurves.pushBack(segment.release());
      }
    } catch (const std::bad_alloc&) {
      throw KvError(KvString(u"bad allocation"));
    }
    return;
  }
  m_curves.pushBack(copy ? curve->copyCurve().release() : curve);
}

KvGeCurve3d* KvMdCurveChain::getCurve(int32_t index) const {
  if (index < 0) throw KvError_InvalidIndex();
  if (index >= m_curves.length()) throw KvError(eInvalidInput, "Incorrect index");
  return m_curves[index];
}
