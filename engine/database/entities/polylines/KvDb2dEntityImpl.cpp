#include "KvDb2dEntityImpl.h"

#include <cmath>

#include "KvDbEntity.h"
#include "KvError.h"
#include "KvGeTolerance.h"

KvResult KvDb2dEntityImpl::transformPlanarPart(const KvGeMatrix3d& matrix) {
  KvGeVector3d n = normal_;
  n.applyMatrix(matrix);
  const double length = n.length();
  thickness_ *= length;
  if (std::fabs(length) > 1e-10) normal_ = n * (1.0 / length);
  return eOk;
}

void KvDb2dEntityImpl::setNormalChecked(const KvGeVector3d& normal) {
  const double length = normal.length();
  if (!(length > kvgeDefaultTolerance.equalPoint)) throw KvError(eInvalidInput);
  normal_ = normal * (1.0 / length);
}

bool kvdbIsWorldNormal(const KvGeVector3d& normal) {
  return normal.equalsComponentwiseByDefault(KvGeVector3d(0.0, 0.0, 1.0));
}

KvResult kvdbTransformPlanarEntity(KvDbEntity& entity, KvDb2dEntityImpl& part,
                                   const KvGeMatrix3d& matrix) {
  entity.requireOpenForWrite();
  const KvResult r = part.transformPlanarPart(matrix);
  if (r == eOk) entity.transformXData(matrix);
  return r;
}
