#include "KvModelerModuleState.h"

#include <algorithm>

#include "KvError.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvRaise.h"
#include "KvRxClass.h"

namespace {

// A tools object of the class, released by the caller's holder.
KvSmartPtr<KvModelerTools> newTools(KvRxClass* toolsClass) {
  const KvRxObjectPtr made = toolsClass->newInstance();
  auto* tools = dynamic_cast<KvModelerTools*>(made.get());
  if (!tools)
    kvrxThrowNotThatKindOfClass(made ? made->dynamicClass() : nullptr,
                                KvModelerTools::staticClass());
  return KvSmartPtr<KvModelerTools>(tools);
}

KvDbThreadsCounterReactor gThreadsReactor;

}  // namespace

KvModelerInitInfo& kvdbModelerInitInfo() {
  static KvModelerInitInfo info;
  return info;
}

KvModelerInitInfo::~KvModelerInitInfo() {
  if (!module.load()) return;
  try {
    if (KvRxDynamicLinker* linker = kvrxDynamicLinker()) linker->detachReactor(this);
  } catch (const KvError&) {
    // The process is ending: nothing is left to tell.
  }
}

KvSmartPtr<KvRxModule> KvModelerInitInfo::loadModule() {
  KvSmartPtr<KvRxModule> opened;
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  if (linker) {
    try {
      opened = linker->openModule(KvString(kvModelerGeometryModuleName), true);
    } catch (const KvError&) {
      // Quietly: a program without the modeller keeps its solids as bytes.
    }
  }
  loadedFlag.store(1);
  module.store(opened.get());
  if (opened) linker->attachReactor(this);
  return opened;
}

void KvModelerInitInfo::moduleWillUnload(KvRxModule* unloading) {
  if (!unloading || unloading != module.load()) return;
  loadedFlag.store(0);
  module.store(nullptr);
  if (KvRxDynamicLinker* linker = kvrxDynamicLinker()) linker->detachReactor(this);
}

KvModelerThreadRegistry& kvdbModelerThreadRegistry() {
  static KvModelerThreadRegistry registry;
  return registry;
}

void kvdbClearModelerThreadRegistry() { kvdbModelerThreadRegistry().clear(); }

void KvModelerThreadRegistry::addThreads(uint32_t count, const uint32_t* threadIds) {
  if (count == 0 || !threadIds) return;
  auto set = std::make_unique<KvModelerThreadSet>();
  set->entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i)
    set->entries.push_back({threadIds[i], false});
  const KvMutexGuard hold(lock_);
  sets_.push_back(std::move(set));
  pending_.fetch_add(int32_t(count));
}

void KvModelerThreadRegistry::removeThreads(uint32_t count, const uint32_t* threadIds) {
  // Without ids there is no first id to match.
  if (count == 0 || !threadIds) return;
  const KvMutexGuard hold(lock_);
  auto gone = std::remove_if(sets_.begin(), sets_.end(), [&](const auto& set) {
    if (set->count() != count || set->entries.front().threadId != threadIds[0]) return false;
    const auto waiting =
        std::count_if(set->entries.begin(), set->entries.end(),
                      [](const KvModelerThreadEntry& e) { return !e.initialized; });
    pending_.fetch_sub(int32_t(waiting));
    return true;
  });
  sets_.erase(gone, sets_.end());
}

void KvModelerThreadRegistry::clear() {
  const KvMutexGuard hold(lock_);
  sets_.clear();
  sets_.shrink_to_fit();
  pending_.store(0);
}

void KvModelerThreadRegistry::replayToTools() {
  const KvMutexGuard hold(lock_);
  // By index: the tools may report or withdraw threads while they are told.
  for (size_t i = 0; i < sets_.size(); ++i) {
    std::vector<uint32_t> ids;
    ids.reserve(sets_[i]->entries.size());
    for (const KvModelerThreadEntry& e : sets_[i]->entries)
      ids.push_back(e.threadId);
    kvdbNotifyModelerToolsThreadsStarted(uint32_t(ids.size()), ids.data());
  }
}

std::vector<KvModelerThreadSet> KvModelerThreadRegistry::sets() const {
  const KvMutexGuard hold(lock_);
  std::vector<KvModelerThreadSet> copy;
  copy.reserve(sets_.size());
  for (const auto& set : sets_)
    copy.push_back(*set);
  return copy;
}

KvModelerThreadEntry* KvModelerThreadRegistry::firstWaiting(uint32_t threadId) {
  for (const auto& set : sets_)
    for (KvModelerThreadEntry& e : set->entries)
      if (e.threadId == threadId && !e.initialized) return &e;
  return nullptr;
}

void kvdbInitModelerForThread(KvRxClass* toolsClass) {
  KvModelerThreadRegistry& registry = kvdbModelerThreadRegistry();
  if (registry.pendingThreads() <= 0) return;
  registry.markReady(kvrxCurrentThreadId(), [toolsClass] {
    KvRxClass* service = kvdbLookupModelerTools();
    if (!service) return false;
    const KvSmartPtr<KvModelerTools> tools = newTools(toolsClass ? toolsClass : service);
    return tools->isInitializedForThread() || tools->initializeForThread();
  });
}

KvRxClass* kvdbLoadedServiceClass(KvRxClass* (*lookUp)(), bool toolsClassFound) {
  KvModelerInitInfo& info = kvdbModelerInitInfo();
  if (info.loadedFlag.load() == 1) {
    KvRxClass* found = lookUp();
    if (found || info.module.load()) {
      kvdbInitModelerForThread(toolsClassFound ? found : nullptr);
      return found;
    }
    // Looked for before and gone since (another runtime, or the module unloaded unseen).
    const KvMutexGuard hold(info.lock);
    info.loadedFlag.store(0);
    info.module.store(nullptr);
  }
  const KvMutexGuard hold(info.lock);
  KvRxClass* found = lookUp();
  if (!found && kvdbLoadModelerModule()) found = lookUp();
  if (!found) return nullptr;
  info.loadedFlag.store(1);
  kvdbInitModelerForThread(toolsClassFound ? found : nullptr);
  return found;
}

KvRxClass* kvdbGetModelerTools() { return kvdbLoadedServiceClass(kvdbLookupModelerTools, true); }

bool kvdbNotifyModelerToolsThreadsStarted(uint32_t count, const uint32_t* threadIds) {
  KvRxClass* toolsClass = kvdbLookupModelerTools();
  if (!toolsClass) return false;
  // Records the module as loaded and makes this thread ready, as any first use does.
  if (kvdbModelerInitInfo().loadedFlag.load() == 0) kvdbGetModelerTools();
  newTools(toolsClass)->threadsStarted(count, threadIds);
  return true;
}

bool kvdbModelerThreadsStarted(uint32_t count, const uint32_t* threadIds) {
  if (kvdbLookupModelerGeometryCreator())
    return kvdbNotifyModelerToolsThreadsStarted(count, threadIds);
  kvdbModelerThreadRegistry().addThreads(count, threadIds);
  return true;
}

bool kvdbModelerThreadsStopped(uint32_t count, const uint32_t* threadIds) {
  kvdbModelerThreadRegistry().removeThreads(count, threadIds);
  KvRxClass* toolsClass = kvdbLookupModelerTools();
  if (!toolsClass) return false;
  newTools(toolsClass)->threadsStopped(count, threadIds);
  return true;
}

bool kvdbModelerThreadRunBegins() {
  if (kvdbModelerInitInfo().loadedFlag.load() == 0) return false;
  KvRxClass* toolsClass = kvdbLookupModelerTools();
  return toolsClass && newTools(toolsClass)->threadRunBegins();
}

bool kvdbModelerThreadRunEnds() {
  if (kvdbModelerInitInfo().loadedFlag.load() == 0) return false;
  KvRxClass* toolsClass = kvdbLookupModelerTools();
  return toolsClass && newTools(toolsClass)->threadRunEnds();
}

KvDbThreadsCounterReactor* kvdbThreadsCounterReactor() { return &gThreadsReactor; }

void KvDbThreadsCounterReactor::threadsRegistered(uint32_t count, const uint32_t* threadIds,
                                                  uint32_t flags) {
  if (flags & kModelerFlags) kvdbModelerThreadsStarted(count, threadIds);
}

void KvDbThreadsCounterReactor::threadsUnregistered(uint32_t count, const uint32_t* threadIds,
                                                    uint32_t flags) {
  if (flags & kModelerFlags) kvdbModelerThreadsStopped(count, threadIds);
}

void KvDbThreadsCounterReactor::threadStarted(uint32_t, uint32_t flags) {
  if (flags & kModelerFlags) kvdbModelerThreadRunBegins();
}

void KvDbThreadsCounterReactor::threadFinished(uint32_t, uint32_t flags) {
  if (flags & kModelerFlags) kvdbModelerThreadRunEnds();
}
