#include "ExHostAppServices.h"

#include <limits>

#include "KvPwdCacheImpl.h"
#include "KvRxDynamicLinker.h"

ExHostAppServices::ExHostAppServices() = default;

ExHostAppServices::~ExHostAppServices() = default;

KvDbHostAppProgressMeter* ExHostAppServices::progressMeter() { return this; }

KvSmartPtr<KvPwdCache> ExHostAppServices::passwordCache() {
  KvMutexGuard hold(passwordCacheLock_);
  if (!passwordCache_) passwordCache_ = KvRxObjectImpl<KvPwdCacheImpl>::createObject();
  return passwordCache_;
}

// --- progress meter --------------------------------------------------------------------------

void ExHostAppServices::start(const KvString& displayString) {
  if (!meterQuiet_)
    kvrxPrintConsole(u"%ls------- Started %ls\n", meterPrefix_.c_str(), displayString.c_str());
}

void ExHostAppServices::stop() {
  if (!meterQuiet_) kvrxPrintConsole(u"%ls------- Stopped\n", meterPrefix_.c_str());
}

void ExHostAppServices::setLimit(int32_t max) {
  meterLimit_ = max;
  meterCount_ = 0;
  meterLastReportCount_ = 0;
  if (!meterQuiet_) kvrxPrintConsole(u"%lsMeter Limit: %d\n", meterPrefix_.c_str(), max);
}

void ExHostAppServices::meterProgress() {
  if (meterCount_ < std::numeric_limits<int32_t>::max()) ++meterCount_;
  if (meterLimit_ == 0) return;
  const double percent = double(meterCount_) / double(meterLimit_) * 100.0;
  const double reported = double(meterLastReportCount_) / double(meterLimit_) * 100.0;
  if (percent - reported > 0.7) {
    if (!meterQuiet_) kvrxPrintConsole(u"%lsProgress: %2.2lf%%\n", meterPrefix_.c_str(), percent);
    meterLastReportCount_ = meterCount_;
  }
}
