#include "KvGsNodeUpdateContext.h"

#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsMtContext.h"
#include "KvGsNode.h"
#include "KvGsViewImpl.h"
#include "KvGiDrawable.h"
#include "KvThreadRegistry.h"

#include <utility>

namespace {
std::atomic<KvGsDatabaseMtRendering> gDatabaseMtRendering{nullptr};
std::atomic<KvGsNoOpenLockMark> gNoOpenLockMark{nullptr};
}  // namespace

void kvgsAssignDatabaseMtRendering(KvGsDatabaseMtRendering switcher) {
  gDatabaseMtRendering.store(switcher);
}

KvGsDatabaseMtRendering kvgsDatabaseMtRendering() { return gDatabaseMtRendering.load(); }

void kvgsAssignNoOpenLockMark(KvGsNoOpenLockMark mark) { gNoOpenLockMark.store(mark); }

KvGsNoOpenLockMark kvgsNoOpenLockMark() { return gNoOpenLockMark.load(); }

KvGsUpdateSharedData::KvGsUpdateSharedData(KvGsContainerNode* container,
                                           KvGsBaseVectorizer* vectorizer)
    : container_(container) {
  view_ = vectorizer ? vectorizer->view() : nullptr;
  if (view_) device_ = dynamic_cast<KvGsBaseVectorizeDevice*>(view_->device());
  KvGsBaseModel* model = container ? container->baseModel() : nullptr;
  if (model && view_) viewportIndex_ = model->viewLocalIdOf(view_);
  root_ = KvGsRootState::createNew(viewportIndex_);
  multithreaded_ = container && (container->flags() & KvGsNode::kHoldsId) && device_ &&
                   (device_->mtFlags() & KvGsBaseVectorizeDevice::kMtRegeneration) && view_ &&
                   view_->regenThreadLimit() > 1;
}

KvGsUpdateSharedData::~KvGsUpdateSharedData() { switchMultithreadedMode(false, 0); }

bool KvGsUpdateSharedData::switchMultithreadedMode(bool on, uint32_t threads) {
  const bool several = on && threads > 1;
  // The device keeps the count of the last multithreaded regeneration.
  if (device_ && several) device_->assignRegenThreadCount(threads);
  const KvGsDatabaseMtRendering switcher = gDatabaseMtRendering.load();
  if (!several && switchedDatabase_) {
    KvRxObject* database = std::exchange(switchedDatabase_, nullptr);
    if (switcher) switcher(database, false);
  } else if (several && !switchedDatabase_ && switcher && container_) {
    const KvSmartPtr<KvGiDrawable> drawable = container_->openedDrawable();
    KvRxObject* database = drawable ? drawable->storedDatabase() : nullptr;
    if (database && switcher(database, true)) switchedDatabase_ = database;
  }
  databaseMultithreaded_.store(several);
  return several;
}

void KvGsUpdateSharedData::markContainerForMtAccess() {
  // Only a database switched into drawing on several threads locks its opens at all.
  if (!databaseMultithreaded_.load() || !switchedDatabase_ || !container_) return;
  if (!(container_->flags() & KvGsNode::kHoldsId) || !container_->drawableId()) return;
  if (const KvGsNoOpenLockMark mark = gNoOpenLockMark.load())
    mark(switchedDatabase_, container_->drawableId(), true);
}

KvGsNodeUpdateContext::KvGsNodeUpdateContext(KvGsBaseVectorizer* vectorizer,
                                             KvGsUpdateSharedData& shared)
    : vectorizer_(vectorizer), shared_(shared), current_(shared.rootState()) {
  if (KvGsMtContext* context = shared.mtContext()) {
    registeredWith_ = context;
    threadId_ = kvrxCurrentThreadId();
    context->storeThreadContext(threadId_, this);
  }
}

KvGsNodeUpdateContext::~KvGsNodeUpdateContext() {
  if (registeredWith_) registeredWith_->storeThreadContext(threadId_, nullptr);
}

void KvGsNodeUpdateContext::makeStateCurrent(KvGsUpdateState* state) {
  if (state == current_.get()) return;
  if (current_) mergeResultsInto(current_.get(), shared_.mtContext() != nullptr);
  current_ = state;
}

void KvGsNodeUpdateContext::mergeResultsInto(KvGsUpdateState* state, bool locked) {
  if (state) state->mergeResults(accumulated_, locked);
  accumulated_ = KvGsUpdateState::Results();
}
