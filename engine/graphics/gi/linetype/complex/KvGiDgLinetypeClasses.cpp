#include "KvGiDgLinetypeClasses.h"

#include "KvGiClassInstall.h"
#include "KvGiDgLinetyperImpl.h"

void kvgiInstallDgLinetypeClasses() {
  kvgiInstallConstructor<KvGiDgLinetyper, KvGiDgLinetyperImpl>();
}
