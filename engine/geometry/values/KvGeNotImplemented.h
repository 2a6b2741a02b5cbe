#ifndef KV_GE_NOT_IMPLEMENTED_H
#define KV_GE_NOT_IMPLEMENTED_H

#include "KvError.h"
#include "KvGeEntityKind.h"

// The context of KvError_GeNotImplemted. The stored message keeps one "%s" placeholder that the
// description fills with the message text of eNotImplementedYet.
class KvGeNotImplementedAtErrorContext : public KvErrorContext {
 public:
  explicit KvGeNotImplementedAtErrorContext(const KvString& message) : message_(message) {}
  KvString description() const;
  KvString messageText() const override { return description(); }
  KvResult resultCode() const override { return eNotImplementedYet; }

 private:
  KvString message_;
};

// A new context with one reference; std::bad_alloc when it cannot be allocated.
KvSmartPtr<KvErrorContext> kvgeMakeNotImplementedContext(const KvString& message);

// Raised by an implementation method its class does not support.
class KvError_GeNotImplemted : public KvError {
 public:
  explicit KvError_GeNotImplemted(const KvString& message)
      : KvError(kvgeMakeNotImplementedContext(message)) {}
};

// Reports eNotImplementedYet to kvgeErrorHandler. When the handler returns, so does this and
// the caller returns its neutral value; when it throws eNotImplementedYet, this throws
// KvError_GeNotImplemted naming the method (qualified, like "KvGeCurve3dImpl::evaluate") and the
// object's kind; any other code passes on unchanged.
void kvgeRaiseNotImplemented(const KvChar* method, int32_t kind);

#endif  // KV_GE_NOT_IMPLEMENTED_H
