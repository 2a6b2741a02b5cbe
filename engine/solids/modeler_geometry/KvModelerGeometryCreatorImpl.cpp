// The creator's reading, writing and region building over several bodies.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "AcisStreams.h"
#include "KvAuditInfo.h"
#include "KvCmColor.h"
#include "KvDb3dSolid.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbModelerGeometry.h"
#include "KvDbSurface.h"
#include "KvError.h"
#include "KvGeTolerance.h"
#include "KvMemoryStream.h"
#include "KvModelerGeometryColors.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvRaise.h"
#include "KvStreamBuf.h"
#include "ModelerGeometryUtilsVZ.h"

namespace {

// The stream's bytes from its position to its end; the stream is left where it was.
std::vector<uint8_t> remainingBytes(KvStreamBuf& stream) {
  const uint64_t start = stream.position();
  const uint64_t end = stream.size();
  std::vector<uint8_t> bytes;
  if (end <= start) return bytes;
  bytes.resize(size_t(end - start));
  // readBytes takes 32-bit counts.
  constexpr size_t kChunk = size_t(1) << 30;
  for (size_t at = 0; at < bytes.size(); at += kChunk)
    stream.readBytes(bytes.data() + at, uint32_t(std::min(kChunk, bytes.size() - at)));
  stream.moveTo(int64_t(start), KvStreamBuf::kBegin);
  return bytes;
}

// A new modeller of the creator's kind as the ACIS implementation, or the class error.
KvModelerGeometryNRImpl* asAcisModeler(const KvModelerGeometryPtr& made) {
  auto* modeler = dynamic_cast<KvModelerGeometryNRImpl*>(made.get());
  if (!modeler)
    kvrxThrowNotThatKindOfClass(made ? made->dynamicClass() : nullptr,
                                KvModelerGeometryImpl::staticClass());
  return modeler;
}

// The checker's rejection, told to the audit's current message.
void reportUnrestorable(KvAuditInfo* audit, const ACIS::ABAuditInfo& sink) {
  if (!audit) return;
  KvAuditLastInfo info = audit->lastInfo();
  info.name = KvString(u"Modeling Operation Error: cannot restore from acis file");
  const std::string detail = sink.messages.empty() ? std::string() : sink.messages.front();
  info.value = KvString(detail.c_str(), kvCodePageUtf8);
  info.validation = KvString(u"Invalid");
  info.defaultValue = KvString(u"Remove");
  audit->setLastInfo(info);
}

std::unique_ptr<ACIS::File> readBack(const std::string& bytes, bool documentFlag) {
  std::unique_ptr<ACIS::File> document(new (std::nothrow) ACIS::File);
  if (!document) kvThrowError(eOutOfMemory);
  if (!document->readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                               nullptr, documentFlag ? 1 : 0, nullptr, false))
    return nullptr;
  return document;
}

// The merged documents written to the stream at the version (0: the merged one's own, as text).
KvResult writeMerged(const std::vector<std::unique_ptr<ACIS::File>>& documents, KvStreamBuf& stream,
                     int32_t version, bool documentFlag, const KvDbDatabase* database) {
  std::unique_ptr<ACIS::File> merged(new (std::nothrow) ACIS::File);
  if (!merged) return eExtendedError;
  std::vector<ACIS::File*> sources;
  for (const auto& document : documents)
    if (document) sources.push_back(document.get());
  if (!merged->mergeFiles(sources)) return eExtendedError;
  if (database) merged->header.unitsScale = database->fetchMEASUREMENT() == 1 ? 1.0 : 25.4;
  std::string out;
  merged->writeToBytes(out, version, documentFlag ? 1 : 0, nullptr);
  if (!out.empty()) stream.writeBytes(out.data(), uint32_t(out.size()));
  return eOk;
}

bool isOfType(const KvDbEntity* entity, uint16_t type) {
  const KvRxClass* c = kvdbBuiltinClass(type);
  return c && entity->isKindOf(c);
}

}  // namespace

KvResult KvModelerGeometryCreatorImpl::readAcisBodies(std::vector<KvModelerGeometryPtr>& geometries,
                                                      KvStreamBuf* stream, KvAuditInfo* audit,
                                                      bool readerFlag, bool auditFlag,
                                                      int32_t colourMode) {
  ACIS::ABAuditInfo sink;
  sink.strict = auditFlag;
  const uint8_t option = readerFlag ? 1 : 0;
  try {
    const uint64_t start = stream ? stream->position() : 0;
    const std::vector<uint8_t> bytes = stream ? remainingBytes(*stream) : std::vector<uint8_t>();
    const size_t before = geometries.size();
    size_t at = 0;
    // Every document read takes at least one byte, so the loop ends within the bytes.
    do {
      std::vector<std::unique_ptr<ACIS::File>> documents;
      size_t taken = 0;
      if (!ACIS::readDocumentsPerBody(bytes.data() + at, bytes.size() - at, option, &sink,
                                      documents, &taken) ||
          taken == 0)
        break;
      at += taken;
      for (auto& document : documents) {
        if (colourMode != kNoColourPass)
          kvmdUpgradeColorAttributes(document.get(), colourMode == kColourPassFlagged);
        KvModelerGeometryPtr made = createGeometry();
        KvModelerGeometryNRImpl* modeler = asAcisModeler(made);
        modeler->setDocument(std::move(document));
        geometries.push_back(made);
      }
    } while (at < bytes.size());
    if (stream) stream->moveTo(int64_t(start + at), KvStreamBuf::kBegin);
    if (geometries.size() > before) return eOk;
    // Nothing was read into the array: the caller must not take what it held for the stream's.
    if (before > 0) return eCannotRestoreFromAcisFile;

    std::unique_ptr<ACIS::File> document(new (std::nothrow) ACIS::File);
    if (!document) return eOutOfMemory;
    size_t taken = 0;
    // Nothing readable at all is a failure, where eOk would report it as a success.
    if (!document->readFromBytes(bytes.data(), bytes.size(), nullptr, option, &sink, true, &taken))
      return eCannotRestoreFromAcisFile;
    if (stream) stream->moveTo(int64_t(start + taken), KvStreamBuf::kBegin);
    KvModelerGeometryPtr made = createGeometry();
    KvModelerGeometryNRImpl* modeler = asAcisModeler(made);
    modeler->setAuditReporter(audit);
    modeler->setStrictRead(auditFlag);
    modeler->setDocument(std::move(document));
    geometries.push_back(made);
    return eInvalidInput;
  } catch (const ACIS::ABException& e) {
    if (e.code() != 11) return eGeneralModelingFailure;
    reportUnrestorable(audit, sink);
    throw KvError(eCannotRestoreFromAcisFile);
  } catch (...) {
    return eGeneralModelingFailure;
  }
}

KvResult KvModelerGeometryCreatorImpl::writeEntitiesAcis(const KvArray<KvDbEntity*>& entities,
                                                         KvStreamBuf* stream, int32_t version,
                                                         bool documentFlag) {
  if (!stream) return eInvalidInput;
  try {
    const KvSmartPtr<KvMemoryStream> memory = KvMemoryStream::createNew(2048);
    if (!memory) return eOutOfMemory;
    std::vector<std::unique_ptr<ACIS::File>> documents;
    documents.reserve(size_t(entities.length()));
    const KvDbDatabase* database = nullptr;
    for (KvDbEntity* entity : entities) {
      if (!entity) continue;
      memory->toStart();
      memory->truncateHere();
      if (!database && !entity->id().isNull()) database = entity->owningDatabase();
      KvResult written = eNotApplicable;
      if (isOfType(entity, KvDbBuiltinType::k3dSolid))
        written = KvDb3dSolid::cast(entity)->writeAcisData(memory.get(), 0);
      else if (isOfType(entity, KvDbBuiltinType::kBody) ||
               isOfType(entity, KvDbBuiltinType::kRegion) ||
               entity->isKindOf(KvDbSurface::staticClass()))
        written = kvdbWriteAcisData(*entity, memory.get(), 0);
      if (written != eOk) continue;
      std::string bytes(size_t(memory->size()), '\0');
      memory->toStart();
      if (!bytes.empty()) memory->readBytes(bytes.data(), uint32_t(bytes.size()));
      std::unique_ptr<ACIS::File> document = readBack(bytes, documentFlag);
      if (!document) return eExtendedError;
      kvmdApplyColor(document.get(), entity->colorValue(), true);
      kvmdApplyLayerColors(document.get(), KvSmartPtr<KvDbEntity>(entity));
      documents.push_back(std::move(document));
    }
    return writeMerged(documents, *stream, version, documentFlag, database);
  } catch (...) {
    return eGeneralModelingFailure;
  }
}

KvResult KvModelerGeometryCreatorImpl::writeGeometriesAcis(
    const std::vector<KvModelerGeometryPtr>& geometries, KvStreamBuf* stream, int32_t version,
    bool documentFlag) {
  if (!stream) return eInvalidInput;
  try {
    std::vector<std::unique_ptr<ACIS::File>> documents(geometries.size());
    for (size_t i = 0; i < geometries.size(); ++i) {
      if (!geometries[i]) continue;
      std::vector<uint8_t> out;
      const KvResult written = geometries[i]->writeAcis(out, 0, documentFlag ? 1 : 0);
      if (written != eOk) return written;
      documents[i] = readBack(std::string(out.begin(), out.end()), documentFlag);
      if (!documents[i]) return eExtendedError;
    }
    return writeMerged(documents, *stream, version, documentFlag, nullptr);
  } catch (...) {
    return eGeneralModelingFailure;
  }
}

KvResult KvModelerGeometryCreatorImpl::createRegionsFromCurves(
    const KvArray<KvDbEntity*>& curves, std::vector<KvModelerGeometryPtr>& out) {
  try {
    ModelerGeometryUtilsVZ::LoopStore loops;
    KvGeTolerance tolerance;
    tolerance.equalVector = 1e-10;
    tolerance.equalPoint = 1e-6;
    if (loops.addLoops(curves, tolerance) != eOk || loops.empty()) return eInvalidInput;
    for (const ModelerGeometryUtilsVZ::CurveStore& loop : loops) {
      std::unique_ptr<ACIS::File> document(new (std::nothrow) ACIS::File);
      if (!document) return eOutOfMemory;
      std::vector<const KvGeCurve3d*> chain;
      for (const KvGeCurve3d* curve : loop.curves)
        chain.push_back(curve);
      // Verified against the plane again (a check left off elsewhere): addLoops has held every
      // curve to its loop's plane already, so the flag changes no region made here.
      if (!document->buildPlanarRegion(chain, true)) return eInvalidInput;
      KvModelerGeometryPtr made = createGeometry();
      if (!made) return eOutOfMemory;
      asAcisModeler(made)->setDocument(std::move(document));
      out.push_back(made);
    }
    return eOk;
  } catch (...) {
    return eGeneralModelingFailure;
  }
}
