#include "KvGiDrawObjectForExplode.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "KvCmColor.h"
#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbArc.h"
#include "KvDbBlockReference.h"
#include "KvDbCircle.h"
#include "KvDbDatabase.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbExplodeToBlockForSave.h"
#include "KvDbEntity.h"
#include "KvDbFace.h"
#include "KvDbHatch.h"
#include "KvDbHostAppServices.h"
#include "KvDbLayoutViewports.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbObjectImpl.h"
#include "KvDbPolyFaceMesh.h"
#include "KvDbPolygonMesh.h"
#include "KvDbPolyline.h"
#include "KvDbRawHeader.h"
#include "KvDbSolid.h"
#include "KvDbSpline.h"
#include "KvDbSymbolTable.h"
#include "KvDbText.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbTransformedCopy.h"
#include "KvDbXline.h"
#include "KvError.h"
#include "KvFormatDouble.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePlanarity.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiCommonDraw.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiPolyline.h"
#include "KvGiTextMeasurer.h"
#include "KvGiViewport.h"
#include "KvGiViewportIdSource.h"

namespace {

constexpr double kTol = 1e-10;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Mesh sizes a polygon mesh can number.
constexpr int32_t kMaxMeshSize = 0x7FFF;
// A damaged block that holds itself explodes nested copies without end; this deep, it stops.
constexpr int32_t kMaxExplodeDepth = 64;

KvGeVector3d unitOr(const KvGeVector3d& v, const KvGeVector3d& fallback) {
  const double length = v.length();
  return length > kTol ? v * (1.0 / length) : fallback;
}

bool sameName(const KvString& a, const KvString& b) { return a.compareIgnoringCase(b) == 0; }

// The angle from the X axis of the normal's coordinate system to the vector, counter-clockwise
// about the normal, in [0, 2pi).
double angleInOcs(const KvGeVector3d& normal, const KvGeVector3d& vector) {
  const KvGeVector3d d = KvGeMatrix3d::transformVector(KvGeMatrix3d::wcsToOcsMatrix(normal), vector);
  double a = std::atan2(d.y, d.x);
  if (a < 0.0) a += kTwoPi;
  if (a >= kTwoPi) a -= kTwoPi;
  return a;
}

// The unit normal of a plane holding every point; false when the points are not coplanar.
// Collinear points lie in the plane through them that holds the Z direction, or in the XY plane
// when the line is level.
bool fitPlane(int32_t count, const KvGePoint3d* p, KvGeVector3d& normal) {
  if (count < 1) return false;
  double size = 0.0;
  for (int32_t i = 1; i < count; ++i) size = std::max(size, (p[i] - p[0]).length());
  const double slack = kTol * std::max(1.0, size);
  KvGeVector3d n = kvgeNewellSum(p, count);
  if (n.length() <= slack * slack) {
    KvGeVector3d along(0.0, 0.0, 0.0);
    for (int32_t i = 1; i < count && along.length() <= slack; ++i) along = p[i] - p[0];
    if (along.length() <= slack || std::fabs(unitOr(along, along).z) <= kTol)
      n = KvGeVector3d(0.0, 0.0, 1.0);
    else
      n = unitOr(along.cross(KvGeVector3d(0.0, 0.0, 1.0)).cross(along),
                 along.anyPerpendicular());
  }
  n = unitOr(n, KvGeVector3d(0.0, 0.0, 1.0));
  for (int32_t i = 1; i < count; ++i)
    if (std::fabs(n.dotProduct(p[i] - p[0])) > slack) return false;
  if (std::fabs(n.x) <= kTol && std::fabs(n.y) <= kTol) n = KvGeVector3d(0.0, 0.0, 1.0);
  normal = n;
  return true;
}

// The traits' colour, linetype and the rest, as an entity keeps them.
void copyTraits(const KvGiSubEntityTraitsData& t, KvDbEntity& entity) {
  if (t.layer) entity.putLayerId(KvDbObjectId(t.layer), false, false);
  KvCmColor color;
  color.setPackedColor(t.trueColor.color());
  entity.setColorValue(color, false);
  // Not handed down: vertices take the traits themselves, and a polyface's face records keep
  // the transparency of their own faces.
  entity.putTransparency(t.transparency.serializeOut(), false);
  if (t.lineType) entity.putLinetypeId(KvDbObjectId(t.lineType), false);
  entity.putLinetypeScale(t.lineTypeScale, false);
  entity.putLineWeight(t.lineWeight, false);
  // Refused in a drawing of colour-dependent plot styles, where the entity has none to take.
  entity.assignPlotStyleName(int8_t(t.plotStyleNameType), KvDbObjectId(t.plotStyleId), false);
  if (t.material) entity.putMaterialId(KvDbObjectId(t.material), false);
  if (t.mapper) entity.putMaterialMapper(t.mapper, false);
}

std::u16string textOf(const KvChar* characters, int32_t length) {
  if (!characters) return {};
  std::u16string text = length < 0 ? std::u16string(characters)
                                   : std::u16string(characters, size_t(length));
  while (!text.empty() && text.back() == u' ') text.pop_back();
  return text;
}

void replaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
  for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::u16string fixed10(double value) {
  KvString out;
  kvrxFormatDouble(out, value, 'f', 10, 0);
  return std::u16string(out.view());
}

std::u16string decimal(int value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// A file name as an MText font code names it: ".shx" added when it has no extension.
std::u16string shapeFileName(const KvString& name) {
  std::u16string file(name.view());
  if (file.find(u'.') == std::u16string::npos) file += u".shx";
  return file;
}

bool isShapeFont(const KvGiTextStyle& style) {
  const KvString& file = style.fontFileName();
  return style.isShxFont() ||
         (file.length() > 4 &&
          file.substring(file.length() - 4).compareIgnoringCase(KvString(u".shx")) == 0);
}

// Null for a database without a text style table.
KvSmartPtr<KvDbSymbolTable> textStyleTable(KvDbDatabase* database, KvDb::OpenMode mode) {
  if (!database || database->textStyleTableId().isNull()) return {};
  const KvDbObjectPtr object = database->textStyleTableId().openOrThrow(mode);
  const KvSmartPtr<KvDbSymbolTable> table = KvDbSymbolTable::query(object.get());
  if (!table)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbSymbolTable::staticClass());
  return table;
}

// Whether the record draws the style's text alike: its font names and switches, read from the
// record itself (no font is loaded).
bool recordMatches(KvDbObjectId id, const KvGiTextStyle& style) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk) return false;
  const auto record = KvDbTextStyleTableRecord::query(object.get());
  if (!record) return false;
  KvString typeface;
  bool bold = false, italic = false;
  int charset = 0, pitch = 0;
  record->fetchFont(typeface, bold, italic, charset, pitch);
  return sameName(record->fetchFileName(), style.fontFileName()) &&
         sameName(record->fetchBigFontFileName(), style.bigFontFileName()) &&
         sameName(typeface, style.typefaceName()) &&
         record->isVertical() == style.isVertical() &&
         record->isBackwards() == style.isBackwards() &&
         record->isUpsideDown() == style.isUpsideDown();
}

// Points of a curve for Release 12: by the deviation when it gives enough, else count evenly.
void samplePoints(const KvGeCurve3d& curve, double from, double to, double deviation,
                  int32_t count, KvArray<KvGePoint3d>& points) {
  points.clear();
  if (deviation > 0.0) curve.getSamplePoints(from, to, deviation, points);
  if (points.length() >= count) return;
  points.clear();
  for (int32_t i = 0; i < count; ++i)
    points.pushBack(curve.evalPoint(from + (to - from) * double(i) / double(count - 1)));
}

}  // namespace

// --- the vectorizer ----------------------------------------------------------------------------

// The plan view of the vectorizer, naming the viewport the explode reports to drawables that ask
// which viewport they draw for.
class KvGiExplodeViewport : public KvGiDummyViewport, public KvGiViewportIdSource {
 public:
  explicit KvGiExplodeViewport(const KvGiDrawObjectForExplode& e) : e_(e) {}
  KvGiObjectId viewportObjectId() const override { return e_.viewportId().stub(); }

 private:
  const KvGiDrawObjectForExplode& e_;
};

// Drawables get the vectorizer's own world face, which reports the explode's regeneration kind and
// no silhouettes; the viewport face is the explode's, as it names the viewport drawn for.
class KvGiExplodeViewportDraw : public KvStaticRxObject<KvGiViewportDraw> {
 public:
  KvGiExplodeViewportDraw(KvGiDrawObjectForExplode& e, KvGiBaseVectorizer& v)
      : e_(e), v_(v), view_(e) {}
  int32_t regenKind() const override { return e_.regenKind(); }
  bool regenAborted() const override { return false; }
  KvGiSubEntityTraits& traits() const override { return v_.traitsFace(); }
  KvGiGeometry& anyGeometry() const override { return v_.viewportGeometry(); }
  bool whileDragging() const override { return false; }
  double deviationFor(int32_t, const KvGePoint3d&) const override { return 0.0; }
  uint32_t isolineCount() const override { return v_.drawContext().isolineCount(); }
  KvGiContext* drawContext() const override { return &v_.drawContext(); }
  const KvGiPathNode* currentPath() const override { return v_.currentPath(); }
  bool displaySilhouettes() const override { return false; }
  KvGiViewport& viewportInfo() const override { return view_; }
  KvGiViewportGeometry& viewportGeometry() const override { return v_.viewportGeometry(); }

 private:
  KvGiDrawObjectForExplode& e_;
  KvGiBaseVectorizer& v_;
  mutable KvGiExplodeViewport view_;
};

class KvGiExplodeVectorizer : public KvGiBaseVectorizer {
 public:
  explicit KvGiExplodeVectorizer(KvGiDrawObjectForExplode& e)
      : e_(e), viewport_(e, *this) {
    setVectorizerFlags(kDrawHiddenDrawables | kDrawLayerOff | kDrawLayerFrozen | kNoSilhouettes);
    setRegenKind(KvGiDrawObjectForExplode::kExplodeKind);
  }

  KvGiExplodeViewportDraw& viewport() { return viewport_; }
  KvGiContextForDbDatabase& databaseContext() { return context_; }

  bool drawDrawable(uint32_t, const KvGiDrawable* drawable) override {
    if (!drawable) return false;
    const bool done = drawable->drawWorld(&worldDraw());
    if (!done && !(vectorizerFlags() & kSkipViewportDraw)) drawable->drawViewport(&viewport_);
    return done;
  }

  void emitPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    intptr_t marker) override {
    e_.emitPolyline(count, points, normal, marker);
  }
  void emitPolygon(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal) override {
    e_.emitPolygon(count, points, normal);
  }
  void emitLwPolyline(const KvGiPolyline& polyline, uint32_t first, uint32_t end) override {
    e_.emitLwPolyline(polyline, first, end);
  }
  void emitXline(const KvGePoint3d& p1, const KvGePoint3d& p2) override { e_.emitXline(p1, p2); }
  void emitRay(const KvGePoint3d& p1, const KvGePoint3d& p2) override { e_.emitRay(p1, p2); }
  void emitText(const KvGePoint3d& position, const KvGeVector3d& normal,
                const KvGeVector3d& direction, const KvChar* characters, int32_t length, bool raw,
                const KvGiTextStyle* style) override {
    e_.emitText(position, normal, direction, characters, length, raw, style);
  }
  void emitTextScaled(const KvGePoint3d& position, const KvGeVector3d& normal,
                      const KvGeVector3d& direction, double height, double widthFactor,
                      double oblique, const KvChar* string) override {
    e_.emitTextScaled(position, normal, direction, height, widthFactor, oblique, string);
  }
  bool drawNested(const KvGiDrawable* drawable) override { return e_.drawNested(drawable); }
  // The explode object decides whether a boundary is honoured.
  void pushClipRegion(KvGiClipBoundary* boundary, KvGiAbstractClipBoundary* extended) override {
    e_.pushClipRegion(boundary, extended);
  }
  void popClipRegion() override { e_.popClipRegion(); }
  void basePushClipRegion(KvGiClipBoundary* boundary, KvGiAbstractClipBoundary* extended) {
    KvGiBaseVectorizer::pushClipRegion(boundary, extended);
  }
  void basePopClipRegion() { KvGiBaseVectorizer::popClipRegion(); }

  bool baseDrawNested(const KvGiDrawable* d) { return KvGiBaseVectorizer::drawNested(d); }
  bool canDraw() { return guard(); }

 private:
  KvGiDrawObjectForExplode& e_;
  KvGiContextForDbDatabase context_;
  KvGiExplodeViewportDraw viewport_;
};

class KvGiExplodeSimplifier : public KvGiGeometrySimplifier {
 public:
  explicit KvGiExplodeSimplifier(KvGiDrawObjectForExplode& e) : e_(e) {}

  void circleProc(const KvGePoint3d& c, double r, const KvGeVector3d& n,
                  const KvGeVector3d* x) override {
    e_.circleProc(c, r, n, x);
  }
  void circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                     const KvGeVector3d* x) override {
    e_.circle3ptProc(p1, p2, p3, x);
  }
  void circArcProc(const KvGePoint3d& c, double r, const KvGeVector3d& n, const KvGeVector3d& s,
                   double sweep, int32_t arcType, const KvGeVector3d* x) override {
    e_.circArcProc(c, r, n, s, sweep, arcType, x);
  }
  void circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                      int32_t arcType, const KvGeVector3d* x) override {
    e_.circArc3ptProc(p1, p2, p3, arcType, x);
  }
  void meshProc(int32_t rows, int32_t columns, const KvGePoint3d* v, const KvGiEdgeData* ed,
                const KvGiFaceData* fd, const KvGiVertexData* vd) override {
    e_.meshProc(rows, columns, v, ed, fd, vd);
  }
  void shellProc(int32_t count, const KvGePoint3d* v, int32_t size, const int32_t* faces,
                 const KvGiEdgeData* ed, const KvGiFaceData* fd,
                 const KvGiVertexData* vd) override {
    e_.shellProc(count, v, size, faces, ed, fd, vd);
  }
  void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* ends, int32_t arcType,
                    const KvGeVector3d* x) override {
    e_.ellipArcProc(arc, ends, arcType, x);
  }
  void nurbsProc(const KvGeNurbCurve3d& curve) override { e_.nurbsProc(curve); }
  void polylineOut(int32_t count, const KvGePoint3d* points) override {
    e_.polylineOut(count, points);
  }
  void polygonOutByIndex(const int32_t* face, const int32_t* edgeNumbers,
                         const KvGeVector3d* normal) override {
    if (faceSink_ && face) {
      e_.shellFaceOut(face[0], face + 1, edgeNumbers, normal);
      return;
    }
    KvGiGeometrySimplifier::polygonOutByIndex(face, edgeNumbers, normal);
  }

  // The base forms.
  void baseCircArc(const KvGePoint3d& c, double r, const KvGeVector3d& n, const KvGeVector3d& s,
                   double sweep, int32_t arcType, const KvGeVector3d* x) {
    KvGiGeometrySimplifier::circArcProc(c, r, n, s, sweep, arcType, x);
  }
  void baseCircle(const KvGePoint3d& c, double r, const KvGeVector3d& n, const KvGeVector3d* x) {
    KvGiGeometrySimplifier::circleProc(c, r, n, x);
  }
  void baseMesh(int32_t rows, int32_t columns, const KvGePoint3d* v, const KvGiEdgeData* ed,
                const KvGiFaceData* fd, const KvGiVertexData* vd) {
    KvGiGeometrySimplifier::meshProc(rows, columns, v, ed, fd, vd);
  }
  void baseEllipArc(const KvGeEllipArc3d& arc, const KvGePoint3d* ends, int32_t arcType,
                    const KvGeVector3d* x) {
    KvGiGeometrySimplifier::ellipArcProc(arc, ends, arcType, x);
  }
  void baseNurbs(const KvGeNurbCurve3d& curve) { KvGiGeometrySimplifier::nurbsProc(curve); }
  void arcOutput(int32_t arcType, const KvGePoint3d& center, KvArray<KvGePoint3d>& points,
                 const KvGeVector3d* normal, const KvGeVector3d* extrusion) {
    arcTypeClosure(arcType, center, points, normal, extrusion);
  }
  // Walks the shell's faces, at most four vertices each, into polygonOutByIndex.
  void generateShellFaces(int32_t vertexCount, const KvGePoint3d* vertices, int32_t size,
                          const int32_t* faces, const KvGiFaceData* faceData) {
    setVertexList(vertexCount, vertices, nullptr);
    faceSink_ = true;
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{faceSink_};
    shellFacesOutLimited(size, faces, faceData, 4);
  }

 private:
  KvGiDrawObjectForExplode& e_;
  bool faceSink_ = false;
};

// --- the explode object ----------------------------------------------------------------------

KvGiDrawObjectForExplode::KvGiDrawObjectForExplode()
    : vectorizer_(std::make_unique<KvGiExplodeVectorizer>(*this)),
      simplifier_(std::make_unique<KvGiExplodeSimplifier>(*this)) {
  vectorizer_->bindContext(&vectorizer_->databaseContext());
  KvArray<double> deviations;
  deviations.resize(5, 0.0);
  simplifier_->setDeviationValues(deviations);
  vectorizer_->outputFace().attachDestination(*simplifier_);
}

KvGiDrawObjectForExplode::~KvGiDrawObjectForExplode() {
  collected_.clear();
  simplifier_.reset();
  vectorizer_.reset();
}

void KvGiDrawObjectForExplode::setDeviations(const KvArray<double>& values) {
  simplifier_->setDeviationValues(values);
}

KvGiBaseVectorizer& KvGiDrawObjectForExplode::vectorizer() const { return *vectorizer_; }

int32_t KvGiDrawObjectForExplode::regenKind() const { return vectorizer_->regenKind(); }
void KvGiDrawObjectForExplode::setRegenKind(int32_t kind) { vectorizer_->setRegenKind(kind); }
KvGiGeometrySimplifier& KvGiDrawObjectForExplode::simplifier() const { return *simplifier_; }
const KvGiSubEntityTraitsData& KvGiDrawObjectForExplode::traitsData() const {
  return vectorizer_->traitsBeingSet();
}
const KvGeMatrix3d& KvGiDrawObjectForExplode::modelToWorld() const {
  return vectorizer_->modelToWorldMatrix();
}

KvResult KvGiDrawObjectForExplode::collectEntities(const KvDbEntity* entity,
                                                   KvArray<KvDbObjectPtr>& out) {
  if (!entity) return eCannotExplodeEntity;
  const int32_t before = out.length();
  collected_.clear();
  failed_ = false;
  try {
    entity->requireOpenForRead();
    database_ = entity->owningDatabase();
    // Not watched: the context lets go of the database again before this call returns, while
    // the caller still has the entity of that database open.
    vectorizer_->databaseContext().attachDatabase(database_, false);
    // An annotative entity exploded while paper space is current draws for the scale of the
    // layout's main viewport.
    // A drawing whose paper space has no layout draws it for none.
    if (database_ && KvDbObjectImpl::of(entity)->isAnnotativeByXData() &&
        !kvdbRawHeader(database_).vars.TILEMODE) {
      try {
        const KvDbObjectPtr layout = database_->currentSpaceLayoutId().open();
        if (const auto* sheet = dynamic_cast<const KvDbLayoutViewports*>(layout.get()))
          viewportId_ = sheet->mainViewportId();
      } catch (const KvError&) {
        viewportId_ = KvDbObjectId();
      }
    }
    vectorizer_->beginDrawing();
    simplifier_->attachDrawContext(vectorizer_.get());
    struct End {
      KvGiDrawObjectForExplode& e;
      ~End() {
        e.simplifier_->attachDrawContext(nullptr);
        e.vectorizer_->endDrawing();
        e.vectorizer_->databaseContext().attachDatabase(nullptr, false);
      }
    } end{*this};
    vectorizer_->prepareDrawableTraits(entity);
    drawEntity(entity);
    appendCollectedTo(out);
  } catch (const KvError&) {
    out.resize(before);
    collected_.clear();
    failed_ = true;
    return eCannotExplodeEntity;
  } catch (const std::exception&) {
    out.resize(before);
    collected_.clear();
    failed_ = true;
    return eCannotExplodeEntity;
  }
  return out.length() > before ? eOk : eCannotExplodeEntity;
}

void KvGiDrawObjectForExplode::drawEntity(const KvDbEntity* entity) {
  if (!entity->drawWorld(&vectorizer_->worldDraw())) entity->drawViewport(&vectorizer_->viewport());
}

void KvGiDrawObjectForExplode::appendCollectedTo(KvArray<KvDbObjectPtr>& out) {
  for (const KvDbObjectPtr& object : collected_) out.pushBack(object);
}

bool KvGiDrawObjectForExplode::applyTraitsTo(KvDbEntity& entity) const {
  const KvGiSubEntityTraitsData& t = traitsData();
  copyTraits(t, entity);
  if (t.selectionWord & KvGiSubEntityTraitsData::kSelectionGeom) return false;
  return (t.selectionWord & 0xFF) != 2;
}

void KvGiDrawObjectForExplode::addEntity(const KvSmartPtr<KvDbEntity>& entity, bool transform) {
  if (!entity) return;
  KvSmartPtr<KvDbEntity> made = entity;
  const KvGeMatrix3d& m = modelToWorld();
  if (transform && !m.isEqualTo(KvGeMatrix3d())) {
    if (made->transformEntity(m) != eOk) {
      KvSmartPtr<KvDbEntity> copy;
      if (made->transformedCopy(m, copy) != eOk || !copy) return;
      made = copy;
    }
  }
  // Through addObject, so that a variant's rules (a block reference's properties) reach what
  // was drawn as well as what was copied.
  if (applyTraitsTo(*made)) addObject(KvDbObjectPtr(made.get()));
}

void KvGiDrawObjectForExplode::addObject(const KvDbObjectPtr& object) {
  if (object) collected_.pushBack(object);
}

KvSmartPtr<KvDbEntity> KvGiDrawObjectForExplode::makePolylineEntity(
    int32_t count, const KvGePoint3d* points) const {
  if (count < 2 || !points) return {};
  const double thickness = traitsData().thickness;
  if (count == 2) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(points[0]);
    line->putEndPoint(points[1]);
    if (thickness != 0.0) line->putThickness(thickness);
    return KvSmartPtr<KvDbEntity>(line.get());
  }
  const bool closed = points[0].isEqualTo(points[count - 1]);
  const int32_t used = closed ? count - 1 : count;
  KvGeVector3d normal;
  if (fitPlane(used, points, normal)) {
    const KvSmartPtr<KvDb2dPolyline> polyline = KvDb2dPolyline::createInstance();
    KvGeMatrix3d toOcs = KvGeMatrix3d::wcsToOcsMatrix(normal);
    const double elevation = (toOcs * points[0]).z;
    if (thickness != 0.0) polyline->putThickness(thickness);
    polyline->putNormal(normal);
    polyline->putElevation(elevation);
    for (int32_t i = 0; i < used; ++i) {
      KvGePoint3d p = toOcs * points[i];
      p.z -= elevation;
      const KvSmartPtr<KvDb2dVertex> vertex = KvDb2dVertex::createInstance();
      applyTraitsTo(*vertex);
      vertex->putPosition(p);
      polyline->appendVertex(vertex.get());
    }
    if (closed) polyline->makeClosed();
    return KvSmartPtr<KvDbEntity>(polyline.get());
  }
  const KvSmartPtr<KvDb3dPolyline> polyline = KvDb3dPolyline::createInstance();
  for (int32_t i = 0; i < used; ++i) {
    const KvSmartPtr<KvDb3dPolylineVertex> vertex = KvDb3dPolylineVertex::createInstance();
    applyTraitsTo(*vertex);
    vertex->putPosition(points[i]);
    polyline->appendVertex(vertex.get());
  }
  if (closed) polyline->makeClosed();
  return KvSmartPtr<KvDbEntity>(polyline.get());
}

// --- primitives of the world geometry face ---------------------------------------------------

void KvGiDrawObjectForExplode::emitPolyline(int32_t count, const KvGePoint3d* points,
                                            const KvGeVector3d* normal, intptr_t) {
  if (count < 2 || !points) return;
  if (isClippingActive()) {
    vectorizer_->KvGiBaseVectorizer::emitPolyline(count, points, normal, -1);
    return;
  }
  if (!vectorizer_->canDraw()) return;
  addEntity(makePolylineEntity(count, points), true);
}

void KvGiDrawObjectForExplode::emitPolygon(int32_t count, const KvGePoint3d* points,
                                           const KvGeVector3d* normal) {
  if (isClippingActive() || normal || count <= 0 || !points) {
    vectorizer_->KvGiBaseVectorizer::emitPolygon(count, points, normal);
    return;
  }
  if (traitsData().fillType == 2) {
    if (!vectorizer_->canDraw()) return;
    // An outline: the chain closes on its first point, a 3D one too, which would otherwise
    // lose its closing edge.
    std::vector<KvGePoint3d> chain(points, points + count);
    if (count > 2 && !chain.front().isEqualTo(chain.back())) chain.push_back(chain.front());
    addEntity(makePolylineEntity(int32_t(chain.size()), chain.data()), true);
    return;
  }
  if (count == 3 || count == 4) {
    if (!vectorizer_->canDraw()) return;
    const KvSmartPtr<KvDbSolid> solid = KvDbSolid::createInstance();
    KvGeVector3d plane;
    if (fitPlane(count, points, plane)) {
      const KvGeVector3d n = unitOr(kvgeNewellSum(points, count), plane);
      solid->putNormal(n);
    }
    // Corners run 0, 1, 3, 2 around a solid.
    solid->putPointAt(0, points[0]);
    solid->putPointAt(1, points[1]);
    solid->putPointAt(3, points[2]);
    solid->putPointAt(2, count == 4 ? points[3] : points[2]);
    if (traitsData().thickness != 0.0) solid->putThickness(traitsData().thickness);
    addEntity(KvSmartPtr<KvDbEntity>(solid.get()), true);
    return;
  }
  vectorizer_->KvGiBaseVectorizer::emitPolygon(count, points, normal);
}

void KvGiDrawObjectForExplode::emitLwPolyline(const KvGiPolyline& polyline, uint32_t first,
                                              uint32_t count) {
  const KvRxObjectPtr source = polyline.sourceObject();
  const KvSmartPtr<KvDbPolyline> whole = KvSmartPtr<KvDbPolyline>::queryFrom(source.get());
  if (whole && first == 0 && count == 0 && !isClippingActive()) {
    if (!vectorizer_->canDraw()) return;
    const KvSmartPtr<KvDbPolyline> copy = KvDbPolyline::createInstance();
    copy->assignFrom(whole.get());
    addEntity(KvSmartPtr<KvDbEntity>(copy.get()), true);
    return;
  }
  vectorizer_->KvGiBaseVectorizer::emitLwPolyline(polyline, first, count);
}

void KvGiDrawObjectForExplode::emitXline(const KvGePoint3d& first, const KvGePoint3d& second) {
  if (isClippingActive()) {
    vectorizer_->KvGiBaseVectorizer::emitXline(first, second);
    return;
  }
  if (!vectorizer_->canDraw()) return;
  const KvSmartPtr<KvDbXline> xline = KvDbXline::createInstance();
  xline->putBasePoint(first);
  xline->putDirection(second - first);
  addEntity(KvSmartPtr<KvDbEntity>(xline.get()), true);
}

void KvGiDrawObjectForExplode::emitRay(const KvGePoint3d& first, const KvGePoint3d& second) {
  if (isClippingActive()) {
    vectorizer_->KvGiBaseVectorizer::emitRay(first, second);
    return;
  }
  if (!vectorizer_->canDraw()) return;
  const KvSmartPtr<KvDbRay> ray = KvDbRay::createInstance();
  ray->putBasePoint(first);
  ray->putDirection(second - first);
  addEntity(KvSmartPtr<KvDbEntity>(ray.get()), true);
}

namespace {

bool ownsSubEntities(const KvDbEntity& entity) {
  return KvSmartPtr<KvDb2dPolyline>::queryFrom(&entity) ||
         KvSmartPtr<KvDb3dPolyline>::queryFrom(&entity) ||
         KvSmartPtr<KvDbPolyFaceMesh>::queryFrom(&entity) ||
         KvSmartPtr<KvDbPolygonMesh>::queryFrom(&entity) ||
         KvSmartPtr<KvDbBlockReference>::queryFrom(&entity);
}

}  // namespace

bool KvGiDrawObjectForExplode::drawNested(const KvGiDrawable* drawable) {
  if (!drawable) return false;
  // A block record draws its entities nested in turn.
  const KvSmartPtr<KvDbEntity> held = KvSmartPtr<KvDbEntity>::queryFrom(drawable);
  const KvDbEntity* entity = held.get();
  if (!entity) return vectorizer_->baseDrawNested(drawable);
  static thread_local int32_t depth = 0;
  if (depth >= kMaxExplodeDepth) {
    if (KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr)
      host->reportWarningText(kvdbObjectDescription(entity) +
                              KvString(u": nested too deep to explode (a block holds itself)"));
    return false;
  }
  struct Depth {
    Depth() { ++depth; }
    ~Depth() { --depth; }
  } level;
  // Under a clip boundary the entity's drawing passes the clipper and arrives cut.
  if (isClippingActive()) return drawThroughVectorizer(drawable);
  KvSmartPtr<KvDbEntity> copy;
  // The copy filer gives a copy none of the entities its source owns (a polyline's vertices, a
  // reference's attributes): such an entity is copied with them, then placed.
  KvResult result = eNotApplicable;
  if (ownsSubEntities(*entity)) result = kvdbTransformedCopy(entity, modelToWorld(), copy);
  if (result != eOk || !copy) result = entity->transformedCopy(modelToWorld(), copy);
  if (result == eOk && copy) {
    addNestedCopy(*entity, copy);
    return true;
  }
  nestedCopyFailed(*entity, result);
  return true;
}

void KvGiDrawObjectForExplode::addNestedCopy(const KvDbEntity&,
                                             const KvSmartPtr<KvDbEntity>& copy) {
  addObject(KvDbObjectPtr(copy.get()));
}

void KvGiDrawObjectForExplode::nestedCopyFailed(const KvDbEntity& entity, KvResult result) {
  if (result != eExplodeBeforeTransform) return;
  KvArray<KvDbObjectPtr> pieces;
  if (entity.explodeEntity(pieces) != eOk) return;
  for (const KvDbObjectPtr& piece : pieces)
    if (const KvSmartPtr<KvDbEntity> part = KvDbEntity::cast(piece.get())) drawNested(part.get());
}

void KvGiDrawObjectForExplode::pushClipRegion(KvGiClipBoundary*, KvGiAbstractClipBoundary*) {}
void KvGiDrawObjectForExplode::popClipRegion() {}

void KvGiDrawObjectForExplode::vectorizerPushClip(KvGiClipBoundary* boundary,
                                                  KvGiAbstractClipBoundary* extended) {
  vectorizer_->basePushClipRegion(boundary, extended);
}

void KvGiDrawObjectForExplode::vectorizerPopClip() { vectorizer_->basePopClipRegion(); }

bool KvGiDrawObjectForExplode::drawThroughVectorizer(const KvGiDrawable* drawable) {
  return vectorizer_->baseDrawNested(drawable);
}

// --- primitives at the simplifier --------------------------------------------------------------

void KvGiDrawObjectForExplode::circleProc(const KvGePoint3d& center, double radius,
                                          const KvGeVector3d& normal, const KvGeVector3d*) {
  if (normal.length() <= kTol) kvThrowError(eInvalidInput);
  const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
  circle->putCenter(center);
  circle->putRadius(radius);
  circle->putNormal(normal.unitCopy());
  if (traitsData().thickness != 0.0) circle->putThickness(traitsData().thickness);
  addEntity(KvSmartPtr<KvDbEntity>(circle.get()), false);
}

void KvGiDrawObjectForExplode::circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                             const KvGePoint3d& p3, const KvGeVector3d* extrusion) {
  const KvGeCircArc3d arc(p1, p2, p3);
  circleProc(arc.center(), arc.radius(), arc.normal(), extrusion);
}

void KvGiDrawObjectForExplode::circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                              const KvGePoint3d& p3, int32_t arcType,
                                              const KvGeVector3d* extrusion) {
  const KvGeCircArc3d arc(p1, p2, p3);
  circArcProc(arc.center(), arc.radius(), arc.normal(), p1 - arc.center(),
              arc.endAng() - arc.startAng(), arcType, extrusion);
}

void KvGiDrawObjectForExplode::circArcProc(const KvGePoint3d& center, double radius,
                                           const KvGeVector3d& normal,
                                           const KvGeVector3d& startVector, double sweep,
                                           int32_t arcType, const KvGeVector3d* extrusion) {
  if (extrusion) {
    simplifier_->baseCircArc(center, radius, normal, startVector, sweep, arcType, extrusion);
    return;
  }
  if (normal.length() <= kTol) kvThrowError(eInvalidInput);
  const KvGeVector3d n = normal.unitCopy();
  // A whole turn or more is the circle; a sweep backwards is the arc from its far end.
  if (std::fabs(sweep) >= kTwoPi - kTol && arcType == 0) {
    circleProc(center, radius, n, nullptr);
    return;
  }
  double start = angleInOcs(n, startVector);
  if (sweep < 0.0) {
    start += sweep;
    sweep = -sweep;
  }
  sweep = std::min(sweep, kTwoPi);
  if (start < 0.0) start += kTwoPi;
  const double end = start + sweep;
  if (sweep >= kTwoPi - kTol) {
    circleProc(center, radius, n, nullptr);
  } else {
    const KvSmartPtr<KvDbArc> arc = KvDbArc::createInstance();
    arc->putCenter(center);
    arc->putRadius(radius);
    arc->putNormal(n);
    if (traitsData().thickness != 0.0) arc->putThickness(traitsData().thickness);
    arc->putStartAngle(start);
    arc->putEndAngle(end);
    addEntity(KvSmartPtr<KvDbEntity>(arc.get()), false);
  }
  if (arcType == 1 || arcType == 2) addArcFill(center, radius, n, start, end, arcType);
}

void KvGiDrawObjectForExplode::addArcFill(const KvGePoint3d& center, double radius,
                                          const KvGeVector3d& normal, double startAngle,
                                          double endAngle, int32_t arcType) {
  const KvGeMatrix3d toOcs = KvGeMatrix3d::wcsToOcsMatrix(normal);
  const KvGePoint3d c = toOcs * center;
  const KvGePoint2d c2(c.x, c.y);
  const KvGePoint2d s(c.x + radius * std::cos(startAngle), c.y + radius * std::sin(startAngle));
  const KvGePoint2d e(c.x + radius * std::cos(endAngle), c.y + radius * std::sin(endAngle));
  std::vector<KvDbHatchEdge> edges;
  edges.push_back(KvDbHatchEdge::arc(c2, radius, startAngle, endAngle, true));
  if (arcType == 1) {
    edges.push_back(KvDbHatchEdge::line(e, c2));
    edges.push_back(KvDbHatchEdge::line(c2, s));
  } else {
    edges.push_back(KvDbHatchEdge::line(e, s));
  }
  const KvSmartPtr<KvDbHatch> hatch = KvDbHatch::createInstance();
  hatch->putNormal(normal);
  // The fill lies in the arc's plane.
  hatch->putElevation(c.z);
  hatch->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
  hatch->appendEdgeLoop(0x10, edges);
  addEntity(KvSmartPtr<KvDbEntity>(hatch.get()), false);
}

void KvGiDrawObjectForExplode::meshProc(int32_t rows, int32_t columns,
                                        const KvGePoint3d* vertices, const KvGiEdgeData* edges,
                                        const KvGiFaceData* faces, const KvGiVertexData*) {
  if (rows <= 0 || columns <= 0 || !vertices || !kvgiMeshSizeIsValid(rows, columns)) return;
  const bool plainEdges =
      !edges || (!edges->colors() && !edges->trueColors() && !edges->layers());
  // A single row or column is a chain of points.
  if ((rows == 1 || columns == 1) && !faces && plainEdges) {
    addEntity(makePolylineEntity(rows * columns, vertices), false);
    return;
  }
  if (rows == 2 && columns == 2 && !faces && plainEdges) {
    const KvSmartPtr<KvDbFace> face = KvDbFace::createInstance();
    applyTraitsTo(*face);
    face->setVertexAt(0, vertices[0]);
    face->setVertexAt(1, vertices[1]);
    face->setVertexAt(2, vertices[3]);
    face->setVertexAt(3, vertices[2]);
    if (edges && edges->visibility()) {
      const uint8_t* v = edges->visibility();
      const int32_t from[4] = {0, 3, 1, 2};
      for (int32_t i = 0; i < 4; ++i)
        if (v[from[i]] == 0) face->makeEdgeInvisibleAt(i);
    }
    addEntity(KvSmartPtr<KvDbEntity>(face.get()), false);
    return;
  }
  if (rows >= kMaxMeshSize || columns >= kMaxMeshSize) return;
  const bool plainFaces =
      !faces || (!faces->colors && !faces->trueColors && !faces->layers && !faces->visibility &&
                 !faces->materials && !faces->mappers && !faces->transparencies);
  if (plainFaces) {
    const KvSmartPtr<KvDbPolygonMesh> mesh = KvDbPolygonMesh::createInstance();
    applyTraitsTo(*mesh);
    mesh->putMVertexCount(int16_t(rows));
    mesh->putNVertexCount(int16_t(columns));
    for (int32_t i = 0; i < rows * columns; ++i) {
      const KvSmartPtr<KvDbPolygonMeshVertex> vertex = KvDbPolygonMeshVertex::createInstance();
      applyTraitsTo(*vertex);
      vertex->putPosition(vertices[i]);
      mesh->appendVertex(vertex.get());
    }
    addEntity(KvSmartPtr<KvDbEntity>(mesh.get()), false);
    return;
  }
  // Face numbers are 16-bit: a larger mesh goes out as a shell of quads, which splits.
  if (int64_t(rows) * columns > kMaxPolyfaceVertices) {
    std::vector<int32_t> list;
    list.reserve(size_t(rows - 1) * size_t(columns - 1) * 5);
    for (int32_t r = 0; r + 1 < rows; ++r)
      for (int32_t c = 0; c + 1 < columns; ++c) {
        const int32_t a = r * columns + c;
        list.insert(list.end(), {4, a, a + 1, a + columns + 1, a + columns});
      }
    shellProc(rows * columns, vertices, int32_t(list.size()), list.data(), nullptr, faces,
              nullptr);
    return;
  }
  const KvSmartPtr<KvDbPolyFaceMesh> mesh = KvDbPolyFaceMesh::createInstance();
  applyTraitsTo(*mesh);
  for (int32_t i = 0; i < rows * columns; ++i) {
    const KvSmartPtr<KvDbPolyFaceMeshVertex> vertex = KvDbPolyFaceMeshVertex::createInstance();
    applyTraitsTo(*vertex);
    vertex->putPosition(vertices[i]);
    mesh->appendVertex(vertex.get());
  }
  int32_t quad = 0;
  for (int32_t r = 0; r + 1 < rows; ++r)
    for (int32_t c = 0; c + 1 < columns; ++c, ++quad) {
      const KvSmartPtr<KvDbFaceRecord> record = KvDbFaceRecord::createInstance();
      const int32_t base = r * columns + c;
      record->putVertexAt(0, int16_t(base + 1));
      record->putVertexAt(1, int16_t(base + 2));
      record->putVertexAt(2, int16_t(base + columns + 2));
      record->putVertexAt(3, int16_t(base + columns + 1));
      if (faces->visibility && faces->visibility[quad] != 1) record->putVisibility(1, false);
      if (faces->colors) record->putColorIndex(faces->colors[quad], false);
      if (faces->trueColors) {
        KvCmColor color;
        color.setPackedColor(faces->trueColors[quad].color());
        record->setColorValue(color, false);
      }
      if (faces->materials) record->putMaterialId(KvDbObjectId(faces->materials[quad]), false);
      if (faces->mappers) record->putMaterialMapper(&faces->mappers[quad], false);
      if (faces->transparencies)
        record->putTransparency(faces->transparencies[quad].serializeOut(), false);
      mesh->appendFaceRecord(record.get());
    }
  addEntity(KvSmartPtr<KvDbEntity>(mesh.get()), false);
}

void KvGiDrawObjectForExplode::shellProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                         int32_t faceListSize, const int32_t* faceList,
                                         const KvGiEdgeData* edges, const KvGiFaceData* faces,
                                         const KvGiVertexData* vertexData) {
  if (vertexCount <= 0 || faceListSize <= 0 || !vertices || !faceList) return;
  // Face lists come from drawing files: counts and indices are checked before any walk.
  if (!kvgiShellFaceListIsValid(vertexCount, faceListSize, faceList)) return;
  const bool plainEdges =
      !edges || (!edges->colors() && !edges->trueColors() && !edges->layers());
  if (vertexCount <= 4 && faceListSize <= 5 && !faces && plainEdges) {
    const int32_t n = std::min(faceList[0], 4);
    if (n >= 3) {
      const KvSmartPtr<KvDbFace> face = KvDbFace::createInstance();
      applyTraitsTo(*face);
      for (int32_t j = 0; j < 4; ++j) face->setVertexAt(j, vertices[faceList[1 + std::min(j, n - 1)]]);
      if (edges && edges->visibility())
        for (int32_t j = 0; j < n; ++j)
          if (edges->visibility()[j] == 0) face->makeEdgeInvisibleAt(j);
      addEntity(KvSmartPtr<KvDbEntity>(face.get()), false);
      return;
    }
  }
  if (vertexCount > kMaxPolyfaceVertices) {
    groupShell(vertexCount, vertices, faceListSize, faceList, edges, faces, vertexData);
    return;
  }
  // Every index is below 32767 here, so the 16-bit vertex numbers hold.
  const KvSmartPtr<KvDbPolyFaceMesh> mesh = KvDbPolyFaceMesh::createInstance();
  applyTraitsTo(*mesh);
  for (int32_t i = 0; i < vertexCount; ++i) {
    const KvSmartPtr<KvDbPolyFaceMeshVertex> vertex = KvDbPolyFaceMeshVertex::createInstance();
    applyTraitsTo(*vertex);
    vertex->putPosition(vertices[i]);
    mesh->appendVertex(vertex.get());
  }
  KvDbEntity* previousMesh = polyface_;
  const uint8_t* previousVisibility = edgeVisibility_;
  const int32_t previousEdges = edgeCount_;
  polyface_ = mesh.get();
  edgeVisibility_ = edges ? edges->visibility() : nullptr;
  edgeCount_ = 0;
  for (int32_t i = 0; i < faceListSize; i += std::abs(faceList[i]) + 1)
    edgeCount_ += std::abs(faceList[i]);
  struct Restore {
    KvGiDrawObjectForExplode& e;
    KvDbEntity* mesh;
    const uint8_t* visibility;
    int32_t edges;
    ~Restore() {
      e.polyface_ = mesh;
      e.edgeVisibility_ = visibility;
      e.edgeCount_ = edges;
    }
  } restore{*this, previousMesh, previousVisibility, previousEdges};
  splitShellFaces(vertexCount, vertices, faceListSize, faceList, faces);
  addEntity(KvSmartPtr<KvDbEntity>(mesh.get()), false);
}

void KvGiDrawObjectForExplode::splitShellFaces(int32_t vertexCount, const KvGePoint3d* vertices,
                                               int32_t faceListSize, const int32_t* faceList,
                                               const KvGiFaceData* faces) {
  simplifier_->generateShellFaces(vertexCount, vertices, faceListSize, faceList, faces);
}

void KvGiDrawObjectForExplode::shellFaceOut(int32_t count, const int32_t* face,
                                            const int32_t* edgeNumbers, const KvGeVector3d*) {
  KvDbPolyFaceMesh* mesh = static_cast<KvDbPolyFaceMesh*>(polyface_);
  if (!mesh || count <= 0) return;
  const KvSmartPtr<KvDbFaceRecord> record = KvDbFaceRecord::createInstance();
  applyTraitsTo(*record);
  for (int32_t i = 0; i < std::min(count, 4); ++i) {
    record->putVertexAt(i, int16_t(face[i] + 1));
    const int32_t edge = edgeNumbers ? edgeNumbers[i] : 0;
    if (edge < 0 || (edgeVisibility_ && edge < edgeCount_ && edgeVisibility_[edge] == 0))
      record->makeEdgeInvisibleAt(i);
  }
  mesh->appendFaceRecord(record.get());
}

// Splits a shell too large for one polyface into groups whose vertex lists stay below the
// limit; each group goes on as a shell of its own. Faces with more vertices than a group holds
// are triangulated first, so every group can take at least one face.
void KvGiDrawObjectForExplode::groupShell(int32_t vertexCount, const KvGePoint3d* vertices,
                                          int32_t faceListSize, const int32_t* faceList,
                                          const KvGiEdgeData* edges, const KvGiFaceData* faces,
                                          const KvGiVertexData*) {
  for (int32_t i = 0; i < faceListSize; i += std::abs(faceList[i]) + 1)
    if (faceList[i] < 0) return;  // holes: no face of a polyface can hold one
  // A face to place: its vertices, and the shell's edge number of each of its edges (-1: a
  // diagonal), lie from first on in lists shared by all faces, so that a shell of many faces
  // makes no allocation of its own for each.
  struct Face {
    size_t first;
    int32_t count;
    int32_t faceIndex;
  };
  std::vector<Face> list;
  std::vector<int32_t> loops, loopEdges;
  int32_t edge = 0, index = 0;
  for (int32_t i = 0; i < faceListSize; i += faceList[i] + 1, ++index) {
    const int32_t n = faceList[i];
    const int32_t* loop = faceList + i + 1;
    if (n <= kMaxPolyfaceVertices) {
      list.push_back({loops.size(), n, index});
      loops.insert(loops.end(), loop, loop + n);
      for (int32_t k = 0; k < n; ++k) loopEdges.push_back(edge + k);
    } else {
      // A fan from the first vertex: a triangle keeps the sides of the face it lies on.
      for (int32_t k = 1; k + 1 < n; ++k) {
        list.push_back({loops.size(), 3, index});
        loops.insert(loops.end(), {loop[0], loop[k], loop[k + 1]});
        loopEdges.insert(loopEdges.end(),
                         {k == 1 ? edge : -1, edge + k, k + 2 == n ? edge + n - 1 : -1});
      }
    }
    edge += n;
  }
  size_t at = 0;
  while (at < list.size()) {
    std::vector<int32_t> renumber(size_t(vertexCount), -1);
    std::vector<KvGePoint3d> points;
    std::vector<int32_t> groupList;
    std::vector<uint8_t> visibility;
    std::vector<int16_t> colors;
    std::vector<KvCmEntityColor> trueColors;
    std::vector<KvGiObjectId> layers, materials;
    std::vector<uint8_t> faceVisibility;
    for (; at < list.size(); ++at) {
      const Face& f = list[at];
      const int32_t* loop = loops.data() + f.first;
      int32_t fresh = 0;
      for (int32_t k = 0; k < f.count; ++k)
        if (renumber[size_t(loop[k])] < 0) ++fresh;
      if (!points.empty() && int32_t(points.size()) + fresh > kMaxPolyfaceVertices) break;
      groupList.push_back(f.count);
      for (int32_t k = 0; k < f.count; ++k) {
        const int32_t v = loop[k];
        if (renumber[size_t(v)] < 0) {
          renumber[size_t(v)] = int32_t(points.size());
          points.push_back(vertices[v]);
        }
        groupList.push_back(renumber[size_t(v)]);
        const int32_t shellEdge = loopEdges[f.first + size_t(k)];
        visibility.push_back(shellEdge < 0 ? uint8_t(0)
                             : edges && edges->visibility() ? edges->visibility()[shellEdge]
                                                            : uint8_t(1));
      }
      if (faces) {
        if (faces->colors) colors.push_back(faces->colors[f.faceIndex]);
        if (faces->trueColors) trueColors.push_back(faces->trueColors[f.faceIndex]);
        if (faces->layers) layers.push_back(faces->layers[f.faceIndex]);
        if (faces->materials) materials.push_back(faces->materials[f.faceIndex]);
        if (faces->visibility) faceVisibility.push_back(faces->visibility[f.faceIndex]);
      }
    }
    KvGiEdgeData groupEdges;
    groupEdges.setVisibility(visibility.data());
    KvGiFaceData groupFaces;
    if (faces) {
      groupFaces.colors = colors.empty() ? nullptr : colors.data();
      groupFaces.trueColors = trueColors.empty() ? nullptr : trueColors.data();
      groupFaces.layers = layers.empty() ? nullptr : layers.data();
      groupFaces.materials = materials.empty() ? nullptr : materials.data();
      groupFaces.visibility = faceVisibility.empty() ? nullptr : faceVisibility.data();
    }
    shellProc(int32_t(points.size()), points.data(), int32_t(groupList.size()), groupList.data(),
              &groupEdges, faces ? &groupFaces : nullptr, nullptr);
  }
}

void KvGiDrawObjectForExplode::ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* ends,
                                            int32_t arcType, const KvGeVector3d* extrusion) {
  simplifier_->baseEllipArc(arc, ends, arcType, extrusion);
}

void KvGiDrawObjectForExplode::nurbsProc(const KvGeNurbCurve3d& curve) {
  simplifier_->baseNurbs(curve);
}

void KvGiDrawObjectForExplode::polylineOut(int32_t count, const KvGePoint3d* points) {
  addEntity(makePolylineEntity(count, points), false);
}

// --- text ------------------------------------------------------------------------------------

void KvGiDrawObjectForExplode::emitText(const KvGePoint3d& position, const KvGeVector3d& normal,
                                        const KvGeVector3d& direction, const KvChar* characters,
                                        int32_t length, bool raw, const KvGiTextStyle* style) {
  if (isClippingActive()) {
    vectorizer_->KvGiBaseVectorizer::emitText(position, normal, direction, characters, length,
                                              raw, style);
    return;
  }
  const std::u16string text = textOf(characters, length);
  if (text.empty() || !vectorizer_->canDraw()) return;
  const KvGiTextStyle own = style ? *style : KvGiTextStyle();
  const KvString string{std::u16string_view(text)};
  if (own.isBackwards() || own.isUpsideDown() || own.isVertical())
    addTextEntity(string, position, normal, direction, raw, own);
  else
    addMTextEntity(string, position, normal, direction, own);
}

void KvGiDrawObjectForExplode::addTextEntity(const KvString& text, const KvGePoint3d& position,
                                             const KvGeVector3d& normal,
                                             const KvGeVector3d& direction, bool raw,
                                             const KvGiTextStyle& style) {
  const KvGeVector3d n = unitOr(normal, KvGeVector3d(0.0, 0.0, 1.0));
  const KvSmartPtr<KvDbText> entity = KvDbText::createInstance();
  KvDbObjectId styleId = database_ ? findTextStyleId(style) : KvDbObjectId();
  if (styleId.isNull() && database_) styleId = database_->fetchTEXTSTYLE();
  if (!styleId.isNull()) entity->putTextStyle(styleId);
  entity->putNormal(n);
  entity->putPosition(position);
  entity->putRotation(angleInOcs(n, direction));
  if (traitsData().thickness != 0.0) entity->putThickness(traitsData().thickness);
  entity->putHeight(std::fabs(style.textHeight()));
  if (std::fabs(style.widthFactor()) > kTol) entity->putWidthFactor(std::fabs(style.widthFactor()));
  entity->putOblique(style.slantAngle());
  entity->putMirroredInX(style.isBackwards());
  entity->putMirroredInY(style.isUpsideDown());
  std::u16string string(text.view());
  if (raw) replaceAll(string, u"%%", u"%%%%");
  if (style.isUnderlined()) string = u"%%U" + string;
  if (style.isOverlined()) string = u"%%O" + string;
  entity->putTextString(KvString(std::u16string_view(string)));
  addEntity(KvSmartPtr<KvDbEntity>(entity.get()), true);
}

void KvGiDrawObjectForExplode::addMTextEntity(const KvString& text, const KvGePoint3d& position,
                                              const KvGeVector3d& normal,
                                              const KvGeVector3d& direction,
                                              const KvGiTextStyle& style) {
  const KvGeVector3d n = unitOr(normal, KvGeVector3d(0.0, 0.0, 1.0));
  const double rotation = angleInOcs(n, direction);
  const KvSmartPtr<KvDbMText> entity = KvDbMText::createInstance();
  KvGePoint3d location = position;
  if (database_) {
    const KvDbObjectId styleId = database_->fetchTEXTSTYLE();
    if (!styleId.isNull()) entity->putTextStyle(styleId);
    KvGePoint3d low, high, endPoint;
    kvgiMeasureTextBox(style, text.c_str(), text.length(), 0, low, high, &endPoint);
    const KvGeVector3d corner(low.x, std::max(high.y, style.textHeight()), 0.0);
    location = position + KvGeMatrix3d::transformVector(
                              KvGeMatrix3d::ocsToWcsMatrix(n) *
                                  KvGeMatrix3d::rotationMatrix(rotation, KvGeVector3d(0, 0, 1)),
                              corner);
    if (endPoint.x > 0.0) entity->putWidth(endPoint.x);
  }
  entity->putNormal(n);
  entity->putAttachment(1);
  entity->putLocation(location);
  entity->putRotation(rotation);
  entity->putTextHeight(style.textHeight());

  std::u16string font;
  if (style.isShxFont()) {
    font = u"\\F" + shapeFileName(style.fontFileName());
    if (!style.bigFontFileName().isEmpty()) font += u"," + shapeFileName(style.bigFontFileName());
    font += u";";
  } else {
    KvString typeface;
    bool bold = false, italic = false;
    int charset = 0, pitch = 0;
    style.typefaceData(typeface, bold, italic, charset, pitch);
    if (typeface.isEmpty()) typeface = style.fontFileName();
    font = u"\\f" + std::u16string(typeface.view()) + u"|b" + decimal(bold ? 1 : 0) + u"|i" +
           decimal(italic ? 1 : 0) + u"|c" + decimal(charset) + u"|p" + decimal(pitch) + u";";
  }
  std::u16string oblique;
  if (style.slantAngle() != 0.0)
    oblique = u"\\Q" + fixed10(style.slantAngle() * 180.0 / std::numbers::pi) + u";";
  std::u16string contents = font + u"\\W" + fixed10(style.widthFactor()) + u";\\T" +
                            fixed10(style.trackingFactor()) + u";" + oblique + u"\\" +
                            (style.isOverlined() ? u"O" : u"o") + u"\\" +
                            (style.isUnderlined() ? u"L" : u"l");
  std::u16string escaped(text.view());
  replaceAll(escaped, u"\\", u"\\\\");
  replaceAll(escaped, u"{", u"\\{");
  replaceAll(escaped, u"}", u"\\}");
  contents += escaped;
  entity->putContents(KvString(std::u16string_view(contents)));
  addEntity(KvSmartPtr<KvDbEntity>(entity.get()), true);
}

void KvGiDrawObjectForExplode::emitTextScaled(const KvGePoint3d& position,
                                              const KvGeVector3d& normal,
                                              const KvGeVector3d& direction, double height,
                                              double widthFactor, double oblique,
                                              const KvChar* string) {
  if (isClippingActive()) {
    vectorizer_->KvGiBaseVectorizer::emitTextScaled(position, normal, direction, height,
                                                    widthFactor, oblique, string);
    return;
  }
  if (!string || !vectorizer_->canDraw()) return;
  const KvGeVector3d n = unitOr(normal, KvGeVector3d(0.0, 0.0, 1.0));
  const KvSmartPtr<KvDbText> entity = KvDbText::createInstance();
  if (database_) {
    if (const KvSmartPtr<KvDbSymbolTable> table = textStyleTable(database_, KvDb::openForReading)) {
      const auto it = table->newIterator();
      if (!it->done()) entity->putTextStyle(it->recordId());
    }
  }
  entity->putNormal(n);
  entity->putPosition(position);
  entity->putRotation(angleInOcs(n, direction));
  if (traitsData().thickness != 0.0) entity->putThickness(traitsData().thickness);
  entity->putHeight(height);
  if (widthFactor > kTol) entity->putWidthFactor(widthFactor);
  entity->putOblique(oblique);
  entity->putTextString(KvString(string));
  addEntity(KvSmartPtr<KvDbEntity>(entity.get()), true);
}

KvDbObjectId KvGiDrawObjectForExplode::findTextStyleId(const KvGiTextStyle& style) {
  if (!database_) return KvDbObjectId();
  const KvSmartPtr<KvDbSymbolTable> table = textStyleTable(database_, KvDb::openForReading);
  if (!table) return KvDbObjectId();
  if (!style.styleName.isEmpty() && table->containsName(style.styleName)) {
    const KvDbObjectId named = table->fetchRecordId(style.styleName);
    if (recordMatches(named, style)) return named;
  }
  for (auto it = table->newIterator(); !it->done(); it->step())
    if (recordMatches(it->recordId(), style)) return it->recordId();
  return KvDbObjectId();
}

KvDbObjectId KvGiDrawObjectForExplodeGeometry::findTextStyleIdWithSize(const KvGiTextStyle& style) {
  if (!database()) return KvDbObjectId();
  const KvSmartPtr<KvDbSymbolTable> table = textStyleTable(database(), KvDb::openForReading);
  if (!table) return KvDbObjectId();
  for (auto it = table->newIterator(); !it->done(); it->step()) {
    if (!recordMatches(it->recordId(), style)) continue;
    const auto record = KvDbTextStyleTableRecord::query(it->recordId().openOrThrow().get());
    if (record && std::fabs(record->fetchTextSize() - style.textHeight()) <= kTol)
      return it->recordId();
  }
  return createTextStyle(style);
}

KvDbObjectId KvGiDrawObjectForExplode::createTextStyle(const KvGiTextStyle& style) {
  if (!database_) return KvDbObjectId();
  const KvSmartPtr<KvDbTextStyleTableRecord> record = KvDbTextStyleTableRecord::createInstance();
  const bool shape = isShapeFont(style);
  KvString file = style.fontFileName();
  if (shape) {
    if (file.isEmpty()) file = style.typefaceName();
    record->putFileName(file);
  } else {
    KvString typeface;
    bool bold = false, italic = false;
    int charset = 0, pitch = 0;
    style.typefaceData(typeface, bold, italic, charset, pitch);
    record->putFont(typeface, bold, italic, charset, pitch);
    // Setting the typeface clears the file name.
    if (!file.isEmpty()) record->putFileName(file);
  }
  if (!style.bigFontFileName().isEmpty()) record->putBigFontFileName(style.bigFontFileName());
  record->putVertical(style.isVertical());
  record->putUpsideDown(style.isUpsideDown());
  record->putBackwards(style.isBackwards());
  const KvSmartPtr<KvDbSymbolTable> table = textStyleTable(database_, KvDb::openForWriting);
  if (!table) return KvDbObjectId();
  const KvString base = kvdbExplodeStyleName(style);
  KvString name = base;
  for (int32_t n = 1; table->containsName(name); ++n) {
    const std::string digits = std::to_string(n);
    name = base + KvString(digits.c_str(), kvCodePageUtf8);
  }
  record->putName(name);
  return table->addRecord(record.get());
}

KvString kvdbExplodeStyleName(const KvGiTextStyle& style) {
  std::u16string font;
  if (isShapeFont(style) || style.typefaceName().isEmpty()) {
    std::u16string name(style.fontFileName().view());
    // A shape style that names its file only as a typeface gets a record of that file.
    if (name.empty()) name = std::u16string(style.typefaceName().view());
    const size_t slash = name.find_last_of(u"\\/");
    if (slash != std::u16string::npos) name.erase(0, slash + 1);
    const size_t dot = name.find(u'.');
    if (dot != std::u16string::npos) name.erase(dot);
    font = name + (isShapeFont(style) ? u"_shx" : u"");
  } else {
    font = std::u16string(style.typefaceName().view());
  }
  return KvString(std::u16string_view(u"MtXpl_" + font));
}

KvString kvdbExplodeStyleNameR12(const KvGiTextStyle& style) {
  std::u16string font(style.typefaceName().view());
  if (font.empty()) {
    font = std::u16string(style.fontFileName().view());
    // A symbol name holds no folder.
    const size_t slash = font.find_last_of(u"\\/");
    if (slash != std::u16string::npos) font.erase(0, slash + 1);
  }
  std::u16string name = u"MtXpl_" + font;
  if (name.size() > 20) name.resize(20);
  for (char16_t& c : name)
    if (c == u' ' || c == u'.') c = u'_';
  return KvString(std::u16string_view(name));
}

// --- the MText variants ------------------------------------------------------------------------

KvDbObjectId KvGiDrawObjectForExplodeMText::findTextStyleId(const KvGiTextStyle& style) {
  if (!database()) return KvDbObjectId();
  if (!textStyleId.isNull() && recordMatches(textStyleId, style)) return textStyleId;
  const KvDbObjectId found = KvGiDrawObjectForExplode::findTextStyleId(style);
  return found.isNull() ? createTextStyle(style) : found;
}

void KvGiDrawObjectForExplodeMText::emitText(const KvGePoint3d& position,
                                             const KvGeVector3d& normal,
                                             const KvGeVector3d& direction,
                                             const KvChar* characters, int32_t length, bool raw,
                                             const KvGiTextStyle* style) {
  if (isClippingActive()) {
    KvGiDrawObjectForExplode::emitText(position, normal, direction, characters, length, raw,
                                       style);
    return;
  }
  const std::u16string text = textOf(characters, length);
  if (text.empty() || !static_cast<KvGiExplodeVectorizer&>(vectorizer()).canDraw()) return;
  addTextEntity(KvString(std::u16string_view(text)), position, normal, direction, raw,
                style ? *style : KvGiTextStyle());
}

// --- the Release 12 variant --------------------------------------------------------------------

int32_t kvdbCurveSegmentSetting(const KvDbDatabase* database) {
  const KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  // A host setting below one chord per quarter turn would draw nothing.
  return host ? std::max<int32_t>(1, host->curveSegmentSetting()) : 8;
}

KvGiDrawObjectForExplodeAsR12::KvGiDrawObjectForExplodeAsR12() {
  vectorizer().setVectorizerFlags(vectorizer().vectorizerFlags() |
                                  KvGiBaseVectorizer::kSkipViewportDraw);
}

KvDbObjectId KvGiDrawObjectForExplodeAsR12::findTextStyleId(const KvGiTextStyle& style) {
  if (!database()) return KvDbObjectId();
  const KvDbObjectId found = KvGiDrawObjectForExplode::findTextStyleId(style);
  return found.isNull() ? createTextStyle(style) : found;
}

KvDbObjectId KvGiDrawObjectForExplodeAsR12::createTextStyle(const KvGiTextStyle& style) {
  if (!database()) return KvDbObjectId();
  const KvString name = kvdbExplodeStyleNameR12(style);
  const KvSmartPtr<KvDbSymbolTable> table = textStyleTable(database(), KvDb::openForWriting);
  if (!table) return KvDbObjectId();
  if (table->containsName(name)) return table->fetchRecordId(name);
  const KvSmartPtr<KvDbTextStyleTableRecord> record = KvDbTextStyleTableRecord::createInstance();
  record->putName(name);
  const bool shape = style.isShxFont() && !style.fontFileName().isEmpty();
  record->putFileName(shape ? style.fontFileName() : KvString(u"txt.shx"));
  if (!style.bigFontFileName().isEmpty()) record->putBigFontFileName(style.bigFontFileName());
  record->putVertical(style.isVertical());
  record->putUpsideDown(style.isUpsideDown());
  record->putBackwards(style.isBackwards());
  return table->addRecord(record.get());
}

void KvGiDrawObjectForExplodeAsR12::drawEntity(const KvDbEntity* entity) {
  // Release 12 entities draw in the world; no viewport drawing.
  entity->drawWorld(&vectorizer().worldDraw());
}

void KvGiDrawObjectForExplodeAsR12::emitLwPolyline(const KvGiPolyline& polyline, uint32_t first,
                                                   uint32_t count) {
  vectorizer().KvGiBaseVectorizer::emitLwPolyline(polyline, first, count);
}

void KvGiDrawObjectForExplodeAsR12::emitText(const KvGePoint3d& position,
                                             const KvGeVector3d& normal,
                                             const KvGeVector3d& direction,
                                             const KvChar* characters, int32_t length, bool raw,
                                             const KvGiTextStyle* style) {
  const std::u16string text = textOf(characters, length);
  if (text.empty() || !static_cast<KvGiExplodeVectorizer&>(vectorizer()).canDraw()) return;
  addTextEntity(KvString(std::u16string_view(text)), position, normal, direction, raw,
                style ? *style : KvGiTextStyle());
}

void KvGiDrawObjectForExplodeAsR12::emitXline(const KvGePoint3d& first,
                                              const KvGePoint3d& second) {
  emitRay(first, second);
}

void KvGiDrawObjectForExplodeAsR12::emitRay(const KvGePoint3d& first, const KvGePoint3d&) {
  if (!static_cast<KvGiExplodeVectorizer&>(vectorizer()).canDraw()) return;
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->putStartPoint(first);
  line->putEndPoint(first);
  addEntity(KvSmartPtr<KvDbEntity>(line.get()), true);
}

void KvGiDrawObjectForExplodeAsR12::ellipArcProc(const KvGeEllipArc3d& arc,
                                                 const KvGePoint3d* endPoints, int32_t arcType,
                                                 const KvGeVector3d* extrusion) {
  const double deviation = simplifier().deviationFor(1, arc.center());
  const double sweep = arc.endAng() - arc.startAng();
  const int32_t n = kvdbCurveSegmentSetting(database());
  const int32_t m = std::max<int32_t>(
      2, int32_t(std::floor(n * sweep / (std::numbers::pi / 2) + 1.5)));
  KvArray<KvGePoint3d> points;
  samplePoints(arc, arc.startAng(), arc.endAng(), deviation, m, points);
  if (points.isEmpty()) return;
  if (endPoints) {
    points.writableAt(0) = endPoints[0];
    points.writableAt(points.length() - 1) = endPoints[1];
  }
  const KvGeVector3d normal = arc.normal();
  const bool flat = arc.majorRadius() > 0.0 && arc.minorRadius() > 0.0;
  if (arcType == 0 && !extrusion) {
    polylineOut(points.length(), points.data());
    return;
  }
  static_cast<KvGiExplodeSimplifier&>(simplifier())
      .arcOutput(arcType, arc.center(), points, flat ? &normal : nullptr, extrusion);
}

void KvGiDrawObjectForExplodeAsR12::nurbsProc(const KvGeNurbCurve3d& curve) {
  if (curve.numControlPoints() <= 0) return;
  const double deviation = simplifier().deviationFor(1, curve.controlPointAt(0));
  const int32_t n = kvdbCurveSegmentSetting(database());
  const int32_t m = std::max<int32_t>(2, n * (curve.numControlPoints() - 1) + 1);
  KvArray<KvGePoint3d> points;
  samplePoints(curve, curve.startParam(), curve.endParam(), deviation, m, points);
  polylineOut(points.length(), points.data());
}

void KvGiDrawObjectForExplodeAsR12::addArcFill(const KvGePoint3d& center, double radius,
                                               const KvGeVector3d& normal, double startAngle,
                                               double endAngle, int32_t arcType) {
  // Release 12 holds no hatch: the fill goes as 2D solids where the other explodes add a
  // solid-fill HATCH, which the save could only drop. The arc is sampled as Release 12 samples
  // curves: n points per quarter turn.
  const int32_t n = kvdbCurveSegmentSetting(database());
  const double sweep = endAngle - startAngle;
  const int32_t m = std::max<int32_t>(
      2, int32_t(std::floor(n * sweep / (std::numbers::pi / 2) + 1.5)));
  const KvGeMatrix3d toWorld = KvGeMatrix3d::ocsToWcsMatrix(normal);
  const KvGePoint3d c = KvGeMatrix3d::wcsToOcsMatrix(normal) * center;
  std::vector<KvGePoint3d> arc;
  for (int32_t i = 0; i < m; ++i) {
    const double a = startAngle + sweep * double(i) / double(m - 1);
    arc.push_back(toWorld * KvGePoint3d(c.x + radius * std::cos(a), c.y + radius * std::sin(a), c.z));
  }
  // A sector is a fan from the centre; a chord region a fan from the arc's start.
  const KvGePoint3d hub = arcType == 1 ? center : arc.front();
  const size_t first = arcType == 1 ? 0 : 1;
  for (size_t i = first; i + 1 < arc.size(); ++i) {
    const KvSmartPtr<KvDbSolid> solid = KvDbSolid::createInstance();
    solid->putNormal(normal);
    solid->putPointAt(0, hub);
    solid->putPointAt(1, arc[i]);
    solid->putPointAt(2, arc[i + 1]);
    solid->putPointAt(3, arc[i + 1]);
    addEntity(KvSmartPtr<KvDbEntity>(solid.get()), false);
  }
}

// --- the module's entries ----------------------------------------------------------------------

KvResult kvdbExplodeToEntities(const KvDbEntity* entity, KvArray<KvDbObjectPtr>& out) {
  KvGiDrawObjectForExplode explode;
  return explode.collectEntities(entity, out);
}

void kvdbExplodeAsR12(const KvDbEntity* entity, const KvArray<double>& deviations,
                      KvArray<KvDbObjectPtr>& out) {
  KvGiDrawObjectForExplodeAsR12 explode;
  explode.setDeviations(deviations);
  explode.collectEntities(entity, out);
}

// --- the leader variant --------------------------------------------------------------------------

void KvGiDrawObjectForExplodeLeader::nurbsProc(const KvGeNurbCurve3d& curve) {
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  curve.getDefinition(degree, rational, periodic, knots, points, weights);
  const KvSmartPtr<KvDbSpline> spline = KvDbSpline::createInstance();
  applyTraitsTo(*spline);
  // The knot values come over unchanged; the spline holds them, with its control points, to
  // 1e-10, the tolerances an exploded spline files, not the 1e-9 of the curve's knot vector.
  spline->setNurbsData(degree, rational, curve.isClosed(), periodic, points, knots.asArray(),
                       weights, 1e-10, 1e-10);
  addEntity(KvSmartPtr<KvDbEntity>(spline.get()), false);
}

// --- the polyline variant ------------------------------------------------------------------------

void KvGiDrawObjectForExplodePolylineGeometry::addEntity(const KvSmartPtr<KvDbEntity>& entity,
                                                         bool transform) {
  KvGiDrawObjectForExplodeGeometry::addEntity(entity, transform && !worldPointsPending_);
}

void KvGiDrawObjectForExplodePolylineGeometry::makeSegmentLines(int32_t count,
                                                                const KvGePoint3d* points,
                                                                bool transform) {
  if (count <= 0 || !points) return;
  const double thickness = traitsData().thickness;
  const auto line = [&](const KvGePoint3d& from, const KvGePoint3d& to) {
    const KvSmartPtr<KvDbLine> made = KvDbLine::createInstance();
    made->putStartPoint(from);
    made->putEndPoint(to);
    if (thickness != 0.0) made->putThickness(thickness);
    addEntity(KvSmartPtr<KvDbEntity>(made.get()), transform);
  };
  if (count == 1) {
    line(points[0], points[0]);
    return;
  }
  for (int32_t i = 1; i < count; ++i)
    line(points[i - 1], points[i]);
}

void KvGiDrawObjectForExplodePolylineGeometry::emitPolyline(int32_t count,
                                                            const KvGePoint3d* points,
                                                            const KvGeVector3d* normal,
                                                            intptr_t baseMarker) {
  if (isClippingActive()) {
    KvGiDrawObjectForExplodeGeometry::emitPolyline(count, points, normal, baseMarker);
    return;
  }
  if (!static_cast<KvGiExplodeVectorizer&>(vectorizer()).canDraw()) return;
  makeSegmentLines(count, points, count >= 2);
}

void KvGiDrawObjectForExplodePolylineGeometry::emitLwPolyline(const KvGiPolyline& polyline,
                                                              uint32_t first, uint32_t count) {
  // Bulged segments come through as arcs and wide ones as quadrilaterals, never tessellated.
  vectorizer().setDrawContextFlags(0x200, true);
  vectorizer().KvGiBaseVectorizer::emitLwPolyline(polyline, first, count);
}

void KvGiDrawObjectForExplodePolylineGeometry::polylineOut(int32_t count,
                                                           const KvGePoint3d* points) {
  makeSegmentLines(count, points, false);
}

void KvGiDrawObjectForExplodePolylineGeometry::shellProc(
    int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize, const int32_t* faceList,
    const KvGiEdgeData* edges, const KvGiFaceData* faces, const KvGiVertexData* vertexData) {
  // A wide segment: four corners in world coordinates, one SOLID.
  if (vertexCount == 4 && faceListSize >= 5 && faceList && faceList[0] == 4) {
    KvGePoint3d corners[4];
    bool valid = true;
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t at = faceList[i + 1];
      valid = valid && at >= 0 && at < vertexCount;
      if (valid) corners[i] = vertices[at];
    }
    if (valid) {
      worldPointsPending_ = true;
      struct Restore {
        bool& flag;
        ~Restore() { flag = false; }
      } restore{worldPointsPending_};
      emitPolygon(4, corners, nullptr);
      return;
    }
  }
  KvGiDrawObjectForExplodeGeometry::shellProc(vertexCount, vertices, faceListSize, faceList, edges,
                                              faces, vertexData);
}

KvResult kvdbExplodePolylineGeometry(const KvDbEntity* polyline, KvArray<KvDbObjectPtr>& out) {
  KvGiDrawObjectForExplodePolylineGeometry explode;
  return explode.collectEntities(polyline, out);
}

KvResult KvDbEntitiesModuleImpl::explodeGeometry(const KvDbEntity* entity,
                                                 KvArray<KvSmartPtr<KvDbObject>>& pieces) {
  // Polylines go into their pieces, never into copies of themselves.
  if (entity && (KvSmartPtr<KvDbPolyline>::queryFrom(entity) ||
                 KvSmartPtr<KvDb2dPolyline>::queryFrom(entity) ||
                 KvSmartPtr<KvDb3dPolyline>::queryFrom(entity)))
    return kvdbExplodePolylineGeometry(entity, pieces);
  // A hatch's fill goes as 2D solids, the same pieces as its explode into entities.
  if (entity && KvSmartPtr<KvDbHatch>::queryFrom(entity)) {
    entity->requireOpenForRead();
    KvGiDrawObjectForExplodeHatch explode;
    return explode.collectEntities(entity, pieces);
  }
  // MText goes through its own engine, whose text primitives become single-line text.
  if (entity && KvSmartPtr<KvDbMText>::queryFrom(entity)) {
    entity->requireOpenForRead();
    KvGiDrawObjectForExplodeMTextGeometry explode;
    return explode.collectEntities(entity, pieces);
  }
  KvGiDrawObjectForExplode explode;
  explode.setRegenKind(KvGiDrawObjectForExplode::kGeometryKind);
  return explode.collectEntities(entity, pieces);
}

KvResult KvDbEntitiesModuleImpl::explodeToEntities(const KvDbEntity* entity,
                                                   KvArray<KvSmartPtr<KvDbObject>>& pieces) {
  return kvdbExplodeToEntities(entity, pieces);
}

void KvDbEntitiesModuleImpl::release12ReplacementForSave(const KvDbEntity& entity,
                                                         KvDb::DwgVersion version,
                                                         KvSmartPtr<KvDbObject>& replacement,
                                                         bool& keepData) {
  kvdbRelease12ReplacementForSave(entity, version, replacement, keepData);
}
