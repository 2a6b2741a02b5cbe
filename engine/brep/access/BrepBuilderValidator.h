// Checks what a B-rep builder has collected before it builds: loops have coedges, parameter
// curves span their edges, loops lie on their faces and are continuous and closed, loops do not
// cross themselves, faces have at most one outer loop, no edge is used more than twice.
#ifndef BREP_BUILDER_VALIDATOR_H
#define BREP_BUILDER_VALIDATOR_H

#include <cstdint>

#include "BrepBuilderError.h"
#include "KvArray.h"
#include "KvGeTolerance.h"

class KvBrepBuilderBase;
struct BrepBuilderLoop;


// Belongs to its builder, which must outlive it. Each check returns false without a builder,
// true when disabled, else true when it recorded nothing (findNonManifoldEdge: true on a fault).
class BrepBuilderValidator {
 public:
  BrepBuilderValidator(const KvGeTolerance& tol, const KvBrepBuilderBase* builder);
  virtual ~BrepBuilderValidator() = default;

  // Empties the error list and runs the checks; the first failing check raises KvError with the
  // code of the last record.
  virtual void validate();

  bool checkLoopsNotEmpty();
  bool checkParameterIntervals(double tol);
  bool checkLoopsOnFaces(double tol);
  bool checkLoopsClosed(double tol);
  bool checkLoopSelfIntersections(double tol);
  // The number of loops of the face that the loop classifier takes for outer loops; their loop
  // indices are appended to the list.
  int32_t countOuterLoops(uint32_t face, double tol, KvArray<uint32_t>& outerLoops) const;
  bool checkOuterLoops(double tol);
  bool findNonManifoldEdge();

  const KvArray<BrepBuilderError>& errors() const { return errors_; }
  // For the build step, which adds its own faults to the same list.
  void appendError(const BrepBuilderError& error) { errors_.pushBack(error); }
  void clearErrors() { errors_.clear(); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool on) { enabled_ = on; }
  const KvGeTolerance& tolerance() const { return tol_; }
  const KvBrepBuilderBase* builder() const { return builder_; }

 protected:
  void record(KvResult code, int32_t face, int32_t loop, int32_t edge, const KvString& message);
  [[noreturn]] void raiseLast() const;
  // Whether every curve of the loop has both its ends.
  bool loopIsBounded(const BrepBuilderLoop& loop) const;

  const KvBrepBuilderBase* builder_;
  KvGeTolerance tol_;
  KvArray<BrepBuilderError> errors_;
  bool enabled_ = true;
};

#endif  // BREP_BUILDER_VALIDATOR_H
