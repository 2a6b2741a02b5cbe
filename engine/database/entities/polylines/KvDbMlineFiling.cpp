// The multiline's DWG and DXF fields and its audit.
#include <algorithm>
#include <memory>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityResolvers.h"
#include "KvDbFilerController.h"
#include "KvDbMessageText.h"
#include "KvDbMline.h"
#include "KvDbMlineImpl.h"
#include "KvDbMlineStyle.h"
#include "KvDbValidateNormal.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvReadAhead.h"

namespace {

const KvChar kSubclass[] = u"AcDbMline";
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgNotRange = 541;
constexpr int32_t kMsgSetTo = 552;
constexpr int32_t kMsgJustification = 620;
constexpr int32_t kMsgStyleId = 622;
constexpr int32_t kMsgElementCount = 623;
// Vertices are read in batches of this many, so that a damaged count fails on the data that is
// really there before it sizes anything.
constexpr int32_t kReadBatch = 4096;
constexpr int32_t kPointPrecision = 16;

// A multiline read from DXF without a style takes the drawing's "Standard" style once the whole
// file is read.
class MlStyleDxfLoadResolver : public DxfLoadResolver {
 public:
  explicit MlStyleDxfLoadResolver(KvDbObjectId mline) : mline_(mline) {}
  void resolve(KvDbDatabase*) override {
    if (mline_.isNull() || mline_.objectErased()) return;
    const KvDbObjectPtr object = mline_.openOrThrow(KvDb::openForWriting);
    const KvDbMlinePtr mline = KvDbMline::cast(object.get());
    if (!mline) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbMline::staticClass());
    mline->mlineImpl()->applyDefaultStyle();
    mline->mlineImpl()->syncLineCount();
  }

 private:
  KvDbObjectId mline_;
};

void readParameters(KvDbDwgFiler& filer, std::vector<double>& values) {
  const int16_t count = filer.readInt16();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  values.clear();
  values.reserve(size_t(count));
  for (int16_t i = 0; i < count; ++i)
    values.push_back(filer.readDouble());
}

void writeParameters(KvDbDwgFiler& filer, const std::vector<double>& values) {
  filer.writeInt16(int16_t(values.size()));
  for (double value : values)
    filer.writeDouble(value);
}

// The count, then that many values whatever their group codes, but never past the end of the
// entity's groups: a count a damaged file overstates would otherwise eat the next record.
void readDxfParameters(KvDbDxfFiler& filer, std::vector<double>& values) {
  const int16_t count = filer.readInt16();
  values.clear();
  for (int16_t i = 0; i < count && !filer.atSubclassDataEnd(); ++i) {
    filer.nextGroupCode();
    values.push_back(filer.readDouble());
  }
}

uint16_t flagsToWrite(const KvDbMlineImpl& impl) {
  return uint16_t((impl.flags_ & 0xE) | (impl.vertices_.empty() ? 0 : KvDbMline::kHasVertices));
}

}  // namespace

void KvDbMlineImpl::writeDwgData(KvDbDwgFiler& filer) const {
  filer.writeDouble(scale_);
  filer.writeUInt8(justification_);
  filer.writePoint3d(basePoint_);
  kvdbDwgWriteNormal(filer, normal_);
  filer.writeInt16(int16_t(flagsToWrite(*this)));
  filer.writeUInt8(lineCount_);
  filer.writeInt32(int32_t(vertices_.size()));
  for (const KvDbMlineVertex& vertex : vertices_) {
    filer.writePoint3d(vertex.position);
    filer.writeVector3d(vertex.direction);
    filer.writeVector3d(vertex.miter);
    // The reader takes the number of lines as the count of records at every vertex. A vertex
    // read from a damaged file may hold another count, and nothing recomputes while a file
    // loads: its records are cut or padded with empty ones (no element drawn there), so the
    // record still parses.
    const size_t held = std::min(vertex.lines.size(), size_t(lineCount_));
    for (size_t j = 0; j < held; ++j) {
      writeParameters(filer, vertex.lines[j].segmentParameters);
      writeParameters(filer, vertex.lines[j].areaFillParameters);
    }
    for (size_t j = held; j < size_t(lineCount_); ++j) {
      writeParameters(filer, {});
      writeParameters(filer, {});
    }
  }
  filer.writeHardPointerRef(style_);
}

void KvDbMlineImpl::readDwgData(KvDbDwgFiler& filer) {
  scale_ = filer.readDouble();
  justification_ = filer.readUInt8();
  basePoint_ = filer.readPoint3d();
  normal_ = kvdbDwgReadNormal(filer);
  flags_ = uint16_t(filer.readInt16());
  lineCount_ = filer.readUInt8();
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  vertices_.clear();
  for (int32_t i = 0; i < count; ++i) {
    kvrxReserveReadAhead(vertices_, i, count, kReadBatch);
    KvDbMlineVertex vertex;
    vertex.position = filer.readPoint3d();
    vertex.direction = filer.readVector3d();
    vertex.miter = filer.readVector3d();
    vertex.lines.resize(lineCount_);
    for (KvDbMlineLine& line : vertex.lines) {
      readParameters(filer, line.segmentParameters);
      readParameters(filer, line.areaFillParameters);
    }
    vertices_.push_back(std::move(vertex));
  }
  filer.readSoftPointerRef(style_);
  if (style_.isNull()) {
    if (KvDbAuditInfo* audit = filer.filerKind() == KvDb::kFileFiler ? filer.auditInfo() : nullptr) {
      audit->printErrorText(KvString(u"AcDbMline ") + id_.handleText(),
                            kvdbDatabaseMessageText(database_, kMsgStyleId, u"(0)"),
                            kvdbDatabaseMessageText(database_, kMsgInvalid),
                            KvString(u"Standard"));
      audit->addErrorsFound(1);
      audit->addErrorsFixed(1);
    }
    applyDefaultStyle();
  }
  justificationOffset_ = kNotComputed;
}

void KvDbMline::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  mlineImpl()->writeDwgData(filer);
}

void KvDbMline::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  mlineImpl()->readDwgData(filer);
}

void KvDbMline::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  if (filer.dwgVersion() <= KvDb::kDwgAC1009) return;
  const KvDbMlineImpl* impl = mlineImpl();
  KvDbObjectPtr object;
  if (impl->style_.isNull() || impl->style_.openCore(object, KvDb::openForReading) != eOk)
    kvThrowError(eInvalidMlineStyle);
  const KvSmartPtr<KvDbMlineStyle> style = KvDbMlineStyle::query(object.get());
  if (!style) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbMlineStyle::staticClass());
  KvDbEntity::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kSubclass));
  filer.writeTagString(2, style->fetchName());
  filer.writeObjectId(340, impl->style_);
  filer.writeDouble(40, impl->scale_);
  filer.writeInt16(70, impl->justification_);
  filer.writeInt16(71, int16_t(flagsToWrite(*impl)));
  filer.writeInt16(72, int16_t(impl->vertices_.size()));
  filer.writeInt16(73, impl->lineCount_);
  filer.writePoint3d(10, impl->basePoint_, kPointPrecision);
  filer.writeVector3dIfNotDefault(210, impl->normal_, KvGeVector3d());
  for (const KvDbMlineVertex& vertex : impl->vertices_) {
    filer.writePoint3d(11, vertex.position, kPointPrecision);
    filer.writeVector3d(12, vertex.direction, kPointPrecision);
    filer.writeVector3d(13, vertex.miter, kPointPrecision);
    for (const KvDbMlineLine& line : vertex.lines) {
      filer.writeInt16(74, int16_t(line.segmentParameters.size()));
      for (double value : line.segmentParameters)
        filer.writeDouble(41, value, kPointPrecision);
      filer.writeInt16(75, int16_t(line.areaFillParameters.size()));
      for (double value : line.areaFillParameters)
        filer.writeDouble(42, value);
    }
  }
}

KvResult KvDbMline::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclass))) return eOk;
  KvDbMlineImpl* impl = mlineImpl();
  impl->vertices_.clear();
  KvDbMlineVertex* vertex = nullptr;
  KvDbMlineLine* line = nullptr;
  bool styleRead = false;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 10:
        filer.readPoint3d(impl->basePoint_);
        break;
      case 11:
        impl->vertices_.emplace_back();
        vertex = &impl->vertices_.back();
        line = nullptr;
        filer.readPoint3d(vertex->position);
        vertex->lines.reserve(impl->lineCount_);
        break;
      case 12:
        if (vertex) filer.readVector3d(vertex->direction);
        break;
      case 13:
        if (vertex) filer.readVector3d(vertex->miter);
        break;
      case 40:
        impl->scale_ = filer.readDouble();
        break;
      case 70:
        impl->justification_ = uint8_t(filer.readInt16());
        break;
      case 71:
        impl->flags_ = uint16_t(filer.readInt16());
        break;
      case 72:
        // The count only announces the vertices; the 11 groups bring them. It does not cut the
        // vertices already read, which a misplaced count would lose.
        filer.readInt16();
        break;
      case 73:
        impl->lineCount_ = uint8_t(filer.readInt16());
        break;
      case 74:
        if (!vertex) break;
        vertex->lines.emplace_back();
        line = &vertex->lines.back();
        readDxfParameters(filer, line->segmentParameters);
        break;
      case 75:
        if (line) readDxfParameters(filer, line->areaFillParameters);
        break;
      case 210: {
        KvGeVector3d normal;
        filer.readVector3d(normal);
        impl->normal_ = kvdbValidateNormal(normal, filer.auditInfo(), impl->id_);
        break;
      }
      case 340:
        filer.readObjectId(impl->style_);
        styleRead = true;
        break;
      default:
        break;
    }
  }
  if (!styleRead || impl->style_.isNull()) {
    auto resolver = std::make_unique<MlStyleDxfLoadResolver>(impl->id_);
    if (KvDbFilerController* controller = filer.controller())
      controller->addDxfLoadResolver(std::move(resolver));
    else
      resolver->resolve(impl->database_);
    if (KvDbAuditInfo* audit = filer.auditInfo()) {
      audit->printError(this, kvdbMessageText(this, kMsgStyleId, u"(0)"),
                        kvdbMessageText(this, kMsgInvalid), KvString(u"Standard"));
      audit->addErrorsFound(1);
      audit->addErrorsFixed(1);
    }
  }
  impl->justificationOffset_ = KvDbMlineImpl::kNotComputed;
  return eOk;
}

void KvDbMlineImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbEntityImpl::audit(self, info);
  if (self->isMarkedErased()) return;
  const bool fixing = info.isFixing();
  int32_t errors = 0;
  if (justification_ > KvDbMline::kBottom) {
    ++errors;
    info.printError(self, kvdbMessageText(self, kMsgJustification, int(justification_)),
                    kvdbMessageText(self, kMsgNotRange, 0, 2), kvdbMessageText(self, kMsgSetTo, 0));
    if (fixing) {
      self->requireOpenForWrite();
      justification_ = KvDbMline::kTop;
    }
  }
  KvSmartPtr<KvDbMlineStyle> style = openStyle();
  if (!style) {
    ++errors;
    info.printError(self, kvdbMessageText(self, kMsgStyleId, style_.handleText().c_str()),
                    kvdbMessageText(self, kMsgInvalid), KvString(u"Standard"));
    if (fixing) {
      self->requireOpenForWrite();
      applyDefaultStyle();
      style = openStyle();
    }
  }
  if (style && style->elementCount() != lineCount_) {
    ++errors;
    info.printError(self, kvdbMessageText(self, kMsgElementCount, int(lineCount_)),
                    kvdbMessageText(self, kMsgInvalid),
                    kvdbMessageText(self, kMsgSetTo, int(style->elementCount())));
    if (fixing) {
      self->requireOpenForWrite();
      lineCount_ = uint8_t(style->elementCount());
      justificationOffset_ = kNotComputed;
      recompute();
    }
  }
  info.addErrorsFound(errors);
  if (fixing) info.addErrorsFixed(errors);
}
