// The MText drawn from its layout, exploded through the explode engine, and its fragments
// described as plain records.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KvCmColor.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbField.h"
#include "KvDbHostAppServices.h"
#include "KvDbMText.h"
#include "KvDbMTextBackground.h"
#include "KvDbMTextImpl.h"
#include "KvDbMTextObjectContextData.h"
#include "KvDbRawHeader.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbViewportAnnotationContext.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiDrawObjectForExplode.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvMTextFragmentInfo.h"
#include "KvMTextLayout.h"
#include "KvMTextRender.h"
#include "KvMutexPool.h"
#include "KvRaise.h"
#include "KvTextFieldBackground.h"
#include "KvThreadRegistry.h"

namespace {

constexpr int32_t kExplodeKind = 5;
constexpr int32_t kGeometryKind = 2;
constexpr int32_t kExtentsKind = 7;

// The record's own vertical flag, which a style that could not be filled (its fonts not
// loadable) still has: flow by style reads it whatever the fonts.
bool styleRecordIsVertical(KvDbObjectId styleId) {
  KvDbObjectPtr object;
  if (styleId.isNull() || styleId.openCore(object, KvDb::openForReading, true) != eOk) return false;
  const KvDbTextStyleTableRecordPtr record = KvDbTextStyleTableRecord::query(object.get());
  return record && record->isVertical();
}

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
    // The style holds the record's metrics and flags over the default font.
    props.style.assignVertical(styleRecordIsVertical(styleId));
  }
  props.style.assignMirroredX(false);
  props.style.assignMirroredY(false);
  // Flow 1 and 2 read across, 5 and above as the style says, the others down.
  const uint8_t flow = impl.data_.flowDirection;
  props.style.assignVertical(flow == 1 || flow == 2 ? false
                             : flow >= 5            ? props.style.isVertical()
                                                    : true);
  props.style.assignTextHeight(impl.data_.textHeight);
  props.color = color;
  return props;
}

// The contents a layout reads: the code text of the MText's "TEXT" field, whose pieces the
// parser marks as field text, else the stored contents. A field that does not open leaves the
// stored contents: drawing never fails for a field.
void substituteField(const KvDbMText& mtext, KvMTextRendererData& data) {
  if (!mtext.hasFields()) return;
  KvDbObjectPtr object;
  try {
    object = mtext.openField(KvString(u"TEXT"), KvDb::openForReading);
  } catch (const KvError&) {
    return;
  }
  if (const KvDbFieldPtr field = KvDbField::query(object.get())) {
    data.contents = field->composeFieldCode(KvDbFieldCodeOption::valueText |
                                            KvDbFieldCodeOption::wrapMarkers);
    data.hasFieldContents = 1;
  }
}

// The fragments of the MText laid out in the context; data (the entity's block, contents
// substituted) receives the layout's sizes.
void layOut(KvDbDatabase* database, KvGiContext& context, const TextProps& initial,
            const MTextColumnData& columnSettings, KvMTextRendererData& data,
            KvMTextPlacedFragments& fragments) {
  data.isVertical = 0;
  if (initial.style.isVertical()) {
    layoutVertical(context, database, data, initial, false, fragments);
    data.isVertical = 1;
    return;
  }
  if (columnSettings.columnType != 0) {
    // The column outputs belong to this layout, not to the entity's stored record.
    MTextColumnData columns = columnSettings;
    columns.columnActualWidths = KvArray<double>();
    columns.columnActualHeights = KvArray<double>();
    layoutInColumns(context, database, data, columns, initial, data.textHeight,
                    data.lineSpacingStyle, fragments);
    return;
  }
  layoutHorizontal(context, database, data, initial, false, fragments);
}

// The placement, frame and columns a representation gives the block; columns of its own
// replace the entity's. Dynamic columns with manual heights and no last column yet take as
// many columns as the heights fill.
void takeRepresentation(const KvDbMTextObjectContextData& representation, KvMTextRendererData& data,
                        MTextColumnData& columns) {
  const KvDbMTextObjectContextDataImpl& at = *representation.mtextDataImpl();
  data.location = representation.fetchLocation();
  data.attachment = representation.fetchAttachment();
  data.xDirection = representation.fetchDirection();
  data.actualWidth = representation.fetchActualWidth();
  data.actualHeight = representation.fetchActualHeight();
  data.referenceWidth = representation.fetchWidth();
  data.definedHeight = representation.fetchDefinedHeight();
  columns = MTextColumnData();
  if (at.columns.columnType == 0) return;
  columns = at.columns;
  data.referenceWidth = at.columns.columnWidth;
  if (columns.columnType == 2 && !columns.autoHeight && data.lastColumnIndex == 0)
    columns.columnCount = 0;
}

// Each piece of field text gets the four corners of its grey box, in the world.
void computeFieldBackgrounds(KvGiContext& context, const KvMTextRendererData& data,
                             KvMTextPlacedFragments& fragments) {
  KvGeVector3d xAxis, yAxis, normal;
  data.computeAxes(xAxis, yAxis, normal);
  for (TextProps& f : fragments) {
    if (f.isTab || !f.hasText() || !f.isFieldText) continue;
    KvGePoint3d box[4];
    kvdbFieldBackgroundBox(context, f.style, f.text, f.textLength, box);
    const KvGeMatrix3d placement =
        kvdbFieldBackgroundPlacement(f.style, f.location, xAxis, normal, false);
    f.fieldBackgroundBox.clear();
    for (const KvGePoint3d& corner : box) f.fieldBackgroundBox.pushBack(placement * corner);
  }
}

// Everything a layout starts from: the initial style's fonts, size and colour, the block's
// contents (a field's text included), frame and spacing, and the column settings. A cache made
// from another key is stale, however the data came to change (a setter, a save's conversion).
std::u16string layoutKey(const TextProps& initial, const KvMTextRendererData& data,
                         const MTextColumnData& columns) {
  const KvGiTextStyle& style = initial.style;
  std::u16string key(style.fontFileName().view());
  key += u'|';
  key += style.bigFontFileName().view();
  KvString typeface;
  bool bold = false, italic = false;
  int charset = 0, pitch = 0;
  style.typefaceData(typeface, bold, italic, charset, pitch);
  key += u'|';
  key += typeface.view();
  const auto append = [&key](const char* format, auto... values) {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, format, values...);
    for (const char* c = numbers; *c; ++c) key += char16_t(*c);
  };
  append("|%d%d|%d|%d|%d", int(bold), int(italic), charset, pitch, int(style.isVertical()));
  for (const double v :
       {style.widthFactor(), style.slantAngle(), style.textHeight(), data.location.x,
        data.location.y, data.location.z, data.xDirection.x, data.xDirection.y, data.xDirection.z,
        data.normal.x, data.normal.y, data.normal.z, data.textHeight, data.referenceWidth,
        data.definedHeight, data.lineSpacingFactor, columns.columnWidth, columns.gutter})
    append("|%.17g", v);
  append("|%08x|%d|%d|%d|%d", unsigned(initial.color.color()), int(data.lineSpacingStyle),
         int(data.attachment), int(data.flowDirection), int(data.hasFieldContents));
  append("|%d|%d|%d|%d", int(columns.columnType), int(columns.columnCount), int(columns.autoHeight),
         int(data.insideTable));
  for (const double h : columns.columnHeights) append(",%.17g", h);
  key += u'|';
  key += data.contents.view();
  return key;
}

// Whether the MText stands in the block of a table, whose cells break over-long words: marked
// as a cell's text, or held by a table's block, which is then kept as the mark. The block is
// the MText's owner, not the drawing's current path: the layout is cached across drawings, and
// the block that holds an entity is its owner whichever path draws it.
uint8_t insideTable(const KvDbMText& mtext) {
  KvDbMTextImpl& impl = *KvDbMTextImpl::of(&mtext);
  if (impl.data_.insideTable) return 1;
  const KvDbObjectId owner = mtext.ownerObjectId();
  if (owner.isNull()) return 0;
  KvDbObjectPtr object;
  if (owner.openCore(object, KvDb::openForReading) != eOk) return 0;
  if (!kvdbIsInsideTableBlock(KvDbBlockTableRecord::query(object.get()).get())) return 0;
  impl.data_.insideTable = 1;
  return 1;
}

void lockFor(const KvDbMTextImpl& impl, std::optional<KvMutexPoolLock>& lock) {
  KvDbDatabaseImpl* db = impl.database_ ? impl.database_->databaseImpl() : nullptr;
  if (db && db->mutexPool_ && !impl.id_.isNull() && kvrxActiveThreads().activeCount.load() > 1)
    lock.emplace(impl.id_.stub(), db->mutexPool_.get());
}

// The MText's layout from its cache, laid out again (in the context given, else in one of its
// own database) when the cache is empty or was made from another style, colour or field text.
// Threads that share the drawing fill and read the cache under the object's pool lock.
std::shared_ptr<const KvMTextLayoutCache> cachedLayout(const KvDbMText& mtext,
                                                       KvGiContext* context) {
  KvDbMTextImpl& impl = *KvDbMTextImpl::of(&mtext);
  KvDbDatabase* database = mtext.owningDatabase();
  KvCmEntityColor color;
  color.assignColor(mtext.colorValue().packedColor());
  const TextProps initial = initialProps(impl, database, color);
  KvMTextRendererData data = impl.data_;
  substituteField(mtext, data);
  data.insideTable = insideTable(mtext);
  std::u16string key = layoutKey(initial, data, impl.columns_);
  std::optional<KvMutexPoolLock> lock;
  lockFor(impl, lock);
  if (impl.layoutCache_ && impl.layoutCache_->styleKey == key) return impl.layoutCache_;
  KvGiContextForDbDatabase fallback;
  if (!context) {
    fallback.attachDatabase(database, false);
    context = &fallback;
  }
  auto fresh = std::make_shared<KvMTextLayoutCache>();
  fresh->styleKey = std::move(key);
  fresh->baseColor = color;
  fresh->baseStyle = initial.style;
  fresh->data = data;
  layOut(database, *context, initial, impl.columns_, fresh->data, fresh->fragments);
  if (fresh->data.hasFieldContents) computeFieldBackgrounds(*context, fresh->data, fresh->fragments);
  impl.layoutCache_ = fresh;
  return fresh;
}

}  // namespace

std::vector<std::vector<KvGePoint3d>> kvdbMTextFrameOutlines(const KvDbMText& mtext) {
  std::vector<std::vector<KvGePoint3d>> rings;
  const KvDbMTextImpl& impl = *KvDbMTextImpl::of(&mtext);
  if (!(impl.backgroundFlags_ & KvMTextBackground::kTextFrame)) return rings;
  const std::shared_ptr<const KvMTextLayoutCache> layout = cachedLayout(mtext, nullptr);
  KvMTextBackgroundSettings settings;
  settings.scaleFactor = impl.backgroundScaleFactor_;
  settings.flags = impl.backgroundFlags_;
  settings.heldByAttribute = impl.heldByAttribute_ != 0;
  std::vector<KvGePoint3d> boxes, outline;
  kvdbComputeBackgroundBoxes(settings, layout->data, impl.columns_, boxes, outline);
  // A closed outline names its first point once.
  if (outline.size() > 1 && outline.front().isEqualTo(outline.back())) outline.pop_back();
  if (outline.size() > 2) {
    rings.push_back(outline);
    return rings;
  }
  for (size_t i = 0; i + 5 <= boxes.size(); i += 5)
    rings.emplace_back(boxes.begin() + long(i), boxes.begin() + long(i + 4));
  return rings;
}

namespace {

// Field text is shaded unless the pass only measures, the context asks for the stored text
// (its flag 1) or the host hides fields (FIELDDISPLAY 0).
bool shadesFields(const KvGiCommonDraw& draw) {
  const KvGiContext* context = draw.drawContext();
  KvDbDatabase* database = context ? context->database() : nullptr;
  const KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  return draw.regenKind() != kExtentsKind && host && !(context->contextFlags() & 1u) &&
         host->fetchFIELDDISPLAY() != 0;
}

void shadeField(KvGiGeometry& geometry, KvGiSubEntityTraits& traits, const TextProps& f) {
  if (f.fieldBackgroundBox.length() != 4) return;
  KvCmEntityColor grey;
  grey.assignRgb(192, 192, 192);
  traits.assignTrueColor(grey);
  const int32_t fill = traits.getFillType();
  traits.assignFillType(1);
  const KvGePoint3d corners[4] = {f.fieldBackgroundBox[0], f.fieldBackgroundBox[1],
                                  f.fieldBackgroundBox[2], f.fieldBackgroundBox[3]};
  geometry.emitPolygon(4, corners);
  traits.assignFillType(fill);
}

// The two points an MText without text declares as its extents: its reference width along
// the x axis and one text height along the y axis, placed by the attachment.
void emptyExtents(const KvMTextRendererData& data, KvGePoint3d box[2]) {
  KvGeVector3d x, y, n;
  data.computeAxes(x, y, n);
  if (x.length() > 1e-10) x = x * (1.0 / x.length());
  const double w = data.referenceWidth, h = data.textHeight;
  KvGePoint3d p1 = data.location, p2 = data.location;
  switch (data.horizontalMode()) {
    case 1:
      p1 = p1 - x * (w / 2.0);
      p2 = p2 + x * (w / 2.0);
      break;
    case 2:
      p1 = p1 - x * w;
      break;
    default:
      p2 = p2 + x * w;
      break;
  }
  switch (data.verticalMode()) {
    case 3:
      p1 = p1 - y * h;
      break;
    case 2:
      p1 = p1 - y * (h / 2.0);
      p2 = p2 + y * (h / 2.0);
      break;
    default:
      p2 = p2 + y * h;
      break;
  }
  box[0] = p1;
  box[1] = p2;
}

void emitSegment(KvGiGeometry& geometry, const KvGePoint3d& from, const KvGePoint3d& to) {
  const KvGePoint3d points[2] = {from, to};
  geometry.emitPolyline(2, points, nullptr, -1);
}

}  // namespace

namespace {

// Fill and frame, then the fragments with their decorations, in the geometry the pass gives.
// A world pass (world given) in which nothing was drawn still declares the reference box.
void drawLaidOut(const KvDbMTextImpl& impl, KvGiCommonDraw& draw, KvGiGeometry& geometry,
                 KvGiWorldGeometry* world, const KvMTextRendererData& data,
                 const MTextColumnData& columns, const KvMTextPlacedFragments& fragments,
                 const KvCmEntityColor& baseColor) {
  KvGiSubEntityTraits& traits = draw.traits();
  const int32_t kind = draw.regenKind();
  if (impl.backgroundFlags_ & (KvMTextBackground::kFill | KvMTextBackground::kTextFrame)) {
    KvMTextBackgroundSettings settings;
    settings.scaleFactor = impl.backgroundScaleFactor_;
    settings.flags = impl.backgroundFlags_;
    settings.heldByAttribute = impl.heldByAttribute_ != 0;
    std::vector<KvGePoint3d> boxes, outline;
    kvdbComputeBackgroundBoxes(settings, data, columns, boxes, outline);
    const KvCmEntityColor entityColor = traits.getTrueColor();
    if ((impl.backgroundFlags_ & KvMTextBackground::kFill) && kind != kExplodeKind) {
      // The fill is in the MText's background colour, or in the colour of the background the
      // drawing of a database is made on; the draw flags it needs are added for it alone.
      uint32_t bits = 0x100010;
      if (kind != kExtentsKind) {
        const auto* dbContext = dynamic_cast<const KvGiContextForDbDatabase*>(draw.drawContext());
        KvCmEntityColor fill;
        if (!(impl.backgroundFlags_ & KvMTextBackground::kUseDrawingColor)) {
          fill.assignColor(impl.backgroundColor_.packedColor());
          traits.assignTrueColor(fill);
        } else if (dbContext) {
          const uint32_t packed = dbContext->backgroundColour();
          fill.assignRgb(uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16));
          traits.assignTrueColor(fill);
          bits = 0x2110090;
        }
      }
      const uint32_t oldFlags = traits.getDrawFlags();
      const bool changeFlags = (oldFlags & bits) != bits;
      if (changeFlags) traits.assignDrawFlags(oldFlags | bits);
      traits.assignFillType(1);
      for (size_t i = 0; i + 5 <= boxes.size(); i += 5) geometry.emitPolygon(4, &boxes[i]);
      traits.assignFillType(2);
      if (changeFlags) traits.assignDrawFlags(oldFlags);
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
  const bool shading = data.hasFieldContents && shadesFields(draw);
  const KvCmEntityColor drawingColor = traits.getTrueColor();
  const bool explode = kind == kExplodeKind;
  const KvGiContext* drawContext = draw.drawContext();
  KvDbDatabase* database =
      drawContext && drawContext->database() ? drawContext->database() : impl.database_;
  // The pieces of an explode follow their layer's linetype, not the MText's.
  if (explode && database && !fragments.empty()) {
    const KvDbObjectId byLayer = database->byLayerLinetypeId();
    if (!byLayer.isNull()) traits.assignLineType(byLayer.stub());
  }
  const KvDbObjectId continuous = database ? database->continuousLinetypeId() : KvDbObjectId();
  int32_t drawn = 0;
  for (const TextProps& f : fragments) {
    if (draw.regenAborted()) break;
    if (f.hasText() && !f.isTab) {
      ++drawn;
      if (shading && f.isFieldText) shadeField(geometry, traits, f);
      traits.assignTrueColor(f.color == baseColor ? drawingColor : f.color);
      KvGiTextStyle style = f.style;
      // An explode keeps underline and overline in the text's style, except a split stack's
      // bar.
      style.assignUnderline(explode && f.hasUnderline && !f.underlineAsLine);
      style.assignOverline(explode && f.hasOverline && !f.overlineAsLine);
      style.assignStrikeThrough(false);
      geometry.emitText(f.location, normal, xAxis, f.text, f.textLength, true, &style);
      if (explode) {
        if (f.underlineAsLine && f.hasUnderline)
          emitSegment(geometry, f.underlineStart, f.underlineEnd);
        else if (f.overlineAsLine && f.hasOverline)
          emitSegment(geometry, f.overlineStart, f.overlineEnd);
      }
    }
    if (explode || !(f.hasUnderline || f.hasOverline || f.hasStrike)) continue;
    // Decorations are solid lines whatever the MText's linetype; a tab under an underline is
    // underlined as well.
    const KvGiObjectId linetype = traits.getLineType();
    if (!continuous.isNull()) traits.assignLineType(continuous.stub());
    if (f.hasUnderline) emitSegment(geometry, f.underlineStart, f.underlineEnd);
    if (f.hasOverline) emitSegment(geometry, f.overlineStart, f.overlineEnd);
    if (f.hasStrike) emitSegment(geometry, f.strikeStart, f.strikeEnd);
    traits.assignLineType(linetype);
  }
  // Contents of codes alone draw nothing; the extents still hold the reference box.
  if (world && drawn == 0 && kind != kExplodeKind && kind != kGeometryKind) {
    KvGePoint3d box[2];
    emptyExtents(data, box);
    world->declareExtents(box);
  }
}

}  // namespace

bool KvDbMText::onDrawWorld(KvGiWorldDraw* draw) const {
  requireOpenForRead();
  const KvDbMTextImpl& impl = *KvDbMTextImpl::of(this);
  KvGiWorldGeometry& geometry = draw->worldGeometry();
  const int32_t kind = draw->regenKind();
  // Representations per scale are drawn per viewport. Passes that measure or explode take the
  // entity's own placement: the Release 12 explode draws in the world only, and an MText that
  // waited for a viewport there would be missing from the file.
  if (kind < kExplodeKind && kvdbIsAnnotativeByContextData(this)) return false;
  if (impl.data_.contents.isEmpty()) {
    // Nothing to draw; the extents still cover the reference width by one text height, placed
    // by the attachment. An explode makes nothing of a declared box.
    if (kind != kExplodeKind && kind != kGeometryKind) {
      KvGePoint3d box[2];
      emptyExtents(impl.data_, box);
      geometry.declareExtents(box);
    }
    return true;
  }
  // A long text being dragged shows its reference box alone: laying it out at every step of the
  // drag would cost more than it shows. The layout cache is left as it is.
  if (draw->whileDragging() && impl.data_.contents.length() > 1000 &&
      std::fabs(impl.data_.referenceWidth) > 1e-10 && std::fabs(impl.data_.definedHeight) > 1e-10) {
    KvMTextRendererData outline = impl.data_;
    const MTextColumnData& c = impl.columns_;
    if (c.columnType != 0)
      outline.referenceWidth = (c.columnCount - 1) * c.gutter + c.columnCount * c.columnWidth;
    std::vector<KvGePoint3d> corners;
    kvdbReferenceBoxCorners(outline, impl.data_.textHeight, corners);
    KvGePoint3d ring[5] = {corners[0], corners[1], corners[3], corners[2], corners[0]};
    const KvGeMatrix3d rotation = kvdbMTextRotation(outline);
    if (!rotation.isEqualTo(KvGeMatrix3d()))
      for (KvGePoint3d& p : ring) p = rotation * p;
    geometry.emitPolyline(5, ring, nullptr, -1);
    return true;
  }
  const std::shared_ptr<const KvMTextLayoutCache> layout =
      cachedLayout(*this, draw->drawContext());
  drawLaidOut(impl, *draw, geometry, &geometry, layout->data, impl.columns_, layout->fragments,
              layout->baseColor);
  return true;
}

void KvDbMText::onDrawViewport(KvGiViewportDraw* draw) const {
  requireOpenForRead();
  const KvDbMTextImpl& impl = *KvDbMTextImpl::of(this);
  if (impl.data_.contents.isEmpty()) return;
  KvDbObjectContextDataPtr found;
  double factor = 1.0;
  if (!kvdbAnnotativeViewportSelect(this, draw, found, factor)) return;
  const KvDbMTextObjectContextDataPtr representation =
      KvDbMTextObjectContextData::query(found.get());

  KvDbDatabase* database = owningDatabase();
  KvCmEntityColor color;
  color.assignColor(colorValue().packedColor());
  TextProps initial = initialProps(impl, database, color);
  // The viewport's scale sizes the text against the default one; its representation places it
  // and gives its frame and columns. Nothing of this goes into the entity's layout cache.
  KvMTextRendererData data = impl.data_;
  data.textHeight = factor * impl.data_.textHeight;
  initial.style.assignTextHeight(data.textHeight);
  MTextColumnData columns = impl.columns_;
  if (representation) takeRepresentation(*representation, data, columns);
  if (kvdbHasAnnoPaperOrientation(this)) {
    const KvGiContext* context = draw->drawContext();
    KvDbDatabase* settings = context && context->database() ? context->database() : database;
    data.paperViewport = &draw->viewportInfo();
    data.paperOriented = 1;
    data.tileModeOn = settings && !kvdbRawHeader(settings).vars.TILEMODE ? 0 : 1;
  }
  substituteField(*this, data);
  data.insideTable = insideTable(*this);

  KvGiContext* context = draw->drawContext();
  KvGiContextForDbDatabase fallback;
  if (!context) {
    fallback.attachDatabase(database, false);
    context = &fallback;
  }
  KvMTextPlacedFragments fragments;
  layOut(database, *context, initial, columns, data, fragments);
  if (data.hasFieldContents) computeFieldBackgrounds(*context, data, fragments);
  drawLaidOut(impl, *draw, draw->viewportGeometry(), nullptr, data, columns, fragments, color);
}

KvResult KvDbMText::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  requireOpenForRead();
  KvGiDrawObjectForExplodeMText engine;
  const KvDbMTextImpl& impl = *KvDbMTextImpl::of(this);
  engine.textStyleId =
      impl.textStyleId_.isNull() ? KvDbMTextImpl::firstTextStyleOf(owningDatabase()) : impl.textStyleId_;
  return engine.collectEntities(this, pieces);
}

namespace {
KvDbMTextObjectContextDataPtr scaleRepresentation(const KvDbMText& mtext);
KvMTextRendererData laidOutData(const KvDbMText& mtext, KvMTextPlacedFragments* fragments,
                                bool followScale = true);
}  // namespace

void KvDbMText::explodeFragments(int (*function)(const MTextFragmentInfo&, void*),
                                 void* data) const {
  requireOpenForRead();
  if (!function) return;
  // The fragments of the current scale's representation, or those of the layout cache.
  KvMTextPlacedFragments fragments;
  laidOutData(*this, &fragments);
  KvGiTextStyle reference = kvdbMTextInitialProps(*this).style;
  const KvFont* previousFont = reference.font().get();
  const KvFont* previousBig = reference.bigFont().get();
  for (const TextProps& f : fragments) {
    MTextFragmentInfo info;
    kvdbFillFragmentInfo(f, info);
    const KvFont* font = f.style.font().get();
    const KvFont* big = f.style.bigFont().get();
    if (font == previousFont && big == previousBig)
      info.fontChange = 0;
    else if (font == reference.font().get() && big == reference.bigFont().get())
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
  // SHX styles name their fonts by file; the others (a TrueType font named by its file
  // included) by typeface, the file name standing in for an empty one.
  if (f.style.isShxFont()) {
    info.fontName = f.style.fontFileName().isEmpty() ? typeface : f.style.fontFileName();
    info.bigFontName = f.style.bigFontFileName();
  } else {
    info.typeface = typeface.isEmpty() ? f.style.fontFileName() : typeface;
    info.isBold = bold ? 1 : 0;
    info.isItalic = italic ? 1 : 0;
  }
  info.endsLine = f.isLineBreak;
  info.endsParagraph = f.isParagraphBreak;
}

// --- boxes and placement ------------------------------------------------------------------------

namespace {

// The representation of the current annotation scale when it is not the default one (whose
// values are the entity's own); null otherwise. Context data of another class raises.
KvDbMTextObjectContextDataPtr scaleRepresentation(const KvDbMText& mtext) {
  const KvDbObjectContextDataPtr current = KvDbMTextImpl::of(&mtext)->currentContextData();
  if (!current) return KvDbMTextObjectContextDataPtr();
  const KvDbMTextObjectContextDataPtr representation =
      KvDbMTextObjectContextData::query(current.get());
  if (!representation)
    kvrxThrowNotThatKindOfClass(current->dynamicClass(), KvDbMTextObjectContextData::staticClass());
  return representation->isDefaultRepresentation() ? KvDbMTextObjectContextDataPtr()
                                                   : representation;
}

// The MText's data after a layout in a context of its own database: the actual sizes and the
// glyph extents are the layout's, everything else the entity's. Under the representation of
// the current scale (followScale) the layout is that representation's, made on a copy that
// leaves the cache alone.
KvMTextRendererData laidOutData(const KvDbMText& mtext, KvMTextPlacedFragments* fragments,
                                bool followScale) {
  if (followScale) {
    if (const KvDbMTextObjectContextDataPtr representation = scaleRepresentation(mtext)) {
      const KvDbMTextImpl& impl = *KvDbMTextImpl::of(&mtext);
      KvMTextRendererData data = impl.data_;
      KvMTextPlacedFragments own;
      impl.layoutForContext(mtext, *representation, data, fragments ? fragments : &own);
      return data;
    }
  }
  const std::shared_ptr<const KvMTextLayoutCache> layout = cachedLayout(mtext, nullptr);
  if (fragments) *fragments = layout->fragments;
  return layout->data;
}

// The reference-box corners (top left, top right, bottom left, bottom right) in place.
std::vector<KvGePoint3d> placedBoxCorners(const KvDbMText& mtext) {
  const KvDbMTextImpl& impl = *KvDbMTextImpl::of(&mtext);
  KvMTextRendererData data = laidOutData(mtext, nullptr);
  // A representation that keeps to the paper has no viewport here: the default axes apply
  // unless the drawing shows a paper layout.
  if (scaleRepresentation(mtext) && kvdbHasAnnoPaperOrientation(&mtext)) {
    const KvDbDatabase* database = mtext.owningDatabase();
    data.tileModeOn = database && !kvdbRawHeader(database).vars.TILEMODE ? 0 : 1;
    data.paperOriented = 1;
  }
  std::vector<KvGePoint3d> corners;
  kvdbReferenceBoxCorners(data, impl.data_.textHeight, corners);
  const KvGeMatrix3d rotation = kvdbMTextRotation(data);
  for (KvGePoint3d& corner : corners) corner = rotation * corner;
  return corners;
}

bool aboutZero(double v) { return std::fabs(v) <= 1e-10; }

}  // namespace

double KvDbMText::fetchActualWidth() const {
  requireOpenForRead();
  return laidOutData(*this, nullptr).actualWidth;
}

double KvDbMText::fetchActualHeight() const {
  requireOpenForRead();
  return laidOutData(*this, nullptr).actualHeight;
}

double KvDbMText::fetchBottomDepth() const {
  requireOpenForRead();
  return laidOutData(*this, nullptr, false).bottomDepth;
}

void KvDbMText::putDynamicColumnHeight(int32_t index, double height) {
  if (height < 0.0) throw KvError(eInvalidInput);
  requireOpenForWrite();
  KvDbMTextImpl& impl = *mtextImpl();
  const KvDbObjectContextDataPtr current = impl.currentContextData();
  const KvDbMTextObjectContextDataPtr representation =
      KvDbMTextObjectContextData::query(current.get());
  if (current && !representation)
    kvrxThrowNotThatKindOfClass(current->dynamicClass(), KvDbMTextObjectContextData::staticClass());
  // A representation of another scale keeps heights of its own; its layout is its own too.
  if (!current || current->isDefaultRepresentation()) {
    MTextColumnData& c = impl.columns_;
    if (c.columnType != 2 || c.autoHeight) throw KvError(eNotApplicable);
    if (index >= 0 && index < c.columnHeights.length()) {
      c.columnHeights.writableAt(index) = height;
      impl.resetLayout();
      // Laid out without a count, the text fills as many columns as the heights make it.
      c.columnCount = 0;
      const int32_t last = laidOutData(*this, nullptr, false).lastColumnIndex;
      c.columnCount = MTextColumnData::clampedCount(int64_t(last) + 1);
      impl.resetLayout();
    }
  }
  if (!representation) return;
  MTextColumnData& own = representation->mtextDataImpl()->columns;
  if (own.columnType != 2 || own.autoHeight) throw KvError(eNotApplicable);
  if (index < 0 || index >= own.columnHeights.length()) return;
  own.columnHeights.writableAt(index) = height;
  KvMTextRendererData copy = impl.data_;
  copy.lastColumnIndex = 0;
  impl.layoutForContext(*this, *representation, copy, nullptr);
  own.columnCount = MTextColumnData::clampedCount(int64_t(copy.lastColumnIndex) + 1);
}

bool KvDbMTextImpl::layoutForContext(const KvDbMText& self,
                                     const KvDbMTextObjectContextData& representation,
                                     KvMTextRendererData& data,
                                     std::vector<TextProps>* fragments) const {
  KvDbDatabase* database = self.owningDatabase();
  KvCmEntityColor color;
  color.assignColor(self.colorValue().packedColor());
  TextProps initial = initialProps(*this, database, color);
  // The representation's scale sizes the text against the default one, as the viewport shows it.
  data.textHeight = kvdbAnnotationSizeFactor(&self, &representation) * data_.textHeight;
  initial.style.assignTextHeight(data.textHeight);
  MTextColumnData columns = columns_;
  takeRepresentation(representation, data, columns);
  substituteField(self, data);
  KvGiContextForDbDatabase context;
  context.attachDatabase(database, false);
  KvMTextPlacedFragments own;
  layOut(database, context, initial, columns, data, fragments ? *fragments : own);
  return true;
}

KvResult KvDbMText::geometricExtents(KvGeExtents3d& extents) const {
  requireOpenForRead();
  extents = KvGeExtents3d();
  for (const KvGePoint3d& corner : placedBoxCorners(*this)) extents.include(corner);
  return eOk;
}

void KvDbMText::fetchBoxCorners(KvArray<KvGePoint3d>& corners) const {
  requireOpenForRead();
  corners.clear();
  for (const KvGePoint3d& corner : placedBoxCorners(*this)) corners.pushBack(corner);
}

void KvDbMText::fetchBoundingPoints(KvArray<KvGePoint3d>& points, double xGap,
                                    double yGap) const {
  requireOpenForRead();
  const KvDbMTextImpl& impl = *KvDbMTextImpl::of(this);
  KvMTextPlacedFragments fragments;
  const KvMTextRendererData data = laidOutData(*this, &fragments);
  const KvGePoint3d location = data.location;
  const KvGeMatrix3d rotation = kvdbMTextRotation(data);
  const KvGeMatrix3d back = rotation.inverted();
  KvGeExtents3d box;
  for (const TextProps& f : fragments) {
    // The glyph box is measured in the text's own frame, about the fragment's origin.
    const KvGePoint3d origin = back * f.location;
    box.include(KvGePoint3d(origin.x + f.extentsLow[0], origin.y + f.extentsLow[1], origin.z));
    box.include(KvGePoint3d(origin.x + f.extentsHigh[0], origin.y + f.extentsHigh[1], origin.z));
  }
  if (!box.isValidExtents()) {
    box.include(location);
    const int32_t row = data.verticalMode();
    if (row == 3) box.include(location - KvGeVector3d(0.0, impl.data_.textHeight, 0.0));
    if (row == 2) box.include(location - KvGeVector3d(0.0, impl.data_.textHeight / 2.0, 0.0));
  }
  const double z = location.z;
  const KvGePoint3d corners[4] = {
      KvGePoint3d(box.minPoint.x - xGap, box.maxPoint.y + yGap, z),
      KvGePoint3d(box.maxPoint.x + xGap, box.maxPoint.y + yGap, z),
      KvGePoint3d(box.minPoint.x - xGap, box.minPoint.y - yGap, z),
      KvGePoint3d(box.maxPoint.x + xGap, box.minPoint.y - yGap, z)};
  points.clear();
  for (const KvGePoint3d& corner : corners) points.pushBack(rotation * corner);
}

KvResult KvDbMText::putAttachmentKeepingPosition(int32_t attachment) {
  if (attachment < 1 || attachment > 9) return eInvalidInput;
  requireOpenForWrite();
  KvDbMTextImpl& impl = *mtextImpl();
  // Under the representation of another scale it is that representation that moves.
  const KvDbMTextObjectContextDataPtr representation = scaleRepresentation(*this);
  const int32_t old = representation ? representation->fetchAttachment() : impl.data_.attachment;
  if (old == attachment) return eOk;
  KvGePoint3d location = representation ? representation->fetchLocation() : impl.data_.location;
  const KvMTextRendererData data = laidOutData(*this, nullptr);
  bool vertical = impl.data_.flowDirection == kTtoB || impl.data_.flowDirection == kBtoT ||
                  impl.data_.flowDirection == 0;
  if (impl.data_.flowDirection >= kByStyle) {
    KvDbObjectId styleId = impl.textStyleId_;
    if (styleId.isNull()) styleId = KvDbMTextImpl::firstTextStyleOf(owningDatabase());
    KvGiTextStyle style;
    try {
      if (!styleId.isNull()) kvdbFillGiTextStyle(styleId, style);
    } catch (const KvError&) {
      // The style holds the record's metrics and flags over the default font.
      style.assignVertical(styleRecordIsVertical(styleId));
    }
    vertical = style.isVertical();
  }
  double width = 0.0, height = 0.0;
  if (data.isVertical) {
    width = aboutZero(data.definedHeight) ? data.actualWidth : data.definedHeight;
    height = aboutZero(data.referenceWidth) ? data.actualHeight : data.referenceWidth;
  } else {
    height = data.definedHeight;
    if (aboutZero(height)) height = data.actualHeight;
    if (aboutZero(height)) height = data.textHeight;
    const bool columns =
        representation ? representation->fetchColumnCount() > 1 : data.lastColumnIndex > 1;
    width = aboutZero(data.referenceWidth) || columns ? data.actualWidth : data.referenceWidth;
  }
  const double extent = vertical ? data.actualHeight : height;
  // Offsets of the old insertion point to the box's top left, then to the new insertion point.
  const auto column = [](int32_t a) { return (a - 1) % 3; };
  const auto row = [](int32_t a) { return (a - 1) / 3; };
  const double ox = -width / 2.0 * column(old);
  const double oy = extent / 2.0 * row(old);
  const double dx = ox + width / 2.0 * column(attachment);
  const double dy = oy - extent / 2.0 * row(attachment);
  const double r = fetchRotation();
  location.x += std::cos(r) * dx - std::sin(r) * dy;
  location.y += std::cos(r) * dy + std::sin(r) * dx;
  // The default representation holds the entity's own values and moves with them.
  const KvDbObjectContextDataPtr current = impl.currentContextData();
  if (const KvDbMTextObjectContextDataPtr held = KvDbMTextObjectContextData::query(current.get())) {
    held->putLocation(location);
    held->putAttachment(uint8_t(attachment));
  }
  if (representation) return eOk;
  impl.data_.location = location;
  impl.data_.attachment = uint8_t(attachment);
  impl.resetLayout();
  return eOk;
}

// --- stand-alone layout and drawing -------------------------------------------------------------

KvDbObjectId kvdbTextStyleIdByName(KvDbDatabase* database, const KvString& name) {
  if (!database || name.isEmpty()) return KvDbObjectId();
  KvDbObjectPtr object;
  if (database->textStyleTableId().openCore(object, KvDb::openForReading) != eOk) return {};
  const KvSmartPtr<KvDbSymbolTable> table = KvSmartPtr<KvDbSymbolTable>::queryFrom(object.get());
  const KvDbObjectId id = table ? table->fetchRecordId(name) : KvDbObjectId();
  KvDbObjectPtr record;
  if (id.isNull() || id.openCore(record, KvDb::openForReading) != eOk) return KvDbObjectId();
  const KvSmartPtr<KvDbTextStyleTableRecord> style = KvDbTextStyleTableRecord::query(record.get());
  return style && !style->isShapeFile() ? id : KvDbObjectId();
}

bool kvdbIsInsideTableBlock(KvDbBlockTableRecord* block) {
  if (!block) return false;
  const auto isTableName = [](const KvString& name) {
    return name.length() > 1 && name.view().substr(0, 2) == u"*T";
  };
  const KvString name = block->fetchName();
  if (isTableName(name)) return true;
  if (name.view().substr(0, 2) != u"*U") return false;
  KvArray<KvDbObjectId> references;
  block->blockReferenceIds(references, true);
  if (references.length() != 1) return false;
  KvDbObjectPtr reference;
  if (references[0].openCore(reference, KvDb::openForReading) != eOk || !reference) return false;
  KvDbObjectPtr owner;
  if (reference->ownerObjectId().openCore(owner, KvDb::openForReading) != eOk) return false;
  const KvSmartPtr<KvDbBlockTableRecord> holder = KvDbBlockTableRecord::query(owner.get());
  return holder && isTableName(holder->fetchName());
}

TextProps kvdbMTextInitialProps(const KvDbMText& mtext) {
  KvCmEntityColor color;
  color.assignColor(mtext.colorValue().packedColor());
  return initialProps(*KvDbMTextImpl::of(&mtext), mtext.owningDatabase(), color);
}

void kvdbRenderMTextData(KvGiWorldDraw* drawing, KvDbDatabase* database, KvMTextRendererData& data,
                         KvDbObjectId styleId, bool plain, KvMTextPlacedFragments& fragments,
                         bool draw) {
  KvGeVector3d xAxis, yAxis, normal;
  data.computeAxes(xAxis, yAxis, normal);
  if (fragments.empty()) {
    KvGiContext* context = drawing ? drawing->drawContext() : nullptr;
    KvGiContextForDbDatabase fallback;
    if (!context) {
      fallback.attachDatabase(database, false);
      context = &fallback;
    }
    TextProps base;
    if (styleId.isNull()) styleId = KvDbMTextImpl::firstTextStyleOf(database);
    try {
      if (!styleId.isNull()) kvdbFillGiTextStyle(styleId, base.style);
    } catch (const KvError&) {
      // The style holds the record's metrics and flags over the default font.
      base.style.assignVertical(styleRecordIsVertical(styleId));
    }
    base.style.assignMirroredX(false);
    base.style.assignMirroredY(false);
    const uint8_t flow = data.flowDirection;
    base.style.assignVertical(flow == 1 || flow == 2 ? false
                              : flow >= 5            ? base.style.isVertical()
                                                     : true);
    base.style.assignTextHeight(data.textHeight);
    if (drawing) base.color = drawing->traits().getTrueColor();
    if (base.style.isVertical()) {
      layoutVertical(*context, database, data, base, plain, fragments);
    } else {
      data.isVertical = 0;
      layoutHorizontal(*context, database, data, base, plain, fragments);
      computeFieldBackgrounds(*context, data, fragments);
    }
  }
  if (!draw || !drawing) return;
  KvGiWorldGeometry& geometry = drawing->worldGeometry();
  KvGiSubEntityTraits& traits = drawing->traits();
  const bool shading = shadesFields(*drawing);
  for (const TextProps& f : fragments) {
    if (drawing->regenAborted()) break;
    if (f.hasText() && !f.isTab) {
      if (shading && f.isFieldText) shadeField(geometry, traits, f);
      traits.assignTrueColor(f.color);
      geometry.emitText(f.location, normal, xAxis, f.text, f.textLength, true, &f.style);
    }
    if (f.hasUnderline) emitSegment(geometry, f.underlineStart, f.underlineEnd);
    if (f.hasOverline) emitSegment(geometry, f.overlineStart, f.overlineEnd);
    if (f.hasStrike) emitSegment(geometry, f.strikeStart, f.strikeEnd);
  }
}
