// Giving an interface's class object the pseudo-constructor of its implementation.
#ifndef KV_GI_CLASS_INSTALL_H
#define KV_GI_CLASS_INSTALL_H

#include "KvRxClass.h"

// Gives the interface's class object the pseudo-constructor that makes Impl; a class not
// registered (yet) is passed over.
template <class Interface, class Impl>
void kvgiInstallConstructor() {
  if (KvRxClass* c = Interface::staticClass()) c->assignConstructor(&kvrxConstructPlain<Impl>);
}

#endif  // KV_GI_CLASS_INSTALL_H
