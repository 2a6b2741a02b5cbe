#pragma once

// Ties a process-wide singleton to the runtime's lifetime: a counted stub stored in the root
// dictionary under "KvSingleton_" + name destroys the singleton when the dictionary lets go of it
// (the entry removed or the dictionary destroyed with the runtime), and the record removes the
// entry itself at program exit when the dictionary still lives.

#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

// One static instance per singleton; empty until the singleton's accessor registers it.
struct KvSingletonRegistration {
  using DestroyFunc = void (*)(void* instance);

  const char* name = nullptr;
  void** instanceSlot = nullptr;
  DestroyFunc destroy = nullptr;

  // Stores a stub for the singleton held in *slot in the root dictionary (replacing an entry of
  // that key) and links it to this record. The runtime must be running. Called under the
  // accessor's own lock.
  void registerSingleton(void** slot, DestroyFunc destroyFunc, const char* singletonName);
  // Removes this record's entry from the root dictionary (when the record is registered and the
  // runtime still runs), which destroys the singleton through the stub.
  void unregister();
  ~KvSingletonRegistration() { unregister(); }
};

// The key of a singleton's stub in the root dictionary.
KvString kvSingletonKey(const char* name);

// The counted object the root dictionary holds for one registered singleton.
class KvSingletonRegistryStub : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvSingletonRegistryStub)
 public:
  KvSingletonRegistryStub() = default;
  // Destroys the singleton (its slot set to null) and empties the record, so that a later
  // unregister does nothing.
  ~KvSingletonRegistryStub() override;

  KvSingletonRegistration* registration = nullptr;
};
