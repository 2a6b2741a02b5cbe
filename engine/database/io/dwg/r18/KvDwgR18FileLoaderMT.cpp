// The start of a multi-threaded object pass over a 2004-format file: every worker reads the
// objects section through a cursor of its own, loading pages with its own buffer and codec,
// while each page is loaded once under its own lock and the file is read under the file lock.
#include "KvDwgCrc.h"
#include "KvDwgFileSplitStream.h"
#include "KvDwgR18FileLoader.h"
#include "KvDwgR18Format.h"
#include "KvDwgR18PagedStream.h"
#include "KvMutexPool.h"

KvDwgR18FileLoader::R18MTContext::~R18MTContext() {
  // The workers' cursors go before the locks they may name.
  streams.clear();
  if (section && pagePool) section->releasePageLocks(*pagePool);
}

void KvDwgR18FileLoader::assignPageLocks(R18MTContext& context) {
  if (!context.pagePool) context.pagePool = std::make_unique<KvMutexPool>();
  context.section->assignPageLocks(*context.pagePool);
}

void KvDwgR18FileLoader::startMultiThreadedLoading(int32_t threads) {
  KvDwgR18FileSection* objects = findSection(KvDwgR18::kObjectsSection);
  if (threads < 1 || !objects || objects->dataSize() == 0) return;
  auto context = std::make_unique<R18MTContext>();
  context->section = KvSmartPtr<KvDwgR18FileSection>(objects);
  context->tools.reserve(size_t(threads));
  for (int32_t t = 0; t < threads; ++t)
    context->tools.push_back(std::make_unique<KvDwgR18ThreadPageTools>());
  assignPageLocks(*context);
  for (int32_t t = 0; t < threads; ++t) {
    KvStreamBufPtr helper(
        kvdbCreateR18PagedStreamMTHelper(objects, context->tools, size_t(t)).get());
    // Records read on a worker are checked as the main thread checks them.
    if (checksSectionCrc()) helper = KvStreamBufPtr(KvStreamWithCrc16::createInstance(helper.get()).get());
    context->streams.push_back(helper);
  }
  setMTContext(std::move(context));
  beginMultiThreadedLoad(threads);
}
