#ifndef KV_MD_TOPOLOGY_VALIDATOR_H
#define KV_MD_TOPOLOGY_VALIDATOR_H

// Checks one modeller body against the invariants of its topology and geometry and records every
// violation found, in the order found. The body's topology and geometry are not changed; the
// caches of the body and its elements may be filled. A validator lives for one check: construct,
// run once, read, destroy. The body must outlive it and stay unchanged while run executes; one
// thread at a time.

#include <cstdint>
#include <initializer_list>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "KvMdOptionRecords.h"
#include "KvMdTopologyValidationError.h"

class KvGeParamInterval;
class KvMdBody;
class KvMdCoedge;
class KvMdComplex;
class KvMdEdge;
class KvMdFace;
class KvMdLoop;
class KvMdShell;
class KvMdTopology;

// Thrown by report when the options ask to stop at the first error; run catches it, so it is
// never seen outside a run. The intersection-graph validator stops the same way.
struct InterruptValidation {};

class KvMdTopologyValidator {
 public:
  // The body is not owned; the options are copied and never change afterwards.
  KvMdTopologyValidator(KvMdBody* body, const KvMdValidatorOptions& options);
  virtual ~KvMdTopologyValidator();
  KvMdTopologyValidator(const KvMdTopologyValidator&) = delete;
  KvMdTopologyValidator& operator=(const KvMdTopologyValidator&) = delete;

  // Runs the check families in order: shell edges, faces, shells, each complex, the body. True
  // when nothing was recorded. A null body raises eNullObjectPointer "Null pointer to input
  // body" before any check. Errors of the checks pass through and leave the records made so
  // far. A second run appends the same findings again. Traced as "TopologyValidator".
  bool run();
  // The caller's array shares the validator's records (copy on write).
  void getErrors(KvArray<KvMdTopologyValidationError>& out) const;

  // Records a finding: the elements in the order the check names them, less the first null one.
  // With stopAtFirstError the run ends here.
  void report(int32_t code, std::initializer_list<KvMdTopology*> topologies);

  // The check families, each over the whole body. Virtual so that a validator of a narrower
  // purpose can replace one; run calls checkComplex for every complex that is not null.
  virtual void checkShellEdges();
  virtual void checkFaces();
  virtual void checkShells();
  // A shell whose orientation no ray decides, or that no face can seed (eGeneralModelingFailure
  // from the orientation test), gets no orientation finding; other errors pass through.
  virtual void checkComplex(KvMdComplex* complex);
  virtual void checkBody();

  // The upper levels (KvMdBodyChecks.cpp). Every element and geometry object reached from the
  // body must be the storage's own (codes 1, 2).
  void checkTopologyWithinStorage();
  // The expected orientation of every shell of the complex by its position: 1 outer, 0 a void
  // (inside an odd number of the others); codes 11 and 20.
  void computeShellNesting(KvMdComplex* complex, KvArray<uint8_t>& outerFlags);
  void checkShell(KvMdShell* shell);
  void checkDuplicateFaces(KvMdShell* shell);
  void checkShellConnected(KvMdShell* shell);
  void checkEdgeCoedgeCounts(KvMdShell* shell);

  // The checks below the shells, one element each, recording as the families do: an edge with
  // its vertex links, a face with its loop pairs, vertices and parameter-space region, a loop
  // with its chain of coedges, a coedge against its edge and surface. Distances are compared
  // with the options' equal-point value.
  void checkEdge(KvMdEdge* edge);
  void checkEdgeVertices(KvMdEdge* edge);
  void checkFace(KvMdFace* face);
  void checkLoopsCommonVertices(KvMdFace* face);
  void checkFaceVertices(KvMdFace* face);
  // Samples every loop of the face in parameter space: gaps between consecutive coedges on the
  // surface and the turning sense of each loop. A coedge without parameter-space curve raises
  // eNullPtr "Missing UV-curve", unless it forms a degenerate loop the options accept.
  void checkFaceRegion(KvMdFace* face);
  void checkLoop(KvMdLoop* loop);
  void checkDuplicateCoedges(KvMdLoop* loop);
  void checkLoopGaps(KvMdLoop* loop);
  void checkLoopConnected(KvMdLoop* loop);
  void checkLoopEdgeIntersections(KvMdLoop* loop);
  void checkCoedge(KvMdCoedge* coedge);
  void checkCoedgeEndPoints(KvMdCoedge* coedge);
  void checkCoedgeOrientation(KvMdCoedge* coedge);
  void checkCoedgeDistance(KvMdCoedge* coedge);
  // A domain the options accept (bounded unless infinite planes are allowed), not shorter than
  // its own tolerance, and lying within the curve's interval.
  bool isDomainValid(const KvGeParamInterval& domain,
                     const KvGeParamInterval& curveInterval) const;

  KvMdBody* body;
  KvArray<KvMdTopologyValidationError> errors;
  // Parameter-space samples of the face-region check, reused loop by loop.
  KvArray<KvGePoint2d> regionSamples;
  const KvMdValidatorOptions options;
};

// Lets KvMdBody::validate and kvmdIsBodyValid reach this validator (KvMdBodyValidationHook.h).
// Idempotent; call it once before modelling starts.
void kvmdInstallTopologyValidator();

#endif  // KV_MD_TOPOLOGY_VALIDATOR_H
