// DWG and DXF fields of linetype records and their conversions for older versions.
#include <cstring>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbFileType.h"
#include "KvDbHostAppServices.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbLinetypeTableRecordImpl.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvTextConversion.h"

namespace {

using Dash = KvGiLinetypeElement;

const KvChar kRecordMarker[] = u"AcDbLinetypeTableRecord";
const KvChar kRoundTripKey[] = u"ACAD_XREC_ROUNDTRIP";
const KvChar kRoundTripFlags[] = u"ACAD_ROUNDTRIP_2011_LINETYPE";
const KvChar kExemptApp[] = u"ACAD_EXEMPT_FROM_CAD_STANDARDS";
constexpr int32_t kRoundTripMergeStyle = 1;

// The DWG dash count has 8 bits.
constexpr int32_t kMaxDwgDashes = 255;
// Other programs' DXF readers hold no more dashes.
constexpr int32_t kMaxDxfDashes = 12;
// What a DXF group 73 may reserve; more dashes are still read.
constexpr int32_t kMaxReservedDashes = 127;
// The text area: 256 narrow bytes up to R2004, 256 UTF-16 units from R2007.
constexpr size_t kNarrowAreaBytes = 256;
constexpr size_t kWideAreaBytes = 512;
// The code page of narrow text areas written without a drawing.
constexpr KvCodePage kFallbackCodePage = KvCodePage(46);
// An xrecord byte chunk holds at most 255 bytes: the flag list keeps at most 62 dashes.
constexpr int32_t kMaxRoundTripDashes = 62;

constexpr uint16_t kStyled = Dash::kText | Dash::kShape;

bool hasWideArea(KvDb::DwgVersion version) { return version > KvDb::kDwgAC1018; }

KvCodePage narrowCodePage(const KvDbDatabase* database) {
  return database ? KvCodePage(database->fetchDWGCODEPAGE()) : kFallbackCodePage;
}

void warn(KvDbDatabase* database, const KvString& text) {
  if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr)
    host->reportWarningText(text);
}

KvString nameOf(const KvDbLinetypeTableRecordImpl* r) { return r->name_; }

// A DXF linetype holds at most 12 dashes, and a Release 12 one only their lengths: the dashes
// past the twelfth are lost, and in Release 12 a text or shape element keeps only its length,
// drawn as a plain dash. Each loss is named with what the element showed; file is the target as
// the warning names it.
void reportLosses(KvDbDatabase* database, const KvString& name, const KvArray<Dash>& dashes,
                  const KvChar* file, bool lengthsOnly) {
  const int32_t total = dashes.length();
  const int32_t kept = total < kMaxDxfDashes ? total : kMaxDxfDashes;
  KvString styled;
  int32_t styledCount = 0;
  for (int32_t i = 0; lengthsOnly && i < kept; ++i) {
    const Dash& dash = dashes[i];
    if (!(dash.flags & kStyled)) continue;
    if (styledCount++) styled += u", ";
    if (dash.flags & Dash::kText) {
      styled += KvString(u"text \"") + dash.text + u"\"";
    } else {
      KvString shape;
      shape.setFormatted(u"shape %d", int(dash.shapeNumber));
      styled += shape;
    }
  }
  if (total == kept && styledCount == 0) return;
  KvString text = KvString(u"Linetype ") + name + u": " + file;
  if (total > kept) {
    KvString cut;
    cut.setFormatted(u" keeps the first %d of its %d dashes", int(kept), int(total));
    text += cut;
    if (styledCount) text += u" and";
  }
  if (styledCount)
    text += KvString(u" draws its ") + styled +
            (styledCount == 1 ? KvString(u" as a plain dash") : KvString(u" as plain dashes"));
  warn(database, text);
}

// The zero-terminated string at the byte offset; it never runs past the area.
KvString narrowTextAt(const std::vector<uint8_t>& area, size_t offset, KvCodePage codePage) {
  if (offset >= area.size()) return KvString();
  size_t end = offset;
  while (end < area.size() && area[end] != 0)
    ++end;
  return KvString(reinterpret_cast<const char*>(area.data() + offset), int32_t(end - offset),
                  codePage);
}

// The zero-terminated UTF-16LE string at the unit offset; it never runs past the area.
KvString wideTextAt(const std::vector<uint8_t>& area, size_t offset) {
  KvString text;
  for (size_t at = offset * 2; at + 1 < area.size(); at += 2) {
    const KvChar unit = KvChar(area[at] | (area[at + 1] << 8));
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

void readCompactDash(KvDbDwgFiler& filer, Dash& dash) {
  dash = Dash();
  dash.length = filer.readDouble();
  dash.flags = filer.readUInt8();
  if (!(dash.flags & kStyled)) return;
  dash.shapeOffset = filer.readVector2d();
  dash.shapeScale = filer.readDouble();
  dash.shapeRotation = filer.readDouble();
  KvDbObjectId style;
  filer.readHardPointerRef(style);
  dash.styleId = style.stub();
  if (dash.flags & Dash::kShape)
    dash.shapeNumber = uint16_t(filer.readInt16());
  else
    dash.text = filer.readString();
}

void writeCompactDash(KvDbDwgFiler& filer, const Dash& dash) {
  filer.writeDouble(dash.length);
  filer.writeUInt8(uint8_t(dash.flags));
  if (!(dash.flags & kStyled)) return;
  filer.writeVector2d(dash.shapeOffset);
  filer.writeDouble(dash.shapeScale);
  filer.writeDouble(dash.shapeRotation);
  filer.writeHardPointerRef(KvDbObjectId(dash.styleId));
  if (dash.flags & Dash::kShape)
    filer.writeInt16(int16_t(dash.shapeNumber));
  else
    filer.writeString(dash.text);
}

// Record flags 0x10 and 0x20 mean nothing without a "|" in the name.
void dropXrefFlagsWithoutBar(KvDbLinetypeTableRecordImpl* r) {
  if (r->name_.indexOf(u'|') < 0)
    r->flags_ &= uint8_t(~(KvDbRecordFlags::kXrefDependent | KvDbRecordFlags::kXrefResolved));
}

}  // namespace

// --- DWG ----------------------------------------------------------------------------------------

void KvDbLinetypeTableRecord::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbSymbolTableRecord::writeDwgFields(filer);
  KvDbLinetypeTableRecordImpl* r = linetypeImpl();
  const KvArray<Dash>& dashes = r->elements();
  filer.writeString(r->description_);
  filer.writeDouble(r->patternLength());
  filer.writeUInt8(r->alignment_);
  if (filer.filerKind() != KvDb::kFileFiler) {
    // Never in files: a full count, so that copies and undo keep every dash.
    filer.writeInt32(dashes.length());
    for (const Dash& dash : dashes)
      writeCompactDash(filer, dash);
    return;
  }
  int32_t count = dashes.length();
  if (count > kMaxDwgDashes) {
    KvString text;
    text.setFormatted(u"Linetype %ls: %d dashes, DWG files keep the first %d", nameOf(r).c_str(),
                      int(count), int(kMaxDwgDashes));
    warn(filer.database(), text);
    count = kMaxDwgDashes;
  }
  filer.writeUInt8(uint8_t(count));
  const bool wide = hasWideArea(filer.dwgVersion());
  std::vector<uint8_t> area(wide ? kWideAreaBytes : kNarrowAreaBytes, 0);
  const KvCodePage codePage = narrowCodePage(filer.database());
  size_t cursor = 0;
  bool anyText = false;
  for (int32_t i = 0; i < count; ++i) {
    const Dash& dash = dashes[i];
    uint16_t shapeField = dash.shapeNumber;
    if (dash.flags & Dash::kText) {
      anyText = true;
      shapeField = uint16_t(wide ? cursor / 2 : cursor);
      // A text that does not fit is left out; its offset points where the next one would go.
      if (wide) {
        const size_t units = size_t(dash.text.length());
        if (cursor + 2 * units + 2 < area.size()) {
          for (size_t u = 0; u < units; ++u) {
            area[cursor + 2 * u] = uint8_t(dash.text[int32_t(u)] & 0xFF);
            area[cursor + 2 * u + 1] = uint8_t(dash.text[int32_t(u)] >> 8);
          }
          cursor += 2 * units + 2;
        }
      } else {
        KvArray<char> bytes;
        kvrxWideToMultiByte(codePage, dash.text.c_str(), dash.text.length(), bytes);
        const size_t length = bytes.isEmpty() ? 0 : size_t(bytes.length() - 1);
        if (cursor + length + 1 < area.size()) {
          if (length) std::memcpy(area.data() + cursor, bytes.data(), length);
          cursor += length + 1;
        }
      }
    }
    filer.writeDouble(dash.length);
    filer.writeInt16(int16_t(shapeField));
    filer.writeVector2d(dash.shapeOffset);
    filer.writeDouble(dash.shapeScale);
    filer.writeDouble(dash.shapeRotation);
    filer.writeInt16(int16_t(dash.flags));
    filer.writeHardPointerRef(KvDbObjectId(dash.styleId));
  }
  // From R2007 the reader takes the area whenever a dash has text, even when none fitted.
  if (!wide || anyText) filer.writeBytes(area.data(), uint32_t(area.size()));
}

void KvDbLinetypeTableRecord::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbSymbolTableRecord::readDwgFields(filer);
  KvDbLinetypeTableRecordImpl* r = linetypeImpl();
  r->description_ = filer.readString();
  r->setPatternLength(filer.readDouble());
  r->alignment_ = filer.readUInt8();
  KvArray<Dash>& dashes = r->elements();
  dashes.clear();
  if (filer.filerKind() != KvDb::kFileFiler) {
    const int32_t count = filer.readInt32();
    if (count < 0) kvThrowError(eInvalidInput);
    // Each dash takes at least nine bytes: the count cannot size anything before it is read.
    for (int32_t i = 0; i < count; ++i) {
      Dash dash;
      readCompactDash(filer, dash);
      dashes.pushBack(dash);
    }
    return;
  }
  const int32_t count = filer.readUInt8();
  dashes.resize(count);
  std::vector<int32_t> textDashes;
  for (int32_t i = 0; i < count; ++i) {
    Dash& dash = dashes.writableAt(i);
    dash = Dash();
    dash.length = filer.readDouble();
    dash.shapeNumber = uint16_t(filer.readInt16());
    dash.shapeOffset = filer.readVector2d();
    dash.shapeScale = filer.readDouble();
    dash.shapeRotation = filer.readDouble();
    dash.flags = uint16_t(filer.readInt16());
    KvDbObjectId style;
    filer.readHardPointerRef(style);
    dash.styleId = style.stub();
    if (dash.flags & Dash::kText) textDashes.push_back(i);
  }
  const bool wide = hasWideArea(filer.dwgVersion());
  if (!wide || !textDashes.empty()) {
    std::vector<uint8_t> area(wide ? kWideAreaBytes : kNarrowAreaBytes, 0);
    filer.readBytes(area.data(), uint32_t(area.size()));
    // The narrow texts are in the writer's code page: the drawing's DWGCODEPAGE.
    const KvCodePage codePage = narrowCodePage(filer.database());
    for (int32_t i : textDashes) {
      Dash& dash = dashes.writableAt(i);
      dash.text = wide ? wideTextAt(area, dash.shapeNumber)
                       : narrowTextAt(area, dash.shapeNumber, codePage);
      dash.shapeNumber = 0;
    }
  }
  if (!(r->flags_ & KvDbRecordFlags::kXrefDependent)) return;
  bool unstyled = false;
  for (const Dash& dash : dashes)
    if ((dash.flags & kStyled) && !dash.styleId) unstyled = true;
  if (!unstyled) return;
  KvDbAuditInfo* audit = filer.auditInfo();
  if (audit) audit->addErrorsFound(1);
  if (audit && audit->isFixing()) {
    KvDbDatabase* database = r->database_;
    KvString name = kvdbAuditGeneratedName(database ? database->hostServices() : nullptr);
    name += u"_";
    name += r->id_.handle().toHexText();
    putName(name);
    dashes.clear();
    r->setPatternLength(0.0);
    audit->addErrorsFixed(1);
    return;
  }
  setErased(true);
}

// --- DXF ----------------------------------------------------------------------------------------

void KvDbLinetypeTableRecord::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbSymbolTableRecord::writeDxfFields(filer);
  KvDbLinetypeTableRecordImpl* r = linetypeImpl();
  const KvArray<Dash>& dashes = r->elements();
  const int32_t count = dashes.length() < kMaxDxfDashes ? dashes.length() : kMaxDxfDashes;
  if (filer.filerKind() == KvDb::kFileFiler)
    reportLosses(filer.database(), r->name_, dashes, u"DXF", false);
  filer.writeString(3, r->description_);
  filer.writeInt16(72, int16_t(r->alignment_));
  filer.writeInt16(73, int16_t(count));
  filer.writeDouble(40, r->patternLength());
  for (int32_t i = 0; i < count; ++i) {
    const Dash& dash = dashes[i];
    filer.writeDouble(49, dash.length);
    filer.writeInt16(74, int16_t(dash.flags));
    if (dash.flags == 0) continue;
    filer.writeInt16(75, (dash.flags & Dash::kText) ? int16_t(0) : int16_t(dash.shapeNumber));
    filer.writeObjectId(340, KvDbObjectId(dash.styleId));
    filer.writeDouble(46, dash.shapeScale);
    filer.writeAngle(50, dash.shapeRotation);
    filer.writeDouble(44, dash.shapeOffset.x);
    filer.writeDouble(45, dash.shapeOffset.y);
    if (dash.flags & Dash::kText) filer.writeString(9, dash.text);
  }
}

KvResult KvDbLinetypeTableRecord::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbSymbolTableRecord::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kRecordMarker))) return eOk;
  KvDbLinetypeTableRecordImpl* r = linetypeImpl();
  KvArray<Dash>& dashes = r->elements();
  dashes.clear();
  Dash pending;
  bool hasPending = false;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 2:
        r->assignName(filer.readStringValue());
        break;
      case 70:
        r->flags_ = uint8_t(filer.readInt16());
        break;
      case 3:
        r->description_ = filer.readStringValue();
        break;
      case 72:
        r->alignment_ = uint8_t(filer.readInt16() & 0xFF);
        break;
      case 73: {
        int32_t reserve = filer.readInt16();
        if (reserve < 0 || reserve > kMaxReservedDashes) reserve = kMaxReservedDashes;
        dashes.reserve(reserve);
        break;
      }
      case 40:
        r->setPatternLength(filer.readDouble());
        break;
      case 49:
        if (hasPending) dashes.pushBack(pending);
        pending = Dash();
        pending.length = filer.readDouble();
        hasPending = true;
        break;
      case 74:
        pending.flags = uint16_t(filer.readInt16());
        break;
      case 75:
        pending.shapeNumber = uint16_t(filer.readInt16());
        break;
      case 46:
        pending.shapeScale = filer.readDouble();
        break;
      case 50:
        pending.shapeRotation = filer.readAngle();
        break;
      case 44:
        pending.shapeOffset.x = filer.readDouble();
        break;
      case 45:
        pending.shapeOffset.y = filer.readDouble();
        break;
      case 9:
        pending.text = filer.readStringValue();
        break;
      case 340: {
        KvDbObjectId style;
        filer.readObjectId(style);
        pending.styleId = style.stub();
        break;
      }
      default:
        break;
    }
  }
  if (filer.filerKind() == KvDb::kFileFiler) dropXrefFlagsWithoutBar(r);
  if (hasPending) dashes.pushBack(pending);
  return eOk;
}

void KvDbLinetypeTableRecord::writeR12DxfFields(KvDbDxfFiler& filer) const {
  KvDbSymbolTableRecord::writeR12DxfFields(filer);
  KvDbLinetypeTableRecordImpl* r = linetypeImpl();
  const KvArray<Dash>& dashes = r->elements();
  const int32_t count = dashes.length() < kMaxDxfDashes ? dashes.length() : kMaxDxfDashes;
  // Release 12 records hold lengths alone, and the DWG writer takes its records from these
  // groups: what neither file keeps is named here, once for both.
  if (filer.filerKind() == KvDb::kFileFiler)
    reportLosses(filer.database(), r->name_, dashes, u"Release 12", true);
  filer.writeString(3, r->description_);
  filer.writeInt16(72, int16_t(r->alignment_));
  filer.writeInt16(73, int16_t(count));
  filer.writeDouble(40, r->patternLength());
  for (int32_t i = 0; i < count; ++i)
    filer.writeDouble(49, dashes[i].length);
}

KvResult KvDbLinetypeTableRecord::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbLinetypeTableRecordImpl* r = linetypeImpl();
  KvArray<Dash>& dashes = r->elements();
  dashes.clear();
  int32_t taken = 0;
  bool warned = false;
  while (!filer.atEndOfObject() && !filer.atExtendedData()) {
    switch (filer.nextGroupCode()) {
      case 2:
        r->assignName(filer.readStringValue());
        break;
      case 3:
        r->description_ = filer.readStringValue();
        break;
      case 40:
        r->setPatternLength(filer.readDouble());
        break;
      case 70:
        r->flags_ = uint8_t(filer.readInt16());
        break;
      case 72:
        r->alignment_ = uint8_t(filer.readInt16() & 0xFF);
        break;
      case 73: {
        int32_t count = filer.readInt16();
        if (count < 0 || count > kMaxReservedDashes) count = kMaxReservedDashes;
        dashes.resize(count);
        break;
      }
      case 49: {
        const double length = filer.readDouble();
        // A length beyond the count of group 73 is left out: the file is still readable.
        if (taken < dashes.length() && taken < kMaxReservedDashes) {
          r->resetDashAt(taken++, length);
        } else if (!warned) {
          warned = true;
          KvString text;
          text.setFormatted(u"Linetype %ls: dash lengths beyond group 73 ignored",
                            r->name_.c_str());
          warn(filer.database(), text);
        }
        break;
      }
      default:
        break;
    }
  }
  dashes.resize(taken);
  if (filer.filerKind() == KvDb::kFileFiler) dropXrefFlagsWithoutBar(r);
  return eOk;
}

// --- version conversion -------------------------------------------------------------------------

void KvDbLinetypeTableRecordImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                                   KvDb::DwgVersion version) {
  KvDbSymbolTableRecordImpl::downgradeForSave(self, format, version);
  if (format == kFileTypeDwg) return;
  if (version <= KvDb::kDwgAC1014 && self->xDataFor(KvString(kExemptApp))) {
    const KvResBufPtr only = KvResBuf::createWithString(1001, kExemptApp);
    self->setXData(only.get());
  }
  if (version > KvDb::kDwgAC1024 + 1) return;
  bool upright = false;
  for (const Dash& dash : elements())
    if (dash.flags & Dash::kUpright) upright = true;
  if (!upright) return;
  const int32_t kept = elementCount() < kMaxRoundTripDashes ? elementCount() : kMaxRoundTripDashes;
  KvBinaryData bytes;
  auto put = [&bytes](uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
      bytes.pushBack(uint8_t(v >> shift));
  };
  put(uint32_t(kept + 1));
  for (int32_t i = 0; i < elementCount(); ++i) {
    Dash& dash = writableElementAt(i);
    if (i < kept) put(dash.flags);
    dash.flags &= uint16_t(~Dash::kUpright);
  }
  const KvSmartPtr<KvDbXrecord> xrecord =
      kvdbRoundTripRecordForSave(self, kRoundTripMergeStyle);
  if (!xrecord) return;
  const KvResBufPtr marker = KvResBuf::createWithString(102, kRoundTripFlags);
  const KvResBufPtr data = KvResBuf::create(310);
  data->storeByteArray(bytes);
  marker->linkNext(data.get());
  xrecord->appendResBufChain(marker.get(), database_);
}

void KvDbLinetypeTableRecordImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                                   KvDb::DwgVersion version) {
  KvDbSymbolTableRecordImpl::upgradeAfterLoad(self, format, version);
  if (id_.isNull() || self->isMarkedErased()) return;
  const KvDbObjectId dictionaryId = self->extensionDictionaryId();
  if (dictionaryId.isNull()) return;
  KvDbObjectPtr object;
  if (dictionaryId.openCore(object, KvDb::openForWriting) != eOk) return;
  const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(object.get());
  if (!dictionary) return;
  const KvSmartPtr<KvDbXrecord> xrecord = KvSmartPtr<KvDbXrecord>::queryFrom(
      dictionary->openFor(KvString(kRoundTripKey), KvDb::openForWriting).get());
  if (!xrecord) return;
  KvResBufPtr head = xrecord->dataChain(database_);
  KvResBufPtr before;
  KvResBufPtr marker = head;
  // The chain is a finite list decoded here; its length bounds the walk.
  while (marker &&
         !(marker->groupCode() == 102 && marker->stringValue() == KvString(kRoundTripFlags))) {
    before = marker;
    marker = marker->nextInChain();
  }
  if (!marker) return;
  const KvResBufPtr data = marker->nextInChain();
  if (!data || data->groupCode() != 310) return;
  const KvResBufPtr after = data->nextInChain();
  if (before)
    before->linkNext(after.get());
  else
    head = after;
  const KvBinaryData bytes = data->byteArrayValue();
  auto intAt = [&bytes](int32_t index) {
    uint32_t v = 0;
    for (int b = 3; b >= 0; --b)
      v = (v << 8) | bytes[int32_t(index * 4 + b)];
    return v;
  };
  // The count comes from the file: the integers that the chunk holds bound it.
  const int32_t available = bytes.length() / 4;
  if (available > 0) {
    int64_t m = intAt(0);
    for (int32_t i = 0; i < elementCount() && i + 1 < available; ++i) {
      if (--m <= 0) break;
      writableElementAt(i).flags = uint16_t(intAt(i + 1) & 0xFFFF);
    }
  }
  if (head) {
    xrecord->storeResBufChain(head.get(), database_);
  } else {
    xrecord->setErased(true);
    dictionary->removeKey(KvString(kRoundTripKey));
    self->dropEmptyExtensionDictionary();
  }
}
