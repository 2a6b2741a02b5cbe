// The start of a multi-threaded object pass over a 2007-format file: every worker reads the
// objects section through a cursor of its own, loading pages with its own buffers and codec,
// while each page is loaded once under its own lock and the file is read under the file lock.
#include "KvDwgCrc.h"
#include "KvDwgFileSplitStream.h"
#include "KvDwgR18Format.h"
#include "KvDwgR21FileLoader.h"
#include "KvDwgR21PagedStream.h"

KvDwgR21FileLoader::R21MTContext::~R21MTContext() {
  // The workers' cursors go before the tools they use.
  streams.clear();
}

void KvDwgR21FileLoader::startMultiThreadedLoading(int32_t threads) {
  KvDwgR21FileSection* objects = findSection(KvDwgR18::kObjectsSection);
  if (threads < 1 || !objects || objects->size() == 0) return;
  auto context = std::make_unique<R21MTContext>();
  context->tools.reserve(size_t(threads));
  for (int32_t t = 0; t < threads; ++t)
    context->tools.push_back(std::make_unique<KvDwgR21ThreadPageTools>());
  objects->assignPageLocks();
  for (int32_t t = 0; t < threads; ++t) {
    const auto helper = KvDwgR21PagedStreamMTHelper::create(objects, context->tools, size_t(t));
    // Records read on a worker are checked as the main thread checks them.
    context->streams.push_back(
        checksSectionCrc() ? KvStreamBufPtr(KvStreamWithCrc16::createInstance(helper.get()).get())
                           : KvStreamBufPtr(helper.get()));
  }
  setMTContext(std::move(context));
  beginMultiThreadedLoad(threads);
}
