#include "KvDbValidateNormal.h"

#include <cmath>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"
#include "KvError.h"

namespace {

constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetToZAxis = 558;
constexpr int32_t kMsgNormalDirection = 755;
constexpr int32_t kMsgNormalized = 768;

void report(const KvGeVector3d& read, bool zeroLength, KvDbAuditInfo* audit, KvDbObjectId holder) {
  if (holder.isNull()) return;
  KvDbDatabase* database = holder.database();
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  if (!host) return;
  const KvString name = host->formatMessageText(kMsgNormalDirection, read.x, read.y, read.z);
  KvDbObjectPtr object;
  const bool opened = holder.openCore(object, KvDb::openForReading, true) == eOk;
  if (audit) {
    audit->printError(opened ? object.get() : nullptr, name, host->messageText(kMsgInvalid),
                      host->messageText(zeroLength ? kMsgSetToZAxis : kMsgNormalized));
    audit->addErrorsFound(1);
    if (audit->isFixing()) audit->addErrorsFixed(1);
  } else {
    const KvString description = opened ? kvdbObjectDescription(object.get()) : KvString();
    host->reportWarningText(description + KvString(u":\n") + name);
  }
}

}  // namespace

KvGeVector3d kvdbValidateNormal(const KvGeVector3d& normal, KvDbAuditInfo* audit,
                                KvDbObjectId holder) {
  // Scaling by the largest component first keeps the squared length from overflowing.
  double c[3] = {normal.x, normal.y, normal.z};
  double scale = 1.0;
  bool finite = true;
  for (double& v : c)
    finite = finite && std::isfinite(v);
  if (finite) {
    for (int i = 0; i < 3; ++i) {
      const double m = std::fabs(c[i]);
      if (m > 1.0) {
        for (double& v : c)
          v /= m;
        scale *= m;
      }
    }
    const double squared = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
    if (scale - 1.0 <= 1e-8 && std::fabs(squared - 1.0) <= 2e-8)
      return KvGeVector3d(c[0], c[1], c[2]);
  }
  // A non-finite component makes the direction meaningless: it counts as zero length.
  const double length = finite ? std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) * scale : 0.0;
  const bool zeroLength = !(length >= 2e-8);
  const KvGeVector3d result =
      zeroLength ? KvGeVector3d(0, 0, 1)
                 : KvGeVector3d(normal.x / length, normal.y / length, normal.z / length);
  report(normal, zeroLength, audit, holder);
  return result;
}
