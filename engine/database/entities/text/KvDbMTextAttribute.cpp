// The multiline form of attributes and attribute definitions: the held multiline text is derived
// from the entity's single-line data (placement, style, width factor) and its contents from the
// text string; this file keeps the two in step and converts between the forms.
#include <cmath>
#include <numbers>

#include "KvDbAttribute.h"
#include "KvDbDatabase.h"
#include "KvDbMText.h"
#include "KvDbMTextAttributeCodes.h"
#include "KvDbMTextImpl.h"
#include "KvDbTextImpl.h"
#include "KvGeMatrix3d.h"

bool KvDbAttributeImpl::isAttributeEntity(const KvDbText& self) {
  return self.isKindOf(KvDbAttribute::staticClass());
}

KvDbAttributeImpl::~KvDbAttributeImpl() {
  if (multilineText_) KvDbMTextImpl::of(multilineText_.get())->database_ = nullptr;
}

KvString KvDbAttributeImpl::copyTextString() const {
  if (!multilineText_) return text_;
  return kvdbMTextCodesToPercentCodes(KvDbMTextImpl::of(multilineText_.get())->data_.contents,
                                      true, false);
}

void KvDbAttributeImpl::afterTextStringPut() {
  if (multilineText_) multilineText_->putContents(kvdbPercentCodesToMTextCodes(text_, false));
}

void KvDbAttributeImpl::putMText(const KvSmartPtr<KvDbMText>& mtext) {
  if (mtext) text_ = KvDbMTextImpl::of(mtext.get())->data_.contents;
  if (mtext.get() == multilineText_.get()) return;
  multilineText_ = mtext;
  if (multilineText_) KvDbMTextImpl::of(multilineText_.get())->heldByAttribute_ = 1;
}

KvGeVector3d KvDbAttributeImpl::upDirection() const {
  KvGeVector3d up(-std::sin(rotation_), std::cos(rotation_), 0.0);
  return up.applyMatrix(KvGeMatrix3d::ocsToWcsMatrix(normal_));
}

void KvDbAttributeImpl::syncMText(KvDbText& self) {
  if (!multilineText_) {
    multilineText_ = KvDbMText::createInstance();
    // The single-line codes are translated, so that the text string reads back as it was; a
    // definition without default value shows its tag.
    const KvString& from = isAttributeEntity(self) || !text_.isEmpty() ? text_ : tag_;
    multilineText_->putContents(kvdbPercentCodesToMTextCodes(from, false));
  }
  KvDbMText* mtext = multilineText_.get();
  KvDbMTextImpl* m = KvDbMTextImpl::of(mtext);
  m->heldByAttribute_ = 1;
  if (!m->database_) m->database_ = database_;
  m->copyCommonProperties(*this);
  // The entity's own values are its default representation's and go to the held text's own
  // fields: put through the current scale's representation they would overwrite it. The scale
  // contexts copied at the end bring the representations back.
  clearHeldScaleContexts();

  KvString contents = m->data_.contents;
  if (kvdbApplyWidthFactorCode(contents, widthFactor_)) mtext->putContents(contents);

  KvGeVector3d normal = normal_;
  double rotation = rotation_;
  if (generation_ & KvDbTextGeneration::kMirroredInX) {
    normal = -normal_;
    // The reversed reading direction, seen from the other side of the plane.
    KvGeVector3d v(std::cos(rotation_), std::sin(rotation_), 0.0);
    v = -v.applyMatrix(KvGeMatrix3d::ocsToWcsMatrix(normal_));
    v.applyMatrix(KvGeMatrix3d::wcsToOcsMatrix(normal));
    rotation = std::atan2(v.y, v.x);
    if (rotation < 0.0) rotation += 2.0 * std::numbers::pi;
  }
  const KvGePoint3d location = horizontalMode_ == 0 && verticalMode_ == 0
                                   ? toWorld(ocsPosition()) + upDirection() * height_
                                   : toWorld(ocsAlignment());
  mtext->putLocation(location);
  mtext->putNormal(normal);
  mtext->putRotation(rotation);
  if (height_ > 0.0) mtext->putTextHeight(height_);
  const KvDbObjectId style = database_ ? effectiveStyle(true) : textStyleId_;
  if (!style.isNull()) mtext->putTextStyle(style);
  // The location is the attachment point itself, so the attachment changes without moving it.
  m->data_.attachment =
      uint8_t(kvdbAttachmentFromTextModes(horizontalMode_, verticalMode_));
  // The held text shows the entity's field, and draws per scale as the entity does. No context
  // data is applied to it here: it holds every scale's representation and its accessors,
  // drawing and layout pick the current one.
  copyFieldToHeldText(self);
  copyScaleContextsToMText(self);
}

void KvDbAttributeImpl::convertIntoMText(bool toMultiline, KvDbText& self) {
  if (toMultiline) {
    if (multilineText_) return;
    if (horizontalMode_ >= 3) horizontalMode_ = 0;
    if (verticalMode_ == 0) {
      verticalMode_ = 3;
      const KvGePoint3d from = horizontalMode_ == 1 || horizontalMode_ == 2
                                   ? toWorld(ocsAlignment())
                                   : toWorld(ocsPosition());
      const KvGePoint3d p = toOcs(from + upDirection() * height_);
      alignment_ = KvGePoint2d(p.x, p.y);
    }
    syncMText(self);
    return;
  }
  if (!multilineText_) return;
  text_ = kvdbMTextAttributeSingleLine(KvDbMTextImpl::of(multilineText_.get())->data_.contents);
  multilineText_ = nullptr;
}

void KvDbAttributeImpl::beforeClose(KvDbText& self) {
  if (!self.isChanged() || self.isBeingUndone() || self.isMarkedErased()) return;
  if (!database_ || database_->isLoading()) return;
  convertedFromRecord_ = 0;
  if (!multilineText_) return;
  KvDbMTextImpl::of(multilineText_.get())->legacyContents_ = KvString();
  syncMText(self);
}
