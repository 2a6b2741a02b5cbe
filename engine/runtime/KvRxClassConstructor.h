// Whether a class object can make instances, for installers that give a class its
// pseudo-constructor only where nobody has given it one.
#ifndef KV_RX_CLASS_CONSTRUCTOR_H
#define KV_RX_CLASS_CONSTRUCTOR_H

class KvRxClass;

// False for a null class, a class registered without a pseudo-constructor and one whose
// constructor was assigned null (the built-in constructor that makes nothing).
bool kvrxHasConstructor(const KvRxClass* c);

#endif  // KV_RX_CLASS_CONSTRUCTOR_H
