#include "KvDbGeoData.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDwgVersion.h"
#include "KvDbDxfFiler.h"
#include "KvDbExtensionRecords.h"
#include "KvDbGeoCoordinateSystem.h"
#include "KvDbHostAppServices.h"
#include "KvDbObjectImpl.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvReadAhead.h"
#include "KvResBuf.h"

KV_RX_DEFINE_MEMBERS(KvDbGeoDataPE, KvRxObject, nullptr)

namespace {

KvRxClass* gClass = nullptr;

const KvChar kSubclassName[] = u"AcDbGeoData";
const KvChar kBlockBegin[] = u"CIVIL3D_DATA_BEGIN";
const KvChar kBlockEnd[] = u"CIVIL3D_DATA_END";
// Files up to AC1021 hold object version 1; AC1024 holds 2; later files 3.
constexpr KvDb::DwgVersion kLastVersion1File = KvDb::kDwgAC1021;
constexpr KvDb::DwgVersion kLastVersion2File = KvDb::kDwgAC1024;
// DXF splits the definition into texts of this length.
constexpr int32_t kDefinitionPiece = 250;
// Point and face arrays read from a file grow by at most this much ahead of the data actually
// read, so that a count that overstates the record ends in the filer's error, not a huge
// allocation.
constexpr int32_t kReadBatch = 4096;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// The clamped latitude of the approximation, in degrees.
constexpr double kLatitudeLimit = 89.975;
constexpr double kDegreesPerMetre = 8.999280057595392e-6;

class KvDbGeoDataImpl : public KvDbObjectImpl {
 public:
  KvDbObjectId hostBlock;
  int16_t coordinateType = 0;
  KvGePoint3d designPoint;
  KvGePoint3d referencePoint;
  double horizontalUnitScale = 1.0;
  int32_t horizontalUnits = 6;
  double verticalUnitScale = 1.0;
  int32_t verticalUnits = 6;
  KvGeVector3d upDirection{0, 0, 1};
  KvGeVector2d northDirection{0, 1};
  int32_t scaleEstimationMethod = 3;
  double userScaleFactor = 1.0;
  bool seaLevelCorrection = false;
  double seaLevelElevation = 0.0;
  double coordinateProjectionRadius = 0.0;
  KvString definition;
  KvString geoRssTag;
  KvString observationFromTag;
  KvString observationToTag;
  KvString observationCoverageTag;
  KvArray<KvGePoint2d> sourcePoints;
  KvArray<KvGePoint2d> destinationPoints;
  KvArray<KvDbGeoMeshFace> faces;
  int32_t fileMaintenanceVersion = 55;
  KvGeMatrix3d approximation;
  KvGeMatrix3d inverseApproximation;
  KvGeMatrix3d localFrame;
  KvGeMatrix3d inverseLocalFrame;
  KvArray<KvDbGeoMeshFaceCircles> meshCache;
  // Made by the coordinate-system services when the definition names a system they know.
  KvSmartPtr<KvDbGeoCoordinateSystemTransformer> fromLL84;
  KvSmartPtr<KvDbGeoCoordinateSystemTransformer> toLL84;

  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  // The north direction as version 1 stores it: the clockwise angle from (0,1), in [0, 2 pi).
  double northAngle() const {
    double a = std::atan2(northDirection.x, northDirection.y);
    if (a < 0) a += kTwoPi;
    return a >= kTwoPi ? 0.0 : a;
  }
  void setNorthAngle(double a) { northDirection = KvGeVector2d(std::sin(a), std::cos(a)); }
  void clearMesh() {
    sourcePoints.clear();
    destinationPoints.clear();
    faces.clear();
  }
  // Why the mesh cannot stand as read, or null when it can.
  const KvChar* meshFault() const {
    if (sourcePoints.length() != destinationPoints.length())
      return u"source and destination point counts differ";
    for (const KvDbGeoMeshFace& f : faces)
      for (int32_t i : f.index)
        if (i < 0 || i >= sourcePoints.length()) return u"a face names a point that is not there";
    return nullptr;
  }
  // A mesh that cannot stand is dropped whole, with a word to the host.
  void dropBadMesh(KvDbObject* self, KvDbDatabase* database) {
    const KvChar* fault = meshFault();
    if (!fault) return;
    clearMesh();
    if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr)
      host->reportWarningText(kvdbObjectDescription(self) + KvString(u": ") + KvString(fault) +
                              KvString(u": mesh left out"));
  }
};

constexpr KvDb::DwgVersion kLastOlderDefinitionFile = KvDb::kDwgAC1024;
// 2007 files written before maintenance version 45 kept the location in the header as well.
constexpr int32_t kFirstLaterMaintenance = 45;
const KvChar kLL84[] = u"LL84";
const KvChar kRoundTripKey[] = u"ACAD_XREC_ROUNDTRIP";
const KvChar kCoordinateTypeTag[] = u"COORDINATE_TYPE";
constexpr double kHeaderTolerance = 1e-6;
// Unit kinds of coordinate systems that have no local frame.
constexpr int32_t kUnitKindsWithoutFrame[] = {0, 55, 64};

KvSmartPtr<KvDbGeoCoordinateSystem> systemOf(const KvString& definition) {
  KvSmartPtr<KvDbGeoCoordinateSystem> system;
  if (definition.isEmpty() || kvdbCreateGeoCoordinateSystem(definition, system) != eOk) return {};
  return system;
}

KvString codeOf(const KvDbGeoCoordinateSystem* system) {
  KvString code;
  if (!system || system->id(code) != eOk) return KvString();
  return code;
}

// The coordinate type a round-trip record of an older file keeps; false when it keeps none.
bool roundTripCoordinateType(KvDbObject* self, int16_t& type) {
  if (self->extensionDictionaryId().isNull()) return false;
  const KvSmartPtr<KvDbXrecord> record =
      kvdbExtensionRecord(self, KvString(kRoundTripKey), false);
  if (!record) return false;
  const KvResBufPtr first = record->dataChain(self->owningDatabase());
  if (!first || first->groupCode() != 102 || !(first->stringValue() == kCoordinateTypeTag))
    return false;
  const KvResBufPtr value = first->nextInChain();
  if (!value || value->groupCode() != 90) return false;
  type = int16_t(value->intValue());
  return true;
}

KvDbGeoDataImpl* implOf(const KvDbGeoData* object) {
  return static_cast<KvDbGeoDataImpl*>(KvDbObjectImpl::of(object));
}

int32_t objectVersionFor(KvDb::DwgVersion version) {
  if (version <= kLastVersion1File) return 1;
  return version <= kLastVersion2File ? 2 : 3;
}

int32_t readCount(KvDbDwgFiler& filer) {
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  return count;
}

void writeMeshDwg(KvDbDwgFiler& filer, const KvDbGeoDataImpl& d) {
  filer.writeInt32(d.sourcePoints.length());
  for (int32_t i = 0; i < d.sourcePoints.length(); ++i) {
    filer.writePoint2d(d.sourcePoints[i]);
    filer.writePoint2d(d.destinationPoints[i]);
  }
  filer.writeInt32(d.faces.length());
  for (const KvDbGeoMeshFace& f : d.faces)
    for (int32_t i : f.index)
      filer.writeInt32(i);
}

void readMeshDwg(KvDbDwgFiler& filer, KvDbGeoDataImpl& d) {
  d.clearMesh();
  const int32_t points = readCount(filer);
  for (int32_t i = 0; i < points; ++i) {
    kvrxReserveReadAhead(d.sourcePoints, i, points, kReadBatch);
    kvrxReserveReadAhead(d.destinationPoints, i, points, kReadBatch);
    d.sourcePoints.pushBack(filer.readPoint2d());
    d.destinationPoints.pushBack(filer.readPoint2d());
  }
  const int32_t faces = readCount(filer);
  for (int32_t i = 0; i < faces; ++i) {
    kvrxReserveReadAhead(d.faces, i, faces, kReadBatch);
    KvDbGeoMeshFace f;
    for (int32_t& index : f.index)
      index = filer.readInt32();
    d.faces.pushBack(f);
  }
}

void writeDefinitionDxf(KvDbDxfFiler& filer, const KvString& definition) {
  int32_t at = 0;
  while (definition.length() - at > kDefinitionPiece) {
    filer.writeString(303, definition.substring(at, kDefinitionPiece));
    at += kDefinitionPiece;
  }
  filer.writeString(301, definition.substring(at));
}

void writeMeshDxf(KvDbDxfFiler& filer, const KvDbGeoDataImpl& d, int sourceCode) {
  filer.writeInt32(93, d.sourcePoints.length());
  for (int32_t i = 0; i < d.sourcePoints.length(); ++i) {
    filer.writePoint2d(sourceCode, d.sourcePoints[i]);
    filer.writePoint2d(sourceCode + 1, d.destinationPoints[i]);
  }
  filer.writeInt32(96, d.faces.length());
  for (const KvDbGeoMeshFace& f : d.faces) {
    filer.writeInt32(97, f.index[0]);
    filer.writeInt32(98, f.index[1]);
    filer.writeInt32(99, f.index[2]);
  }
}

// A count of the file only reserves room, never more than a batch ahead of the data.
void reserveFor(KvDbDxfFiler& filer, KvArray<KvGePoint2d>* a, KvArray<KvGePoint2d>* b) {
  const int32_t n = std::clamp(filer.readInt32(), 0, kReadBatch);
  if (a) a->reserve(n);
  if (b) b->reserve(n);
}

// The groups both layouts read alike; false for a group of neither.
bool readSharedGroup(KvDbDxfFiler& filer, int code, KvDbGeoDataImpl& d) {
  switch (code) {
    case 70:
      d.coordinateType = filer.readInt16();
      return true;
    case 210:
      filer.readVector3d(d.upDirection);
      return true;
    case 302:
      filer.readString(d.geoRssTag);
      return true;
    case 305:
      filer.readString(d.observationFromTag);
      return true;
    case 306:
      filer.readString(d.observationToTag);
      return true;
    case 307:
      filer.readString(d.observationCoverageTag);
      return true;
    case 330:
      filer.readObjectId(d.hostBlock);
      return true;
    case 93:
      reserveFor(filer, &d.sourcePoints, &d.destinationPoints);
      return true;
    case 96: {
      const int32_t n = std::clamp(filer.readInt32(), 0, kReadBatch);
      d.faces.reserve(n);
      return true;
    }
    case 97: {
      KvDbGeoMeshFace f;
      f.index[0] = filer.readInt32();
      d.faces.pushBack(f);
      return true;
    }
    case 98:
    case 99: {
      const int32_t index = filer.readInt32();
      if (!d.faces.isEmpty()) d.faces.lastWritable().index[code - 97] = index;
      return true;
    }
    default:
      return false;
  }
}

void readNewerDxf(KvDbDxfFiler& filer, KvDbGeoDataImpl& d) {
  KvString pending;
  while (!filer.atEndOfObject()) {
    const int code = filer.nextGroupCode();
    if (readSharedGroup(filer, code, d)) continue;
    switch (code) {
      case 10:
        filer.readPoint3d(d.designPoint);
        break;
      case 11:
        filer.readPoint3d(d.referencePoint);
        break;
      case 12:
        filer.readVector2d(d.northDirection);
        break;
      case 40:
        d.horizontalUnitScale = filer.readDouble();
        break;
      case 41:
        d.verticalUnitScale = filer.readDouble();
        break;
      case 42:
        d.referencePoint.z = filer.readDouble();
        break;
      case 91:
        d.horizontalUnits = filer.readInt32();
        break;
      case 92:
        d.verticalUnits = filer.readInt32();
        break;
      case 95:
        d.scaleEstimationMethod = filer.readInt32();
        break;
      case 141:
        d.userScaleFactor = filer.readDouble();
        break;
      case 142:
        d.seaLevelElevation = filer.readDouble();
        break;
      case 143:
        d.coordinateProjectionRadius = filer.readDouble();
        break;
      case 294:
        d.seaLevelCorrection = filer.readBool();
        break;
      case 303:
        pending += filer.readStringValue();
        break;
      case 301:
        d.definition = pending + filer.readStringValue();
        break;
      case 13: {
        KvGePoint2d p;
        filer.readPoint2d(p);
        d.sourcePoints.pushBack(p);
        break;
      }
      case 14: {
        KvGePoint2d p;
        filer.readPoint2d(p);
        d.destinationPoints.pushBack(p);
        break;
      }
      default:
        break;
    }
  }
}

// The "CIVIL3D_DATA_BEGIN" block: the scale estimation settings; everything else up to and
// including the closing group 4 is passed over.
void readCivilBlock(KvDbDxfFiler& filer, KvDbGeoDataImpl& d) {
  while (!filer.atEndOfObject()) {
    switch (filer.nextGroupCode()) {
      case 4:
        return;
      case 95:
        d.scaleEstimationMethod = filer.readInt32();
        break;
      case 141:
        d.userScaleFactor = filer.readDouble();
        break;
      case 142:
        d.seaLevelElevation = filer.readDouble();
        break;
      case 143:
        d.coordinateProjectionRadius = filer.readDouble();
        break;
      case 294:
        d.seaLevelCorrection = filer.readBool();
        break;
      default:
        break;
    }
  }
}

void readOlderDxf(KvDbDxfFiler& filer, KvDbGeoDataImpl& d) {
  d.definition.clear();
  while (!filer.atEndOfObject()) {
    const int code = filer.nextGroupCode();
    if (readSharedGroup(filer, code, d)) continue;
    switch (code) {
      case 40:
        d.referencePoint.x = filer.readDouble();
        break;
      case 41:
        d.referencePoint.y = filer.readDouble();
        break;
      case 42:
        d.referencePoint.z = filer.readDouble();
        break;
      case 91:
        d.horizontalUnits = d.verticalUnits = filer.readInt32();
        break;
      case 46:
        d.horizontalUnitScale = d.verticalUnitScale = filer.readDouble();
        break;
      case 52:
        d.setNorthAngle(filer.readAngle());
        break;
      case 10:
        filer.readPoint3d(d.designPoint);
        break;
      case 301:
      case 303:
        d.definition += filer.readStringValue();
        break;
      case 12: {
        KvGePoint2d p;
        filer.readPoint2d(p);
        d.sourcePoints.pushBack(p);
        break;
      }
      case 13: {
        KvGePoint2d p;
        filer.readPoint2d(p);
        d.destinationPoints.pushBack(p);
        break;
      }
      case 3:
        readCivilBlock(filer, d);
        break;
      default:
        break;  // 11, 43-45, 304 and unknown groups
    }
  }
}

}  // namespace

KvRxClass* KvDbGeoData::staticClass() { return gClass; }

void KvDbGeoData::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(kSubclassName);
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvDbGeoData::pseudoConstructor;
  d.dwgVersion = 27;
  d.maintenanceVersion = 45;
  d.proxyFlags = 4095;
  d.dxfClassName = KvString(u"GEODATA");
  d.applicationName = KvString(u"ObjectDBX Classes");
  d.customFlags = 384;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbGeoData::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbGeoData::dynamicClass() const { return gClass; }

KvRxObject* KvDbGeoData::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbGeoData::pseudoConstructor() { return KvRxObjectPtr(new KvDbGeoData(), kvAdopt); }

KvSmartPtr<KvDbGeoData> KvDbGeoData::createInstance() {
  return KvSmartPtr<KvDbGeoData>(new KvDbGeoData(), kvAdopt);
}

KvDbGeoData::KvDbGeoData() : KvDbObject(new KvDbGeoDataImpl()) {}

KvDbGeoData::~KvDbGeoData() = default;

#define KV_GEO_GET(type, name, field) \
  type KvDbGeoData::name() const {    \
    requireOpenForRead();             \
    return implOf(this)->field;       \
  }
KV_GEO_GET(KvDbObjectId, blockTableRecordId, hostBlock)
KV_GEO_GET(int16_t, coordinateType, coordinateType)
KV_GEO_GET(KvGePoint3d, designPoint, designPoint)
KV_GEO_GET(KvGePoint3d, referencePoint, referencePoint)
KV_GEO_GET(double, horizontalUnitScale, horizontalUnitScale)
KV_GEO_GET(int32_t, horizontalUnits, horizontalUnits)
KV_GEO_GET(double, verticalUnitScale, verticalUnitScale)
KV_GEO_GET(int32_t, verticalUnits, verticalUnits)
KV_GEO_GET(KvGeVector3d, upDirection, upDirection)
KV_GEO_GET(KvGeVector2d, northDirection, northDirection)
KV_GEO_GET(int32_t, scaleEstimationMethod, scaleEstimationMethod)
KV_GEO_GET(double, userScaleFactor, userScaleFactor)
KV_GEO_GET(bool, seaLevelCorrection, seaLevelCorrection)
KV_GEO_GET(double, seaLevelElevation, seaLevelElevation)
KV_GEO_GET(double, coordinateProjectionRadius, coordinateProjectionRadius)
KV_GEO_GET(KvString, coordinateSystem, definition)
KV_GEO_GET(KvString, geoRssTag, geoRssTag)
KV_GEO_GET(KvString, observationFromTag, observationFromTag)
KV_GEO_GET(KvString, observationToTag, observationToTag)
KV_GEO_GET(KvString, observationCoverageTag, observationCoverageTag)
KV_GEO_GET(KvArray<KvGePoint2d>, sourceMeshPoints, sourcePoints)
KV_GEO_GET(KvArray<KvGePoint2d>, destinationMeshPoints, destinationPoints)
KV_GEO_GET(KvArray<KvDbGeoMeshFace>, meshFaces, faces)
KV_GEO_GET(int32_t, fileMaintenanceVersion, fileMaintenanceVersion)
KV_GEO_GET(KvGeMatrix3d, approximationMatrix, approximation)
KV_GEO_GET(KvGeMatrix3d, inverseApproximationMatrix, inverseApproximation)
KV_GEO_GET(KvGeMatrix3d, localFrameMatrix, localFrame)
KV_GEO_GET(KvGeMatrix3d, inverseLocalFrameMatrix, inverseLocalFrame)
KV_GEO_GET(KvArray<KvDbGeoMeshFaceCircles>, meshFaceCircles, meshCache)
#undef KV_GEO_GET

void KvDbGeoData::setBlockTableRecordId(KvDbObjectId id) {
  requireOpenForWrite();
  implOf(this)->hostBlock = id;
}

KvResult KvDbGeoData::putCoordinateType(int16_t type) {
  requireOpenForWrite();
  implOf(this)->coordinateType = type;
  return eOk;
}

void KvDbGeoData::setDesignPoint(const KvGePoint3d& point) {
  requireOpenForWrite();
  implOf(this)->designPoint = point;
}

void KvDbGeoData::putReferencePoint(const KvGePoint3d& point) {
  requireOpenForWrite();
  implOf(this)->referencePoint = point;
}

void KvDbGeoData::setHorizontalUnits(int32_t units, double scale) {
  requireOpenForWrite();
  implOf(this)->horizontalUnits = units;
  implOf(this)->horizontalUnitScale = scale;
}

void KvDbGeoData::setVerticalUnits(int32_t units, double scale) {
  requireOpenForWrite();
  implOf(this)->verticalUnits = units;
  implOf(this)->verticalUnitScale = scale;
}

void KvDbGeoData::setUpDirection(const KvGeVector3d& up) {
  requireOpenForWrite();
  implOf(this)->upDirection = up;
}

KvResult KvDbGeoData::putNorthDirection(const KvGeVector2d& north) {
  if (north.isZeroLength()) return eInvalidInput;
  requireOpenForWrite();
  implOf(this)->northDirection = north;
  implOf(this)->northDirection.normalize();
  return eOk;
}

void KvDbGeoData::setScaleEstimation(int32_t method, double userScale, bool seaLevelCorrection,
                                     double seaLevelElevation, double projectionRadius) {
  requireOpenForWrite();
  KvDbGeoDataImpl* d = implOf(this);
  d->scaleEstimationMethod = method;
  d->userScaleFactor = userScale;
  d->seaLevelCorrection = seaLevelCorrection;
  d->seaLevelElevation = seaLevelElevation;
  d->coordinateProjectionRadius = projectionRadius;
}

void KvDbGeoData::setCoordinateSystem(const KvString& definition) {
  requireOpenForWrite();
  implOf(this)->definition = definition;
}

void KvDbGeoData::setTags(const KvString& geoRss, const KvString& from, const KvString& to,
                          const KvString& coverage) {
  requireOpenForWrite();
  KvDbGeoDataImpl* d = implOf(this);
  d->geoRssTag = geoRss;
  d->observationFromTag = from;
  d->observationToTag = to;
  d->observationCoverageTag = coverage;
}

KvResult KvDbGeoData::setMesh(const KvArray<KvGePoint2d>& source,
                              const KvArray<KvGePoint2d>& destination,
                              const KvArray<KvDbGeoMeshFace>& faces) {
  KvDbGeoDataImpl candidate;
  candidate.sourcePoints = source;
  candidate.destinationPoints = destination;
  candidate.faces = faces;
  if (candidate.meshFault()) return eInvalidInput;
  requireOpenForWrite();
  KvDbGeoDataImpl* d = implOf(this);
  d->sourcePoints = source;
  d->destinationPoints = destination;
  d->faces = faces;
  return eOk;
}

KvResult KvDbGeoData::updateTransforms() {
  requireOpenForWrite();
  KvDbGeoDataImpl* d = implOf(this);
  d->approximation.setToIdentity();
  d->inverseApproximation.setToIdentity();
  d->localFrame.setToIdentity();
  d->inverseLocalFrame.setToIdentity();
  double h = 1.0, v = 1.0, stretch = 1.0;
  // Where the approximation is anchored: the reference point in longitude and latitude when the
  // local frame could be made, else the reference point as it stands.
  KvGePoint3d at = d->referencePoint;
  const KvSmartPtr<KvDbGeoCoordinateSystem> system = systemOf(d->definition);
  if (d->coordinateType == 1 && !d->definition.isEmpty()) {
    int32_t unitKind = 0;
    if (system && system->unitKind(unitKind) == eOk &&
        std::find(std::begin(kUnitKindsWithoutFrame), std::end(kUnitKindsWithoutFrame),
                  unitKind) == std::end(kUnitKindsWithoutFrame)) {
      const KvString code = codeOf(system.get());
      double unitFactor = 1.0;
      system->unitFactor(unitFactor);
      KvGePoint3d located;
      KvGePoint3d north, east;
      const KvString ll84(kLL84);
      if (!code.isEmpty() && unitFactor != 0.0 &&
          kvdbGeoTransformPoint(code, ll84, d->referencePoint, located) == eOk &&
          kvdbGeoTransformPoint(ll84, code, located + KvGeVector3d(0, 0.0001, 0), north) == eOk &&
          kvdbGeoTransformPoint(ll84, code, located + KvGeVector3d(0.0001, 0, 0), east) == eOk) {
        KvGeVector3d n = (north - d->referencePoint).unitCopy();
        KvGeVector3d e = (east - d->referencePoint).unitCopy();
        KvGeVector3d u = e.cross(n);
        n.scaleBy(1.0 / unitFactor);
        e.scaleBy(1.0 / unitFactor);
        u.scaleBy(1.0 / unitFactor);
        const KvGeVector3d north3d(d->northDirection.x, d->northDirection.y, 0);
        const double turn = KvGeVector3d::kYAxis.angleAroundReference(north3d, KvGeVector3d::kZAxis);
        KvGeVector3d p = d->upDirection.anyPerpendicular();
        p.turnBy(turn, d->upDirection);
        const KvGeVector3d y = d->upDirection.cross(p);
        const KvGeVector3d x = y.cross(d->upDirection);
        d->localFrame = KvGeMatrix3d::alignmentMatrix(
            d->designPoint, x * (1.0 / d->horizontalUnitScale), y * (1.0 / d->horizontalUnitScale),
            d->upDirection * (1.0 / d->verticalUnitScale), d->referencePoint, e, n, u);
        if (!d->localFrame.isSingular()) d->inverseLocalFrame = d->localFrame.inverted();
        at = located;
      }
    }
  } else if (d->coordinateType == 1 && d->scaleEstimationMethod == 2) {
    h = d->userScaleFactor;
  }
  const double latitude = std::clamp(at.y, -kLatitudeLimit, kLatitudeLimit);
  const double cosLatitude = std::cos(latitude * std::numbers::pi / 180.0);
  switch (d->coordinateType) {
    case 1:
    case 2:
      h = d->horizontalUnitScale * kDegreesPerMetre * h;
      v = d->verticalUnitScale;
      stretch = cosLatitude;
      break;
    case 3:
      v = d->verticalUnitScale;
      stretch = cosLatitude;
      break;
    case 0:
      kvdbGeoUnitFactors(d->horizontalUnits, d->horizontalUnitScale, h, v);
      stretch = 1.0 / cosLatitude;
      break;
    default:
      break;
  }
  d->approximation.entry[0][0] = stretch * h;
  d->approximation.entry[1][1] = h;
  d->approximation.entry[2][2] = v;
  d->approximation.setTranslationPart(KvGeVector3d(at.x, at.y, at.z));
  if (!d->approximation.isSingular()) d->inverseApproximation = d->approximation.inverted();
  KvArray<KvDbGeoMeshFaceCircles> cache;
  for (const KvDbGeoMeshFace& f : d->faces) {
    for (int32_t i : f.index)
      if (i < 0 || i >= d->sourcePoints.length() || i >= d->destinationPoints.length())
        kvThrowError(eInvalidIndex);
    KvDbGeoMeshFaceCircles c;
    c.face = f;
    kvGeCircumcircle2d(d->sourcePoints[f.index[0]], d->sourcePoints[f.index[1]],
                       d->sourcePoints[f.index[2]], c.sourceCentre, c.sourceRadiusSqrd);
    kvGeCircumcircle2d(d->destinationPoints[f.index[0]], d->destinationPoints[f.index[1]],
                       d->destinationPoints[f.index[2]], c.destinationCentre,
                       c.destinationRadiusSqrd);
    cache.pushBack(c);
  }
  d->meshCache = cache;
  d->fromLL84 = nullptr;
  d->toLL84 = nullptr;
  if (d->definition.isEmpty()) return eOk;
  // Without a system the services know, the transformers have no system to name.
  if (!system) return eNullPtr;
  const KvString code = codeOf(system.get());
  KvResult result = kvdbCreateGeoTransformer(KvString(kLL84), code, d->fromLL84);
  if (result == eOk) result = kvdbCreateGeoTransformer(code, KvString(kLL84), d->toLL84);
  return result;
}

void KvDbGeoDataImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                       KvDb::DwgVersion version) {
  KvDbObjectImpl::downgradeForSave(self, format, version);
  if (version > kLastOlderDefinitionFile || !kvdbGeoServicesAvailable()) return;
  const KvSmartPtr<KvDbGeoCoordinateSystem> system = systemOf(definition);
  KvString older;
  if (!system || system->olderDefinition(older) != eOk) return;
  self->requireOpenForWrite(false, true);
  definition = older;
}

void KvDbGeoDataImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                       KvDb::DwgVersion version) {
  KvDbObjectImpl::upgradeAfterLoad(self, format, version);
  if (!kvdbGeoServicesAvailable()) return;
  const KvSmartPtr<KvDbGeoData> geo = KvDbGeoData::cast(self);
  self->requireOpenForWrite(false, true);
  if (version <= kLastOlderDefinitionFile) {
    KvString current;
    const KvSmartPtr<KvDbGeoCoordinateSystem> system = systemOf(definition);
    if (system && system->currentDefinition(current) == eOk) definition = current;
  }
  if (version <= kLastVersion1File && !self->extensionDictionaryId().isNull() &&
      kvdbExtensionRecord(self, KvString(kRoundTripKey), false)) {
    int16_t type = 0;
    if (!roundTripCoordinateType(self, type)) return;
    coordinateType = type;
  }
  const bool early2007 =
      version == kLastVersion1File && fileMaintenanceVersion < kFirstLaterMaintenance;
  const KvDbDatabase* database = self->owningDatabase();
  const double latitude = database ? database->fetchLATITUDE() : 0.0;
  const double longitude = database ? database->fetchLONGITUDE() : 0.0;
  const double northAngle = database ? database->fetchNORTHDIRECTION() : 0.0;
  bool keepPoint = false;
  if (coordinateType == 1 && !definition.isEmpty()) {
    const KvSmartPtr<KvDbGeoCoordinateSystem> system = systemOf(definition);
    const KvString code = codeOf(system.get());
    KvGePoint3d design;
    if (system && kvdbGeoTransformPoint(code, KvString(kLL84), designPoint, design) == eOk &&
        design.isEqualTo(referencePoint))
      coordinateType = 2;
    if (coordinateType == 1) {
      KvGePoint3d located;
      if (std::abs(latitude - referencePoint.y) <= kHeaderTolerance &&
          std::abs(longitude - referencePoint.x) <= kHeaderTolerance) {
        definition.clear();
      } else if (early2007 && system &&
                 kvdbGeoTransformPoint(code, KvString(kLL84), referencePoint, located) == eOk &&
                 !located.isEqualTo(KvGePoint3d(longitude, latitude, northAngle))) {
        definition.clear();
        keepPoint = true;
      }
    }
  }
  if (early2007) {
    if (!keepPoint) {
      if (std::abs(referencePoint.y - latitude) > kHeaderTolerance) referencePoint.y = latitude;
      if (std::abs(referencePoint.x - longitude) > kHeaderTolerance) referencePoint.x = longitude;
    }
    if (std::abs(northAngle - referencePoint.z) > kHeaderTolerance)
      northDirection = KvGeVector2d(std::sin(northAngle), std::cos(northAngle));
  }
  geo->updateTransforms();
}

void KvDbGeoData::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbGeoDataImpl& d = *implOf(this);
  const int32_t objectVersion = objectVersionFor(filer.dwgVersion());
  filer.writeInt32(objectVersion);
  filer.writeSoftPointerRef(d.hostBlock);
  filer.writeInt16(d.coordinateType);
  if (objectVersion > 1) {
    filer.writePoint3d(d.designPoint);
    filer.writePoint3d(d.referencePoint);
    filer.writeDouble(d.horizontalUnitScale);
    filer.writeInt32(d.horizontalUnits);
    filer.writeDouble(d.verticalUnitScale);
    filer.writeInt32(d.verticalUnits);
    filer.writeVector3d(d.upDirection);
    filer.writeVector2d(d.northDirection);
    filer.writeInt32(d.scaleEstimationMethod);
    filer.writeDouble(d.userScaleFactor);
    filer.writeBool(d.seaLevelCorrection);
    filer.writeDouble(d.seaLevelElevation);
    filer.writeDouble(d.coordinateProjectionRadius);
    filer.writeString(d.definition);
    filer.writeString(d.geoRssTag);
    filer.writeString(d.observationFromTag);
    filer.writeString(d.observationToTag);
    filer.writeString(d.observationCoverageTag);
    writeMeshDwg(filer, d);
    return;
  }
  const double angle = d.northAngle();
  filer.writePoint3d(d.referencePoint);
  filer.writeInt32(d.horizontalUnits);
  filer.writePoint3d(d.designPoint);
  filer.writePoint3d(KvGePoint3d(0, 0, 0));
  filer.writeVector3d(d.upDirection);
  filer.writeDouble(angle);
  filer.writePoint3d(KvGePoint3d(1, 1, 1));
  filer.writeString(d.definition);
  filer.writeString(d.geoRssTag);
  filer.writeDouble(d.horizontalUnitScale);
  filer.writeString(KvString());
  filer.writeString(KvString());
  filer.writeString(d.observationFromTag);
  filer.writeString(d.observationToTag);
  filer.writeString(d.observationCoverageTag);
  writeMeshDwg(filer, d);
  filer.writeBool(true);
  filer.writeBool(false);
  const KvGePoint2d yx(d.referencePoint.y, d.referencePoint.x);
  filer.writePoint2d(yx);
  filer.writePoint2d(yx);
  filer.writeInt32(0);
  filer.writeInt32(0);
  filer.writePoint2d(KvGePoint2d(0, 0));
  filer.writePoint2d(KvGePoint2d(0, 0));
  filer.writeBool(false);
  filer.writeDouble(angle * 180.0 / std::numbers::pi);
  filer.writeDouble(angle);
  filer.writeInt32(d.scaleEstimationMethod);
  filer.writeDouble(d.userScaleFactor);
  filer.writeBool(d.seaLevelCorrection);
  filer.writeDouble(d.seaLevelElevation);
  filer.writeDouble(d.coordinateProjectionRadius);
}

void KvDbGeoData::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbGeoDataImpl& d = *implOf(this);
  int32_t maintenance = 0;
  filer.dwgVersion(&maintenance);
  d.fileMaintenanceVersion = maintenance;
  KvDbObject::readDwgFields(filer);
  const int32_t objectVersion = filer.readInt32();
  if (objectVersion < 1 || objectVersion > 3) throw KvError(eMakeMeProxy);
  filer.readSoftPointerRef(d.hostBlock);
  d.coordinateType = filer.readInt16();
  if (objectVersion > 1) {
    d.designPoint = filer.readPoint3d();
    d.referencePoint = filer.readPoint3d();
    d.horizontalUnitScale = filer.readDouble();
    d.horizontalUnits = filer.readInt32();
    d.verticalUnitScale = filer.readDouble();
    d.verticalUnits = filer.readInt32();
    d.upDirection = filer.readVector3d();
    d.northDirection = filer.readVector2d();
    d.scaleEstimationMethod = filer.readInt32();
    d.userScaleFactor = filer.readDouble();
    d.seaLevelCorrection = filer.readBool();
    d.seaLevelElevation = filer.readDouble();
    d.coordinateProjectionRadius = filer.readDouble();
    d.definition = filer.readString();
    d.geoRssTag = filer.readString();
    d.observationFromTag = filer.readString();
    d.observationToTag = filer.readString();
    d.observationCoverageTag = filer.readString();
    readMeshDwg(filer, d);
  } else {
    d.referencePoint = filer.readPoint3d();
    d.horizontalUnits = d.verticalUnits = filer.readInt32();
    d.designPoint = filer.readPoint3d();
    filer.readPoint3d();
    d.upDirection = filer.readVector3d();
    d.setNorthAngle(filer.readDouble());
    filer.readPoint3d();
    d.definition = filer.readString();
    d.geoRssTag = filer.readString();
    d.horizontalUnitScale = d.verticalUnitScale = filer.readDouble();
    filer.readString();
    filer.readString();
    d.observationFromTag = filer.readString();
    d.observationToTag = filer.readString();
    d.observationCoverageTag = filer.readString();
    readMeshDwg(filer, d);
    if (filer.readBool()) {
      filer.readBool();
      filer.readPoint2d();
      filer.readPoint2d();
      filer.readInt32();
      filer.readInt32();
      filer.readPoint2d();
      filer.readPoint2d();
      filer.readBool();
      filer.readDouble();
      filer.readDouble();
      d.scaleEstimationMethod = filer.readInt32();
      d.userScaleFactor = filer.readDouble();
      d.seaLevelCorrection = filer.readBool();
      d.seaLevelElevation = filer.readDouble();
      d.coordinateProjectionRadius = filer.readDouble();
    }
  }
  d.dropBadMesh(this, filer.database());
}

void KvDbGeoData::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kSubclassName));
  const KvDbGeoDataImpl& d = *implOf(this);
  const int32_t objectVersion = objectVersionFor(filer.dwgVersion());
  filer.writeInt32(90, objectVersion);
  if (objectVersion > 1) {
    filer.writeObjectId(330, d.hostBlock);
    filer.writeInt16(70, d.coordinateType);
    filer.writePoint3d(10, d.designPoint);
    filer.writePoint3d(11, d.referencePoint);
    filer.writeDouble(40, d.horizontalUnitScale);
    filer.writeInt32(91, d.horizontalUnits);
    filer.writeDouble(41, d.verticalUnitScale);
    filer.writeInt32(92, d.verticalUnits);
    filer.writeVector3d(210, d.upDirection);
    filer.writeVector2d(12, d.northDirection);
    filer.writeInt32(95, d.scaleEstimationMethod);
    filer.writeDouble(141, d.userScaleFactor);
    filer.writeBool(294, d.seaLevelCorrection);
    filer.writeDouble(142, d.seaLevelElevation);
    filer.writeDouble(143, d.coordinateProjectionRadius);
    writeDefinitionDxf(filer, d.definition);
    filer.writeString(302, d.geoRssTag);
    filer.writeString(305, d.observationFromTag);
    filer.writeString(306, d.observationToTag);
    filer.writeString(307, d.observationCoverageTag);
    writeMeshDxf(filer, d, 13);
    return;
  }
  const double angle = d.northAngle();
  filer.writeInt16(70, d.coordinateType);
  filer.writeObjectId(330, d.hostBlock);
  filer.writeDouble(40, d.referencePoint.x);
  filer.writeDouble(41, d.referencePoint.y);
  filer.writeDouble(42, d.referencePoint.z);
  filer.writeInt32(91, d.horizontalUnits);
  filer.writePoint3d(10, d.designPoint);
  filer.writePoint3d(11, KvGePoint3d(0, 0, 0));
  filer.writeVector3d(210, d.upDirection);
  filer.writeAngle(52, angle);
  filer.writeDouble(43, 1.0);
  filer.writeDouble(44, 1.0);
  filer.writeDouble(45, 1.0);
  writeDefinitionDxf(filer, d.definition);
  filer.writeString(302, d.geoRssTag);
  filer.writeDouble(46, d.horizontalUnitScale);
  filer.writeString(303, KvString());
  filer.writeString(304, KvString());
  filer.writeString(305, d.observationFromTag);
  filer.writeString(306, d.observationToTag);
  filer.writeString(307, d.observationCoverageTag);
  writeMeshDxf(filer, d, 12);
  filer.writeString(3, KvString(kBlockBegin));
  filer.writeBool(292, false);
  const KvGePoint2d yx(d.referencePoint.y, d.referencePoint.x);
  filer.writePoint2d(14, yx);
  filer.writePoint2d(15, yx);
  filer.writeInt32(93, 0);
  filer.writeInt32(94, 0);
  filer.writeBool(293, false);
  filer.writePoint2d(16, KvGePoint2d(0, 0));
  filer.writePoint2d(17, KvGePoint2d(0, 0));
  filer.writeAngle(54, angle);
  filer.writeDouble(140, angle);
  filer.writeInt32(95, d.scaleEstimationMethod);
  filer.writeDouble(141, d.userScaleFactor);
  filer.writeBool(294, d.seaLevelCorrection);
  filer.writeDouble(142, d.seaLevelElevation);
  filer.writeDouble(143, d.coordinateProjectionRadius);
  filer.writeString(4, KvString(kBlockEnd));
}

KvResult KvDbGeoData::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eMakeMeProxy;
  KvDbGeoDataImpl& d = *implOf(this);
  int32_t maintenance = 0;
  filer.dwgVersion(&maintenance);
  d.fileMaintenanceVersion = maintenance;
  d.clearMesh();
  if (filer.atEndOfObject() || filer.nextGroupCode() != 90) return eInvalidGroupCode;
  const int32_t objectVersion = filer.readInt32();
  if (objectVersion == 1)
    readOlderDxf(filer, d);
  else if (objectVersion == 2 || objectVersion == 3)
    readNewerDxf(filer, d);
  else
    return eMakeMeProxy;
  d.dropBadMesh(this, filer.database());
  return eOk;
}

void KvDbGeoData::writeR12DxfFields(KvDbDxfFiler&) const { requireOpenForRead(); }

KvResult KvDbGeoData::readR12DxfFields(KvDbDxfFiler&) { return eNotApplicable; }

void kvdbGeoUnitFactors(int32_t units, double scale, double& degreesPerUnit,
                        double& metresPerUnit) {
  switch (units) {
    case 1:
      degreesPerUnit = 2.285817212797925e-7;
      metresPerUnit = 0.0254;
      return;
    case 2:
      degreesPerUnit = 2.742980028362413e-6;
      metresPerUnit = 0.3048;
      return;
    case 3:
      degreesPerUnit = 0.01449275362318841;
      metresPerUnit = 1609.344;
      return;
    case 4:
      degreesPerUnit = 8.999280057595392e-9;
      metresPerUnit = 0.001;
      return;
    case 5:
      degreesPerUnit = 8.999280057595393e-8;
      metresPerUnit = 0.01;
      return;
    case 6:
      degreesPerUnit = 8.999280057595392e-6;
      metresPerUnit = 1.0;
      return;
    case 7:
      degreesPerUnit = 0.008999280057595392;
      metresPerUnit = 1000.0;
      return;
    default:
      degreesPerUnit = scale * kDegreesPerMetre;
      metresPerUnit = 1.0 / scale;
      return;
  }
}

void kvGeCircumcircle2d(const KvGePoint2d& a, const KvGePoint2d& b, const KvGePoint2d& c,
                        KvGePoint2d& centre, double& radiusSqrd) {
  const double dx1 = b.x - a.x, dy1 = b.y - a.y, dx2 = c.x - a.x, dy2 = c.y - a.y;
  const double w = (dx1 * dy2 - dy1 * dx2) / 2.0;
  if (w == 0.0) {
    centre = a;
    radiusSqrd = 0.0;
    return;
  }
  const double s1 = dx1 * dx1 + dy1 * dy1, s2 = dx2 * dx2 + dy2 * dy2;
  centre =
      KvGePoint2d(a.x + (dy2 * s1 - dy1 * s2) / (4.0 * w), a.y - (dx2 * s1 - dx1 * s2) / (4.0 * w));
  radiusSqrd = (centre.x - a.x) * (centre.x - a.x) + (centre.y - a.y) * (centre.y - a.y);
}

namespace {

KvString coordinateSystemOf(const KvDbObject* geoData) {
  // The cast raises KvError_NotThatKindOfClass for an object of another class.
  return KvDbGeoData::cast(geoData)->coordinateSystem();
}

}  // namespace

void kvdbProvideGeoDataCoordinateSystem() { kvdbProvideGeoDataAccess(coordinateSystemOf); }

void kvdbWithdrawGeoDataCoordinateSystem() { kvdbWithdrawGeoDataAccess(); }
