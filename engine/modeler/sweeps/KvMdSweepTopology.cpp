// The sweep's topology and result body: the sections built, the joints between them resolved,
// the boundary curves of every side face turned into edges shared with the neighbouring faces
// and sections, the side faces and the caps made, and the whole closed into a body.
#include <algorithm>
#include <memory>
#include <utility>

#include "KvError.h"
#include "KvGeCoincidence.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvMdBodyProcessor.h"
#include "KvMdOptionRecords.h"
#include "KvMdSweepImpl.h"
#include "KvMdSweepJoints.h"
#include "KvMdSweepUtilities.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

namespace {

const KvGeTolerance kLengthTol{1e-10, 1e-10};
constexpr const char* kMissingCurve = "iLine[idxUV][idxUpDown] is null";
// Samples of the test that tells whether a section's end curve is the next section's start.
constexpr int32_t kCoincidenceSamples = 10;
// The body processor's step that gives every coedge its parameter curve.
constexpr int32_t kCoedgeParameterCurves = 8;

template <class T>
void sizeLists(KvArray<KvArray<T*>>& lists, const KvArray<int32_t>& counts, int32_t extra) {
  lists.clear();
  lists.resize(counts.length());
  for (int32_t i = 0; i < counts.length(); ++i)
    lists.writableAt(i).resize(counts[i] + extra, nullptr);
}

KvGeCurve3d*& lineSlot(KvMdSweepSection& section, int uv, int upDown, int32_t contour,
                       int32_t curve) {
  return section.iLine[uv][upDown].writableAt(contour).writableAt(curve);
}

// The four boundary curves of one side face, in the order the joint analyzer takes them.
constexpr int kLineOrder[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};

void takeFaceCurves(KvMdSweepSection& section, int32_t contour, int32_t curve,
                    SweepFaceCurves& curves) {
  for (int i = 0; i < 4; ++i) {
    KvGeCurve3d*& slot = lineSlot(section, kLineOrder[i][0], kLineOrder[i][1], contour, curve);
    curves[i].reset(slot);
    slot = nullptr;
  }
}

void putFaceCurves(KvMdSweepSection& section, int32_t contour, int32_t curve,
                   SweepFaceCurves& curves) {
  for (int i = 0; i < 4; ++i)
    lineSlot(section, kLineOrder[i][0], kLineOrder[i][1], contour, curve) = curves[i].release();
}

bool holdsAll(const SweepFaceCurves& curves) {
  return std::all_of(std::begin(curves), std::end(curves),
                     [](const SweepCurveSlot& c) { return c != nullptr; });
}

}  // namespace

double KvMdSweepImpl::jointTolerance() const {
  double radius = 0.0;
  for (const KvMdCurveChain& chain : m_sweepBaseData.m_contours3d) {
    for (const KvGeCurve3d* curve : chain.m_curves) {
      KvGeParamInterval interval;
      curve->getInterval(interval);
      // The middle of the interval, so that the point lies on the curve whatever its
      // parameterisation starts at.
      const KvGePoint3d points[3] = {
          kvmdCurveEndPoint(*curve, false), kvmdCurveEndPoint(*curve, true),
          curve->evalPoint((interval.lowerBound + interval.upperBound) / 2.0)};
      for (const KvGePoint3d& point : points)
        radius = std::max(radius, point.distanceTo(m_originContour));
    }
  }
  const KvMdSweepSection& first = m_Sections[0];
  const KvGeVector3d from = kvmdCurveEndTangent(*first.startSectionCurves[0][0], false);
  const KvGeVector3d to = kvmdCurveEndTangent(*first.endSectionCurves[0][0], false);
  return radius * from.angleBetween(to);
}

void KvMdSweepImpl::makeEdge(KvMdEdge*& edge, KvMdVertex*& start, KvMdVertex*& end,
                             KvGeCurve3d*& curve, double tolerance) {
  if (edge) {
    delete curve;
    curve = nullptr;
    return;
  }
  KvGeParamInterval interval;
  curve->getInterval(interval);
  const KvGePoint3d ends[2] = {kvmdCurveEndPoint(*curve, false), kvmdCurveEndPoint(*curve, true)};
  KvMdVertex** slots[2] = {&start, &end};
  for (int i = 0; i < 2; ++i) {
    KvMdVertex*& vertex = *slots[i];
    if (!vertex) {
      vertex = m_factory->createVertex(ends[i]);
    } else if (vertex->point.distanceTo(ends[i]) > tolerance) {
      throw KvError(eInvalidInput, "the body fell apart");
    }
  }
  edge = m_factory->createEdge(curve, false, interval, start, end);
  curve = nullptr;
}

void KvMdSweepImpl::resolveJoint(int32_t a) {
  const int32_t n = m_Sections.length();
  const int32_t b = (a - 1 + n) % n;
  if (!m_path.isJointConnected(b) || !m_path.m_joints[b].isGap) return;
  KvMdSweepSection& sectionA = m_Sections.writableAt(a);
  KvMdSweepSection& sectionB = m_Sections.writableAt(b);
  const std::unique_ptr<KvGePlane> plane = std::make_unique<KvGePlane>(m_path.bisectorPlane(b));
  for (int32_t i = 0; i < m_contourCount; ++i) {
    for (int32_t e = 0; e < m_curveCounts[i]; ++e) {
      SweepFaceCurves curvesA;
      SweepFaceCurves curvesB;
      takeFaceCurves(sectionA, i, e, curvesA);
      takeFaceCurves(sectionB, i, e, curvesB);
      // Whatever the analyzer left, the sections own it again before anything is judged.
      struct PutBack {
        KvMdSweepSection& a;
        KvMdSweepSection& b;
        int32_t i, e;
        SweepFaceCurves& ca;
        SweepFaceCurves& cb;
        ~PutBack() {
          putFaceCurves(b, i, e, cb);
          putFaceCurves(a, i, e, ca);
        }
      };
      {
        PutBack putBack{sectionA, sectionB, i, e, curvesA, curvesB};
        if (!holdsAll(curvesA) || !holdsAll(curvesB)) throw KvError(eInvalidInput, kMissingCurve);
        SweepJointAnalyzer analyzer(sectionA.generalSurfaces[i][e], sectionB.generalSurfaces[i][e],
                                    sectionA.sideSurfaces[i][e], sectionB.sideSurfaces[i][e],
                                    m_path.getCurve(a), m_path.getCurve(b), false, true,
                                    plane.get(), curvesA, curvesB, m_path.m_joints[b].gap,
                                    &m_sweepBaseData.m_tolerance);
        if (!holdsAll(curvesA) || !holdsAll(curvesB)) throw KvError(eInvalidInput, kMissingCurve);
      }
    }
  }
  sectionA.refreshSectionCurves();
  sectionB.refreshSectionCurves();
}

void KvMdSweepImpl::buildSweep() {
  const KvArray<KvMdCurveChain>& chains = m_sweepBaseData.m_contours3d;
  m_contourCount = chains.length();
  m_curveCounts.clear();
  m_contourClosed.clear();
  const double equalPoint = m_sweepBaseData.m_tolerance.equalPoint;
  for (int32_t i = 0; i < m_contourCount; ++i) {
    const KvMdCurveChain& chain = chains[i];
    if (chain.curvesCount() <= 0)
      throw KvError(eInvalidInput, "m_sweepBaseData.m_contours3d[i].curvesCount() > 0");
    m_curveCounts.pushBack(chain.curvesCount());
    const KvGePoint3d end = kvmdCurveEndPoint(*chain.getCurve(chain.curvesCount() - 1), true);
    const KvGePoint3d start = kvmdCurveEndPoint(*chain.getCurve(0), false);
    m_contourClosed.pushBack(end.distanceTo(start) < equalPoint);
  }

  const int32_t n = m_path.curvesCount();
  for (int32_t i = 0; i < m_Sections.length(); ++i)
    m_Sections.writableAt(i).deleteOwnedGeometry();
  m_Sections.clear();
  m_Sections.resize(n);
  for (int32_t i = 0; i < n; ++i)
    m_Sections.writableAt(i).size(m_curveCounts);
  buildSections();

  m_sectionTopology.clear();
  m_sectionTopology.resize(n);
  for (int32_t i = 0; i < n; ++i) {
    KvMdSweepSectionTopology& topology = m_sectionTopology.writableAt(i);
    sizeLists(topology.startVertices, m_curveCounts, 1);
    sizeLists(topology.endVertices, m_curveCounts, 1);
    sizeLists(topology.lateralEdges, m_curveCounts, 1);
    sizeLists(topology.startEdges, m_curveCounts, 0);
    sizeLists(topology.endEdges, m_curveCounts, 0);
    sizeLists(topology.sideFaces, m_curveCounts, 0);
  }

  if (!m_sweepSettings->isGeneralizedSweepMode)
    for (int32_t a = 0; a < n; ++a)
      resolveJoint(a);
  for (int32_t i = 0; i < n; ++i) {
    KvMdSweepSection& section = m_Sections.writableAt(i);
    for (int32_t j = 0; j < section.generalSurfaces.length(); ++j) {
      KvArray<KvGeSurface*>& list = section.generalSurfaces.writableAt(j);
      for (int32_t k = 0; k < list.length(); ++k) {
        delete list[k];
        list.writableAt(k) = nullptr;
      }
    }
  }

  KvGeTolerance jointTol = m_sweepBaseData.m_tolerance;
  if (jointTol.equalPoint < m_maxJointTol) {
    const double joint = jointTolerance();
    if (joint < m_maxJointTol) jointTol.equalPoint = joint;
  }
  const double t = jointTol.equalPoint;

  for (int32_t S = 0; S < n; ++S) {
    const int32_t R = (S + 1) % n;
    KvMdSweepSection& section = m_Sections.writableAt(S);
    for (int32_t j = 0; j < m_contourCount; ++j) {
      const int32_t c = m_curveCounts[j];
      for (int32_t k = 0; k < c; ++k) {
        const int32_t m = m_contourClosed[j] ? (k + 1) % c : k + 1;
        for (const auto& line : section.iLine)
          for (const auto& slots : line)
            if (!slots[j][k]) throw KvError(eInvalidInput, kMissingCurve);
        KvGeCurve3d* B = section.iLine[0][1][j][k];
        const KvGeCurve3d* C = section.iLine[1][0][j][k];
        const KvGeCurve3d* D = section.iLine[1][1][j][k];

        bool shared = m_path.isJointConnected(S) && S + 1 < n;
        if (!shared) {
          const KvMdEdge* nextStart = m_sectionTopology[R].startEdges[j][k];
          const KvGeCurve3d* E =
              n == 1 ? section.iLine[0][0][j][k] : (nextStart ? nextStart->curve3d : nullptr);
          if (!E) throw KvError(eGeneralModelingFailure, "cap loops not filled with edges");
          // A rail that has shrunk to a point leaves nothing between the two ends to tell
          // them apart by.
          const bool lateralLength =
              C->length(kLengthTol) > equalPoint || D->length(kLengthTol) > equalPoint;
          shared = lateralLength &&
                   kvmdCurveEndPoint(*E, false).distanceTo(kvmdCurveEndPoint(*B, false)) < t &&
                   kvgeCurves3dCoincide(E, B, nullptr, t, jointTol, false, kCoincidenceSamples);
          if (!shared && m_path.isJointConnected(S)) {
            KvMdSweepJoint& joint = m_path.m_joints.writableAt(S);
            joint.hasCaps = true;
            if (joint.isGap) {
              const KvGePlane bisector = m_path.bisectorPlane(S);
              delete section.endPlane;
              section.endPlane = new KvGePlane(bisector);
              KvMdSweepSection& next = m_Sections.writableAt(R);
              delete next.startSurface;
              next.startSurface = new KvGePlane(bisector);
            }
          }
        }

        KvMdSweepSectionTopology& own = m_sectionTopology.writableAt(S);
        KvMdSweepSectionTopology& other = m_sectionTopology.writableAt(R);
        KvArray<KvArray<KvMdVertex*>>& endVertices = shared ? other.startVertices : own.endVertices;
        KvArray<KvArray<KvMdEdge*>>& endEdges = shared ? other.startEdges : own.endEdges;

        auto startVertex = [&](int32_t index) -> KvMdVertex*& {
          return own.startVertices.writableAt(j).writableAt(index);
        };
        auto endVertex = [&](int32_t index) -> KvMdVertex*& {
          return endVertices.writableAt(j).writableAt(index);
        };
        makeEdge(own.startEdges.writableAt(j).writableAt(k), startVertex(k), startVertex(m),
                 lineSlot(section, 0, 0, j, k), t);
        makeEdge(endEdges.writableAt(j).writableAt(k), endVertex(k), endVertex(m),
                 lineSlot(section, 0, 1, j, k), t);
        makeEdge(own.lateralEdges.writableAt(j).writableAt(k), startVertex(k), endVertex(k),
                 lineSlot(section, 1, 0, j, k), t);
        makeEdge(own.lateralEdges.writableAt(j).writableAt(m), startVertex(m), endVertex(m),
                 lineSlot(section, 1, 1, j, k), t);
        if (shared) {
          own.endVertices.writableAt(j) = other.startVertices[j];
          own.endEdges.writableAt(j) = other.startEdges[j];
        }

        const bool f = m_contourForward[j];
        const KvArray<KvMdEdge*>& laterals = own.lateralEdges[j];
        KvArray<KvMdCoedge*>& loop = section.loopCoedges.writableAt(j).writableAt(k);
        loop.clear();
        loop.pushBack(m_factory->createCoedgeDefault(own.startEdges[j][k], f ? 0 : 1));
        loop.pushBack(m_factory->createCoedgeDefault(f ? laterals[m] : laterals[k], 0));
        loop.pushBack(m_factory->createCoedgeDefault(endEdges[j][k], f ? 1 : 0));
        loop.pushBack(m_factory->createCoedgeDefault(f ? laterals[k] : laterals[m], 1));
      }
    }
  }

  // The section curves that were duplicates are gone; the mirrors now refer to the curves the
  // edges took over.
  for (int32_t S = 0; S < n; ++S) {
    KvMdSweepSection& section = m_Sections.writableAt(S);
    const KvMdSweepSectionTopology& topology = m_sectionTopology[S];
    for (int32_t j = 0; j < m_contourCount; ++j) {
      for (int32_t k = 0; k < m_curveCounts[j]; ++k) {
        section.startSectionCurves.writableAt(j).writableAt(k) = topology.startEdges[j][k]->curve3d;
        section.endSectionCurves.writableAt(j).writableAt(k) = topology.endEdges[j][k]->curve3d;
      }
    }
  }

  if (m_path.isJointConnected(n - 1) && !m_path.m_joints[n - 1].hasCaps) m_closedSweep = true;

  m_sweepShells.clear();
  m_contourShell.clear();
  m_contourShell.resize(m_contourCount, 0);
  const bool createSolid = m_sweepBaseData.m_createSolid;
  if (!createSolid || m_closedSweep) {
    for (int32_t j = 0; j < m_contourCount; ++j) {
      m_sweepShells.pushBack(m_factory->createEmptyShell());
      m_contourShell.writableAt(j) = j;
    }
  } else {
    for (int32_t g = 0; g < m_contourGroups.length(); ++g) {
      m_sweepShells.pushBack(m_factory->createEmptyShell());
      for (const int32_t contour : m_contourGroups[g])
        m_contourShell.writableAt(contour) = g;
    }
  }
  m_startCapFaces.clear();
  m_startCapFaces.resize(m_contourGroups.length(), nullptr);
  m_endCapFaces.clear();
  m_endCapFaces.resize(m_contourGroups.length(), nullptr);

  if (chains.isEmpty()) throw KvError(eInvalidInput, "m_sweepBaseData.m_contours3d.size() > 0");
  if (!createSolid) return;
  for (int32_t j = 0; j < n; ++j) {
    for (int side = 0; side < 2; ++side) {
      if (!hasCapAt(j, side == 1)) continue;
      KvMdSweepSection& section = m_Sections.writableAt(j);
      const KvMdSweepSectionTopology& topology = m_sectionTopology[j];
      KvArray<KvArray<KvArray<KvMdCoedge*>>>& loops =
          side == 0 ? section.startCapLoops : section.endCapLoops;
      const KvArray<KvArray<KvMdEdge*>>& edges =
          side == 0 ? topology.startEdges : topology.endEdges;
      loops.clear();
      loops.resize(m_contourGroups.length());
      for (int32_t g = 0; g < m_contourGroups.length(); ++g) {
        for (const int32_t contour : m_contourGroups[g]) {
          const bool rev = side == 0 ? m_contourForward[contour] : !m_contourForward[contour];
          const int32_t c = m_curveCounts[contour];
          KvArray<KvMdCoedge*> list;
          for (int32_t i = 0; i < c; ++i)
            list.pushBack(
                m_factory->createCoedgeDefault(edges[contour][rev ? c - 1 - i : i], rev ? 1 : 0));
          loops.writableAt(g).pushBack(list);
        }
      }
    }
  }
}

bool KvMdSweepImpl::hasCapAt(int32_t section, bool atEnd) const {
  const int32_t n = m_path.curvesCount();
  const int32_t joint = atEnd ? section : (section - 1 + n) % n;
  return !(m_path.isJointConnected(joint) && !m_path.m_joints[joint].hasCaps);
}

KvResult KvMdSweepImpl::createFaces() {
  buildSweep();
  const int32_t n = m_Sections.length();
  for (int32_t i = 0; i < n; ++i) {
    KvMdSweepSection& section = m_Sections.writableAt(i);
    KvMdSweepSectionTopology& topology = m_sectionTopology.writableAt(i);
    for (int32_t j = 0; j < m_contourCount; ++j) {
      for (int32_t k = 0; k < m_curveCounts[j]; ++k) {
        KvGeSurface*& surface = section.sideSurfaces.writableAt(j).writableAt(k);
        KvMdFace* face = m_factory->createFace(surface, section.faceReversed[j][k]);
        surface = nullptr;
        m_factory->addFaceToShell(face, m_sweepShells[m_contourShell[j]]);
        topology.sideFaces.writableAt(j).writableAt(k) = face;
        KvMdLoop* loop = m_factory->createEmptyLoop();
        for (KvMdCoedge* coedge : section.loopCoedges[j][k])
          m_factory->addCoedgeToLoop(coedge, loop);
        m_factory->addLoopToFace(loop, face);
      }
    }
  }

  if (m_sweepBaseData.m_contours3d.isEmpty())
    throw KvError(eInvalidInput, "m_sweepBaseData.m_contours3d.size() > 0");
  if (!m_sweepBaseData.m_createSolid) return eOk;

  for (int32_t a = 0; a < n; ++a) {
    for (int side = 0; side < 2; ++side) {
      const bool atEnd = side == 1;
      if (!hasCapAt(a, atEnd)) continue;
      KvMdSweepSection& section = m_Sections.writableAt(a);
      KvGeSurface*& capSlot = atEnd ? section.endPlane : section.startSurface;
      // The faces take the cap surface over before anything can fail, so that it has one owner.
      const std::unique_ptr<KvGeSurface> cap(capSlot);
      capSlot = nullptr;
      if (!cap) throw KvError(eInvalidInput, "sweep cap surface is null");
      const KvArray<KvArray<KvGeCurve3d*>>& curves =
          atEnd ? section.endSectionCurves : section.startSectionCurves;
      const KvGeVector3d normal =
          kvmdAverageSurfaceNormal(curves, *cap, m_sweepBaseData.m_tolerance);
      const KvGeVector3d tangent = kvmdCurveEndTangent(*m_path.getCurve(a), atEnd);
      const bool out = tangent.dotProduct(normal) > 0.0;
      const KvArray<KvArray<KvArray<KvMdCoedge*>>>& loops =
          atEnd ? section.endCapLoops : section.startCapLoops;
      KvArray<KvMdFace*>& capFaces = atEnd ? m_endCapFaces : m_startCapFaces;
      for (int32_t g = 0; g < m_contourGroups.length(); ++g) {
        // Each group's cap gets a plane of its own: the box bounding one group must not be
        // overwritten by the next group's.
        std::unique_ptr<KvGeSurface> own(kvgeCopySurface(*cap));
        if (!own) throw KvError(eGeneralModelingFailure, "Surface copy failed");
        const KvGeExtents2d& box = m_groupExtents[g];
        if (own->kind() == kPlane && box.isValidExtents())
          own->setEnvelope(KvGeParamInterval(box.minPoint.x, box.maxPoint.x, 1e-10),
                           KvGeParamInterval(box.minPoint.y, box.maxPoint.y, 1e-10));
        KvMdFace* face = m_factory->createFace(own.get(), atEnd ? !out : out);
        own.release();
        m_factory->addFaceToShell(face, m_sweepShells[g]);
        capFaces.writableAt(g) = face;
        for (const KvArray<KvMdCoedge*>& list : loops[g]) {
          KvMdLoop* loop = m_factory->createEmptyLoop();
          for (KvMdCoedge* coedge : list)
            m_factory->addCoedgeToLoop(coedge, loop);
          m_factory->addLoopToFace(loop, face);
        }
      }
    }
  }
  return eOk;
}

void KvMdSweepImpl::collapseShortEdges(const KvArray<KvMdComplex*>& complexes) {
  const double limit = 0.1 * m_sweepBaseData.m_tolerance.equalPoint;
  for (const KvMdComplex* complex : complexes) {
    for (KvMdEdge* edge : complex->collectEdges()) {
      if (edge->length(kLengthTol) < limit)
        m_factory->collapseEdgesToVertex(KvArray<KvMdEdge*>{edge});
    }
  }
}

KvMdBody* KvMdSweepImpl::assembleBody() {
  KvArray<KvMdComplex*> complexes;
  if (m_closedSweep) {
    KvArray<KvMdShell*> shells;
    for (const KvArray<int32_t>& group : m_contourGroups)
      for (const int32_t contour : group)
        shells.pushBack(m_sweepShells[contour]);
    complexes.pushBack(m_factory->createComplex(shells));
  } else {
    for (KvMdShell* shell : m_sweepShells)
      complexes.pushBack(m_factory->createComplexFromShell(shell));
  }
  collapseShortEdges(complexes);
  std::unique_ptr<KvMdBody> body(
      m_factory->createBody(complexes, true, m_sweepBaseData.m_tolerance));
  KvMdBodyProcessorSettings settings;
  settings.addOption(kCoedgeParameterCurves);
  settings.setTolerance(
      {m_sweepBaseData.m_tolerance.equalPoint, m_sweepBaseData.m_tolerance.equalPoint});
  KvMdBodyProcessor processor(body.get(), settings);
  // A body whose coedges could not all get their parameter curves is no result: the step's code
  // becomes the run's instead of handing out a body the checks would reject.
  if (const KvResult code = processor.run())
    throw KvError(code, "sweep body post-processing failed");
  return body.release();
}
