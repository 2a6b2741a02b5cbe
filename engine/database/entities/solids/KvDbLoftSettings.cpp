#include "KvDbLoftSettings.h"

#include <new>

KvDbLoftSettings::KvDbLoftSettings() : block_(new (std::nothrow) KvDbLoftOptions()) {}

KvDbLoftSettings::KvDbLoftSettings(const KvDbLoftSettings& other)
    : block_(other.block_ ? new (std::nothrow) KvDbLoftOptions(*other.block_)
                          : new (std::nothrow) KvDbLoftOptions()) {}

KvDbLoftSettings& KvDbLoftSettings::operator=(const KvDbLoftSettings& other) {
  if (block_ && other.block_) *block_ = *other.block_;
  return *this;
}

KvDbLoftSettings::~KvDbLoftSettings() = default;

KvDbLoftOptions KvDbLoftSettings::options() const { return block_ ? *block_ : KvDbLoftOptions(); }

void KvDbLoftSettings::setOptions(const KvDbLoftOptions& options) {
  if (block_) *block_ = options;
}

int32_t KvDbLoftSettings::normalKind() const {
  return block_ ? block_->normalKind : KvDbLoftOptions().normalKind;
}

void KvDbLoftSettings::setNormalKind(int32_t kind) {
  if (block_) block_->normalKind = kind;
}

double KvDbLoftSettings::startDraftAngle() const {
  return block_ ? block_->startDraftAngle : KvDbLoftOptions().startDraftAngle;
}

void KvDbLoftSettings::setStartDraftAngle(double angle) {
  if (block_) block_->startDraftAngle = angle;
}

double KvDbLoftSettings::endDraftAngle() const {
  return block_ ? block_->endDraftAngle : KvDbLoftOptions().endDraftAngle;
}

void KvDbLoftSettings::setEndDraftAngle(double angle) {
  if (block_) block_->endDraftAngle = angle;
}

double KvDbLoftSettings::startDraftMagnitude() const {
  return block_ ? block_->startDraftMagnitude : KvDbLoftOptions().startDraftMagnitude;
}

void KvDbLoftSettings::setStartDraftMagnitude(double magnitude) {
  if (block_) block_->startDraftMagnitude = magnitude;
}

double KvDbLoftSettings::endDraftMagnitude() const {
  return block_ ? block_->endDraftMagnitude : KvDbLoftOptions().endDraftMagnitude;
}

void KvDbLoftSettings::setEndDraftMagnitude(double magnitude) {
  if (block_) block_->endDraftMagnitude = magnitude;
}

bool KvDbLoftSettings::arcLengthParam() const {
  return block_ ? block_->arcLengthParam : KvDbLoftOptions().arcLengthParam;
}

void KvDbLoftSettings::setArcLengthParam(bool on) {
  if (block_) block_->arcLengthParam = on;
}

bool KvDbLoftSettings::noTwist() const {
  return block_ ? block_->noTwist : KvDbLoftOptions().noTwist;
}

void KvDbLoftSettings::setNoTwist(bool on) {
  if (block_) block_->noTwist = on;
}

bool KvDbLoftSettings::alignDirection() const {
  return block_ ? block_->alignDirection : KvDbLoftOptions().alignDirection;
}

void KvDbLoftSettings::setAlignDirection(bool on) {
  if (block_) block_->alignDirection = on;
}

bool KvDbLoftSettings::simplify() const {
  return block_ ? block_->simplify : KvDbLoftOptions().simplify;
}

void KvDbLoftSettings::setSimplify(bool on) {
  if (block_) block_->simplify = on;
}

bool KvDbLoftSettings::closed() const { return block_ ? block_->closed : KvDbLoftOptions().closed; }

void KvDbLoftSettings::setClosed(bool on) {
  if (block_) block_->closed = on;
}

bool KvDbLoftSettings::ruled() const { return block_ ? block_->ruled : KvDbLoftOptions().ruled; }

void KvDbLoftSettings::setRuled(bool on) {
  if (block_) block_->ruled = on;
}

bool KvDbLoftSettings::virtualGuide() const {
  return block_ ? block_->virtualGuide : KvDbLoftOptions().virtualGuide;
}

void KvDbLoftSettings::setVirtualGuide(bool on) {
  if (block_) block_->virtualGuide = on;
}
