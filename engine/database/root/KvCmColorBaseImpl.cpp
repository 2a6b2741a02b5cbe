#include "KvCmColorBaseImpl.h"

#include "KvError.h"
#include "KvRaise.h"

namespace {

int32_t indexOf(const KvCmEntityColor& color) { return int32_t(color.color() & 0xFFFF); }

}  // namespace

KvCmColorBaseImpl::KvCmColorBaseImpl() { color_.assignRgb(0, 0, 0); }

bool KvCmColorBaseImpl::followsLayer() const {
  return color_.isByLayer() || (color_.isByACI() && indexOf(color_) == 256);
}

bool KvCmColorBaseImpl::followsBlock() const {
  return color_.isByBlock() || (color_.isByACI() && indexOf(color_) == 0);
}

bool KvCmColorBaseImpl::isForegroundColor() const {
  return methodCode() == KvCmEntityColor::kForeground || (color_.isByACI() && indexOf(color_) == 7);
}

bool KvCmColorBaseImpl::isLayerFrozenColor() const {
  return methodCode() == KvCmEntityColor::kLayerFrozen;
}

bool KvCmColorBaseImpl::isNone() const {
  return methodCode() == KvCmEntityColor::kNone || (color_.isByACI() && indexOf(color_) == 257);
}

void KvCmColorBaseImpl::assignRgb(uint8_t red, uint8_t green, uint8_t blue) {
  color_.assignRgb(red, green, blue);
}

void KvCmColorBaseImpl::assignRed(uint8_t red) {
  if (!isRgb()) kvThrowError(eNotApplicable);
  color_.assignRgb(red, color_.green(), color_.blue());
}

void KvCmColorBaseImpl::assignGreen(uint8_t green) {
  if (!isRgb()) kvThrowError(eNotApplicable);
  color_.assignRgb(color_.red(), green, color_.blue());
}

void KvCmColorBaseImpl::assignBlue(uint8_t blue) {
  if (!isRgb()) kvThrowError(eNotApplicable);
  color_.assignRgb(color_.red(), color_.green(), blue);
}

uint8_t KvCmColorBaseImpl::redValue() const { return isRgb() ? color_.red() : 0; }
uint8_t KvCmColorBaseImpl::greenValue() const { return isRgb() ? color_.green() : 0; }
uint8_t KvCmColorBaseImpl::blueValue() const { return isRgb() ? color_.blue() : 0; }

bool KvCmColorBaseImpl::assignNames(const KvString& colorName, const KvString& bookName) {
  colorName_ = colorName;
  bookName_ = bookName;
  return true;
}

KvString KvCmColorBaseImpl::displayText() const {
  if (!colorName_.isEmpty()) return colorName_;
  KvString out;
  switch (methodCode()) {
    case KvCmEntityColor::kByLayer:
      return KvString(u"ByLayer");
    case KvCmEntityColor::kByBlock:
      return KvString(u"ByBlock");
    case KvCmEntityColor::kByColor:
      return out.setFormatted(u"%d,%d,%d", int(color_.red()), int(color_.green()),
                              int(color_.blue()));
    case KvCmEntityColor::kNone:
      return KvString(u"None");
    default:
      return KvString(u"Invalid");
  }
}
