#include "KvMdPointContainmentHook.h"

#include <atomic>

#include "KvError.h"

namespace {
std::atomic<KvMdPointContainmentFunction> gContainmentFunction{nullptr};
}  // namespace

KvMdPointContainmentFunction kvmdSetPointContainmentFunction(
    KvMdPointContainmentFunction function) {
  return gContainmentFunction.exchange(function);
}

KvMdPointContainmentFunction kvmdPointContainmentFunction() { return gContainmentFunction.load(); }

int32_t kvmdClassifyPointAgainstFaces(const KvArray<KvMdFace*>& faces, const KvGePoint3d& point,
                                      const KvGeTolerance& tol) {
  const KvMdPointContainmentFunction function = gContainmentFunction.load();
  if (!function) throw KvError(eNotImplementedYet, "point containment is not installed");
  return function(faces, point, tol);
}
