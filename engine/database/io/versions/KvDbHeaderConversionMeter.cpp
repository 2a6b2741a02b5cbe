#include <cmath>

#include "KvDbDatabase.h"
#include "KvDbHeaderConversion.h"
#include "KvDbHostAppServices.h"
#include "KvDbMessageText.h"

namespace {

// "Database conversion : " in the host's message table.
constexpr int32_t kConversionMessage = 877;

// Each later phase takes this part of the steps left.
constexpr double kPhasePart = 0.66;

}  // namespace

void KvDbConversionMeter::start(const KvString&) {
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  if (host) {
    if (KvDbHostAppProgressMeter* meter = host->progressMeter()) {
      hostMeter_ = meter;
      phaseShare_ = firstShare_;
      remaining_ = totalSteps_ - firstShare_;
      shown_ = 0;
      counted_ = 0;
      phaseStart_ = 0;
      phaseTarget_ = database_->handleTreeCount();
      hostMeter_->setLimit(totalSteps_);
      hostMeter_->start(kvdbDatabaseMessageText(database_, kConversionMessage));
    }
  }
  running_ = true;
}

void KvDbConversionMeter::meterProgress() {
  if (!hostMeter_) return;
  ++counted_;
  if (phaseTarget_ != phaseStart_) {
    const double due = std::floor(double(counted_ - phaseStart_) * double(phaseShare_) /
                                  double(phaseTarget_ - phaseStart_));
    while (due > double(shown_)) {
      hostMeter_->meterProgress();
      ++shown_;
    }
  }
  if (counted_ >= phaseTarget_) {
    phaseShare_ = int32_t(double(remaining_) * kPhasePart);
    remaining_ -= phaseShare_;
    phaseStart_ = counted_;
    const int32_t now = database_ ? database_->handleTreeCount() : 0;
    phaseTarget_ = now > counted_ ? now : counted_ + 1;
    shown_ = 0;
  }
}

void KvDbConversionMeter::stop() {
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  if (host && hostMeter_) {
    KvDbHostAppProgressMeter* meter = hostMeter_;
    hostMeter_ = nullptr;
    meter->stop();
    host->releaseProgressMeter(meter);
  }
  running_ = false;
}
