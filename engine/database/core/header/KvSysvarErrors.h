// The errors of system and header variables asked for by an unknown name or given a value they
// do not accept. Their contexts report eInvalidInput and keep what was wrong, so that readers of
// drawing headers can catch the error and read the accepted range back.
#ifndef KV_SYSVAR_ERRORS_H
#define KV_SYSVAR_ERRORS_H

#include <cstdint>

#include "KvError.h"
#include "KvResBuf.h"
#include "KvString.h"

class KvErrorContextUnknownSysvar : public KvErrorContext {
 public:
  explicit KvErrorContextUnknownSysvar(const KvString& name) : name_(name) {}
  KvString messageText() const override;
  KvResult resultCode() const override { return eInvalidInput; }
  const KvString& name() const { return name_; }

 private:
  KvString name_;
};

// A value outside a range; the limits hold a 32-bit integer (code 5010) or a real (code 5001),
// or are null when the range is not known.
class KvInvalidSysvarValueErrCtx : public KvErrorContext {
 public:
  KvInvalidSysvarValueErrCtx(const KvString& name, KvResBufPtr lower, KvResBufPtr upper)
      : name_(name), lower_(std::move(lower)), upper_(std::move(upper)) {}
  KvString messageText() const override;
  KvResult resultCode() const override { return eInvalidInput; }
  const KvString& name() const { return name_; }
  KvResBufPtr lowerLimit() const { return lower_; }
  KvResBufPtr upperLimit() const { return upper_; }

 private:
  KvString name_;
  KvResBufPtr lower_;
  KvResBufPtr upper_;
};

// A value the variable refuses for reasons other than a range.
class KvInvalidSysvarValueDefErrCtx : public KvErrorContext {
 public:
  explicit KvInvalidSysvarValueDefErrCtx(const KvString& name) : name_(name) {}
  KvString messageText() const override;
  KvResult resultCode() const override { return eInvalidInput; }
  const KvString& name() const { return name_; }

 private:
  KvString name_;
};

// A variable name that no table of variables knows; handlers catch it by this type.
class KvError_UnknownSysvar : public KvError {
 public:
  explicit KvError_UnknownSysvar(const KvString& name);
  // The name the reader did not know, as its context keeps it.
  KvString variableName() const;
};

// A value a variable refuses. Its context is a KvInvalidSysvarValueErrCtx when the variable has
// a range (the limits can be read back), else a KvInvalidSysvarValueDefErrCtx.
class KvError_InvalidSysvarValue : public KvError {
 public:
  explicit KvError_InvalidSysvarValue(const KvString& name);
  KvError_InvalidSysvarValue(const KvString& name, KvResBufPtr lower, KvResBufPtr upper);
  // The variable's name as the refusal gave it (empty where the refusing code knows none).
  KvString variableName() const;
};

// Each builds the error; the caller throws it. The range errors need the result-buffer class.
KvError_UnknownSysvar kvdbUnknownSysvarError(const KvString& name);
KvError_InvalidSysvarValue kvdbInvalidSysvarIntRangeError(const KvString& name, int32_t lower,
                                                          int32_t upper);
KvError_InvalidSysvarValue kvdbInvalidSysvarRealRangeError(const KvString& name, double lower,
                                                           double upper);
KvError_InvalidSysvarValue kvdbInvalidSysvarValueError(const KvString& name);
// True for an error made by the refusals above, with a range or without; other errors that
// share their result code are not refusals.
bool kvdbIsInvalidSysvarValueError(const KvError& error);

#endif  // KV_SYSVAR_ERRORS_H
