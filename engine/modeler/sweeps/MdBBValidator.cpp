#include "MdBBValidator.h"

MdBBValidator::MdBBValidator(const KvGeTolerance& tol, const KvBrepBuilderBase* builder)
    : BrepBuilderValidator(tol, builder) {}

void MdBBValidator::validate() {
  if (builder_ == nullptr || !enabled_) return;
  errors_.clear();
  const double tol = tol_.equalPoint;
  if (!checkLoopsNotEmpty() || !checkLoopsOnFaces(tol) || !checkLoopsClosed(tol) ||
      !checkLoopSelfIntersections(tol))
    raiseLast();
}
