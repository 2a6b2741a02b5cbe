#include "KvValue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "KvAnsiString.h"
#include "KvCmColor.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvObjectWithImpl.h"
#include "KvResBuf.h"
#include "KvTextIterator.h"
#include "KvTimeStamp.h"
#include "KvValueFormat.h"
#include "KvValueImpl.h"

KV_RX_DEFINE_MEMBERS(KvValue, KvRxObject, &KvValue::pseudoConstructor)
KV_RX_DEFINE_MEMBERS(KvFieldValue, KvValue, &KvFieldValue::pseudoConstructor)

namespace {

// The first version of the newer value form (flags, unit type, format and value string).
constexpr KvDb::DwgVersion kNewForm = KvDb::DwgVersion(26);
constexpr int32_t kDateRecordSize = 16;
constexpr int32_t kDateSecondsSize = 8;
// DXF text groups are cut into pieces of at least this many UTF-16 units.
constexpr int32_t kDxfPiece = 250;
const KvChar kValueEnd[] = u"ACVALUE_END";
// Bytes of a payload read from a DWG filer at a time: a count from the file sizes nothing
// beyond the bytes the filer could give (a read past its end raises its error).
constexpr int32_t kReadPiece = 4096;

bool newForm(KvDb::DwgVersion version) { return version >= kNewForm; }

// The drawing's DWGCODEPAGE: the narrow strings of older value forms are in it, never in a
// process default.
KvCodePage codePageOf(const KvDbDatabase* database) {
  return database ? KvCodePage(database->fetchDWGCODEPAGE()) : kvCodePageUndefined;
}

int64_t secondsOf(int64_t date) { return kvValueStampOf(date).toUnixSeconds(); }

// A count with all bits set leaves day 0 and time 0.
int64_t dateFromSeconds(int64_t seconds) {
  KvTimeStamp stamp;
  stamp.setFromUnixSeconds(seconds);
  return kvValueStoreDate(stamp);
}

void putUInt16(uint8_t* at, int value) {
  at[0] = uint8_t(value & 0xFF);
  at[1] = uint8_t((value >> 8) & 0xFF);
}

int getUInt16(const uint8_t* at) { return at[0] | (at[1] << 8); }

// Year, month, day of week (0), day, hour, minute, second, milliseconds, little-endian.
void dateRecord(int64_t date, uint8_t (&record)[kDateRecordSize]) {
  const KvTimeStamp stamp = kvValueStampOf(date);
  const int fields[8] = {stamp.year(),   stamp.month(),  0,
                         stamp.day(),    stamp.hour(),   stamp.minute(),
                         stamp.second(), stamp.millisecond()};
  for (int i = 0; i < 8; ++i)
    putUInt16(record + 2 * i, fields[i]);
}

// The date from month, day and year, then the time; a field out of range keeps what was set
// before it.
int64_t dateFromRecord(const uint8_t* record, int64_t previous) {
  const int year = getUInt16(record), month = getUInt16(record + 2), day = getUInt16(record + 6);
  const int hour = getUInt16(record + 8), minute = getUInt16(record + 10);
  const int second = getUInt16(record + 12), ms = getUInt16(record + 14);
  KvTimeStamp stamp = kvValueStampOf(previous);
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1) return previous;
  try {
    stamp.setDate(month, day, year);
  } catch (const KvError&) {
    return previous;
  }
  if (hour <= 23 && minute <= 59 && second <= 59 && ms <= 999)
    stamp.setTime(hour, minute, second, ms);
  return kvValueStoreDate(stamp);
}

int64_t loadInt64(const uint8_t* at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i)
    v = (v << 8) | at[i];
  return int64_t(v);
}

void storeInt64(uint8_t* at, int64_t value) {
  for (int i = 0; i < 8; ++i)
    at[i] = uint8_t(uint64_t(value) >> (8 * i));
}

// Infinities, NaN, zero and subnormal numbers of a file read as 0.
double rawDouble(const uint8_t* at) {
  uint64_t bits = uint64_t(loadInt64(at));
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return std::isnormal(v) ? v : 0.0;
}

void storeRawDouble(uint8_t* at, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  storeInt64(at, int64_t(bits));
}

// The date payload of 8 or 16 bytes from a file; a short one gives no date information (0).
int64_t dateFromBytes(const uint8_t* data, int32_t length, bool newer, int64_t previous) {
  if (!newer) {
    if (length < kDateSecondsSize) return 0;
    const int64_t seconds = loadInt64(data);
    return seconds == -1 ? 0 : dateFromSeconds(seconds);
  }
  if (length < kDateRecordSize) return 0;
  return dateFromRecord(data, previous);
}

KvArray<uint8_t> readCountedBytes(KvDbDwgFiler& filer) {
  const int32_t count = filer.readInt32();
  KvArray<uint8_t> bytes;
  uint8_t piece[kReadPiece];
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(count - done, kReadPiece);
    filer.readBytes(piece, uint32_t(n));
    bytes.resize(done + n);
    std::memcpy(bytes.writableData() + done, piece, size_t(n));
    done += n;
  }
  return bytes;
}

void writeCountedBytes(KvDbDwgFiler& filer, const uint8_t* data, int32_t count) {
  filer.writeInt32(count);
  if (count > 0) filer.writeBytes(data, uint32_t(count));
}

// The 8-byte seconds form of the older files: -1 for a date before 1970.
void secondsBytes(int64_t date, uint8_t (&bytes)[kDateSecondsSize]) {
  storeInt64(bytes, secondsOf(date));
}

}  // namespace

int64_t kvValueStoreDate(const KvTimeStamp& stamp) {
  return int64_t((uint64_t(stamp.julianDay()) << 32) | stamp.msecPastMidnight());
}

KvTimeStamp kvValueStampOf(int64_t date) {
  KvTimeStamp stamp;
  stamp.setJulianDayAndMs(uint32_t(uint64_t(date) >> 32), uint32_t(uint64_t(date) & 0xFFFFFFFFu));
  return stamp;
}

// --- Payload ------------------------------------------------------------------------------

int32_t KvValueImpl::longPayload() const {
  const uint32_t code = type();
  return code >= kBool && code <= kInt32 ? int32Value() : 0;
}

double KvValueImpl::doublePayload() const { return type() == kDouble ? KvVariant::doubleValue() : 0.0; }

KvString KvValueImpl::textPayload() const {
  return type() == kString ? KvVariant::stringValue() : KvString();
}

int64_t KvValueImpl::datePayload() const {
  const uint32_t code = type();
  return code >= kBool && code <= kInt64 ? int64Value() : 0;
}

KvGePoint3d KvValueImpl::pointPayload() const {
  if (type() == kPoint3d) return asPoint3d();
  if (type() == kPoint2d) return KvGePoint3d(asPoint2d(), 0.0);
  return KvGePoint3d();
}

KvDbObjectId KvValueImpl::idPayload() const {
  return type() == kObjectId ? asObjectId() : KvDbObjectId();
}

KvArray<uint8_t> KvValueImpl::bufferPayload() const {
  return type() == kBuffer ? asBuffer() : KvArray<uint8_t>();
}

void KvValueImpl::resetPayload() {
  switch (dataType) {
    case KvValue::dtLong:
      assignInt32(0);
      break;
    case KvValue::dtDouble:
      assignDouble(0.0);
      break;
    case KvValue::dtString:
      assignString(KvString());
      break;
    case KvValue::dtDate:
      assignInt64(0);
      break;
    case KvValue::dtPoint3d:
      putPoint3d(KvGePoint3d());
      break;
    default:
      break;
  }
}

// --- Construction and copying -------------------------------------------------------------

KvRxObjectPtr KvValue::pseudoConstructor() { return createInstance(); }

KvSmartPtr<KvValue> KvValue::createInstance() {
  return KvSmartPtr<KvValue>(new KvRxObjectImpl<KvObjectWithImpl<KvValue, KvValueImpl>>(),
                             kvAdopt);
}

KvRxObjectPtr KvFieldValue::pseudoConstructor() { return createInstance(); }

KvSmartPtr<KvFieldValue> KvFieldValue::createInstance() {
  return KvSmartPtr<KvFieldValue>(
      new KvRxObjectImpl<KvObjectWithImpl<KvFieldValue, KvValueImpl>>(), kvAdopt);
}

KvValue::KvValue() : impl_(new KvValueImpl()) {}

KvValue::KvValue(double value) : KvValue() { assignDouble(value); }

KvValue::KvValue(const KvDbObjectId& id) : KvValue() { assignObjectId(id); }

KvValue::KvValue(const KvValue& other)
    : KvStaticRxObject<KvRxObject>(), impl_(new KvValueImpl(*other.impl_)) {}

KvValue& KvValue::operator=(const KvValue& other) { return assignFrom(other); }

KvValue::~KvValue() { delete impl_; }  // null in the embedded form

KvValue& KvValue::assignFrom(const KvValue& source) {
  if (this != &source) *impl_ = *source.impl_;
  return *this;
}

bool KvValue::copyValueFrom(const KvValue& source) {
  assignFrom(source);
  return true;
}

bool KvValue::reset() {
  impl_->dataType = dtUnknown;
  impl_->unitType = utNone;
  impl_->formatString = KvString();
  return true;
}

// --- Queries and assignments --------------------------------------------------------------

bool KvValue::hasData() const { return impl_->dataType != dtUnknown; }

int32_t KvValue::dataType() const { return impl_->dataType; }

int32_t KvValue::unitType() const { return impl_->unitType; }

uint32_t KvValue::flags() const { return impl_->flags; }

KvString KvValue::fetchFormat() const { return impl_->formatString; }

bool KvValue::fetchString(KvString& out) const {
  if (impl_->dataType != dtString) return false;
  out = impl_->textPayload();
  return true;
}

bool KvValue::fetchLong(int32_t& out) const {
  if (impl_->dataType != dtLong) return false;
  out = impl_->longPayload();
  return true;
}

bool KvValue::fetchObjectId(KvDbObjectId& out) const {
  if (impl_->dataType != dtObjectId) return false;
  out = impl_->idPayload();
  return true;
}

bool KvValue::fetchDate(KvTimeStamp& out) const {
  if (impl_->dataType != dtDate) return false;
  out = kvValueStampOf(impl_->datePayload());
  return true;
}

double KvValue::doubleValue() const {
  return impl_->dataType == dtDouble ? impl_->doublePayload() : 0.0;
}

KvDbObjectId KvValue::objectIdValue() const {
  return impl_->dataType == dtObjectId ? impl_->idPayload() : KvDbObjectId();
}

namespace {

// What every typed assignment does after setting the payload: the format goes when the data type
// changes, the flags lose "no value" and "fixed value string".
void becomeType(KvValueImpl& v, int32_t type, bool keepFormat) {
  if (!keepFormat && v.dataType != type) v.formatString = KvString();
  v.dataType = type;
  v.flags &= ~(KvValue::kNoValue | KvValue::kFixedValueString);
}

}  // namespace

void KvValue::assignString(const KvString& value) {
  impl_->assignString(value);
  becomeType(*impl_, dtString, false);
  impl_->unitType = utNone;
}

void KvValue::assignLong(int32_t value) {
  impl_->assignInt32(value);
  becomeType(*impl_, dtLong, false);
}

void KvValue::assignDouble(double value) {
  impl_->assignDouble(value);
  becomeType(*impl_, dtDouble, false);
}

void KvValue::assignObjectId(const KvDbObjectId& id) {
  impl_->putObjectId(id);
  impl_->formatString = KvString();
  becomeType(*impl_, dtObjectId, true);
  impl_->unitType = utNone;
}

void KvValue::assignDateSeconds(int64_t seconds) {
  impl_->assignInt64(dateFromSeconds(seconds));
  becomeType(*impl_, dtDate, false);
  impl_->unitType = utNone;
}

void KvValue::assignDate(const KvTimeStamp& stamp) {
  impl_->assignInt64(kvValueStoreDate(stamp));
  becomeType(*impl_, dtDate, true);
  impl_->unitType = utNone;
}

void KvValue::putFormat(const KvString& value) {
  impl_->formatString = value;
  impl_->flags = 0;
}

bool KvValue::operator==(const KvValue& other) const {
  const KvValueImpl& a = *impl_;
  const KvValueImpl& b = *other.impl_;
  if (a.dataType != b.dataType || a.flags != b.flags || a.unitType != b.unitType ||
      a.formatString != b.formatString || a.valueString != b.valueString)
    return false;
  // The payloads as the data type reads them: a value without payload and one whose payload is
  // the empty one of its type are equal.
  switch (a.dataType) {
    case dtUnknown:
    case dtLong:
      return a.longPayload() == b.longPayload();
    case dtDouble:
      return a.doublePayload() == b.doublePayload();
    case dtString:
      return a.textPayload() == b.textPayload();
    case dtDate:
      return a.datePayload() == b.datePayload();
    case dtPoint2d:
    case dtPoint3d: {
      const KvGePoint3d p = a.pointPayload(), q = b.pointPayload();
      return p.x == q.x && p.y == q.y && (a.dataType == dtPoint2d || p.z == q.z);
    }
    case dtObjectId:
      return a.idPayload() == b.idPayload();
    case dtGeneral:
      return a.bufferPayload() == b.bufferPayload();
    default:
      return true;
  }
}

// --- DWG ----------------------------------------------------------------------------------

void KvValue::writeDwgFields(KvDbDwgFiler& filer) const {
  const KvValueImpl& v = *impl_;
  const bool newer = newForm(filer.dwgVersion());
  if (newer) filer.writeInt32(int32_t(v.flags));
  const int32_t type = !newer && v.dataType == dtGeneral ? dtUnknown : v.dataType;
  filer.writeInt32(type);
  if (!newer || (v.flags & kNoValue) == 0) {
    switch (type) {
      case dtUnknown:
        filer.writeInt32(0);
        break;
      case dtLong:
        filer.writeInt32(v.longPayload());
        break;
      case dtDouble:
        filer.writeDouble(v.doublePayload());
        break;
      case dtString: {
        const KvString text = v.textPayload();
        if (newer || filer.filerKind() != KvDb::kFileFiler) {
          KvArray<uint8_t> bytes;
          bytes.resize(2 * text.length() + 2);
          for (int32_t i = 0; i < text.length(); ++i)
            putUInt16(bytes.writableData() + 2 * i, text[i]);
          putUInt16(bytes.writableData() + 2 * text.length(), 0);
          writeCountedBytes(filer, bytes.data(), bytes.length());
        } else {
          const KvAnsiString narrow(text, codePageOf(filer.database()));
          filer.writeInt32(narrow.length() + 1);
          filer.writeBytes(narrow.c_str(), uint32_t(narrow.length() + 1));
        }
        break;
      }
      case dtDate:
        if (newer) {
          uint8_t record[kDateRecordSize];
          dateRecord(v.datePayload(), record);
          writeCountedBytes(filer, record, kDateRecordSize);
        } else {
          uint8_t seconds[kDateSecondsSize];
          secondsBytes(v.datePayload(), seconds);
          writeCountedBytes(filer, seconds, kDateSecondsSize);
        }
        break;
      case dtPoint2d:
      case dtPoint3d: {
        const KvGePoint3d p = v.pointPayload();
        const double xyz[3] = {p.x, p.y, p.z};
        uint8_t bytes[24];
        const int32_t n = type == dtPoint2d ? 2 : 3;
        for (int32_t i = 0; i < n; ++i)
          storeRawDouble(bytes + 8 * i, xyz[i]);
        writeCountedBytes(filer, bytes, 8 * n);
        break;
      }
      case dtObjectId:
        filer.writeSoftPointerRef(v.idPayload());
        break;
      case dtGeneral: {
        // Only the newer form reaches here: the buffer with its length, which the reader takes
        // back as a buffer.
        const KvArray<uint8_t> buffer = v.bufferPayload();
        writeCountedBytes(filer, buffer.data(), buffer.length());
        break;
      }
      default:
        break;
    }
  }
  if (!newer) return;
  filer.writeInt32(v.unitType);
  filer.writeString(v.formatString);
  filer.writeString(v.valueString);
}

void KvValue::readDwgFields(KvDbDwgFiler& filer) {
  KvValueImpl& v = *impl_;
  const bool newer = newForm(filer.dwgVersion());
  v.flags = newer ? uint32_t(filer.readInt32()) : 0;
  v.dataType = filer.readInt32();
  if (newer && (v.flags & kNoValue) != 0) {
    v.resetPayload();
  } else {
    switch (v.dataType) {
      case dtUnknown:
      case dtLong:
        v.assignInt32(filer.readInt32());
        break;
      case dtDouble:
        v.assignDouble(filer.readDouble());
        break;
      case dtDate: {
        const KvArray<uint8_t> bytes = readCountedBytes(filer);
        v.assignInt64(bytes.isEmpty()
                          ? 0
                          : dateFromBytes(bytes.data(), bytes.length(), newer, v.datePayload()));
        break;
      }
      case dtPoint2d:
      case dtPoint3d: {
        const KvArray<uint8_t> bytes = readCountedBytes(filer);
        const int32_t wanted = v.dataType == dtPoint2d ? 2 : 3;
        double xyz[3];
        for (int32_t i = 0; i < 3; ++i)
          xyz[i] = i < wanted && bytes.length() >= 8 * (i + 1) ? rawDouble(bytes.data() + 8 * i)
                                                              : 0.0;
        if (wanted == 2)
          v.putPoint2d(KvGePoint2d(xyz[0], xyz[1]));
        else
          v.putPoint3d(KvGePoint3d(xyz[0], xyz[1], xyz[2]));
        break;
      }
      case dtObjectId: {
        KvDbObjectId id;
        filer.readHardPointerRef(id);
        v.putObjectId(id);
        break;
      }
      case dtGeneral:
        // The newer form files a byte buffer with its length (see the writer); reading those bytes
        // as a string would misread them and lose the buffer, so only the older form turns text.
        if (newer) {
          v.putBuffer(readCountedBytes(filer));
          break;
        }
        v.dataType = dtString;
        v.assignString(filer.readString());
        break;
      case dtString: {
        const KvArray<uint8_t> bytes = readCountedBytes(filer);
        // The writer keeps the narrow form for the files of older versions alone: what stays
        // in memory (copies, undo) is wide in every version, and read back the same way.
        if (newer || filer.filerKind() != KvDb::kFileFiler) {
          const int32_t units = bytes.length() / 2;
          std::u16string t;
          t.reserve(size_t(std::max(units - 1, 0)));
          for (int32_t i = 0; i + 1 < units; ++i)
            t.push_back(char16_t(getUInt16(bytes.data() + 2 * i)));
          v.assignString(KvString(std::u16string_view(t)));
        } else {
          v.assignString(bytes.length() > 1
                             ? KvString(reinterpret_cast<const char*>(bytes.data()),
                                        bytes.length() - 1, codePageOf(filer.database()))
                             : KvString());
        }
        break;
      }
      default:
        break;
    }
  }
  if (!newer) {
    if (v.dataType == dtUnknown || v.dataType == dtGeneral) v.flags = kNoValue | kNewValue;
    return;
  }
  v.unitType = filer.readInt32();
  v.formatString = filer.readString();
  v.valueString = filer.readString();
}

// --- DXF ----------------------------------------------------------------------------------

void KvValue::writeDxfFields(KvDbDxfFiler& filer) const {
  const KvValueImpl& v = *impl_;
  const bool newer = newForm(filer.dwgVersion());
  if (newer) filer.writeInt32(93, int32_t(v.flags));
  const int32_t type = !newer && v.dataType == dtGeneral ? dtUnknown : v.dataType;
  filer.writeInt32(90, type);
  switch (type) {
    case dtUnknown:
      filer.writeInt32(91, 0);
      break;
    case dtLong:
      filer.writeInt32(91, v.longPayload());
      break;
    case dtDouble:
      filer.writeDouble(140, v.doublePayload());
      break;
    case dtString: {
      const KvString text = v.textPayload();
      if (text.length() < kDxfPiece) {
        filer.writeString(1, text);
        break;
      }
      // Whole characters (an escape or a "%%" code is one) until a piece holds at least 250
      // units; every piece after which text remains is a group 2, the last one group 1.
      KvTextIterator characters(text.wideText(), text.length(), false,
                                codePageOf(filer.database()), nullptr, nullptr);
      KvString piece;
      for (int32_t more = characters.takeChars(kDxfPiece, piece); more != 0;
           more = characters.takeChars(kDxfPiece, piece))
        filer.writeString(more == 3 ? 2 : 1, piece);
      break;
    }
    case dtDate: {
      filer.writeInt32(92, newer ? kDateRecordSize : kDateSecondsSize);
      if (newer) {
        uint8_t record[kDateRecordSize];
        dateRecord(v.datePayload(), record);
        filer.writeBinaryChunk(310, record, kDateRecordSize);
      } else {
        uint8_t seconds[kDateSecondsSize];
        secondsBytes(v.datePayload(), seconds);
        filer.writeBinaryChunk(310, seconds, kDateSecondsSize);
      }
      break;
    }
    case dtPoint2d: {
      const KvGePoint3d p = v.pointPayload();
      filer.writePoint3d(11, KvGePoint3d(p.x, p.y, 0.0));
      break;
    }
    case dtPoint3d:
      filer.writePoint3d(11, v.pointPayload());
      break;
    case dtObjectId:
      filer.writeObjectId(330, v.idPayload());
      break;
    default:
      break;
  }
  if (!newer) return;
  filer.writeInt32(94, v.unitType);
  filer.writeString(300, v.formatString);
  filer.writeString(302, v.valueString);
  filer.writeString(304, KvString(kValueEnd));
}

KvResult KvValue::readDxfFields(KvDbDxfFiler& filer) {
  KvValueImpl& v = *impl_;
  const bool newer = newForm(filer.dwgVersion());
  v.flags = 0;
  std::u16string accumulated;
  bool textPending = false;
  const auto flushText = [&] {
    if (textPending) v.assignString(KvString(std::u16string_view(accumulated)));
    textPending = false;
  };
  bool complete = false;
  KvResult result = eOk;
  // Every pass consumes one group, so the file's length bounds the loop.
  while (!filer.atSubclassDataEnd() && (newer || !complete)) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 1:
      case 2: {
        KvString piece;
        filer.readString(piece);
        accumulated.append(piece.view());
        // The text is built once per group 1 (and once at the end), never once per piece, so
        // that many pieces cost time in proportion to their length.
        textPending = true;
        if (code == 1) {
          flushText();
          v.dataType = dtString;
          complete = true;
        }
        break;
      }
      case 11: {
        KvGePoint3d p;
        filer.readPoint3d(p);
        if (v.dataType == dtPoint2d)
          v.putPoint2d(KvGePoint2d(p.x, p.y));
        else
          v.putPoint3d(p);
        complete = true;
        break;
      }
      case 90:
        v.dataType = filer.readInt32();
        if (newer && (v.flags & kNoValue) != 0) v.resetPayload();
        break;
      case 91:
        v.assignInt32(filer.readInt32());
        complete = true;
        break;
      case 92:
        filer.readInt32();
        break;
      case 93:
        v.flags = uint32_t(filer.readInt32());
        break;
      case 94:
        v.unitType = filer.readInt32();
        break;
      case 140:
        v.assignDouble(filer.readDouble());
        complete = true;
        break;
      case 300:
        filer.readString(v.formatString);
        break;
      case 302:
        filer.readString(v.valueString);
        break;
      case 304: {
        KvString end;
        filer.readString(end);
        flushText();
        return result;
      }
      case 310: {
        KvBinaryData chunk;
        filer.readBinaryChunk(chunk);
        complete = true;
        if (v.dataType != dtDate ||
            chunk.length() < (newer ? kDateRecordSize : kDateSecondsSize)) {
          // A chunk for a value that is no date, or one too short to hold a date.
          result = eInvalidResBuf;
        } else {
          v.assignInt64(dateFromBytes(chunk.data(), chunk.length(), newer, v.datePayload()));
        }
        break;
      }
      case 330: {
        KvDbObjectId id;
        filer.readObjectId(id);
        v.putObjectId(id);
        complete = true;
        break;
      }
      default:
        break;
    }
  }
  flushText();
  return result;
}

// --- Result-buffer chains -----------------------------------------------------------------

bool KvValue::writeResBuf(KvSmartPtr<KvResBuf>& out) const {
  const KvValueImpl& v = *impl_;
  KvResBufPtr head = KvResBuf::newWithInt32(93, int32_t(v.flags));
  KvResBufPtr tail = head;
  const auto append = [&tail](const KvResBufPtr& next) { tail = tail->linkNext(next.get()); };
  append(KvResBuf::newWithInt32(90, v.dataType));
  if ((v.flags & kNoValue) == 0) {
    switch (v.dataType) {
      case dtUnknown:
        append(KvResBuf::newWithInt32(91, 0));
        break;
      case dtLong:
        append(KvResBuf::newWithInt32(91, v.longPayload()));
        break;
      case dtDouble:
        append(KvResBuf::createWithReal(140, v.doublePayload()));
        break;
      case dtString:
        append(KvResBuf::createWithString(1, v.textPayload()));
        break;
      case dtDate: {
        uint8_t record[kDateRecordSize];
        dateRecord(v.datePayload(), record);
        KvBinaryData bytes;
        bytes.resize(kDateRecordSize);
        std::memcpy(bytes.writableData(), record, kDateRecordSize);
        append(KvResBuf::newWithInt32(92, kDateRecordSize));
        KvResBufPtr chunk = KvResBuf::create(310);
        chunk->storeByteArray(bytes);
        append(chunk);
        break;
      }
      case dtPoint2d: {
        const KvGePoint3d p = v.pointPayload();
        append(KvResBuf::createWithPoint2d(11, KvGePoint2d(p.x, p.y)));
        break;
      }
      case dtPoint3d:
        append(KvResBuf::createWithPoint3d(11, v.pointPayload()));
        break;
      case dtObjectId:
        append(KvResBuf::createWithObjectId(330, v.idPayload()));
        break;
      default:
        break;
    }
  }
  append(KvResBuf::newWithInt32(94, v.unitType));
  append(KvResBuf::createWithString(300, v.formatString));
  append(KvResBuf::createWithString(302, v.valueString));
  out = head;
  return true;
}

bool KvValue::readResBuf(const KvResBuf* first) {
  KvValueImpl& v = *impl_;
  for (KvResBufPtr buffer(const_cast<KvResBuf*>(first)); buffer; buffer = buffer->nextInChain()) {
    // A buffer whose code carries another kind of value than the code promises is left out.
    try {
      switch (buffer->groupCode()) {
        case 1:
        case KvResBufCode::kString:
          assignString(buffer->stringValue());
          break;
        case 11:
        case 5009:
          v.putPoint3d(buffer->point3dValue());
          v.dataType = dtPoint3d;
          break;
        case 40:
        case 140:
        case KvResBufCode::kReal:
          assignDouble(buffer->doubleValue());
          break;
        case 91:
          assignLong(buffer->intValue());
          break;
        case 93:
          v.flags = uint32_t(buffer->intValue());
          break;
        case 94:
          v.unitType = buffer->intValue();
          break;
        case 280:
          assignLong(int8_t(buffer->int8Value()));
          break;
        case 290:
          assignLong(buffer->boolValue() ? 1 : 0);
          break;
        case 300:
          v.formatString = buffer->stringValue();
          break;
        case 302:
          v.valueString = buffer->stringValue();
          break;
        case 310:
          if (v.dataType == dtDate) {
            const KvBinaryData bytes = buffer->byteArrayValue();
            if (bytes.length() >= kDateRecordSize)
              assignDate(kvValueStampOf(dateFromRecord(bytes.data(), v.datePayload())));
          }
          break;
        case KvResBufCode::kPoint: {
          const KvGePoint3d p = buffer->point3dValue();
          v.putPoint2d(KvGePoint2d(p.x, p.y));
          v.dataType = dtPoint2d;
          break;
        }
        case KvResBufCode::kInt16:
          assignLong(buffer->int16Value());
          break;
        case KvResBufCode::kAngle:
        case 5008:
          assignDouble(buffer->doubleValue());
          v.unitType = utAngle;
          break;
        case KvResBufCode::kColor:
          assignLong(int32_t(uint16_t(buffer->colorValue().indexValue())));
          break;
        default:
          // 90 (the data type), 92 and 5010 (byte counts) and every other code set nothing.
          break;
      }
    } catch (const KvError&) {
    }
  }
  v.flags &= ~(kNoValue | kFixedValueString);
  return true;
}
