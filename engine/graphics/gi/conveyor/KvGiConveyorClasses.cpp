#include "KvGiConveyorClasses.h"

#include "KvGiConveyorEmbranchmentImpl.h"
#include "KvGiExtAccumImpl.h"
#include "KvGiLinetypeRedirImpl.h"
#include "KvGiTranslationXformImpl.h"
#include "KvGiXformImpl.h"

// Every vectorizer calls this when it is made: a constructor installed by someone else is kept.
void kvgiInstallConveyorClasses() {
  kvgiInstallConstructorWhereAbsent<KvGiXform, KvGiXformImpl>();
  kvgiInstallConstructorWhereAbsent<KvGiTranslationXform, KvGiTranslationXformImpl>();
  kvgiInstallConstructorWhereAbsent<KvGiExtAccum, KvGiExtAccumImpl>();
  kvgiInstallConstructorWhereAbsent<KvGiConveyorEmbranchment, KvGiConveyorEmbranchmentImpl>();
  kvgiInstallConstructorWhereAbsent<KvGiLinetypeRedir, KvGiLinetypeRedirImpl>();
}
