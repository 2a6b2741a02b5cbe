#ifndef KV_RX_MODULE_STEPS_H
#define KV_RX_MODULE_STEPS_H

#include <functional>
#include <span>
#include <vector>

#include "KvRxDynamicLinker.h"
#include "KvString.h"

// A runtime class that a module enters at load and takes out at unload.
struct KvRxClassRegistration {
  void (*registerClass)();
  void (*unregisterClass)();
};

template <class T>
constexpr KvRxClassRegistration kvrxRegistrationOf() {
  return {T::registerClass, T::unregisterClass};
}

// What undoes each completed step of a module's load, kept in load order. A load that fails
// part-way takes back what it did (abandon); an unload runs every step newest first, going on
// past a step that fails and raising the first failure at the end (unwind).
class KvRxModuleSteps {
 public:
  void add(std::function<void()> undo) { steps_.push_back(std::move(undo)); }

  // Loads the module of that name (or the entry's) and keeps it loaded with a reference of its
  // own; the matching step releases the reference and closes a module nobody else holds.
  // eLoadFailed when the loader has no such module.
  KvRxModule* acquireModule(const KvChar* name, KvRxModuleEntry entry);
  // The same for a module that only the host's table of static modules can provide, because the
  // caller cannot link its entry: null, and nothing to undo, when the table does not list it.
  KvRxModule* acquireListedModule(const KvChar* name);

  // Registers the classes in order; each is taken out again, in reverse, by its step.
  void registerClasses(std::span<const KvRxClassRegistration> classes);

  // For a load that failed: runs the steps newest first and drops their errors, since the load's
  // own error is the one to report.
  void abandon() noexcept;

  // For an unload: runs the steps newest first and raises the first KvError after all ran.
  void unwind();

 private:
  std::vector<std::function<void()>> steps_;
};

#endif  // KV_RX_MODULE_STEPS_H
