// The drawing of arc-aligned text: every character its own text primitive on a circle about the
// arc's centre, computed in the arc's plane (centre at the origin, normal along z) and drawn
// under the transform that puts that plane in place.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "KvDbArcAlignedText.h"
#include "KvDbArcAlignedTextImpl.h"
#include "KvDbDatabase.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiGeometry.h"
#include "KvGiTextStyle.h"
#include "KvRuntimeInterfaces.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kNearZero = 1e-10;
// Where an underline runs below the baseline, in text heights, when the font gives no place.
constexpr double kUnderlineBelow = 0.2;

// The characters of the text: a "%%" control sequence with its letter (or its three digits)
// stays whole, as does a surrogate pair.
std::vector<KvString> charactersOf(const KvString& text) {
  std::vector<KvString> out;
  const int32_t n = text.length();
  int32_t i = 0;
  while (i < n) {
    int32_t length = 1;
    if (text[i] == u'%' && i + 2 < n && text[i + 1] == u'%') {
      length = 3;
      if (text[i + 2] >= u'0' && text[i + 2] <= u'9') {
        while (length < 5 && i + length < n && text[i + length] >= u'0' && text[i + length] <= u'9')
          ++length;
      }
    } else if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < n) {
      length = 2;
    }
    out.push_back(text.substring(i).firstChars(length));
    i += length;
  }
  return out;
}

KvGeVector3d turned(const KvGeVector3d& v, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return KvGeVector3d(v.x * c - v.y * s, v.x * s + v.y * c, 0.0);
}

// A character such as "%%d" is kept whole so that it is read as its symbol: the text is not raw.
void drawRecord(KvGiGeometry& geometry, const kvdbArcTextGlyphRecord& r, const KvGiTextStyle& style) {
  const KvGeVector3d z(0.0, 0.0, 1.0);
  geometry.emitText(r.position, z, r.direction, r.text.c_str(), r.text.length(), false, &style);
  if (r.underlined) {
    const KvGePoint3d line[2] = {r.underlineStart, r.underlineEnd};
    geometry.emitPolyline(2, line, nullptr, -1);
  }
}

}  // namespace

bool KvDbArcAlignedText::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  const KvDbArcAlignedTextImpl* impl = KvDbArcAlignedTextImpl::of(this);
  KvDbDatabase* database = owningDatabase();
  // 1. The text style: the entity's, else the drawing's first, which is not stored in the
  // entity here: a drawing leaves the entity as it is, and a save stores that style itself.
  KvSmartPtr<KvDbTextStyleTableRecord> record;
  KvDbObjectId styleId = impl->styleId;
  if (styleId.isNull() && database) {
    KvDbObjectPtr table;
    if (database->textStyleTableId().openCore(table, KvDb::openForReading) == eOk && table)
      if (const auto styles = KvSmartPtr<KvDbSymbolTable>::queryFrom(table.get()))
        if (const auto it = styles->newIterator(true, true); !it->done()) styleId = it->recordId();
  }
  if (!styleId.isNull()) record = KvDbTextStyleTableRecord::cast(styleId.openOrThrow().get());
  // 2. The height: the entity's, else the style's.
  double h = impl->textHeight;
  if (std::fabs(h) <= kNearZero && record) h = record->fetchTextSize();
  // 3. The arc's plane.
  KvGiGeometry& geometry = worldDraw->worldGeometry();
  geometry.pushTransformMatrix(
      KvGeMatrix3d::translationMatrix(impl->center - KvGePoint3d(0.0, 0.0, 0.0)) *
      KvGeMatrix3d::ocsToWcsMatrix(impl->normal));
  // 4, 5. The style of the characters: the entity's font, else the record's.
  KvGiTextStyle style;
  KvString fontFile = impl->shapeFont ? impl->fontName : KvString();
  if (fontFile.isEmpty() && record && (impl->shapeFont || impl->fontName.isEmpty()))
    fontFile = record->fetchFileName();
  style.configure(fontFile, impl->bigFontFileName, h, impl->widthFactor, 0.0, 0.0, false, false,
                  false, false, false);
  if (record) style.styleName = record->fetchName();
  // 8-bit text is read in the drawing's code page: the drawing context's, else the entity's own.
  const KvGiContext* drawContext = worldDraw->drawContext();
  KvDbDatabase* drawing = drawContext && drawContext->database() ? drawContext->database() : database;
  if (drawing) style.codePage = int32_t(drawing->fetchDWGCODEPAGE());
  if (!impl->shapeFont && !impl->fontName.isEmpty()) {
    style.assignTypeface(impl->fontName, impl->bold, impl->italic, impl->characterSet,
                         impl->pitchAndFamily);
  } else if (!impl->shapeFont && record) {
    // A text that names no font of its own takes its style's TrueType face, when it has one.
    KvString typeface;
    bool bold = false, italic = false;
    int charset = 0, pitchAndFamily = 0;
    record->fetchFont(typeface, bold, italic, charset, pitchAndFamily);
    if (!typeface.isEmpty()) style.assignTypeface(typeface, bold, italic, charset, pitchAndFamily);
  }
  if (impl->glyphCache.empty()) {
    // The measuring context: the drawing's own, which measures as it will draw, else one of
    // the entity's drawing.
    KvGiContextForDbDatabase own;
    own.attachDatabase(database, false);
    KvGiContext& context = worldDraw->drawContext() ? *worldDraw->drawContext() : own;
    std::vector<KvString> characters = charactersOf(impl->text);
    if (impl->reversed != 0) std::reverse(characters.begin(), characters.end());
    const int32_t n = int32_t(characters.size());
    if (n > 0) {
      // 2. Working values.
      const double s = impl->alignment == 1 ? 0.0 : impl->characterSpacing;
      const double a0 = impl->startAngle;
      double a1 = impl->endAngle;
      // Angles are kept in [0, 2π): one turn at most raises the end above the start.
      if (a1 < a0) a1 += kTwoPi;
      const int16_t p = impl->direction == 1 ? 1 : 2;
      int16_t alignment = impl->alignment;
      if (p == 2 && (alignment == 2 || alignment == 3)) alignment = alignment == 2 ? 3 : 2;
      // 3. The baseline radius.
      double r = impl->side == 1 ? impl->radius + impl->offsetFromArc
                                 : impl->radius - impl->offsetFromArc - h;
      if (p == 2) r += h;
      // 5. Measure.
      double total = 0.0;
      std::vector<kvdbArcTextGlyphRecord>& records = impl->glyphCache;
      for (const KvString& c : characters) {
        kvdbArcTextGlyphRecord g;
        g.text = c;
        KvGePoint3d low, high, end;
        context.textBox(style, c.c_str(), c.length(), 0, low, high, &end);
        g.width = c == KvString(u" ") ? 0.0 : high.x - low.x;
        g.advance = end.x;
        g.minimumX = low.x;
        g.distance = std::sqrt(g.width * g.width / 4.0 + r * r);
        g.angle = 2.0 * std::asin(std::clamp(g.width / (2.0 * g.distance), -1.0, 1.0));
        total += 2.0 * std::asin(std::clamp((g.width + s) / (2.0 * g.distance), -1.0, 1.0));
        records.push_back(g);
      }
      // 6. The span the text takes.
      const double spacing = 2.0 * std::asin(std::clamp(s / (2.0 * r), -1.0, 1.0)) / 2.0;
      const double taken = total - 2.0 * spacing;
      double v = 0.0, u = 0.0;
      switch (alignment) {
        case 1: {
          double x = impl->rightOffset;
          if (impl->endAngle < impl->startAngle) x += impl->leftOffset;
          v = a0 + x / r;
          u = a1 - impl->leftOffset / r;
          break;
        }
        case 2:
          u = a1 - impl->leftOffset / r;
          v = u - (taken - (p == 2 ? records.back().angle : 0.0));
          break;
        case 3:
          v = a0 + impl->rightOffset / r;
          u = v + taken;
          break;
        case 4:
          v = a0 + (a1 - a0) / 2.0 - taken / 2.0;
          u = v + taken;
          break;
        default:
          break;
      }
      // 7, 8. Place and draw. The underline runs where the font puts it, 0.2 h below the
      // baseline for a shape font and for a font that does not load.
      // The font decides the segment too: a text without a font of its own may draw with its
      // style's shape font.
      double underlineAt = -kUnderlineBelow * h;
      bool shapeFont = impl->shapeFont;
      if (impl->underlined) {
        KvGiTextStyle loaded = style;
        try {
          loaded.loadFonts(drawing);
          if (loaded.font()) {
            shapeFont = loaded.font()->isShapeFont();
            if (!shapeFont) underlineAt = loaded.font()->underlinePosition(h);
          }
        } catch (const KvError&) {
          // A missing font never fails a drawing.
        }
      }
      const double sigma = p == 2 ? 1.0 : -1.0;
      KvGeVector3d radial = turned(KvGeVector3d(1.0, 0.0, 0.0), p == 2 ? v : u);
      const double fitStep = n > 1 ? (u - v - records.front().angle) / (n - 1) : 0.0;
      const KvGeVector3d z(0.0, 0.0, 1.0);
      for (int32_t j = 0; j < n; ++j) {
        kvdbArcTextGlyphRecord& g = records[size_t(j)];
        const double b = std::atan((g.width / 2.0) / r);
        KvGeVector3d t = radial.cross(z);
        t = turned(t, sigma * b) * -sigma;
        g.position = KvGePoint3d(0.0, 0.0, 0.0) + radial * g.distance;
        g.direction = t;
        if (impl->underlined) {
          g.underlined = true;
          const KvGeVector3d up = z.cross(t).unitCopy();
          const KvGeVector3d along = t.unitCopy();
          const KvGePoint3d base = g.position + up * underlineAt;
          if (shapeFont) {
            g.underlineStart = base + along * g.minimumX;
            g.underlineEnd = g.underlineStart + along * g.width;
          } else {
            g.underlineStart = base + along * std::min(g.minimumX, 0.0);
            g.underlineEnd = g.underlineStart + along * g.advance;
          }
        }
        double step = 0.0;
        if (impl->alignment == 1)
          step = j + 1 < n ? g.angle / 2.0 - records[size_t(j + 1)].angle / 2.0 + fitStep : 0.0;
        else
          step = 2.0 * std::asin(std::clamp((g.width + s) / (2.0 * g.distance), -1.0, 1.0));
        radial = turned(radial, step * sigma);
      }
    }
  }
  for (const kvdbArcTextGlyphRecord& g : impl->glyphCache)
    drawRecord(geometry, g, style);
  geometry.popTransform();
  return true;
}
