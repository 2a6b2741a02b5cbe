// The sweep's sections: the contours placed at the start of every path curve and swept along it
// by the side-face builders, section after section, each starting from the curves the previous
// one ended with.
#include "KvMdSweepSections.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvMdOptionRecords.h"
#include "KvMdPathCurveExtension.h"
#include "KvMdSweepImpl.h"
#include "KvMdSweepUtilities.h"
#include "SweepFaceBuilders.h"
#include "SweepSideFaceBuilder.h"

namespace {

constexpr double kPi = std::numbers::pi;
const KvGeTolerance kPlacementTol{1e-10, 1e-10};

template <class T>
void sizeLists(KvArray<KvArray<T>>& lists, const KvArray<int32_t>& counts, const T& value) {
  lists.clear();
  lists.resize(counts.length());
  for (int32_t i = 0; i < counts.length(); ++i)
    lists.writableAt(i).resize(counts[i], value);
}

template <class T>
void deleteLists(KvArray<KvArray<T*>>& lists) {
  for (int32_t i = 0; i < lists.length(); ++i) {
    KvArray<T*>& list = lists.writableAt(i);
    for (int32_t k = 0; k < list.length(); ++k) {
      delete list[k];
      list.writableAt(k) = nullptr;
    }
  }
}

template <class T>
void nullLists(KvArray<KvArray<T*>>& lists) {
  for (int32_t i = 0; i < lists.length(); ++i) {
    KvArray<T*>& list = lists.writableAt(i);
    for (int32_t k = 0; k < list.length(); ++k)
      list.writableAt(k) = nullptr;
  }
}

KvArray<KvArray<KvGeCurve3d*>> curveLists(const KvArray<KvMdCurveChain>& chains) {
  KvArray<KvArray<KvGeCurve3d*>> lists;
  for (int32_t i = 0; i < chains.length(); ++i)
    lists.pushBack(chains[i].m_curves);
  return lists;
}

KvGeVector3d surfaceNormalAt(const KvGeSurface& surface, const KvGePoint3d& point) {
  KvArray<KvGeVector3d> derivatives;
  KvGeVector3d normal;
  surface.evalPoint(surface.parameterOf(point), 1, derivatives, normal);
  return normal;
}

KvGeVector3d firstDerivativeAtStart(const KvGeCurve3d& curve) {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  KvGeVector3d derivative;
  curve.evaluate(interval.lowerBound, 1, &derivative);
  return derivative;
}

// The deep copy L of a section's start curves, owned while the section is built.
struct PlacedContours {
  std::vector<std::vector<std::unique_ptr<KvGeCurve3d>>> owned;
  KvArray<KvArray<KvGeCurve3d*>> lists;

  explicit PlacedContours(const KvArray<KvArray<KvGeCurve3d*>>& source) {
    for (int32_t i = 0; i < source.length(); ++i) {
      owned.emplace_back();
      KvArray<KvGeCurve3d*> list;
      for (int32_t k = 0; k < source[i].length(); ++k) {
        owned.back().push_back(source[i][k]->copyCurve());
        list.pushBack(owned.back().back().get());
      }
      lists.pushBack(list);
    }
  }
  void transformBy(const KvGeMatrix3d& matrix) {
    for (int32_t i = 0; i < lists.length(); ++i)
      kvmdTransformCurves(matrix, lists[i]);
  }
};

}  // namespace

void KvMdSweepSection::size(const KvArray<int32_t>& curveCounts) {
  sizeLists(loopCoedges, curveCounts, KvArray<KvMdCoedge*>());
  sizeLists(sideSurfaces, curveCounts, static_cast<KvGeSurface*>(nullptr));
  sizeLists(generalSurfaces, curveCounts, static_cast<KvGeSurface*>(nullptr));
  sizeLists(startCurves, curveCounts, static_cast<KvGeCurve3d*>(nullptr));
  sizeLists(startSectionCurves, curveCounts, static_cast<KvGeCurve3d*>(nullptr));
  sizeLists(endSectionCurves, curveCounts, static_cast<KvGeCurve3d*>(nullptr));
  sizeLists(faceReversed, curveCounts, false);
  for (auto& uv : iLine)
    for (auto& line : uv)
      sizeLists(line, curveCounts, static_cast<KvGeCurve3d*>(nullptr));
}

void KvMdSweepSection::deleteBuiltGeometry() {
  deleteLists(sideSurfaces);
  deleteLists(generalSurfaces);
  // The section curves are owned through iLine; the mirrors only refer to them. Deleting through
  // iLine also frees a start curve made before its mirror was set.
  for (auto& uv : iLine)
    for (auto& line : uv)
      deleteLists(line);
  nullLists(startSectionCurves);
  nullLists(endSectionCurves);
}

void KvMdSweepSection::deleteOwnedGeometry() {
  deleteBuiltGeometry();
  delete startSurface;
  startSurface = nullptr;
  delete endPlane;
  endPlane = nullptr;
}

void KvMdSweepSection::refreshSectionCurves() {
  startSectionCurves = iLine[0][0];
  endSectionCurves = iLine[0][1];
}

bool kvmdSameParamRangeLists(const KvArray<KvArray<KvGeCurve3d*>>& a,
                             const KvArray<KvArray<KvGeCurve3d*>>& b, const KvGeTolerance& tol) {
  if (a.length() != b.length()) return false;
  for (int32_t i = 0; i < a.length(); ++i)
    if (a[i].length() != b[i].length()) return false;
  for (int32_t i = 0; i < a.length(); ++i)
    for (int32_t k = 0; k < a[i].length(); ++k)
      if (!a[i][k] || !b[i][k] || !kvmdSameParamRange(*a[i][k], *b[i][k], tol)) return false;
  return true;
}

KvGeMatrix3d KvMdSweepImpl::placementRotation(const KvGeVector3d& from, const KvGeVector3d& to,
                                              const KvGeVector3d& axis, const KvGePoint3d& centre,
                                              const KvGeTolerance& tol) {
  const KvGeVector3d u = from.unitCopy();
  const KvGeVector3d v = to.unitCopy();
  const double x = u.dotProduct(v);
  if (std::fabs(x - 1.0) <= tol.equalPoint) return KvGeMatrix3d::kIdentity;
  if (std::fabs(x + 1.0) > tol.equalPoint)
    return KvGeMatrix3d::rotationMatrix(u.angleBetween(v), u.cross(v), centre);
  return KvGeMatrix3d::rotationMatrix(kPi, axis, centre);
}

KvGeMatrix3d KvMdSweepImpl::lineContourRotation(const KvGeSurface& surface, const KvGeCurve3d& line,
                                                const KvGeVector3d& pathTangent,
                                                const KvGePoint3d& contourOrigin,
                                                const KvGePoint3d& centre,
                                                const KvGeTolerance& tol) {
  const KvGeVector3d n = surfaceNormalAt(surface, contourOrigin);
  const KvGeVector3d d =
      (kvmdCurveEndPoint(line, true) - kvmdCurveEndPoint(line, false)).unitCopy(tol);
  const KvGeVector3d t = pathTangent.unitCopy(tol);
  double angle = t.angleBetween(d);
  if (t.cross(d).dotProduct(n) < -1e-10) angle = 2.0 * kPi - angle;
  return KvGeMatrix3d::rotationMatrix(kPi / 2.0 - angle, n, centre);
}

KvGeMatrix3d KvMdSweepImpl::sectionFrameMatrix(const KvGeCurve3d& sectionEndCurve,
                                               const KvGeCurve3d& sweepStartCurve,
                                               const KvGeVector3d& sweepStartTangent,
                                               const KvGeVector3d& sectionEndTangent) {
  const KvGePoint3d q = kvmdCurveEndPoint(sweepStartCurve, false);
  const KvGeVector3d dq = firstDerivativeAtStart(sweepStartCurve);
  KvGeVector3d dqTurned = dq;
  dqTurned.turnBy(kPi / 2.0, sweepStartTangent);
  const KvGePoint3d p = kvmdCurveEndPoint(sectionEndCurve, false);
  const KvGeVector3d dp = firstDerivativeAtStart(sectionEndCurve);
  KvGeVector3d dpTurned = dp;
  dpTurned.turnBy(kPi / 2.0, sectionEndTangent);
  return KvGeMatrix3d::alignmentMatrix(q, dq, dqTurned, dq.cross(dqTurned), p, dp, dpTurned,
                                       dp.cross(dpTurned));
}

KvMdSweepImpl::SectionScaleTwist KvMdSweepImpl::sectionScaleTwist(
    double startScaling, double endScaling, double startTwist, double endTwist,
    const KvMdSweepPath& path, int32_t section, const KvArray<bool>* held) {
  const KvGeTolerance lengthTol{1e-10, 1e-10};
  const auto isHeld = [&](int32_t i) {
    return held && i < held->length() && (*held)[i];
  };
  double total = 0.0;
  double before = 0.0;
  for (int32_t i = 0; i < path.curvesCount(); ++i) {
    if (isHeld(i)) continue;
    const double length = path.getCurve(i)->length(lengthTol);
    if (i < section) before += length;
    total += length;
  }
  const double share =
      isHeld(section) ? 0.0 : path.getCurve(section)->length(lengthTol) / total;
  const double scaleStep = (endScaling - startScaling) * share;
  const double twistStep = (endTwist - startTwist) * share;
  SectionScaleTwist result;
  if (section == 0) {
    result.startScale = startScaling;
    result.endScale = startScaling + scaleStep;
    result.startTwist = startTwist;
    result.endTwist = startTwist + twistStep;
    return result;
  }
  // The contours arrive already scaled by what the earlier sections applied.
  const double reached = startScaling + (endScaling - startScaling) * before / total;
  // Contours shrunk to nothing at a joint cannot be scaled on relative to their size there.
  if (std::fabs(reached) <= lengthTol.equalPoint)
    throw KvError(eInvalidInput, "sweep scaling vanishes within the path");
  result.startScale = 1.0;
  result.endScale = 1.0 + scaleStep / reached;
  result.startTwist = 0.0;
  result.endTwist = twistStep;
  return result;
}

void KvMdSweepImpl::extensionLengths(const KvMdSweepPath& path, int32_t index, bool extendAtStart,
                                     bool extendAtEnd, double contourRadius,
                                     const KvGeTolerance& tol, double lengths[2]) {
  lengths[0] = 0.0;
  lengths[1] = 0.0;
  const int32_t n = path.curvesCount();
  const KvGeCurve3d& curve = *path.getCurve(index);
  const auto sideLength = [&](int32_t joint, const KvGeVector3d& tangent) {
    const KvGeVector3d normal = path.bisectorPlane(joint).unitNormal();
    KvGe::ErrorCondition status = KvGe::kOk;
    if (normal.parallelWithin(tangent, tol, status)) return 0.0;
    return 5.0 * std::fabs(std::tan(normal.angleBetween(tangent)) * contourRadius);
  };
  if (extendAtStart)
    lengths[0] = sideLength((index - 1 + n) % n, kvmdCurveEndTangent(curve, false));
  if (extendAtEnd) lengths[1] = sideLength(index, kvmdCurveEndTangent(curve, true));
  if (curve.kind() == kCircArc3d || curve.kind() == kEllipArc3d) {
    // Arcs are lengthened by angle towards the full circle, short of closing by a margin.
    KvGeParamInterval interval;
    curve.getInterval(interval);
    const double half =
        (2.0 * kPi - (interval.upperBound - interval.lowerBound) - 10.0 * tol.equalPoint) / 2.0;
    for (int side = 0; side < 2; ++side)
      lengths[side] = lengths[side] > tol.equalPoint ? half : 0.0;
  }
}

KvArray<KvGeCurve3d*> KvMdSweepImpl::extendPathCurves(const KvMdSweepPath& path,
                                                      double contourRadius,
                                                      const KvGeTolerance& tol, bool generalized) {
  const int32_t n = path.curvesCount();
  const KvGePoint3d first = kvmdCurveEndPoint(*path.getCurve(0), false);
  const KvGePoint3d last = kvmdCurveEndPoint(*path.getCurve(n - 1), true);
  const bool ends = (last - first).isNotLongerThan(tol.equalVector);
  // A joint whose curves meet without a gap is cut at its bisector plane without lengthening.
  const auto lengthenAt = [&](int32_t joint) {
    return !(path.isJointConnected(joint) && !path.m_joints[joint].isGap);
  };
  std::vector<std::unique_ptr<KvGeCurve3d>> made;
  for (int32_t i = 0; i < n; ++i) {
    const KvGeCurve3d& curve = *path.getCurve(i);
    if (generalized) {
      made.push_back(curve.copyCurve());
      continue;
    }
    const bool atStart = i == 0 ? ends : lengthenAt(i - 1);
    const bool atEnd = i == n - 1 ? ends : lengthenAt(i);
    double lengths[2];
    extensionLengths(path, i, atStart, atEnd, contourRadius, tol, lengths);
    std::unique_ptr<KvGeCurve3d> extended = kvmdExtendPathCurve(lengths, curve, tol);
    made.push_back(extended ? std::move(extended) : curve.copyCurve());
  }
  KvArray<KvGeCurve3d*> result;
  for (auto& curve : made)
    result.pushBack(curve.release());
  return result;
}

void KvMdSweepImpl::orientSideFace(int32_t /*sectionIndex*/, int32_t contour, int32_t curve,
                                   KvMdSweepSection& section, const KvGeCurve3d& pathCurve) const {
  const KvGeCurve3d& start = *section.startSectionCurves[contour][curve];
  const KvGePoint3d point = kvmdCurveEndPoint(start, false);
  KvGeVector3d tangent = firstDerivativeAtStart(start);
  if (!m_contourForward.checkedAt(contour)) tangent = -tangent;
  const KvGeVector3d m = tangent.cross(kvmdCurveEndTangent(pathCurve, false));
  const KvGeVector3d n = surfaceNormalAt(*section.sideSurfaces[contour][curve], point);
  section.faceReversed.writableAt(contour).writableAt(curve) = n.dotProduct(m) < 0.0;
}

void KvMdSweepImpl::buildSections() {
  if (m_Sections.isEmpty()) throw KvError(eInvalidInput, "m_Sections.isEmpty()");
  const KvMdSweepSettings& settings = *m_sweepSettings;
  const KvGeTolerance& tol = m_sweepBaseData.m_tolerance;
  const KvGeSurface& surface = *m_sweepBaseData.m_surface;
  const KvArray<KvArray<KvGeCurve3d*>> contours = curveLists(m_sweepBaseData.m_contours3d);
  const bool generalized = settings.isGeneralizedSweepMode;
  const int32_t n = m_Sections.length();

  const double radius = kvmdContourRadius(contours, m_originContour);
  std::vector<std::unique_ptr<KvGeCurve3d>> extendedOwner;
  {
    const KvArray<KvGeCurve3d*> extended = extendPathCurves(m_path, radius, tol, generalized);
    for (int32_t i = 0; i < extended.length(); ++i)
      extendedOwner.emplace_back(extended[i]);
  }
  if (static_cast<int32_t>(extendedOwner.size()) != n)
    throw KvError(eInvalidInput, "m_Sections.size() == path curves");
  const auto pathCurve = [&](int32_t i) -> const KvGeCurve3d& { return *extendedOwner[i]; };

  try {
    m_Sections.writableAt(0).startCurves = contours;
    KvGePoint3d h = m_originPath;
    if (h.distanceTo(kvmdCurveEndPoint(*m_path.getCurve(0), false)) < tol.equalPoint)
      h = kvmdCurveEndPoint(pathCurve(0), false);
    KvGePoint3d g = m_originContour;
    KvGeVector3d f = surfaceNormalAt(surface, g);
    KvGeVector3d au = kvmdCurveEndTangent(pathCurve(0), false);

    for (int32_t F = 0; F < n; ++F) {
      const int32_t next = (F + 1) % n;
      KvMdSweepSection& section = m_Sections.writableAt(F);
      std::optional<KvGeVector3d> c;
      if (m_pathPlane) c = m_pathPlane->unitNormal();

      // The operation's surface holds the contours only where they start; later sections start
      // from the previous section's end, whose surface is that section's end plane.
      delete section.startSurface;
      section.startSurface = nullptr;
      const KvGeSurface* startOn = F > 0 ? m_Sections[F - 1].endPlane : &surface;
      section.startSurface = kvgeCopySurface(startOn ? *startOn : surface);
      PlacedContours placed(section.startCurves);
      if (!generalized || F == 0) {
        const KvGeMatrix3d shift = KvGeMatrix3d::translationMatrix(h - g);
        placed.transformBy(shift);
        section.startSurface->transformBy(shift);
        if (!c) c = kvmdCurveEndTangent(*placed.lists[0][0], false);
        KvGeMatrix3d turn = placementRotation(f, au, *c, h, kPlacementTol);
        if (placed.lists.length() == 1 && placed.lists[0].length() == 1 &&
            placed.lists[0][0]->kind() == kLineSeg3d)
          turn = lineContourRotation(*section.startSurface, *placed.lists[0][0], au, g, h,
                                     kPlacementTol);
        if (generalized || (settings.isKeepAngleMode && F == 0)) turn = KvGeMatrix3d::kIdentity;
        placed.transformBy(turn);
        section.startSurface->transformBy(turn);
      }
      if (!kvmdSameParamRangeLists(section.startCurves, placed.lists, tol))
        throw KvError(eInvalidInput, "rotate and translate edit interval in curve");

      const KvGeTolerance nurbsTol{tol.equalPoint / 2.0, tol.equalPoint / 2.0};
      for (int32_t i = 0; i < placed.lists.length(); ++i) {
        for (int32_t k = 0; k < placed.lists[i].length(); ++k) {
          const KvGeCurve3d* contourCurve = placed.lists[i][k];
          const SectionScaleTwist st =
              sectionScaleTwist(settings.startScaling, settings.endScaling, settings.startTwist,
                                settings.endTwist, m_path, F, &m_heldSections);
          std::unique_ptr<SweepSideFaceBuilder> builder =
              createFaceBuilder(&pathCurve(F), contourCurve, settings.isRuledSurface,
                                settings.isRevolvedSurface, generalized, st.startScale, st.endScale,
                                st.startTwist, st.endTwist, &tol, settings.interpolation);
          KvGeSurface*& side = section.sideSurfaces.writableAt(i).writableAt(k);
          side = builder->m_surface.release();
          if (!side) throw KvError(eInvalidInput, "SweepSideFaceBuilder return NULL surface");
          bool curvesMade = true;
          for (int idx = 0; idx < 2; ++idx) {
            KvGeCurve3d*& sectionCurve = section.iLine[0][idx].writableAt(i).writableAt(k);
            sectionCurve = builder->m_sectionCurves[idx].release();
            KvGeCurve3d*& railCurve = section.iLine[1][idx].writableAt(i).writableAt(k);
            railCurve = builder->m_railCurves[idx].release();
            curvesMade = curvesMade && sectionCurve && railCurve;
          }
          if (!curvesMade)
            throw KvError(eInvalidInput, "SweepSideFaceBuilder return NULL curve in loop");

          SweepNurbsFaceBuilder general(&pathCurve(F), contourCurve, st.startScale, st.endScale,
                                        st.startTwist, st.endTwist, &nurbsTol,
                                        settings.interpolation);
          general.run();
          KvGeSurface*& generalSurface = section.generalSurfaces.writableAt(i).writableAt(k);
          generalSurface = general.m_surface.release();
          if (!generalSurface)
            throw KvError(eInvalidInput, "SweepNurbsFaceBuilder return NULL GeneralSideSurface");

          section.startSectionCurves.writableAt(i).writableAt(k) = section.iLine[0][0][i][k];
          section.endSectionCurves.writableAt(i).writableAt(k) = section.iLine[0][1][i][k];
          orientSideFace(F, i, k, section, pathCurve(F));
        }
      }
      if (!kvmdSameParamRangeLists(section.startCurves, section.endSectionCurves, tol))
        throw KvError(eInvalidInput, "SweepFaceBuilder edit interval in curve");

      g = kvmdCurveEndPoint(pathCurve(F), true);
      f = kvmdCurveEndTangent(pathCurve(F), true);
      h = kvmdCurveEndPoint(pathCurve(next), false);
      au = kvmdCurveEndTangent(pathCurve(next), false);
      m_Sections.writableAt(next).startCurves = section.endSectionCurves;

      delete section.endPlane;
      section.endPlane = nullptr;
      if (generalized) {
        section.endPlane = new KvGePlane(g, kvmdAverageSurfaceNormal(contours, surface, tol));
      } else {
        const KvMdSweepSection& first = m_Sections[0];
        section.endPlane = kvgeCopySurface(*first.startSurface);
        section.endPlane->transformBy(sectionFrameMatrix(
            *section.endSectionCurves[0][0], *first.startSectionCurves[0][0],
            kvmdCurveEndTangent(pathCurve(0), false), kvmdCurveEndTangent(pathCurve(F), true)));
      }
    }
  } catch (...) {
    // What the builders handed over goes now; the start surfaces and end planes wait for the
    // destructor. The start curves only referred to the contours or to the deleted end curves.
    for (int32_t i = 0; i < n; ++i) {
      KvMdSweepSection& section = m_Sections.writableAt(i);
      section.deleteBuiltGeometry();
      nullLists(section.startCurves);
    }
    throw;
  }
}
