#include "KvGrDataDrawer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "KvCodePageTable.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvDbHostAppServices.h"
#include "KvDbProxyEntity.h"
#include "KvDbSymbolTable.h"
#include "KvDwgStream.h"
#include "KvError.h"
#include "KvGeEllipArc3d.h"
#include "KvGiClipBoundary.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiDrawable.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiGeometry.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiMapper.h"
#include "KvGiRasterImage.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiTextStyle.h"
#include "KvGiViewport.h"
#include "KvGrDataFormat.h"
#include "KvGrDataSaver.h"
#include "KvRaise.h"
#include "KvRxDictionary.h"
#include "KvRxSystemServices.h"

using namespace KvGrData;

namespace {

constexpr double kNormalTolerance = 1e-10;
// How far from 1 the length of a vector made unit may lie.
constexpr double kUnitLengthTolerance = 4 * std::numeric_limits<double>::epsilon();

// A text's normal and direction are made unit, once: a vector that is unit already is kept, for
// making it unit again can move its last bit, and a recording of what played would then not
// play as it did.
void makeUnitOnce(KvGeVector3d& v) {
  const double length = v.length();
  if (length > kNormalTolerance && std::fabs(length - 1.0) > kUnitLengthTolerance) v.makeUnit();
}

// Code pages whose narrow texts use two bytes for some characters.
bool isDoubleByteCodePage(int32_t id) {
  return id == 22 || (id >= 24 && id <= 26) || id == 31 || (id >= 38 && id <= 42);
}

KvCodePage systemCodePage() {
  KvRxSystemServices* services = kvrxSystemServices();
  return services ? services->systemCodePage() : KvCodePage(0);
}

// The records of a symbol table in the table's own order; empty without the table.
std::vector<KvDbObjectId> tableRecords(KvDbObjectId tableId) {
  std::vector<KvDbObjectId> ids;
  KvDbObjectPtr object;
  if (tableId.isNull() || tableId.openCore(object, KvDb::openForReading) != eOk) return ids;
  const KvSmartPtr<KvDbSymbolTable> table = KvDbSymbolTable::query(object.get());
  if (!table) return ids;
  for (auto it = table->newIterator(true, true); !it->done(); it->step(true, true))
    ids.push_back(it->recordId());
  return ids;
}

// The nested drawable of an image record: it draws nothing in the world drawing, so that its
// viewport drawing places the image.
class ViewportDrawDrawable : public KvStaticRxObject<KvGiDrawable> {
 public:
  ViewportDrawDrawable(KvSmartPtr<KvGiRasterImage> image, const KvGePoint3d& origin,
                       const KvGeVector3d& u, const KvGeVector3d& v, bool transparent)
      : image_(std::move(image)), origin_(origin), u_(u), v_(v), transparent_(transparent) {}
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 1; }
  bool onDrawWorld(KvGiWorldDraw*) const override { return false; }
  void onDrawViewport(KvGiViewportDraw* draw) const override {
    draw->viewportGeometry().emitImageDevice(origin_, u_, v_, image_.get(), 0, nullptr,
                                             transparent_, 50.0, 50.0, 0.0);
  }

 private:
  KvSmartPtr<KvGiRasterImage> image_;
  KvGePoint3d origin_;
  KvGeVector3d u_, v_;
  bool transparent_;
};

}  // namespace

GrDataDrawer::GrDataDrawer(const uint8_t* data, uint64_t length, KvDbDatabase* database)
    : data_(data), length_(data ? length : 0), database_(database) {}

// --- reading ---------------------------------------------------------------------------------

void GrDataDrawer::need(uint64_t count) const {
  if (position_ > length_ || length_ - position_ < count) throw KvError(eEndOfFile);
}

void GrDataDrawer::needInRecord(uint64_t count) const {
  const uint64_t end = std::min(recordEnd_, length_);
  if (position_ > end || end - position_ < count) throw KvError(eInvalidInput);
}

int32_t GrDataDrawer::readInt32() {
  need(4);
  uint32_t v = 0;
  std::memcpy(&v, data_ + position_, 4);
  position_ += 4;
  return int32_t(v);
}

int16_t GrDataDrawer::readInt16() {
  need(2);
  uint16_t v = 0;
  std::memcpy(&v, data_ + position_, 2);
  position_ += 2;
  return int16_t(v);
}

double GrDataDrawer::readDouble() {
  need(8);
  uint64_t bits = 0;
  std::memcpy(&bits, data_ + position_, 8);
  position_ += 8;
  // Zero, subnormal, infinite and not-a-number values read as +0.0: older writers left them in
  // fields they did not use.
  const uint64_t exponent = (bits >> 52) & 0x7FF;
  if (exponent == 0 || exponent == 0x7FF) return 0.0;
  return std::bit_cast<double>(bits);
}

KvGePoint3d GrDataDrawer::readPoint() {
  const double x = readDouble(), y = readDouble(), z = readDouble();
  return KvGePoint3d(x, y, z);
}

KvGeVector3d GrDataDrawer::readVector() {
  const double x = readDouble(), y = readDouble(), z = readDouble();
  return KvGeVector3d(x, y, z);
}

KvGeMatrix3d GrDataDrawer::readMatrix() {
  KvGeMatrix3d m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.entry[r][c] = readDouble();
  return m;
}

std::string GrDataDrawer::readNarrow() {
  need(1);
  const uint8_t* start = data_ + position_;
  const void* zero = std::memchr(start, 0, size_t(length_ - position_));
  if (!zero) throw KvError(eEndOfFile);
  const uint64_t n = uint64_t(static_cast<const uint8_t*>(zero) - start);
  std::string text(reinterpret_cast<const char*>(start), size_t(n));
  need(narrowStringSize(n));
  position_ += narrowStringSize(n);
  return text;
}

std::u16string GrDataDrawer::readWide() {
  std::u16string text;
  for (uint64_t at = position_;; at += 2) {
    if (at > length_ || length_ - at < 2) throw KvError(eEndOfFile);
    char16_t unit = 0;
    std::memcpy(&unit, data_ + at, 2);
    if (unit == 0) break;
    text.push_back(unit);
  }
  need(wideStringSize(text.size()));
  position_ += wideStringSize(text.size());
  return text;
}

KvString GrDataDrawer::narrowText(const std::string& bytes, int32_t count) const {
  const KvCodePage page =
      database_ ? KvCodePage(database_->fetchDWGCODEPAGE()) : systemCodePage();
  return KvString(bytes.data(), count, page);
}

int32_t GrDataDrawer::readCount(uint64_t itemSize) {
  // A count its record cannot hold damages that record only: it is skipped by its size and
  // playing goes on, instead of reading the next records' bytes as its items.
  const int32_t n = readInt32();
  if (n < 0) throw KvError(eInvalidInput);
  needInRecord(uint64_t(n) * itemSize);
  return n;
}

// --- tables ----------------------------------------------------------------------------------

KvDbObjectId GrDataDrawer::layerAt(int32_t index) {
  if (!layersRead_) {
    layersRead_ = true;
    if (database_) layers_ = tableRecords(database_->layerTableId());
  }
  return index >= 0 && size_t(index) < layers_.size() ? layers_[size_t(index)] : KvDbObjectId();
}

KvDbObjectId GrDataDrawer::linetypeAt(int32_t index) {
  if (!database_) return KvDbObjectId();
  if (index == kByLayerLinetypeIndex) return database_->byLayerLinetypeId();
  if (index == kByBlockLinetypeIndex) return database_->byBlockLinetypeId();
  if (!linetypesRead_) {
    linetypesRead_ = true;
    linetypes_ = tableRecords(database_->linetypeTableId());
  }
  return index >= 0 && size_t(index) < linetypes_.size() ? linetypes_[size_t(index)]
                                                           : KvDbObjectId();
}

KvDbObjectId GrDataDrawer::plotStyleAt(int32_t index) {
  if (!database_ || index < 0) return KvDbObjectId();
  const KvDbObjectId dictionaryId = database_->plotStyleNameDictionaryId(false);
  KvDbObjectPtr object;
  if (dictionaryId.isNull() || dictionaryId.openCore(object, KvDb::openForReading) != eOk)
    return KvDbObjectId();
  const KvSmartPtr<KvDbDictionary> dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(object.get());
  if (!dictionary) return KvDbObjectId();
  int32_t at = 0;
  for (auto it = dictionary->createIterator(); !it->atEnd(); it->advance(), ++at)
    if (at == index) return it->id();
  return KvDbObjectId();
}

// --- playing ---------------------------------------------------------------------------------

bool GrDataDrawer::play(KvGiWorldDraw* worldDraw) {
  openTransforms_ = 0;
  damaged_ = false;
  position_ = 0;
  if (!worldDraw || length_ == 0) return true;
  draw_ = worldDraw;
  geometry_ = &worldDraw->worldGeometry();
  traits_ = &worldDraw->traits();
  try {
    readInt32();  // length and record count: the records themselves are what counts
    readInt32();
    if (!database_ && worldDraw->drawContext()) database_ = worldDraw->drawContext()->database();
    // Every pass moves on by at least the 8 bytes of a frame, or ends the loop with an error.
    while (position_ < length_) {
      const uint64_t start = position_;
      const int32_t size = readInt32();
      const int32_t type = readInt32();
      if (size < int32_t(kFrameSize)) throw KvError(eInvalidInput);
      recordEnd_ = start + uint64_t(size);
      if (type >= 0 && type < kRecordTypeCount) {
        try {
          playRecord(type);
        } catch (const KvError&) {
          damaged_ = true;
        }
      } else {
        damaged_ = true;
      }
      if (position_ != recordEnd_) damaged_ = true;
      if (position_ > recordEnd_) throw KvError(eInvalidInput);
      if (recordEnd_ > length_) throw KvError(eEndOfFile);
      position_ = recordEnd_;
    }
  } catch (const KvError&) {
    damaged_ = true;
  }
  if (damaged_) {
    for (int32_t i = 0; i < openTransforms_; ++i) geometry_->popTransform();
  }
  draw_ = nullptr;
  geometry_ = nullptr;
  traits_ = nullptr;
  return true;
}

void GrDataDrawer::pushTransform(const KvGeMatrix3d& matrix) {
  geometry_->pushTransformMatrix(matrix);
  ++openTransforms_;
}

void GrDataDrawer::playRecord(int32_t type) {
  switch (type) {
    case kExtents: {
      KvGePoint3d corners[2];
      corners[0] = readPoint();
      corners[1] = readPoint();
      if (auto* world = dynamic_cast<KvGiWorldGeometry*>(geometry_)) world->declareExtents(corners);
      break;
    }
    case kCircle: {
      const KvGePoint3d center = readPoint();
      const double radius = readDouble();
      const KvGeVector3d normal = readVector();
      if (normal.length() > kNormalTolerance) geometry_->emitCircle(center, radius, normal);
      break;
    }
    case kCircle3Pt: {
      const KvGePoint3d a = readPoint(), b = readPoint(), c = readPoint();
      geometry_->emitCircleThroughPoints(a, b, c);
      break;
    }
    case kArc: {
      const KvGePoint3d center = readPoint();
      const double radius = readDouble();
      const KvGeVector3d normal = readVector();
      const KvGeVector3d start = readVector();
      const double sweep = readDouble();
      const int32_t arcType = readInt32();
      geometry_->emitArc(center, radius, normal, start, sweep, arcType);
      break;
    }
    case kArc3Pt: {
      const KvGePoint3d a = readPoint(), b = readPoint(), c = readPoint();
      const int32_t arcType = readInt32();
      geometry_->emitArcThroughPoints(a, b, c, arcType);
      break;
    }
    case kPolyline:
      playPolyline(false);
      break;
    case kPolylineNormal:
      playPolyline(true);
      break;
    case kPolygon: {
      const int32_t n = readCount(kPointSize);
      std::vector<KvGePoint3d> points(static_cast<size_t>(n));
      for (auto& p : points) p = readPoint();
      if (n > 0) geometry_->emitPolygon(n, points.data());
      break;
    }
    case kMesh:
      playMeshOrShell(false);
      break;
    case kShell:
      playMeshOrShell(true);
      break;
    case kText:
      playText(false);
      break;
    case kUnicodeText:
      playText(true);
      break;
    case kStyledText:
      playStyledText(false);
      break;
    case kUnicodeStyledText:
      playStyledText(true);
      break;
    case kXline: {
      const KvGePoint3d a = readPoint(), b = readPoint();
      geometry_->emitXline(a, b);
      break;
    }
    case kRay: {
      const KvGePoint3d a = readPoint(), b = readPoint();
      geometry_->emitRay(a, b);
      break;
    }
    case kColor:
      traits_->assignColorIndex(int16_t(readInt32() & 0xFFFF));
      break;
    case kLayer: {
      const KvDbObjectId layer = layerAt(readInt32());
      if (!layer.isNull()) traits_->assignLayer(layer.stub());
      break;
    }
    case kLinetype:
      traits_->assignLineType(linetypeAt(readInt32() & 0x7FFF).stub());
      break;
    case kMarker:
      traits_->assignSelectionMarker(intptr_t(readInt32()));
      break;
    case kFillType:
      traits_->assignFillType(readInt32());
      break;
    case kTrueColor: {
      const uint32_t value = uint32_t(readInt32());
      const uint32_t method = value >> 24;
      if (method == KvCmEntityColor::kByLayer || method == KvCmEntityColor::kByBlock ||
          method == KvCmEntityColor::kForeground) {
        KvCmEntityColor color;
        color.changeMethod(uint8_t(method));
        traits_->assignTrueColor(color);
      } else if (method == KvCmEntityColor::kByColor) {
        traits_->assignTrueColor(KvCmEntityColor(value));
      } else if (method == KvCmEntityColor::kByACI) {
        traits_->assignColorIndex(int16_t(value & 0xFFFFFF));
      }
      break;
    }
    case kLineweight:
      traits_->assignLineWeight(int32_t(int16_t(readInt32() & 0xFFFF)));
      break;
    case kLinetypeScale:
      traits_->assignLineTypeScale(readDouble());
      break;
    case kThickness:
      traits_->assignThickness(readDouble());
      break;
    case kPlotStyle: {
      const int32_t nameType = readInt32();
      const int32_t index = readInt32();
      traits_->assignPlotStyle(nameType, plotStyleAt(index).stub());
      break;
    }
    case kPushClip: {
      KvGiClipBoundary boundary;
      boundary.normal = readVector();
      boundary.origin = readPoint();
      const int32_t n = readCount(16);
      boundary.points.reserve(n);
      for (int32_t i = 0; i < n; ++i) {
        const double x = readDouble(), y = readDouble();
        boundary.points.pushBack(KvGePoint2d(x, y));
      }
      boundary.clipSpaceTransform = readMatrix();
      boundary.inverseBlockTransform = readMatrix();
      boundary.clipFront = readInt32() != 0;
      boundary.clipBack = readInt32() != 0;
      boundary.frontClipZ = readDouble();
      boundary.backClipZ = readDouble();
      boundary.drawBoundary = readInt32() != 0;
      geometry_->pushClipRegion(&boundary);
      break;
    }
    case kPopClip:
      geometry_->popClipRegion();
      break;
    case kPushMatrix:
      pushTransform(readMatrix());
      break;
    case kPushNormal: {
      const KvGeVector3d normal = readVector();
      geometry_->pushTransformNormal(normal);
      ++openTransforms_;
      break;
    }
    case kPopTransform:
      // A pop without a push of the stream's own would take a transform of the drawing that
      // plays it.
      if (openTransforms_ <= 0) throw KvError(eInvalidInput);
      --openTransforms_;
      geometry_->popTransform();
      break;
    case kLwPolyline:
      playLwPolyline();
      break;
    case kMaterial: {
      need(8);
      uint64_t handle = 0;
      std::memcpy(&handle, data_ + position_, 8);
      position_ += 8;
      KvDbObjectId id;
      if (database_ && handle != 0) id = database_->getObjectIdByHandle(KvDbHandle(handle));
      traits_->assignMaterial(id.stub());
      break;
    }
    case kMapper: {
      readInt32();
      readInt32();
      KvGiMapper mapper;
      mapper.projection = readInt32();
      mapper.uTiling = mapper.vTiling = readInt32();
      mapper.autoTransform = readInt32();
      readInt32();
      mapper.transform = readMatrix();
      traits_->assignMapper(&mapper);
      break;
    }
    case kPushTranslation2d: {
      readInt32();
      const double x = readDouble(), y = readDouble();
      pushTransform(KvGeMatrix3d::translationMatrix(KvGeVector3d(x, y, 0.0)));
      break;
    }
    case kPushScale2d: {
      readInt32();
      const double x = readDouble(), y = readDouble();
      KvGeMatrix3d m;
      m.entry[0][0] = x;
      m.entry[1][1] = y;
      pushTransform(m);
      break;
    }
    case kPushIdentity:
      readInt32();
      pushTransform(KvGeMatrix3d());
      break;
    case kPushTranslation3d: {
      readInt32();
      pushTransform(KvGeMatrix3d::translationMatrix(readVector()));
      break;
    }
    case kPushScale3d: {
      readInt32();
      const KvGeVector3d s = readVector();
      KvGeMatrix3d m;
      m.entry[0][0] = s.x;
      m.entry[1][1] = s.y;
      m.entry[2][2] = s.z;
      pushTransform(m);
      break;
    }
    case kImage:
      playImage();
      break;
    case kRowOfDots: {
      const int32_t n = readInt32();
      KvGePoint3d point = readPoint();
      const KvGeVector3d step = readVector();
      // The count comes from the file alone: one dot per call, but never more than a file could
      // plausibly describe, so that a huge count cannot hang the drawing.
      constexpr int32_t kMaxDots = 1 << 16;
      if (n > kMaxDots) throw KvError(eInvalidInput);
      for (int32_t i = 0; i < n; ++i) {
        const KvGePoint3d pair[2] = {point, point};
        geometry_->emitPolyline(2, pair, nullptr, -1);
        point += step;
      }
      break;
    }
    case kEllipticalArc: {
      const KvGePoint3d center = readPoint();
      const KvGeVector3d normal = readVector();
      const double major = readDouble();
      const double minor = readDouble();
      const double start = readDouble();
      const double end = readDouble();
      const double axisAngle = readDouble();
      readInt32();
      if (normal.length() <= kNormalTolerance) break;
      const KvGeVector3d unitNormal = normal.unitCopy();
      KvGeVector3d majorAxis = unitNormal.anyPerpendicular();
      majorAxis.turnBy(axisAngle, unitNormal);
      const KvGeVector3d minorAxis = unitNormal.cross(majorAxis);
      const KvGeEllipArc3d arc(center, majorAxis, minorAxis, major, minor, start, end);
      geometry_->emitEllipticalArc(arc, nullptr, 0);
      break;
    }
    case kPolygonSet:
      playPolygonSet();
      break;
    case kPolylineMarked:
      playMarkedPolyline();
      break;
    case kPolylineList:
      while (position_ < recordEnd_) playMarkedPolyline();
      break;
    case kTransparency:
      traits_->assignTransparency(KvCmTransparency(uint32_t(readInt32())));
      break;
    default:
      // Types 0, 15, 17, 21, 37 and 45 carry nothing; anything after the frame is damage.
      break;
  }
}

void GrDataDrawer::playPolyline(bool withNormal) {
  const int32_t n = readCount(kPointSize);
  std::vector<KvGePoint3d> points(static_cast<size_t>(n));
  for (auto& p : points) p = readPoint();
  const KvGeVector3d normal = withNormal ? readVector() : KvGeVector3d();
  if (n == 0) return;
  geometry_->emitPolyline(n, points.data(), withNormal ? &normal : nullptr, -1);
}

void GrDataDrawer::playMarkedPolyline() {
  const int32_t n = readCount(kPointSize);
  std::vector<KvGePoint3d> points(static_cast<size_t>(n));
  for (auto& p : points) p = readPoint();
  const int32_t word = readInt32();
  KvGeVector3d normal;
  const bool hasNormal = (word & 0xFF) == 0;
  if (hasNormal) normal = readVector();
  const int32_t marker = readInt32();
  readInt32();
  if (n > 0) geometry_->emitPolyline(n, points.data(), hasNormal ? &normal : nullptr, intptr_t(marker));
}

void GrDataDrawer::playMeshOrShell(bool shell) {
  int32_t rows = 0, columns = 0, vertexCount = 0;
  if (shell) {
    vertexCount = readCount(kPointSize);
  } else {
    rows = readInt32();
    columns = readInt32();
    if (rows <= 0 || columns <= 0) throw KvError(eInvalidInput);
    const uint64_t count = uint64_t(rows) * uint64_t(columns);
    if (count > uint64_t(INT32_MAX)) throw KvError(eInvalidInput);
    needInRecord(count * kPointSize);
    vertexCount = int32_t(count);
  }
  std::vector<KvGePoint3d> vertices(static_cast<size_t>(vertexCount));
  for (auto& p : vertices) p = readPoint();
  std::vector<int32_t> faceList;
  uint64_t edgeCount = 0, faceCount = 0;
  if (shell) {
    const int32_t size = readCount(4);
    faceList.resize(size_t(size));
    for (auto& v : faceList) v = readInt32();
    if (!kvgiShellFaceListIsValid(vertexCount, size, faceList.data()))
      throw KvError(eInvalidInput);
    for (size_t i = 0; i < faceList.size(); i += size_t(std::abs(faceList[i])) + 1) {
      edgeCount += uint64_t(std::abs(faceList[i]));
      if (faceList[i] > 0) ++faceCount;
    }
  } else {
    edgeCount = uint64_t(columns) * uint64_t(rows - 1) + uint64_t(rows) * uint64_t(columns - 1);
    faceCount = uint64_t(rows - 1) * uint64_t(columns - 1);
  }

  // The arrays live until the primitive is drawn.
  std::vector<int16_t> edgeColors, faceColors;
  std::vector<KvGiObjectId> edgeLayers, edgeLinetypes, faceLayers;
  std::vector<intptr_t> edgeMarkers, faceMarkers;
  std::vector<uint8_t> edgeVisibility, faceVisibility;
  std::vector<KvGeVector3d> faceNormals, vertexNormals;
  KvGiEdgeData edges;
  KvGiFaceData faces;
  KvGiVertexData vertexData;

  const auto readShorts = [&](uint64_t count, std::vector<int16_t>& out) {
    needInRecord(int16ArraySize(count));
    out.resize(size_t(count));
    for (auto& v : out) v = readInt16();
    if (count & 1) readInt16();
  };
  const auto readInts = [&](uint64_t count, auto&& take) {
    needInRecord(count * 4);
    for (uint64_t i = 0; i < count; ++i) take(readInt32());
  };
  const auto readVectors = [&](uint64_t count, std::vector<KvGeVector3d>& out) {
    needInRecord(count * kPointSize);
    out.resize(size_t(count));
    for (auto& v : out) v = readVector();
  };
  const auto layerOr = [&](int32_t index) -> KvGiObjectId {
    const KvDbObjectId id = layerAt(index);
    if (!id.isNull() || shell || !database_) return id.stub();
    // A mesh falls back to layer "0".
    KvDbObjectPtr object;
    const KvDbObjectId tableId = database_->layerTableId();
    if (tableId.isNull() || tableId.openCore(object, KvDb::openForReading) != eOk) return nullptr;
    const KvSmartPtr<KvDbSymbolTable> table = KvDbSymbolTable::query(object.get());
    return table ? table->fetchRecordId(KvString(u"0")).stub() : nullptr;
  };
  const auto linetypeOr = [&](int32_t index) -> KvGiObjectId {
    const KvDbObjectId id = linetypeAt(index);
    if (!id.isNull() || shell || !database_) return id.stub();
    return database_->byLayerLinetypeId().stub();
  };
  // A block is absent when its record ends before it: the next record's bytes are no flags.
  const auto blockFlags = [&]() -> uint32_t { return position_ < recordEnd_ ? uint32_t(readInt32()) : 0u; };

  uint32_t flags = blockFlags();
  if (flags) {
    if (flags & kEdgeColors) {
      readShorts(edgeCount, edgeColors);
      edges.setColors(edgeColors.data());
    }
    if (flags & kEdgeLayers) {
      std::vector<int16_t> raw;
      readShorts(edgeCount, raw);
      for (int16_t v : raw) edgeLayers.push_back(layerOr(v));
      edges.setLayers(edgeLayers.data());
    }
    if (flags & kEdgeLinetypes) {
      std::vector<int16_t> raw;
      readShorts(edgeCount, raw);
      for (int16_t v : raw) edgeLinetypes.push_back(linetypeOr(v & 0x7FFF));
      edges.setLinetypes(edgeLinetypes.data());
    }
    if (flags & kEdgeMarkers) {
      readInts(edgeCount, [&](int32_t v) { edgeMarkers.push_back(intptr_t(v)); });
      edges.setSelectionMarkers(edgeMarkers.data());
    }
    if (flags & kEdgeVisibility) {
      readInts(edgeCount, [&](int32_t v) { edgeVisibility.push_back(uint8_t(v & 0xFF)); });
      edges.setVisibility(edgeVisibility.data());
    }
  }
  flags = blockFlags();
  if (flags) {
    if (flags & kFaceColors) {
      readShorts(faceCount, faceColors);
      faces.colors = faceColors.data();
    }
    if (flags & kFaceLayers) {
      std::vector<int16_t> raw;
      readShorts(faceCount, raw);
      for (int16_t v : raw) faceLayers.push_back(layerOr(v));
      faces.layers = faceLayers.data();
    }
    if (flags & kFaceMarkers) {
      readInts(faceCount, [&](int32_t v) { faceMarkers.push_back(intptr_t(v)); });
      faces.selectionMarkers = faceMarkers.data();
    }
    if (flags & kFaceNormals) {
      readVectors(faceCount, faceNormals);
      faces.normals = faceNormals.data();
    }
    if (flags & kFaceVisibility) {
      readInts(faceCount, [&](int32_t v) { faceVisibility.push_back(uint8_t(v & 0xFF)); });
      faces.visibility = faceVisibility.data();
    }
  }
  flags = blockFlags();
  if (flags) {
    if (flags & kVertexNormals) {
      readVectors(uint64_t(vertexCount), vertexNormals);
      vertexData.normals = vertexNormals.data();
    }
    if (flags & kVertexOrientation) vertexData.orientation = readInt32();
  }
  const bool hasEdges = edges.colors() || edges.layers() || edges.linetypes() ||
                        edges.selectionMarkers() || edges.visibility();
  const bool hasFaces = faces.hasAttributes() || faces.normals;
  const bool hasVertices = vertexData.normals || vertexData.orientation != 0;
  if (shell) {
    geometry_->emitShell(vertexCount, vertices.data(), int32_t(faceList.size()), faceList.data(),
                         hasEdges ? &edges : nullptr, hasFaces ? &faces : nullptr,
                         hasVertices ? &vertexData : nullptr);
  } else {
    geometry_->emitMesh(rows, columns, vertices.data(), hasEdges ? &edges : nullptr,
                        hasFaces ? &faces : nullptr, hasVertices ? &vertexData : nullptr);
  }
}

void GrDataDrawer::playText(bool wide) {
  const KvGePoint3d position = readPoint();
  KvGeVector3d normal = readVector();
  KvGeVector3d direction = readVector();
  const double height = readDouble();
  const double widthFactor = readDouble();
  const double oblique = readDouble();
  KvString text;
  if (wide) {
    text = KvString(readWide().c_str());
  } else {
    const std::string bytes = readNarrow();
    text = narrowText(bytes, int32_t(bytes.size()));
  }
  makeUnitOnce(normal);
  makeUnitOnce(direction);
  geometry_->emitTextScaled(position, normal, direction, height, widthFactor, oblique,
                            text.c_str());
}

void GrDataDrawer::playStyledText(bool wide) {
  const KvGePoint3d position = readPoint();
  KvGeVector3d normal = readVector();
  KvGeVector3d direction = readVector();
  std::string narrow;
  std::u16string wideText;
  if (wide)
    wideText = readWide();
  else
    narrow = readNarrow();
  int32_t length = readInt32();
  const bool raw = readInt32() != 0;
  KvGiTextStyle style;
  style.assignTextHeight(readDouble());
  style.assignWidthFactor(readDouble());
  style.assignSlantAngle(readDouble());
  style.assignTracking(readDouble());
  style.assignMirroredX(readInt32() != 0);
  style.assignMirroredY(readInt32() != 0);
  style.assignVertical(readInt32() != 0);
  style.assignUnderline(readInt32() != 0);
  style.assignOverline(readInt32() != 0);
  if (wide) {
    const bool bold = readInt32() != 0;
    const bool italic = readInt32() != 0;
    const int32_t charset = readInt32();
    const int32_t pitch = readInt32();
    const std::u16string typeface = readWide();
    const std::u16string font = readWide();
    const std::u16string bigFont = readWide();
    // Naming a font file drops the typeface and a typeface drops the font files, so the
    // typeface goes in after the main font file (only when named) and the big font last: in the
    // recorded order the typeface, bold and italic were lost.
    style.assignFontFile(KvString(font.c_str()));
    if (!typeface.empty())
      style.assignTypeface(KvString(typeface.c_str()), bold, italic, charset & 0xFF, pitch & 0xFF);
    style.assignBigFontFile(KvString(bigFont.c_str()));
  } else {
    const std::string font = readNarrow();
    const std::string bigFont = readNarrow();
    if (!font.empty() || !bigFont.empty()) {
      style.assignFontFile(KvString(font.c_str(), systemCodePage()));
      style.assignBigFontFile(KvString(bigFont.c_str(), systemCodePage()));
    }
  }
  try {
    style.loadFonts(database_);
  } catch (const KvError&) {
    // Without its fonts the text still draws, with the drawing context's substitutes.
  }
  makeUnitOnce(normal);
  makeUnitOnce(direction);
  KvString text;
  if (wide) {
    text = KvString(wideText.c_str());
  } else {
    const int32_t n = int32_t(narrow.size());
    if (length < 0 || length > n) {
      length = n;
    } else if (database_ && isDoubleByteCodePage(database_->fetchDWGCODEPAGE())) {
      // Some writers store the character count of a double-byte text instead of its bytes.
      const KvString first = narrowText(narrow, length);
      if (first.length() != length && n == 2 * length &&
          narrow.compare(size_t(length), 2, "\\P") != 0)
        length = n;
    }
    text = narrowText(narrow, length);
  }
  geometry_->emitText(position, normal, direction, text.c_str(), text.length(), raw, &style);
}

void GrDataDrawer::playLwPolyline() {
  const int32_t b = readCount(1);
  const uint8_t* bytes = data_ + position_;
  position_ += uint64_t(b);
  for (int i = 0; i < 3; ++i) {
    need(1);
    ++position_;
  }
  kvdbDrawLwPolylineRecord(bytes, uint32_t(b), draw_);
}

void GrDataDrawer::playImage() {
  const int32_t width = readInt32();
  const int32_t height = readInt32();
  if (width <= 0 || height <= 0) throw KvError(eInvalidInput);
  const uint64_t count = uint64_t(width) * uint64_t(height);
  if (4 * count + 16 > uint64_t(UINT32_MAX)) throw KvError(eOutOfMemory);
  needInRecord(4 * count);
  const KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
  image->setColorDepth(32);
  image->setPixelLayout(kvgiLayoutBGRA32);
  image->setSize(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      image->setPixelColor(x, y, uint32_t(readInt32()) & 0xFFFFFF);
  const KvGePoint3d origin = readPoint();
  const KvGeVector3d u = readVector() * (1.0 / double(width));
  const KvGeVector3d v = readVector() * (1.0 / double(height));
  const int32_t transparency = readInt32();
  const ViewportDrawDrawable drawable(KvSmartPtr<KvGiRasterImage>(image.get()), origin, u, v,
                                      transparency > 0);
  geometry_->drawNested(&drawable);
}

void GrDataDrawer::playPolygonSet() {
  const int32_t p = readCount(4 + 4 + kPointSize);
  for (int32_t i = 0; i < p; ++i) readInt32();
  for (int32_t i = 0; i < p; ++i) readPoint();
  std::vector<int32_t> counts(static_cast<size_t>(p));
  uint64_t total = 0;
  for (auto& c : counts) {
    c = readInt32();
    if (c < 0) throw KvError(eInvalidInput);
    total += uint64_t(c);
  }
  needInRecord(total * kPointSize);
  std::vector<KvGePoint3d> points(static_cast<size_t>(total));
  for (auto& pt : points) pt = readPoint();
  const auto optional = [&](std::vector<uint32_t>& out) {
    if (readInt32() & 1) return;
    needInRecord(uint64_t(p) * 4);
    out.resize(size_t(p));
    for (auto& v : out) v = uint32_t(readInt32());
  };
  std::vector<uint32_t> outline, unused, fill, transparencies;
  optional(outline);
  optional(unused);
  optional(fill);
  optional(transparencies);
  if (traits_->getFillType() == 2) {
    fill = outline;
    transparencies.clear();
  }
  uint64_t first = 0;
  for (int32_t i = 0; i < p; ++i) {
    if (!fill.empty()) {
      KvCmEntityColor color;
      color.assignColor(fill[size_t(i)]);
      traits_->assignTrueColor(color);
    }
    if (!transparencies.empty())
      traits_->assignTransparency(KvCmTransparency(transparencies[size_t(i)]));
    if (counts[size_t(i)] > 0) geometry_->emitPolygon(counts[size_t(i)], points.data() + first);
    first += uint64_t(counts[size_t(i)]);
  }
}

bool kvdbGrDataFramesAreSound(const uint8_t* data, uint64_t length) {
  if (!data || length < kHeaderSize) return false;
  uint64_t at = kHeaderSize;
  while (at < length) {
    if (length - at < kFrameSize) return false;
    int32_t size = 0, type = 0;
    std::memcpy(&size, data + at, 4);
    std::memcpy(&type, data + at + 4, 4);
    if (size < int32_t(kFrameSize) || uint64_t(size) > length - at) return false;
    if (type < 0 || type >= kRecordTypeCount) return false;
    at += uint64_t(size);
  }
  return true;
}

bool kvdbGrDataDrawsNothing(const uint8_t* data, uint64_t length) {
  if (length == 0) return true;
  if (!data) return false;
  // Fewer bytes than a frame after the header (or than the header) hold no record at all.
  uint64_t at = kHeaderSize;
  while (length > at && length - at >= kFrameSize) {
    int32_t size = 0, type = 0;
    std::memcpy(&size, data + at, 4);
    std::memcpy(&type, data + at + 4, 4);
    // A frame outside the stream leaves a reader to guess where the next record starts.
    if (!placesOrStylesOnly(type) || size < int32_t(kFrameSize) || uint64_t(size) > length - at)
      return false;
    at += uint64_t(size);
  }
  return true;
}

// --- the protocol extension --------------------------------------------------------------------

KvDbEntityWithGrDataPEImpl& KvDbEntityWithGrDataPEImpl::instance() {
  static KvDbEntityWithGrDataPEImpl extension;
  return extension;
}

bool KvDbEntityWithGrDataPEImpl::drawWorld(const KvDbEntity* entity, KvGiWorldDraw* worldDraw) {
  if (!entity || !worldDraw) return true;
  KvDbDatabase* database =
      worldDraw->drawContext() ? worldDraw->drawContext()->database() : nullptr;
  if (!database) database = entity->owningDatabase();
  int32_t show = 1;
  if (database && database->hostServices()) show = database->hostServices()->fetchPROXYSHOW();
  const int32_t kind = worldDraw->regenKind();
  if (show != 1 && kind != kExplodeRegen && kind != kRecordingRegen && kind != kExtentsRegen) {
    if (show == 2) kvdbDrawClassNameBox(entity, worldDraw, database);
    return true;
  }
  const KvArray<uint8_t>& bytes = KvDbEntityImpl::of(entity)->graphicsData();
  GrDataDrawer drawer(bytes.data(), uint64_t(bytes.length()), entity->owningDatabase());
  return drawer.play(worldDraw);
}

namespace {

const char16_t* const kGraphicsClassNames[] = {u"RText", u"AcDbSubDMesh"};

KvRxClass* classNamed(const char16_t* name) {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  if (!classes) return nullptr;
  const KvRxObjectPtr entry = classes->lookup(KvString(name));
  return dynamic_cast<KvRxClass*>(entry.get());
}

}  // namespace

void kvdbAttachGrDataExtension() {
  KvRxClass* extension = KvDbEntityWithGrDataPE::staticClass();
  if (!extension) return;
  if (KvRxClass* proxy = KvDbProxyEntity::staticClass())
    proxy->addExtension(extension, &KvDbEntityWithGrDataPEImpl::instance());
  for (const char16_t* name : kGraphicsClassNames)
    if (KvRxClass* c = classNamed(name))
      c->addExtension(extension, &KvDbEntityWithGrDataPEImpl::instance());
}

void kvdbDetachGrDataExtension() {
  KvRxClass* extension = KvDbEntityWithGrDataPE::staticClass();
  if (!extension) return;
  if (KvRxClass* proxy = KvDbProxyEntity::staticClass()) proxy->removeExtension(extension);
  for (const char16_t* name : kGraphicsClassNames)
    if (KvRxClass* c = classNamed(name)) {
      const KvRxObjectPtr held = c->getExtension(extension);
      if (held.get() == &KvDbEntityWithGrDataPEImpl::instance()) c->removeExtension(extension);
    }
}
