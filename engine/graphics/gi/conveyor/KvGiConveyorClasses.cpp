#include "KvGiConveyorClasses.h"

#include "KvGiConveyorEmbranchmentImpl.h"
#include "KvGiExtAccumImpl.h"
#include "KvGiLinetypeRedirImpl.h"
#include "KvGiTranslationXformImpl.h"
#include "KvGiXformImpl.h"

void kvgiInstallConveyorClasses() {
  kvgiInstallConstructor<KvGiXform, KvGiXformImpl>();
  kvgiInstallConstructor<KvGiTranslationXform, KvGiTranslationXformImpl>();
  kvgiInstallConstructor<KvGiExtAccum, KvGiExtAccumImpl>();
  kvgiInstallConstructor<KvGiConveyorEmbranchment, KvGiConveyorEmbranchmentImpl>();
  kvgiInstallConstructor<KvGiLinetypeRedir, KvGiLinetypeRedirImpl>();
}
