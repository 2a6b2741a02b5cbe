#include "KvDbRevolveSettings.h"

#include <new>

KvDbRevolveSettings::KvDbRevolveSettings() : block_(new (std::nothrow) KvDbRevolveOptions()) {}

KvDbRevolveSettings::KvDbRevolveSettings(const KvDbRevolveSettings& other)
    : block_(other.block_ ? new (std::nothrow) KvDbRevolveOptions(*other.block_)
                          : new (std::nothrow) KvDbRevolveOptions()) {}

KvDbRevolveSettings& KvDbRevolveSettings::operator=(const KvDbRevolveSettings& other) {
  if (block_ && other.block_) *block_ = *other.block_;
  return *this;
}

KvDbRevolveSettings::~KvDbRevolveSettings() = default;

KvDbRevolveOptions KvDbRevolveSettings::options() const {
  return block_ ? *block_ : KvDbRevolveOptions();
}

void KvDbRevolveSettings::setOptions(const KvDbRevolveOptions& options) {
  if (block_) *block_ = options;
}

double KvDbRevolveSettings::draftAngle() const {
  return block_ ? block_->draftAngle : KvDbRevolveOptions().draftAngle;
}

void KvDbRevolveSettings::setDraftAngle(double angle) {
  if (block_) block_->draftAngle = angle;
}

double KvDbRevolveSettings::twistAngle() const {
  return block_ ? block_->twistAngle : KvDbRevolveOptions().twistAngle;
}

void KvDbRevolveSettings::setTwistAngle(double angle) {
  if (block_) block_->twistAngle = angle;
}

bool KvDbRevolveSettings::closeToAxis() const {
  return block_ ? block_->closeToAxis : KvDbRevolveOptions().closeToAxis;
}

void KvDbRevolveSettings::setCloseToAxis(bool on) {
  if (block_) block_->closeToAxis = on;
}
