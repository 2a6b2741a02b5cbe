#include "KvDbDatabase.h"
#include "KvDbLayout.h"
#include "KvResBuf.h"
#include "KvString.h"

namespace {
constexpr const KvChar* kAnnoAllVisibleApp = u"AcadAnnoAV";
}  // namespace

bool KvDbLayout::fetchAnnoAllVisible() const {
  const KvResBufPtr chain = xDataFor(KvString(kAnnoAllVisibleApp));
  if (!chain) return false;
  const KvResBufPtr value = chain->nextInChain();
  return value && value->int16Value() == 1;
}

void KvDbLayout::putAnnoAllVisible(bool visible) {
  const KvResBufPtr chain = KvResBuf::createWithString(1001, kAnnoAllVisibleApp);
  if (visible) {
    KvDbDatabase* database = owningDatabase();
    // The application must be registered before its data is stored, and only a database can
    // hold the registration.
    if (!database) return;
    database->ensureRegApp(KvString(kAnnoAllVisibleApp));
    chain->linkNext(KvResBuf::createWithInt16(1070, 1).get());
  }
  setXData(chain.get());
}
