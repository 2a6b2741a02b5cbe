#include "KvMdFaceRegionHook.h"

#include <atomic>

#include "KvMdTopology.h"

namespace {
std::atomic<KvMdFaceAssembleFunction> gAssembleFunction{nullptr};
}  // namespace

KvMdFaceAssembleFunction kvmdSetFaceAssembleFunction(KvMdFaceAssembleFunction function) {
  return gAssembleFunction.exchange(function);
}

KvMdFaceAssembleFunction kvmdFaceAssembleFunction() { return gAssembleFunction.load(); }

bool kvmdAssembleFaceRegion(KvMdFace* face) {
  const KvMdFaceAssembleFunction function = gAssembleFunction.load();
  if (!function || !face) return false;
  function(face);
  return true;
}

void KvMdBody::assembleFaceRegions() {
  if (!kvmdFaceAssembleFunction()) return;
  for (KvMdFace* face : collectFaces())
    kvmdAssembleFaceRegion(face);
}
