#include "KvDbSweepOptions.h"

#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"

struct KvDbSweepOptions::Record {
  double draftAngle = 0.0;
  double startDraftDist = 0.0;
  double endDraftDist = 0.0;
  double twistAngle = 0.0;
  double scaleFactor = 1.0;
  double alignAngle = 0.0;
  int32_t align = 0;
  int32_t miterOption = 1;
  uint8_t firstMemoryFlag = 1;
  KvGePoint3d memoryPoint;
  uint8_t secondMemoryFlag = 0;
  uint8_t thirdMemoryFlag = 1;
  KvGeVector3d twistRefVec{0.0, 0.0, 0.0};
  KvGeMatrix3d sweepTransform;
  KvGeMatrix3d pathTransform;
  bool flag292 = true;
  bool flag293 = false;
  bool flag294 = false;
  bool sweepTransformSet = false;
  bool pathTransformSet = false;
  bool flag290 = false;
};

namespace {

constexpr int32_t kSweepMatrixCode = 46;
constexpr int32_t kPathMatrixCode = 47;

// The sixteen values of one matrix, each under the code of the first; the matrix is changed only
// when all sixteen came. Stricter than the surfaces' own transforms, which resume a broken run:
// an option matrix broken by another group fails the record as a bad sequence rather than mix
// file values with the identity into a matrix no writer made.
KvResult readDxfMatrix(KvDbDxfFiler& filer, int32_t code, KvGeMatrix3d& matrix) {
  KvGeMatrix3d read;
  for (auto& row : read.entry) {
    for (double& value : row) {
      if (filer.atSubclassDataEnd() || filer.nextGroupCode() != code) return eBadDxfSequence;
      value = filer.readDouble();
    }
  }
  matrix = read;
  return eOk;
}

}  // namespace

void kvdbReadDwgMatrix(KvDbDwgFiler& filer, KvGeMatrix3d& matrix) {
  for (auto& row : matrix.entry)
    for (double& value : row) value = filer.readDouble();
}

void kvdbWriteDwgMatrix(KvDbDwgFiler& filer, const KvGeMatrix3d& matrix) {
  for (const auto& row : matrix.entry)
    for (const double value : row) filer.writeDouble(value);
}

void kvdbWriteDxfMatrix(KvDbDxfFiler& filer, int32_t code, const KvGeMatrix3d& matrix) {
  for (const auto& row : matrix.entry)
    for (const double value : row) filer.writeDouble(code, value);
}

int32_t kvdbReadDxfMatrixRun(KvDbDxfFiler& filer, int32_t code, KvGeMatrix3d& matrix,
                             int32_t first) {
  for (int32_t i = first; i < 16; ++i) {
    if (i > first) {
      if (filer.atSubclassDataEnd()) return i;
      if (filer.nextGroupCode() != code) {
        filer.pushBackItem();
        return i;
      }
    }
    matrix.entry[i / 4][i % 4] = filer.readDouble();
  }
  return 16;
}

KvDbSweepOptions::KvDbSweepOptions() : record_(std::make_unique<Record>()) {}

KvDbSweepOptions::KvDbSweepOptions(const KvDbSweepOptions& other)
    : record_(std::make_unique<Record>(*other.record_)) {}

KvDbSweepOptions& KvDbSweepOptions::operator=(const KvDbSweepOptions& other) {
  if (this != &other) *record_ = *other.record_;
  return *this;
}

KvDbSweepOptions::~KvDbSweepOptions() = default;

double KvDbSweepOptions::draftAngle() const { return record_->draftAngle; }
void KvDbSweepOptions::setDraftAngle(double angle) { record_->draftAngle = angle; }
double KvDbSweepOptions::startDraftDist() const { return record_->startDraftDist; }
void KvDbSweepOptions::setStartDraftDist(double distance) { record_->startDraftDist = distance; }
double KvDbSweepOptions::endDraftDist() const { return record_->endDraftDist; }
void KvDbSweepOptions::setEndDraftDist(double distance) { record_->endDraftDist = distance; }
double KvDbSweepOptions::twistAngle() const { return record_->twistAngle; }
void KvDbSweepOptions::setTwistAngle(double angle) { record_->twistAngle = angle; }
double KvDbSweepOptions::scaleFactor() const { return record_->scaleFactor; }
void KvDbSweepOptions::setScaleFactor(double factor) { record_->scaleFactor = factor; }
double KvDbSweepOptions::alignAngle() const { return record_->alignAngle; }
void KvDbSweepOptions::setAlignAngle(double angle) { record_->alignAngle = angle; }
KvDbSweepOptions::AlignOption KvDbSweepOptions::align() const {
  return AlignOption(record_->align);
}
void KvDbSweepOptions::setAlign(AlignOption option) { record_->align = option; }
int32_t KvDbSweepOptions::miterOption() const { return record_->miterOption; }
void KvDbSweepOptions::setMiterOption(int32_t option) { record_->miterOption = option; }
bool KvDbSweepOptions::firstMemoryFlag() const { return record_->firstMemoryFlag != 0; }
bool KvDbSweepOptions::secondMemoryFlag() const { return record_->secondMemoryFlag != 0; }
bool KvDbSweepOptions::thirdMemoryFlag() const { return record_->thirdMemoryFlag != 0; }
KvGePoint3d KvDbSweepOptions::memoryPoint() const { return record_->memoryPoint; }
KvGeVector3d KvDbSweepOptions::twistRefVec() const { return record_->twistRefVec; }
void KvDbSweepOptions::setTwistRefVec(const KvGeVector3d& vector) {
  record_->twistRefVec = vector;
}

bool KvDbSweepOptions::flag(int32_t groupCode) const {
  switch (groupCode) {
    case 290:
      return record_->flag290;
    case 292:
      return record_->flag292;
    case 293:
      return record_->flag293;
    case 294:
      return record_->flag294;
    default:
      return false;
  }
}

void KvDbSweepOptions::setFlag(int32_t groupCode, bool value) {
  switch (groupCode) {
    case 290:
      record_->flag290 = value;
      break;
    case 292:
      record_->flag292 = value;
      break;
    case 293:
      record_->flag293 = value;
      break;
    case 294:
      record_->flag294 = value;
      break;
    default:
      break;
  }
}

bool KvDbSweepOptions::sweepEntityTransform(KvGeMatrix3d& matrix) const {
  matrix = record_->sweepTransform;
  return record_->sweepTransformSet;
}

void KvDbSweepOptions::putSweepEntityTransform(const KvGeMatrix3d& matrix) {
  record_->sweepTransform = matrix;
  record_->sweepTransformSet = true;
}

bool KvDbSweepOptions::pathEntityTransform(KvGeMatrix3d& matrix) const {
  matrix = record_->pathTransform;
  return record_->pathTransformSet;
}

void KvDbSweepOptions::putPathEntityTransform(const KvGeMatrix3d& matrix) {
  record_->pathTransform = matrix;
  record_->pathTransformSet = true;
}

void KvDbSweepOptions::readDwgSweepOptions(KvDbDwgFiler& filer) {
  Record& r = *record_;
  r.draftAngle = filer.readDouble();
  r.startDraftDist = filer.readDouble();
  r.endDraftDist = filer.readDouble();
  r.twistAngle = filer.readDouble();
  r.scaleFactor = filer.readDouble();
  r.alignAngle = filer.readDouble();
  r.flag290 = filer.readBool();
  r.align = filer.readInt16();
  r.miterOption = filer.readInt16();
  r.flag292 = filer.readBool();
  r.flag293 = filer.readBool();
  r.flag294 = filer.readBool();
  r.twistRefVec = filer.readVector3d();
  r.sweepTransformSet = filer.readBool();
  r.pathTransformSet = filer.readBool();
  kvdbReadDwgMatrix(filer, r.sweepTransform);
  kvdbReadDwgMatrix(filer, r.pathTransform);
}

void KvDbSweepOptions::writeDwgSweepOptions(KvDbDwgFiler& filer) const {
  const Record& r = *record_;
  filer.writeDouble(r.draftAngle);
  filer.writeDouble(r.startDraftDist);
  filer.writeDouble(r.endDraftDist);
  filer.writeDouble(r.twistAngle);
  filer.writeDouble(r.scaleFactor);
  filer.writeDouble(r.alignAngle);
  filer.writeBool(r.flag290);
  filer.writeInt16(int16_t(r.align));
  filer.writeInt16(int16_t(r.miterOption));
  filer.writeBool(r.flag292);
  filer.writeBool(r.flag293);
  filer.writeBool(r.flag294);
  filer.writeVector3d(r.twistRefVec);
  filer.writeBool(r.sweepTransformSet);
  filer.writeBool(r.pathTransformSet);
  kvdbWriteDwgMatrix(filer, r.sweepTransform);
  kvdbWriteDwgMatrix(filer, r.pathTransform);
}

KvResult KvDbSweepOptions::readDxfSweepOptions(KvDbDxfFiler& filer) {
  Record& r = *record_;
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 42:
        r.draftAngle = filer.readDouble();
        break;
      case 43:
        r.startDraftDist = filer.readDouble();
        break;
      case 44:
        r.endDraftDist = filer.readDouble();
        break;
      case 45:
        r.twistAngle = filer.readDouble();
        break;
      case 48:
        r.scaleFactor = filer.readDouble();
        break;
      case 49:
        r.alignAngle = filer.readDouble();
        break;
      case 70:
        r.align = filer.readInt16();
        break;
      case 71:
        r.miterOption = filer.readInt16();
        break;
      case 290:
        r.flag290 = filer.readBool();
        break;
      case 292:
        r.flag292 = filer.readBool();
        break;
      case 293:
        r.flag293 = filer.readBool();
        break;
      case 294:
        r.flag294 = filer.readBool();
        break;
      case 295:
        r.sweepTransformSet = filer.readBool();
        break;
      case 296:
        r.pathTransformSet = filer.readBool();
        break;
      case 11:
        filer.readVector3d(r.twistRefVec);
        break;
      case kSweepMatrixCode:
      case kPathMatrixCode: {
        filer.pushBackItem();
        const KvResult result =
            readDxfMatrix(filer, code, code == kSweepMatrixCode ? r.sweepTransform : r.pathTransform);
        if (result != eOk) return result;
        break;
      }
      default:
        break;
    }
  }
  return eOk;
}

void KvDbSweepOptions::writeDxfSweepOptions(KvDbDxfFiler& filer) const {
  const Record& r = *record_;
  filer.writeDouble(42, r.draftAngle);
  filer.writeDouble(43, r.startDraftDist);
  filer.writeDouble(44, r.endDraftDist);
  filer.writeDouble(45, r.twistAngle);
  filer.writeDouble(48, r.scaleFactor);
  filer.writeDouble(49, r.alignAngle);
  kvdbWriteDxfMatrix(filer, kSweepMatrixCode, r.sweepTransform);
  kvdbWriteDxfMatrix(filer, kPathMatrixCode, r.pathTransform);
  filer.writeBool(290, r.flag290);
  filer.writeInt16(70, int16_t(r.align));
  filer.writeInt16(71, int16_t(r.miterOption));
  filer.writeBool(292, r.flag292);
  filer.writeBool(293, r.flag293);
  filer.writeBool(294, r.flag294);
  filer.writeBool(295, r.sweepTransformSet);
  filer.writeBool(296, r.pathTransformSet);
  filer.writeVector3d(11, r.twistRefVec);
}
