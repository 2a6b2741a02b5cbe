#include "KvMdCheckingServices.h"

#include "KvMdBodyProcessor.h"
#include "KvMdBodyRepairHook.h"
#include "KvMdFaceRegionAssembler.h"
#include "KvMdInnerPointGenerator.h"
#include "KvMdTopologyValidator.h"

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
  kvmdInstallPointContainment();
  kvmdInstallTopologyValidator();
  kvmdSetBodyRepairFunction(&restoreMissingCoedgeCurves);
}
