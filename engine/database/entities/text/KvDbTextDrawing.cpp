// Single-line text (and attributes and definitions through it) drawn through the graphics
// interface: the string, or the value text of its field with grey boxes behind the field's
// pieces, in the style its own values give.
#include <algorithm>
#include <cmath>
#include <string>

#include "KvDbDatabase.h"
#include "KvDbField.h"
#include "KvDbHostAppServices.h"
#include "KvDbMTextImpl.h"
#include "KvDbText.h"
#include "KvDbTextImpl.h"
#include "KvDbTextObjectContextData.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbRawHeader.h"
#include "KvDbViewportAnnotationContext.h"
#include "KvCodePageTable.h"
#include "KvError.h"
#include "KvFallbackFont.h"
#include "KvFont.h"
#include "KvFontDescriptor.h"
#include "KvGeMatrix3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiTextStyle.h"
#include "KvGiViewport.h"
#include "KvMTextIterator.h"
#include "KvRuntimeInterfaces.h"
#include "KvTextFieldBackground.h"

namespace {

constexpr int32_t kExtentsKind = 7;
constexpr int32_t kExplodeKind = 5;
constexpr double kZero = 1e-10;
// Beyond this slant from upright (85 degrees either way) a field box is not sheared.
constexpr double kMaxSlant = 1.4835298641951802;
constexpr double kTwoPi = 6.283185307179586;

bool isWorldZ(const KvGeVector3d& n) {
  return std::fabs(n.x) <= kZero && std::fabs(n.y) <= kZero && std::fabs(n.z - 1.0) <= kZero;
}

KvGeVector3d turned(const KvGeVector3d& v, double angle) {
  return KvGeVector3d(v.x * std::cos(angle) - v.y * std::sin(angle),
                      v.x * std::sin(angle) + v.y * std::cos(angle), v.z);
}

KvString withoutFieldMarkers(const KvString& code) {
  std::u16string out(code.view());
  for (const char16_t* marker : {u"%<", u">%"})
    for (size_t at = out.find(marker); at != std::u16string::npos; at = out.find(marker, at))
      out.erase(at, 2);
  return KvString(out);
}

// Without font services the style keeps its defaults and the fallback font measures: a
// missing font never fails a drawing, as it never fails an MText's.
bool fillStyleFrom(KvDbObjectId id, KvGiTextStyle& style) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk) return false;
  const auto record = KvDbTextStyleTableRecord::query(object.get());
  if (!record) return false;
  try {
    KvDbTextStyleTableRecord::fillGiTextStyle(record.get(), style);
  } catch (const KvError&) {
    style = KvGiTextStyle();
    return false;
  }
  return true;
}

// The database that owns the drawing's context, else the text's own.
KvDbDatabase* drawingDatabase(const KvGiCommonDraw& draw, const KvDbText& self) {
  const KvGiContext* context = draw.drawContext();
  if (context && context->database()) return context->database();
  return self.owningDatabase();
}

// A TrueType face covers one character set: the text takes the set of its first character
// outside the font's, so that the font loaded has its letters. A font that does not load keeps
// the face named, which draws as a missing font does.
void selectCharsetFor(const KvString& text, KvGiTextStyle& style, KvDbDatabase* database) {
  const KvFont* font = style.font().get();
  if (!font || (font->kindFlags() & KvFontKind::kTrueType) == 0) return;
  KvFontDescriptor descriptor;
  font->fontDescriptor(descriptor);
  for (const KvChar unit : text.view()) {
    const int32_t charset = kvrxCharsetForCharacter(unit);
    if (charset == descriptor.charset()) continue;
    KvString typeface;
    bool bold = false, italic = false;
    int ownCharset = 0, pitch = 0;
    style.typefaceData(typeface, bold, italic, ownCharset, pitch);
    style.assignTypeface(typeface, bold, italic, charset, pitch);
    try {
      style.loadFonts(database);
    } catch (const KvError&) {
    }
    return;
  }
}

}  // namespace

bool KvDbText::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  // Passes that measure or explode draw the text where it stands: the Release 12 explode draws
  // in the world only, and a text that waited for a viewport there would be lost.
  if (worldDraw->regenKind() < kExplodeKind && kvdbIsAnnotativeByContextData(this)) return false;
  textImpl()->refreshForStyleChange(*this);
  textImpl()->drawWithFields(worldDraw->worldGeometry(), *worldDraw, false, *this);
  return true;
}

void KvDbText::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  requireOpenForRead();
  textImpl()->drawWithFields(viewportDraw->viewportGeometry(), *viewportDraw, true, *this);
}

void KvDbTextImpl::drawWithFields(KvGiGeometry& geometry, KvGiCommonDraw& draw, bool viewport,
                                  const KvDbText& self) {
  KvString code;
  KvString text = displayText(self);
  const KvGiContext* context = draw.drawContext();
  KvDbDatabase* database = context ? context->database() : nullptr;
  const KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  // The drawing context's flag 1 asks for the stored strings, as plotting without fields does.
  if (host && self.hasFields() && draw.regenKind() != kExtentsKind &&
      !(context->contextFlags() & 1u) && host->fetchFIELDDISPLAY() != 0) {
    // A field that does not open draws the stored string: drawing never fails for a field.
    KvDbObjectPtr object;
    try {
      object = self.openField(KvString(u"TEXT"), KvDb::openForReading);
    } catch (const KvError&) {
      object = KvDbObjectPtr();
    }
    if (const KvDbFieldPtr field = KvDbField::query(object.get())) {
      code = field->composeFieldCode(KvDbFieldCodeOption::valueText |
                                     KvDbFieldCodeOption::wrapMarkers);
      text = withoutFieldMarkers(code);
      // A field without a value shows dashes, shaded as its value would be.
      if (text.isEmpty()) {
        text = KvString(u"----");
        code = KvString(u"%<----") + KvString(u">%");
      }
    }
  }
  drawText(geometry, draw, text, code, viewport, self);
}

void KvDbTextImpl::drawText(KvGiGeometry& geometry, KvGiCommonDraw& draw, const KvString& text,
                            const KvString& fieldCode, bool viewport, const KvDbText& self) {
  // A vectorizer without bit 0x2 of the traits' capabilities takes no text without letters:
  // nothing for an empty string, only the position for blanks in the world.
  const bool lettersOnly = (draw.traits().capabilityFlags() & 0x2u) == 0;
  if (lettersOnly && text.isEmpty()) return;
  KvDbDatabase* database = drawingDatabase(draw, self);
  KvGiTextStyle style;
  fillStyleFrom(effectiveStyle(false), style);
  // A shape-file entry holds shapes, not letters: the text takes the first text style.
  if (style.isShapeFile() && database) {
    style = KvGiTextStyle();
    fillStyleFrom(KvDbMTextImpl::firstTextStyleOf(database), style);
  }
  selectCharsetFor(text, style, database);
  // Per viewport the representation of the viewport's scale places the text, and its height
  // follows that scale against the default one; a scale the text does not show at draws nothing.
  const KvGiViewportDraw* viewportDraw = viewport ? KvGiViewportDraw::query(&draw).get() : nullptr;
  KvDbObjectContextDataPtr found;
  double factor = 1.0;
  if (viewportDraw && !kvdbAnnotativeViewportSelect(&self, viewportDraw, found, factor)) return;
  const KvDbTextObjectContextDataPtr representation =
      KvDbTextObjectContextData::query(found.get());
  double size = std::fabs(height_) * factor;
  if (size == 0.0 && database) size = database->fetchTEXTSIZE();
  style.assignTextHeight(size);
  style.assignWidthFactor(std::fabs(widthFactor_));
  style.assignSlantAngle(oblique_);
  const bool backwards =
      (generation_ & KvDbTextGeneration::kMirroredInX) != 0 || style.isBackwards();
  style.assignMirroredX(widthFactor_ < -kZero ? !backwards : backwards);
  style.assignMirroredY((generation_ & KvDbTextGeneration::kMirroredInY) != 0 ||
                        style.isUpsideDown());

  const double rotation = representation ? representation->fetchRotation() : rotation_;
  KvGeVector3d direction(1.0, 0.0, 0.0);
  if (std::fabs(rotation) < 1e16)
    direction = KvGeVector3d(std::cos(rotation), std::sin(rotation), 0.0);
  if (!isWorldZ(normal_)) direction.applyMatrix(KvGeMatrix3d::ocsToWcsMatrix(normal_));
  KvGePoint3d ocsAt = ocsPosition();
  KvGePoint3d ocsAligned = ocsAlignment();
  int32_t horizontal = horizontalMode_;
  if (representation) {
    const KvGePoint2d p = representation->fetchPosition();
    const KvGePoint2d a = representation->fetchAlignmentPoint();
    ocsAt = KvGePoint3d(p.x, p.y, elevation_);
    ocsAligned = KvGePoint3d(a.x, a.y, elevation_);
    horizontal = representation->fetchHorizontalMode();
  }
  KvGePoint3d position = toWorld(ocsAt);
  KvGeVector3d normal = normal_;

  if (lettersOnly && text.view().find_first_not_of(u' ') == std::u16string_view::npos) {
    if (!viewport) {
      const KvGePoint3d corners[2] = {position, position};
      static_cast<KvGiWorldGeometry&>(geometry).declareExtents(corners);
    }
    return;
  }

  // Text kept facing the paper stands upright in every viewport: turned back about its
  // alignment point when it is aligned, then laid in the plane the view looks at.
  if (viewportDraw && draw.regenKind() < kExplodeKind && kvdbHasAnnoPaperOrientation(&self)) {
    if (std::fabs(rotation) > kZero && (horizontal != 0 || verticalMode_ != 0)) {
      const KvGeVector3d back = turned(ocsAt - ocsAligned, -rotation);
      position = toWorld(ocsAligned + back);
    }
    normal = KvGeVector3d(0.0, 0.0, 1.0);
    direction = KvGeVector3d(1.0, 0.0, 0.0);
    if (database && !kvdbRawHeader(database).vars.TILEMODE) {
      // Paper x and the line of sight, carried from the eye into the world.
      const KvGeMatrix3d eyeToWorld = viewportDraw->viewportInfo().eyeToWorldTransform();
      direction = KvGeMatrix3d::transformVector(eyeToWorld, direction);
      normal = KvGeMatrix3d::transformVector(eyeToWorld, normal);
      if (direction.length() > kZero) direction = direction * (1.0 / direction.length());
      if (normal.length() > kZero) normal = normal * (1.0 / normal.length());
    }
  }
  if (!fieldCode.isEmpty())
    drawFieldBackgrounds(geometry, draw, fieldCode, style, direction, position, normal, self);
  geometry.emitText(position, normal, direction, text.c_str(), text.length(), false, &style);
}

void KvDbTextImpl::drawFieldBackgrounds(KvGiGeometry& geometry, KvGiCommonDraw& draw,
                                        const KvString& fieldCode, const KvGiTextStyle& style,
                                        const KvGeVector3d& direction,
                                        const KvGePoint3d& position, const KvGeVector3d& normal,
                                        const KvDbText& self) {
  KvDbDatabase* database = drawingDatabase(draw, self);
  KvGiContextForDbDatabase fallback;
  KvGiContext* context = draw.drawContext();
  if (!context) {
    fallback.attachDatabase(database, false);
    context = &fallback;
  }
  // The string is single-line text: read in plain mode, so that a backslash in it is a letter,
  // with the field markers giving the field's pieces. It holds characters already, so no code
  // page of the drawing is needed to read it.
  TextProps base;
  base.style = style;
  TextPropsStack stack(base);
  KvMTextIterator iterator(fieldCode.wideText(), fieldCode.length(), database,
                           style.font().get(), style.bigFont().get(), kvCodePageUndefined);
  iterator.parseFields = 1;
  TextPropsList fragments;
  KvArray<ParagraphProps> paragraphs;
  iterator.parseFragments(fragments, stack, paragraphs, true);

  const KvGeMatrix3d placement =
      kvdbFieldBackgroundPlacement(style, position, direction, normal, true);
  KvGiSubEntityTraits& traits = draw.traits();
  const KvCmEntityColor savedColor = traits.getTrueColor();
  const int32_t savedFill = traits.getFillType();
  KvCmEntityColor grey;
  grey.assignRgb(192, 192, 192);
  traits.assignTrueColor(grey);
  traits.assignFillType(1);
  double pen = 0.0;
  for (const TextProps& f : fragments) {
    if (!f.hasText()) continue;
    KvGePoint3d box[4];
    const double advance = kvdbFieldBackgroundBox(*context, f.style, f.text, f.textLength, box);
    if (f.isFieldText) {
      KvGePoint3d corners[4];
      for (int i = 0; i < 4; ++i)
        corners[i] = placement * KvGePoint3d(box[i].x + pen, box[i].y, 0.0);
      geometry.emitPolygon(4, corners);
    }
    pen += advance;
  }
  traits.assignFillType(savedFill);
  traits.assignTrueColor(savedColor);
}

double kvdbFieldBackgroundBox(KvGiContext& context, const KvGiTextStyle& style,
                              const KvChar* text, int32_t length, KvGePoint3d corners[4]) {
  KvGePoint3d low, high, end;
  kvdbTextBox(context, style, text, length, 4, low, high, &end);
  const double left = std::min(0.0, low.x);
  const double right = end.x;
  double bottom = 0.0, top = style.textHeight();
  const KvFont* font = style.font().get();
  if (font && font->isShapeFont()) {
    KvGePoint3d sampleLow, sampleHigh, sampleEnd;
    kvdbTextBox(context, style, u"Ay/", 3, 4, sampleLow, sampleHigh, &sampleEnd);
    bottom = sampleLow.y;
    top = sampleHigh.y;
  } else if (font && std::fabs(font->above()) > kZero) {
    // The font's total height is its height above and below the baseline.
    const double h = style.textHeight();
    const double above = font->above(), below = std::fabs(font->below());
    bottom = -std::fabs(h * below / above);
    top = h * (above + below) / above + bottom;
  }
  corners[0] = KvGePoint3d(left, bottom, 0.0);
  corners[1] = KvGePoint3d(left, top, 0.0);
  corners[2] = KvGePoint3d(right, top, 0.0);
  corners[3] = KvGePoint3d(right, bottom, 0.0);
  return end.x;
}

KvGeMatrix3d kvdbFieldBackgroundPlacement(const KvGiTextStyle& style, const KvGePoint3d& origin,
                                          const KvGeVector3d& direction,
                                          const KvGeVector3d& normal, bool withMirroring) {
  KvGeMatrix3d placement;
  const double slant = style.slantAngle();
  if (std::fabs(slant) > kZero && (slant < kMaxSlant || slant > kTwoPi - kMaxSlant))
    placement.entry[0][1] = std::tan(slant);
  if (withMirroring && (style.isBackwards() || style.isUpsideDown())) {
    KvGeMatrix3d mirror;
    if (style.isBackwards()) mirror.entry[0][0] = -1.0;
    if (style.isUpsideDown()) mirror.entry[1][1] = -1.0;
    placement = mirror * placement;
  }
  KvGeVector3d x = direction;
  if (x.length() > kZero) x = x * (1.0 / x.length());
  KvGeVector3d z = normal;
  if (z.length() > kZero) z = z * (1.0 / z.length());
  const KvGeVector3d y = z.cross(x);
  KvGeMatrix3d frame;
  frame.makeFromOriginAndAxes(origin, x, y, z);
  return frame * placement;
}
