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
#include "KvMdSweepSections.h"
#include "KvString.h"

class KvGeCurve3d;
class KvGeMatrix3d;
class KvGePlane;
class KvGeSurface;
class KvMdComplex;
class KvMdEdge;
class KvMdFace;
class KvMdShell;
class KvMdVertex;
class KvMdSweepSettings;

class KvMdSweepImpl : public KvMdSweepBaseImpl {
 public:
  // The settings are the caller's and must outlive the operation. KvError_InvalidIndex for an
  // empty path or when the first contour has no curve, eInvalidInput for a null contour or path
  // curve: the caller meets these as exceptions, before any run.
  KvMdSweepImpl(const KvMdSweepBaseData& data, const KvArray<KvGeCurve3d*>& pathCurves,
                const KvMdSweepSettings& settings);
  ~KvMdSweepImpl() override;

  // How closely the side faces of the built body carry the contours, over the state the body's
  // assembly left (the side faces of every section, the contour chains): n isoline samples per
  // side surface and m points per comparison (SweepIsolinesCheck); reserved is not used. With
  // reportClosed, a side surface closed in u or v is named in messages. A sample row passes only
  // when every contour curve matched in it; when one failed, a summary of the rows and the
  // divergences is appended to messages. The isolines that did not match are appended to
  // failures, which then own them. 3 when the worst divergence exceeds the equal-point value,
  // else 0. Bad state raises: an index outside the sections KvError_InvalidIndex, a missing side
  // face or surface eNullObjectPointer.
  int32_t checkAccuracy(int32_t reserved, int32_t n, int32_t m, bool reportClosed,
                        KvArray<KvString>* messages, KvArray<KvGeCurve3d*>* failures) const;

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

  // The topology and the result body (KvMdSweepTopology.cpp). createFaces builds the sections,
  // resolves the joints, makes vertices, edges and coedges, then the side faces and the caps;
  // assembleBody makes the complexes and the body. Broken invariants and refused topology raise
  // KvError, which run turns into its code.
  KvResult createFaces() override;
  KvMdBody* assembleBody() override;
  void buildSweep();
  // The joint at the start of section a, when it is a gap: both side faces of every contour
  // curve cut where they meet.
  void resolveJoint(int32_t a);
  // How far the contours' points move at the first section's placement turn: the largest
  // distance of a contour point from the contour origin times the turn's angle.
  double jointTolerance() const;
  // A filled edge slot makes the curve a duplicate, which is deleted; otherwise the edge takes
  // the curve over, and its ends take the vertices in the slots, new ones for empty slots.
  // KvError eInvalidInput "the body fell apart" for an end farther than tolerance from the
  // vertex already there. The curve slot is null afterwards either way.
  void makeEdge(KvMdEdge*& edge, KvMdVertex*& start, KvMdVertex*& end, KvGeCurve3d*& curve,
                double tolerance);
  void collapseShortEdges(const KvArray<KvMdComplex*>& complexes);
  // A side of a section gets a cap unless its joint is connected and shares its boundary.
  bool hasCapAt(int32_t section, bool atEnd) const;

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
  // Per path curve: the curve is a piece at a sharp corner over which the contours keep the
  // scale and twist they have there (holdScaleAndTwistAtCorners).
  KvArray<bool> m_heldSections;
  // A sweep whose scale or twist changes along the path holds both over a stretch on either
  // side of every sharp corner, splitting the path curves there: the two sections that meet at
  // the corner are then the same prism mirrored in the corner's bisector plane, and the joint's
  // cut of each by that plane is one curve. Without the stretch each section's contours there
  // are those of its own place on the path, the two cuts differ and the sections share no
  // boundary. A path curve too short for the stretches at its ends is held whole; a path held
  // everywhere is left as it is.
  void holdScaleAndTwistAtCorners(const KvGeTolerance& tol);

  // The sections (KvMdSweepSections.cpp). buildSections places the contours at the start of
  // every path curve, scaled and twisted, and takes each contour curve's side surface and
  // boundary curves from its side-face builder. m_Sections must already be sized (one section
  // per path curve, each sized to the curve counts). On an error it deletes what it built and
  // raises; start surfaces and end planes stay for the destructor.
  void buildSections();
  // The path curves, each lengthened at the ends whose joint the side faces must reach past;
  // plain copies in generalized mode. The caller owns the curves.
  static KvArray<KvGeCurve3d*> extendPathCurves(const KvMdSweepPath& path, double contourRadius,
                                                const KvGeTolerance& tol, bool generalized);
  // How far path curve index is lengthened at its start and its end (angles for arcs).
  static void extensionLengths(const KvMdSweepPath& path, int32_t index, bool extendAtStart,
                               bool extendAtEnd, double contourRadius, const KvGeTolerance& tol,
                               double lengths[2]);
  struct SectionScaleTwist {
    double startScale = 1.0;
    double endScale = 1.0;
    double startTwist = 0.0;
    double endTwist = 0.0;
  };
  // The share of the whole scale and twist that falls on path curve section, relative to what
  // the earlier sections already applied.
  // Curves marked in held (one flag per path curve, or none) keep what they start with and
  // take no share: the others share the whole by their lengths.
  static SectionScaleTwist sectionScaleTwist(double startScaling, double endScaling,
                                             double startTwist, double endTwist,
                                             const KvMdSweepPath& path, int32_t section,
                                             const KvArray<bool>* held = nullptr);
  static KvGeMatrix3d placementRotation(const KvGeVector3d& from, const KvGeVector3d& to,
                                        const KvGeVector3d& axis, const KvGePoint3d& centre,
                                        const KvGeTolerance& tol);
  static KvGeMatrix3d lineContourRotation(const KvGeSurface& surface, const KvGeCurve3d& line,
                                          const KvGeVector3d& pathTangent,
                                          const KvGePoint3d& contourOrigin,
                                          const KvGePoint3d& centre, const KvGeTolerance& tol);
  static KvGeMatrix3d sectionFrameMatrix(const KvGeCurve3d& sectionEndCurve,
                                         const KvGeCurve3d& sweepStartCurve,
                                         const KvGeVector3d& sweepStartTangent,
                                         const KvGeVector3d& sectionEndTangent);
  void orientSideFace(int32_t sectionIndex, int32_t contour, int32_t curve,
                      KvMdSweepSection& section, const KvGeCurve3d& pathCurve) const;

  KvArray<KvMdSweepSection> m_Sections;
  KvArray<KvMdSweepSectionTopology> m_sectionTopology;
};

#endif  // KV_MD_SWEEP_IMPL_H
