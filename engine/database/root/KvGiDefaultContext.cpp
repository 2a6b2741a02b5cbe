#include "KvGiDefaultContext.h"

#include <algorithm>
#include <cmath>

#include "KvFallbackFont.h"
#include "KvGePoint3d.h"
#include "KvGiTextMeasurer.h"
#include "KvGiTextStyle.h"
#include "KvShxFont.h"
#include "KvTextIterator.h"
#include "KvTrueTypeFontWin.h"

KV_RX_DEFINE_MEMBERS(KvGiDefaultContext, KvGiContext, nullptr)

namespace {

constexpr double kHeightTolerance = 1e-10;
// Options of the text drawing: the text is raw.
constexpr uint32_t kRawText = 0x4;
// Oblique angles up to 85 degrees from upright either way are drawn slanted.
constexpr double kSteepestOblique = 1.4835298641951802;
constexpr double kTwoPi = 6.283185307179586;

double heightOf(const KvFont& font) {
  const double above = font.above();
  return std::fabs(above) <= kHeightTolerance ? 1.0 : above;
}

// A box that grows by points; empty until the first.
struct Box {
  void add(double x, double y) {
    if (empty) {
      lo = hi = KvGePoint2d(x, y);
      empty = false;
      return;
    }
    lo = KvGePoint2d(std::min(lo.x, x), std::min(lo.y, y));
    hi = KvGePoint2d(std::max(hi.x, x), std::max(hi.y, y));
  }
  bool empty = true;
  KvGePoint2d lo;
  KvGePoint2d hi;
};

// The shear of an oblique angle: slants steeper than 85 degrees are drawn upright.
double kvdbObliqueShear(double angle) {
  if (angle == 0.0) return 0.0;
  if (angle <= kSteepestOblique || kTwoPi - angle <= kSteepestOblique) return std::tan(angle);
  return 0.0;
}

}  // namespace

bool kvdbMeasureTextWithFonts(const KvGiTextStyle& given, const KvChar* text, int32_t length,
                              uint32_t flags, KvGePoint3d& minCorner, KvGePoint3d& maxCorner,
                              KvGePoint3d* endPosition) {
  minCorner = maxCorner = KvGePoint3d();
  if (endPosition) *endPosition = KvGePoint3d();
  KvGiTextStyle style = given;
  if (!style.fontsLoaded()) style.loadFonts(nullptr);
  const KvSmartPtr<KvFont> font = style.font();
  if (!font) return false;
  if (!text || length == 0) return true;
  const KvSmartPtr<KvFont> bigFont = style.bigFont();
  const double mainHeight = heightOf(*font);
  const double bigHeight = bigFont ? heightOf(*bigFont) : mainHeight;
  const double size = style.textHeight();
  const double width = size * style.widthFactor();
  const double shear = kvdbObliqueShear(style.slantAngle());

  KvCharacterParams params;
  if (style.isVertical()) params.flags |= KvCharacterParams::kVertical;
  params.spacingFactor = style.trackingFactor();
  KvShxTextState mainState, bigState;
  KvTextIterator iterator(text, length, (flags & kRawText) != 0, KvCodePage(style.codePage),
                          font.get(), bigFont.get());
  // The pen in text units (font units over the font's height).
  double penX = 0.0, penY = 0.0;
  Box box;
  const auto addUnits = [&](double x, double y) { box.add((x + y * shear) * width, y * size); };
  bool decorated = false;
  for (KvChar code = iterator.nextChar(); code != 0 || iterator.properties().marker;
       code = iterator.nextChar()) {
    if (code == 0) continue;
    const KvTextCharProperties& props = iterator.properties();
    const bool fromBig = props.fromBigFont && bigFont;
    KvFont& used = fromBig ? *bigFont : *font;
    const double h = fromBig ? bigHeight : mainHeight;
    if (iterator.endReached()) params.flags |= KvCharacterParams::kLastCharacter;
    KvGePoint2d advance;
    if (KvShxFont* shx = dynamic_cast<KvShxFont*>(&used)) {
      const KvShxGlyphPtr glyph =
          shx->glyphFor(code, params, true, fromBig ? &bigState : &mainState);
      if (glyph) {
        advance = glyph->advance;
        if (!(glyph->extentsMin.x == glyph->extentsMax.x &&
              glyph->extentsMin.y == glyph->extentsMax.y)) {
          for (const double gx : {glyph->extentsMin.x, glyph->extentsMax.x})
            for (const double gy : {glyph->extentsMin.y, glyph->extentsMax.y})
              addUnits(penX + gx / h, penY + gy / h);
        }
        advance.x *= params.spacingFactor;
      }
    } else if (KvTrueTypeFontWin* ttf = dynamic_cast<KvTrueTypeFontWin*>(&used)) {
      KvGePoint2d low, high;
      if (ttf->glyphBox(code, low, high, advance)) {
        if (!(low.x == high.x && low.y == high.y))
          for (const double gx : {low.x, high.x})
            for (const double gy : {low.y, high.y})
              addUnits(penX + gx / h, penY + gy / h);
        if (std::fabs(advance.x) > 1e-10)
          advance.x += (params.spacingFactor - 1.0) * ttf->averageWidth();
      }
    } else {
      used.drawCharacterInDraw(code, advance, nullptr, params);
    }
    const bool under = props.underline || style.isUnderlined();
    const bool over = props.overline || style.isOverlined();
    if (under || over) {
      decorated = true;
      const double x1 = penX + advance.x / h;
      if (under)
        addUnits(penX, penY + used.underlinePosition(h) / h),
            addUnits(x1, penY + used.underlinePosition(h) / h);
      if (over)
        addUnits(penX, penY + used.overlinePosition(h) / h),
            addUnits(x1, penY + used.overlinePosition(h) / h);
    }
    penX += advance.x / h;
    penY += advance.y / h;
    params.flags &= uint16_t(~KvCharacterParams::kLastCharacter);
  }
  (void)decorated;
  if (!box.empty) {
    minCorner = KvGePoint3d(box.lo.x, box.lo.y, 0.0);
    maxCorner = KvGePoint3d(box.hi.x, box.hi.y, 0.0);
  }
  if (endPosition) *endPosition = KvGePoint3d((penX + penY * shear) * width, penY * size, 0.0);
  return true;
}

void KvGiDefaultContext::defaultTextStyle(KvGiTextStyle& style) const {
  style.configure(KvString(u"simplex.shx"), KvString(), 1.0, 1.0, 0.0, 0.0, false, false, false,
                  false, false);
}

void KvGiDefaultContext::textBox(const KvGiTextStyle& style, const KvChar* characters,
                                 int32_t length, uint32_t flags, KvGePoint3d& minCorner,
                                 KvGePoint3d& maxCorner, KvGePoint3d* endPosition) {
  if (!kvdbMeasureTextWithFonts(style, characters, length, flags, minCorner, maxCorner,
                                endPosition) &&
      characters && length != 0)
    KvFallbackFont::textBox(style, characters, length < 0 ? 0 : length, minCorner, maxCorner,
                            endPosition);
}

void KvGiDefaultContext::shapeExtentsBox(const KvGiTextStyle& style, int32_t shapeNumber,
                                         KvGePoint3d& minCorner, KvGePoint3d& maxCorner) {
  KvGiTextStyle plain = style;
  plain.assignMirroredX(false);
  plain.assignMirroredY(false);
  const KvChar code[2] = {KvChar(shapeNumber), 0};
  kvdbMeasureTextWithFonts(plain, code, 1, kRawText, minCorner, maxCorner, nullptr);
  if (minCorner.x > maxCorner.x || minCorner.y > maxCorner.y) minCorner = maxCorner = KvGePoint3d();
}

namespace {

class FontTextMeasurer : public KvGiTextMeasurer {
 public:
  void textBox(const KvGiTextStyle& style, const KvChar* text, int32_t length, uint32_t flags,
               KvGePoint3d& minCorner, KvGePoint3d& maxCorner,
               KvGePoint3d* endPosition) const override {
    if (!kvdbMeasureTextWithFonts(style, text, length, flags, minCorner, maxCorner, endPosition) &&
        text && length != 0)
      KvFallbackFont::textBox(style, text, length < 0 ? 0 : length, minCorner, maxCorner,
                              endPosition);
  }
};

KvStaticRxObject<FontTextMeasurer> gFontTextMeasurer;

}  // namespace

void kvdbProvideFontTextMeasurer() { kvgiProvideTextMeasurer(&gFontTextMeasurer); }
