#include "KvMdBrepBuilderHelpers.h"

#include "KvMdTopology.h"

namespace KvMdBrepBuilderHelpers {

KvMdBodyResult::KvMdBodyResult() = default;
KvMdBodyResult::~KvMdBodyResult() = default;

void KvMdBodyResult::setBody(KvMdBody* body) {
  if (body == body_.get()) return;
  body_.reset(body);
}

}  // namespace KvMdBrepBuilderHelpers

KvSmartPtr<KvMdBrepBuilderHelpers::KvMdBodyResult> kvmdNewBodyResult() {
  return KvRxObjectImpl<KvMdBrepBuilderHelpers::KvMdBodyResult>::createObject();
}
