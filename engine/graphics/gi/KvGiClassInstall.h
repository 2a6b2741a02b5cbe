// Giving an interface's class object the pseudo-constructor of its implementation.
#ifndef KV_GI_CLASS_INSTALL_H
#define KV_GI_CLASS_INSTALL_H

#include "KvRxClass.h"
#include "KvRxClassConstructor.h"

// Gives the interface's class object the pseudo-constructor that makes Impl; a class not
// registered (yet) is passed over.
template <class Interface, class Impl>
void kvgiInstallConstructor() {
  if (KvRxClass* c = Interface::staticClass()) c->assignConstructor(&kvrxConstructPlain<Impl>);
}

// The same, only where the class cannot make instances yet: a pseudo-constructor that a host or
// a module installed stays in force.
template <class Interface, class Impl>
void kvgiInstallConstructorWhereAbsent() {
  KvRxClass* c = Interface::staticClass();
  if (c && !kvrxHasConstructor(c)) c->assignConstructor(&kvrxConstructPlain<Impl>);
}

#endif  // KV_GI_CLASS_INSTALL_H
