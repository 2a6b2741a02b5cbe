#include "KvGiLinetypeClasses.h"

#include "KvGiClassInstall.h"
#include "KvGiLinetypeApplierImpl.h"
#include "KvGiLinetyperImpl.h"

void kvgiInstallLinetypeClasses() {
  kvgiInstallConstructor<KvGiLinetypeApplier, KvGiLinetypeApplierImpl>();
  kvgiInstallConstructor<KvGiLinetyper, KvGiLinetyperImpl>();
}
