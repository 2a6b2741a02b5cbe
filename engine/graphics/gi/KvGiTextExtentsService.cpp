#include "KvGiTextExtentsService.h"

#include <vector>

#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"
#include "KvGiContext.h"
#include "KvGiTextStyle.h"
#include "KvRaise.h"
#include "KvResult.h"
#include "KvString.h"
#include "KvThreadRegistry.h"

namespace {

std::unique_ptr<KvGiTextExtentsService> gService;

}  // namespace

KvGiTextExtentsValue kvgiComputeTextExtents(KvGiContext& context,
                                            KvGiTextExtentsCalculator* calculator,
                                            const KvGiTextStyle& style, const KvChar* text,
                                            int32_t length, int32_t rawFlags) {
  KvGiTextExtentsValue value;
  if (!calculator) return value;
  calculator->bindContext(&context);
  KvGiTextStyle upright(style);
  upright.assignMirroredX(false);
  upright.assignMirroredY(false);
  KvGePoint3d end(0.0, 0.0, 0.0);
  context.drawTextLocal(calculator->draw(), end, text, length, &upright, uint32_t(rawFlags));
  value.endX = end.x;
  value.endY = end.y;
  KvGeExtents3d box;  // starts empty
  calculator->accumulatedExtents(box);
  if (box.isValidExtents()) {
    value.minX = box.minPoint.x;
    value.minY = box.minPoint.y;
    value.maxX = box.maxPoint.x;
    value.maxY = box.maxPoint.y;
  }
  return value;
}

KvGiTextExtentsService::KvGiTextExtentsService(KvGiTextExtentsCalculatorFactory factory)
    : factory_(factory), main_(factory ? factory() : nullptr), shared_(kSharedLimit) {
  threads_.setGrowLength(-200);
  pool_.setGrowLength(-200);
}

KvGiTextExtentsService::~KvGiTextExtentsService() = default;

std::unique_ptr<KvGiTextExtentsCalculator> KvGiTextExtentsService::newCalculator() const {
  return factory_ ? factory_() : nullptr;
}

KvGiTextExtentsService::Entry* KvGiTextExtentsService::find(uint32_t threadId,
                                                            int32_t& insertIndex) const {
  int32_t i = 0;
  const int32_t n = threads_.length();
  while (i < n && threadId < threads_[i].threadId)
    ++i;
  insertIndex = i;
  return (i < n && threads_[i].threadId == threadId) ? threads_[i].entry : nullptr;
}

void KvGiTextExtentsService::insertAt(int32_t index, uint32_t threadId, Entry* entry) {
  if (index < 0 || index > threads_.length()) kvThrowError(eInvalidIndex);
  threads_.insertAtIndex(index, ThreadEntry{threadId, entry});
}

KvGiTextExtentsService::Entry* KvGiTextExtentsService::entryOfThread(uint32_t threadId) {
  KvMutexGuard guard(lock_);
  int32_t at = 0;
  return find(threadId, at);
}

void KvGiTextExtentsService::addThreads(uint32_t count, const uint32_t* threadIds) {
  if (count && !threadIds) kvThrowError(eInvalidInput);
  KvMutexGuard guard(lock_);
  if (threads_.isEmpty() && pool_.isEmpty()) pool_.pushBack(&main_);
  for (uint32_t k = 0; k < count; ++k) {
    int32_t at = 0;
    if (find(threadIds[k], at)) continue;
    Entry* entry;
    if (!pool_.isEmpty()) {
      entry = pool_.last();
      pool_.removeLast();
    } else {
      entries_.push_back(std::make_unique<Entry>(newCalculator()));
      entry = entries_.back().get();
    }
    insertAt(at, threadIds[k], entry);
  }
}

void KvGiTextExtentsService::removeThreads(uint32_t count, const uint32_t* threadIds) {
  if (count && !threadIds) kvThrowError(eInvalidInput);
  KvMutexGuard guard(lock_);
  for (uint32_t k = 0; k < count; ++k) {
    int32_t at = 0;
    if (Entry* entry = find(threadIds[k], at)) {
      pool_.pushBack(entry);
      threads_.removeAt(at);
    }
  }
}

void KvGiTextExtentsService::textExtents(KvGiContext& context, const KvGiTextStyle& style,
                                         const KvChar* text, int32_t length, int32_t rawFlags,
                                         KvGiTextExtentsValue& value, KvString* textCopy) {
  KvGiTextExtentsKey key(style, text, length, rawFlags);
  Entry* entry =
      kvrxActiveThreads().activeCount.load() < 2 ? &main_ : entryOfThread(kvrxCurrentThreadId());
  if (entry) {
    if (!entry->cache.lookup(key, value)) {
      if (entry->calculator) entry->calculator->resetExtents();
      value =
          kvgiComputeTextExtents(context, entry->calculator.get(), style, text, length, rawFlags);
      key.takeOwnText();
      entry->cache.insert(key, value);
    }
  } else if (!shared_.lookupLocked(key, value)) {
    // Measured outside the lock with a calculator of this call's own.
    std::unique_ptr<KvGiTextExtentsCalculator> calculator = newCalculator();
    value = kvgiComputeTextExtents(context, calculator.get(), style, text, length, rawFlags);
    key.takeOwnText();
    shared_.insertIfAbsentLocked(key, value);
  }
  if (textCopy) {
    key.takeOwnText();
    *textCopy = key.ownText();
  }
}

void kvgiTextExtentsServiceCreate(KvGiTextExtentsCalculatorFactory factory) {
  if (gService && factory && !gService->hasCalculatorFactory()) {
    // One made on first use measured every text as the empty box and cached that; kept, it
    // would answer empty boxes for good once the module is loaded.
    std::vector<uint32_t> ids;
    for (int32_t i = 0; i < gService->threadCount(); ++i) ids.push_back(gService->threadIdAt(i));
    gService = std::make_unique<KvGiTextExtentsService>(factory);
    if (!ids.empty()) gService->addThreads(uint32_t(ids.size()), ids.data());
    return;
  }
  if (!gService) gService = std::make_unique<KvGiTextExtentsService>(factory);
}

void kvgiTextExtentsServiceDestroy() { gService.reset(); }

KvGiTextExtentsService* kvgiTextExtentsService() { return gService.get(); }

void kvgiTextExtents(KvGiContext& context, const KvGiTextStyle& style, const KvChar* text,
                     int32_t length, int32_t rawFlags, KvGiTextExtentsValue& value,
                     KvString* textCopy) {
  kvgiTextExtentsServiceCreate(nullptr);
  gService->textExtents(context, style, text, length, rawFlags, value, textCopy);
}

void kvgiTextExtentsAddThreads(uint32_t count, const uint32_t* threadIds) {
  kvgiTextExtentsServiceCreate(nullptr);
  gService->addThreads(count, threadIds);
}

void kvgiTextExtentsRemoveThreads(uint32_t count, const uint32_t* threadIds) {
  kvgiTextExtentsServiceCreate(nullptr);
  gService->removeThreads(count, threadIds);
}
