#include "KvValue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KvCodePageTable.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvError.h"
#include "KvGePoint3d.h"
#include "KvTimeStamp.h"

namespace {

// The first version of the newer value form (flags, unit type, format and value string).
constexpr KvDb::DwgVersion kNewForm = KvDb::DwgVersion(26);
constexpr int32_t kDateRecordSize = 16;
constexpr int32_t kDateSecondsSize = 8;
// DXF text groups are cut into pieces of this many UTF-16 units.
constexpr int32_t kDxfPiece = 250;
const KvChar kValueEnd[] = u"ACVALUE_END";
// Bytes of a payload read from a DWG filer at a time: a count from the file sizes nothing.
constexpr int32_t kReadPiece = 4096;

bool newForm(KvDb::DwgVersion version) { return version >= kNewForm; }

KvTimeStamp stampOf(int64_t date) {
  KvTimeStamp stamp;
  stamp.setJulianDayAndMs(uint32_t(uint64_t(date) >> 32), uint32_t(uint64_t(date) & 0xFFFFFFFFu));
  return stamp;
}

int64_t dateOf(const KvTimeStamp& stamp) {
  return int64_t((uint64_t(stamp.julianDay()) << 32) | stamp.msecPastMidnight());
}

int64_t secondsOf(int64_t date) { return stampOf(date).toUnixSeconds(); }

int64_t dateFromSeconds(int64_t seconds) {
  KvTimeStamp stamp;
  stamp.setFromUnixSeconds(seconds);
  return dateOf(stamp);
}

void putUInt16(uint8_t* at, int value) {
  at[0] = uint8_t(value & 0xFF);
  at[1] = uint8_t((value >> 8) & 0xFF);
}

int getUInt16(const uint8_t* at) { return at[0] | (at[1] << 8); }

void dateRecord(int64_t date, uint8_t (&record)[kDateRecordSize]) {
  const KvTimeStamp stamp = stampOf(date);
  const int fields[8] = {stamp.year(),   stamp.month(),  0,
                         stamp.day(),    stamp.hour(),   stamp.minute(),
                         stamp.second(), stamp.millisecond()};
  for (int i = 0; i < 8; ++i)
    putUInt16(record + 2 * i, fields[i]);
}

// A record with a field out of range keeps what was set before that field.
int64_t dateFromRecord(const uint8_t* record, int64_t previous) {
  const int year = getUInt16(record), month = getUInt16(record + 2), day = getUInt16(record + 6);
  const int hour = getUInt16(record + 8), minute = getUInt16(record + 10);
  const int second = getUInt16(record + 12), ms = getUInt16(record + 14);
  KvTimeStamp stamp = stampOf(previous);
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1) return previous;
  try {
    stamp.setDate(month, day, year);
  } catch (const KvError&) {
    return previous;
  }
  if (hour <= 23 && minute <= 59 && second <= 59 && ms <= 999)
    stamp.setTime(hour, minute, second, ms);
  return dateOf(stamp);
}

int64_t loadInt64(const uint8_t* at) {
  int64_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// Infinities, NaN and subnormal numbers of a file read as 0.
double rawDouble(const uint8_t* at) {
  double v;
  std::memcpy(&v, at, sizeof v);
  return std::isnormal(v) ? v : 0.0;
}

// The bytes a DWG payload announces: read piece by piece, so that memory follows the data the
// file holds, not the count it claims. A negative count reads nothing.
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

}  // namespace

void KvValue::resetPayload() {
  switch (dataType) {
    case dtLong:
      longValue = 0;
      break;
    case dtDouble:
      doubleValue = 0.0;
      break;
    case dtString:
      text = KvString();
      break;
    case dtDate:
      date = 0;
      break;
    case dtPoint3d:
      point[0] = point[1] = point[2] = 0.0;
      break;
    default:
      break;
  }
}

bool KvValue::operator==(const KvValue& o) const {
  return dataType == o.dataType && flags == o.flags && unitType == o.unitType &&
         format == o.format && valueString == o.valueString && longValue == o.longValue &&
         doubleValue == o.doubleValue && text == o.text && date == o.date &&
         point[0] == o.point[0] && point[1] == o.point[1] && point[2] == o.point[2] &&
         objectId == o.objectId && buffer == o.buffer;
}

void KvValue::writeDwgFields(KvDbDwgFiler& filer) const {
  const bool newer = newForm(filer.dwgVersion());
  if (newer) filer.writeInt32(int32_t(flags));
  const int32_t type = !newer && dataType == dtGeneral ? dtUnknown : dataType;
  filer.writeInt32(type);
  if (!newer || (flags & kNoValue) == 0) {
    switch (type) {
      case dtUnknown:
        filer.writeInt32(0);
        break;
      case dtLong:
        filer.writeInt32(longValue);
        break;
      case dtDouble:
        filer.writeDouble(doubleValue);
        break;
      case dtString:
        if (newer || filer.filerKind() != KvDb::kFileFiler) {
          KvArray<uint8_t> bytes;
          bytes.resize(2 * text.length() + 2);
          for (int32_t i = 0; i < text.length(); ++i)
            putUInt16(bytes.writableData() + 2 * i, text[i]);
          putUInt16(bytes.writableData() + 2 * text.length(), 0);
          writeCountedBytes(filer, bytes.data(), bytes.length());
        } else {
          const char* narrow = text.toAnsi();
          const int32_t n = int32_t(std::strlen(narrow));
          writeCountedBytes(filer, reinterpret_cast<const uint8_t*>(narrow), n + 1);
        }
        break;
      case dtDate:
        if (newer) {
          uint8_t record[kDateRecordSize];
          dateRecord(date, record);
          writeCountedBytes(filer, record, kDateRecordSize);
        } else {
          const int64_t seconds = secondsOf(date);
          writeCountedBytes(filer, reinterpret_cast<const uint8_t*>(&seconds), kDateSecondsSize);
        }
        break;
      case dtPoint2d:
      case dtPoint3d:
        writeCountedBytes(filer, reinterpret_cast<const uint8_t*>(point),
                          type == dtPoint2d ? 16 : 24);
        break;
      case dtObjectId:
        filer.writeSoftPointerRef(objectId);
        break;
      case dtGeneral:
        writeCountedBytes(filer, buffer.data(), buffer.length());
        break;
      default:
        break;
    }
  }
  if (!newer) return;
  filer.writeInt32(unitType);
  filer.writeString(format);
  filer.writeString(valueString);
}

void KvValue::readDwgFields(KvDbDwgFiler& filer) {
  const bool newer = newForm(filer.dwgVersion());
  flags = newer ? uint32_t(filer.readInt32()) : 0;
  dataType = filer.readInt32();
  if (newer && (flags & kNoValue) != 0) {
    resetPayload();
  } else {
    switch (dataType) {
      case dtUnknown:
      case dtLong:
        longValue = filer.readInt32();
        break;
      case dtDouble:
        doubleValue = filer.readDouble();
        break;
      case dtDate: {
        const KvArray<uint8_t> bytes = readCountedBytes(filer);
        if (bytes.isEmpty()) {
          date = 0;
        } else if (!newer && bytes.length() >= kDateSecondsSize) {
          const int64_t seconds = loadInt64(bytes.data());
          date = seconds == -1 ? 0 : dateFromSeconds(seconds);
        } else if (newer && bytes.length() >= kDateRecordSize) {
          date = dateFromRecord(bytes.data(), date);
        }
        break;
      }
      case dtPoint2d:
      case dtPoint3d: {
        const KvArray<uint8_t> bytes = readCountedBytes(filer);
        const int32_t wanted = dataType == dtPoint2d ? 2 : 3;
        for (int32_t i = 0; i < 3; ++i)
          point[i] = i < wanted && bytes.length() >= 8 * (i + 1) ? rawDouble(bytes.data() + 8 * i)
                                                                  : 0.0;
        break;
      }
      case dtObjectId:
        filer.readHardPointerRef(objectId);
        break;
      case dtGeneral:
        if (newer) {
          buffer = readCountedBytes(filer);
          break;
        }
        dataType = dtString;
        text = filer.readString();
        break;
      case dtString: {
        const KvArray<uint8_t> bytes = readCountedBytes(filer);
        if (newer) {
          const int32_t units = bytes.length() / 2;
          std::u16string t;
          for (int32_t i = 0; i + 1 < units; ++i)
            t.push_back(char16_t(getUInt16(bytes.data() + 2 * i)));
          text = KvString(std::u16string_view(t));
        } else {
          text = bytes.length() > 1
                     ? KvString(reinterpret_cast<const char*>(bytes.data()), bytes.length() - 1,
                                kvrxSystemCodePage())
                     : KvString();
        }
        break;
      }
      default:
        break;
    }
  }
  if (!newer) {
    if (dataType == dtUnknown || dataType == dtGeneral) flags = kNoValue | kNewValue;
    return;
  }
  unitType = filer.readInt32();
  format = filer.readString();
  valueString = filer.readString();
}

void KvValue::writeDxfFields(KvDbDxfFiler& filer) const {
  const bool newer = newForm(filer.dwgVersion());
  if (newer) filer.writeInt32(93, int32_t(flags));
  const int32_t type = !newer && dataType == dtGeneral ? dtUnknown : dataType;
  filer.writeInt32(90, type);
  switch (type) {
    case dtUnknown:
      filer.writeInt32(91, 0);
      break;
    case dtLong:
      filer.writeInt32(91, longValue);
      break;
    case dtDouble:
      filer.writeDouble(140, doubleValue);
      break;
    case dtString: {
      // Every piece after which text remains is a group 2; the last one is group 1.
      int32_t at = 0;
      while (text.length() - at >= kDxfPiece) {
        filer.writeString(2, text.substring(at, kDxfPiece));
        at += kDxfPiece;
      }
      filer.writeString(1, text.substring(at, text.length() - at));
      break;
    }
    case dtDate:
      if (newer) {
        uint8_t record[kDateRecordSize];
        dateRecord(date, record);
        filer.writeInt32(92, kDateRecordSize);
        filer.writeBinaryChunk(310, record, kDateRecordSize);
      } else {
        const int64_t seconds = secondsOf(date);
        filer.writeInt32(92, kDateSecondsSize);
        filer.writeBinaryChunk(310, reinterpret_cast<const uint8_t*>(&seconds),
                               kDateSecondsSize);
      }
      break;
    case dtPoint2d:
      filer.writePoint3d(11, KvGePoint3d(point[0], point[1], 0.0));
      break;
    case dtPoint3d:
      filer.writePoint3d(11, KvGePoint3d(point[0], point[1], point[2]));
      break;
    case dtObjectId:
      filer.writeObjectId(330, objectId);
      break;
    default:
      break;
  }
  if (!newer) return;
  filer.writeInt32(94, unitType);
  filer.writeString(300, format);
  filer.writeString(302, valueString);
  filer.writeString(304, KvString(kValueEnd));
}

KvResult KvValue::readDxfFields(KvDbDxfFiler& filer) {
  const bool newer = newForm(filer.dwgVersion());
  flags = 0;
  KvString accumulated;
  bool complete = false;
  KvResult result = eOk;
  while (!filer.atSubclassDataEnd() && (newer || !complete)) {
    switch (filer.nextGroupCode()) {
      case 1: {
        KvString piece;
        filer.readString(piece);
        accumulated = accumulated + piece;
        text = accumulated;
        dataType = dtString;
        complete = true;
        break;
      }
      case 2: {
        KvString piece;
        filer.readString(piece);
        accumulated = accumulated + piece;
        text = accumulated;
        break;
      }
      case 11: {
        KvGePoint3d p;
        filer.readPoint3d(p);
        point[0] = p.x;
        point[1] = p.y;
        point[2] = dataType == dtPoint2d ? 0.0 : p.z;
        complete = true;
        break;
      }
      case 90:
        dataType = filer.readInt32();
        if (newer && (flags & kNoValue) != 0) resetPayload();
        break;
      case 91:
        longValue = filer.readInt32();
        complete = true;
        break;
      case 92:
        filer.readInt32();
        break;
      case 93:
        flags = uint32_t(filer.readInt32());
        break;
      case 94:
        unitType = filer.readInt32();
        break;
      case 140:
        doubleValue = filer.readDouble();
        complete = true;
        break;
      case 300:
        filer.readString(format);
        break;
      case 302:
        filer.readString(valueString);
        break;
      case 304: {
        KvString end;
        filer.readString(end);
        return result;
      }
      case 310: {
        KvBinaryData chunk;
        filer.readBinaryChunk(chunk);
        complete = true;
        if (dataType != dtDate) {
          result = eInvalidResBuf;
        } else if (!newer && chunk.length() >= kDateSecondsSize) {
          const int64_t seconds = loadInt64(chunk.data());
          date = seconds == -1 ? 0 : dateFromSeconds(seconds);
        } else if (newer && chunk.length() >= kDateRecordSize) {
          date = dateFromRecord(chunk.data(), date);
        }
        break;
      }
      case 330:
        filer.readObjectId(objectId);
        complete = true;
        break;
      default:
        break;
    }
  }
  return result;
}
