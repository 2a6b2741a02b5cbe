#include "KvSysvarErrors.h"

#include "KvDbDxfValueKind.h"
#include "KvResultMessages.h"

namespace {

// Numbers of the message table.
constexpr int32_t kUnknownSysvarMessage = 693;
constexpr int32_t kIntegerRangeMessage = 857;
constexpr int32_t kRealRangeMessage = 858;
constexpr int32_t kOneOfTwoMessage = 859;
constexpr int32_t kCannotSetMessage = 878;

template <class Context, class... Args>
KvSmartPtr<KvErrorContext> contextOf(Args&&... args) {
  return KvSmartPtr<KvErrorContext>(new KvRxObjectImpl<Context>(std::forward<Args>(args)...),
                                    kvAdopt);
}

}  // namespace

KvString KvErrorContextUnknownSysvar::messageText() const {
  return kvrxFormatMessage(kUnknownSysvarMessage, name_.c_str());
}

KvString KvInvalidSysvarValueErrCtx::messageText() const {
  if (lower_ && upper_) {
    switch (kvdbGroupCodeKind(lower_->groupCode())) {
      case KvDb::kReal:
      case KvDb::kAngle:
        return kvrxFormatMessage(kRealRangeMessage, lower_->doubleValue(), upper_->doubleValue());
      case KvDb::kInt8:
      case KvDb::kInt16:
      case KvDb::kInt32: {
        const int32_t lower = lower_->intValue();
        const int32_t upper = upper_->intValue();
        const bool twoValues = int64_t(upper) == int64_t(lower) + 1;
        return kvrxFormatMessage(twoValues ? kOneOfTwoMessage : kIntegerRangeMessage, lower, upper);
      }
      default:
        break;
    }
  }
  return kvrxFormatMessageV(eInvalidInput, nullptr);
}

KvString KvInvalidSysvarValueDefErrCtx::messageText() const {
  return kvrxFormatMessage(kCannotSetMessage, name_.c_str());
}

KvError_UnknownSysvar::KvError_UnknownSysvar(const KvString& name)
    : KvError(contextOf<KvErrorContextUnknownSysvar>(name)) {}

KvError_InvalidSysvarValue::KvError_InvalidSysvarValue(const KvString& name)
    : KvError(contextOf<KvInvalidSysvarValueDefErrCtx>(name)) {}

KvError_InvalidSysvarValue::KvError_InvalidSysvarValue(const KvString& name, KvResBufPtr lower,
                                                       KvResBufPtr upper)
    : KvError(contextOf<KvInvalidSysvarValueErrCtx>(name, std::move(lower), std::move(upper))) {}

KvString KvError_UnknownSysvar::variableName() const {
  const auto* unknown = dynamic_cast<const KvErrorContextUnknownSysvar*>(context().get());
  return unknown ? unknown->name() : KvString();
}

KvString KvError_InvalidSysvarValue::variableName() const {
  const KvErrorContext* held = context().get();
  if (const auto* range = dynamic_cast<const KvInvalidSysvarValueErrCtx*>(held))
    return range->name();
  if (const auto* other = dynamic_cast<const KvInvalidSysvarValueDefErrCtx*>(held))
    return other->name();
  return KvString();
}

KvError_UnknownSysvar kvdbUnknownSysvarError(const KvString& name) {
  return KvError_UnknownSysvar(name);
}

KvError_InvalidSysvarValue kvdbInvalidSysvarIntRangeError(const KvString& name, int32_t lower,
                                                          int32_t upper) {
  return KvError_InvalidSysvarValue(name, KvResBuf::newWithInt32(KvResBufCode::kInt32, lower),
                                    KvResBuf::newWithInt32(KvResBufCode::kInt32, upper));
}

KvError_InvalidSysvarValue kvdbInvalidSysvarRealRangeError(const KvString& name, double lower,
                                                           double upper) {
  return KvError_InvalidSysvarValue(name, KvResBuf::createWithReal(KvResBufCode::kReal, lower),
                                    KvResBuf::createWithReal(KvResBufCode::kReal, upper));
}

KvError_InvalidSysvarValue kvdbInvalidSysvarValueError(const KvString& name) {
  return KvError_InvalidSysvarValue(name);
}

bool kvdbIsInvalidSysvarValueError(const KvError& error) {
  const KvErrorContext* context = error.context().get();
  return dynamic_cast<const KvInvalidSysvarValueErrCtx*>(context) ||
         dynamic_cast<const KvInvalidSysvarValueDefErrCtx*>(context);
}
