#ifndef KV_SINGLETON_REGISTRY_H
#define KV_SINGLETON_REGISTRY_H

// Ties a process-wide singleton to the runtime's lifetime: a counted stub stored in the root
// dictionary under "KvSingleton_" + name destroys the singleton when the dictionary lets go of it
// (the entry removed or the dictionary destroyed with the runtime), and the record removes the
// entry itself at program exit when the dictionary still lives.

#include <atomic>
#include <mutex>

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
  // registerSingleton when the runtime runs (its root dictionary exists); false, nothing done,
  // otherwise.
  bool registerIfRunning(void** slot, DestroyFunc destroyFunc, const char* singletonName);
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

// A process-wide T made on first use. When the runtime runs at that moment the instance is
// registered under its name, so that the runtime's end destroys it and the next use makes a new
// one; made while no runtime runs, it lives as long as this object. T is default-constructible
// by this class (a friend when its constructor is private). The fast path is one atomic load.
template <class T>
class KvRuntimeSingleton {
 public:
  explicit constexpr KvRuntimeSingleton(const char* name) : name_(name) {}
  // An instance the runtime does not hold goes with this object (at exit, for a static one); a
  // registered one goes when the record lets go of its entry.
  ~KvRuntimeSingleton() {
    if (slot_ && !record_.name) {
      destroy(slot_);
      // A use from a later static destructor makes a new instance rather than read this one.
      slot_ = nullptr;
    }
  }
  KvRuntimeSingleton(const KvRuntimeSingleton&) = delete;
  KvRuntimeSingleton& operator=(const KvRuntimeSingleton&) = delete;

  T& get() {
    if (void* held = std::atomic_ref<void*>(slot_).load(std::memory_order_acquire))
      return *static_cast<T*>(held);
    std::lock_guard<std::mutex> guard(lock_);
    if (!slot_) {
      T* made = new T();
      std::atomic_ref<void*>(slot_).store(made, std::memory_order_release);
      (void)record_.registerIfRunning(&slot_, &destroy, name_);
    }
    return *static_cast<T*>(slot_);
  }
  // Whether the instance in use is tied to the runtime.
  bool isRegistered() const { return record_.name != nullptr; }

 private:
  static void destroy(void* instance) { delete static_cast<T*>(instance); }

  const char* name_;
  void* slot_ = nullptr;
  std::mutex lock_;
  // Last, so that at exit it lets go of the instance before the rest goes.
  KvSingletonRegistration record_;
};

#endif  // KV_SINGLETON_REGISTRY_H
