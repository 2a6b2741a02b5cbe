// The rows of the HEADER section: for every variable of KvDbDxfHeaderVariables.inc, how its
// items are written and read. A variable that goes through a database accessor or a field of the
// header block is written and read by the kind of its value; one with rules of its own names them
// in its row. The names are looked up in an index sorted once.
#include "KvDbDxfHeaderTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <type_traits>

#include "KvCmColor.h"
#include "KvCodePageNames.h"
#include "KvDbArrowheads.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbDictionary.h"
#include "KvDbDwgVersion.h"
#include "KvDbDxfFormat.h"
#include "KvDbDxfHeaderReports.h"
#include "KvDbDxfHeaderState.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbHostAppServices.h"
#include "KvDbRawHeader.h"
#include "KvDbSymbolTableRecord.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvString.h"
#include "KvSysvarErrors.h"
#include "KvTimeStamp.h"

namespace {

using Kind = KvDbDxfHeaderKind;
using Var = KvDbDxfHeaderVar;
using Out = KvDbDxfHeaderOut;
using In = KvDbDxfHeaderIn;
using Row = KvDbDxfHeaderRow;
using D = KvDbDatabase;
using S = KvDbDatabaseSummaryInfo;
using H = KvDbHostAppServices;
using V = KvDbHeader::Variables;
using St = KvDbDxfHeaderState;
using namespace KvDbDxfFormat;

// Versions at which the section changes form.
constexpr int32_t kLastInt16MaintenanceVersion = 31;
constexpr int32_t kFirstInt8XclipframeVersion = 29;
constexpr int32_t kFirstUpperCodePageVersion = 20;
constexpr int32_t kFirstMixedCaseByLayerVersion = 22;
constexpr int32_t kFirst3dInsbaseVersion = 12;
constexpr int32_t kFirst3dExtentsVersion = 14;

constexpr double kMsPerDay = 86400000.0;

template <class>
[[maybe_unused]] inline constexpr bool kDependentFalse = false;

KvDbHeader::Variables& varsOf(KvDbDatabase& db) { return kvdbRawHeader(&db).vars; }

// ---------------------------------------------------------------------------------------------
// Values by their kind

template <class T>
void writeValue(KvDbDxfWriter& w, const KvDbDxfHeaderRow& row, const T& value) {
  const KvStaticString name = row.nameText();
  if constexpr (std::is_arithmetic_v<T>) {
    switch (row.kind) {
      case Kind::Bool:
        w.writeHeaderBool(name, row.groupCode, value != 0);
        return;
      case Kind::Int8:
      case Kind::Flag8:
        w.writeHeaderInt8(name, row.groupCode, int8_t(value));
        return;
      case Kind::Int16:
      case Kind::Flag16:
      case Kind::UInt16:
      case Kind::Color16:
        w.writeHeaderInt16(name, row.groupCode, int16_t(value));
        return;
      case Kind::Int64:
        w.filer()->writeTagString(kCodeVariableName, name);
        w.filer()->writeInt64(row.groupCode, int64_t(value));
        return;
      case Kind::Double:
        w.writeHeaderReal(name, double(value), row.precision);
        return;
      case Kind::Angle:
        w.writeHeaderAngle(name, double(value));
        return;
      default:
        kvThrowError(eInvalidInput);
    }
  } else if constexpr (std::is_same_v<T, KvString>) {
    if (row.kind == Kind::TagString)
      w.writeHeaderTagString(name, row.groupCode, value);
    else
      w.writeHeaderString(name, row.groupCode, value);
  } else if constexpr (std::is_same_v<T, KvGePoint3d>) {
    w.writeHeaderPoint(name, row.groupCode, value, row.precision);
  } else if constexpr (std::is_same_v<T, KvGePoint2d>) {
    w.writeHeaderPoint2d(name, row.groupCode, value);
  } else if constexpr (std::is_same_v<T, KvGeVector3d>) {
    // Adding zero turns a negative zero into 0, which is how these axes are written.
    w.writeHeaderPoint(name, row.groupCode,
                       KvGePoint3d(value.x + 0.0, value.y + 0.0, value.z + 0.0), row.precision);
  } else {
    static_assert(kDependentFalse<T>, "no DXF header item for this type");
  }
}

struct Value {
  int64_t i = 0;
  double d = 0;
  KvString s;
  KvGePoint2d p2;
  KvGePoint3d p3;
  KvDbHandle h;
};

Value readValue(KvDbDxfFiler& f, Kind kind) {
  Value v;
  switch (kind) {
    case Kind::None:
      break;
    case Kind::String:
    case Kind::TagString:
      f.readString(v.s);
      break;
    case Kind::Bool:
      v.i = f.readBool() ? 1 : 0;
      break;
    case Kind::Int8:
    case Kind::Flag8:
      v.i = f.readInt8();
      break;
    case Kind::Int16:
    case Kind::Flag16:
    case Kind::Color16:
      v.i = f.readInt16();
      break;
    case Kind::UInt16:
      v.i = f.readUInt16();
      break;
    case Kind::Int64:
      v.i = f.readInt64();
      break;
    case Kind::Double:
      v.d = f.readDouble();
      break;
    case Kind::Angle:
      v.d = f.readAngle();
      break;
    case Kind::Point2d:
      f.readPoint2d(v.p2);
      break;
    case Kind::Point3d:
    case Kind::Vector3d:
      f.readPoint3d(v.p3);
      break;
    case Kind::Handle:
      v.h = f.readHandle();
      break;
  }
  return v;
}

template <class T>
T convertValue(const Value& v, Kind kind) {
  if constexpr (std::is_arithmetic_v<T>) {
    switch (kind) {
      case Kind::Flag8:
      case Kind::Flag16:
        return T(v.i != 0);
      case Kind::Double:
      case Kind::Angle:
        return T(v.d);
      default:
        return T(v.i);
    }
  } else if constexpr (std::is_same_v<T, KvString>) {
    return v.s;
  } else if constexpr (std::is_same_v<T, KvGePoint3d>) {
    return v.p3;
  } else if constexpr (std::is_same_v<T, KvGePoint2d>) {
    return v.p2;
  } else if constexpr (std::is_same_v<T, KvGeVector3d>) {
    return KvGeVector3d(v.p3.x, v.p3.y, v.p3.z);
  } else {
    static_assert(kDependentFalse<T>, "no DXF header item for this type");
  }
}

template <class P>
void applySetter(KvDbDatabase& db, void (KvDbDatabase::*setter)(P), const Value& v, Kind kind) {
  (db.*setter)(convertValue<std::remove_cvref_t<P>>(v, kind));
}

template <class T>
void storeRaw(T& field, const Value& v, Kind kind) {
  field = convertValue<T>(v, kind);
}

// ---------------------------------------------------------------------------------------------
// Writing, for the variables with rules of their own

// The name of the symbol table record, or empty when the id is null or names no record.
KvString recordNameOf(KvDbObjectId id) {
  if (id.isNull()) return KvString();
  const KvSmartPtr<KvDbObject> object = id.open();
  const KvSmartPtr<KvDbSymbolTableRecord> record = KvDbSymbolTableRecord::query(object.get());
  return record ? record->fetchName() : KvString();
}

KvString recordNameOr(KvDbObjectId id, const KvString& fallback) {
  return id.isNull() ? fallback : recordNameOf(id);
}

double julianOf(const KvTimeStamp& t) {
  return double(t.julianDay()) + t.msecPastMidnight() / kMsPerDay;
}

// The key under which the multiline style dictionary holds the current multiline style.
KvString mlineStyleKey(KvDbDatabase& db) {
  const KvDbObjectId dictId = kvdbRawHeader(&db).ids.mlineStyleDictionary;
  if (dictId.isNull()) return KvString();
  const KvSmartPtr<KvDbObject> object = dictId.openOrThrow();
  const KvSmartPtr<KvDbDictionary> dict = KvDbDictionary::castByBuiltinClass(object.get());
  if (!dict) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbDictionary::staticClass());
  return dict->keyOfId(db.fetchCMLSTYLE());
}

constexpr KvChar kStandardName[] = u"Standard";
constexpr KvChar kLayerZeroName[] = u"0";

// Variables written by another variable's rule ($CUSTOMPROPERTY goes out with its tag), and the
// names that are read but never written.
void writeNothing(const Out&, const Row&) {}

// The version of the file being written.
void writeVersionSignature(const Out& out, const Row& row) {
  const char* signature = kvdbDwgVersionString(out.version);
  out.writer.writeHeaderTagString(row.nameText(), row.groupCode,
                                  KvString(signature ? signature : "", KvCodePage(0)));
}

// A 16-bit item of group 70 up to version 31, a 32-bit item of group 90 from then on.
void writeMaintenance(const Out& out, const Row& row) {
  const KvStaticString name = row.nameText();
  if (out.version <= kLastInt16MaintenanceVersion)
    out.writer.writeHeaderInt16(name, 70, int16_t(out.maintenance));
  else
    out.writer.writeHeaderInt32(name, 90, out.maintenance);
}

void writeCodePageName(const Out& out, const Row& row) {
  KvString page = kvCodePageName(KvCodePage(out.db.fetchDWGCODEPAGE()));
  if (out.version >= kFirstUpperCodePageVersion) page.toUpper();
  out.writer.writeHeaderTagString(row.nameText(), row.groupCode, page);
}

// A drawing property; an empty one is not written at all.
template <auto Get>
void writeSummaryText(const Out& out, const Row& row) {
  const KvString text = (*kvdbSummaryInfoOf(&out.db).*Get)();
  if (!text.isEmpty()) out.writer.writeHeaderTagString(row.nameText(), row.groupCode, text);
}

// Every custom pair goes out here, tag then value; a pair without a tag cannot be read back under
// a name and is left out, an empty value is written as it is.
void writeCustomProperties(const Out& out, const Row& row) {
  const KvStaticString name = row.nameText();
  const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(&out.db);
  const KvString valueName(u"$CUSTOMPROPERTY");
  for (int32_t i = 0, count = info->customInfoCount(); i < count; ++i) {
    KvString tag, value;
    info->customInfoAt(i, tag, value);
    if (tag.isEmpty()) continue;
    out.writer.writeHeaderTagString(name, row.groupCode, tag);
    out.writer.writeHeaderTagString(valueName, row.groupCode, value);
  }
}

// A point that versions before First3d hold without its z.
template <auto Fetch, int32_t First3d>
void writePointFlatBefore(const Out& out, const Row& row) {
  const KvGePoint3d p = (out.db.*Fetch)();
  if (out.version < First3d)
    out.writer.writeHeaderPoint2d(row.nameText(), row.groupCode, KvGePoint2d(p.x, p.y));
  else
    out.writer.writeHeaderPoint(row.nameText(), row.groupCode, p);
}

// Extents with a coordinate of 1e100 or more are no extents. A file without layouts has every
// reader take its header's extents into the layout of their space, whose audit refuses such a
// value: they go into that file as the empty extents of a new drawing, which a reader
// recomputes, as the Release 12 DWG header has them.
bool extentInRange(const KvGePoint3d& p) {
  return std::fabs(p.x) < 1e100 && std::fabs(p.y) < 1e100 && std::fabs(p.z) < 1e100;
}

template <auto FetchMin, auto FetchMax, auto Empty, bool Max, int32_t First3d>
void writeSpaceExtent(const Out& out, const Row& row) {
  const KvGePoint3d low = (out.db.*FetchMin)(), high = (out.db.*FetchMax)();
  KvGePoint3d p = Max ? high : low;
  if (out.version <= int32_t(KvDb::kDwgAC1014) && !(extentInRange(low) && extentInRange(high)))
    p = V().*Empty;
  if (out.version < First3d)
    out.writer.writeHeaderPoint2d(row.nameText(), row.groupCode, KvGePoint2d(p.x, p.y));
  else
    out.writer.writeHeaderPoint(row.nameText(), row.groupCode, p);
}

// A setting the application holds; without host services it is not written.
template <auto Fetch>
void writeHostInt16(const Out& out, const Row& row) {
  if (KvDbHostAppServices* host = out.db.hostServices())
    out.writer.writeHeaderInt16(row.nameText(), row.groupCode, (host->*Fetch)());
}

template <auto Fetch>
void writeHostFlag(const Out& out, const Row& row) {
  if (KvDbHostAppServices* host = out.db.hostServices())
    out.writer.writeHeaderInt16(row.nameText(), row.groupCode, (host->*Fetch)() ? 1 : 0);
}

// Written only when it is on.
void writeBlipMode(const Out& out, const Row& row) {
  KvDbHostAppServices* host = out.db.hostServices();
  if (host && host->fetchBLIPMODE()) out.writer.writeHeaderInt16(row.nameText(), row.groupCode, 1);
}

template <auto Fetch>
void writeRecordName(const Out& out, const Row& row) {
  out.writer.writeHeaderString(row.nameText(), row.groupCode, recordNameOf((out.db.*Fetch)()));
}

template <auto Field>
void writeRecordNameOfField(const Out& out, const Row& row) {
  out.writer.writeHeaderString(row.nameText(), row.groupCode, recordNameOf(varsOf(out.db).*Field));
}

// The record's name, or the fallback when the variable names none.
template <auto Fetch, const KvChar* Fallback>
void writeRecordNameOr(const Out& out, const Row& row) {
  out.writer.writeHeaderString(row.nameText(), row.groupCode,
                               recordNameOr((out.db.*Fetch)(), Fallback));
}

// Versions before 22 write the ByLayer linetype in capitals.
void writeLinetypeName(const Out& out, const Row& row) {
  const KvDbObjectId id = out.db.fetchCELTYPE();
  KvString text = recordNameOf(id.isNull() ? out.db.byLayerLinetypeId() : id);
  if (id.isNull() && text.isEmpty()) text = u"ByLayer";
  if (out.version < kFirstMixedCaseByLayerVersion && text.compareIgnoringCase(u"BYLAYER") == 0)
    text.toUpper();
  out.writer.writeHeaderString(row.nameText(), row.groupCode, text);
}

void writeDimStyleName(const Out& out, const Row& row) {
  out.writer.writeHeaderString(
      row.nameText(), row.groupCode,
      recordNameOr(out.db.fetchDIMSTYLE(),
                   out.db.fetchMEASUREMENT() != 0 ? u"ISO-25" : u"Standard"));
}

void writeMlineStyleName(const Out& out, const Row& row) {
  out.writer.writeHeaderString(row.nameText(), row.groupCode, mlineStyleKey(out.db));
}

template <auto Fetch>
void writeArrowName(const Out& out, const Row& row) {
  out.writer.writeHeaderTagString(row.nameText(), row.groupCode,
                                  kvdbArrowNameOfBlock((out.db.*Fetch)()));
}

template <auto Fetch>
void writeColorIndex(const Out& out, const Row& row) {
  out.writer.writeHeaderInt16(row.nameText(), row.groupCode, (out.db.*Fetch)().indexValue());
}

template <auto Fetch>
void writeInt16(const Out& out, const Row& row) {
  out.writer.writeHeaderInt16(row.nameText(), row.groupCode, int16_t((out.db.*Fetch)()));
}

// Older readers know no unit 6 (fractional with stacked text): 8 stands for it.
void writeDimUnit(const Out& out, const Row& row) {
  const int32_t unit = out.db.fetchDIMUNIT();
  out.writer.writeHeaderInt16(row.nameText(), row.groupCode, int16_t(unit == 6 ? 8 : unit));
}

// A time stamp as a Julian date.
template <auto Fetch>
void writeJulian(const Out& out, const Row& row) {
  out.writer.writeHeaderReal(row.nameText(), julianOf((out.db.*Fetch)()), row.precision);
}

void writeHandling(const Out& out, const Row& row) {
  out.writer.writeHeaderInt16(row.nameText(), row.groupCode, 1);
}

void writeHandleSeed(const Out& out, const Row& row) {
  out.writer.filer()->writeTagString(kCodeVariableName, row.nameText());
  out.writer.filer()->writeHandle(row.groupCode, out.db.nextHandleSeed());
}

// Written only for a plot style that is named by its object.
void writePlotStyleHandle(const Out& out, const Row& row) {
  if (out.db.fetchCEPSNTYPE() == 3 && !out.db.fetchCEPSNID().isNull())
    out.writer.writeHeaderObjectId(row.nameText(), row.groupCode, out.db.fetchCEPSNID());
}

// A reference, written only when it names an object.
template <auto Fetch>
void writeHandle(const Out& out, const Row& row) {
  const KvDbObjectId id = (out.db.*Fetch)();
  if (!id.isNull()) out.writer.writeHeaderObjectId(row.nameText(), row.groupCode, id);
}

// A flag of group 290 before version 29, an 8-bit item of group 280 from then on.
void writeXclipFrame(const Out& out, const Row& row) {
  const KvDbHeader::Variables& vars = varsOf(out.db);
  if (out.version < kFirstInt8XclipframeVersion)
    out.writer.writeHeaderBool(row.nameText(), 290, vars.XCLIPFRAME == 1);
  else
    out.writer.writeHeaderInt8(row.nameText(), 280, int8_t(vars.XCLIPFRAME));
}

// ---------------------------------------------------------------------------------------------
// Reading, for the variables with rules of their own

// A Julian date (day number plus fraction of the day) as a time stamp; negative ones leave it
// unset. A value no stamp can hold (not a number, beyond the day counter) is refused as the
// variable's setter would refuse it.
KvTimeStamp stampOfJulian(double julian, const KvString& name) {
  KvTimeStamp stamp;
  if (julian < 0) return stamp;
  if (!(julian < 4294967296.0)) throw kvdbInvalidSysvarValueError(name);
  stamp.setJulianFraction(julian);
  return stamp;
}

// The object a header handle names. It is read later in the file (OBJECTS comes after HEADER),
// so a handle not yet in use gets its stub now and the object fills it when it is read.
KvDbObjectId referencedId(KvDbDatabase& db, KvDbHandle handle) {
  return handle.isNull() ? KvDbObjectId() : db.getObjectIdByHandle(handle, true);
}

KvCmColor colorOfIndex(int16_t index) {
  KvCmColor color;
  color.setIndexColor(index);
  return color;
}

// The pre-scan took $ACADVER and $HANDSEED; their value items, and those of $FLATLAND, are
// passed over by the next item read.
void readNothing(const In&, const Row&) {}

// Application settings and the other values that only older programs use: read and dropped.
void readDropped(const In& in, const Row& row) { readValue(in.filer, row.kind); }

void readMaintenance(const In& in, const Row&) {
  const int32_t maintenance = in.filer.dwgVersion() <= kLastInt16MaintenanceVersion
                                  ? in.filer.readInt16()
                                  : in.filer.readInt32();
  kvdbSetFileMaintenance(&in.db, maintenance);
  kvdbSetLoadingMaintenance(&in.db, maintenance);
  in.loader.setVersion(in.loader.version(), maintenance);
}

void readCodePageName(const In& in, const Row& row) {
  varsOf(in.db).DWGCODEPAGE = int32_t(kvCodePageFromName(readValue(in.filer, row.kind).s));
}

// A point of any version: a 2D one reads with z 0.
template <auto Assign>
void readPoint(const In& in, const Row&) {
  (in.db.*Assign)(readValue(in.filer, Kind::Point3d).p3);
}

template <auto Set>
void readSummaryText(const In& in, const Row& row) {
  const KvString text = readValue(in.filer, row.kind).s;
  (in.state.summaryBeingRead(in.db).*Set)(text);
}

void readCustomPropertyTag(const In& in, const Row& row) {
  in.state.customPropertyTag = readValue(in.filer, row.kind).s;
}

void readCustomProperty(const In& in, const Row& row) {
  const KvString value = readValue(in.filer, row.kind).s;
  in.state.summaryBeingRead(in.db).addCustomInfo(in.state.customPropertyTag, value);
}

// A record's name, kept as it is read until the tables that hold the record are read.
void readRecordName(const In& in, const Row& row) {
  in.filer.readString(in.state.pendingName(row.id));
}

// A colour index up to Upper (257 is a colour of its own for the dimension colours, beyond what
// CECOLOR takes); a larger one is reported when Reported and leaves the colour as it was. A
// dimension colour out of range is reported too, not left to the colour's refusal, which would
// end the whole load over one header value.
template <auto Assign, int32_t Upper, bool Reported = true>
void readColorIndex(const In& in, const Row& row) {
  const int16_t index = in.filer.readInt16();
  if (uint16_t(index) > Upper) {
    if constexpr (Reported)
      KvDbDxfHeaderReports::reportColorIndex(in.loader, row.nameText(), index, Upper);
    return;
  }
  (in.db.*Assign)(colorOfIndex(index));
}

template <auto Assign>
void readInt16(const In& in, const Row&) {
  (in.db.*Assign)(in.filer.readInt16());
}

// Only a value the variable knows (0 or 1) is taken.
void readMeasurement(const In& in, const Row&) {
  const int16_t m = in.filer.readInt16();
  if (m == 0 || m == 1) in.db.assignMEASUREMENT(m);
}

template <auto Field>
void readJulian(const In& in, const Row& row) {
  varsOf(in.db).*Field = stampOfJulian(in.filer.readDouble(), row.nameText());
}

// A local time, held as universal time.
template <auto Field>
void readLocalJulian(const In& in, const Row& row) {
  KvTimeStamp stamp = stampOfJulian(in.filer.readDouble(), row.nameText());
  try {
    stamp.localToUniversal();
  } catch (const KvError& e) {
    // A local time the clock cannot convert is kept as it is.
    if (e.resultCode() != eOutOfRange) throw;
  }
  varsOf(in.db).*Field = stamp;
}

template <auto Field>
void readHandle(const In& in, const Row&) {
  varsOf(in.db).*Field = referencedId(in.db, in.filer.readHandle());
}

void readXclipFrame(const In& in, const Row&) {
  varsOf(in.db).XCLIPFRAME = in.filer.dwgVersion() < kFirstInt8XclipframeVersion
                                 ? int16_t(in.filer.readBool() ? 1 : 0)
                                 : int16_t(in.filer.readInt8());
}

// The values of the active viewport that older files carry in their header.
void readInto(KvDbDxfFiler& f, Kind, int16_t& value) { value = f.readInt16(); }
void readInto(KvDbDxfFiler& f, Kind kind, double& value) {
  value = kind == Kind::Angle ? f.readAngle() : f.readDouble();
}
void readInto(KvDbDxfFiler& f, Kind, KvGePoint2d& value) { f.readPoint2d(value); }
void readInto(KvDbDxfFiler& f, Kind, KvGePoint3d& value) { f.readPoint3d(value); }

// The value into the loader's header state, with the flag that says it was read when there is
// one.
template <auto Field, auto ReadFlag = nullptr>
void readViewValue(const In& in, const Row& row) {
  readInto(in.filer, row.kind, in.state.*Field);
  if constexpr (ReadFlag != nullptr) in.state.*ReadFlag = true;
}

// ---------------------------------------------------------------------------------------------
// The variables that a database accessor or a field of the header block holds

template <auto Fetch>
void writeFetched(const Out& out, const Row& row) {
  writeValue(out.writer, row, (out.db.*Fetch)());
}

template <auto Assign>
void readAssigned(const In& in, const Row& row) {
  applySetter(in.db, Assign, readValue(in.filer, row.kind), row.kind);
}

template <auto Field>
void writeField(const Out& out, const Row& row) {
  writeValue(out.writer, row, varsOf(out.db).*Field);
}

template <auto Field>
void readField(const In& in, const Row& row) {
  storeRaw(varsOf(in.db).*Field, readValue(in.filer, row.kind), row.kind);
}

// ---------------------------------------------------------------------------------------------
// The rows

constexpr KvDbDxfHeaderRow kRows[] = {
#define KV_DXF_HV(ID, NAME, CODE, KIND, FROM, TO, PREC, ACC) \
  {Var::k##ID,                                               \
   NAME,                                                     \
   u"" NAME,                                                 \
   CODE,                                                     \
   Kind::KIND,                                               \
   FROM,                                                     \
   TO,                                                       \
   PREC,                                                     \
   writeFetched<&D::fetch##ACC>,                             \
   readAssigned<&D::assign##ACC>},
#define KV_DXF_HV_RAW(ID, NAME, CODE, KIND, FROM, TO, PREC, FIELD) \
  {Var::k##ID,                                                     \
   NAME,                                                           \
   u"" NAME,                                                       \
   CODE,                                                           \
   Kind::KIND,                                                     \
   FROM,                                                           \
   TO,                                                             \
   PREC,                                                           \
   writeField<&V::FIELD>,                                          \
   readField<&V::FIELD>},
#define KV_DXF_HV_OWN(ID, NAME, CODE, KIND, FROM, TO, PREC, WRITE, READ) \
  {Var::k##ID, NAME, u"" NAME, CODE, Kind::KIND, FROM, TO, PREC, WRITE, READ},
#include "KvDbDxfHeaderVariables.inc"
};

constexpr size_t kRowCount = std::size(kRows);
static_assert(kRowCount == size_t(KvDbDxfHeaderVar::kCount));

// Row indexes sorted by name, for lookups in logarithmic time; built once, never changed.
const std::array<uint16_t, kRowCount>& sortedIndex() {
  static const std::array<uint16_t, kRowCount> index = [] {
    std::array<uint16_t, kRowCount> a{};
    for (size_t i = 0; i < kRowCount; ++i)
      a[i] = uint16_t(i);
    std::sort(a.begin(), a.end(), [](uint16_t x, uint16_t y) {
      return std::string_view(kRows[x].name) < std::string_view(kRows[y].name);
    });
    return a;
  }();
  return index;
}

}  // namespace

KvStaticString KvDbDxfHeaderRow::nameText() const { return KvStaticString(wideName); }

std::span<const KvDbDxfHeaderRow> kvdbDxfHeaderRows() { return kRows; }

const KvDbDxfHeaderRow* kvdbDxfHeaderRowOf(std::string_view name) {
  const auto& index = sortedIndex();
  const auto it = std::lower_bound(
      index.begin(), index.end(), name,
      [](uint16_t i, std::string_view n) { return std::string_view(kRows[i].name) < n; });
  if (it == index.end() || std::string_view(kRows[*it].name) != name) return nullptr;
  return &kRows[*it];
}

const KvDbDxfHeaderRow* kvdbDxfHeaderRowOf(const KvString& name) {
  std::string ascii;
  ascii.reserve(size_t(name.length()));
  for (int32_t i = 0; i < name.length(); ++i) {
    const char16_t c = name[i];
    if (c >= 0x80) return nullptr;
    ascii.push_back(c >= u'a' && c <= u'z' ? char(c - u'a' + 'A') : char(c));
  }
  while (!ascii.empty() && (ascii.back() == ' ' || ascii.back() == '\t' || ascii.back() == '\r' ||
                            ascii.back() == '\n'))
    ascii.pop_back();
  return kvdbDxfHeaderRowOf(std::string_view(ascii));
}
