#ifndef KV_ERROR_H
#define KV_ERROR_H

#include <utility>

#include "KvResult.h"
#include "KvRxObject.h"
#include "KvString.h"

// What an error knows: its result code, its own description, where in a file it happened when
// a reader told it, and the error it was raised while handling, if any. Shared by counted
// reference, so errors are cheap to copy.
class KvErrorContext : public KvRxObject {
 public:
  virtual KvString messageText() const = 0;
  virtual KvResult resultCode() const = 0;

  // The message, then the place after a blank when there is one: "Invalid group code 1071 at
  // line 4212 (in ENTITIES, LINE 2F)".
  KvString placedText() const;
  // This context's placed text, then for each earlier context "\n Previous error: " and its
  // placed text: newest first, oldest last.
  KvString chainText() const;

  const KvSmartPtr<KvErrorContext>& previous() const { return previous_; }
  // A link that would lead back to this context is not made: the chain stays finite, its text
  // can be built and its contexts are freed with their last error.
  void setPrevious(const KvSmartPtr<KvErrorContext>& previous);
  // Empty until a reader tells where the error stopped it.
  const KvString& place() const { return place_; }
  void setPlace(const KvString& place) { place_ = place; }

 private:
  KvSmartPtr<KvErrorContext> previous_;
  KvString place_;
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
  // What the error says beyond its code and its file; empty when nothing.
  const KvString& extraText() const { return extraText_; }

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
  // The message with its place, without the earlier errors.
  KvString description() const { return context_->placedText(); }
  void setPrevious(const KvError& previous) { context_->setPrevious(previous.context_); }
  // Where in a file the error happened, said after its message ("at line 12 (in TABLES)"). The
  // place told first stays: the reader nearest to the damage knows it best, and the callers it
  // passes through know less. An empty place is none.
  void tellPlace(const KvString& place) const;
  bool hasPlace() const { return !context_->place().isEmpty(); }
  const KvSmartPtr<KvErrorContext>& context() const { return context_; }

 private:
  static KvSmartPtr<KvErrorContext> formattedContext(KvResult code, const char* format, ...);
  KvSmartPtr<KvErrorContext> context_;
};

// Runs one step of a longer task: an error passing out of it is told the place the task was at
// ("while converting the header", "in the page map"), unless a reader nearer to the damage told
// one already. The error's code stays what it was. The place is made only for an error (it is
// a call that gives the text): steps run once per record cost nothing for it.
template <class Place, class Step>
decltype(auto) kvRunTellingPlace(Place&& place, Step&& step) {
  try {
    return std::forward<Step>(step)();
  } catch (const KvError& e) {
    e.tellPlace(place());
    throw;
  }
}

class KvError_InvalidIndex : public KvError {
 public:
  KvError_InvalidIndex() : KvError(eInvalidIndex) {}
};

class KvError_InvalidKey : public KvError {
 public:
  KvError_InvalidKey() : KvError(eInvalidKey) {}
};

// A result buffer read or written as a kind it does not hold, or a chain of buffers that lacks
// the item a reader must find next.
class KvError_InvalidResBuf : public KvError {
 public:
  KvError_InvalidResBuf() : KvError(eInvalidResBuf) {}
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
