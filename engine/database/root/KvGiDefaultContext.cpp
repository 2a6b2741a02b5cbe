#include "KvGiDefaultContext.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "KvDbBaseProtocolExtensions.h"
#include "KvDbDatabase.h"
#include "KvDbObjectId.h"
#include "KvError.h"
#include "KvFallbackFont.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeScale3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiFastExtCalc.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiTextMeasurer.h"
#include "KvGiTextRenderer.h"
#include "KvGiTextStyle.h"
#include "KvGiXformImpl.h"
#include "KvShxFont.h"
#include "KvTextIterator.h"
#include "KvTrueTypeFont.h"
#include "KvTrueTypeFontWin.h"

KV_RX_DEFINE_MEMBERS(KvGiDefaultContext, KvGiContext, nullptr)

namespace {

constexpr double kHeightTolerance = 1e-10;
// Options of the text drawing: the text is raw.
constexpr uint32_t kRawText = KvGiDefaultContext::kRawText;
// Oblique angles up to 85 degrees from upright either way are drawn slanted.
constexpr double kSteepestOblique = 1.4835298641951802;
constexpr double kTwoPi = 6.283185307179586;

double heightOf(const KvFont& font) {
  const double above = font.above();
  return std::fabs(above) <= kHeightTolerance ? 1.0 : above;
}

// The tracking factor applies unless the style spaces its characters by a distance instead.
double spacingFactorOf(const KvGiTextStyle& style) {
  return style.hasCharacterSpacing() ? 1.0 : style.trackingFactor();
}

// The style's character spacing on the advance (in font units of a font of height h) of a
// character that another follows.
void addCharacterSpacing(const KvGiTextStyle& style, double h, double directionOverUp,
                         KvGePoint2d& advance) {
  if (!style.hasCharacterSpacing()) return;
  const double s = style.characterSpacing();
  const bool replace = style.spacingReplacesAdvance();
  if (style.isVertical()) {
    const double by = -s * h * directionOverUp;
    advance.y = replace ? by : advance.y + by;
  } else {
    const double by = s * h;
    advance.x = replace ? by : advance.x + by;
  }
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
  params.spacingFactor = spacingFactorOf(style);
  KvShxTextState mainState, bigState;
  KvTextIterator iterator(text, length, (flags & kRawText) != 0, KvCodePage(style.codePage),
                          font.get(), bigFont.get());
  // The pen in text units (font units over the font's height).
  double penX = 0.0, penY = 0.0;
  Box box;
  // The slant moves x by the height drawn, whatever the width factor: as the glyphs are drawn.
  const auto addUnits = [&](double x, double y) {
    box.add(x * width + y * size * shear, y * size);
  };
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
    if (!iterator.endReached()) addCharacterSpacing(style, h, style.widthFactor(), advance);
    penX += advance.x / h;
    penY += advance.y / h;
    params.flags &= uint16_t(~KvCharacterParams::kLastCharacter);
  }
  (void)decorated;
  if (!box.empty) {
    minCorner = KvGePoint3d(box.lo.x, box.lo.y, 0.0);
    maxCorner = KvGePoint3d(box.hi.x, box.hi.y, 0.0);
  }
  if (endPosition) *endPosition = KvGePoint3d(penX * width + penY * size * shear, penY * size, 0.0);
  return true;
}

KvGiObjectId KvGiDefaultContext::idOfHandle(uint32_t low, uint32_t high) const {
  KvDbDatabase* db = database();
  if (!db) return nullptr;
  const KvSmartPtr<KvDbBaseDatabasePE> base = KvDbBaseDatabasePE::query(db);
  if (!base) return nullptr;
  return base->objectIdByHandle(db, (uint64_t(high) << 32) | low).stub();
}

uint64_t KvGiDefaultContext::handleOfId(KvGiObjectId id) const {
  return id ? id->handle().value() : 0;
}

KvDbDatabase* KvGiDefaultContext::databaseOf(KvGiObjectId id) const {
  return id ? id->database() : nullptr;
}

KvGiObjectId KvGiDefaultContext::ownerOfId(KvGiObjectId id) const {
  return id ? id->owner().stub() : nullptr;
}

void KvGiDefaultContext::defaultTextStyle(KvGiTextStyle& style) const {
  style.configure(KvString(u"simplex.shx"), KvString(), 1.0, 1.0, 0.0, 0.0, false, false, false,
                  false, false);
}

void KvGiDefaultContext::textBox(const KvGiTextStyle& style, const KvChar* characters,
                                 int32_t length, uint32_t flags, KvGePoint3d& minCorner,
                                 KvGePoint3d& maxCorner, KvGePoint3d* endPosition) {
  // Measured from the font metrics here, not through the cached text-extents service (which
  // draws the text into an extents calculator): switching would change measured boxes, so it is
  // left open until the two are shown to agree.
  if (!kvdbMeasureTextWithFonts(style, characters, length, flags, minCorner, maxCorner,
                                endPosition) &&
      characters && length != 0)
    KvFallbackFont::textBox(style, characters, length < 0 ? 0 : length, minCorner, maxCorner,
                            endPosition);
}

void KvGiDefaultContext::shapeExtentsBox(const KvGiTextStyle& style, int32_t shapeNumber,
                                         KvGePoint3d& minCorner, KvGePoint3d& maxCorner) {
  kvdbShapeExtentsBox(*this, style, shapeNumber, minCorner, maxCorner);
}

void kvdbShapeExtentsBox(KvGiContext& context, const KvGiTextStyle& style, int32_t shapeNumber,
                         KvGePoint3d& minCorner, KvGePoint3d& maxCorner) {
  KvGiTextStyle plain = style;
  plain.assignMirroredX(false);
  plain.assignMirroredY(false);
  KvGiFastExtCalc calculator;
  calculator.bindContext(&context);
  KvGePoint3d end;
  const KvChar code[2] = {KvChar(shapeNumber), 0};
  kvdbDrawTextLocal(context, &calculator.worldDraw(), end, code, 1, &plain,
                    KvGiDefaultContext::kShapeNumber);
  const KvGeExtents3d& box = calculator.extents();
  if (box.isValidExtents()) {
    minCorner = box.minPoint;
    maxCorner = box.maxPoint;
  } else {
    minCorner = maxCorner = KvGePoint3d();
  }
}

namespace {

// Gives the strokes of a text its thickness direction; text fills and outlines pass as they
// are, since a node that ended them would lose every TrueType character drawn through it;
// everything else a font could send ends here.
class AddExtrusion : public KvGiEmptyGeometry {
 public:
  AddExtrusion(KvGiConveyorGeometry& destination, const KvGeVector3d* extrusion)
      : destination_(destination), extrusion_(extrusion) {}
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    const KvGeVector3d*, intptr_t marker) override {
    destination_.polylineProc(count, points, normal, extrusion_, marker);
  }
  void circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                     const KvGeVector3d*) override {
    destination_.circle3ptProc(p1, p2, p3, extrusion_);
  }
  void circleProc(const KvGePoint3d& centre, double radius, const KvGeVector3d& normal,
                  const KvGeVector3d*) override {
    destination_.circleProc(centre, radius, normal, extrusion_);
  }
  void circleProc2(const KvGePoint3d& centre, double radius, const KvGeVector3d& normal,
                   const KvGeVector3d& start, const KvGeVector3d*) override {
    destination_.circleProc2(centre, radius, normal, start, extrusion_);
  }
  void circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                      int32_t arcType, const KvGeVector3d*) override {
    destination_.circArc3ptProc(p1, p2, p3, arcType, extrusion_);
  }
  void circArcProc(const KvGePoint3d& centre, double radius, const KvGeVector3d& normal,
                   const KvGeVector3d& start, double sweep, int32_t arcType,
                   const KvGeVector3d*) override {
    destination_.circArcProc(centre, radius, normal, start, sweep, arcType, extrusion_);
  }
  void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* ends, int32_t arcType,
                    const KvGeVector3d*) override {
    destination_.ellipArcProc(arc, ends, arcType, extrusion_);
  }
  // TrueType glyphs arrive as filled faces: dropping them would lose the text.
  void polygonProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                   const KvGeVector3d*) override {
    destination_.polygonProc(count, points, normal, nullptr);
  }
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edges, const KvGiFaceData* faces,
                 const KvGiVertexData* vertexData) override {
    destination_.shellProc(vertexCount, vertices, faceListSize, faceList, edges, faces, vertexData);
  }
  void ttfPolyDrawProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                       const int32_t* faceList, const uint8_t* pointTypes,
                       const KvGiFaceData* faces) override {
    destination_.ttfPolyDrawProc(vertexCount, vertices, faceListSize, faceList, pointTypes, faces);
  }

 private:
  KvGiConveyorGeometry& destination_;
  const KvGeVector3d* extrusion_;
};

// Where the characters of one text go: two matrices from font units, one per font, that move
// together so that both pens stand on the same point.
struct Pens {
  KvGeMatrix3d main;
  KvGeMatrix3d big;
  double mainHeight = 1.0;
  double bigHeight = 1.0;
  const KvGeMatrix3d& of(bool fromBig) const { return fromBig ? big : main; }
  void advance(bool fromBig, const KvGePoint2d& by) {
    const double toMain = fromBig ? mainHeight / bigHeight : 1.0;
    const double toBig = fromBig ? 1.0 : bigHeight / mainHeight;
    main.multiplyRight(
        KvGeMatrix3d::translationMatrix(KvGeVector3d(by.x * toMain, by.y * toMain, 0.0)));
    big.multiplyRight(
        KvGeMatrix3d::translationMatrix(KvGeVector3d(by.x * toBig, by.y * toBig, 0.0)));
  }
};

// One text as the renderer walks it; draw(font, fromBig, code, params, state, advance) puts one
// character (or glyph) at the pen of its font and returns its advance in font units.
struct TextRun {
  const KvGiTextStyle* style = nullptr;
  const KvChar* text = nullptr;
  int32_t length = 0;
  bool raw = false;
  bool escapes = true;
  bool wholeTextDecorations = false;  // the style's lines for the whole text
  bool shapeNumber = false;           // a one-code text of an SHX font is a shape number
  // The length of the text direction over that of the up direction, both as drawn: the style's
  // character spacing counts in direction lengths, vertical advances in up lengths.
  double directionOverUp = 1.0;
  KvCharacterParams params;
};


// SHX fonts whose shapes carry scale and pushed positions from one character to the next.
constexpr uint32_t kCarriedStateKinds = 0x1df;

template <class Draw>
void renderText(TextRun& run, Pens& pens, Draw draw) {
  const KvGiTextStyle& style = *run.style;
  const KvSmartPtr<KvFont> font = style.font();
  if (!font) return;
  const KvSmartPtr<KvFont> bigFont = style.bigFont();
  KvCharacterParams& params = run.params;
  if (run.wholeTextDecorations) {
    if (style.isUnderlined()) params.flags |= KvCharacterParams::kUnderline;
    if (style.isOverlined()) params.flags |= KvCharacterParams::kOverline;
    if (style.isStrikeThrough()) params.setStrikeThrough(true);
  }
  KvShxTextState mainState, bigState;
  const auto stateOf = [&](const KvFont& f, bool fromBig) -> KvShxTextState* {
    if (!f.isShxFont() || (f.kindFlags() & kCarriedStateKinds) == 0) return nullptr;
    return fromBig ? &bigState : &mainState;
  };
  const auto drawOne = [&](bool fromBig, uint32_t code, bool spaced = false) {
    KvFont& used = fromBig ? *bigFont : *font;
    KvGePoint2d advance;
    draw(used, fromBig, code, params, stateOf(used, fromBig), advance);
    if (spaced && !(params.flags & KvCharacterParams::kLastCharacter))
      addCharacterSpacing(style, fromBig ? pens.bigHeight : pens.mainHeight, run.directionOverUp,
                          advance);
    pens.advance(fromBig, advance);
  };
  const auto decorate = [&](bool under, bool over, bool strike) {
    if (run.wholeTextDecorations) return;
    const uint16_t lines = KvCharacterParams::kUnderline | KvCharacterParams::kOverline;
    params.flags = uint16_t((params.flags & ~lines) | (under ? KvCharacterParams::kUnderline : 0) |
                            (over ? KvCharacterParams::kOverline : 0));
    params.setStrikeThrough(strike);
  };

  if (run.shapeNumber && font->isShxFont() && run.length == 1) {
    params.flags |= KvCharacterParams::kLastCharacter;
    drawOne(false, run.text[0]);
    return;
  }
  KvTextIterator iterator(run.text, run.length, run.raw, KvCodePage(style.codePage), font.get(),
                          bigFont.get());
  iterator.setEscapes(run.escapes);
  KvTrueTypeFont* trueType = dynamic_cast<KvTrueTypeFont*>(font.get());
  if (trueType && trueType->needsComplexLayout() && !style.isVertical()) {
    KvArray<KvChar> chars;
    KvArray<int16_t> flags;
    const bool complete = iterator.collect(chars, &flags);
    const int32_t count = chars.length();
    if (count == 0) return;
    const auto flagsOf = [&](int32_t i) {
      const int16_t f = i >= 0 && i < flags.length() ? flags[i] : int16_t(0);
      decorate((f & KvTextIterator::kUnderlineFlag) != 0, (f & KvTextIterator::kOverlineFlag) != 0,
               (f & KvTextIterator::kStrikeThroughFlag) != 0);
    };
    if (!complete) {
      // A character the font lacks: shaping would misplace the rest, so each one is drawn.
      for (int32_t i = 0; i < count; ++i) {
        if (i + 1 == count) params.flags |= KvCharacterParams::kLastCharacter;
        drawOne(false, chars[i]);
      }
      return;
    }
    KvArray<uint16_t> glyphs;
    KvArray<int32_t> clusters;
    KvArray<KvGePoint2d> offsets;
    trueType->shapeText(chars.data(), count, glyphs, &clusters, &offsets, nullptr);
    KvArray<int32_t> characterOf;
    try {
      kvInvertIndexMap(clusters, glyphs.length(), characterOf);
    } catch (const KvError&) {
      characterOf.clear();
    }
    const int32_t glyphCount = glyphs.length();
    for (int32_t g = 0; g < glyphCount; ++g) {
      const int32_t c = g < characterOf.length() ? characterOf[g] : -1;
      flagsOf(c);
      if (g + 1 == glyphCount) params.flags |= KvCharacterParams::kLastCharacter;
      KvGePoint2d advance;
      if (glyphs[g] == 0 && c >= 0 && c < count) {
        params.flags &= uint16_t(~KvTrueTypeFlags::kGlyphIndex);
        draw(*font, false, chars[c], params, nullptr, advance);
      } else {
        // The glyph's own displacement moves it alone, not the pen.
        const KvGePoint2d offset = g < offsets.length() ? offsets[g] : KvGePoint2d();
        pens.advance(false, offset);
        params.flags |= KvTrueTypeFlags::kGlyphIndex;
        draw(*font, false, glyphs[g], params, nullptr, advance);
        pens.advance(false, KvGePoint2d(-offset.x, -offset.y));
      }
      params.flags &= uint16_t(~KvTrueTypeFlags::kGlyphIndex);
      pens.advance(false, advance);
    }
    return;
  }
  // Each code is drawn alone: no font here takes surrogate pairs (the TrueType font answers no),
  // and neither this context nor the database context lays vertical text out with centred
  // characters, so the pen moves by each advance as the font returns it.
  for (KvChar code = iterator.nextChar(); code != 0 || iterator.properties().marker;
       code = iterator.nextChar()) {
    if (code == 0) continue;
    const KvTextCharProperties& props = iterator.properties();
    if (iterator.endReached()) params.flags |= KvCharacterParams::kLastCharacter;
    decorate(props.underline, props.overline, props.strikeThrough);
    drawOne(props.fromBigFont && bigFont, code, true);
  }
}

// The style to draw with: the given one when its fonts are loaded, else a copy loaded for the
// database.
const KvGiTextStyle* loadedStyle(const KvGiTextStyle* style, KvGiTextStyle& copy,
                                 KvDbDatabase* database) {
  if (!style || style->fontsLoaded()) return style;
  copy = *style;
  try {
    copy.loadFonts(database);
  } catch (const KvError&) {
    // A font that cannot be loaded draws nothing; a missing font never fails a drawing.
    return nullptr;
  }
  return &copy;
}

// The character flags of TrueType output: plain shells as the drawing's own context asks, PolyDraw
// outlines and triangles as the context of the drawing target asks (none without one).
uint16_t outputFlags(const KvGiContext& own, const KvGiContext* target) {
  uint16_t flags = own.plainTextShells() ? KvTrueTypeFlags::kPlainShells : 0;
  if (target && target->textAsPolyDraw()) flags |= KvTrueTypeFlags::kPolyDraw;
  if (target && target->textAsTriangles()) flags |= KvTrueTypeFlags::kTriangles;
  return uint16_t(flags);
}

}  // namespace

void KvGiDefaultContext::drawText(KvGiConveyorGeometry* geometry, const KvGePoint3d& position,
                                  const KvGeVector3d& direction, const KvGeVector3d& upVector,
                                  const KvChar* characters, int32_t length, bool raw,
                                  const KvGiTextStyle* style, const KvGeVector3d* extrusion) {
  kvdbDrawText(*this, geometry, position, direction, upVector, characters, length, raw, style,
               extrusion);
}

void kvdbDrawText(KvGiContext& context, KvGiConveyorGeometry* geometry, const KvGePoint3d& position,
                  const KvGeVector3d& direction, const KvGeVector3d& upVector,
                  const KvChar* characters, int32_t length, bool raw,
                  const KvGiTextStyle* givenStyle, const KvGeVector3d* extrusion) {
  if (!geometry || !characters || length == 0) return;
  KvGiTextStyle copy;
  const KvGiTextStyle* style = loadedStyle(givenStyle, copy, context.database());
  if (!style || !style->font()) return;
  if (length < 0) length = int32_t(std::char_traits<KvChar>::length(characters));

  // Strokes of SHX text take the extrusion; the font itself says whether it is SHX, where the
  // style's flag for it is set only by the loader of shape-file styles.
  AddExtrusion extruded(*geometry, style->font()->isShxFont() ? extrusion : nullptr);
  const KvSmartPtr<KvGiXformImpl> transform = KvRxObjectImpl<KvGiXformImpl>::createObject();
  KvGiConveyorEntryPoint entry;
  transform->inputSide().attachSource(entry);
  transform->outputSide().attachDestination(extruded);

  const KvGeVector3d normal = direction.cross(upVector);
  Pens pens;
  pens.mainHeight = heightOf(*style->font());
  pens.bigHeight = style->bigFont() ? heightOf(*style->bigFont()) : pens.mainHeight;
  const auto frame = [&](double h) {
    KvGeMatrix3d m;
    m.makeFromOriginAndAxes(position, direction * (1.0 / h), upVector * (1.0 / h),
                            normal * (1.0 / h));
    return m;
  };
  pens.main = frame(pens.mainHeight);
  pens.big = frame(pens.bigHeight);

  TextRun run;
  run.style = style;
  run.text = characters;
  run.length = length;
  run.raw = raw;
  run.wholeTextDecorations = raw;
  run.shapeNumber = style->isShapeFile();
  run.directionOverUp = upVector.length() > kHeightTolerance
                            ? direction.length() / upVector.length()
                            : 1.0;
  run.params.spacingFactor = spacingFactorOf(*style);
  if (style->isVertical()) run.params.flags |= KvCharacterParams::kVertical;
  run.params.flags |= outputFlags(context, &context);
  run.params.textQuality = uint16_t(std::clamp(context.textQuality(), 0, 100));
  renderText(run, pens,
             [&](KvFont& font, bool fromBig, uint32_t code, const KvCharacterParams& params,
                 KvShxTextState* state, KvGePoint2d& advance) {
               transform->setTransform(pens.of(fromBig));
               KvGiConveyorGeometry* target = &entry.destination();
               if (state)
                 static_cast<KvShxFont&>(font).drawCharacterWithState(code, advance, target, params,
                                                                      state);
               else
                 font.drawCharacter(code, advance, target, params);
             });
}

void KvGiDefaultContext::drawShape(KvGiConveyorGeometry* geometry, const KvGePoint3d& position,
                                   const KvGeVector3d& direction, const KvGeVector3d& upVector,
                                   int32_t shapeNumber, const KvGiTextStyle* style,
                                   const KvGeVector3d* extrusion) {
  const KvChar code[2] = {KvChar(shapeNumber), 0};
  drawText(geometry, position, direction, upVector, code, 1, true, style, extrusion);
}

void KvGiDefaultContext::drawTextLocal(KvGiCommonDraw* draw, KvGePoint3d& endPosition,
                                       const KvChar* characters, int32_t length,
                                       const KvGiTextStyle* style, uint32_t options) {
  kvdbDrawTextLocal(*this, draw, endPosition, characters, length, style, options);
}

void kvdbDrawTextLocal(KvGiContext& context, KvGiCommonDraw* draw, KvGePoint3d& endPosition,
                       const KvChar* characters, int32_t length, const KvGiTextStyle* givenStyle,
                       uint32_t options) {
  using Options = KvGiDefaultContext;
  if (!draw || !characters || length == 0) return;
  KvGiTextStyle copy;
  const KvGiTextStyle* style = loadedStyle(givenStyle, copy, context.database());
  if (!style || !style->font()) return;
  if (length < 0) length = int32_t(std::char_traits<KvChar>::length(characters));

  Pens pens;
  pens.mainHeight = heightOf(*style->font());
  pens.bigHeight = style->bigFont() ? heightOf(*style->bigFont()) : pens.mainHeight;
  const double size = style->textHeight();
  const double shear = kvdbObliqueShear(style->slantAngle());
  KvGiGeometry& geometry = draw->anyGeometry();
  const KvGeMatrix3d modelToWorld = geometry.modelToWorldMatrix();
  const auto frame = [&](double h) {
    KvGeMatrix3d m =
        KvGeMatrix3d::scaleMatrix(KvGeScale3d(size * style->widthFactor() / h, size / h, size / h));
    if (shear != 0.0) {
      KvGeMatrix3d slant;
      slant.entry[0][1] = shear;
      m.multiplyLeft(slant);
    }
    if (style->isBackwards() || style->isUpsideDown())
      m.multiplyLeft(KvGeMatrix3d::scaleMatrix(
          KvGeScale3d(style->isBackwards() ? -1.0 : 1.0, style->isUpsideDown() ? -1.0 : 1.0, 1.0)));
    m.multiplyLeft(modelToWorld);
    return m;
  };
  pens.main = frame(pens.mainHeight);
  pens.big = frame(pens.bigHeight);

  KvGiSubEntityTraits& traits = draw->traits();
  const KvGiObjectId lineType = traits.getLineType();
  const double thickness = traits.getThickness();
  traits.assignLineType(nullptr);
  // The characters are drawn in font units: the thickness is scaled as they are.
  if (std::fabs(thickness) > kHeightTolerance)
    traits.assignThickness(thickness / (size / pens.mainHeight));
  struct Restore {
    KvGiSubEntityTraits& traits;
    KvGiObjectId lineType;
    double thickness;
    ~Restore() {
      traits.assignLineType(lineType);
      traits.assignThickness(thickness);
    }
  } restore{traits, lineType, thickness};
  const KvGeMatrix3d worldToModel = geometry.worldToModelMatrix();
  const bool unwind = worldToModel != KvGeMatrix3d::kIdentity;
  if (unwind) geometry.pushTransformMatrix(worldToModel);
  struct Unwind {
    KvGiGeometry& geometry;
    bool on;
    ~Unwind() {
      if (on) geometry.popTransform();
    }
  } unwinding{geometry, unwind};

  TextRun run;
  run.style = style;
  run.text = characters;
  run.length = length;
  run.raw = (options & Options::kRawText) != 0;
  run.escapes = (options & Options::kNoEscapes) == 0;
  run.wholeTextDecorations = run.raw || draw->regenKind() == KvGiFastExtCalc::kRegenKind;
  run.shapeNumber = (options & Options::kShapeNumber) != 0;
  run.directionOverUp = style->widthFactor();
  run.params.spacingFactor = spacingFactorOf(*style);
  if (style->isVertical()) run.params.flags |= KvCharacterParams::kVertical;
  if (options & Options::kMeasureOnly) run.params.flags |= KvCharacterParams::kMeasureOnly;
  if (options & Options::kAdvanceOnlyInExtents)
    run.params.flags |= KvTrueTypeFlags::kAdvanceOnlyInExtents;
  const KvGiContext* drawContext = draw->drawContext();
  run.params.flags |= outputFlags(context, drawContext);
  run.params.textQuality =
      uint16_t(drawContext ? std::clamp(drawContext->textQuality(), 0, 100) : 50);
  renderText(run, pens,
             [&](KvFont& font, bool fromBig, uint32_t code, const KvCharacterParams& params,
                 KvShxTextState* state, KvGePoint2d& advance) {
               KvGiTransformScope scope(geometry, pens.of(fromBig));
               if (state)
                 static_cast<KvShxFont&>(font).drawCharacterInDrawWithState(code, advance, draw,
                                                                            params, state);
               else
                 font.drawCharacterInDraw(code, advance, draw, params);
             });
  const KvGeVector3d end = pens.main.translationPart();
  endPosition = KvGePoint3d(end.x, end.y, end.z);
}

void KvGiDefaultContext::drawShapeLocal(KvGiCommonDraw* draw, KvGePoint3d& endPosition,
                                        int32_t shapeNumber, const KvGiTextStyle* style) {
  const KvChar code[2] = {KvChar(shapeNumber), 0};
  kvdbDrawTextLocal(*this, draw, endPosition, code, 1, style, kShapeNumber);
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

class FontTextRenderer : public KvGiTextRenderer {
 public:
  void drawText(KvGiContext& context, KvGiConveyorGeometry* geometry, const KvGePoint3d& position,
                const KvGeVector3d& direction, const KvGeVector3d& upVector,
                const KvChar* characters, int32_t length, bool raw, const KvGiTextStyle* style,
                const KvGeVector3d* extrusion) const override {
    kvdbDrawText(context, geometry, position, direction, upVector, characters, length, raw, style,
                 extrusion);
  }
  void drawTextLocal(KvGiContext& context, KvGiCommonDraw* draw, KvGePoint3d& endPosition,
                     const KvChar* characters, int32_t length, const KvGiTextStyle* style,
                     uint32_t options) const override {
    kvdbDrawTextLocal(context, draw, endPosition, characters, length, style, options);
  }
  void shapeExtentsBox(KvGiContext& context, const KvGiTextStyle& style, int32_t shapeNumber,
                       KvGePoint3d& minCorner, KvGePoint3d& maxCorner) const override {
    kvdbShapeExtentsBox(context, style, shapeNumber, minCorner, maxCorner);
  }
};

KvStaticRxObject<FontTextRenderer> gFontTextRenderer;

}  // namespace

void kvdbProvideFontTextMeasurer() {
  kvgiProvideTextMeasurer(&gFontTextMeasurer);
  try {
    kvgiProvideTextRenderer(&gFontTextRenderer);
  } catch (...) {
    kvgiWithdrawTextMeasurer();
    throw;
  }
}

void kvdbWithdrawFontTextMeasurer() {
  kvgiWithdrawTextRenderer();
  kvgiWithdrawTextMeasurer();
}
