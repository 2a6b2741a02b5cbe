#ifndef KV_MD_INTERSECTION_GRAPH_VALIDATOR_H
#define KV_MD_INTERSECTION_GRAPH_VALIDATOR_H

// Checks a built intersection graph against the topologies that generated it and against its own
// invariants, and records every violation as a message with the elements it concerns. Neither the
// graph nor the bodies change. The graph and the topologies are not owned and must outlive every
// run; one thread at a time.

#include <cstdint>
#include <initializer_list>

#include "KvArray.h"
#include "KvMdOptionRecords.h"
#include "KvString.h"

class KvMdIntersectionCurve;
class KvMdIntersectionElement;
class KvMdIntersectionGraph;
class KvMdIntersectionPoint;
class KvMdTopology;

// One finding: its text and the elements it names (none, one or two, in the order the check
// names them; never a null entry).
struct KvMdGraphValidationError {
  KvString message;
  KvArray<KvMdIntersectionElement*> elements;
};

class KvMdIntersectionGraphValidator {
 public:
  // The options are copied and never change afterwards.
  explicit KvMdIntersectionGraphValidator(const KvMdGraphValidatorOptions& options);
  ~KvMdIntersectionGraphValidator();
  KvMdIntersectionGraphValidator(const KvMdIntersectionGraphValidator&) = delete;
  KvMdIntersectionGraphValidator& operator=(const KvMdIntersectionGraphValidator&) = delete;

  // The graph must be fully built (its live lists filled): its live points, curves and surfaces
  // are captured here, in that order. The first form empties the topology lists, the second
  // shares the caller's (their face descendants are what the missed-intersection check looks
  // at). Neither empties the error list.
  void setGraph(KvMdIntersectionGraph* graph);
  void setGraph(KvMdIntersectionGraph* graph, const KvArray<KvMdTopology*>& topologies1,
                const KvArray<KvMdTopology*>& topologies2);

  // Runs the families the options switch on, in their fixed order, and answers whether the error
  // list is empty afterwards. A second run appends its findings to the first's. Without a graph
  // it raises KvError eInvalidInput "Graph validator: no graph set" before any check. Errors of
  // the geometric services pass out unchanged and leave the records made so far.
  bool run();

  // The findings in the order they were made.
  const KvArray<KvMdGraphValidationError>& errors() const { return errors_; }
  const KvMdGraphValidatorOptions& options() const { return options_; }

 private:
  // Records a finding: the message expanded with the C rules, the named elements in order less
  // every null one. With stopAtFirstError the run ends here.
  void report(std::initializer_list<KvMdIntersectionElement*> elements, const char* format, ...)
      __attribute__((format(printf, 3, 4)));

  // The check families, in run order; each walks the whole graph and records through report.
  // Structure and ownership (KvMdGraphStructureChecks.cpp).
  void checkStructure();
  void checkElementHeader(KvMdIntersectionElement* element, char listLetter, int32_t& lastId);
  void checkPointParams(KvMdIntersectionPoint* point);
  void checkCurveParams(KvMdIntersectionCurve* curve);
  void checkCurve3dOwnership(KvMdIntersectionCurve* curve);
  // Back links, the pair lists against the representations (KvMdGraphIncidenceChecks.cpp).
  void checkIncidence();
  // Distances of points, curves and representations from what they claim to lie on
  // (KvMdGraphDeviationChecks.cpp).
  void checkDeviations();
  // Points and curves that should have been merged or split (KvMdGraphCollisionChecks.cpp).
  void checkCollisions();
  // Intersection curves predicted by the tangent planes at each point against the incident ones
  // (KvMdGraphVicinityCheck.cpp).
  void checkPointVicinity();
  // Face pairs of the two topology lists that meet where the graph has nothing
  // (KvMdGraphMissedIntersectionCheck.cpp).
  void checkMissedFaceIntersections();

  // The sample count of the sampling checks: samplesPerCurve bounded by kMaxSamplesPerCurve, so
  // that a record built in code cannot ask for unbounded work; negative samples nothing.
  int32_t sampleCount() const;
  static constexpr int32_t kMaxSamplesPerCurve = 10000;

  const KvMdGraphValidatorOptions options_;
  KvMdIntersectionGraph* graph_ = nullptr;
  KvArray<KvMdTopology*> topologies1_;
  KvArray<KvMdTopology*> topologies2_;
  // Live points, then curves, then surfaces, as they were when the graph was set.
  KvArray<KvMdIntersectionElement*> elements_;
  KvArray<KvMdGraphValidationError> errors_;
};

#endif  // KV_MD_INTERSECTION_GRAPH_VALIDATOR_H
