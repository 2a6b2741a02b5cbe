// The MText drawn from its layout, exploded through the explode engine, and its fragments
// described as plain records.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "KvCmColor.h"
#include "KvDbDatabase.h"
#include "KvDbMText.h"
#include "KvDbMTextBackground.h"
#include "KvDbMTextImpl.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiDrawObjectForExplode.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvMTextFragmentInfo.h"
#include "KvMTextLayout.h"

namespace {

constexpr int32_t kExplodeKind = 5;
constexpr int32_t kGeometryKind = 2;

// The style the contents start in: the text style record's, upright and unmirrored, at the
// MText's text height, in the entity's colour.
TextProps initialProps(const KvDbMTextImpl& impl, KvDbDatabase* database,
                       const KvCmEntityColor& color) {
  TextProps props;
  KvDbObjectId styleId = impl.textStyleId_;
  if (styleId.isNull()) styleId = KvDbMTextImpl::firstTextStyleOf(database);
  // Without font services the style keeps its defaults and the fallback font measures: a
  // missing font never fails a drawing.
  try {
    if (!styleId.isNull()) kvdbFillGiTextStyle(styleId, props.style);
  } catch (const KvError&) {
    props.style = KvGiTextStyle();
  }
  props.style.assignMirroredX(false);
  props.style.assignMirroredY(false);
  props.style.assignVertical(false);
  props.style.assignTextHeight(impl.data_.textHeight);
  props.color = color;
  return props;
}

// The fragments of the MText laid out in the context; data receives the layout's sizes.
void layOut(const KvDbMText& mtext, KvGiContext& context, const KvCmEntityColor& color,
            KvMTextRendererData& data, KvMTextPlacedFragments& fragments) {
  const KvDbMTextImpl& impl = *KvDbMTextImpl::of(&mtext);
  KvDbDatabase* database = mtext.owningDatabase();
  data = impl.data_;
  data.isVertical = 0;
  data.insideTable = 0;
  layoutHorizontal(context, database, data, initialProps(impl, database, color), false,
                   fragments);
}

void emitSegment(KvGiWorldGeometry& geometry, const KvGePoint3d& from, const KvGePoint3d& to) {
  const KvGePoint3d points[2] = {from, to};
  geometry.emitPolyline(2, points, nullptr, -1);
}

}  // namespace

bool KvDbMText::onDrawWorld(KvGiWorldDraw* draw) const {
  requireOpenForRead();
  const KvDbMTextImpl& impl = *KvDbMTextImpl::of(this);
  KvGiWorldGeometry& geometry = draw->worldGeometry();
  KvGiSubEntityTraits& traits = draw->traits();
  const int32_t kind = draw->regenKind();
  if (impl.data_.contents.isEmpty()) {
    // Nothing to draw; the extents still cover the reference width by one text height.
    std::vector<KvGePoint3d> corners;
    kvdbBoxCornersByAttachment(impl.data_.referenceWidth, impl.data_.textHeight, impl.data_,
                               corners);
    const KvGeMatrix3d rotation = kvdbMTextRotation(impl.data_);
    KvGePoint3d box[2] = {rotation * corners[0], rotation * corners[0]};
    for (const KvGePoint3d& corner : corners) {
      const KvGePoint3d p = rotation * corner;
      box[0] = KvGePoint3d(std::min(box[0].x, p.x), std::min(box[0].y, p.y), std::min(box[0].z, p.z));
      box[1] = KvGePoint3d(std::max(box[1].x, p.x), std::max(box[1].y, p.y), std::max(box[1].z, p.z));
    }
    if (kind != kExplodeKind && kind != kGeometryKind) geometry.declareExtents(box);
    return true;
  }
  KvGiContext* context = draw->drawContext();
  KvGiContextForDbDatabase fallback;
  if (!context) {
    fallback.attachDatabase(owningDatabase(), false);
    context = &fallback;
  }
  KvMTextRendererData data;
  KvMTextPlacedFragments fragments;
  layOut(*this, *context, traits.getTrueColor(), data, fragments);

  // Fill and frame before the text.
  if (impl.backgroundFlags_ & (KvMTextBackground::kFill | KvMTextBackground::kTextFrame)) {
    KvMTextBackgroundSettings settings;
    settings.scaleFactor = impl.backgroundScaleFactor_;
    settings.flags = impl.backgroundFlags_;
    settings.heldByAttribute = impl.heldByAttribute_ != 0;
    std::vector<KvGePoint3d> boxes, outline;
    kvdbComputeBackgroundBoxes(settings, data, impl.columns_, boxes, outline);
    const KvCmEntityColor entityColor = traits.getTrueColor();
    if ((impl.backgroundFlags_ & KvMTextBackground::kFill) && kind != kExplodeKind) {
      KvCmEntityColor fill;
      fill.assignColor(impl.backgroundColor_.packedColor());
      traits.assignTrueColor(fill);
      traits.assignFillType(1);
      for (size_t i = 0; i + 5 <= boxes.size(); i += 5) geometry.emitPolygon(4, &boxes[i]);
      traits.assignFillType(2);
      traits.assignTrueColor(entityColor);
    }
    if (impl.backgroundFlags_ & KvMTextBackground::kTextFrame) {
      if (!outline.empty())
        geometry.emitPolyline(int32_t(outline.size()), outline.data(), nullptr, -1);
      else
        for (size_t i = 0; i + 5 <= boxes.size(); i += 5)
          geometry.emitPolyline(5, &boxes[i], nullptr, -1);
    }
  }

  KvGeVector3d xAxis, yAxis, normal;
  data.computeAxes(xAxis, yAxis, normal);
  for (const TextProps& f : fragments) {
    if (draw->regenAborted()) break;
    if (!f.hasText() || f.isTab) continue;
    traits.assignTrueColor(f.color);
    KvGiTextStyle style = f.style;
    const bool explode = kind == kExplodeKind;
    // An explode keeps underline and overline in the text's style, except a split stack's bar.
    style.assignUnderline(explode && f.hasUnderline && !f.underlineAsLine);
    style.assignOverline(explode && f.hasOverline && !f.overlineAsLine);
    style.assignStrikeThrough(false);
    geometry.emitText(f.location, normal, xAxis, f.text, f.textLength, true, &style);
    if (explode) {
      if (f.underlineAsLine && f.hasUnderline)
        emitSegment(geometry, f.underlineStart, f.underlineEnd);
      else if (f.overlineAsLine && f.hasOverline)
        emitSegment(geometry, f.overlineStart, f.overlineEnd);
      continue;
    }
    if (f.hasUnderline) emitSegment(geometry, f.underlineStart, f.underlineEnd);
    if (f.hasOverline) emitSegment(geometry, f.overlineStart, f.overlineEnd);
    if (f.hasStrike) emitSegment(geometry, f.strikeStart, f.strikeEnd);
  }
  return true;
}

KvResult KvDbMText::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  requireOpenForRead();
  KvGiDrawObjectForExplodeMText engine;
  const KvDbMTextImpl& impl = *KvDbMTextImpl::of(this);
  engine.textStyleId =
      impl.textStyleId_.isNull() ? KvDbMTextImpl::firstTextStyleOf(owningDatabase()) : impl.textStyleId_;
  return engine.collectEntities(this, pieces);
}

void KvDbMText::explodeFragments(int (*function)(const MTextFragmentInfo&, void*),
                                 void* data) const {
  requireOpenForRead();
  if (!function) return;
  const KvDbMTextImpl& impl = *KvDbMTextImpl::of(this);
  KvGiContextForDbDatabase context;
  context.attachDatabase(owningDatabase(), false);
  KvMTextRendererData laidOut;
  KvMTextPlacedFragments fragments;
  KvCmEntityColor color;
  color.assignColor(colorValue().packedColor());
  layOut(*this, context, color, laidOut, fragments);
  const TextProps reference = initialProps(impl, owningDatabase(), color);
  const KvFont* previousFont = reference.style.font().get();
  const KvFont* previousBig = reference.style.bigFont().get();
  for (const TextProps& f : fragments) {
    MTextFragmentInfo info;
    kvdbFillFragmentInfo(f, info);
    const KvFont* font = f.style.font().get();
    const KvFont* big = f.style.bigFont().get();
    if (font == previousFont && big == previousBig)
      info.fontChange = 0;
    else if (font == reference.style.font().get() && big == reference.style.bigFont().get())
      info.fontChange = 1;
    else
      info.fontChange = 2;
    if (function(info, data) == 0) return;
    previousFont = font;
    previousBig = big;
  }
}

KvString kvdbFragmentInfoText(const KvString& text) {
  std::u16string out;
  for (const char16_t c : text.view()) {
    if (c == 0x00B0) out += u"%%D";
    else if (c == 0x00B1) out += u"%%P";
    else if (c == 0x00D8 || c == 0x2205) out += u"%%C";
    else out += c;
  }
  return KvString(std::u16string_view(out));
}

void kvdbFillFragmentInfo(const TextProps& f, MTextFragmentInfo& info) {
  info.location = f.location;
  info.text = f.isTab ? KvString(u"\t") : kvdbFragmentInfoText(f.fragmentText());
  info.extentsWidth = f.extentsSize[0];
  info.extentsHeight = f.extentsSize[1];
  info.textHeight = f.style.textHeight();
  info.widthFactor = f.style.widthFactor();
  info.obliqueAngle = f.style.slantAngle();
  info.trackingFactor = f.style.trackingFactor();
  info.color = f.color;
  info.isVertical = f.style.isVertical() ? 1 : 0;
  info.underlineAsLine = f.underlineAsLine;
  info.overlineAsLine = f.overlineAsLine;
  info.hasUnderline = f.hasUnderline;
  info.hasOverline = f.hasOverline;
  info.hasStrike = f.hasStrike;
  info.underlineSegment[0] = f.underlineStart, info.underlineSegment[1] = f.underlineEnd;
  info.overlineSegment[0] = f.overlineStart, info.overlineSegment[1] = f.overlineEnd;
  info.strikeSegment[0] = f.strikeStart, info.strikeSegment[1] = f.strikeEnd;
  KvString typeface;
  bool bold = false, italic = false;
  int charset = 0, pitch = 0;
  f.style.typefaceData(typeface, bold, italic, charset, pitch);
  info.charset = charset;
  if (!f.style.fontFileName().isEmpty() || typeface.isEmpty()) {
    info.fontName = f.style.fontFileName().isEmpty() ? typeface : f.style.fontFileName();
    info.bigFontName = f.style.bigFontFileName();
  } else {
    info.typeface = typeface;
    info.isBold = bold ? 1 : 0;
    info.isItalic = italic ? 1 : 0;
  }
  info.endsLine = f.isLineBreak;
  info.endsParagraph = f.isParagraphBreak;
}
