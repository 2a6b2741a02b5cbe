// Substitution of pointers to objects that count their own references and delete themselves
// through an operation of their own: the place takes a reference to its new object and gives up
// the one it held.
#ifndef KV_GS_PTR_SUBSTITUTION_ACTUATOR_H
#define KV_GS_PTR_SUBSTITUTION_ACTUATOR_H

#include <type_traits>

#include "KvGsFiler.h"

// The reference policy: T offers addRef() and release(), release deleting the object at zero.
template <class T>
struct TObjRelease {
  static void addRef(T* object) { object->addRef(); }
  static void release(T* object) { object->release(); }
};

// Values are announced as Announced*; when that is a base of T, a value of another class leaves
// the place as it is.
template <class T, class Release = TObjRelease<T>, class Announced = T>
class TPtrSubstitutionActuator : public KvGsFiler::SubstitutionActuator {
 public:
  // The place holds a T*; a null value leaves it as it is.
  void substitute(void* place, const void* value, KvGsFiler::Copier copier) const override {
    Announced* announced = nullptr;
    copier(&announced, value);
    T* incoming = nullptr;
    if constexpr (std::is_same_v<T, Announced>)
      incoming = announced;
    else
      incoming = dynamic_cast<T*>(announced);
    if (!incoming) return;
    Release::addRef(incoming);
    T** slot = static_cast<T**>(place);
    if (T* held = *slot) Release::release(held);
    *slot = incoming;
  }
};

#endif  // KV_GS_PTR_SUBSTITUTION_ACTUATOR_H
