#ifndef KV_ERROR_H
#define KV_ERROR_H

#include "KvResult.h"
#include "KvRxObject.h"
#include "KvString.h"

// What an error knows: its result code, its own description and the error it was raised
// while handling, if any. Shared by counted reference, so errors are cheap to copy.
class KvErrorContext : public KvRxObject {
 public:
  virtual KvString messageText() const = 0;
  virtual KvResult resultCode() const = 0;

  // This context's text, then for each earlier context "\n Previous error: " and its text:
  // newest first, oldest last.
  KvString chainText() const;

  const KvSmartPtr<KvErrorContext>& previous() const { return previous_; }
  void setPrevious(const KvSmartPtr<KvErrorContext>& previous) { previous_ = previous; }

 private:
  KvSmartPtr<KvErrorContext> previous_;
};

class KvDefaultErrorContext : public KvErrorContext {
 public:
  explicit KvDefaultErrorContext(KvResult code) : code_(code) {}
  KvString messageText() const override;
  KvResult resultCode() const override { return code_; }

 private:
  KvResult code_;
};

class KvUserErrorContext : public KvErrorContext {
 public:
  explicit KvUserErrorContext(const KvString& message) : message_(message) {}
  KvString messageText() const override { return message_; }
  KvResult resultCode() const override { return eExtendedError; }

 private:
  KvString message_;
};

class KvFileExceptionContext : public KvErrorContext {
 public:
  KvFileExceptionContext(KvResult code, const KvString& fileName, const KvString& extraText)
      : code_(code), fileName_(fileName), extraText_(extraText) {}
  // "<text of the code>: \"<file name>\". <extra text>"
  KvString messageText() const override;
  KvResult resultCode() const override { return code_; }
  const KvString& fileName() const { return fileName_; }

 private:
  KvResult code_;
  KvString fileName_;
  KvString extraText_;
};

class KvError_NotThatKindOfClassContext : public KvErrorContext {
 public:
  KvError_NotThatKindOfClassContext(const KvString& objectClass, const KvString& requiredClass)
      : objectClass_(objectClass), requiredClass_(requiredClass) {}
  KvString messageText() const override;
  KvResult resultCode() const override { return eNotThatKindOfClass; }

 private:
  KvString objectClass_;
  KvString requiredClass_;
};

// The exception of the engine: thrown and caught by value. It holds only a counted pointer to
// its context, so copies share one context.
class KvError {
 public:
  explicit KvError(KvResult code);
  explicit KvError(const KvString& message);
  KvError(const KvString& message, const KvError& previous);
  // A user error with the narrow message whose previous error is KvError (code): its result is
  // eExtendedError and its full text the message, then the text of code.
  KvError(KvResult code, const char* message);
  // The same with the message formatted from a narrow printf format and its arguments.
  template <class First, class... Rest>
  KvError(KvResult code, const char* format, First first, Rest... rest)
      : context_(formattedContext(code, format, first, rest...)) {}
  explicit KvError(KvSmartPtr<KvErrorContext> context) : context_(std::move(context)) {}

  KvResult resultCode() const { return context_->resultCode(); }
  KvString fullText() const { return context_->chainText(); }
  KvString description() const { return context_->messageText(); }
  void setPrevious(const KvError& previous) { context_->setPrevious(previous.context_); }
  const KvSmartPtr<KvErrorContext>& context() const { return context_; }

 private:
  static KvSmartPtr<KvErrorContext> formattedContext(KvResult code, const char* format, ...);
  KvSmartPtr<KvErrorContext> context_;
};

class KvError_InvalidIndex : public KvError {
 public:
  KvError_InvalidIndex() : KvError(eInvalidIndex) {}
};

class KvError_InvalidKey : public KvError {
 public:
  KvError_InvalidKey() : KvError(eInvalidKey) {}
};

class KvError_NotThatKindOfClass : public KvError {
 public:
  // A null class is named "uninitialized class".
  KvError_NotThatKindOfClass(const KvRxClass* objectClass, const KvRxClass* requiredClass);
};

// A failed file operation; its text names the file.
class KvError_FileException : public KvError {
 public:
  KvError_FileException(KvResult code, const KvString& fileName,
                        const KvString& extraText = KvString());
};

class KvError_FileNotFound : public KvError_FileException {
 public:
  explicit KvError_FileNotFound(const KvString& fileName)
      : KvError_FileException(eFileNotFound, fileName) {}
};

// Object data that ends before a value does, or holds a code no writer produces.
class KvError_DwgObjectImproperlyRead : public KvError {
 public:
  KvError_DwgObjectImproperlyRead() : KvError(eDwgObjectImproperlyRead) {}
};

#endif  // KV_ERROR_H
