// The HEADER section of DXF files: its writer, its pre-scan and reader, and the resolution of the
// record names it carries once the rest of the file is loaded. The variables, their items and
// their versions are the rows of KvDbDxfHeaderVariables.inc.
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "KvAuditInfo.h"
#include "KvCmColor.h"
#include "KvCodePageNames.h"
#include "KvDbArrowheads.h"
#include "KvDbCommonDxfFilerImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDictionary.h"
#include "KvDbDwgVersion.h"
#include "KvDbDxfFormat.h"
#include "KvDbDxfHeaderState.h"
#include "KvDbDxfHeaderTable.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbHostAppServices.h"
#include "KvDbLinetypeTable.h"
#include "KvDbRawHeader.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbSymbolTables.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvResBuf.h"
#include "KvSysvarErrors.h"
#include "KvTimeStamp.h"

namespace {

using Kind = KvDbDxfHeaderKind;
using Var = KvDbDxfHeaderVar;
using namespace KvDbDxfFormat;

// Message table entries of the header reports.
constexpr int32_t kMsgDatabaseHeader = 500;
constexpr int32_t kMsgSystemVariable = 525;
constexpr int32_t kMsgNotValue = 535;
constexpr int32_t kMsgNotIntRange = 541;
constexpr int32_t kMsgNotRealRange = 542;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgUnknownSysvar = 693;
constexpr int32_t kMsgIgnored = 695;

// Versions at which the section changes form.
constexpr int32_t kLastInt16MaintenanceVersion = 31;
constexpr int32_t kFirstInt8XclipframeVersion = 29;
constexpr int32_t kFirstUpperCodePageVersion = 20;
constexpr int32_t kFirstMixedCaseByLayerVersion = 22;
constexpr int32_t kFirst3dInsbaseVersion = 12;
constexpr int32_t kFirst3dExtentsVersion = 14;

constexpr double kMsPerDay = 86400000.0;

template <class>
inline constexpr bool kDependentFalse = false;

KvString nameOf(const KvDbDxfHeaderRow& row) {
  KvString name;
  for (const char* c = row.name; *c; ++c)
    name += KvChar(*c);
  return name;
}

// ---------------------------------------------------------------------------------------------
// Drawing properties

struct SummaryText {
  KvString (KvDbDatabaseSummaryInfo::*get)() const;
  void (KvDbDatabaseSummaryInfo::*set)(const KvString&);
};

// The accessors of the property a "$TITLE" ... "$REVISIONNUMBER" variable carries.
SummaryText summaryTextOf(Var v) {
  using S = KvDbDatabaseSummaryInfo;
  switch (v) {
    case Var::kTITLE:
      return {&S::title, &S::setTitle};
    case Var::kSUBJECT:
      return {&S::subject, &S::setSubject};
    case Var::kAUTHOR:
      return {&S::author, &S::setAuthor};
    case Var::kKEYWORDS:
      return {&S::keywords, &S::setKeywords};
    case Var::kCOMMENTS:
      return {&S::comments, &S::setComments};
    case Var::kLASTSAVEDBY:
      return {&S::lastSavedBy, &S::setLastSavedBy};
    case Var::kREVISIONNUMBER:
      return {&S::revisionNumber, &S::setRevisionNumber};
    default:
      return {&S::hyperlinkBase, &S::setHyperlinkBase};
  }
}

// The properties the section is filling, fetched from the database with the first of them.
KvDbDatabaseSummaryInfo& summaryBeingRead(KvDbDxfHeaderState& st, KvDbDatabase& db) {
  if (!st.summaryInfo) st.summaryInfo = kvdbSummaryInfoOf(&db);
  return *st.summaryInfo;
}

// ---------------------------------------------------------------------------------------------
// Writing

template <class T>
void writeValue(KvDbDxfWriter& w, const KvDbDxfHeaderRow& row, const T& value) {
  const KvString name = nameOf(row);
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

void writeOwnRow(KvDbDxfWriter& w, KvDbDatabase& db, const KvDbDxfHeaderRow& row, int32_t version,
                 int32_t maintenance) {
  const KvString name = nameOf(row);
  KvDbHostAppServices* host = db.hostServices();
  const KvDbHeader::Variables& vars = kvdbRawHeader(&db).vars;
  switch (row.id) {
    case Var::kACADVER: {
      const char* signature = kvdbDwgVersionString(version);
      w.writeHeaderTagString(name, row.groupCode,
                             KvString(signature ? signature : "", KvCodePage(0)));
    }
      return;
    case Var::kACADMAINTVER:
      if (version <= kLastInt16MaintenanceVersion)
        w.writeHeaderInt16(name, 70, int16_t(maintenance));
      else
        w.writeHeaderInt32(name, 90, maintenance);
      return;
    case Var::kDWGCODEPAGE: {
      KvString page = kvCodePageName(KvCodePage(db.fetchDWGCODEPAGE()));
      if (version >= kFirstUpperCodePageVersion) page.toUpper();
      w.writeHeaderTagString(name, row.groupCode, page);
      return;
    }
    case Var::kTITLE:
    case Var::kSUBJECT:
    case Var::kAUTHOR:
    case Var::kKEYWORDS:
    case Var::kCOMMENTS:
    case Var::kLASTSAVEDBY:
    case Var::kREVISIONNUMBER: {
      // An empty property is not written at all.
      const KvString text = (*kvdbSummaryInfoOf(&db).*summaryTextOf(row.id).get)();
      if (!text.isEmpty()) w.writeHeaderTagString(name, row.groupCode, text);
      return;
    }
    case Var::kCUSTOMPROPERTYTAG: {
      // Every custom pair goes out here, tag then value; a pair without a tag cannot be read
      // back under a name and is left out, an empty value is written as it is.
      const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(&db);
      const KvString valueName(u"$CUSTOMPROPERTY");
      for (int32_t i = 0, count = info->customInfoCount(); i < count; ++i) {
        KvString tag, value;
        info->customInfoAt(i, tag, value);
        if (tag.isEmpty()) continue;
        w.writeHeaderTagString(name, row.groupCode, tag);
        w.writeHeaderTagString(valueName, row.groupCode, value);
      }
      return;
    }
    case Var::kCUSTOMPROPERTY:
      return;
    case Var::kINSBASE:
    case Var::kEXTMIN:
    case Var::kEXTMAX: {
      const KvGePoint3d p = row.id == Var::kINSBASE  ? db.fetchINSBASE()
                            : row.id == Var::kEXTMIN ? db.fetchEXTMIN()
                                                     : db.fetchEXTMAX();
      const int32_t first3d =
          row.id == Var::kINSBASE ? kFirst3dInsbaseVersion : kFirst3dExtentsVersion;
      if (version < first3d)
        w.writeHeaderPoint2d(name, row.groupCode, KvGePoint2d(p.x, p.y));
      else
        w.writeHeaderPoint(name, row.groupCode, p);
      return;
    }
    case Var::kDRAGMODE:
      if (host) w.writeHeaderInt16(name, row.groupCode, host->fetchDRAGMODE());
      return;
    case Var::kOSMODE:
      if (host) w.writeHeaderInt16(name, row.groupCode, host->fetchOSMODE());
      return;
    case Var::kDELOBJ:
      if (host) w.writeHeaderInt16(name, row.groupCode, host->fetchDELOBJ() ? 1 : 0);
      return;
    case Var::kBLIPMODE:
      if (host && host->fetchBLIPMODE()) w.writeHeaderInt16(name, row.groupCode, 1);
      return;
    case Var::kCOORDS:
      if (host) w.writeHeaderInt16(name, row.groupCode, host->fetchCOORDS());
      return;
    case Var::kATTDIA:
      if (host) w.writeHeaderInt16(name, row.groupCode, host->fetchATTDIA() ? 1 : 0);
      return;
    case Var::kATTREQ:
      if (host) w.writeHeaderInt16(name, row.groupCode, host->fetchATTREQ() ? 1 : 0);
      return;
    case Var::kPICKSTYLE:
      if (host) w.writeHeaderInt16(name, row.groupCode, host->fetchPICKSTYLE());
      return;
    case Var::kTEXTSTYLE:
      w.writeHeaderString(name, row.groupCode, recordNameOr(db.fetchTEXTSTYLE(), u"Standard"));
      return;
    case Var::kDIMTXSTY:
      w.writeHeaderString(name, row.groupCode, recordNameOr(db.fetchDIMTXSTY(), u"Standard"));
      return;
    case Var::kCLAYER:
      w.writeHeaderString(name, row.groupCode, recordNameOr(db.fetchCLAYER(), u"0"));
      return;
    case Var::kCELTYPE: {
      const KvDbObjectId id = db.fetchCELTYPE();
      KvString text = recordNameOf(id.isNull() ? db.byLayerLinetypeId() : id);
      if (id.isNull() && text.isEmpty()) text = u"ByLayer";
      if (version < kFirstMixedCaseByLayerVersion && text.compareIgnoringCase(u"BYLAYER") == 0)
        text.toUpper();
      w.writeHeaderString(name, row.groupCode, text);
      return;
    }
    case Var::kDIMSTYLE:
      w.writeHeaderString(
          name, row.groupCode,
          recordNameOr(db.fetchDIMSTYLE(), db.fetchMEASUREMENT() != 0 ? u"ISO-25" : u"Standard"));
      return;
    case Var::kDIMLTYPE:
      w.writeHeaderString(name, row.groupCode, recordNameOf(db.fetchDIMLTYPE()));
      return;
    case Var::kDIMLTEX1:
      w.writeHeaderString(name, row.groupCode, recordNameOf(db.fetchDIMLTEX1()));
      return;
    case Var::kDIMLTEX2:
      w.writeHeaderString(name, row.groupCode, recordNameOf(db.fetchDIMLTEX2()));
      return;
    case Var::kUCSBASE:
      w.writeHeaderString(name, row.groupCode, recordNameOf(db.fetchUCSBASE()));
      return;
    case Var::kUCSNAME:
      w.writeHeaderString(name, row.groupCode, recordNameOf(db.fetchUCSNAME()));
      return;
    case Var::kUCSORTHOREF:
      w.writeHeaderString(name, row.groupCode, recordNameOf(vars.UCSORTHOREF));
      return;
    case Var::kPUCSBASE:
      w.writeHeaderString(name, row.groupCode, recordNameOf(db.fetchPUCSBASE()));
      return;
    case Var::kPUCSNAME:
      w.writeHeaderString(name, row.groupCode, recordNameOf(db.fetchPUCSNAME()));
      return;
    case Var::kPUCSORTHOREF:
      w.writeHeaderString(name, row.groupCode, recordNameOf(vars.PUCSORTHOREF));
      return;
    case Var::kDIMBLK:
      w.writeHeaderTagString(name, row.groupCode, kvdbArrowNameOfBlock(db.fetchDIMBLK()));
      return;
    case Var::kDIMBLK1:
      w.writeHeaderTagString(name, row.groupCode, kvdbArrowNameOfBlock(db.fetchDIMBLK1()));
      return;
    case Var::kDIMBLK2:
      w.writeHeaderTagString(name, row.groupCode, kvdbArrowNameOfBlock(db.fetchDIMBLK2()));
      return;
    case Var::kDIMLDRBLK:
      w.writeHeaderTagString(name, row.groupCode, kvdbArrowNameOfBlock(db.fetchDIMLDRBLK()));
      return;
    case Var::kCECOLOR:
      w.writeHeaderInt16(name, row.groupCode, db.fetchCECOLOR().indexValue());
      return;
    case Var::kDIMCLRD:
      w.writeHeaderInt16(name, row.groupCode, db.fetchDIMCLRD().indexValue());
      return;
    case Var::kDIMCLRE:
      w.writeHeaderInt16(name, row.groupCode, db.fetchDIMCLRE().indexValue());
      return;
    case Var::kDIMCLRT:
      w.writeHeaderInt16(name, row.groupCode, db.fetchDIMCLRT().indexValue());
      return;
    case Var::kDIMTFILLCLR:
      w.writeHeaderInt16(name, row.groupCode, db.fetchDIMTFILLCLR().indexValue());
      return;
    case Var::kINTERFERECOLOR:
      w.writeHeaderInt16(name, row.groupCode, db.fetchINTERFERECOLOR().indexValue());
      return;
    case Var::kDIMFIT:
      w.writeHeaderInt16(name, row.groupCode, int16_t(db.fetchDIMFIT()));
      return;
    case Var::kDIMUNIT: {
      // Older readers know no unit 6 (fractional with stacked text): 8 stands for it.
      const int32_t unit = db.fetchDIMUNIT();
      w.writeHeaderInt16(name, row.groupCode, int16_t(unit == 6 ? 8 : unit));
      return;
    }
    case Var::kTDCREATE:
      w.writeHeaderReal(name, julianOf(db.localCreationTime()), row.precision);
      return;
    case Var::kTDUCREATE:
      w.writeHeaderReal(name, julianOf(db.fetchTDUCREATE()), row.precision);
      return;
    case Var::kTDUPDATE:
      w.writeHeaderReal(name, julianOf(db.localUpdateTime()), row.precision);
      return;
    case Var::kTDUUPDATE:
      w.writeHeaderReal(name, julianOf(db.fetchTDUUPDATE()), row.precision);
      return;
    case Var::kTDINDWG:
      w.writeHeaderReal(name, julianOf(db.fetchTDINDWG()), row.precision);
      return;
    case Var::kTDUSRTIMER:
      w.writeHeaderReal(name, julianOf(db.fetchTDUSRTIMER()), row.precision);
      return;
    case Var::kHANDLING:
      w.writeHeaderInt16(name, row.groupCode, 1);
      return;
    case Var::kHANDSEED:
      w.filer()->writeTagString(kCodeVariableName, name);
      w.filer()->writeHandle(row.groupCode, db.nextHandleSeed());
      return;
    case Var::kCMLSTYLE:
      w.writeHeaderString(name, row.groupCode, mlineStyleKey(db));
      return;
    case Var::kMEASUREMENT:
      w.writeHeaderInt16(name, row.groupCode, int16_t(db.fetchMEASUREMENT()));
      return;
    case Var::kCEPSNID:
      if (db.fetchCEPSNTYPE() == 3 && !db.fetchCEPSNID().isNull())
        w.writeHeaderObjectId(name, row.groupCode, db.fetchCEPSNID());
      return;
    case Var::kCMATERIAL:
    case Var::kINTERFEREOBJVS:
    case Var::kINTERFEREVPVS:
    case Var::kDRAGVS: {
      const KvDbObjectId id = row.id == Var::kCMATERIAL        ? db.fetchCMATERIAL()
                              : row.id == Var::kINTERFEREOBJVS ? db.fetchINTERFEREOBJVS()
                              : row.id == Var::kINTERFEREVPVS  ? db.fetchINTERFEREVPVS()
                                                               : db.fetchDRAGVS();
      if (!id.isNull()) w.writeHeaderObjectId(name, row.groupCode, id);
      return;
    }
    case Var::kXCLIPFRAME:
      if (version < kFirstInt8XclipframeVersion)
        w.writeHeaderBool(name, 290, vars.XCLIPFRAME == 1);
      else
        w.writeHeaderInt8(name, 280, int8_t(vars.XCLIPFRAME));
      return;
    case Var::kSAVEIMAGES:
      w.writeHeaderInt16(name, row.groupCode, db.fetchPROXYGRAPHICS());
      return;
    default:
      // The names that are read but never written.
      return;
  }
}

// ---------------------------------------------------------------------------------------------
// Reading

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

KvString sysVarText(KvDbHostAppServices* host, const KvString& name) {
  return host ? host->formatMessageText(kMsgSystemVariable, name.c_str()) : KvString();
}

KvString messageOf(KvDbHostAppServices* host, int32_t code) {
  return host ? host->formatMessageText(code) : KvString();
}

// One problem of the header: counted and printed through the load's audit when there is one,
// else one warning line of the host.
void reportHeaderProblem(KvDbDxfLoader& loader, const KvString& value, const KvString& validation,
                         const KvString& warning) {
  KvDbHostAppServices* host = loader.database() ? loader.database()->hostServices() : nullptr;
  if (KvAuditInfo* audit = loader.auditInfo()) {
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    audit->printErrorText(messageOf(host, kMsgDatabaseHeader), value, validation,
                          messageOf(host, kMsgIgnored));
  } else if (host) {
    host->reportWarningText(warning);
  }
}

void reportUnknown(KvDbDxfLoader& loader, const KvString& name) {
  KvDbHostAppServices* host = loader.database()->hostServices();
  const KvString unknown =
      host ? host->formatMessageText(kMsgUnknownSysvar, name.c_str()) : KvString();
  reportHeaderProblem(loader, unknown, messageOf(host, kMsgInvalid),
                      messageOf(host, kMsgDatabaseHeader) + u": " + unknown);
}

void reportInvalid(KvDbDxfLoader& loader, const KvString& name, const KvResBufPtr& lower,
                   const KvResBufPtr& upper) {
  KvDbHostAppServices* host = loader.database()->hostServices();
  KvString validation;
  if (host && lower && upper) {
    const int32_t c = lower->groupCode();
    if (c == 5010 || c == 5003 || c == 5004 || c == 5005 || c == 5006 || c == 5011)
      validation = host->formatMessageText(kMsgNotIntRange, lower->intValue(), upper->intValue());
    else if (c == 5001 || c == 5002 || c == 5009)
      validation =
          host->formatMessageText(kMsgNotRealRange, lower->doubleValue(), upper->doubleValue());
  }
  if (validation.isEmpty()) validation = messageOf(host, kMsgInvalid);
  const KvString sv = sysVarText(host, name);
  reportHeaderProblem(
      loader, sv, validation,
      messageOf(host, kMsgDatabaseHeader) + u": " + sv + u" - " + messageOf(host, kMsgInvalid));
}

// A colour index outside what the variable holds: reported, and the colour stays as it was.
void reportColorIndex(KvDbDxfLoader& loader, const KvString& name, int16_t read, int32_t upper) {
  KvDbHostAppServices* host = loader.database()->hostServices();
  const KvString sv = sysVarText(host, name);
  const KvString range = host ? host->formatMessageText(kMsgNotIntRange, 0, upper) : KvString();
  const KvString notValue = host ? host->formatMessageText(kMsgNotValue, int(read)) : KvString();
  reportHeaderProblem(loader, sv, range,
                      messageOf(host, kMsgDatabaseHeader) + u": " + sv + u" = " + notValue +
                          u" - " + messageOf(host, kMsgInvalid));
}

KvCmColor colorOfIndex(int16_t index) {
  KvCmColor color;
  color.setIndexColor(index);
  return color;
}

void readOwnRow(KvDbDxfLoader& loader, KvDbDxfFiler& f, KvDbDatabase& db,
                const KvDbDxfHeaderRow& row) {
  KvDbHeader::Variables& vars = kvdbRawHeader(&db).vars;
  KvDbDxfHeaderState& st = loader.headerState();
  const KvString name = nameOf(row);
  switch (row.id) {
    case Var::kACADVER:
    case Var::kHANDSEED:
    case Var::kFLATLAND:
      // The pre-scan took the first two; the value item is passed over by the next item read.
      return;
    case Var::kACADMAINTVER: {
      const int32_t maintenance =
          f.dwgVersion() <= kLastInt16MaintenanceVersion ? f.readInt16() : f.readInt32();
      kvdbSetFileMaintenance(&db, maintenance);
      kvdbSetLoadingMaintenance(&db, maintenance);
      loader.setVersion(loader.version(), maintenance);
      return;
    }
    case Var::kDWGCODEPAGE:
      vars.DWGCODEPAGE = int32_t(kvCodePageFromName(readValue(f, row.kind).s));
      return;
    case Var::kINSBASE:
      db.assignINSBASE(readValue(f, Kind::Point3d).p3);
      return;
    case Var::kEXTMIN:
      db.assignEXTMIN(readValue(f, Kind::Point3d).p3);
      return;
    case Var::kEXTMAX:
      db.assignEXTMAX(readValue(f, Kind::Point3d).p3);
      return;
    case Var::kTITLE:
    case Var::kSUBJECT:
    case Var::kAUTHOR:
    case Var::kKEYWORDS:
    case Var::kCOMMENTS:
    case Var::kLASTSAVEDBY:
    case Var::kREVISIONNUMBER: {
      const KvString text = readValue(f, row.kind).s;
      (summaryBeingRead(st, db).*summaryTextOf(row.id).set)(text);
      return;
    }
    case Var::kCUSTOMPROPERTYTAG:
      st.customPropertyTag = readValue(f, row.kind).s;
      return;
    case Var::kCUSTOMPROPERTY: {
      const KvString value = readValue(f, row.kind).s;
      summaryBeingRead(st, db).addCustomInfo(st.customPropertyTag, value);
      return;
    }
    case Var::kTEXTSTYLE:
    case Var::kCLAYER:
    case Var::kCELTYPE:
    case Var::kDIMBLK:
    case Var::kDIMBLK1:
    case Var::kDIMBLK2:
    case Var::kDIMSTYLE:
    case Var::kDIMTXSTY:
    case Var::kDIMLDRBLK:
    case Var::kDIMLTYPE:
    case Var::kDIMLTEX1:
    case Var::kDIMLTEX2:
    case Var::kUCSBASE:
    case Var::kUCSNAME:
    case Var::kUCSORTHOREF:
    case Var::kPUCSBASE:
    case Var::kPUCSNAME:
    case Var::kPUCSORTHOREF:
    case Var::kCMLSTYLE:
      f.readString(st.pendingName(row.id));
      return;
    case Var::kCECOLOR:
    case Var::kDIMCLRD:
    case Var::kDIMCLRE:
    case Var::kDIMCLRT:
    case Var::kDIMTFILLCLR:
    case Var::kINTERFERECOLOR: {
      const int16_t index = f.readInt16();
      // 257 is a colour of its own for the dimension colours, beyond what CECOLOR takes.
      const int32_t upper = row.id == Var::kCECOLOR || row.id == Var::kINTERFERECOLOR ? 256 : 257;
      if (uint16_t(index) > upper) {
        if (row.id != Var::kINTERFERECOLOR) reportColorIndex(loader, name, index, upper);
        return;
      }
      const KvCmColor color = colorOfIndex(index);
      switch (row.id) {
        case Var::kCECOLOR:
          db.assignCECOLOR(color);
          break;
        case Var::kDIMCLRD:
          db.assignDIMCLRD(color);
          break;
        case Var::kDIMCLRE:
          db.assignDIMCLRE(color);
          break;
        case Var::kDIMCLRT:
          db.assignDIMCLRT(color);
          break;
        case Var::kDIMTFILLCLR:
          db.assignDIMTFILLCLR(color);
          break;
        default:
          db.assignINTERFERECOLOR(color);
          break;
      }
      return;
    }
    case Var::kDIMFIT:
      db.assignDIMFIT(f.readInt16());
      return;
    case Var::kDIMUNIT:
      db.assignDIMUNIT(f.readInt16());
      return;
    case Var::kTDCREATE:
    case Var::kTDUPDATE: {
      KvTimeStamp stamp = stampOfJulian(f.readDouble(), name);
      try {
        stamp.localToUniversal();
      } catch (const KvError& e) {
        // A local time the clock cannot convert is kept as it is.
        if (e.resultCode() != eOutOfRange) throw;
      }
      (row.id == Var::kTDCREATE ? vars.TDUCREATE : vars.TDUUPDATE) = stamp;
      return;
    }
    case Var::kTDUCREATE:
      vars.TDUCREATE = stampOfJulian(f.readDouble(), name);
      return;
    case Var::kTDUUPDATE:
      vars.TDUUPDATE = stampOfJulian(f.readDouble(), name);
      return;
    case Var::kTDINDWG:
      vars.TDINDWG = stampOfJulian(f.readDouble(), name);
      return;
    case Var::kTDUSRTIMER:
      vars.TDUSRTIMER = stampOfJulian(f.readDouble(), name);
      return;
    case Var::kMEASUREMENT: {
      const int16_t m = f.readInt16();
      if (m == 0 || m == 1) db.assignMEASUREMENT(m);
      return;
    }
    case Var::kCEPSNID:
      vars.CEPSNID = referencedId(db, f.readHandle());
      return;
    case Var::kCMATERIAL:
      vars.CMATERIAL = referencedId(db, f.readHandle());
      return;
    case Var::kINTERFEREOBJVS:
      vars.INTERFEREOBJVS = referencedId(db, f.readHandle());
      return;
    case Var::kINTERFEREVPVS:
      vars.INTERFEREVPVS = referencedId(db, f.readHandle());
      return;
    case Var::kDRAGVS:
      vars.DRAGVS = referencedId(db, f.readHandle());
      return;
    case Var::kXCLIPFRAME:
      vars.XCLIPFRAME = f.dwgVersion() < kFirstInt8XclipframeVersion ? int16_t(f.readBool() ? 1 : 0)
                                                                     : int16_t(f.readInt8());
      return;
    case Var::kFASTZOOM:
      st.fastZoom = f.readInt16();
      return;
    case Var::kGRIDMODE:
      st.gridMode = f.readInt16();
      return;
    case Var::kSNAPMODE:
      st.snapMode = f.readInt16();
      return;
    case Var::kSNAPSTYLE:
      st.snapStyle = f.readInt16();
      return;
    case Var::kSNAPANG:
      st.snapAngle = f.readAngle();
      return;
    case Var::kVIEWSIZE:
      st.viewSize = f.readDouble();
      st.viewSizeRead = true;
      return;
    case Var::kSNAPISOPAIR:
      st.snapIsoPair = f.readInt16();
      st.snapIsoPairRead = true;
      return;
    case Var::kVIEWCTR:
      f.readPoint2d(st.viewCenter);
      st.viewCenterRead = true;
      return;
    case Var::kVIEWDIR:
      f.readPoint3d(st.viewDirection);
      st.viewDirectionRead = true;
      return;
    case Var::kSNAPBASE:
      f.readPoint2d(st.snapBase);
      st.snapBaseRead = true;
      return;
    case Var::kSNAPUNIT:
      f.readPoint2d(st.snapUnit);
      st.snapUnitRead = true;
      return;
    case Var::kGRIDUNIT:
      f.readPoint2d(st.gridUnit);
      st.gridUnitRead = true;
      return;
    default:
      // Application settings and the other values that only older programs use: read and
      // dropped.
      readValue(f, row.kind);
      return;
  }
}

void readRow(KvDbDxfLoader& loader, KvDbDxfFiler& f, KvDbDatabase& db,
             const KvDbDxfHeaderRow& row) {
  KvDbHeader::Variables& vars = kvdbRawHeader(&db).vars;
  switch (row.id) {
#define KV_DXF_HV(ID, NAME, CODE, KIND, FROM, TO, PREC, ACC)                       \
  case Var::k##ID:                                                                 \
    applySetter(db, &KvDbDatabase::assign##ACC, readValue(f, row.kind), row.kind); \
    return;
#define KV_DXF_HV_RAW(ID, NAME, CODE, KIND, FROM, TO, PREC, FIELD) \
  case Var::k##ID:                                                 \
    storeRaw(vars.FIELD, readValue(f, row.kind), row.kind);        \
    return;
#define KV_DXF_HV_OWN(ID, NAME, CODE, KIND, FROM, TO, PREC) \
  case Var::k##ID:                                          \
    readOwnRow(loader, f, db, row);                         \
    return;
#include "KvDbDxfHeaderVariables.inc"
    case Var::kCount:
      return;
  }
}

bool equalsIgnoringCase(const KvString& text, const KvChar* expected) {
  return text.compareIgnoringCase(expected) == 0;
}

// ---------------------------------------------------------------------------------------------
// Resolving

// The table at the id, which must be of the class; null for a null id.
KvSmartPtr<KvDbSymbolTable> openTable(KvDbObjectId id, KvRxClass* expected) {
  if (id.isNull()) return {};
  const KvSmartPtr<KvDbObject> object = id.openOrThrow();
  if (!expected || !object->isKindOf(expected))
    kvrxThrowNotThatKindOfClass(object->dynamicClass(), expected);
  return KvDbSymbolTable::cast(object.get());
}

// A record name of the header that names nothing in the drawing: reported; the variable
// falls back as its resolution says.
void reportMissingName(KvDbDxfLoader& loader, Var v, const KvString& name) {
  KvDbHostAppServices* host = loader.database()->hostServices();
  KvString variable;
  for (const char* c = kvdbDxfHeaderRows()[size_t(v)].name; *c; ++c)
    variable += KvChar(*c);
  const KvString value = sysVarText(host, variable) + u" = " + name;
  reportHeaderProblem(
      loader, value, messageOf(host, kMsgInvalid),
      messageOf(host, kMsgDatabaseHeader) + u": " + value + u" - " + messageOf(host, kMsgInvalid));
}

// The record of the variable's pending name; null, reported when the name is not empty, when
// the table (possibly null) has none of that name.
KvDbObjectId lookupRecord(KvDbDxfLoader& loader, const KvDbSymbolTable* table, Var v) {
  const KvString& name = loader.headerState().pendingName(v);
  if (name.isEmpty()) return KvDbObjectId();
  const KvDbObjectId id = table ? table->fetchRecordId(name) : KvDbObjectId();
  if (id.isNull() || !id.canLoad()) {
    reportMissingName(loader, v, name);
    return KvDbObjectId();
  }
  return id;
}

// The record of the variable's pending name, else the first live record of the table.
KvDbObjectId recordOrFirst(KvDbDxfLoader& loader, const KvDbSymbolTable& table, Var v) {
  const KvDbObjectId id = lookupRecord(loader, &table, v);
  if (!id.isNull()) return id;
  // Empty slots of tables with special records (ByBlock, ByLayer) come as null ids.
  for (const KvSmartPtr<KvDbSymbolTableIterator> it = table.newIterator(true, true); !it->done();
       it->step()) {
    if (!it->recordId().isNull()) return it->recordId();
  }
  return KvDbObjectId();
}

// The block of an arrow name, made when it is a standard arrowhead the drawing lacks. An
// arrowhead that cannot be made here (one this program cannot draw yet, or no entities module
// in this program) counts as missing: it is reported and the load goes on.
KvDbObjectId arrowBlockIdOrNull(KvDbDatabase& db, const KvString& name) {
  try {
    return kvdbArrowBlockId(name, &db);
  } catch (const KvError& e) {
    const KvResult r = e.resultCode();
    if (r != eNotImplementedYet && r != eNotInitializedYet && r != eFileNotFound) throw;
    return KvDbObjectId();
  }
}

void createActiveViewport(KvDbDatabase& db, KvDbSymbolTable& table, const KvDbDxfHeaderState& st) {
  const KvSmartPtr<KvDbViewportTableRecord> vp = KvDbViewportTableRecord::createInstance();
  KvDbViewportTableRecord::applyNewDrawingDefaults(vp.get(), db.fetchMEASUREMENT() != 0);
  vp->putName(u"*Active");
  table.upgradeToWrite();
  table.addRecord(vp.get());
  // Values the header does not give keep the defaults of a new drawing: a viewport needs a view
  // direction and spacings that are not zero.
  if (st.viewCenterRead) vp->putCenterPoint(st.viewCenter);
  if (st.viewSizeRead) vp->putViewHeight(st.viewSize);
  if (st.viewDirectionRead && st.viewDirection.asVector().length() > 0)
    vp->putViewDirection(st.viewDirection.asVector());
  vp->putSnapOn(st.snapMode != 0);
  if (st.snapBaseRead) vp->putSnapBase(st.snapBase);
  if (st.snapUnitRead && st.snapUnit.x > 0 && st.snapUnit.y > 0) vp->putSnapIncrements(st.snapUnit);
  vp->putSnapAngle(st.snapAngle);
  vp->putIsometricSnap(st.snapStyle != 0);
  if (st.snapIsoPairRead) vp->putSnapIsoPair(st.snapIsoPair);
  vp->putGridOn(st.gridMode != 0);
  if (st.gridUnitRead) vp->putGridIncrements(st.gridUnit);
  vp->putFastZoom(st.fastZoom != 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

KvDbDxfHeaderState& KvDbDxfLoader::headerState() {
  if (!headerState_) headerState_ = std::make_shared<KvDbDxfHeaderState>();
  return *headerState_;
}

void KvDbDxfWriter::writeHeaderSection() {
  if (!filer_) kvThrowError(eNullObjectPointer);
  if (!database_) kvThrowError(eNoDatabase);
  KvDbDatabase& db = *database_;
  int32_t maintenance = 0;
  const int32_t version = filer_->dwgVersion(&maintenance);
  filer_->writeTagString(kCodeRecordName, kSection.text);
  filer_->writeString(kCodeName, kHeaderSection.text);
  const KvDbHeader::Variables& vars = kvdbRawHeader(&db).vars;
  for (const KvDbDxfHeaderRow& row : kvdbDxfHeaderRows()) {
    if (!row.writtenFor(version)) continue;
    switch (row.id) {
#define KV_DXF_HV(ID, NAME, CODE, KIND, FROM, TO, PREC, ACC) \
  case Var::k##ID:                                           \
    writeValue(*this, row, db.fetch##ACC());                 \
    break;
#define KV_DXF_HV_RAW(ID, NAME, CODE, KIND, FROM, TO, PREC, FIELD) \
  case Var::k##ID:                                                 \
    writeValue(*this, row, vars.FIELD);                            \
    break;
#define KV_DXF_HV_OWN(ID, NAME, CODE, KIND, FROM, TO, PREC) \
  case Var::k##ID:                                          \
    writeOwnRow(*this, db, row, version, maintenance);      \
    break;
#include "KvDbDxfHeaderVariables.inc"
      case Var::kCount:
        break;
    }
  }
  filer_->writeTagString(kCodeRecordName, kEndSection.text);
}

void KvDbDxfLoader::prescanHeader(KvDb::DwgVersion& version, KvDbHandle& handseed,
                                  int64_t& headerPosition, int64_t& headerLine) {
  if (!filer_) kvThrowError(eNullObjectPointer);
  KvDbDxfFiler& f = *filer_;
  KvString text;
  // Every pass consumes at least one item, and the filer fails at the end of the stream.
  for (;;) {
    const int code = f.nextGroupCode();
    if (code == kCodeRecordName) {
      f.readString(text);
      if (!equalsIgnoringCase(text, kSection.text)) return;
      if (f.nextGroupCode() != kCodeName) return;
      f.readString(text);
      if (!equalsIgnoringCase(text, kHeaderSection.text)) return;
      headerPosition = f.tell();
      const auto* common = dynamic_cast<const KvDbCommonDxfFilerImpl*>(&f);
      headerLine = common ? int64_t(common->lineCount()) : 0;
    } else if (code == kCodeVariableName) {
      f.readString(text);
      text.trimTrailingSpace();
      f.nextGroupCode();
      if (equalsIgnoringCase(text, u"$ACADVER")) {
        f.readString(text);
        const KvDb::DwgVersion named = kvdbDwgVersionFromString(text.toAnsi());
        // The last line of a file cut inside the version names none: it is no signature.
        if (named != KvDb::kDwgUnknown || !readToTheEnd()) version = named;
      } else if (equalsIgnoringCase(text, u"$HANDSEED")) {
        handseed = f.readHandle();
      }
    }
  }
}

void KvDbDxfLoader::prescanHeader() {
  if (!filer_) kvThrowError(eNullObjectPointer);
  KvDbDxfHeaderState& st = headerState();
  st.version = KvDb::DwgVersion(16);
  st.handseed = KvDbHandle();
  st.headerPosition = 0;
  st.headerLine = 0;
  const int64_t start = filer_->tell();
  auto* common = dynamic_cast<KvDbCommonDxfFilerImpl*>(filer_.get());
  const uint64_t startLine = common ? common->lineCount() : 0;
  try {
    prescanHeader(st.version, st.handseed, st.headerPosition, st.headerLine);
  } catch (const KvError& e) {
    // A file that ends inside its header is told where the header is read for good (with the
    // line), and recovered there; what the scan found before the end stands.
    // Bytes that never opened a HEADER section are no drawing, cut or not.
    if (st.headerPosition == 0 || !endedEarly(e)) throw;
  }
  filer_->seek(start, 0);
  if (common) common->setLineCount(startLine);
  if (st.version == KvDb::kDwgUnknown) kvThrowError(eInvalidFileVersion);
}

void KvDbDxfLoader::readHeaderSection() {
  if (!filer_) kvThrowError(eNullObjectPointer);
  if (!database_) kvThrowError(eNoDatabase);
  KvDbDxfFiler& f = *filer_;
  KvDbDatabase& db = *database_;
  KvDbDxfHeaderState& st = headerState();
  st.viewSize = 0;
  st.snapMode = st.snapStyle = st.gridMode = st.fastZoom = 0;
  st.snapAngle = 0;
  st.summaryInfo = nullptr;
  st.customPropertyTag = KvString();

  KvString name;
  while (!f.atSubclassDataEnd()) {
    if (f.nextGroupCode() != kCodeVariableName) kvThrowError(eInvalidGroupCode);
    f.readString(name);
    const int valueCode = f.nextGroupCode();
    try {
      const KvDbDxfHeaderRow* row = name.length() < 2 ? nullptr : kvdbDxfHeaderRowOf(name);
      if (!row) {
        KvString shown = name;
        shown.trimTrailingSpace();
        shown.toUpper();
        throw kvdbUnknownSysvarError(shown);
      }
      readRow(*this, f, db, *row);
      // The hyperlink base is a header variable and a drawing property at once.
      if (row->id == Var::kHYPERLINKBASE)
        summaryBeingRead(st, db).setHyperlinkBase(db.fetchHYPERLINKBASE());
    } catch (const KvError& e) {
      const KvErrorContext* context = e.context().get();
      if (const auto* unknown = dynamic_cast<const KvErrorContextUnknownSysvar*>(context)) {
        reportUnknown(*this, unknown->name());
        // The unknown variable's items, however many, up to the next variable or the end.
        int code = valueCode;
        while (code != kCodeRecordName && code != kCodeVariableName)
          code = f.nextGroupCode();
        f.pushBackItem();
      } else if (const auto* range = dynamic_cast<const KvInvalidSysvarValueErrCtx*>(context)) {
        reportInvalid(*this, range->name(), range->lowerLimit(), range->upperLimit());
      } else if (const auto* other = dynamic_cast<const KvInvalidSysvarValueDefErrCtx*>(context)) {
        reportInvalid(*this, other->name(), nullptr, nullptr);
      } else {
        throw;
      }
    }
  }
  if (st.summaryInfo) {
    kvdbStoreSummaryInfo(st.summaryInfo.get());
    st.summaryInfo = nullptr;
  }
}

void KvDbDxfLoader::resolveHeaderReferences() {
  if (!database_) kvThrowError(eNoDatabase);
  KvDbDatabase& db = *database_;
  KvDbHeader::Variables& vars = kvdbRawHeader(&db).vars;
  const KvDbDxfHeaderState& st = headerState();
  const auto pending = [&st](Var v) -> const KvString& { return st.pendingName(v); };

  const KvSmartPtr<KvDbSymbolTable> linetypes =
      openTable(db.linetypeTableId(), KvDbLinetypeTable::staticClass());
  const KvSmartPtr<KvDbSymbolTable> layers =
      openTable(db.layerTableId(), KvDbLayerTable::staticClass());
  if (layers) {
    const KvDbObjectId id = recordOrFirst(*this, *layers, Var::kCLAYER);
    if (!id.isNull()) db.assignCLAYER(id);
  }
  if (linetypes) {
    const KvDbObjectId id = recordOrFirst(*this, *linetypes, Var::kCELTYPE);
    if (!id.isNull()) db.assignCELTYPE(id);
  }

  if (!pending(Var::kCMLSTYLE).isEmpty()) {
    // The file's own dictionary, or a new one with its "Standard" style when it has none.
    const KvDbObjectId dictId =
        db.namedObjectsDictionaryId().isNull() ? KvDbObjectId() : db.mlineStyleDictionaryId(true);
    if (!dictId.isNull()) {
      const KvSmartPtr<KvDbObject> object = dictId.openOrThrow();
      const KvSmartPtr<KvDbDictionary> dict = KvDbDictionary::castByBuiltinClass(object.get());
      if (!dict) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbDictionary::staticClass());
      const KvDbObjectId style = dict->idFor(pending(Var::kCMLSTYLE));
      if (!style.isNull())
        db.assignCMLSTYLE(style);
      else
        reportMissingName(*this, Var::kCMLSTYLE, pending(Var::kCMLSTYLE));
    }
  }

  const struct {
    Var var;
    void (KvDbDatabase::*assign)(KvDbObjectId);
  } arrows[] = {{Var::kDIMBLK, &KvDbDatabase::assignDIMBLK},
                {Var::kDIMBLK1, &KvDbDatabase::assignDIMBLK1},
                {Var::kDIMBLK2, &KvDbDatabase::assignDIMBLK2},
                {Var::kDIMLDRBLK, &KvDbDatabase::assignDIMLDRBLK}};
  for (const auto& arrow : arrows) {
    const KvString& name = pending(arrow.var);
    if (name.isEmpty() || name == u".") continue;
    const KvDbObjectId id = arrowBlockIdOrNull(db, name);
    if (!id.isNull())
      (db.*arrow.assign)(id);
    else
      reportMissingName(*this, arrow.var, name);
  }

  if (!pending(Var::kDIMSTYLE).isEmpty() && !db.dimStyleTableId().isNull()) {
    const KvSmartPtr<KvDbSymbolTable> styles =
        KvDbSymbolTable::cast(db.dimStyleTableId().openOrThrow().get());
    if (styles) {
      const KvDbObjectId id = lookupRecord(*this, styles.get(), Var::kDIMSTYLE);
      if (!id.isNull()) vars.DIMSTYLE = id;
    }
  }

  const KvSmartPtr<KvDbSymbolTable> textStyles =
      openTable(db.textStyleTableId(), KvDbTextStyleTable::staticClass());
  if (textStyles) {
    if (!pending(Var::kTEXTSTYLE).isEmpty()) {
      const KvDbObjectId id = recordOrFirst(*this, *textStyles, Var::kTEXTSTYLE);
      if (!id.isNull()) db.assignTEXTSTYLE(id);
    }
    if (!pending(Var::kDIMTXSTY).isEmpty()) {
      const KvDbObjectId id = recordOrFirst(*this, *textStyles, Var::kDIMTXSTY);
      if (!id.isNull()) db.assignDIMTXSTY(id);
    }
  }

  const KvSmartPtr<KvDbSymbolTable> ucss = openTable(db.ucsTableId(), KvDbUCSTable::staticClass());
  db.assignUCSNAME(lookupRecord(*this, ucss.get(), Var::kUCSNAME));
  db.assignPUCSNAME(lookupRecord(*this, ucss.get(), Var::kPUCSNAME));
  db.assignUCSBASE(lookupRecord(*this, ucss.get(), Var::kUCSBASE));
  db.assignPUCSBASE(lookupRecord(*this, ucss.get(), Var::kPUCSBASE));
  vars.UCSORTHOREF = lookupRecord(*this, ucss.get(), Var::kUCSORTHOREF);
  vars.PUCSORTHOREF = lookupRecord(*this, ucss.get(), Var::kPUCSORTHOREF);

  if (linetypes) {
    const struct {
      Var var;
      void (KvDbDatabase::*assign)(KvDbObjectId);
    } dimLinetypes[] = {{Var::kDIMLTYPE, &KvDbDatabase::assignDIMLTYPE},
                        {Var::kDIMLTEX1, &KvDbDatabase::assignDIMLTEX1},
                        {Var::kDIMLTEX2, &KvDbDatabase::assignDIMLTEX2}};
    for (const auto& entry : dimLinetypes) {
      const KvDbObjectId id = lookupRecord(*this, linetypes.get(), entry.var);
      if (!id.isNull()) (db.*entry.assign)(id);
    }
  }

  const KvSmartPtr<KvDbSymbolTable> viewports =
      openTable(db.viewportTableId(), KvDbViewportTable::staticClass());
  if (viewports && viewports->fetchRecordId(u"*Active").isNull())
    createActiveViewport(db, *viewports, st);
}
