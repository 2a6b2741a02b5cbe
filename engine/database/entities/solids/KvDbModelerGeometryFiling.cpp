// DWG and DXF filing of solid-model data and of what DWG records carry with it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DxfOutSatStream.h"
#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntity.h"
#include "KvDbFileType.h"
#include "KvDbHostAppServices.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDsRecordIndex.h"
#include "KvDbModelerGeometry.h"
#include "KvDummyModelerGeometry.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGeTolerance.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvMutexPool.h"
#include "KvRaise.h"
#include "KvRxClass.h"
#include "KvThreadRegistry.h"

namespace {

constexpr int16_t kSatFormat = 1;
constexpr int16_t kSabFormat = 2;
constexpr uint32_t kSatChunk = 4096;
constexpr size_t kDxfLine = 255;
const KvString kModelerSubclass(u"AcDbModelerGeometry");

bool isFile(const KvDbFiler& filer) { return filer.filerKind() == KvDb::kFileFiler; }

bool isSkipping(const KvDbFiler& filer) {
  const KvDb::FilerKind kind = filer.filerKind();
  return kind == KvDb::kIdTranslationFiler || kind == KvDb::kIdScanFiler ||
         kind == KvDb::kPurgeFiler;
}

[[noreturn]] void throwEmptyData() { kvThrowError(eEmptyAcisFile); }

// Whether modellers loaded from the file's data refuse what the consistency check finds fault
// with: only when the host asks for the audit of solid-model data, and only for files. Without,
// such data still convert between SAT and SAB, every record as it came.
bool auditsAcis(const KvDbFiler& filer) { return isFile(filer) && kvdbAuditsAcisData(filer.database()); }

// The format-and-version word for a block of a DWG or DXF file of the filer's version: the
// version of the file's table, but data are never raised above their own version, and files
// from the 2004 format on never receive data below 400. The data's own version counts for every
// target, not only from the 2007 format on: kept bytes cannot be raised without a modeller, so a
// higher version asked of them would leave the entity without its solid.
int32_t requestedVersion(KvDb::DwgVersion dwgVersion, const KvModelerGeometryPtr& m) {
  const int32_t target = kvdbAcisVersionForDwgVersion(dwgVersion);
  const int32_t word = m ? m->heldWord() : -1;
  const int32_t own = word & KvModelerGeometry::kVersionMask;
  if (word <= 0 || own <= 0) return target;
  const int32_t version = std::min(target, own);
  return target >= 20800 ? std::max(version, 400) : version;
}

int32_t requestedVersion(const KvDbFiler& filer, const KvModelerGeometryPtr& m) {
  return isFile(filer) ? requestedVersion(filer.dwgVersion(), m) : 0;
}

// The kept bytes when they have the requested format and version; otherwise the modeller
// converts them (SAB to SAT and back, to the requested version). Data it cannot take to that
// version go out in their own version, in the requested format or failing that their own: the
// reader learns the version from their header, and nothing of the solid is lost.
// When the data went out in another ACIS version than the one asked for (the modeller could not
// take them there), the two versions.
struct VersionKept {
  int32_t asked = 0;
  int32_t given = 0;
};

bool dataFor(const KvModelerGeometryPtr& slot, int32_t word, std::vector<uint8_t>& out,
             VersionKept* versionKept = nullptr) {
  out.clear();
  // Held here for the call: loading puts the real modeller into the slot in place of this one.
  const KvModelerGeometryPtr m = slot;
  if (!m) return false;
  const auto* kept = dynamic_cast<const KvDummyModelerGeometry*>(m.get());
  if (kept && kept->write(out, word) == eOk) return !out.empty();
  const int32_t own = m->heldWord();
  const int32_t format = word & ~KvModelerGeometry::kVersionMask;
  const int32_t ownFormat = own < 0 ? 0 : own & ~KvModelerGeometry::kVersionMask;
  const int32_t ownVersion = own < 0 ? 0 : own & KvModelerGeometry::kVersionMask;
  // The modeller is built once, and kept by the entity for later saves; data of the requested
  // format in their own version go out as they are, not rewritten.
  KvModelerGeometryPtr modeler = m;
  if (const auto* onDemand = dynamic_cast<const KvModelerGeometryOnDemand*>(m.get()))
    modeler = onDemand->loadModeler();
  else if (kept)
    modeler = nullptr;
  if (modeler) {
    std::vector<int32_t> attempts = {word};
    if (format != ownFormat) attempts.push_back(format | ownVersion);
    for (size_t i = 0; i < attempts.size(); ++i) {
      out.clear();
      // Option 1 is the entity's save option, which is true for every entity here.
      if (modeler->writeAcis(out, attempts[i], 1) != eOk || out.empty()) continue;
      if (i > 0 && versionKept) *versionKept = {word & KvModelerGeometry::kVersionMask, ownVersion};
      return true;
    }
  }
  out.clear();
  if (!kept || format != ownFormat || kept->write(out, format) != eOk || out.empty()) return false;
  if (versionKept && modeler) *versionKept = {word & KvModelerGeometry::kVersionMask, ownVersion};
  return true;
}

// The bytes of a data-storage record: SAB as the 2013 format asks, or, for SAT text that no
// modeller here can turn into SAB, the text itself; the record's header tells readers which.
bool storageDataFor(int32_t requested, const KvModelerGeometryPtr& m, std::vector<uint8_t>& out,
                    VersionKept* kept = nullptr) {
  if (!m) return false;
  const int32_t own = m->heldWord();
  if (dataFor(m, requested | KvModelerGeometry::kSabBinary, out, kept)) return true;
  if (!dataFor(m, own < 0 ? 0 : own & ~KvModelerGeometry::kVersionMask, out)) return false;
  // The data's own form and version: named when another version was asked for.
  const int32_t ownVersion = own < 0 ? 0 : own & KvModelerGeometry::kVersionMask;
  if (kept && ownVersion != requested) *kept = {requested, ownVersion};
  return true;
}

void writeSatBlocks(KvDbDwgFiler& filer, const std::vector<uint8_t>& text) {
  const bool encode = isFile(filer);
  std::vector<uint8_t> chunk;
  for (size_t at = 0; at < text.size(); at += kSatChunk) {
    const size_t n = std::min<size_t>(kSatChunk, text.size() - at);
    chunk.assign(text.begin() + ptrdiff_t(at), text.begin() + ptrdiff_t(at + n));
    if (encode)
      for (uint8_t& b : chunk)
        b = kvdbSatEncodeByte(b);
    filer.writeInt32(int32_t(n));
    filer.writeBytes(chunk.data(), uint32_t(n));
  }
  filer.writeInt32(0);
}

// Each chunk is read through readBytes, which raises before sizing past the record's end.
std::vector<uint8_t> readSatBlocks(KvDbDwgFiler& filer) {
  const bool decode = isFile(filer);
  std::vector<uint8_t> text;
  uint8_t chunk[kSatChunk];
  for (int32_t n = filer.readInt32(); n != 0; n = filer.readInt32()) {
    if (n < 0) kvThrowError(eDwgObjectImproperlyRead);
    for (int32_t left = n; left > 0;) {
      const uint32_t part = uint32_t(std::min<int32_t>(left, int32_t(kSatChunk)));
      filer.readBytes(chunk, part);
      if (decode)
        for (uint32_t i = 0; i < part; ++i)
          chunk[i] = kvdbSatDecodeByte(chunk[i]);
      text.insert(text.end(), chunk, chunk + part);
      left -= int32_t(part);
    }
  }
  return text;
}

// One solid-model block; true when data were written, false for the empty bit.
// No clone filer hands modeller objects over in place of bytes: every modeller class here answers
// a duplicate with null, so the data always travel as bytes. The bytes pass as whole buffers and
// the filer's own reads, not through a stream window on the filer: the modellers here take
// byte ranges.
bool writeAcisBlock(KvDbDwgFiler& filer, const KvModelerGeometryPtr& m,
                    VersionKept* kept = nullptr) {
  if (!m) {
    filer.writeBool(true);
    return false;
  }
  const bool sab = filer.dwgVersion() > KvDb::kDwgAC1015;
  const int32_t version = requestedVersion(filer, m);
  std::vector<uint8_t> bytes;
  int16_t format = sab ? kSabFormat : kSatFormat;
  bool written = false;
  // A modeller that raises while writing leaves the block empty: the caller then decides, as
  // for any entity without data, whether the file may take it.
  try {
    written =
        dataFor(m, version | (sab ? KvModelerGeometry::kSabBinary : KvModelerGeometry::kSatText),
                bytes, kept);
    if (!written && sab) {
      format = kSatFormat;
      written = dataFor(m, version | KvModelerGeometry::kSatText, bytes, kept);
    }
  } catch (const KvError&) {
    written = false;
    bytes.clear();
  }
  filer.writeBool(!written);
  if (!written) return false;
  filer.writeBool(format == kSatFormat);
  filer.writeInt16(format);
  if (format == kSatFormat) {
    writeSatBlocks(filer, bytes);
  } else {
    if (!isFile(filer)) filer.writeInt32(int32_t(bytes.size()));
    filer.writeBytes(bytes.data(), uint32_t(bytes.size()));
  }
  return true;
}

void readAcisBlock(KvDbDwgFiler& filer, KvModelerGeometryPtr& slot) {
  if (filer.readBool()) {
    slot = nullptr;
    return;
  }
  filer.readBool();
  const int16_t format = filer.readInt16();
  // Not yet the slot's: a record that fails to read leaves the slot as it was.
  KvSmartPtr<KvModelerGeometryOnDemand> kept =
      kvdbCreateOnDemandModeler(nullptr, nullptr, true, auditsAcis(filer));
  KvModelerGeometryOnDemand& m = *kept;
  KvModelerGeometryPtr loaded;
  if (format == kSatFormat) {
    const std::vector<uint8_t> text = readSatBlocks(filer);
    m.read(text.data(), text.size());
  } else if (format == kSabFormat && isFile(filer)) {
    // No size: the data run to their end marker.
    uint8_t header[15];
    filer.readBytes(header, 15);
    if (!KvDummyModelerGeometry::isSabHeader(header)) kvThrowError(eDwgObjectImproperlyRead);
    // Data without their end marker run into the record's other fields: the modeller then
    // tells where they end, and reading goes on from there.
    const int64_t afterHeader = filer.tell();
    loaded = m.readSabOrLoad(
        header, [&filer] { return filer.readUInt8(); },
        [&filer, afterHeader](size_t taken) {
          filer.seek(afterHeader, KvDb::kSeekFromStart);
          for (size_t i = 15; i < taken; ++i)
            filer.readUInt8();
        });
  } else if (format == kSabFormat) {
    const int32_t size = filer.readInt32();
    if (size < 0) kvThrowError(eDwgObjectImproperlyRead);
    // Only the program's own filers (copies, undo) hold SAB data with a size, written in one
    // piece; such filers check a read against the piece written, so it is read in one piece too.
    std::vector<uint8_t> bytes(size_t(size), 0);
    if (size > 0) filer.readBytes(bytes.data(), uint32_t(size));
    m.read(bytes.data(), bytes.size());
  } else {
    kvThrowError(eInvalidInput);
  }
  if (loaded) {
    slot = std::move(loaded);
    return;
  }
  m.ownerSlot = &slot;
  slot = std::move(kept);
}

// A long wire is thinned to about 255 points: every s-th point below the last, then the last.
std::vector<size_t> wirePointsWritten(size_t count) {
  std::vector<size_t> kept;
  if (count < 256) {
    for (size_t i = 0; i < count; ++i)
      kept.push_back(i);
    return kept;
  }
  const size_t step = (count + 1 + 254) / 255;
  for (size_t i = 0; i < count - 1; i += step)
    kept.push_back(i);
  kept.push_back(count - 1);
  return kept;
}

// With a transform the wire is written where the cache's transform puts it when drawn, so the
// file needs no transform of its own. A NURBS wire (kind 4) then carries the transform as its
// placement, after its own placement when it has one.
void writeWire(KvDbDwgFiler& filer, const KvDbModelerGeometryImpl::Wire& wire,
               const KvGeMatrix3d* transform = nullptr) {
  filer.writeUInt8(wire.kind);
  filer.writeInt32(wire.subentity);
  if (isFile(filer))
    filer.writeInt16(int16_t(wire.color));
  else
    filer.writeInt32(wire.color);
  filer.writeInt32(wire.curveIndex);
  const std::vector<size_t> kept = wirePointsWritten(wire.points.size());
  filer.writeInt32(int32_t(kept.size()));
  for (size_t i : kept)
    filer.writePoint3d(transform ? *transform * wire.points[i] : wire.points[i]);
  std::optional<KvDbModelerGeometryImpl::WirePlacement> placement = wire.placement;
  if (transform && (placement || wire.kind == 4)) {
    KvGeMatrix3d placed = *transform;
    if (placement) {
      KvGeMatrix3d own;
      own.makeFromOriginAndAxes(placement->origin, placement->xAxis, placement->yAxis,
                                placement->zAxis);
      // The curve is placed first and then moved with the points.
      placed = *transform * own;
    }
    placement = KvDbModelerGeometryImpl::WirePlacement();
    placed.getOriginAndAxes(placement->origin, placement->xAxis, placement->yAxis,
                            placement->zAxis);
  }
  filer.writeBool(placement.has_value());
  if (!placement) return;
  const KvDbModelerGeometryImpl::WirePlacement& p = *placement;
  filer.writeVector3d(p.xAxis);
  filer.writeVector3d(p.yAxis);
  filer.writeVector3d(p.zAxis);
  filer.writePoint3d(p.origin);
  filer.writeDouble(p.scale);
  for (bool flag : p.flags)
    filer.writeBool(flag);
}

// Every count is checked against the record's remaining data by the reads it sizes: points are
// appended one by one, so a damaged count fails on the first point past the end.
KvDbModelerGeometryImpl::Wire readWire(KvDbDwgFiler& filer) {
  KvDbModelerGeometryImpl::Wire wire;
  wire.kind = filer.readUInt8();
  const int32_t subentity = filer.readInt32();
  // A raw selection marker becomes the subentity index it names.
  wire.subentity = subentity > 0 ? -((subentity - 1) / 4) : subentity;
  if (isFile(filer))
    wire.color = std::min<int32_t>(filer.readInt16(), 256);
  else
    wire.color = filer.readInt32();
  wire.curveIndex = filer.readInt32();
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  for (int32_t i = 0; i < count; ++i)
    wire.points.push_back(filer.readPoint3d());
  if (filer.readBool()) {
    KvDbModelerGeometryImpl::WirePlacement p;
    p.xAxis = filer.readVector3d();
    p.yAxis = filer.readVector3d();
    p.zAxis = filer.readVector3d();
    p.origin = filer.readPoint3d();
    p.scale = filer.readDouble();
    for (bool& flag : p.flags)
      flag = filer.readBool();
    wire.placement = p;
  }
  return wire;
}

// An identity transform within the default tolerance is none.
void writeWires(KvDbDwgFiler& filer, const std::vector<KvDbModelerGeometryImpl::Wire>& wires,
                const KvGeMatrix3d& transform = KvGeMatrix3d()) {
  const bool moved = !transform.isEqualTo(KvGeMatrix3d(), kvgeDefaultTolerance.equalPoint);
  for (const auto& wire : wires)
    writeWire(filer, wire, moved ? &transform : nullptr);
}

std::vector<KvDbModelerGeometryImpl::Wire> readWires(KvDbDwgFiler& filer, int32_t count) {
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  std::vector<KvDbModelerGeometryImpl::Wire> wires;
  for (int32_t i = 0; i < count; ++i)
    wires.push_back(readWire(filer));
  return wires;
}

void writeSilhouette(KvDbDwgFiler& filer, const KvDbModelerGeometryImpl::Silhouette& s) {
  if (filer.dwgVersion() < KvDb::DwgVersion(28))
    filer.writeInt32(int32_t(s.viewKey));
  else
    filer.writeInt64(s.viewKey);
  filer.writePoint3d(s.first);
  filer.writePoint3d(s.second);
  filer.writeVector3d(s.up);
  filer.writeBool(s.perspective);
  filer.writeBool(s.wires.has_value());
  if (!s.wires) return;
  filer.writeInt32(int32_t(s.wires->size()));
  // The record's matrix is what its replay draws the wires with: it follows the entity's moves.
  writeWires(filer, *s.wires, s.matrix);
}

KvDbModelerGeometryImpl::Silhouette readSilhouette(KvDbDwgFiler& filer) {
  KvDbModelerGeometryImpl::Silhouette s;
  s.viewKey = filer.dwgVersion() < KvDb::DwgVersion(28) ? int64_t(filer.readInt32())
                                                         : filer.readInt64();
  s.first = filer.readPoint3d();
  s.second = filer.readPoint3d();
  s.up = filer.readVector3d();
  s.perspective = filer.readBool();
  if (filer.readBool()) s.wires = readWires(filer, filer.readInt32());
  return s;
}

// Whether the data stand in the record rather than in the data-storage section.
bool dataInline(const KvDbFiler& filer, const KvDbModelerGeometryImpl& impl) {
  return !isFile(filer) || filer.dwgVersion() < KvDb::DwgVersion(30) || impl.embeddedAsm_;
}

KvDbHandle handleOf(const KvDbEntity& self) { return self.id().handleValue(); }

KvDbDatabase* databaseOf(const KvDbFiler& filer, const KvDbEntity& self) {
  return self.owningDatabase() ? self.owningDatabase() : filer.database();
}

// Where a save to a file reports what it could not keep as asked; null for any other filer or
// without a host.
KvDbHostAppServices* fileReportHost(const KvDbFiler& filer, const KvDbEntity& self) {
  if (!isFile(filer)) return nullptr;
  KvDbDatabase* database = databaseOf(filer, self);
  return database ? database->hostServices() : nullptr;
}

// Data the entity holds that no form the file can take was made from are named, so that a save
// that goes on without them never loses them unseen.
void reportDataLeftOut(const KvDbFiler& filer, const KvDbEntity& self,
                       const KvModelerGeometryPtr& modeler, const char16_t* form) {
  KvDbHostAppServices* host = fileReportHost(filer, self);
  if (!host) return;
  if (!kvdbModelerHoldsData(modeler)) {
    host->reportWarningText(kvdbObjectDescription(&self) +
                            KvString(u": it has no solid-model data; it is written empty"));
    return;
  }
  host->reportWarningText(kvdbObjectDescription(&self) +
                          KvString(u": its solid-model data could not be converted to ") + form +
                          KvString(u" (the modeller refused them); the entity is written without them"));
}

// An entity read without data (none, or data that hold nothing) outside recovery: the host hears
// of it with the entity's handle, or by code and id without a controller. Undo filers replay
// what the entity had and never warn.
void warnReadWithoutData(const KvDbFiler& filer, const KvDbEntity& self,
                         const KvModelerGeometryPtr& modeler) {
  if (filer.filerKind() == KvDb::kUndoFiler || kvdbModelerHoldsData(modeler)) return;
  KvDbDatabase* database = databaseOf(filer, self);
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  if (!host) return;
  // The filer controllers here keep no message flag of their own: every one reports by text.
  if (filer.controller())
    host->reportWarningText(host->formatMessageText(eGeneralModelingFailure) + KvString(u"\n") +
                            self.id().handleText());
  else
    host->reportObjectWarning(eGeneralModelingFailure, self.id());
}

// Data the modeller could not take down to the version of the file go out in their own: the
// solid is kept whole, and named, since a reader of the older version may not take them.
void reportVersionKept(const KvDbFiler& filer, const KvDbEntity& self, const VersionKept& kept) {
  if (kept.given == 0 || kept.given == kept.asked) return;
  KvDbHostAppServices* host = fileReportHost(filer, self);
  if (!host) return;
  KvString text;
  text.setFormatted(u": its solid-model data could not be taken to ACIS %d (the modeller cannot "
                    u"write them at that version); they are kept as ACIS %d",
                    int(kept.asked), int(kept.given));
  host->reportWarningText(kvdbObjectDescription(&self) + text);
}

// Reads both layouts of long lines: a full group 1 continued by groups 3 (the common one), and
// groups 3 of 255 characters completed by a group 1.
// With leadingCountOnly only a first 70 before any line is the data's own; a later one belongs
// to the caller's next field.
std::vector<uint8_t> readDxfSatText(KvDbDxfFiler& filer, bool leadingCountOnly = false) {
  const bool decode = isFile(filer);
  std::vector<uint8_t> text;
  std::u16string pending;
  bool lineIsFull = false;  // the last line written was a full group, which a group 3 continues
  bool countSeen = false;
  auto put = [&](const std::u16string& value, bool newline) {
    for (char16_t c : value) {
      const uint8_t b = uint8_t(c);
      text.push_back(decode ? kvdbSatDecodeByte(b) : b);
    }
    if (newline) text.push_back('\n');
  };
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    if (code == 1 || code == 3) {
      KvString value;
      // Through readString for every filer, the ASCII one too: the writer escapes carets, so a
      // raw narrow read would misread this program's own files.
      filer.readString(value);
      const std::u16string piece(value.c_str(), size_t(value.length()));
      if (code == 3 && lineIsFull && pending.empty()) {
        text.pop_back();
        lineIsFull = piece.size() >= kDxfLine;
        put(piece, true);
        continue;
      }
      pending += piece;
      if (code == 1 || pending.size() < kDxfLine) {
        lineIsFull = code == 1 && pending.size() >= kDxfLine;
        put(pending, code == 1 || (!pending.empty() && pending.back() == u' '));
        pending.clear();
      }
    } else if (code == 70 && !(leadingCountOnly && (countSeen || !text.empty()))) {
      countSeen = true;
      filer.readInt16();
    } else {
      filer.pushBackItem();
      break;
    }
  }
  if (!pending.empty()) put(pending, true);
  return text;
}

}  // namespace

std::vector<size_t> kvdbWirePointsWritten(size_t count) { return wirePointsWritten(count); }

void kvdbWriteSatTextBlocks(KvDbDwgFiler& filer, const std::vector<uint8_t>& text) {
  writeSatBlocks(filer, text);
}

std::vector<uint8_t> kvdbReadSatTextBlocks(KvDbDwgFiler& filer) { return readSatBlocks(filer); }

void kvdbWriteDwgWire(KvDbDwgFiler& filer, const wrWire& wire, const KvGeMatrix3d* transform) {
  writeWire(filer, wire, transform);
}

wrWire kvdbReadDwgWire(KvDbDwgFiler& filer) { return readWire(filer); }

void kvdbWriteDwgSilhouette(KvDbDwgFiler& filer, const wrSilhouette& silhouette) {
  writeSilhouette(filer, silhouette);
}

wrSilhouette kvdbReadDwgSilhouette(KvDbDwgFiler& filer) { return readSilhouette(filer); }

KvModelerGeometryPtr kvdbCreateModelerFromDxfSat(KvDbDxfFiler& filer) {
  const std::vector<uint8_t> text = readDxfSatText(filer);
  return kvdbCreateModelerFromStream(text.data(), text.size(), true, nullptr, false);
}

KvResult kvdbBuildModelerMaterialMap(const void* defaultEntry, const KvDbEntity* entity,
                                     KvModelerMaterialMap& map) {
  if (!defaultEntry) return eNullPtr;
  KvDbObjectImpl* base = entity ? KvDbObjectImpl::of(entity) : nullptr;
  if (!base) return eNullEntityPointer;
  const auto* impl = dynamic_cast<const KvDbModelerGeometryImpl*>(base);
  if (!impl) return eInvalidInput;
  KvArray<uint64_t> handles;
  impl->collectMaterialReferences(handles);
  map.entries.clear();
  for (int32_t i = 0; i + 1 < handles.length(); i += 2)
    map.entries[handles[i]] = handles[i + 1];
  map.defaultEntry = defaultEntry;
  return eOk;
}

bool kvdbWriteDwgAcisBlock(KvDbDwgFiler& filer, const KvModelerGeometryPtr& modeler) {
  return writeAcisBlock(filer, modeler);
}

void kvdbReadDwgAcisBlock(KvDbDwgFiler& filer, KvModelerGeometryPtr& slot) {
  readAcisBlock(filer, slot);
}

bool kvdbWriteDxfSatData(KvDbDxfFiler& filer, const KvModelerGeometryPtr& modeler) {
  std::vector<uint8_t> text;
  const bool written =
      modeler &&
      dataFor(modeler, requestedVersion(filer, modeler) | KvModelerGeometry::kSatText, text);
  filer.writeInt16(70, 1);
  KvStaticRxObject<DxfOutSatStream> out;
  out.attachFiler(&filer);
  if (!text.empty()) out.writeBytes(text.data(), uint32_t(text.size()));
  return written;
}

const char kvdbEmptyBodySat[] =
    "400 1 1 0\n"
    "33 Kestrel Vector Guild ACIS Builder 12 ACIS 4.00 NT 24 Wed May 02 09:40:07 2007\n"
    "25.399999999999999 9.9999999999999995e-007 1e-010\n"
    "body $-1 $-1 $-1 $-1 #\n"
    "End-of-ACIS-data";

namespace {

KvResult writeDxfSat(KvDbDxfFiler& filer, const KvModelerGeometryPtr& modeler, bool acceptEmpty,
                     bool byBody, bool* substituted, VersionKept* kept) {
  if (substituted) *substituted = false;
  // The DXF filers raise what fails, so a write that returns went through.
  filer.writeInt16(70, 1);
  const KvResult result = eOk;
  if (!modeler) {
    if (acceptEmpty) return result;
    throwEmptyData();
  }
  std::vector<uint8_t> text;
  const bool written = dataFor(
      modeler, requestedVersion(filer, modeler) | KvModelerGeometry::kSatText, text, kept);
  // Data the modeller holds but cannot give as SAT text count as a failed write; a modeller
  // holding nothing writes nothing.
  const bool failed = !written && kvdbModelerHoldsData(modeler);
  bool empty = text.empty();
  if (byBody && !dynamic_cast<const KvDummyModelerGeometry*>(modeler.get()))
    empty = modeler->firstBody() == nullptr;
  if (!((written && !empty) || acceptEmpty)) throwEmptyData();
  KvStaticRxObject<DxfOutSatStream> out;
  out.attachFiler(&filer);
  if (failed) {
    out.writeBytes(kvdbEmptyBodySat, uint32_t(std::strlen(kvdbEmptyBodySat)));
    if (substituted) *substituted = true;
  } else {
    out.writeBytes(text.data(), uint32_t(text.size()));
  }
  return result;
}

}  // namespace

KvResult kvdbWriteDxfSatData(KvDbDxfFiler& filer, const KvModelerGeometryPtr& modeler,
                             bool acceptEmpty, bool byBody, bool* substituted) {
  return writeDxfSat(filer, modeler, acceptEmpty, byBody, substituted, nullptr);
}

void kvdbReadDxfSatText(KvDbDxfFiler& filer, std::vector<uint8_t>& out) {
  const std::vector<uint8_t> text = readDxfSatText(filer);
  out.insert(out.end(), text.begin(), text.end());
}

void kvdbReadDxfSatData(KvDbDxfFiler& filer, KvModelerGeometryPtr& slot) {
  const std::vector<uint8_t> text = readDxfSatText(filer, true);
  slot = nullptr;
  if (!text.empty()) kvdbKeepModelerData(slot, text.data(), text.size(), auditsAcis(filer));
}

bool kvdbAllowSavingEmptyAcis(const KvDbFiler& filer) { return kvdbAllowSavingEmptyAcis(nullptr, filer); }

bool kvdbAllowSavingEmptyAcis(const KvDbEntity* entity, const KvDbFiler& filer) {
  if (!isFile(filer)) return true;
  const KvDbDatabase* database = entity ? entity->owningDatabase() : filer.database();
  const KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  return host && host->fetchAllowSavingEmptyAcisObjects();
}

KvEmptyAcisError kvdbMakeEmptyAcisError(const KvDbEntity& entity) {
  const KvRxClass* c = entity.dynamicClass();
  return KvEmptyAcisError(entity.id(), c ? c->className() : KvString());
}

KvModelerGeometryPtr kvdbCreateModelerFromStream(const uint8_t* data, size_t size, bool saveOption,
                                                 KvAuditInfo* audit, bool auditSetting) {
  if (const KvSmartPtr<KvModelerGeometryCreator> creator = kvdbGetModelerGeometryCreator()) {
    std::vector<KvModelerGeometryPtr> made;
    creator->createFromStream(made, data, size, audit, saveOption, auditSetting, 0);
    if (made.size() >= 2) return nullptr;
    if (made.size() == 1) return made.front();
  }
  KvRxClass* placeholderClass = KvDummyModelerGeometry::staticClass();
  if (!placeholderClass) kvThrowError(eNotInitializedYet);
  const KvRxObjectPtr object = placeholderClass->newInstance();
  auto* placeholder = dynamic_cast<KvModelerGeometry*>(object.get());
  if (!placeholder)
    kvrxThrowNotThatKindOfClass(object ? object->dynamicClass() : nullptr, placeholderClass);
  KvModelerGeometryPtr result(placeholder);
  return result->readAcis(data, size, nullptr, saveOption) == eOk ? result : nullptr;
}

KvResult kvdbReadAcisFromDataStorage(KvDbDatabase* database, KvDbHandle handle,
                                     KvModelerGeometryPtr& slot, bool saveOption,
                                     KvAuditInfo* audit, bool auditSetting) {
  if (!database) return eOk;
  const std::optional<std::vector<uint8_t>> bytes =
      kvdsRecordIndexOf(database).take(KvDsRecordIndex::kSolidSchema, handle);
  if (!bytes) return eOk;
  try {
    if (slot) return slot->readAcis(bytes->data(), bytes->size(), nullptr, saveOption);
    slot = kvdbCreateModelerFromStream(bytes->data(), bytes->size(), saveOption, audit,
                                       auditSetting);
  } catch (const KvError& e) {
    if (e.resultCode() != eDwgObjectImproperlyRead) throw;
    // A record's size is known, so SAB data without their end marker (which no modeller here
    // could read) are kept whole as they came rather than failing the drawing's read.
    kvdbKeepModelerData(slot, bytes->data(), bytes->size(), auditSetting);
  }
  return eOk;
}

bool kvdbFindMaterialEntry(const std::vector<KvDbModelerGeometryImpl::MaterialEntry>& map,
                           uint32_t handleLow, uint32_t handleHigh, KvDbObjectId* id,
                           size_t* index) {
  for (size_t i = 0; i < map.size(); ++i) {
    if (map[i].handleLow != handleLow || map[i].handleHigh != handleHigh) continue;
    if (id) *id = map[i].material;
    if (index) *index = i;
    return true;
  }
  return false;
}

namespace {

// Faces are walked by index until the modeller answers anything but eOk or eKeyNotFound (a face
// without material); the bound keeps a modeller that never says it ran out from holding the save.
constexpr int32_t kMaterialWalkLimit = 1 << 24;

}  // namespace

void KvDbModelerGeometryImpl::pushMaterialsToModeler() const {
  const KvModelerGeometryPtr m = modeler();
  if (!m || materialMap_.empty()) return;
  for (int32_t i = 1; i <= kMaterialWalkLimit; ++i) {
    const KvDbSubentId face{1, i};
    uint64_t handle = 0;
    const KvResult result = m->getSubentityMaterial(face, handle);
    if (result == eKeyNotFound) continue;
    if (result != eOk) break;
    KvDbObjectId material;
    if (kvdbFindMaterialEntry(materialMap_, uint32_t(handle), uint32_t(handle >> 32), &material,
                              nullptr))
      m->setSubentityMaterial(face, material);
  }
}

void KvDbModelerGeometryImpl::refreshMaterialMap() const {
  const KvModelerGeometryPtr m = modeler();
  if (!m || !database_ || materialsResolved_) return;
  materialsResolved_ = true;
  if (materialMap_.empty() && m->hasMaterials() == 0) return;
  std::vector<KvDbSubentId> unresolved;
  for (int32_t i = 1; i <= kMaterialWalkLimit; ++i) {
    const KvDbSubentId face{1, i};
    uint64_t handle = 0;
    const KvResult result = m->getSubentityMaterial(face, handle);
    if (result == eKeyNotFound) continue;
    if (result != eOk) break;
    const uint32_t low = uint32_t(handle), high = uint32_t(handle >> 32);
    if (kvdbFindMaterialEntry(materialMap_, low, high, nullptr, nullptr)) continue;
    const KvDbObjectId id = database_->getObjectIdByHandle(KvDbHandle(handle));
    const KvSmartPtr<KvDbObject> object =
        id.canLoad() ? id.open(KvDb::openForReading) : KvSmartPtr<KvDbObject>();
    if (object && kvrxCastToNamedClass(object.get(), KvString(u"AcDbMaterial")))
      materialMap_.push_back({low, high, id});
    else
      unresolved.push_back(face);
  }
  if (!unresolved.empty()) m->removeMaterials(&unresolved);
}

int32_t kvdbAcisVersionForDwgVersion(KvDb::DwgVersion version) {
  const int32_t v = int32_t(version);
  if (v <= 21) return 106;
  if (v <= 23) return 400;
  if (v <= 25) return 20800;
  if (v <= 27) return 21200;
  if (v <= 30) return 21500;
  if (v == 31) return 21800;
  if (v == 33) return 22300;
  kvThrowError(eInvalidInput);
}

uint8_t kvdbSatDecodeByte(uint8_t byte) {
  if (byte >= 0x21 && byte <= 0x7F) return uint8_t(159 - byte);
  return byte == '\t' ? uint8_t(' ') : byte;
}

uint8_t kvdbSatEncodeByte(uint8_t byte) { return kvdbSatDecodeByte(byte); }

bool KvDbModelerGeometryImpl::savesSatText(int32_t format, KvDb::DwgVersion version) const {
  if (version <= KvDb::kDwgAC1009) return false;
  if (format == kFileTypeDwg) return version <= KvDb::kDwgAC1015;
  return version < KvDb::DwgVersion(30) || embeddedAsm_;
}

bool KvDbModelerGeometryImpl::hasSatTextFor(KvDb::DwgVersion version) const {
  std::vector<uint8_t> text;
  return modeler() &&
         dataFor(modeler_, requestedVersion(version, modeler_) | KvModelerGeometry::kSatText, text);
}

void KvDbModelerGeometryImpl::writeDwgModelerData(KvDbDwgFiler& filer,
                                                  const KvDbEntity& self) const {
  if (filer.dwgVersion() <= KvDb::kDwgAC1018) pushMaterialsToModeler();
  if (!isSkipping(filer)) {
    silhouettes_.prepareForSave(databaseOf(filer, self));
    bool withData = true;
    if (dataInline(filer, *this)) {
      VersionKept kept;
      withData = writeAcisBlock(filer, modeler(), &kept);
      reportVersionKept(filer, self, kept);
      if (!withData && !kvdbAllowSavingEmptyAcis(&self, filer)) throw kvdbMakeEmptyAcisError(self);
      if (!withData) reportDataLeftOut(filer, self, modeler_, u"the file's form");
    } else if (KvDbDatabase* database = databaseOf(filer, self)) {
      // The 2013 format keeps the data in the data-storage section, keyed by the handle.
      KvDsRecordIndex& index = kvdsRecordIndexOf(database);
      const KvDbHandle handle = handleOf(self);
      std::vector<uint8_t> bytes;
      VersionKept kept;
      const bool stored = storageDataFor(requestedVersion(filer, modeler()), modeler_, bytes, &kept);
      reportVersionKept(filer, self, kept);
      if (!stored) {
        if (!kvdbAllowSavingEmptyAcis(&self, filer)) throw kvdbMakeEmptyAcisError(self);
        reportDataLeftOut(filer, self, modeler_, u"SAB");
      } else if (!index.contains(KvDsRecordIndex::kSolidSchema, handle)) {
        index.add(KvDsRecordIndex::kSolidSchema, handle, std::move(bytes));
      }
    }
    const size_t wires = withData ? wires_.size() : 0;
    const size_t silhouettes = silhouettes_.markedForSavingCount();
    const bool wireData = hasWirePoint_ || wires > 0 || silhouettes > 0;
    filer.writeBool(wireData);
    if (wireData) {
      filer.writeBool(hasWirePoint_);
      if (hasWirePoint_) filer.writePoint3d(wirePoint_);
      filer.writeInt32(isolineCount_);
      filer.writeBool(wires > 0);
      if (wires > 0) {
        filer.writeInt32(int32_t(wires));
        writeWires(filer, wires_, wireTransform_);
      }
      filer.writeInt32(int32_t(silhouettes));
      for (const Silhouette& s : silhouettes_)
        if (s.markedForSaving) writeSilhouette(filer, s);
      writeAcisBlock(filer, wireCurveSource_);
    }
  }
  if (!isFile(filer)) refreshMaterialMap();
  if (filer.dwgVersion() > KvDb::kDwgAC1018) {
    filer.writeInt32(int32_t(materialMap_.size()));
    for (const MaterialEntry& e : materialMap_) {
      filer.writeInt32(int32_t(e.handleLow));
      filer.writeInt32(int32_t(e.handleHigh));
      filer.writeHardPointerRef(e.material);
    }
  }
  if (filer.dwgVersion() >= KvDb::DwgVersion(30)) {
    filer.writeBool(changeGuidSet_);
    filer.writeInt32(int32_t(changeGuid_.data1()));
    filer.writeInt16(int16_t(changeGuid_.data2()));
    filer.writeInt16(int16_t(changeGuid_.data3()));
    for (int i = 0; i < 8; ++i)
      filer.writeUInt8(changeGuid_.data4()[i]);
    // Always 0 in files; the member is not cleared here, the write being const, and nothing but
    // the reads looks at it.
    filer.writeInt32(0);
  }
}

bool KvDbModelerGeometryImpl::handDataToSave(KvDb::DwgVersion version) const {
  if (version < KvDb::DwgVersion(30) || embeddedAsm_ || !database_ || id_.isNull()) return false;
  std::vector<uint8_t> bytes;
  KvDsRecordIndex& index = kvdsRecordIndexOf(database_);
  const KvDbHandle handle = id_.handleValue();
  if (!storageDataFor(requestedVersion(version, modeler()), modeler_, bytes)) return false;
  // A record the file held under the same handle and nobody took (a second one, say) must not
  // stand in for the entity's own data.
  while (index.discard(KvDsRecordIndex::kSolidSchema, handle)) {
  }
  index.add(KvDsRecordIndex::kSolidSchema, handle, std::move(bytes));
  return true;
}

void KvDbModelerGeometryImpl::readDwgModelerData(KvDbDwgFiler& filer, KvDbEntity& self) {
  // No result: the data are not parsed here, even with "EnableAcisAudit" (which the converter
  // never sets), since each block goes into a fresh on-demand modeller, so no read can find them
  // unrestorable; the audit with fixing erases entities whose data no modeller can read.
  // A record that ends inside what follows the solid-model data keeps the data: only the caches,
  // the material map and the GUID are given up, and the host hears of it. A record cut inside the data themselves fails the read as any damage does.
  bool dataRead = isSkipping(filer);
  try {
    if (!isSkipping(filer)) {
      invalidateCachedData();
      dataInFile_ = false;
      if (dataInline(filer, *this)) {
        readAcisBlock(filer, modeler_);
      } else if (KvDbDatabase* database = databaseOf(filer, self)) {
        KvDsRecordIndex& index = kvdsRecordIndexOf(database);
        // Data left in the file stay there until they are wanted.
        if (index.isInFile(KvDsRecordIndex::kSolidSchema, handleOf(self))) {
          modeler_ = nullptr;
          dataInFile_ = true;
        } else {
          // The on-demand modeller keeps the record's bytes as they are.
          modeler_ = kvdbCreateOnDemandModeler(&modeler_, filer.auditInfo(), saveOption_,
                                               auditsAcis(filer));
          kvdbReadAcisFromDataStorage(database, handleOf(self), modeler_, saveOption_,
                                      filer.auditInfo(), auditsAcis(filer));
          if (!kvdbModelerHoldsData(modeler_)) modeler_ = nullptr;
        }
      }
      if (!dataInFile_ && !filer.auditInfo()) warnReadWithoutData(filer, self, modeler_);
      dataRead = true;
      if (filer.readBool()) {
        hasWirePoint_ = filer.readBool();
        wirePoint_ = hasWirePoint_ ? filer.readPoint3d() : KvGePoint3d();
        isolineCount_ = filer.readInt32();
        if (filer.readBool()) wires_ = readWires(filer, filer.readInt32());
        else isolineCount_ = -1;
        const int32_t silhouettes = filer.readInt32();
        if (silhouettes < 0) kvThrowError(eDwgObjectImproperlyRead);
        for (int32_t i = 0; i < silhouettes; ++i)
          silhouettes_.append(readSilhouette(filer));
        readAcisBlock(filer, wireCurveSource_);
      }
    }
    materialMap_.clear();
    materialsResolved_ = false;
    if (filer.dwgVersion() > KvDb::kDwgAC1018) {
      const int32_t count = filer.readInt32();
      if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
      for (int32_t i = 0; i < count; ++i) {
        MaterialEntry e;
        e.handleLow = uint32_t(filer.readInt32());
        e.handleHigh = uint32_t(filer.readInt32());
        filer.readHardPointerRef(e.material);
        materialMap_.push_back(e);
      }
    }
    changeGuid_ = KvGuid();
    changeGuidSet_ = false;
    revisionWord_ = 0;
    if (filer.dwgVersion() >= KvDb::DwgVersion(30)) {
      changeGuidSet_ = filer.readBool();
      const uint32_t data1 = uint32_t(filer.readInt32());
      const uint16_t data2 = uint16_t(filer.readInt16());
      const uint16_t data3 = uint16_t(filer.readInt16());
      uint8_t data4[8];
      for (uint8_t& b : data4)
        b = filer.readUInt8();
      changeGuid_ = KvGuid::fromParts(data1, data2, data3, data4);
      revisionWord_ = filer.readInt32();
    }
  } catch (const KvError& e) {
    if (e.resultCode() != eDwgObjectImproperlyRead || !dataRead) throw;
    invalidateCachedData();
    materialMap_.clear();
    changeGuid_ = KvGuid();
    changeGuidSet_ = false;
    revisionWord_ = 0;
    if (KvDbHostAppServices* host = fileReportHost(filer, self))
      host->reportWarningText(kvdbObjectDescription(&self) +
                              KvString(u": its record ends inside the cached wires, silhouettes, "
                                       u"material map or change GUID; they are dropped and its "
                                       u"solid-model data kept"));
  }
}

void KvDbModelerGeometryImpl::writeDxfModelerData(KvDbDxfFiler& filer,
                                                  const KvDbEntity& self) const {
  filer.writeSubclassMarker(kModelerSubclass);
  // Drawing on another thread may be loading the modeller into the member meanwhile.
  std::optional<KvMutexPoolLock> lock;
  KvDbDatabaseImpl* shared = database_ ? database_->databaseImpl() : nullptr;
  if (shared && shared->mutexPool_ && kvrxActiveThreads().activeCount.load() > 1)
    lock.emplace(&modeler_, shared->mutexPool_.get());
  const bool modern = filer.dwgVersion() >= KvDb::DwgVersion(30);
  if (filer.dwgVersion() <= KvDb::kDwgAC1018) pushMaterialsToModeler();
  if (!modern || filer.filerKind() == KvDb::kBagFiler || embeddedAsm_) {
    writeDxfSatDataChecked(filer, modeler(), kvdbAllowSavingEmptyAcis(&self, filer), self);
  } else if (KvDbDatabase* database = databaseOf(filer, self)) {
    // The data go to the ACDSDATA section of the file, keyed by the handle.
    std::vector<uint8_t> bytes;
    KvDsRecordIndex& index = kvdsRecordIndexOf(database);
    if (index.isInFile(KvDsRecordIndex::kSolidSchema, handleOf(self)) && dataInFile_) {
      // The file's record goes out as it came in, read when the section is written.
    } else if (VersionKept kept;
               storageDataFor(requestedVersion(filer, modeler()), modeler_, bytes, &kept)) {
      reportVersionKept(filer, self, kept);
      if (!index.contains(KvDsRecordIndex::kSolidSchema, handleOf(self)))
        index.add(KvDsRecordIndex::kSolidSchema, handleOf(self), std::move(bytes));
    } else {
      if (!kvdbAllowSavingEmptyAcis(&self, filer)) throw kvdbMakeEmptyAcisError(self);
      reportDataLeftOut(filer, self, modeler_, u"SAB");
    }
  }
  if (modern) {
    filer.writeBool(290, changeGuidSet_);
    filer.writeString(2, kvGuidBracedText(changeGuid_));
  }
}

void KvDbModelerGeometryImpl::writeDxfSatDataChecked(KvDbDxfFiler& filer,
                                                     const KvModelerGeometryPtr& modeler,
                                                     bool acceptEmpty,
                                                     const KvDbEntity& self) const {
  bool substituted = false;
  VersionKept kept;
  try {
    writeDxfSat(filer, modeler, acceptEmpty, false, &substituted, &kept);
  } catch (const KvError& e) {
    if (e.resultCode() == eEmptyAcisFile) throw kvdbMakeEmptyAcisError(self);
    throw;
  }
  reportVersionKept(filer, self, kept);
  if (substituted)
    reportDataLeftOut(filer, self, modeler, u"SAT text");
  else if (!kvdbModelerHoldsData(modeler))
    reportDataLeftOut(filer, self, nullptr, u"SAT text");
}

KvResult KvDbModelerGeometryImpl::readDxfModelerData(KvDbDxfFiler& filer, KvDbEntity& self) {
  if (!filer.atSubclassMarker(kModelerSubclass)) return eOk;
  invalidateCachedData();
  changeGuid_ = KvGuid();
  changeGuidSet_ = false;
  revisionWord_ = 0;
  const bool modern = filer.dwgVersion() >= KvDb::DwgVersion(30);
  bool satGroups = !modern || filer.filerKind() == KvDb::kBagFiler || embeddedAsm_;
  if (!satGroups && !filer.atSubclassDataEnd()) {
    // Writers that embed SAT text in a 2013-or-later file start with group 70.
    satGroups = filer.nextGroupCode() == 70;
    filer.pushBackItem();
  }
  if (satGroups) {
    const std::vector<uint8_t> text = readDxfSatText(filer);
    kvdbKeepModelerData(modeler_, text.data(), text.size(), auditsAcis(filer));
    if (!filer.auditInfo()) warnReadWithoutData(filer, self, modeler_);
  }
  if (!filer.atSubclassDataEnd()) {
    int code = filer.nextGroupCode();
    changeGuidSet_ = code == 290 && filer.readBool();
    if (code == 290 && !filer.atSubclassDataEnd()) code = filer.nextGroupCode();
    // A group 2 without its 290 before it is still the data's GUID: kept, not dropped.
    if (code == 2) {
      KvString text;
      filer.readString(text);
      std::string ascii;
      for (int32_t i = 0; i < text.length(); ++i)
        ascii.push_back(text[i] < 0x80 ? char(text[i]) : '?');
      changeGuid_ = KvGuid::fromString(ascii.c_str());
    } else if (code != 290) {
      filer.pushBackItem();
    }
  }
  materialMap_.clear();
  materialsResolved_ = false;
  return eOk;
}
