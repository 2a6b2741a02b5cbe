#include "KvUCSInfo.h"

#include <cmath>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbHostAppServices.h"
#include "KvDbMessageText.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvGeTolerance.h"

namespace {

constexpr double kTolerance = 1e-10;
constexpr int32_t kMsgXAxisNotUnit = 650;
constexpr int32_t kMsgYAxisNotUnit = 651;
constexpr int32_t kMsgNotPerpendicular = 652;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgRepaired = 567;
constexpr int32_t kMsgNormalized = 768;

}  // namespace

bool KvUCSInfo::checkAxes(KvAuditInfo* audit, const KvDbObject* object) {
  const bool fixing = !audit || audit->isFixing();
  bool xNotUnit = false;
  bool yNotUnit = false;
  const double lx = ucsXAxis.length();
  const double ly = ucsYAxis.length();
  if (std::fabs(lx) > kTolerance && std::fabs(ly) > kTolerance) {
    if (std::fabs(lx - 1.0) > kTolerance) {
      xNotUnit = true;
      if (fixing) ucsXAxis = ucsXAxis * (1.0 / lx);
    }
    if (std::fabs(ly - 1.0) > kTolerance) {
      yNotUnit = true;
      if (fixing) ucsYAxis = ucsYAxis * (1.0 / ly);
    }
  } else {
    xNotUnit = yNotUnit = true;
    if (fixing) {
      ucsXAxis = KvGeVector3d(1.0, 0.0, 0.0);
      ucsYAxis = KvGeVector3d(0.0, 1.0, 0.0);
    }
  }
  KvGe::ErrorCondition status = KvGe::kOk;
  const KvGeTolerance tolerance{kTolerance, kTolerance};
  const bool notPerpendicular = !ucsXAxis.perpendicularWithin(ucsYAxis, tolerance, status);
  if (notPerpendicular && fixing) {
    KvGeVector3d y = ucsXAxis.cross(ucsYAxis).cross(ucsXAxis);
    const double length = y.length();
    ucsYAxis = length > kTolerance ? y * (1.0 / length) : ucsXAxis.anyPerpendicular();
  }
  if (!xNotUnit && !yNotUnit && !notPerpendicular) return true;
  if (!object) return false;
  struct Problem {
    bool found;
    int32_t message;
    int32_t action;
  };
  const Problem problems[] = {
      {xNotUnit, kMsgXAxisNotUnit, kMsgNormalized},
      {yNotUnit, kMsgYAxisNotUnit, kMsgNormalized},
      {notPerpendicular, kMsgNotPerpendicular, kMsgRepaired},
  };
  KvDbDatabase* database = KvDbObjectImpl::of(object)->database_;
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  for (const Problem& p : problems) {
    if (!p.found) continue;
    if (audit) {
      audit->printError(object, kvdbMessageText(object, p.message),
                        kvdbMessageText(object, kMsgInvalid), kvdbMessageText(object, p.action));
      audit->addErrorsFound(1);
      if (fixing) audit->addErrorsFixed(1);
    } else if (host) {
      host->reportWarningText(kvdbObjectDescription(object) + u": " +
                              kvdbMessageText(object, p.message));
    }
  }
  return false;
}
