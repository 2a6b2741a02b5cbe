#include "KvMdCheckingServices.h"

#include "KvMdBodyProcessor.h"
#include "KvMdBodyRepairHook.h"
#include "KvMdFaceRegionAssembler.h"

namespace {

KvResult restoreMissingCoedgeCurves(KvMdBody* body, const KvGeTolerance& tolerance) {
  KvMdBodyProcessorSettings settings;
  settings.addOption(KvMdBodyProcessorSettings::restoreCoedgeWithoutCurves);
  settings.setTolerance(tolerance);
  return KvMdBodyProcessor(body, settings).run();
}

}  // namespace

void kvmdInstallCheckingServices() {
  kvmdInstallFaceRegionAssembler();
  kvmdSetBodyRepairFunction(&restoreMissingCoedgeCurves);
}
