#include "KvGsMtContextImpl.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "KvError.h"
#include "KvGiContext.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsDisplayMTPlan.h"
#include "KvGsMtServices.h"
#include "KvGsNode.h"
#include "KvGsNodeUpdateContext.h"
#include "KvGsViewImpl.h"
#include "KvGsWorldDrawContListMT.h"
#include "KvGsWorldDrawRegenMT.h"
#include "KvResult.h"

namespace {

// The call a worker hands to the main thread, one at a time under the process-wide lock: the
// main thread reads it after the main-thread event, the worker waits for the hook-done event.
std::mutex gMainCallLock;
std::atomic<KvMainThreadFunction> gPendingFunction{nullptr};
std::atomic<void*> gPendingData{nullptr};

KvRxPoolEvent* mainThreadEvent() {
  return dynamic_cast<KvRxPoolEvent*>(kvgsThreadPoolObject(0).get());
}
KvRxPoolEvent* hookDoneEvent() {
  return dynamic_cast<KvRxPoolEvent*>(kvgsThreadPoolObject(1).get());
}

// Installed as the runtime's main-thread hook while pool threads regenerate.
void callMainThreadHook(KvMainThreadFunction function, void* data) {
  KvRxPoolEvent* mainEvent = mainThreadEvent();
  KvRxPoolEvent* doneEvent = hookDoneEvent();
  if (!mainEvent || !doneEvent) {
    function(data);
    return;
  }
  const std::lock_guard<std::mutex> hold(gMainCallLock);
  const KvMainThreadFunction savedFunction = gPendingFunction.load();
  void* const savedData = gPendingData.load();
  gPendingData.store(data);
  gPendingFunction.store(function);
  mainEvent->set();
  doneEvent->wait();
  doneEvent->reset();
  gPendingData.store(savedData);
  gPendingFunction.store(savedFunction);
}

KvSmartPtr<KvGsMtContext> createContext(KvGsNodeUpdateContext& context,
                                        KvGsContainerNode& container) {
  return KvGsMtContextImpl::createMtContext(context, container);
}

}  // namespace

void kvgsEnableMtRegeneration(bool on) {
  kvgsAssignMtContextFactory(on ? &createContext : nullptr);
  KvGsBaseVectorizeDevice::assignViewsDisplay(on ? &kvgsDisplayViewsMT : nullptr);
}

// ---- creation

KvGsMtContextImpl::KvGsMtContextImpl(KvGsNodeUpdateContext& context, KvGsContainerNode& container,
                                     KvGsMtServices& services)
    : caller_(context),
      shared_(context.sharedData()),
      container_(container),
      services_(services),
      view_(context.sharedData().view()),
      device_(context.sharedData().device()),
      viewport_(context.viewportIndex()) {
  vectorizers_.push_back(context.vectorizer());
  scheduler_ = std::make_unique<KvGsMtScheduler>(services.pool(), this);
}

KvSmartPtr<KvGsMtContext> KvGsMtContextImpl::createMtContext(KvGsNodeUpdateContext& context,
                                                             KvGsContainerNode& container) {
  KvGsUpdateSharedData& shared = context.sharedData();
  KvGsBaseVectorizeDevice* device = shared.device();
  KvGsMtServices* services = device ? device->mtServices() : nullptr;
  if (!services || !services->pool() || !shared.view() || !context.vectorizer()) return nullptr;
  KvSmartPtr<KvGsMtContextImpl> made(new KvGsMtContextImpl(context, container, *services), kvAdopt);
  KvGsNode* first = nullptr;
  int32_t entities = 0, stNodes = 0;
  bool valid = false;
  {
    const std::lock_guard<std::mutex> hold(container.lock());
    const KvGsContainerNode::VpData& data = container.viewportDataFor(context.viewportIndex());
    first = data.firstEntity;
    entities = data.entityCount;
    stNodes = data.stCount;
    valid = (data.flags & KvGsContainerNode::kEntityListValid) != 0;
  }
  const bool oversubscribe = (device->mtFlags() & KvGsBaseVectorizeDevice::kMtOversubscribe) != 0;
  KvGsMtScheduler& scheduler = *made->scheduler_;
  if (!scheduler.init(int32_t(shared.view()->regenThreadLimit()), oversubscribe,
                      KvSmartPtr<KvGsUpdateState>(shared.rootState()), first, entities, stNodes,
                      valid))
    return nullptr;
  // Every record needs a pool thread of its own: a record without one would never leave the
  // scheduler, and the others would wait for it forever. Fewer threads than records runs the
  // update on the calling thread instead.
  const uint32_t n = scheduler.threadCount();
  for (uint32_t i = 0; i < n; ++i) {
    KvSmartPtr<KvRxPoolThread> thread = services->pool()->newThread();
    if (!thread) return nullptr;
    made->poolThreads_.push_back(thread);
    made->threadIds_.push_back(thread->threadId());
  }
  return KvSmartPtr<KvGsMtContext>(made.get());
}

KvGsMtContextImpl::~KvGsMtContextImpl() {
  finishThreads();
  // Gives the vectorizers back to the view.
  scheduler_.reset();
  if (!vectorizers_.empty() && vectorizers_[0]) vectorizers_[0]->assignRegenThreadIndex(-1);
}

// ---- the scheduler's side

bool KvGsMtContextImpl::acquireVectorizer(uint32_t t) {
  if (vectorizers_.empty()) return false;
  // Record 0 works with the update's own vectorizer.
  if (vectorizers_.size() <= t) vectorizers_.resize(t + 1, nullptr);
  if (!vectorizers_[t]) {
    KvGsBaseVectorizer* got = view_ ? view_->acquireVectorizer() : nullptr;
    // A view that draws through itself hands out one vectorizer only: two threads drawing
    // through it would share its state, so the record gets none and the update runs on fewer
    // threads.
    if (got && std::find(vectorizers_.begin(), vectorizers_.end(), got) != vectorizers_.end()) {
      if (t != 0) view_->releaseVectorizer(got);
      return false;
    }
    vectorizers_[t] = got;
  }
  if (!vectorizers_[t]) return false;
  vectorizers_[t]->assignRegenThreadIndex(int32_t(t));
  if (vectorizers_[0]) vectorizers_[0]->assignRegenThreadIndex(0);
  return true;
}

void KvGsMtContextImpl::releaseVectorizer(uint32_t t) {
  if (t == 0 || t >= vectorizers_.size() || !vectorizers_[t]) return;
  vectorizers_[t]->assignRegenThreadIndex(-1);
  if (view_) view_->releaseVectorizer(vectorizers_[t]);
  vectorizers_[t] = nullptr;
}

KvGsNodeUpdateContext* KvGsMtContextImpl::contextOf(uint32_t t) const {
  return t < byIndex_.size() ? byIndex_[t] : nullptr;
}

void KvGsMtContextImpl::updateNode(uint32_t t, KvGsUpdateState* state, KvGsNode* node) {
  KvGsNodeUpdateContext* context = contextOf(t);
  if (!context || !node) return;
  if (state) context->makeStateCurrent(state);
  KvGsUpdateState* current = context->currentState();
  const bool topLevel = !current || current->depth() == 0;
  node->update(*context, topLevel ? &container_ : nullptr, current ? current->argument() : nullptr);
}

bool KvGsMtContextImpl::isAborted(uint32_t t) {
  KvGsBaseVectorizer* vectorizer = t < vectorizers_.size() ? vectorizers_[t] : nullptr;
  return vectorizer && vectorizer->regenAborted();
}

void KvGsMtContextImpl::runContinuation(uint32_t t, KvGsUpdateState* state) {
  KvGsNodeUpdateContext* context = contextOf(t);
  if (!context || !state) return;
  context->makeStateCurrent(state);
  state->resume(*context);
}

void KvGsMtContextImpl::unitDone(uint32_t t) {
  KvGsNodeUpdateContext* context = contextOf(t);
  KvGsUpdateState* current = context ? context->currentState() : nullptr;
  // Held by the context alone: nothing more will be done under it here.
  if (current && current->parent() && current->referenceCount() == 1)
    context->makeStateCurrent(current->parent());
}

void KvGsMtContextImpl::passDone(uint32_t t) {
  if (KvGsNodeUpdateContext* context = contextOf(t)) context->makeStateCurrent(shared_.rootState());
}

// ---- the operations of the node cache

uint32_t KvGsMtContextImpl::numThreads() const { return scheduler_->threadCount(); }

uint32_t KvGsMtContextImpl::threadOf(const KvGsNodeUpdateContext& context) const {
  const KvGsBaseVectorizer* vectorizer = context.vectorizer();
  const int32_t t = vectorizer ? vectorizer->regenThreadIndex() : -1;
  return t >= 0 && uint32_t(t) < numThreads() ? uint32_t(t) : 0;
}

void KvGsMtContextImpl::pushStates(const KvGsUpdateStateList& states) {
  uint32_t t = 0;
  const auto at = threadContexts_.find(kvrxCurrentThreadId());
  if (at != threadContexts_.end() && at->second) t = threadOf(*at->second);
  scheduler_->pushStatesForThread(t, states);
}

void KvGsMtContextImpl::pushItem(KvGsNodeUpdateContext& context, KvGsMtQueueItem* item) {
  if (item) scheduler_->pushItemToThread(threadOf(context), item, true, context.currentState());
}

bool KvGsMtContextImpl::pushNodes(KvGsNodeUpdateContext& context, KvGsNode* first, int32_t count) {
  scheduler_->pushNodesForThread(threadOf(context),
                                 KvSmartPtr<KvGsUpdateState>(context.currentState()), first, count);
  return true;
}

void KvGsMtContextImpl::processOwnNodes(KvGsNodeUpdateContext& context) {
  scheduler_->processOwnNodes(threadOf(context),
                              KvSmartPtr<KvGsUpdateState>(context.currentState()));
}

KvGsBaseModel* KvGsMtContextImpl::model() const { return container_.baseModel(); }

void KvGsMtContextImpl::pushQueue(KvGsMtQueue* queue) {
  if (queue) scheduler_->pushQueue(KvSmartPtr<KvGsMtQueue>(queue));
}

void KvGsMtContextImpl::popQueue(KvGsMtQueue* queue) { scheduler_->popQueue(queue); }

bool KvGsMtContextImpl::adoptQueue(KvGsNodeUpdateContext& context, KvGsMtQueue* queue) {
  return queue && scheduler_->queueOf(threadOf(context)).copyFrom(*queue, true);
}

void KvGsMtContextImpl::pushStNodes(KvGsUpdateState* state, KvGsNode* first, int32_t) {
  scheduler_->pushStNodes(KvSmartPtr<KvGsUpdateState>(state), first);
}

void KvGsMtContextImpl::storeThreadContext(uint32_t threadId, KvGsNodeUpdateContext* context) {
  // Only the pool threads have entries; the map's shape is fixed before they start.
  const auto at = threadContexts_.find(threadId);
  if (at != threadContexts_.end()) at->second = context;
}

std::unique_ptr<WorldDrawRegen> KvGsMtContextImpl::createChainRebuild(
    KvGsNodeUpdateContext& context, KvGsBaseModel& model, KvGsNode** head) {
  return std::make_unique<WorldDrawRegenMT>(context, model, head);
}

// ---- running

bool KvGsMtContextImpl::run() {
  modeOn_ = true;
  shared_.switchMultithreadedMode(true, numThreads());
  prepareThreads();
  startPoolThreads();
  KvString threadText;
  for (uint32_t i = 0; i < numThreads(); ++i)
    describe(i, threadText);
  const KvGiContext* userContext = device_ ? device_->userContext() : nullptr;
  const bool aborted = userContext && userContext->regenAborted();
  int32_t entities = 0;
  {
    const std::lock_guard<std::mutex> hold(container_.lock());
    entities = container_.viewportDataFor(viewport_).entityCount;
  }
  const char* narrow = threadText.isEmpty() ? "" : threadText.toAnsi();
  const std::string text =
      KvGsMtScheduler::diagnosticsText(numThreads(), narrow ? narrow : "", aborted,
                                       scheduler_->expected(), entities, scheduler_->processed());
  diagnostics_ = KvString();
  if (!text.empty()) {
    diagnostics_ = text.c_str();
    if (vectorizers_[0]) vectorizers_[0]->onRegenDiagnostic(nullptr, KvError(diagnostics_));
  }
  return true;
}

void KvGsMtContextImpl::prepareThreads() {
  const uint32_t n = uint32_t(threadIds_.size());
  KvRxPoolEvent* mainEvent = services_.mainThreadEvent();
  if (mainEvent) {
    mainEvent->reset();
    scheduler_->assignMainEvent(mainEvent);
  }
  KvRxThreadPoolService* pool = services_.pool();
  KvThreadRegistry& registry = kvrxActiveThreads();
  if (mainEvent && pool->mainThreadId() == pool->currentThreadId()) {
    savedHook_ = registry.mainThreadCallback.exchange(&callMainThreadHook);
    hookInstalled_ = true;
  }
  registry.activeCount.fetch_add(1);
  registry.registerThreads(n, threadIds_.data(), 2);
  registered_ = true;
  threadContexts_.clear();
  for (uint32_t id : threadIds_)
    threadContexts_[id] = nullptr;
  byIndex_.assign(n, nullptr);
  shared_.assignMtContext(this);
}

void KvGsMtContextImpl::startPoolThreads() {
  const uint32_t n = uint32_t(poolThreads_.size());
  starts_.clear();
  for (uint32_t i = 0; i < n; ++i)
    starts_.push_back({this, i});
  // Fresh threads lent to this update alone: none of them is still running a call.
  for (uint32_t i = 0; i < n; ++i)
    poolThreads_[i]->runAsync(&KvGsMtContextImpl::mtThreadEntry, &starts_[i]);
  mainThreadWait();
}

void KvGsMtContextImpl::mainThreadWait() {
  KvRxPoolEvent* mainEvent = services_.mainThreadEvent();
  KvRxPoolEvent* doneEvent = services_.hookDoneEvent();
  if (hookInstalled_ && mainEvent && doneEvent) {
    // Each pass either serves one call or ends: the last thread out sets the event with no
    // call pending.
    for (;;) {
      mainEvent->wait();
      mainEvent->reset();
      const KvMainThreadFunction function = gPendingFunction.load();
      if (!function) break;
      doneEvent->reset();
      function(gPendingData.load());
      gPendingFunction.store(nullptr);
      doneEvent->set();
    }
  }
  for (auto& thread : poolThreads_)
    thread->wait();
  if (hookInstalled_ && mainEvent) mainEvent->reset();
}

void KvGsMtContextImpl::mtThreadEntry(void* start) {
  const ThreadStart& s = *static_cast<ThreadStart*>(start);
  try {
    s.context->mtThreadBody(s.index);
  } catch (...) {
    s.context->scheduler_->threadFinished(s.index, true);
    return;
  }
  s.context->scheduler_->threadFinished(s.index, false);
}

void KvGsMtContextImpl::mtThreadBody(uint32_t index) {
  if (index == 0) {
    runThread(0);
    return;
  }
  if (scheduler_->record(index).waitFirst && !scheduler_->waitForWork(index)) return;
  vectorizers_[index]->runRegenThread(*this);
}

void KvGsMtContextImpl::rebuildContainerList() {
  KvGsContainerNode::VpData& data = container_.viewportDataFor(viewport_);
  container_.beginListRebuild(data);
  const KvSmartPtr<KvGiDrawable> drawable = container_.openedDrawable();
  bool complete = false;
  try {
    WorldDrawContListMT draw(*vectorizers_[0], container_, viewport_, *scheduler_);
    if (drawable && !drawable->drawWorld(&draw)) drawable->drawViewport(&draw.viewportFace());
    complete = true;
    container_.finishListRebuild(data, true);
    // The world draw's end publishes its last batch against the finished list.
  } catch (...) {
    if (!complete) container_.finishListRebuild(data, false);
    throw;
  }
}

void KvGsMtContextImpl::runThread(uint32_t index) {
  if (index >= numThreads()) return;
  if (index == 0) {
    bool valid = false;
    {
      const std::lock_guard<std::mutex> hold(container_.lock());
      valid =
          (container_.viewportDataFor(viewport_).flags & KvGsContainerNode::kEntityListValid) != 0;
    }
    if (!valid) {
      shared_.markContainerForMtAccess();
      rebuildContainerList();
    }
  }
  KvGsMtThreadRecord& record = scheduler_->record(index);
  record.endFlags = 8;
  kvrxActiveThreads().notifyThreadStarted();
  record.registered = 1;
  KvGsNodeUpdateContext context(vectorizers_[index], shared_);
  context.assignFlags(caller_.flags() & KvGsNodeUpdateContext::kTiming);
  struct Published {
    std::vector<KvGsNodeUpdateContext*>& slots;
    uint32_t index;
    ~Published() { slots[index] = nullptr; }
  } published{byIndex_, index};
  byIndex_[index] = &context;
  do {
    scheduler_->processQueue(index);
  } while (scheduler_->waitForWork(index));
  if (KvGsUpdateState* state = context.currentState())
    context.mergeResultsInto(state, kvrxActiveThreads().activeCount.load() > 1);
}

// ---- the end

void KvGsMtContextImpl::describe(uint32_t i, KvString& text) const {
  const KvGsMtThreadRecord& record = scheduler_->record(i);
  KvString line;
  if (record.endFlags & 1) {
    line.setFormatted(u"Thread %u ended up with excepion. \n", unsigned(i));
    text += line;
  }
  if ((record.endFlags & 2) && const_cast<KvGsMtThreadRecord&>(record).hasReserved()) {
    line.setFormatted(u"Thread %u ended up with reserved work. \n", unsigned(i));
    text += line;
  }
  if ((record.endFlags & 4) && !record.queue->isEmpty()) {
    KvString details;
    record.queue->dump(details);
    if (!details.isEmpty()) {
      line.setFormatted(u"Thread %u ended up with unprocessed data in the queue. Details: ",
                        unsigned(i));
      text += line;
      text += details;
      text += KvString(u"\n");
      if (!(record.endFlags & 8)) {
        line.setFormatted(u"Thread %u never started queue processing. \n", unsigned(i));
        text += line;
      }
    }
  }
}

void KvGsMtContextImpl::finishThreads() {
  shared_.assignMtContext(nullptr);
  KvThreadRegistry& registry = kvrxActiveThreads();
  if (hookInstalled_) {
    registry.mainThreadCallback.store(savedHook_);
    hookInstalled_ = false;
  }
  if (registered_) {
    registry.activeCount.fetch_sub(1);
    registry.unregisterThreads(uint32_t(threadIds_.size()), threadIds_.data());
    registered_ = false;
  }
  if (modeOn_) shared_.switchMultithreadedMode(false, 0);
  modeOn_ = false;
  threadIds_.clear();
  poolThreads_.clear();
}
