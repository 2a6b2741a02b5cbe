#include "KvModelerGeometryNRImpl.h"

#include <new>

#include "AcisFile.h"
#include "KvAuditInfo.h"
#include "KvBrBrep.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"

namespace {

// A document the checker rejected, told to the audit reporter: the record it holds gets the
// texts of the failure and the description of the first problem found.
void reportToAuditor(KvAuditInfo* reporter, const ACIS::ABAuditInfo& sink, bool reading) {
  if (!reporter) return;
  KvAuditLastInfo info = reporter->lastInfo();
  info.name = KvString(reading ? u"Modeling Operation Error: cannot restore from acis file"
                               : u"Modeling Operation Error: cannot save acis file");
  std::string description;
  if (!sink.messages.empty()) {
    // The checker's messages read "<record>: <description>"; the record is not the description.
    const std::string& first = sink.messages.front();
    const size_t colon = first.find(": ");
    description = colon == std::string::npos ? first : first.substr(colon + 2);
  }
  info.value = KvString(description.c_str(), kvCodePageUtf8);
  info.validation = KvString(u"Invalid");
  info.defaultValue = KvString(u"Remove");
  reporter->setLastInfo(info);
}

KvRxObjectPtr newDrawingModeler() { return KvRxObjectImpl<KvModelerGeometryImpl>::createObject(); }

}  // namespace

// KvModelerGeometryNRImpl is abstract and has no runtime class, so the interface's class is the
// parent.
KV_RX_DEFINE_MEMBERS(KvModelerGeometryImpl, KvModelerGeometry, newDrawingModeler)

KvModelerGeometryNRImpl::KvModelerGeometryNRImpl() = default;
KvModelerGeometryNRImpl::~KvModelerGeometryNRImpl() = default;

KvResult KvModelerGeometryNRImpl::readAcis(const uint8_t* data, size_t size, int32_t* word,
                                           int32_t option) {
  lastFailure_.clear();
  // Even a question for the word drops it: whoever asks may be about to change the data.
  invalidateDrawCache();
  if (!data) {
    if (!word) return eOk;
    if (!document_) return eGeneralModelingFailure;
    *word = (document_->readBinary ? KvModelerGeometry::kSabBinary : KvModelerGeometry::kSatText) |
            document_->version;
    return eOk;
  }
  int32_t readWord = 0;
  if (!word) word = &readWord;
  size_t taken = 0;
  std::unique_ptr<ACIS::File> next = newDocument();
  if (!next) return eOutOfMemory;
  ACIS::ABAuditInfo sink;
  sink.strict = strictRead_;
  if (historySource_) {
    // The pointers, not the records: they stay the source's.
    for (int32_t i = 0; i < historySource_->recordCount(); ++i)
      next->referenceRecords.push_back(historySource_->recordAt(i));
  }
  try {
    if (!next->readFromBytes(data, size, word, uint8_t(option), &sink, false, &taken)) {
      lastFailure_ = "the data could not be read";
      return eInvalidInput;
    }
  } catch (const ACIS::ABException& e) {
    lastFailure_ = sink.messages.empty() ? e.message() : sink.messages.front();
    if (e.code() != 11) return eGeneralModelingFailure;
    reportToAuditor(auditReporter_, sink, true);
    return eCannotRestoreFromAcisFile;
  } catch (...) {
    return eGeneralModelingFailure;
  }
  next->referenceRecords.clear();
  document_ = std::move(next);
  readBytes_.assign(data, data + size);
  readWord_ = *word;
  readOption_ = uint8_t(option);
  bytesTaken_ = taken;
  return eOk;
}

KvResult KvModelerGeometryNRImpl::writeAcis(std::vector<uint8_t>& out, int32_t word,
                                            int32_t option) const {
  lastFailure_.clear();
  if (!document_) return eOk;
  // Only the binary bit asks for SAB; any other word asks for text.
  const bool binary = (word & kSabBinary) != 0;
  const int32_t version = word & kVersionMask;
  // The bytes read answer only a write with the option they were read with: the option decides
  // whether some records carry an extra integer.
  if (!readBytes_.empty() && (uint32_t(word) & ACIS::kWordNumbers) == 0 &&
      uint8_t(option) == readOption_ &&
      binary == ((readWord_ & kSabBinary) != 0) &&
      (version == 0 || version == (readWord_ & kVersionMask))) {
    out.insert(out.end(), readBytes_.begin(), readBytes_.end());
    return eOk;
  }
  std::string bytes;
  ACIS::ABAuditInfo sink;
  try {
    document_->writeToBytes(bytes, word, uint8_t(option), &sink);
  } catch (const ACIS::ABException& e) {
    lastFailure_ = e.message();
    if (e.code() != 11) return eGeneralModelingFailure;
    reportToAuditor(auditReporter_, sink, false);
    return eCannotRestoreFromAcisFile;
  } catch (...) {
    return eGeneralModelingFailure;
  }
  out.insert(out.end(), bytes.begin(), bytes.end());
  return eOk;
}

int32_t KvModelerGeometryNRImpl::hasMaterials() const {
  if (!document_) return 2;
  return document_->hasMaterials() ? 1 : 0;
}

KvResult KvModelerGeometryNRImpl::clear() {
  invalidateDrawCache();
  document_.reset();
  readBytes_.clear();
  readWord_ = 0;
  return eOk;
}

int32_t KvModelerGeometryNRImpl::getBodyKind() const {
  return document_ ? document_->bodyKind() : 0;
}

bool KvModelerGeometryNRImpl::getUnitsScale(double& scale) const {
  if (!document_) return false;
  scale = document_->header.unitsScale;
  return true;
}

KvResult KvModelerGeometryImpl::rebuildWithHistoryOf(const KvModelerGeometry* other) {
  const auto* source = dynamic_cast<const KvModelerGeometryImpl*>(other);
  if (!source) return eInvalidInput;
  if (!source->document()) return eOk;
  // The other's records are offered to the re-read of this document's own data; the source is
  // let go on every path.
  setHistorySource(source->document());
  struct Release {
    KvModelerGeometryNRImpl& self;
    ~Release() { self.setHistorySource(nullptr); }
  } release{*this};
  int32_t word = 0;
  KvResult result = readAcis(nullptr, 0, &word, 0);
  if (result != eOk) return result;
  std::vector<uint8_t> bytes;
  result = writeAcis(bytes, word, 0);
  if (result != eOk) return result;
  return readAcis(bytes.data(), bytes.size(), nullptr, 0);
}

KvResult KvModelerGeometryNRImpl::updateSolidHistory(std::vector<int32_t> ids, int32_t mode) {
  if (!document_) return eInvalidInput;
  try {
    return document_->updateSolidHistory(ids, mode);
  } catch (...) {
    return eInvalidFiler;
  }
}

bool KvModelerGeometryNRImpl::setUnitsScale(double scale) {
  if (!document_ || !(scale > 0 || scale == -1.0)) return false;
  if (document_->header.unitsScale == scale) return true;
  document_->header.unitsScale = scale;
  // The bytes read no longer say what the document holds.
  readBytes_.clear();
  return true;
}

bool KvModelerGeometryNRImpl::transform(const KvGeMatrix3d& matrix) {
  if (!document_) return false;
  ACIS::TransformData placement;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r)
      placement.axes[c][r] = matrix.entry[r][c];
  try {
    if (!document_->transformFirstBody(placement)) return false;
  } catch (...) {
    return false;
  }
  readBytes_.clear();
  return true;
}

KvResult KvModelerGeometryNRImpl::setDoubleSided(bool doubleSided) {
  if (!document_) return eGeneralModelingFailure;
  document_->setDoubleSided(doubleSided);
  readBytes_.clear();
  return eOk;
}

const ACIS::ENTITY* KvModelerGeometryNRImpl::firstBody() const {
  return document_ ? document_->firstBody() : nullptr;
}

bool KvModelerGeometryNRImpl::isEqualTo(const KvRxObject* other) const {
  if (other == this) return true;
  const auto* acis = dynamic_cast<const KvModelerGeometryNRImpl*>(other);
  if (!acis || !document_ || !acis->document_) return false;
  try {
    return document_->isSameAs(*acis->document_);
  } catch (...) {
    return false;
  }
}

bool KvModelerGeometryNRImpl::attachBrep(KvBrBrep& brep) const {
  brep.setImplementation(document_ ? document_->brepFile() : nullptr);
  return true;
}

std::unique_ptr<ACIS::File> KvModelerGeometryNRImpl::newDocument() const {
  return std::unique_ptr<ACIS::File>(new (std::nothrow) ACIS::File);
}

void KvModelerGeometryNRImpl::setDocument(std::unique_ptr<ACIS::File> document) {
  if (document_) invalidateDrawCache();
  resetDocument(std::move(document));
}

KvResult KvModelerGeometryNRImpl::setAcisDocument(ACIS::File* document) {
  setDocument(std::unique_ptr<ACIS::File>(document));
  return eOk;
}

void KvModelerGeometryNRImpl::resetDocument(std::unique_ptr<ACIS::File> document) {
  document_ = std::move(document);
  readBytes_.clear();
  readWord_ = 0;
  bytesTaken_ = 0;
}

void KvModelerGeometryNRImpl::replaceByPrimitive(const std::function<void(ACIS::File&)>& build) {
  invalidateDrawCache();
  resetDocument(nullptr);
  std::unique_ptr<ACIS::File> next = newDocument();
  if (!next) return;
  // The builders already keep whatever the document's exceptions leave; only running out of
  // memory comes through, and that reaches the caller rather than pass as an empty primitive.
  build(*next);
  resetDocument(std::move(next));
}

void KvModelerGeometryNRImpl::makeBox(double x, double y, double z) {
  replaceByPrimitive([&](ACIS::File& file) { file.buildBox(x, y, z); });
}

void KvModelerGeometryNRImpl::makeFrustum(double height, double xRadius, double yRadius,
                                          double topXRadius) {
  replaceByPrimitive(
      [&](ACIS::File& file) { file.buildFrustum(height, xRadius, yRadius, topXRadius); });
}

void KvModelerGeometryNRImpl::makeSphere(double radius) {
  replaceByPrimitive([&](ACIS::File& file) { file.buildSphere(radius); });
}

void KvModelerGeometryNRImpl::makeTorus(double majorRadius, double minorRadius) {
  replaceByPrimitive([&](ACIS::File& file) { file.buildTorus(majorRadius, minorRadius); });
}

void KvModelerGeometryNRImpl::makeWedge(double x, double y, double z) {
  replaceByPrimitive([&](ACIS::File& file) { file.buildWedge(x, y, z); });
}

KvResult KvModelerGeometryNRImpl::makePyramid(double height, int32_t sides, double radius,
                                              double topRadius) {
  invalidateDrawCache();
  resetDocument(nullptr);
  std::unique_ptr<ACIS::File> next = newDocument();
  if (!next) return eGeneralModelingFailure;
  const KvResult result = next->buildPyramid(height, sides, radius, topRadius);
  resetDocument(std::move(next));
  return result;
}

KvResult KvModelerGeometryNRImpl::takeDocumentOf(KvModelerGeometryNRImpl* source) {
  if (!source || !source->document_) return eInvalidInput;
  std::unique_ptr<ACIS::File> taken = std::move(source->document_);
  source->invalidateDrawCache();
  source->resetDocument(nullptr);
  setDocument(std::move(taken));
  return eOk;
}

KvResult KvModelerGeometryNRImpl::setMaterialMap(const KvModelerMaterialMap* map) {
  if (!map)
    materialMap_ = KvModelerMaterialMap();
  else if (map != &materialMap_)
    materialMap_ = *map;
  return eOk;
}

KvResult KvModelerGeometryNRImpl::invalidateDrawCache() {
  if (isRendererCacheEnabled()) {
    disableRendererCache(true);
    enableRendererCache();
  }
  return eOk;
}

KvResult KvModelerGeometryNRImpl::adoptBuiltBody(KvModelerGeometryPtr) {
  return eNotImplementedYet;
}

KvResult KvModelerGeometryImpl::adoptBuiltBody(KvModelerGeometryPtr built) {
  auto* source = dynamic_cast<KvModelerGeometryImpl*>(built.get());
  if (!source) return eBadObjType;
  return takeDocumentOf(source);
}

bool KvModelerGeometryNRImpl::drawSilhouettes(KvGiViewportDraw*) { return false; }

