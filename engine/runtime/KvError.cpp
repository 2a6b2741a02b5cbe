#include "KvError.h"

#include "KvAnsiString.h"
#include "KvResultMessages.h"
#include "KvRxClass.h"

namespace {

template <class C, class... Args>
KvSmartPtr<KvErrorContext> newContext(Args&&... args) {
  return KvRxObjectImpl<C>::createObject(std::forward<Args>(args)...);
}

KvString classNameOf(const KvRxClass* c) {
  return c ? c->className() : KvString(u"uninitialized class");
}

}  // namespace

KvString KvErrorContext::placedText() const {
  KvString text = messageText();
  if (!place_.isEmpty()) {
    // File errors without an extra text end in a blank already.
    if (text.isEmpty() || text[text.length() - 1] != u' ') text += u" ";
    text += place_;
  }
  return text;
}

void KvErrorContext::setPrevious(const KvSmartPtr<KvErrorContext>& previous) {
  // Every chain is finite, because no link closing a loop is ever made, so this walk ends.
  for (const KvErrorContext* p = previous.get(); p; p = p->previous_.get())
    if (p == this) return;
  previous_ = previous;
}

KvString KvErrorContext::chainText() const {
  KvString text = placedText();
  for (const KvErrorContext* p = previous_.get(); p; p = p->previous_.get()) {
    text += u"\n Previous error: ";
    text += p->placedText();
  }
  return text;
}

// The message table itself rather than the system services' formatter, which answers from the
// same table: errors are raised before start-up and after shutdown too, with no services then.
KvString KvDefaultErrorContext::messageText() const { return kvrxFormatMessageV(code_, nullptr); }

KvString KvFileExceptionContext::messageText() const {
  KvString text;
  text.setFormatted(u"%ls: \"%ls\". %ls", kvrxFormatMessageV(code_, nullptr).c_str(),
                    fileName_.c_str(), extraText_.c_str());
  return text;
}

KvString KvError_NotThatKindOfClassContext::messageText() const {
  return kvrxFormatMessage(850, objectClass_.c_str(), requiredClass_.c_str());
}

KvError::KvError(KvResult code) : context_(newContext<KvDefaultErrorContext>(code)) {}

KvError::KvError(const KvString& message) : context_(newContext<KvUserErrorContext>(message)) {}

KvError::KvError(const KvString& message, const KvError& previous) : KvError(message) {
  setPrevious(previous);
}

KvError::KvError(KvResult code, const char* message)
    : KvError(KvString(KvAnsiString(message)), KvError(code)) {}

void KvError::tellPlace(const KvString& place) const {
  if (!hasPlace()) context_->setPlace(place);
}

KvSmartPtr<KvErrorContext> KvError::formattedContext(KvResult code, const char* format, ...) {
  KvAnsiString message;
  va_list args;
  va_start(args, format);
  try {
    message.setFormattedV(format, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
  KvSmartPtr<KvErrorContext> context = newContext<KvUserErrorContext>(KvString(message));
  context->setPrevious(KvError(code).context());
  return context;
}

KvError_NotThatKindOfClass::KvError_NotThatKindOfClass(const KvRxClass* objectClass,
                                                       const KvRxClass* requiredClass)
    : KvError(newContext<KvError_NotThatKindOfClassContext>(classNameOf(objectClass),
                                                            classNameOf(requiredClass))) {}

KvError_FileException::KvError_FileException(KvResult code, const KvString& fileName,
                                             const KvString& extraText)
    : KvError(newContext<KvFileExceptionContext>(code, fileName, extraText)) {}

// --- raisers for the small headers ----------------------------------------------------------

void kvThrowError(KvResult code) { throw KvError(code); }
void kvrxThrowInvalidIndex() { throw KvError_InvalidIndex(); }
void kvrxThrowNotThatKindOfClass(const KvRxClass* objectClass, const KvRxClass* requiredClass) {
  throw KvError_NotThatKindOfClass(objectClass, requiredClass);
}
