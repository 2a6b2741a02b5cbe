#include "AcisBBValidator.h"

#include "AcisTolerantData.h"
#include "KvBrepBuilderBase.h"
#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGeLoopOrientation.h"
#include "KvGeSurface.h"

#include <algorithm>
#include <cmath>

AcisBBValidator::AcisBBValidator(const KvGeTolerance& acisTolerance,
                                 const KvGeTolerance& baseTolerance,
                                 const KvBrepBuilderBase* builder)
    : BrepBuilderValidator(baseTolerance, builder), acisTolerance_(acisTolerance) {}

void AcisBBValidator::validate() {
  if (builder_ == nullptr || !enabled_) return;
  const double tol = tol_.equalPoint;
  if (!checkLoopsNotEmpty() || !checkParameterIntervals(tol) || !checkEdgeTolerances(tol) ||
      !checkCurveDirections(tol))
    raiseLast();
  skipFaces_.clear();
  // A sheet may lose a face that encloses nothing; a solid would be left open.
  if (!checkZeroAreaFaces(skipFaces_, tol) && builder_->constructionFlag() == 1) raiseFirst();
  if (!checkOuterLoops(tol) || !checkNurbsEdgeEnds(tol)) raiseFirst();
}

void AcisBBValidator::raiseFirst() const {
  throw KvError(errors_.isEmpty() ? eInvalidInput : errors_.first().code);
}

void AcisBBValidator::writeSectionHeaders(KvString& message, const KvString& title, int32_t face,
                                          int32_t loop) {
  if (face != -1 && facePending_) {
    KvString header;
    header.setFormatted(u"\n\nFace %i: %s", int(face), title.c_str());
    message += header;
    facePending_ = false;
  }
  if (loop != -1 && loopPending_) {
    KvString header;
    header.setFormatted(u"\nLoop %i", int(loop));
    message += header;
    loopPending_ = false;
  }
}

void AcisBBValidator::addError(KvResult code, const KvString& title, const KvString& detail,
                               int32_t face, int32_t loop) {
  KvString message;
  writeSectionHeaders(message, title, face, loop);
  message += KvString(u"\n\t");
  message += detail;
  BrepBuilderError error;
  error.code = code;
  error.message = message;
  errors_.pushBack(error);
}

bool AcisBBValidator::checkEdgeTolerances(double tol) {
  if (builder_ == nullptr) return false;
  if (!enabled_) return true;
  double threshold = tol;
  if (tolerantData_ != nullptr && tolerantData_->extents.isValidExtents()) {
    const double diagonal =
        (tolerantData_->extents.maxPoint - tolerantData_->extents.minPoint).length();
    if (diagonal / 100.0 > tol) threshold = diagonal / 100.0;
  }
  bool ok = true;
  const KvArray<BrepBuilderFace*>& faces = builder_->faces();
  for (int32_t f = 0; f < faces.length(); ++f) {
    facePending_ = true;
    const KvGeSurface* surface = faces[f]->surface;
    if (!checkSurfaceRadiusRatio(surface, f, tol)) ok = false;
    for (int32_t position = 0; position < faces[f]->loops.length(); ++position) {
      const uint32_t loopIndex = faces[f]->loops[position];
      loopPending_ = true;
      const BrepBuilderLoop& loop = builder_->loopAt(int32_t(loopIndex));
      for (int32_t k = 0; k < loop.coedgeCount(); ++k) {
        const BrepBuilderCoedge& coedge = loop.coedges[k];
        const int32_t e = int32_t(coedge.edge);
        const KvGeCurve3d* curve = builder_->edges().checkedAt(e)->curve;
        if (!checkEdgeEllipse(curve, tol, f, position, e, k)) ok = false;
        KvArray<KvGePoint3d> uPoles;
        KvArray<KvGePoint3d> vPoles;
        bool hasPoles = false;
        try {
          hasPoles = surface->getDegenerateBoundaries(nullptr, nullptr, &uPoles, &vPoles,
                                                      KvGeTolerance{tol, tol});
        } catch (...) {
          hasPoles = false;  // a surface that cannot say has none to check against
        }
        if (hasPoles) {
          for (const KvGePoint3d& p : vPoles)
            uPoles.pushBack(p);
          if (!checkPoles(uPoles, curve, tol, f, position, e)) ok = false;
        }
        const AcisTolerantEdge* record =
            tolerantData_ != nullptr && e < tolerantData_->edges.length() ? tolerantData_->edges[e]
                                                                          : nullptr;
        KvString detail;
        if (record == nullptr) {
          detail.setFormatted(u"\nEdge %i wasn't processed during tolerant geometry calculations.",
                              e);
          addError(eInvalidInput, KvString(u"Error - edge wasn't processed."), detail, -1, -1);
          ok = false;
          continue;
        }
        // Large tolerances are warnings: the document can carry them.
        if (record->tolerance > threshold) {
          detail.setFormatted(u"\nEdge %i has the tolerance (%.7f) which is greater than 0.01 of "
                              u"extense diagonal(%.7f).",
                              e, record->tolerance, threshold);
          addError(eInvalidInput, KvString(u"Warning - edge has too big tolerance."), detail, -1,
                   -1);
        }
        if (record->start != nullptr && record->start->tolerance > threshold) {
          detail.setFormatted(u"\nStart vertex of edge %i has the tolerance (%.7f) which is "
                              u"greater than 0.01 of extense diagonal(%.7f).",
                              e, record->start->tolerance, threshold);
          addError(eInvalidInput, KvString(u"Warning - vertex has too big tolerance."), detail, -1,
                   -1);
        }
        if (record->end != nullptr && record->end->tolerance > threshold) {
          detail.setFormatted(u"\nEnd vertex of edge %i has the tolerance (%.7f) which is greater "
                              u"than 0.01 of extense diagonal(%.7f).",
                              e, record->end->tolerance, threshold);
          addError(eInvalidInput, KvString(u"Warning - vertex has too big tolerance."), detail, -1,
                   -1);
        }
      }
    }
  }
  return ok;
}

bool AcisBBValidator::checkSurfaceRadiusRatio(const KvGeSurface* surface, int32_t face,
                                              double tol) {
  if (surface == nullptr) return true;
  double ratio = 0.0;
  if (surface->kind() == kEllipCone) {
    const auto* cone = static_cast<const KvGeEllipCone*>(surface);
    ratio = cone->minorRadius() / cone->majorRadius();
  } else if (surface->kind() == kEllipCylinder) {
    const auto* cylinder = static_cast<const KvGeEllipCylinder*>(surface);
    ratio = cylinder->minorRadius() / cylinder->majorRadius();
  } else {
    return true;
  }
  if (!(ratio > 1.0 + tol)) return true;
  addError(eInvalidInput, KvString(u"Base curve (ellipse) has radius ratio greater than 1.0."),
           KvString(), face, -1);
  return false;
}

bool AcisBBValidator::checkEdgeEllipse(const KvGeCurve3d* curve, double tol, int32_t face,
                                       int32_t loop, int32_t edge, int32_t coedge) {
  if (curve == nullptr || curve->kind() != kEllipArc3d) return true;
  const auto* ellipse = static_cast<const KvGeEllipArc3d*>(curve);
  const double ratio = ellipse->minorRadius() / ellipse->majorRadius();
  KvString detail;
  detail.setFormatted(u"\nEdge%i, coedge %i, radius ratio(m/M) = %.7f", edge, coedge, ratio);
  if (ratio > tol + 1.0) {
    addError(eInvalidInput, KvString(u"ellipse has radius ratio greater than 1.0."), detail, face,
             loop);
    return false;
  }
  // A ratio that is not a number is as unusable as a zero one.
  if (!(ratio > tol || ratio < -tol)) {
    addError(eInvalidInput, KvString(u"ellipse has zero radius ratio."), detail, face, loop);
    return false;
  }
  return true;
}

bool AcisBBValidator::checkPoles(const KvArray<KvGePoint3d>& poles, const KvGeCurve3d* curve,
                                 double tol, int32_t face, int32_t loop, int32_t edge) {
  if (curve == nullptr) return true;
  KvGePoint3d a;
  KvGePoint3d b;
  if (!curve->hasStartPoint(a)) a = KvGePoint3d();
  if (!curve->hasEndPoint(b)) b = KvGePoint3d();
  KvGeParamInterval interval;
  curve->getInterval(interval);
  const KvGeTolerance near{tol, tol};
  bool ok = true;
  for (const KvGePoint3d& p : poles) {
    double t = 0.0;
    bool on = false;
    try {
      on = curve->isOn(p, t, kvgeDefaultTolerance);
    } catch (...) {
      KvString detail;
      detail.setFormatted(u"\nCan't determine if pole (%.7f, %.7f, %.7f) on edge %i\nMethod isOn() not implemented",
                          p.x, p.y, p.z, edge);
      addError(eInvalidInput, KvString(u"Possibly invalid pole"), detail, face, loop);
      continue;
    }
    if (!on || p.isEqualTo(a, near) || p.isEqualTo(b, near)) continue;
    const bool aboveLower = !interval.boundedBelow || t >= interval.lowerBound - interval.tolerance;
    const bool belowUpper = !interval.boundedAbove || t <= interval.upperBound + interval.tolerance;
    if (!aboveLower || !belowUpper) continue;
    KvString detail;
    detail.setFormatted(u"\nSurface %i has pole (%.7f, %.7f, %.7f) on edge %i", face, p.x, p.y,
                        p.z, edge);
    addError(eInvalidInput, KvString(u"Invalid pole"), detail, face, loop);
    ok = false;
  }
  return ok;
}

namespace {

// Beyond this a cell number no longer fits, with its neighbours, in 64 bits.
constexpr double kLargestCellNumber = 4.0e18;

}  // namespace

AcisBBValidator::MovedPoints::MovedPoints(const KvArray<KvGePoint3d>& points, double tol)
    : tol_(tol),
      // Twice the distance: the rounding of the division can then never set two points within the
      // distance more than one cell apart.
      cellSide_(2.0 * tol),
      // Without a finite positive distance no cell size bounds the search: every point is loose.
      indexed_(tol > 0.0 && std::isfinite(2.0 * tol)),
      moved_(size_t(points.length()), false) {
  for (int32_t i = 0; i < points.length(); ++i) {
    Cell cell{};
    if (cellOf(points[i], cell))
      cells_[cell].push_back(i);
    else
      loose_.push_back(i);
  }
}

size_t AcisBBValidator::MovedPoints::CellHash::operator()(const Cell& c) const {
  uint64_t h = uint64_t(c.x) * 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 29) ^ uint64_t(c.y)) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 32) ^ uint64_t(c.z)) * 0x94D049BB133111EBull;
  return size_t(h ^ (h >> 31));
}

bool AcisBBValidator::MovedPoints::cellOf(const KvGePoint3d& p, Cell& cell) const {
  if (!indexed_) return false;
  const double x = std::floor(p.x / cellSide_);
  const double y = std::floor(p.y / cellSide_);
  const double z = std::floor(p.z / cellSide_);
  // Also false for a coordinate that is not a number.
  if (!(std::fabs(x) < kLargestCellNumber && std::fabs(y) < kLargestCellNumber &&
        std::fabs(z) < kLargestCellNumber))
    return false;
  cell = Cell{int64_t(x), int64_t(y), int64_t(z)};
  return true;
}

void AcisBBValidator::MovedPoints::collectFrom(std::vector<int32_t>& list,
                                               const KvArray<KvGePoint3d>& points,
                                               const KvGePoint3d& anchor,
                                               std::vector<int32_t>& near) {
  size_t kept = 0;
  for (const int32_t i : list) {
    if (moved_[size_t(i)]) continue;
    list[kept++] = i;
    // Written as the negation so that a distance that is not a number snaps as well.
    if (!(points[i].distanceTo(anchor) > tol_)) near.push_back(i);
  }
  list.resize(kept);
}

void AcisBBValidator::MovedPoints::collectNear(const KvArray<KvGePoint3d>& points,
                                               const KvGePoint3d& anchor,
                                               std::vector<int32_t>& near) {
  near.clear();
  Cell centre{};
  if (!cellOf(anchor, centre)) {
    // An anchor outside every cell may be near any point.
    for (int32_t i = 0; i < points.length(); ++i)
      if (!moved_[size_t(i)] && !(points[i].distanceTo(anchor) > tol_)) near.push_back(i);
    return;
  }
  for (int64_t dx = -1; dx <= 1; ++dx)
    for (int64_t dy = -1; dy <= 1; ++dy)
      for (int64_t dz = -1; dz <= 1; ++dz) {
        const auto found = cells_.find(Cell{centre.x + dx, centre.y + dy, centre.z + dz});
        if (found != cells_.end()) collectFrom(found->second, points, anchor, near);
      }
  collectFrom(loose_, points, anchor, near);
  std::sort(near.begin(), near.end());
}

void AcisBBValidator::snapNearPoints(KvArray<KvGePoint3d>& points, int32_t at,
                                     MovedPoints& moved) {
  const KvGePoint3d anchor = points[at];
  std::vector<int32_t> near;
  moved.collectNear(points, anchor, near);
  for (const int32_t i : near) {
    points.writableAt(i) = anchor;
    moved.markMoved(i);
  }
}

bool AcisBBValidator::isZeroAreaFace(uint32_t faceIndex, double tol) const {
  const BrepBuilderFace& face = *builder_->faces().checkedAt(int32_t(faceIndex));
  const auto* plane = static_cast<const KvGePlanarEnt*>(face.surface);
  KvGePoint3d origin;
  KvGeVector3d u;
  KvGeVector3d v;
  plane->getOriginAndAxes(origin, u, v);
  double area = 0.0;
  for (uint32_t loopIndex : face.loops) {
    KvArray<KvGePoint3d> points;
    for (const BrepBuilderCoedge& coedge : builder_->loopAt(int32_t(loopIndex)).coedges) {
      const KvGeCurve3d* curve = builder_->edges().checkedAt(int32_t(coedge.edge))->curve;
      KvArray<KvGePoint3d> samples;
      if (curve->kind() == kCircArc3d || curve->kind() == kEllipArc3d) {
        curve->getSamplePoints(21, samples);
      } else {
        KvGeParamInterval interval;
        curve->getInterval(interval);
        // An unbounded curve gives its two ends at the origin side: nothing that makes area.
        if (interval.boundedBelow && interval.boundedAbove)
          curve->getSamplePoints(interval.lowerBound, interval.upperBound, 0.0, samples);
      }
      if (coedge.reversed)
        for (int32_t i = samples.length() - 1; i >= 0; --i)
          points.pushBack(samples[i]);
      else
        for (const KvGePoint3d& p : samples)
          points.pushBack(p);
    }
    MovedPoints moved(points, tol);
    for (int32_t i = 0; i + 1 < points.length(); ++i)
      if (points[i].distanceTo(points[i + 1]) < tol) snapNearPoints(points, i, moved);
    const int32_t n = points.length();
    for (int32_t i = 0; i < n; ++i) {
      const KvGeVector3d p = points[i] - origin;
      const KvGeVector3d q = points[(i + 1) % n] - origin;
      const double xi = p.dotProduct(u), yi = p.dotProduct(v);
      const double xj = q.dotProduct(u), yj = q.dotProduct(v);
      area += (yi + yj) * (xj - xi) / 2.0;
    }
  }
  return std::fabs(area) <= tol * tol;
}

bool AcisBBValidator::checkZeroAreaFaces(KvArray<int32_t>& list, double tol) {
  if (builder_ == nullptr) return false;
  if (!enabled_) return true;
  bool ok = true;
  for (const BrepBuilderComplex* complex : builder_->complexes()) {
    for (uint32_t s : complex->shells) {
      const BrepBuilderShell& shell = *builder_->shells().checkedAt(int32_t(s));
      for (int32_t i = 0; i < shell.faces.length(); ++i) {
        const BrepBuilderFace& face = *builder_->faces().checkedAt(int32_t(shell.faces[i]));
        if (face.surface->kind() != kPlane || face.loops.isEmpty()) continue;
        if (!isZeroAreaFace(shell.faces[i], tol)) continue;
        KvString detail;
        detail.setFormatted(u"\nFace has zero area tol %.7f)", tol * tol);
        addError(eInvalidInput, KvString(), detail, -1, -1);
        // By face index: a position in the shell's face list would leave out the face at that
        // position in every shell.
        list.pushBack(int32_t(shell.faces[i]));
        ok = false;
      }
    }
  }
  return ok;
}

bool AcisBBValidator::checkNurbsEdgeEnds(double tol) {
  if (builder_ == nullptr) return false;
  if (!enabled_) return true;
  bool ok = true;
  const KvArray<BrepBuilderFace*>& faces = builder_->faces();
  for (int32_t f = 0; f < faces.length(); ++f) {
    const KvGeSurface* surface = faces[f]->surface;
    if (surface->kind() != kNurbSurface) continue;
    facePending_ = true;
    for (int32_t position = 0; position < faces[f]->loops.length(); ++position) {
      loopPending_ = true;
      for (const BrepBuilderCoedge& coedge : builder_->loopAt(int32_t(faces[f]->loops[position])).coedges) {
        const KvGeCurve3d* curve = builder_->edges().checkedAt(int32_t(coedge.edge))->curve;
        if (coedge.parameterCurve == nullptr || curve->kind() != kNurbCurve3d) continue;
        KvGeParamInterval c;
        KvGeParamInterval p;
        curve->getInterval(c);
        coedge.parameterCurve->getInterval(p);
        const struct {
          double cParam, pParam;
          const KvChar* format;
        } ends[] = {
            {c.lowerBound, p.lowerBound,
             u"\nEdge %i start vertex not on curve:\nvertex loc = %.7f %.7f %.7f\nnear_pos = %.7f %.7f %.7f\ndist = %.7f)"},
            {c.upperBound, p.upperBound,
             u"\nEdge %i end vertex not on curve:\nvertex loc = %.7f %.7f %.7f\nnear_pos = %.7f %.7f %.7f\ndist = %.7f)"},
        };
        for (const auto& end : ends) {
          if (!(std::fabs(end.cParam - end.pParam) > tol)) continue;
          const KvGePoint3d x = curve->evalPoint(end.cParam);
          const KvGePoint3d y = surface->evalPoint(coedge.parameterCurve->evalPoint(end.cParam));
          const double d = x.distanceTo(y);
          if (!(d > tol)) continue;
          KvString detail;
          detail.setFormatted(end.format, int(coedge.edge), x.x, x.y, x.z, y.x, y.y, y.z, d);
          addError(eInvalidInput, KvString(), detail, f, position);
          ok = false;
        }
      }
    }
  }
  return ok;
}

bool AcisBBValidator::checkCurveDirections(double tol) {
  if (builder_ == nullptr) return false;
  if (!enabled_) return true;
  bool ok = true;
  const KvArray<BrepBuilderFace*>& faces = builder_->faces();
  for (int32_t f = 0; f < faces.length(); ++f) {
    facePending_ = true;
    for (int32_t position = 0; position < faces[f]->loops.length(); ++position) {
      loopPending_ = true;
      const BrepBuilderLoop& loop = builder_->loopAt(int32_t(faces[f]->loops[position]));
      for (int32_t k = 0; k < loop.coedgeCount(); ++k) {
        const BrepBuilderCoedge& coedge = loop.coedges[k];
        if (coedge.parameterCurve == nullptr) continue;
        const int32_t e = int32_t(coedge.edge);
        double t = tol;
        if (tolerantData_ != nullptr && e < tolerantData_->edges.length() &&
            tolerantData_->edges[e] != nullptr && tolerantData_->edges[e]->tolerance > tol)
          t = tolerantData_->edges[e]->tolerance;
        bool same = false;
        const KvResult answer =
            kvgeEdgeMatchesParamCurve(faces[f]->surface, builder_->edges().checkedAt(e)->curve,
                                      coedge.parameterCurve, same, KvGeTolerance{t, t});
        if (answer == eOk && same) continue;
        KvString detail;
        detail.setFormatted(u"edge %i coedge %i", e, k);
        addError(eInvalidInput, KvString(u"parametric curve direction != 3d curve direction."),
                 detail, f, position);
        ok = false;
      }
    }
  }
  return ok;
}
