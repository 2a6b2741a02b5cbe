#include "KvGiLinetypeClasses.h"

#include "KvGiLinetypeApplierImpl.h"
#include "KvGiLinetyperImpl.h"

namespace {

template <class Interface, class Impl>
void install() {
  if (KvRxClass* c = Interface::staticClass())
    c->assignConstructor([]() -> KvRxObjectPtr { return KvRxObjectImpl<Impl>::createObject(); });
}

}  // namespace

void kvgiInstallLinetypeClasses() {
  install<KvGiLinetypeApplier, KvGiLinetypeApplierImpl>();
  install<KvGiLinetyper, KvGiLinetyperImpl>();
  install<KvGiDgLinetyper, KvGiDgLinetyperImpl>();
}
