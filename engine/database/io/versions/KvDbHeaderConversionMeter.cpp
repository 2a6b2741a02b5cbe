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
      nextCheck_ = nextCheckAfter();
      hostMeter_->setLimit(totalSteps_);
      hostMeter_->start(kvdbDatabaseMessageText(database_, kConversionMessage));
    }
  }
  running_ = true;
}

// Every object converted passes here, while the bar moves at most a hundred times: a step that
// neither shows a bar step nor ends a phase only counts.
void KvDbConversionMeter::meterProgress() {
  if (!hostMeter_) return;
  ++counted_;
  if (counted_ < nextCheck_) return;
  if (phaseTarget_ != phaseStart_) {
    const double due = dueAt(counted_);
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
  nextCheck_ = nextCheckAfter();
}

double KvDbConversionMeter::dueAt(int32_t count) const {
  return std::floor(double(count - phaseStart_) * double(phaseShare_) /
                    double(phaseTarget_ - phaseStart_));
}

// The first count after this one at which the bar shows a step or the phase ends. The estimate
// in whole numbers is then moved to where the rounded real form itself first passes the steps
// shown, which only grows with the count, so no step is shown earlier or later than before.
int32_t KvDbConversionMeter::nextCheckAfter() const {
  const int32_t first = counted_ + 1;
  if (phaseTarget_ <= first || phaseTarget_ == phaseStart_ || shown_ >= phaseShare_)
    return phaseTarget_;
  const int64_t span = int64_t(phaseTarget_) - phaseStart_;
  int64_t estimate = phaseStart_ + (int64_t(shown_ + 1) * span + phaseShare_ - 1) / phaseShare_;
  if (estimate < first) estimate = first;
  if (estimate > phaseTarget_) estimate = phaseTarget_;
  int32_t at = int32_t(estimate);
  while (at > first && dueAt(at - 1) > double(shown_))
    --at;
  while (at < phaseTarget_ && !(dueAt(at) > double(shown_)))
    ++at;
  return at;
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
