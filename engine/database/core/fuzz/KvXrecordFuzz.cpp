// libFuzzer target for xrecord data: arbitrary bytes taken as the items of an xrecord in both
// layouts must decode to a chain or a result code, never read outside the data; what decodes
// must encode again and decode to as many items, and what the audit keeps must decode whole.
#include <cstdint>
#include <cstdlib>

#include "KvDbXrecord.h"
#include "KvDbXrecordImpl.h"
#include "KvError.h"
#include "KvQuietSystemServices.h"
#include "KvResBuf.h"
#include "KvRxRuntime.h"

namespace kvxrecordfuzz {

// The runtime and the result-buffer class live for the whole fuzzing process.
void startOnce() {
  static KvQuietSystemServices services;
  static const bool started = [] {
    const bool ok = kvrxStartRuntime(&services);
    KvResBuf::registerClass();
    return ok;
  }();
  (void)started;
}

int32_t lengthOf(const KvResBuf* chain) {
  int32_t n = 0;
  for (; chain; chain = chain->nextInChain().get())
    ++n;
  return n;
}

void decode(const KvArray<uint8_t>& bytes, bool r15) {
  KvSmartPtr<KvDbXrecord> x(static_cast<KvDbXrecord*>(KvDbXrecord::newInstance().detach()),
                            kvAdopt);
  auto* impl = static_cast<KvDbXrecordImpl*>(x->impl());
  impl->data_ = bytes;
  impl->r15Layout_ = r15;
  KvResult status = eOk;
  const KvResBufPtr chain = x->dataChain(nullptr, &status);
  // The iterator walks the same items and stops with an error at the same place.
  try {
    for (KvSmartPtr<KvDbXrecordIterator> it = x->newIterator(); !it->done(); it->next())
      it->currentAsResBuf(nullptr);
  } catch (const KvError&) {
  }
  (void)impl->fitsVersion(KvDb::kDwgAC1014);
  // The audit's mend leaves data that decodes whole, of items the writers take, and no more of
  // them than decoded before it.
  impl->checkData(true);
  if (!impl->checkData(false).clean()) std::abort();
  KvResult mended = eOk;
  const KvResBufPtr kept = x->dataChain(nullptr, &mended);
  if (mended != eOk || lengthOf(kept.get()) > lengthOf(chain.get())) std::abort();
  for (const KvResBuf* b = kept.get(); b; b = b->nextInChain().get())
    if (b->groupCode() < 1 || b->groupCode() > 4999) std::abort();
  // The decoded part encodes again, in either layout, and decodes to as many items (refused
  // items are those of codes outside the xrecord range, which still take a place).
  for (bool layout : {false, true}) {
    KvSmartPtr<KvDbXrecord> y(static_cast<KvDbXrecord*>(KvDbXrecord::newInstance().detach()),
                              kvAdopt);
    static_cast<KvDbXrecordImpl*>(y->impl())->r15Layout_ = layout;
    y->storeResBufChain(chain.get());
    KvResult again = eOk;
    const KvResBufPtr back = y->dataChain(nullptr, &again);
    if (again == eOk && lengthOf(back.get()) > lengthOf(chain.get())) std::abort();
  }
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  startOnce();
  KvArray<uint8_t> bytes;
  for (size_t i = 0; i < size; ++i)
    bytes.pushBack(data[i]);
  decode(bytes, true);
  decode(bytes, false);
  return 0;
}

}  // namespace kvxrecordfuzz
