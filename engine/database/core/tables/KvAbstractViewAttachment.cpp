#include "KvAbstractViewAttachment.h"

#include <atomic>

namespace {

std::atomic<KvAbstractViewAttachment> gAttachment{nullptr};

}  // namespace

void kvdbSetAbstractViewAttachment(KvAbstractViewAttachment attachment) {
  gAttachment.store(attachment);
}

void kvdbRunAbstractViewAttachment(bool attach) {
  if (const KvAbstractViewAttachment attachment = gAttachment.load()) attachment(attach);
}
