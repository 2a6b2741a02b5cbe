// The input validator of the modeller's B-rep builder: of the common checks, the loops' coedge
// lists, loops lying on their faces, loop continuity and closure, and loop self-intersection,
// with the builder's tolerance; and the direction tolerance the build compares parameter curves
// with.
#ifndef MD_BBVALIDATOR_H
#define MD_BBVALIDATOR_H

#include "BrepBuilderValidator.h"
#include "KvGeTolerance.h"

class MdBBValidator : public BrepBuilderValidator {
 public:
  MdBBValidator(const KvGeTolerance& tol, const KvBrepBuilderBase* builder);

  // Empties the error list and runs the checks in order, stopping at the first that fails,
  // which raises KvError with the code of the last record. Nothing without a builder or while
  // switched off.
  void validate() override;

  const KvGeTolerance& directionTolerance() const { return directionTolerance_; }

 private:
  KvGeTolerance directionTolerance_{1e-10, 1e-10};
};

#endif  // MD_BBVALIDATOR_H
