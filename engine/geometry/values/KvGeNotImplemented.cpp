#include "KvGeNotImplemented.h"

#include "KvGeTolerance.h"
#include "KvResultMessages.h"

KvString KvGeNotImplementedAtErrorContext::description() const {
  KvString text;
  text.setFormatted(message_.c_str(), kvrxFormatMessageV(eNotImplementedYet, nullptr).c_str());
  return text;
}

KvSmartPtr<KvErrorContext> kvgeMakeNotImplementedContext(const KvString& message) {
  return KvRxObjectImpl<KvGeNotImplementedAtErrorContext>::createObject(message);
}

void kvgeRaiseNotImplemented(const KvChar* method, int32_t kind) {
  try {
    kvgeErrorHandler(eNotImplementedYet);
  } catch (const KvError& e) {
    if (e.resultCode() != eNotImplementedYet) throw;
    KvString message;
    // The first placeholder is passed itself, so it survives for the description to fill.
    message.setFormatted(u"%s method %s for Ge type %s", u"%s", method,
                         kvgeEntityKindName(kind).c_str());
    throw KvError_GeNotImplemted(message);
  }
}
