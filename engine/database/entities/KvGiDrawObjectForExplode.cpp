#include "KvGiDrawObjectForExplode.h"

#include <cmath>
#include <string>
#include <vector>

#include "KvCmColor.h"
#include "KvDbDatabase.h"
#include "KvDbEntity.h"
#include "KvDbLine.h"
#include "KvDbPolyline.h"
#include "KvDbSymbolTable.h"
#include "KvDbText.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiGeometry.h"
#include "KvGiViewport.h"

namespace {

constexpr double kTol = 1e-10;

KvGeVector3d unitOr(const KvGeVector3d& v, const KvGeVector3d& fallback) {
  const double length = v.length();
  return length > kTol ? v * (1.0 / length) : fallback;
}

bool sameName(const KvString& a, const KvString& b) { return a.compareIgnoringCase(b) == 0; }

// The traits the drawing sets; they go to every entity made while they are in force.
class Traits : public KvStaticRxObject<KvGiSubEntityTraits> {
 public:
  void assignColorIndex(int16_t index) override {
    color.assignColorIndex(index);
  }
  void assignTrueColor(const KvCmEntityColor& c) override { color = c; }
  void assignLayer(KvGiObjectId id) override { layer = id; }
  void assignLineType(KvGiObjectId id) override { lineType = id; }
  void assignSelectionMarker(intptr_t) override {}
  void assignFillType(int32_t type) override { fillType = type; }
  void assignLineWeight(int32_t weight) override { lineWeight = weight; }
  void assignLineTypeScale(double scale) override { lineTypeScale = scale; }
  void assignThickness(double t) override { thickness = t; }
  void assignPlotStyle(int32_t, KvGiObjectId) override {}
  void assignMaterial(KvGiObjectId) override {}
  void assignMapper(const KvGiMapper*) override {}
  int16_t getColorIndex() const override { return color.indexValue(); }
  KvCmEntityColor getTrueColor() const override { return color; }
  KvGiObjectId getLayer() const override { return layer; }
  KvGiObjectId getLineType() const override { return lineType; }
  int32_t getFillType() const override { return fillType; }
  int32_t getLineWeight() const override { return lineWeight; }
  double getLineTypeScale() const override { return lineTypeScale; }
  double getThickness() const override { return thickness; }
  int32_t getPlotStyleType() const override { return 0; }
  KvGiObjectId getPlotStyleId() const override { return nullptr; }
  KvGiObjectId getMaterial() const override { return nullptr; }
  const KvGiMapper* getMapper() const override { return nullptr; }

  KvCmEntityColor color{uint32_t(KvCmEntityColor::kByLayer) << 24};
  KvGiObjectId layer = nullptr;
  KvGiObjectId lineType = nullptr;
  int32_t fillType = 2;
  int32_t lineWeight = -1;
  double lineTypeScale = 1.0;
  double thickness = 0.0;
};

}  // namespace

// The world drawing and its geometry in one object: every primitive goes to the engine.
class KvGiDrawObjectForExplode::Draw : public KvStaticRxObject<KvGiWorldDraw> {
 public:
  class Geometry : public KvStaticRxObject<KvGiWorldGeometry> {
   public:
    explicit Geometry(KvGiDrawObjectForExplode& e) : e_(e) {}
    KvGeMatrix3d modelToWorldMatrix() const override {
      return stack_.empty() ? KvGeMatrix3d() : stack_.back();
    }
    KvGeMatrix3d worldToModelMatrix() const override { return modelToWorldMatrix().inverted(); }
    void pushTransformMatrix(const KvGeMatrix3d& m) override {
      stack_.push_back(modelToWorldMatrix() * m);
    }
    void pushTransformNormal(const KvGeVector3d& normal) override {
      pushTransformMatrix(KvGeMatrix3d::ocsToWcsMatrix(normal));
    }
    void popTransform() override {
      if (!stack_.empty()) stack_.pop_back();
    }
    void emitCircleThroughPoints(const KvGePoint3d&, const KvGePoint3d&,
                                 const KvGePoint3d&) override { e_.onLeftOut(); }
    void emitCircle(const KvGePoint3d&, double, const KvGeVector3d&) override { e_.onLeftOut(); }
    void emitArcThroughPoints(const KvGePoint3d&, const KvGePoint3d&, const KvGePoint3d&,
                              int32_t) override { e_.onLeftOut(); }
    void emitArc(const KvGePoint3d&, double, const KvGeVector3d&, const KvGeVector3d&, double,
                 int32_t) override { e_.onLeftOut(); }
    void emitPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                      intptr_t) override {
      withTransform(count, points, normal,
                    [&](const KvGePoint3d* p, const KvGeVector3d* n) { e_.onPolyline(count, p, n); });
    }
    void emitPolygon(int32_t count, const KvGePoint3d* points) override {
      // A filled polygon is a fill: an explode makes no entity of it.
      if (e_.regenKind_ == kExplodeKind) return;
      std::vector<KvGePoint3d> closed(points, points + std::max(count, 0));
      if (!closed.empty()) closed.push_back(closed.front());
      emitPolyline(int32_t(closed.size()), closed.data(), nullptr, -1);
    }
    void emitLwPolyline(const KvGiPolyline&, uint32_t, uint32_t) override { e_.onLeftOut(); }
    void emitMesh(int32_t, int32_t, const KvGePoint3d*, const KvGiEdgeData*, const KvGiFaceData*,
                  const KvGiVertexData*) override { e_.onLeftOut(); }
    void emitShell(int32_t, const KvGePoint3d*, int32_t, const int32_t*, const KvGiEdgeData*,
                   const KvGiFaceData*, const KvGiVertexData*) override { e_.onLeftOut(); }
    void emitText(const KvGePoint3d& position, const KvGeVector3d& normal,
                  const KvGeVector3d& direction, const KvChar* characters, int32_t length,
                  bool raw, const KvGiTextStyle* style) override {
      if (!characters || !style) return;
      const KvGeMatrix3d m = modelToWorldMatrix();
      e_.onText(m * position, KvGeMatrix3d::transformVector(m, normal),
                KvGeMatrix3d::transformVector(m, direction), characters, length, raw, *style);
    }
    void emitTextScaled(const KvGePoint3d& position, const KvGeVector3d& normal,
                        const KvGeVector3d& direction, double height, double widthFactor,
                        double oblique, const KvChar* text) override {
      KvGiTextStyle style;
      if (e_.context_) e_.context_->defaultTextStyle(style);
      style.assignTextHeight(height);
      style.assignWidthFactor(widthFactor);
      style.assignSlantAngle(oblique);
      emitText(position, normal, direction, text, -1, true, &style);
    }
    void emitXline(const KvGePoint3d&, const KvGePoint3d&) override { e_.onLeftOut(); }
    void emitRay(const KvGePoint3d&, const KvGePoint3d&) override { e_.onLeftOut(); }
    void emitNurbs(const KvGeNurbCurve3d&) override { e_.onLeftOut(); }
    void emitEllipticalArc(const KvGeEllipArc3d&, const KvGePoint3d*, int32_t) override {
      e_.onLeftOut();
    }
    bool drawNested(const KvGiDrawable* drawable) override {
      if (!drawable) return false;
      drawable->applyTraits(&e_.draw_->traits_);
      if (!drawable->drawWorld(e_.draw_.get())) e_.onLeftOut();
      return true;
    }
    void pushClipRegion(KvGiClipBoundary*) override {}
    void popClipRegion() override {}
    void emitWorldLine(const KvGePoint3d points[2]) override { e_.onPolyline(2, points, nullptr); }
    void emitImage(const KvGiPixelBlockBGRA32&, const KvGePoint3d&, const KvGeVector3d&,
                   const KvGeVector3d&, int32_t) override { e_.onLeftOut(); }
    void emitEdgeLoop(const KvArray<KvGeCurve2d*>&) override { e_.onLeftOut(); }
    // A drawable that only declares its box has no geometry to explode.
    void declareExtents(const KvGePoint3d[2]) override {}

   private:
    template <class F>
    void withTransform(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                       F&& f) {
      if (count <= 0 || !points) return;
      if (stack_.empty()) return f(points, normal);
      const KvGeMatrix3d& m = stack_.back();
      std::vector<KvGePoint3d> moved(points, points + count);
      for (KvGePoint3d& p : moved) p = m * p;
      KvGeVector3d n;
      if (normal) n = KvGeMatrix3d::transformVector(m, *normal);
      f(moved.data(), normal ? &n : nullptr);
    }
    KvGiDrawObjectForExplode& e_;
    std::vector<KvGeMatrix3d> stack_;
  };

  explicit Draw(KvGiDrawObjectForExplode& e) : e_(e), geometry_(e) {}
  int32_t regenKind() const override { return e_.regenKind_; }
  bool regenAborted() const override { return false; }
  KvGiSubEntityTraits& traits() const override { return traits_; }
  KvGiGeometry& anyGeometry() const override { return geometry_; }
  bool whileDragging() const override { return false; }
  double deviationFor(int32_t, const KvGePoint3d&) const override { return 0.0; }
  uint32_t isolineCount() const override { return 4; }
  KvGiContext* drawContext() const override { return e_.context_; }
  const KvGiPathNode* currentPath() const override { return nullptr; }
  bool displaySilhouettes() const override { return false; }
  KvGiWorldGeometry& worldGeometry() const override { return geometry_; }

  KvGiDrawObjectForExplode& e_;
  mutable Traits traits_;
  mutable Geometry geometry_;
};

KvGiDrawObjectForExplode::KvGiDrawObjectForExplode() : draw_(std::make_unique<Draw>(*this)) {}

KvGiDrawObjectForExplode::~KvGiDrawObjectForExplode() = default;

KvResult KvGiDrawObjectForExplode::collectEntities(const KvDbEntity* entity,
                                                   KvArray<KvDbObjectPtr>& out) {
  if (!entity) return eNullObjectPointer;
  entity->requireOpenForRead();
  database_ = entity->owningDatabase();
  KvGiContextForDbDatabase context;
  context.attachDatabase(database_, false);
  context_ = &context;
  out_ = &out;
  made_ = 0;
  leftOut_ = 0;
  draw_->traits_ = Traits();
  entity->applyTraits(&draw_->traits_);
  const bool done = entity->drawWorld(draw_.get());
  context_ = nullptr;
  out_ = nullptr;
  if (!done) ++leftOut_;
  return made_ > 0 ? eOk : eNotApplicable;
}

void KvGiDrawObjectForExplode::applyTraits(KvDbEntity& entity) const {
  const Traits& t = draw_->traits_;
  if (database_) entity.applyDatabaseDefaults(database_, false);
  if (t.layer) entity.putLayerId(KvDbObjectId(t.layer), false, true);
  if (t.lineType) entity.putLinetypeId(KvDbObjectId(t.lineType), false);
  KvCmColor color;
  color.setPackedColor(t.color.color());
  entity.setColorValue(color, false);
  if (t.lineWeight != -1) entity.putLineWeight(t.lineWeight, false);
}

KvDbObjectId KvGiDrawObjectForExplode::resolveTextStyle(const KvGiTextStyle& style) {
  if (!database_) return KvDbObjectId();
  const KvDbObjectPtr tableObject = database_->textStyleTableId().openOrThrow();
  const KvSmartPtr<KvDbSymbolTable> table = KvDbSymbolTable::query(tableObject.get());
  if (!table) return KvDbObjectId();
  for (auto it = table->newIterator(); !it->done(); it->step()) {
    const KvDbSymbolTableRecordPtr record = it->openRecord();
    const auto textStyle = KvDbTextStyleTableRecord::query(record.get());
    if (!textStyle || textStyle->isShapeFile()) continue;
    const KvString file = textStyle->fetchFileName();
    if (!sameName(textStyle->fetchBigFontFileName(), style.bigFontFileName())) continue;
    if (!file.isEmpty()) {
      if (sameName(file, style.fontFileName())) return textStyle->id();
      continue;
    }
    KvString typeface;
    bool bold = false, italic = false;
    int charset = 0, pitch = 0;
    textStyle->fetchFont(typeface, bold, italic, charset, pitch);
    if (!typeface.isEmpty() && sameName(typeface, style.typefaceName())) return textStyle->id();
  }
  return KvDbObjectId();
}

void KvGiDrawObjectForExplode::addText(const KvString& text, const KvGePoint3d& position,
                                       const KvGeVector3d& normal, const KvGeVector3d& direction,
                                       const KvGiTextStyle& style) {
  if (text.isEmpty() || !out_) return;
  const KvGeVector3d n = unitOr(normal, KvGeVector3d(0.0, 0.0, 1.0));
  // The rotation is measured in the text's own coordinate system.
  const KvGeMatrix3d toOcs = KvGeMatrix3d::ocsToWcsMatrix(n).inverted();
  const KvGeVector3d d = KvGeMatrix3d::transformVector(toOcs, direction);
  const KvSmartPtr<KvDbText> entity = KvDbText::createInstance();
  applyTraits(*entity);
  entity->putNormal(n);
  entity->putPosition(position);
  entity->putRotation(std::atan2(d.y, d.x));
  entity->putHeight(std::fabs(style.textHeight()));
  if (std::fabs(style.widthFactor()) > kTol) entity->putWidthFactor(std::fabs(style.widthFactor()));
  entity->putOblique(style.slantAngle());
  entity->putMirroredInX(style.isBackwards());
  entity->putMirroredInY(style.isUpsideDown());
  const KvDbObjectId styleId = resolveTextStyle(style);
  if (!styleId.isNull()) entity->putTextStyle(styleId);
  entity->putTextString(text);
  out_->pushBack(KvDbObjectPtr(entity.get()));
  ++made_;
}

void KvGiDrawObjectForExplode::onText(const KvGePoint3d& position, const KvGeVector3d& normal,
                                      const KvGeVector3d& direction, const KvChar* characters,
                                      int32_t length, bool, const KvGiTextStyle& style) {
  const KvString text = length < 0 ? KvString(characters) : KvString(characters, length);
  addText(text, position, normal, direction, style);
}

void KvGiDrawObjectForExplode::onPolyline(int32_t count, const KvGePoint3d* points,
                                          const KvGeVector3d* normal) {
  if (count < 2 || !points || !out_) return;
  if (count == 2) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    applyTraits(*line);
    line->putStartPoint(points[0]);
    line->putEndPoint(points[1]);
    out_->pushBack(KvDbObjectPtr(line.get()));
    ++made_;
    return;
  }
  // The plane of the points: the given normal, else the first turn of the points.
  KvGeVector3d n = normal ? *normal : KvGeVector3d();
  for (int32_t i = 2; i < count && n.length() <= kTol; ++i)
    n = (points[1] - points[0]).cross(points[i] - points[0]);
  n = unitOr(n, KvGeVector3d(0.0, 0.0, 1.0));
  const KvGeMatrix3d toOcs = KvGeMatrix3d::ocsToWcsMatrix(n).inverted();
  int32_t used = count;
  const bool closed = (points[count - 1] - points[0]).length() <= kTol;
  if (closed) --used;
  const KvSmartPtr<KvDbPolyline> polyline = KvDbPolyline::createInstance();
  applyTraits(*polyline);
  polyline->putNormal(n);
  const KvGePoint3d first = toOcs * points[0];
  polyline->putElevation(first.z);
  for (int32_t i = 0; i < used; ++i) {
    const KvGePoint3d p = toOcs * points[i];
    polyline->insertVertex(uint32_t(i), KvGePoint2d(p.x, p.y));
  }
  polyline->putClosed(closed);
  out_->pushBack(KvDbObjectPtr(polyline.get()));
  ++made_;
}

// --- the MText variant ------------------------------------------------------------------------

KvString kvdbExplodeStyleName(const KvGiTextStyle& style) {
  std::u16string font;
  const KvString file = style.fontFileName();
  const bool shape = style.isShxFont() || (file.length() > 4 &&
                                           file.substring(file.length() - 4).compareIgnoringCase(
                                               KvString(u".shx")) == 0);
  if (shape || style.typefaceName().isEmpty()) {
    std::u16string name(file.view());
    const size_t slash = name.find_last_of(u"\\/");
    if (slash != std::u16string::npos) name.erase(0, slash + 1);
    const size_t dot = name.rfind(u'.');
    if (dot != std::u16string::npos) name.erase(dot);
    font = name;
    if (shape) font += u"_shx";
  } else {
    font = std::u16string(style.typefaceName().view());
  }
  std::u16string name = u"MtXpl_" + font;
  for (char16_t& c : name)
    if (c == u' ' || c == u'.') c = u'_';
  if (name.size() > 20) name.resize(20);
  return KvString(std::u16string_view(name));
}

void KvGiDrawObjectForExplodeMText::onText(const KvGePoint3d& position,
                                           const KvGeVector3d& normal,
                                           const KvGeVector3d& direction,
                                           const KvChar* characters, int32_t length, bool raw,
                                           const KvGiTextStyle& style) {
  std::u16string text = length < 0 ? std::u16string(characters)
                                   : std::u16string(characters, size_t(length));
  if (raw) {
    std::u16string doubled;
    for (char16_t c : text) {
      doubled += c;
      if (c == u'%') doubled += u'%';
    }
    text = doubled;
  }
  if (text.empty()) return;
  if (style.isOverlined()) text = u"%%O" + text;
  if (style.isUnderlined()) text = u"%%U" + text;
  KvGiTextStyle plain = style;
  plain.assignUnderline(false);
  plain.assignOverline(false);
  addText(KvString(std::u16string_view(text)), position, normal, direction, plain);
}

KvDbObjectId KvGiDrawObjectForExplodeMText::resolveTextStyle(const KvGiTextStyle& style) {
  // Text in the MText's own font keeps the MText's own style, whatever the other records hold.
  if (!textStyleId.isNull()) {
    KvGiTextStyle own;
    bool filled = false;
    try {
      filled = kvdbFillGiTextStyle(textStyleId, own);
    } catch (const KvError&) {
      filled = false;
    }
    if (filled && sameName(own.fontFileName(), style.fontFileName()) &&
        sameName(own.bigFontFileName(), style.bigFontFileName()) &&
        sameName(own.typefaceName(), style.typefaceName()))
      return textStyleId;
    // Without font services the drawing used the default style for a record it could not
    // fill; a record that names no font is that style.
    if (!filled && style.fontFileName().isEmpty() && style.bigFontFileName().isEmpty() &&
        style.typefaceName().isEmpty()) {
      KvDbObjectPtr object;
      if (textStyleId.openCore(object, KvDb::openForReading) == eOk)
        if (const auto record = KvDbTextStyleTableRecord::query(object.get())) {
          KvString typeface;
          bool bold = false, italic = false;
          int charset = 0, pitch = 0;
          record->fetchFont(typeface, bold, italic, charset, pitch);
          if (record->fetchFileName().isEmpty() && record->fetchBigFontFileName().isEmpty() &&
              typeface.isEmpty())
            return textStyleId;
        }
    }
  }
  const KvDbObjectId found = KvGiDrawObjectForExplode::resolveTextStyle(style);
  if (!found.isNull() || !database()) return found;
  const KvDbObjectPtr tableObject = database()->textStyleTableId().openOrThrow(KvDb::openForWriting);
  const KvSmartPtr<KvDbSymbolTable> table = KvDbSymbolTable::query(tableObject.get());
  if (!table) return KvDbObjectId();
  const KvString base = kvdbExplodeStyleName(style);
  KvString name = base;
  // A number after the name while the name is taken; the name stays within 20 characters.
  for (int32_t n = 1; table->containsName(name) && n < 10000; ++n) {
    const std::string digits = std::to_string(n);
    const KvString suffix(digits.c_str(), kvCodePageUtf8);
    name = base.firstChars(std::min<int32_t>(base.length(), 20 - suffix.length())) + suffix;
  }
  if (table->containsName(name)) return KvDbObjectId();
  const KvSmartPtr<KvDbTextStyleTableRecord> record = KvDbTextStyleTableRecord::createInstance();
  record->putName(name);
  if (!style.fontFileName().isEmpty())
    record->putFileName(style.fontFileName());
  else
    record->putFont(style.typefaceName(), false, false, 0, 0);
  if (!style.bigFontFileName().isEmpty()) record->putBigFontFileName(style.bigFontFileName());
  return table->addRecord(record.get());
}
