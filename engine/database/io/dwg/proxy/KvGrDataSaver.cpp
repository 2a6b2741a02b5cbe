#include "KvGrDataSaver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KvBitData.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDictionary.h"
#include "KvDbDwgClassMap.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvDbProxyEntity.h"
#include "KvDbProxyForSave.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDwgFormatCheck.h"
#include "KvDwgProxyFiler.h"
#include "KvError.h"
#include "KvFlatFiler.h"
#include "KvGeCircArc3d.h"
#include "KvGeExtents3d.h"
#include "KvGiClipBoundary.h"
#include "KvGiCommonDraw.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiPolyline.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiTextStyle.h"
#include "KvGrDataDrawer.h"
#include "KvGrDataFormat.h"
#include "KvMemoryStream.h"
#include "KvProxyStuff.h"
#include "KvRaise.h"

using namespace KvGrData;

namespace {

constexpr uint32_t kStreamPageSize = 2048;
// Attribute flag of a drawable whose traits are the by-block traits of what it draws nested.
constexpr uint32_t kCompoundDrawable = 0x4;

// A text's length when the caller gives a negative one: up to its terminator.
int32_t textLength(const KvChar* text, int32_t length) {
  if (!text) return 0;
  if (length >= 0) return length;
  int32_t n = 0;
  while (text[n]) ++n;
  return n;
}

std::vector<KvDbObjectId> tableRecordIds(KvDbObjectId tableId) {
  std::vector<KvDbObjectId> ids;
  KvDbObjectPtr object;
  if (tableId.isNull() || tableId.openCore(object, KvDb::openForReading) != eOk) return ids;
  const KvSmartPtr<KvDbSymbolTable> table = KvDbSymbolTable::query(object.get());
  if (!table) return ids;
  for (auto it = table->newIterator(true, true); !it->done(); it->step(true, true))
    ids.push_back(it->recordId());
  return ids;
}

}  // namespace

// --- the faces handed to what is recorded --------------------------------------------------------

// The vectorizer's own traits, except that a selection marker is written at once.
class KvGrDataSaver::Traits : public KvStaticRxObject<KvGiSubEntityTraits> {
 public:
  explicit Traits(KvGrDataSaver& s) : s_(s) {}
  KvGiSubEntityTraits& t() const { return s_.traitsFace(); }

  void assignColorIndex(int16_t v) override { t().assignColorIndex(v); }
  void assignTrueColor(const KvCmEntityColor& v) override { t().assignTrueColor(v); }
  void assignLayer(KvGiObjectId v) override { t().assignLayer(v); }
  void assignLineType(KvGiObjectId v) override { t().assignLineType(v); }
  void assignSelectionMarker(intptr_t v) override {
    s_.recordMarker(v);
    t().assignSelectionMarker(v);
  }
  void assignFillType(int32_t v) override { t().assignFillType(v); }
  void assignFillPlane(const KvGeVector3d* v) override { t().assignFillPlane(v); }
  void assignLineWeight(int32_t v) override { t().assignLineWeight(v); }
  void assignLineTypeScale(double v) override { t().assignLineTypeScale(v); }
  void assignThickness(double v) override { t().assignThickness(v); }
  void assignPlotStyle(int32_t type, KvGiObjectId id) override { t().assignPlotStyle(type, id); }
  void assignMaterial(KvGiObjectId v) override { t().assignMaterial(v); }
  void assignMapper(const KvGiMapper* v) override { t().assignMapper(v); }
  void assignVisualStyle(KvGiObjectId v) override { t().assignVisualStyle(v); }
  void assignTransparency(const KvCmTransparency& v) override { t().assignTransparency(v); }
  void assignDrawFlags(uint32_t v) override { t().assignDrawFlags(v); }
  void assignLockFlags(uint32_t v) override { t().assignLockFlags(v); }
  void assignSelectionGeom(bool v) override { t().assignSelectionGeom(v); }
  void assignShadowFlags(uint32_t v) override { t().assignShadowFlags(v); }
  void assignSectionable(bool v) override { t().assignSectionable(v); }
  void assignSelectionFlags(uint8_t v) override { t().assignSelectionFlags(v); }
  int16_t getColorIndex() const override { return t().getColorIndex(); }
  KvCmEntityColor getTrueColor() const override { return t().getTrueColor(); }
  KvGiObjectId getLayer() const override { return t().getLayer(); }
  KvGiObjectId getLineType() const override { return t().getLineType(); }
  int32_t getFillType() const override { return t().getFillType(); }
  bool getFillPlane(KvGeVector3d& v) const override { return t().getFillPlane(v); }
  int32_t getLineWeight() const override { return t().getLineWeight(); }
  double getLineTypeScale() const override { return t().getLineTypeScale(); }
  double getThickness() const override { return t().getThickness(); }
  int32_t getPlotStyleType() const override { return t().getPlotStyleType(); }
  KvGiObjectId getPlotStyleId() const override { return t().getPlotStyleId(); }
  KvGiObjectId getMaterial() const override { return t().getMaterial(); }
  const KvGiMapper* getMapper() const override { return t().getMapper(); }
  KvGiObjectId getVisualStyle() const override { return t().getVisualStyle(); }
  KvCmTransparency getTransparency() const override { return t().getTransparency(); }
  uint32_t getDrawFlags() const override { return t().getDrawFlags(); }
  uint32_t getLockFlags() const override { return t().getLockFlags(); }
  bool getSelectionGeom() const override { return t().getSelectionGeom(); }
  uint32_t getShadowFlags() const override { return t().getShadowFlags(); }
  bool getSectionable() const override { return t().getSectionable(); }
  uint8_t getSelectionFlags() const override { return t().getSelectionFlags(); }
  void assignSecondaryTrueColor(const KvCmEntityColor& v) override {
    t().assignSecondaryTrueColor(v);
  }
  KvCmEntityColor getSecondaryTrueColor() const override { return t().getSecondaryTrueColor(); }
  void assignLineStyleModifiers(const KvGiDgLinetypeModifiers* v) override {
    t().assignLineStyleModifiers(v);
  }
  const KvGiDgLinetypeModifiers* getLineStyleModifiers() const override {
    return t().getLineStyleModifiers();
  }
  void assignFill(KvGiFill* v) override { t().assignFill(v); }
  KvGiFill* getFill() const override { return t().getFill(); }
  void assignAuxData(KvRxObject* v) override { t().assignAuxData(v); }
  KvRxObjectPtr getAuxData() const override { return t().getAuxData(); }
  uint32_t capabilityFlags() const override { return t().capabilityFlags(); }

 private:
  KvGrDataSaver& s_;
};

class KvGrDataSaver::WorldDraw : public KvStaticRxObject<KvGiWorldDraw> {
 public:
  explicit WorldDraw(KvGrDataSaver& s) : s_(s) {}
  int32_t regenKind() const override { return kRecordingRegen; }
  bool regenAborted() const override { return false; }
  KvGiSubEntityTraits& traits() const override { return *s_.traits_; }
  KvGiGeometry& anyGeometry() const override { return s_.worldGeometry(); }
  bool whileDragging() const override { return false; }
  double deviationFor(int32_t, const KvGePoint3d&) const override { return 0.0; }
  uint32_t isolineCount() const override { return s_.drawContext().isolineCount(); }
  KvGiContext* drawContext() const override { return &s_.drawContext(); }
  const KvGiPathNode* currentPath() const override { return s_.currentPath(); }
  bool displaySilhouettes() const override { return false; }
  KvGiWorldGeometry& worldGeometry() const override { return s_.worldGeometry(); }

 private:
  KvGrDataSaver& s_;
};

class KvGrDataSaver::ViewportDraw : public KvStaticRxObject<KvGiViewportDraw> {
 public:
  explicit ViewportDraw(KvGrDataSaver& s) : s_(s) {}
  int32_t regenKind() const override { return kRecordingRegen; }
  bool regenAborted() const override { return false; }
  KvGiSubEntityTraits& traits() const override { return *s_.traits_; }
  KvGiGeometry& anyGeometry() const override { return s_.viewportGeometry(); }
  bool whileDragging() const override { return false; }
  double deviationFor(int32_t, const KvGePoint3d&) const override { return 0.0; }
  uint32_t isolineCount() const override { return s_.drawContext().isolineCount(); }
  KvGiContext* drawContext() const override { return &s_.drawContext(); }
  const KvGiPathNode* currentPath() const override { return s_.currentPath(); }
  bool displaySilhouettes() const override { return false; }
  KvGiViewport& viewportInfo() const override { return s_.viewportDraw().viewportInfo(); }
  KvGiViewportGeometry& viewportGeometry() const override { return s_.viewportGeometry(); }

 private:
  KvGrDataSaver& s_;
};

// Everything the stream has no record for is broken down here; what comes out is recorded as
// polylines and polygons.
class KvGrDataSaver::Simplifier : public KvGiGeometrySimplifier {
 public:
  explicit Simplifier(KvGrDataSaver& s) : s_(s) {}
  void polylineOut(int32_t count, const KvGePoint3d* points) override {
    s_.recordPolylineOut(count, points);
  }
  void facePolygonOut(int32_t count, const KvGePoint3d* points, const KvGeVector3d*) override {
    s_.recordPolygonOut(count, points);
  }

 private:
  KvGrDataSaver& s_;
};

// --- construction and recording ------------------------------------------------------------------

KvGrDataSaver::KvGrDataSaver()
    : context_(std::make_unique<KvGiContextForDbDatabase>()),
      filer_(std::make_unique<KvStaticRxObject<KvFlatFiler>>()),
      traits_(std::make_unique<Traits>(*this)),
      worldDraw_(std::make_unique<WorldDraw>(*this)),
      viewportDraw_(std::make_unique<ViewportDraw>(*this)),
      simplifier_(std::make_unique<Simplifier>(*this)) {
  setVectorizerFlags(kDrawHiddenDrawables | kDrawLayerOff | kDrawLayerFrozen);
  bindContext(context_.get());
  KvArray<double> deviations;
  deviations.resize(5, 0.0);
  simplifier_->setDeviationValues(deviations);
  outputFace().attachDestination(*simplifier_);
}

KvGrDataSaver::~KvGrDataSaver() {
  simplifier_->attachDrawContext(nullptr);
  if (filer_->stream()) filer_->detachStream();
  context_->attachDatabase(nullptr, false);
}

KvGiWorldDraw& KvGrDataSaver::recordingDraw() { return *worldDraw_; }
KvFlatFiler& KvGrDataSaver::filer() { return *filer_; }

void KvGrDataSaver::startRecording(KvStreamBuf* stream, KvDbDatabase* database,
                                   KvDb::DwgVersion version) {
  database_ = database;
  context_->attachDatabase(database, false);
  filer_->attachStream(stream, version);
  version_ = version;
  layerPositions_.clear();
  linetypePositions_.clear();
  layersRead_ = linetypesRead_ = false;
  last_ = traitsBeingSet();
  lastMapper_.reset();
  if (last_.mapper) {
    lastMapper_ = std::make_unique<KvGiMapper>(*last_.mapper);
    last_.mapper = lastMapper_.get();
  }
}

void KvGrDataSaver::recordEntity(const KvDbEntity* entity) {
  if (database_ && database_->fetchPROXYGRAPHICS() == 0) {
    beginDrawing();
    simplifier_->attachDrawContext(this);
    struct End {
      KvGrDataSaver& s;
      ~End() {
        s.simplifier_->attachDrawContext(nullptr);
        s.endDrawing();
      }
    } end{*this};
    last_ = traitsBeingSet();
    last_.mapper = lastMapper_.get();
    // An entity without extents has no box to draw: nothing is recorded.
    kvdbDrawClassNameBox(entity, worldDraw_.get(), database_);
    return;
  }
  recordGraphics(entity);
}

void KvGrDataSaver::recordGraphics(const KvDbEntity* entity) {
  if (!entity) kvThrowError(eNullObjectPointer);
  beginDrawing();
  simplifier_->attachDrawContext(this);
  struct End {
    KvGrDataSaver& s;
    ~End() {
      s.simplifier_->attachDrawContext(nullptr);
      s.endDrawing();
    }
  } end{*this};
  const uint32_t attributes = prepareDrawableTraits(entity);
  // The entity's own traits travel with the proxy: only what it changes while it draws is
  // recorded.
  last_ = traitsBeingSet();
  lastMapper_.reset();
  if (last_.mapper) {
    lastMapper_ = std::make_unique<KvGiMapper>(*last_.mapper);
    last_.mapper = lastMapper_.get();
  }
  const auto draw = [&] {
    if (!entity->drawForProxyGraphics(worldDraw_.get(), version_))
      entity->drawViewport(viewportDraw_.get());
  };
  if (!(attributes & kCompoundDrawable)) {
    draw();
    return;
  }
  // A compound entity (a block reference) is the by-block frame of what it draws nested, as it
  // is when drawn inside another; the frame ends with the drawing, also when it raises.
  const KvSmartPtr<KvGiByBlockSaveState> frame = createByBlockSaveState();
  draw();
}

bool KvGrDataSaver::drawDrawable(uint32_t, const KvGiDrawable* drawable) {
  if (!drawable) return false;
  const bool done = drawable->drawWorld(worldDraw_.get());
  if (!done) drawable->drawViewport(viewportDraw_.get());
  return done;
}

// --- writing -------------------------------------------------------------------------------------

void KvGrDataSaver::beginRecord(uint32_t size, int32_t type) {
  ++recordCount_;
  filer_->writeInt32(int32_t(size));
  filer_->writeInt32(type);
}

void KvGrDataSaver::writePoint(const KvGePoint3d& p) { filer_->writePoint3d(p); }
void KvGrDataSaver::writeVector(const KvGeVector3d& v) { filer_->writeVector3d(v); }

void KvGrDataSaver::writeMatrix(const KvGeMatrix3d& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) filer_->writeDouble(m.entry[r][c]);
}

void KvGrDataSaver::writeNarrow(const char* text, uint32_t length) {
  static const uint8_t zeros[4] = {};
  if (length) filer_->writeBytes(text, length);
  filer_->writeBytes(zeros, uint32_t(narrowStringSize(length) - length));
}

void KvGrDataSaver::writeWide(const KvChar* text, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) filer_->writeInt16(int16_t(text[i]));
  const uint64_t padding = wideStringSize(length) - 2 * uint64_t(length);
  for (uint64_t i = 0; i < padding; i += 2) filer_->writeInt16(0);
}

const KvGeMatrix3d* KvGrDataSaver::activeTransform() const {
  const KvGeMatrix3d* m = geometryTransform();
  // The identity leaves values exactly as given, so that a stream recorded again is the same.
  return m && !(*m == KvGeMatrix3d()) ? m : nullptr;
}

KvGePoint3d KvGrDataSaver::transformed(const KvGePoint3d& p) const {
  const KvGeMatrix3d* m = activeTransform();
  return m ? *m * p : p;
}

KvGeVector3d KvGrDataSaver::transformedVector(const KvGeVector3d& v) const {
  const KvGeMatrix3d* m = activeTransform();
  if (!m) return v;
  KvGeVector3d r = v;
  r.applyMatrix(*m);
  return r;
}

void KvGrDataSaver::writePolylineRecord(int32_t count, const KvGePoint3d* points,
                                        const KvGeVector3d* normal) {
  if (count <= 0 || !points) return;
  const bool withNormal = normal && holdsPolylineNormal(version_);
  beginRecord(uint32_t((withNormal ? 36 : 12) + 24 * uint64_t(count)),
              withNormal ? kPolylineNormal : kPolyline);
  filer_->writeInt32(count);
  for (int32_t i = 0; i < count; ++i) writePoint(transformed(points[i]));
  if (withNormal) writeVector(transformedVector(*normal));
}

void KvGrDataSaver::writePolygonRecord(int32_t count, const KvGePoint3d* points) {
  if (count <= 0 || !points) return;
  beginRecord(uint32_t(12 + 24 * uint64_t(count)), kPolygon);
  filer_->writeInt32(count);
  for (int32_t i = 0; i < count; ++i) writePoint(transformed(points[i]));
}

void KvGrDataSaver::recordPolylineOut(int32_t count, const KvGePoint3d* points) {
  writePolylineRecord(count, points, nullptr);
}

void KvGrDataSaver::recordPolygonOut(int32_t count, const KvGePoint3d* points) {
  writePolygonRecord(count, points);
}

void KvGrDataSaver::recordMarker(intptr_t marker) {
  beginRecord(kIntTraitSize, kMarker);
  filer_->writeInt32(int32_t(marker));
}

// --- traits --------------------------------------------------------------------------------------

int32_t KvGrDataSaver::layerPosition(KvGiObjectId layer) {
  if (!layersRead_) {
    layersRead_ = true;
    if (database_) {
      const std::vector<KvDbObjectId> ids = tableRecordIds(database_->layerTableId());
      for (size_t i = 0; i < ids.size(); ++i) layerPositions_.emplace(ids[i].stub(), int32_t(i));
    }
  }
  const auto hit = layerPositions_.find(layer);
  return hit == layerPositions_.end() ? -1 : hit->second;
}

int32_t KvGrDataSaver::linetypePosition(KvGiObjectId linetype) {
  if (!linetype) return kByLayerLinetypeIndex;
  if (database_) {
    if (KvDbObjectId(linetype) == database_->byLayerLinetypeId()) return kByLayerLinetypeIndex;
    if (KvDbObjectId(linetype) == database_->byBlockLinetypeId()) return kByBlockLinetypeIndex;
  }
  if (!linetypesRead_) {
    linetypesRead_ = true;
    if (database_) {
      const std::vector<KvDbObjectId> ids = tableRecordIds(database_->linetypeTableId());
      for (size_t i = 0; i < ids.size(); ++i)
        linetypePositions_.emplace(ids[i].stub(), int32_t(i));
    }
  }
  const auto hit = linetypePositions_.find(linetype);
  return hit == linetypePositions_.end() ? -1 : hit->second;
}

int32_t KvGrDataSaver::plotStylePosition(KvGiObjectId plotStyle) {
  if (!database_ || !plotStyle) return 0;
  const KvDbObjectId dictionaryId = database_->plotStyleNameDictionaryId(false);
  KvDbObjectPtr object;
  if (dictionaryId.isNull() || dictionaryId.openCore(object, KvDb::openForReading) != eOk)
    return 0;
  const KvSmartPtr<KvDbDictionary> dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(object.get());
  if (!dictionary) return 0;
  int32_t at = 0;
  for (auto it = dictionary->createIterator(); !it->atEnd(); it->advance(), ++at)
    if (it->id().stub() == plotStyle) return at;
  return 0;
}

void KvGrDataSaver::flushTraits() {
  if (!filer_->stream()) return;
  const KvGiSubEntityTraitsData& t = traitsBeingSet();
  if (t.trueColor.indexValue() != last_.trueColor.indexValue()) {
    last_.trueColor.assignColorIndex(t.trueColor.indexValue());
    beginRecord(kIntTraitSize, kColor);
    filer_->writeInt32(t.trueColor.indexValue());
  }
  if (t.trueColor.color() != last_.trueColor.color()) {
    last_.trueColor = t.trueColor;
    beginRecord(kIntTraitSize, kTrueColor);
    filer_->writeInt32(int32_t(t.trueColor.color()));
  }
  if (t.layer != last_.layer) {
    last_.layer = t.layer;
    const int32_t at = t.layer ? layerPosition(t.layer) : -1;
    if (at >= 0 && !(at & kNotInTableBit)) {
      beginRecord(kIntTraitSize, kLayer);
      filer_->writeInt32(at);
    }
  }
  if (t.lineType != last_.lineType) {
    last_.lineType = t.lineType;
    const int32_t at = linetypePosition(t.lineType);
    if (at >= 0) {
      beginRecord(kIntTraitSize, kLinetype);
      filer_->writeInt32(at);
    }
  }
  if (t.fillType != last_.fillType) {
    last_.fillType = t.fillType;
    beginRecord(kIntTraitSize, kFillType);
    filer_->writeInt32(t.fillType);
  }
  if (t.lineWeight != last_.lineWeight) {
    last_.lineWeight = t.lineWeight;
    beginRecord(kIntTraitSize, kLineweight);
    filer_->writeInt32(t.lineWeight);
  }
  if (t.lineTypeScale != last_.lineTypeScale) {
    last_.lineTypeScale = t.lineTypeScale;
    beginRecord(kDoubleTraitSize, kLinetypeScale);
    filer_->writeDouble(t.lineTypeScale);
  }
  if (t.thickness != last_.thickness) {
    last_.thickness = t.thickness;
    beginRecord(kDoubleTraitSize, kThickness);
    filer_->writeDouble(t.thickness);
  }
  if (t.plotStyleNameType != last_.plotStyleNameType || t.plotStyleId != last_.plotStyleId) {
    last_.plotStyleNameType = t.plotStyleNameType;
    last_.plotStyleId = t.plotStyleId;
    beginRecord(kPlotStyleSize, kPlotStyle);
    filer_->writeInt32(t.plotStyleNameType);
    filer_->writeInt32(plotStylePosition(t.plotStyleId));
  }
  if (t.material != last_.material) {
    last_.material = t.material;
    beginRecord(kMaterialSize, kMaterial);
    filer_->writeHandle(t.material ? KvDbObjectId(t.material).handleValue() : KvDbHandle());
  }
  const bool mapperDiffers = (t.mapper == nullptr) != (last_.mapper == nullptr) ||
                             (t.mapper && last_.mapper && *t.mapper != *last_.mapper);
  if (mapperDiffers) {
    if (t.mapper) {
      lastMapper_ = std::make_unique<KvGiMapper>(*t.mapper);
      last_.mapper = lastMapper_.get();
    } else {
      lastMapper_.reset();
      last_.mapper = nullptr;
    }
    const KvGiMapper none;
    const KvGiMapper& m = t.mapper ? *t.mapper : none;
    beginRecord(kMapperSize, kMapper);
    filer_->writeInt32(0);
    filer_->writeInt32(0);
    filer_->writeInt32(t.mapper ? m.projection : 1);
    filer_->writeInt32(t.mapper ? m.uTiling : 1);
    filer_->writeInt32(t.mapper ? m.autoTransform : 1);
    filer_->writeInt32(0);
    writeMatrix(t.mapper ? m.transform : KvGeMatrix3d());
  }
}

// --- transforms ------------------------------------------------------------------------------------

void KvGrDataSaver::pushTransformMatrix(const KvGeMatrix3d& matrix) { recordPush(matrix); }
void KvGrDataSaver::pushTransformNormal(const KvGeVector3d& normal) { recordPushNormal(normal); }
void KvGrDataSaver::popTransform() { recordPop(); }

void KvGrDataSaver::recordPush(const KvGeMatrix3d& matrix) {
  beginRecord(kPushMatrixSize, kPushMatrix);
  writeMatrix(matrix);
}

void KvGrDataSaver::recordPushNormal(const KvGeVector3d& normal) {
  beginRecord(kPushNormalSize, kPushNormal);
  writeVector(normal);
}

void KvGrDataSaver::recordPop() { beginRecord(kEmptyRecordSize, kPopTransform); }

void KvGrDataSaverR14::recordPush(const KvGeMatrix3d& matrix) {
  saved_.push_back(matrix_);
  matrix_ = matrix_ * matrix;
}

void KvGrDataSaverR14::recordPushNormal(const KvGeVector3d& normal) {
  recordPush(KvGeMatrix3d::ocsToWcsMatrix(normal));
}

void KvGrDataSaverR14::recordPop() {
  if (saved_.empty()) return;
  matrix_ = saved_.back();
  saved_.pop_back();
}

// --- primitives ----------------------------------------------------------------------------------

void KvGrDataSaver::emitCircle(const KvGePoint3d& center, double radius,
                               const KvGeVector3d& normal) {
  if (!guard()) return;
  KvGePoint3d c = center;
  double r = radius;
  KvGeVector3d n = normal;
  if (const KvGeMatrix3d* m = activeTransform()) {
    if (normal.length() > 1e-10) {
      KvGeCircArc3d circle(center, normal, radius);
      circle.transformBy(*m);
      c = circle.center();
      r = circle.radius();
      n = circle.normal();
    } else {
      c = *m * center;
    }
  }
  beginRecord(kCircleSize, kCircle);
  writePoint(c);
  filer_->writeDouble(r);
  writeVector(n);
}

void KvGrDataSaver::emitCircleThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                            const KvGePoint3d& p3) {
  if (!guard()) return;
  beginRecord(kCircle3PtSize, kCircle3Pt);
  writePoint(transformed(p1));
  writePoint(transformed(p2));
  writePoint(transformed(p3));
}

void KvGrDataSaver::emitArc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                            const KvGeVector3d& startVector, double sweepAngle, int32_t arcType) {
  if (!guard()) return;
  KvGePoint3d c = center;
  double r = radius;
  KvGeVector3d n = normal;
  KvGeVector3d s = startVector;
  double sweep = sweepAngle;
  const KvGeMatrix3d* m = activeTransform();
  if (m && normal.length() > 1e-10 && startVector.length() > 1e-10) {
    KvGeCircArc3d arc(center, normal, startVector, radius, 0.0, sweepAngle);
    arc.transformBy(*m);
    c = arc.center();
    r = arc.radius();
    n = arc.normal();
    s = arc.refVec();
    s.turnBy(arc.startAng(), n);
    sweep = arc.endAng() - arc.startAng();
  } else if (m) {
    c = *m * center;
  }
  beginRecord(kArcSize, kArc);
  writePoint(c);
  filer_->writeDouble(r);
  writeVector(n);
  writeVector(s);
  filer_->writeDouble(sweep);
  filer_->writeInt32(arcType);
}

void KvGrDataSaver::emitArcThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                         const KvGePoint3d& p3, int32_t arcType) {
  if (!guard()) return;
  beginRecord(kArc3PtSize, kArc3Pt);
  writePoint(transformed(p1));
  writePoint(transformed(p2));
  writePoint(transformed(p3));
  filer_->writeInt32(arcType);
}

void KvGrDataSaver::emitPolyline(int32_t count, const KvGePoint3d* points,
                                 const KvGeVector3d* normal, intptr_t) {
  if (!guard()) return;
  writePolylineRecord(count, points, normal);
}

void KvGrDataSaver::emitPolygon(int32_t count, const KvGePoint3d* points, const KvGeVector3d*) {
  if (!guard()) return;
  writePolygonRecord(count, points);
}

void KvGrDataSaver::writeMeshBlocks(uint64_t edgeCount, uint64_t faceCount, uint64_t vertexCount,
                                    const KvGiEdgeData* edges, const KvGiFaceData* faces,
                                    const KvGiVertexData* vertexData, bool measureOnly,
                                    uint64_t& size) {
  size = 0;
  const auto shorts = [&](uint64_t count, auto&& value) {
    size += int16ArraySize(count);
    if (measureOnly) return;
    for (uint64_t i = 0; i < count; ++i) filer_->writeInt16(int16_t(value(i)));
    if (count & 1) filer_->writeInt16(0);
  };
  const auto ints = [&](uint64_t count, auto&& value) {
    size += 4 * count;
    if (measureOnly) return;
    for (uint64_t i = 0; i < count; ++i) filer_->writeInt32(int32_t(value(i)));
  };
  const auto vectors = [&](uint64_t count, const KvGeVector3d* v) {
    size += kPointSize * count;
    if (measureOnly) return;
    for (uint64_t i = 0; i < count; ++i) writeVector(v[i]);
  };
  const auto flags = [&](uint32_t value) {
    size += 4;
    if (!measureOnly) filer_->writeInt32(int32_t(value));
  };
  const auto position = [&](int32_t at) { return at < 0 || (at & kNotInTableBit) ? 0 : at; };

  uint32_t e = 0;
  if (edges) {
    if (edges->colors()) e |= kEdgeColors;
    if (edges->layers()) e |= kEdgeLayers;
    if (edges->linetypes()) e |= kEdgeLinetypes;
    if (edges->selectionMarkers()) e |= kEdgeMarkers;
    if (edges->visibility()) e |= kEdgeVisibility;
  }
  flags(e);
  if (e & kEdgeColors) shorts(edgeCount, [&](uint64_t i) { return edges->colors()[i]; });
  if (e & kEdgeLayers)
    shorts(edgeCount, [&](uint64_t i) { return position(layerPosition(edges->layers()[i])); });
  if (e & kEdgeLinetypes)
    shorts(edgeCount,
           [&](uint64_t i) { return position(linetypePosition(edges->linetypes()[i])); });
  if (e & kEdgeMarkers)
    ints(edgeCount, [&](uint64_t i) { return int32_t(edges->selectionMarkers()[i]); });
  if (e & kEdgeVisibility) ints(edgeCount, [&](uint64_t i) { return edges->visibility()[i]; });

  uint32_t f = 0;
  if (faces) {
    if (faces->colors) f |= kFaceColors;
    if (faces->layers) f |= kFaceLayers;
    if (faces->selectionMarkers) f |= kFaceMarkers;
    if (faces->normals) f |= kFaceNormals;
    if (faces->visibility) f |= kFaceVisibility;
  }
  flags(f);
  if (f & kFaceColors) shorts(faceCount, [&](uint64_t i) { return faces->colors[i]; });
  if (f & kFaceLayers)
    shorts(faceCount, [&](uint64_t i) { return position(layerPosition(faces->layers[i])); });
  if (f & kFaceMarkers)
    ints(faceCount, [&](uint64_t i) { return int32_t(faces->selectionMarkers[i]); });
  if (f & kFaceNormals) vectors(faceCount, faces->normals);
  if (f & kFaceVisibility) ints(faceCount, [&](uint64_t i) { return faces->visibility[i]; });

  uint32_t v = 0;
  if (vertexData) {
    if (vertexData->normals) v |= kVertexNormals;
    if (vertexData->orientation != 0) v |= kVertexOrientation;
  }
  flags(v);
  if (v & kVertexNormals) vectors(vertexCount, vertexData->normals);
  if (v & kVertexOrientation) ints(1, [&](uint64_t) { return vertexData->orientation; });
}

void KvGrDataSaver::emitMesh(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                             const KvGiEdgeData* edges, const KvGiFaceData* faces,
                             const KvGiVertexData* vertexData) {
  if (!kvgiMeshSizeIsValid(rows, columns) || !vertices) return;
  if (!guard()) return;
  const uint64_t count = uint64_t(rows) * uint64_t(columns);
  const uint64_t edgeCount =
      uint64_t(columns) * uint64_t(rows - 1) + uint64_t(rows) * uint64_t(columns - 1);
  const uint64_t faceCount = uint64_t(rows - 1) * uint64_t(columns - 1);
  uint64_t blocks = 0;
  writeMeshBlocks(edgeCount, faceCount, count, edges, faces, vertexData, true, blocks);
  const uint64_t size = 16 + kPointSize * count + blocks;
  if (size > uint64_t(INT32_MAX)) kvThrowError(eOutOfRange);
  beginRecord(uint32_t(size), kMesh);
  filer_->writeInt32(rows);
  filer_->writeInt32(columns);
  for (uint64_t i = 0; i < count; ++i) writePoint(transformed(vertices[i]));
  writeMeshBlocks(edgeCount, faceCount, count, edges, faces, vertexData, false, blocks);
}

void KvGrDataSaver::emitShell(int32_t vertexCount, const KvGePoint3d* vertices,
                              int32_t faceListSize, const int32_t* faceList,
                              const KvGiEdgeData* edges, const KvGiFaceData* faces,
                              const KvGiVertexData* vertexData) {
  if (vertexCount <= 0 || !vertices || !kvgiShellFaceListIsValid(vertexCount, faceListSize, faceList))
    return;
  if (!guard()) return;
  uint64_t edgeCount = 0, faceCount = 0;
  for (int32_t i = 0; i < faceListSize; i += std::abs(faceList[i]) + 1) {
    edgeCount += uint64_t(std::abs(faceList[i]));
    if (faceList[i] > 0) ++faceCount;
  }
  uint64_t blocks = 0;
  writeMeshBlocks(edgeCount, faceCount, uint64_t(vertexCount), edges, faces, vertexData, true,
                  blocks);
  const uint64_t size =
      16 + kPointSize * uint64_t(vertexCount) + 4 * uint64_t(faceListSize) + blocks;
  if (size > uint64_t(INT32_MAX)) kvThrowError(eOutOfRange);
  beginRecord(uint32_t(size), kShell);
  filer_->writeInt32(vertexCount);
  for (int32_t i = 0; i < vertexCount; ++i) writePoint(transformed(vertices[i]));
  filer_->writeInt32(faceListSize);
  for (int32_t i = 0; i < faceListSize; ++i) filer_->writeInt32(faceList[i]);
  writeMeshBlocks(edgeCount, faceCount, uint64_t(vertexCount), edges, faces, vertexData, false,
                  blocks);
}

void KvGrDataSaver::emitText(const KvGePoint3d& position, const KvGeVector3d& normal,
                             const KvGeVector3d& direction, const KvChar* characters,
                             int32_t length, bool raw, const KvGiTextStyle* style) {
  if (!guard() || !style) return;
  const int32_t n = textLength(characters, length);
  const KvString text(characters ? characters : u"", n);
  const bool wide = holdsWideText(version_);
  const uint16_t styleFlags = style->styleFlags();
  KvString typeface;
  bool bold = false, italic = false;
  int charset = 0, pitch = 0;
  style->typefaceData(typeface, bold, italic, charset, pitch);
  uint64_t size = kFrameSize + 3 * kPointSize + 4 + 4 + 4 * 8 + 5 * 4;
  if (wide) {
    size += wideStringSize(uint64_t(text.length())) + 4 * 4 +
            wideStringSize(uint64_t(typeface.length())) +
            wideStringSize(uint64_t(style->fontFileName().length())) +
            wideStringSize(uint64_t(style->bigFontFileName().length()));
  } else {
    // A style whose font is not a shape font names its typeface in the font file's place.
    const KvString& font =
        !(styleFlags & KvGiTextStyle::kShxFont) && !typeface.isEmpty() ? typeface
                                                                       : style->fontFileName();
    size += narrowStringSize(uint64_t(text.ansiLength())) +
            narrowStringSize(uint64_t(font.ansiLength())) +
            narrowStringSize(uint64_t(style->bigFontFileName().ansiLength()));
  }
  if (size > uint64_t(INT32_MAX)) kvThrowError(eOutOfRange);
  beginRecord(uint32_t(size), wide ? kUnicodeStyledText : kStyledText);
  writePoint(transformed(position));
  writeVector(transformedVector(normal));
  writeVector(transformedVector(direction));
  if (wide) {
    writeWide(text.c_str(), uint32_t(text.length()));
    filer_->writeInt32(text.length());
  } else {
    writeNarrow(text.toAnsi(), uint32_t(text.ansiLength()));
    filer_->writeInt32(text.ansiLength());
  }
  filer_->writeInt32(raw ? 1 : 0);
  filer_->writeDouble(style->textHeight());
  filer_->writeDouble(style->widthFactor());
  filer_->writeDouble(style->slantAngle());
  filer_->writeDouble(style->trackingFactor());
  filer_->writeInt32(style->isBackwards() ? 1 : 0);
  filer_->writeInt32(style->isUpsideDown() ? 1 : 0);
  filer_->writeInt32(style->isVertical() ? 1 : 0);
  filer_->writeInt32(style->isUnderlined() ? 1 : 0);
  filer_->writeInt32(style->isOverlined() ? 1 : 0);
  if (wide) {
    filer_->writeInt32(bold ? 1 : 0);
    filer_->writeInt32(italic ? 1 : 0);
    filer_->writeInt32(charset);
    filer_->writeInt32(pitch);
    writeWide(typeface.c_str(), uint32_t(typeface.length()));
    writeWide(style->fontFileName().c_str(), uint32_t(style->fontFileName().length()));
    writeWide(style->bigFontFileName().c_str(), uint32_t(style->bigFontFileName().length()));
  } else {
    const KvString& font =
        !(styleFlags & KvGiTextStyle::kShxFont) && !typeface.isEmpty() ? typeface
                                                                       : style->fontFileName();
    writeNarrow(font.toAnsi(), uint32_t(font.ansiLength()));
    writeNarrow(style->bigFontFileName().toAnsi(), uint32_t(style->bigFontFileName().ansiLength()));
  }
}

void KvGrDataSaver::emitTextScaled(const KvGePoint3d& position, const KvGeVector3d& normal,
                                   const KvGeVector3d& direction, double height,
                                   double widthFactor, double obliqueAngle, const KvChar* string) {
  if (!guard()) return;
  const KvString text(string ? string : u"");
  const bool wide = holdsWideText(version_);
  double h = height;
  // The width factor is a factor of the height: scaling the height scales the width with it.
  if (const KvGeMatrix3d* m = activeTransform()) h *= m->largestAxisScale();
  const uint64_t stored = wide ? wideStringSize(uint64_t(text.length()))
                               : narrowStringSize(uint64_t(text.ansiLength()));
  if (kTextFixedSize + stored > uint64_t(INT32_MAX)) kvThrowError(eOutOfRange);
  beginRecord(uint32_t(kTextFixedSize + stored), wide ? kUnicodeText : kText);
  writePoint(transformed(position));
  writeVector(transformedVector(normal));
  writeVector(transformedVector(direction));
  filer_->writeDouble(h);
  filer_->writeDouble(widthFactor);
  filer_->writeDouble(obliqueAngle);
  if (wide)
    writeWide(text.c_str(), uint32_t(text.length()));
  else
    writeNarrow(text.toAnsi(), uint32_t(text.ansiLength()));
}

void KvGrDataSaver::emitXline(const KvGePoint3d& p1, const KvGePoint3d& p2) {
  if (!guard()) return;
  beginRecord(kLineSize, kXline);
  writePoint(transformed(p1));
  writePoint(transformed(p2));
}

void KvGrDataSaver::emitRay(const KvGePoint3d& base, const KvGePoint3d& through) {
  if (!guard()) return;
  beginRecord(kLineSize, kRay);
  writePoint(transformed(base));
  writePoint(transformed(through));
}

void KvGrDataSaver::pushClipRegion(KvGiClipBoundary* boundary, KvGiAbstractClipBoundary*) {
  if (!boundary) return;
  const int32_t n = boundary->points.length();
  beginRecord(uint32_t(kClipFixedSize + 16 * uint64_t(n)), kPushClip);
  writeVector(boundary->normal);
  writePoint(boundary->origin);
  filer_->writeInt32(n);
  for (int32_t i = 0; i < n; ++i) filer_->writePoint2d(boundary->points[i]);
  writeMatrix(boundary->clipSpaceTransform);
  writeMatrix(boundary->inverseBlockTransform);
  filer_->writeInt32(boundary->clipFront ? 1 : 0);
  filer_->writeInt32(boundary->clipBack ? 1 : 0);
  filer_->writeDouble(boundary->frontClipZ);
  filer_->writeDouble(boundary->backClipZ);
  filer_->writeInt32(boundary->drawBoundary ? 1 : 0);
}

void KvGrDataSaver::popClipRegion() { beginRecord(kEmptyRecordSize, kPopClip); }

void KvGrDataSaver::declareExtents(const KvGePoint3d corners[2]) {
  KvGePoint3d low = corners[0], high = corners[1];
  if (const KvGeMatrix3d* m = activeTransform()) {
    KvGeExtents3d box;
    for (int i = 0; i < 8; ++i)
      box.include(*m * KvGePoint3d((i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y,
                                   (i & 4) ? high.z : low.z));
    low = box.minPoint;
    high = box.maxPoint;
  }
  beginRecord(kExtentsSize, kExtents);
  writePoint(low);
  writePoint(high);
}

// --- the class-name box -------------------------------------------------------------------------

KvResult kvdbDrawClassNameBox(const KvDbEntity* entity, KvGiWorldDraw* worldDraw,
                              KvDbDatabase* database) {
  if (!entity || !worldDraw) return eNullObjectPointer;
  KvGeExtents3d box;
  const KvResult result = entity->computeExtents(box);
  if (result != eOk) return result;
  KvString name;
  if (const auto* proxy = dynamic_cast<const KvDbProxyEntity*>(entity))
    name = proxy->sourceClassName();
  else if (const KvRxClass* c = entity->dynamicClass())
    name = c->className();
  KvGiTextStyle style;
  if (database) {
    const std::vector<KvDbObjectId> styles = tableRecordIds(database->textStyleTableId());
    if (!styles.empty()) kvdbFillGiTextStyle(styles.front(), style);
  }
  KvGiWorldGeometry& geometry = worldDraw->worldGeometry();
  const KvGePoint3d& lo = box.minPoint;
  const KvGePoint3d& hi = box.maxPoint;
  geometry.emitText(lo, KvGeVector3d(0.0, 0.0, 1.0), KvGeVector3d(1.0, 0.0, 0.0), name.c_str(), -1,
                    false, &style);
  const auto rectangle = [&](double z) {
    const KvGePoint3d points[5] = {KvGePoint3d(lo.x, lo.y, z), KvGePoint3d(hi.x, lo.y, z),
                                   KvGePoint3d(hi.x, hi.y, z), KvGePoint3d(lo.x, hi.y, z),
                                   KvGePoint3d(lo.x, lo.y, z)};
    geometry.emitPolyline(5, points, nullptr, -1);
  };
  rectangle(lo.z);
  if (hi.z != lo.z) {
    rectangle(hi.z);
    const double corners[4][2] = {{hi.x, hi.y}, {hi.x, lo.y}, {lo.x, lo.y}, {lo.x, hi.y}};
    for (const auto& c : corners) {
      const KvGePoint3d edge[2] = {KvGePoint3d(c[0], c[1], hi.z), KvGePoint3d(c[0], c[1], lo.z)};
      geometry.emitPolyline(2, edge, nullptr, -1);
    }
  }
  return eOk;
}

// --- one recording -------------------------------------------------------------------------------

void kvdbRecordProxyGraphics(const KvDbEntity* entity, KvDb::DwgVersion version,
                             KvArray<uint8_t>& bytes, const KvGeMatrix3d* matrix,
                             bool graphicsOnly) {
  if (!entity) kvThrowError(eNullObjectPointer);
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(kStreamPageSize);
  KvDbDatabase* database = entity->owningDatabase();
  const KvGeMatrix3d identity;
  std::unique_ptr<KvGrDataSaver> saver;
  if (!holdsTransformRecords(version))
    saver = std::make_unique<KvGrDataSaverR14>(matrix ? *matrix : identity);
  else if (matrix)
    saver = std::make_unique<KvGrDataTransformer>(*matrix);
  else
    saver = std::make_unique<KvGrDataSaver>();
  saver->startRecording(stream.get(), database, version);
  saver->filer().writeInt32(0);
  saver->filer().writeInt32(0);
  if (graphicsOnly)
    saver->recordGraphics(entity);
  else
    saver->recordEntity(entity);
  const uint64_t length = stream->position();
  if (length > uint64_t(INT32_MAX)) kvThrowError(eOutOfRange);
  stream->moveTo(0, KvStreamBuf::kBegin);
  saver->filer().writeInt32(int32_t(length));
  saver->filer().writeInt32(saver->recordCount());
  saver.reset();
  bytes.resize(int32_t(length));
  stream->moveTo(0, KvStreamBuf::kBegin);
  if (length) stream->readBytes(bytes.writableData(), uint32_t(length));
}

namespace {

const KvArray<uint8_t>& graphicsForVersion(const KvDbEntity* entity, KvDb::DwgVersion target,
                                           bool forDwg, KvArray<uint8_t>& scratch) {
  // How the database records that it was read from DXF.
  constexpr int32_t kReadFromDxf = 1;
  const KvArray<uint8_t>& stored = KvDbEntityImpl::of(entity)->graphicsData();
  const KvDbDatabase* database = entity->owningDatabase();
  if (!database) return stored;
  // The version of the file the drawing came from: a save says the drawing is of its target
  // while it runs, and a read says it is of the current version after it.
  const KvDb::DwgVersion read = kvdbLoadedFileVersion(database);
  bool convert = read > KvDb::kDwgAC1015 && read > target;
  // Graphics of a later file kept as they are must be graphics the target holds: a Release 2000
  // stream with transform records is no Release 14 stream.
  if (!convert && read > target && !stored.isEmpty() &&
      !kvdbProxyGraphicsBreach(stored.data(), size_t(stored.length()), target).isEmpty())
    convert = true;
  if (forDwg && database->readFormat() == kReadFromDxf) convert = true;
  if (!convert || !kvdbGrDataFramesAreSound(stored.data(), uint64_t(stored.length())))
    return stored;
  try {
    kvdbRecordProxyGraphics(entity, target, scratch);
  } catch (const KvError&) {
    // The stored graphics still draw: a reader skips the records its version does not know.
    return stored;
  }
  return scratch;
}

}  // namespace

const KvArray<uint8_t>& kvdbProxyGraphicsForSave(const KvDbEntity* entity, KvDb::DwgVersion target,
                                                 bool forDwg, KvArray<uint8_t>& scratch) {
  const KvArray<uint8_t>& graphics = graphicsForVersion(entity, target, forDwg, scratch);
  // Some readers of other programs fail on graphics too short to hold a record; graphics that
  // draw nothing lose nothing when the file carries none.
  if (graphics.isEmpty() || !kvdbGrDataDrawsNothing(graphics.data(), uint64_t(graphics.length())))
    return graphics;
  scratch.clear();
  return scratch;
}

void kvdbDrawLwPolylineRecord(const uint8_t* bytes, uint32_t count, KvGiWorldDraw* worldDraw) {
  // The lightweight polyline entity class, when a module registered it.
  KvRxClass* c = kvdbBuiltinClass(KvDbBuiltinType::kPolyline);
  if (!c || !worldDraw) return;
  const KvSmartPtr<KvDbEntity> polyline = KvDbEntity::cast(c->newInstance().get());
  if (!polyline) return;
  // The new polyline files its base part and the record's bytes follow it, so that the class's
  // own reading takes them.
  KvProxyStuff data(true);
  data.setOriginalClass(c);
  data.setFormatVersion(KvDb::kDwgAC1032, 0);
  KvStaticRxObject<KvDwgProxyFiler> filer(nullptr, data);
  KvBitData scratch;
  filer.attachBitsForWrite(scratch, nullptr);
  polyline->KvDbEntity::writeDwgFields(filer);
  KvBitData body;
  for (uint32_t i = 0; i < count; ++i) body.bytes.append(bytes[i]);
  body.bitCount = 8 * uint64_t(count);
  filer.writeBits(body);
  filer.finish();
  filer.attachBitsForRead(scratch, KvBitData());
  try {
    polyline->readDwgFields(filer);
  } catch (const KvError&) {
    throw KvError(eInvalidInput);
  }
  filer.finish();
  polyline->drawWorld(worldDraw);
}

void KvGrDataSaver::emitLwPolyline(const KvGiPolyline& polyline, uint32_t first, uint32_t end) {
  const int32_t vertices = polyline.vertexCount();
  const uint32_t segments =
      vertices <= 0 ? 0 : uint32_t(polyline.isClosedChain() ? vertices : vertices - 1);
  const bool whole = first == 0 && (end == 0 || end >= segments);
  const KvRxObjectPtr source = polyline.sourceObject();
  const auto* entity = dynamic_cast<const KvDbEntity*>(source.get());
  // Under a transform the polyline is decomposed into transformed records: its own bits would
  // carry it untransformed, and transforming the entity itself would change the drawing.
  const bool record = holdsLwPolyline(version_) && !activeTransform() && whole && entity &&
                      entity->dynamicClass() &&
                      entity->dynamicClass() == kvdbBuiltinClass(KvDbBuiltinType::kPolyline);
  if (!record) {
    KvGiBaseVectorizer::emitLwPolyline(polyline, first, end);
    return;
  }
  if (!guard()) return;
  KvProxyStuff data(true);
  data.setFormatVersion(KvDb::kDwgAC1032, 0);
  kvdbCaptureOwnBits(*entity, data, [&](KvDbDwgFiler& f) { entity->KvDbEntity::writeDwgFields(f); });
  const KvBitData& body = data.data();
  const uint64_t b = (body.bitCount + 7) / 8;
  if (b > uint64_t(body.bytes.length()) || 15 + b > uint64_t(INT32_MAX)) kvThrowError(eOutOfRange);
  static const uint8_t zeros[3] = {};
  beginRecord(uint32_t(15 + b), kLwPolyline);
  filer_->writeInt32(int32_t(b));
  if (b) filer_->writeBytes(body.bytes.data(), uint32_t(b));
  filer_->writeBytes(zeros, 3);
}
