// DWG and DXF filing of solid-model data and of what DWG records carry with it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntity.h"
#include "KvDbFileType.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDsRecordIndex.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvRaise.h"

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

// A file never receives an entity without data: readers take such a record for damage.
bool allowsEmptyData(const KvDbFiler& filer) { return !isFile(filer); }

[[noreturn]] void throwEmptyData() { kvThrowError(eEmptyAcisFile); }

// Whether modellers loaded from the file's data refuse what the consistency check finds fault
// with: only when the host asks for the audit of solid-model data, and only for files. Without,
// such data still convert between SAT and SAB, every record as it came.
bool auditsAcis(const KvDbFiler& filer) { return isFile(filer) && kvdbAuditsAcisData(filer.database()); }

// The format-and-version word for a block of a DWG or DXF file of the filer's version: the
// version of the file's table, but data are never raised above their own version, and files
// from the 2004 format on never receive data below 400.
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
  bool written = dataFor(m, version | (sab ? KvModelerGeometry::kSabBinary
                                           : KvModelerGeometry::kSatText), bytes, kept);
  if (!written && sab) {
    format = kSatFormat;
    written = dataFor(m, version | KvModelerGeometry::kSatText, bytes, kept);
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
    std::vector<uint8_t> bytes;
    uint8_t chunk[kSatChunk];
    for (int32_t left = size; left > 0;) {
      const uint32_t part = uint32_t(std::min<int32_t>(left, int32_t(kSatChunk)));
      filer.readBytes(chunk, part);
      bytes.insert(bytes.end(), chunk, chunk + part);
      left -= int32_t(part);
    }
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

void writeWire(KvDbDwgFiler& filer, const KvDbModelerGeometryImpl::Wire& wire) {
  filer.writeUInt8(wire.kind);
  filer.writeInt32(wire.subentity);
  if (isFile(filer))
    filer.writeInt16(int16_t(wire.color));
  else
    filer.writeInt32(wire.color);
  filer.writeInt32(wire.curveIndex);
  filer.writeInt32(int32_t(wire.points.size()));
  for (const KvGePoint3d& p : wire.points)
    filer.writePoint3d(p);
  filer.writeBool(wire.placement.has_value());
  if (!wire.placement) return;
  const KvDbModelerGeometryImpl::WirePlacement& p = *wire.placement;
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

void writeWires(KvDbDwgFiler& filer, const std::vector<KvDbModelerGeometryImpl::Wire>& wires) {
  for (const auto& wire : wires)
    writeWire(filer, wire);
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
  writeWires(filer, *s.wires);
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
  if (!host || !kvdbModelerHoldsData(modeler)) return;
  host->reportWarningText(kvdbObjectDescription(&self) +
                          KvString(u": its solid-model data could not be converted to ") + form +
                          KvString(u" (the modeller refused them); the entity is written without them"));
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

// SAT text to DXF groups: one group 1 per line, a line longer than one group goes on in groups 3
// of up to 255 characters, as DXF readers expect ("additional lines of proprietary data" after a
// full group 1); tabs become spaces, empty lines give no group.
void writeDxfSatText(KvDbDxfFiler& filer, const std::vector<uint8_t>& text) {
  const bool encode = isFile(filer);
  std::u16string line;
  bool continued = false;
  auto flush = [&] {
    if (line.empty()) return;
    filer.writeString(continued ? 3 : 1, KvString(line));
    line.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t b = text[i];
    if (b == '\n' || b == '\r') {
      flush();
      continued = false;
      if (i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r') &&
          text[i + 1] != b)
        ++i;
      continue;
    }
    if (line.size() == kDxfLine) {
      flush();
      continued = true;
    }
    const uint8_t stored = b == '\t' ? ' ' : (encode && b != ' ' ? kvdbSatEncodeByte(b) : b);
    line.push_back(char16_t(stored));
  }
  flush();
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
  writeDxfSatText(filer, text);
  return written;
}

void kvdbReadDxfSatData(KvDbDxfFiler& filer, KvModelerGeometryPtr& slot) {
  const std::vector<uint8_t> text = readDxfSatText(filer, true);
  slot = nullptr;
  if (!text.empty()) kvdbKeepModelerData(slot, text.data(), text.size(), auditsAcis(filer));
}

bool kvdbAllowSavingEmptyAcis(const KvDbFiler& filer) { return allowsEmptyData(filer); }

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
  if (!isSkipping(filer)) {
    bool withData = true;
    if (dataInline(filer, *this)) {
      VersionKept kept;
      withData = writeAcisBlock(filer, modeler(), &kept);
      reportVersionKept(filer, self, kept);
      if (!withData) reportDataLeftOut(filer, self, modeler_, u"the file's form");
      if (!withData && !allowsEmptyData(filer)) throwEmptyData();
    } else if (KvDbDatabase* database = databaseOf(filer, self)) {
      // The 2013 format keeps the data in the data-storage section, keyed by the handle.
      KvDsRecordIndex& index = kvdsRecordIndexOf(database);
      const KvDbHandle handle = handleOf(self);
      std::vector<uint8_t> bytes;
      VersionKept kept;
      const bool stored = storageDataFor(requestedVersion(filer, modeler()), modeler_, bytes, &kept);
      reportVersionKept(filer, self, kept);
      if (!stored) {
        reportDataLeftOut(filer, self, modeler_, u"SAB");
        if (!allowsEmptyData(filer)) throwEmptyData();
      } else if (!index.contains(KvDsRecordIndex::kSolidSchema, handle)) {
        index.add(KvDsRecordIndex::kSolidSchema, handle, std::move(bytes));
      }
    }
    const size_t wires = withData ? wires_.size() : 0;
    const bool wireData = hasWirePoint_ || wires > 0 || !silhouettes_.empty();
    filer.writeBool(wireData);
    if (wireData) {
      filer.writeBool(hasWirePoint_);
      if (hasWirePoint_) filer.writePoint3d(wirePoint_);
      filer.writeInt32(isolineCount_);
      filer.writeBool(wires > 0);
      if (wires > 0) {
        filer.writeInt32(int32_t(wires));
        writeWires(filer, wires_);
      }
      filer.writeInt32(int32_t(silhouettes_.size()));
      for (const Silhouette& s : silhouettes_)
        writeSilhouette(filer, s);
      writeAcisBlock(filer, wireCurveSource_);
    }
  }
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
    filer.writeInt32(0);
  }
}

void KvDbModelerGeometryImpl::handDataToSave(KvDb::DwgVersion version) const {
  if (version < KvDb::DwgVersion(30) || embeddedAsm_ || !database_ || id_.isNull()) return;
  std::vector<uint8_t> bytes;
  KvDsRecordIndex& index = kvdsRecordIndexOf(database_);
  const KvDbHandle handle = id_.handleValue();
  if (!storageDataFor(requestedVersion(version, modeler()), modeler_, bytes)) return;
  // A record the file held under the same handle and nobody took (a second one, say) must not
  // stand in for the entity's own data.
  while (index.discard(KvDsRecordIndex::kSolidSchema, handle)) {
  }
  index.add(KvDsRecordIndex::kSolidSchema, handle, std::move(bytes));
}

void KvDbModelerGeometryImpl::readDwgModelerData(KvDbDwgFiler& filer, KvDbEntity& self) {
  if (!isSkipping(filer)) {
    invalidateCachedData();
    dataInFile_ = false;
    if (dataInline(filer, *this)) {
      readAcisBlock(filer, modeler_);
    } else if (KvDbDatabase* database = databaseOf(filer, self)) {
      KvDsRecordIndex& index = kvdsRecordIndexOf(database);
      std::optional<std::vector<uint8_t>> bytes;
      // Data left in the file stay there until they are wanted.
      if (index.isInFile(KvDsRecordIndex::kSolidSchema, handleOf(self))) {
        modeler_ = nullptr;
        dataInFile_ = true;
      } else {
        bytes = index.take(KvDsRecordIndex::kSolidSchema, handleOf(self));
      }
      if (bytes) kvdbKeepModelerData(modeler_, bytes->data(), bytes->size(), auditsAcis(filer));
    }
    if (filer.readBool()) {
      hasWirePoint_ = filer.readBool();
      wirePoint_ = hasWirePoint_ ? filer.readPoint3d() : KvGePoint3d();
      isolineCount_ = filer.readInt32();
      if (filer.readBool()) wires_ = readWires(filer, filer.readInt32());
      else isolineCount_ = -1;
      const int32_t silhouettes = filer.readInt32();
      if (silhouettes < 0) kvThrowError(eDwgObjectImproperlyRead);
      for (int32_t i = 0; i < silhouettes; ++i)
        silhouettes_.push_back(readSilhouette(filer));
      readAcisBlock(filer, wireCurveSource_);
    }
  }
  materialMap_.clear();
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
}

void KvDbModelerGeometryImpl::writeDxfModelerData(KvDbDxfFiler& filer,
                                                  const KvDbEntity& self) const {
  filer.writeSubclassMarker(kModelerSubclass);
  const bool modern = filer.dwgVersion() >= KvDb::DwgVersion(30);
  if (!modern || filer.filerKind() == KvDb::kBagFiler || embeddedAsm_) {
    std::vector<uint8_t> text;
    VersionKept kept;
    const bool written =
        modeler() &&
        dataFor(modeler_, requestedVersion(filer, modeler_) | KvModelerGeometry::kSatText, text,
                &kept);
    reportVersionKept(filer, self, kept);
    if (!written) reportDataLeftOut(filer, self, modeler_, u"SAT text");
    if (!written && !allowsEmptyData(filer)) throwEmptyData();
    filer.writeInt16(70, 1);
    writeDxfSatText(filer, text);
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
      reportDataLeftOut(filer, self, modeler_, u"SAB");
      if (!allowsEmptyData(filer)) throwEmptyData();
    }
  }
  if (modern) {
    filer.writeBool(290, changeGuidSet_);
    filer.writeString(2, changeGuid_.toString(2));
  }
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
  }
  if (!filer.atSubclassDataEnd()) {
    int code = filer.nextGroupCode();
    changeGuidSet_ = code == 290 && filer.readBool();
    if (code == 290 && !filer.atSubclassDataEnd()) code = filer.nextGroupCode();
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
  (void)self;
  return eOk;
}
