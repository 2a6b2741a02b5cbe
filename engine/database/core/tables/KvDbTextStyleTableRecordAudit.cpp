// The audit of a text style record: the last height, the width factor and the fixed text size
// that text taking the style relies on.
#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbMessageText.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbTextStyleTableRecordImpl.h"

namespace {

constexpr int32_t kMsgNotPositive = 536;
constexpr int32_t kMsgNotNegative = 537;
constexpr int32_t kMsgNotInRange = 542;
constexpr int32_t kMsgSetToReal = 551;
constexpr int32_t kMsgLastHeight = 687;
constexpr int32_t kMsgScaleFactor = 688;
constexpr int32_t kMsgTextSize = 689;

constexpr double kMetricPriorSize = 2.5;
constexpr double kImperialPriorSize = 0.2;
constexpr double kMinWidthFactor = 0.01;
constexpr double kMaxWidthFactor = 100.0;
// A fixed height this small draws nothing; below it only 0 (variable height) makes sense.
constexpr double kMinTextSize = 1e-10;

}  // namespace

void KvDbTextStyleTableRecordImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbSymbolTableRecordImpl::audit(self, info);
  auto* style = static_cast<KvDbTextStyleTableRecord*>(self);
  const bool fixing = info.isFixing();
  int32_t errors = 0;
  auto report = [&](const KvString& value, const KvString& validation, const KvString& repair) {
    ++errors;
    info.printError(self, value, validation, repair);
  };
  auto writable = [&] {
    if (!self->isOpenForWrite()) self->upgradeToWrite();
  };

  // Comparisons are written so that a NaN read from a file fails them and is repaired too. A
  // last height as small as a fixed text size that draws nothing fails as well: a DXF file
  // writes the least of them as 0.0, and TEXTSIZE, which a read takes from the current style's
  // last height, would come back from the saved file refused.
  const double prior = priorSize_;
  if (!(prior > kMinTextSize)) {
    const bool metric = database_ && database_->fetchMEASUREMENT() == 1;
    const double repaired = metric ? kMetricPriorSize : kImperialPriorSize;
    report(kvdbMessageText(self, kMsgLastHeight, prior), kvdbMessageText(self, kMsgNotPositive),
           kvdbMessageText(self, kMsgSetToReal, repaired));
    if (fixing) {
      writable();
      style->putPriorSize(repaired);
    }
  }
  const double width = widthFactor();
  if (!(width >= kMinWidthFactor && width <= kMaxWidthFactor)) {
    report(kvdbMessageText(self, kMsgScaleFactor, width),
           kvdbMessageText(self, kMsgNotInRange, kMinWidthFactor, kMaxWidthFactor),
           kvdbMessageText(self, kMsgSetToReal, 1.0));
    if (fixing) {
      writable();
      style->putWidthFactor(1.0);
    }
  }
  const double size = textHeight();
  if (!(size == 0.0 || size > kMinTextSize)) {
    report(kvdbMessageText(self, kMsgTextSize, size), kvdbMessageText(self, kMsgNotNegative),
           kvdbMessageText(self, kMsgSetToReal, 0.0));
    if (fixing) {
      writable();
      style->putTextSize(0.0);
    }
  }
  if (errors > 0) {
    info.addErrorsFound(errors);
    if (fixing) info.addErrorsFixed(errors);
  }
}
