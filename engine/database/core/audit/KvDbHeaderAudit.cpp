// The audit of the drawing's header variables: each variable against its own rule, then the
// plot style name, the UCS references, the dimension variables and the variable dictionary.
#include <cmath>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbEnsureDefaults.h"
#include "KvDbHeaderValueAudit.h"
#include "KvDbLayoutDictionaryAudit.h"
#include "KvDbMLeaderStyleValues.h"
#include "KvDbObject.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvSysvarErrors.h"

namespace M = KvDbAuditMsg;

namespace {

constexpr double kSmallestNormal = 2.2250738585072014e-308;
constexpr double kLargest = 1.7976931348623157e+308;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;

// The replacement values that differ between imperial and metric drawings.
struct UnitDefaults {
  double textSize;
  double traceWidth;
  int32_t measurement;
  int32_t insUnits;
  double solidWidth;
};
constexpr UnitDefaults kImperial{0.2, 0.05, 0, 1, 0.25};
constexpr UnitDefaults kMetric{2.5, 1.0, 1, 4, 5.0};

// MLEADERSCALE must be 0 or above, and 0 while the current multileader style is annotative.
bool currentMLeaderStyleIsAnnotative(KvDbObjectId style) {
  KvDbObjectPtr held;
  const KvDbMLeaderStyleValues* values = kvdbOpenMLeaderStyleValues(style, held);
  return values && values->isAnnotative();
}

}  // namespace

void KvDbDatabaseImpl::audit(KvDbObject*, KvAuditInfo& info) { auditHeader(info); }

void KvDbDatabaseImpl::auditHeader(KvAuditInfo& info) {
  KvDbDatabase* db = database_;
  const bool fixing = info.isFixing();
  kvdbEnsureDefaultContents(this, &info, fixing);

  KvDbHeader::Variables& h = header_.vars;
  const UnitDefaults& units = h.MEASUREMENT == 0 ? kImperial : kMetric;

  // One checker per variable, made, run and let go.
  auto real = [&](const char16_t* name, double& v, double d) {
    return KvDbHeaderValueAudit<double>(db, name, &v, d, info);
  };
  auto flag = [&](const char16_t* name, bool& v, bool d) {
    KvDbHeaderValueAudit<bool>(db, name, &v, d, info).checkBoolean();
  };
  auto byte = [&](const char16_t* name, int8_t& v, int8_t d) {
    return KvDbHeaderValueAudit<int8_t>(db, name, &v, d, info);
  };
  auto i16 = [&](const char16_t* name, int16_t& v, int16_t d) {
    return KvDbHeaderValueAudit<int16_t>(db, name, &v, d, info);
  };
  auto u16 = [&](const char16_t* name, uint16_t& v, uint16_t d) {
    return KvDbHeaderValueAudit<uint16_t>(db, name, &v, d, info);
  };
  auto i32 = [&](const char16_t* name, int32_t& v, int32_t d) {
    return KvDbHeaderValueAudit<int32_t>(db, name, &v, d, info);
  };
  auto id = [&](const char16_t* name, KvDbObjectId& v) {
    return KvDbHeaderValueAudit<KvDbObjectId>(db, name, &v, KvDbObjectId(), info);
  };

  flag(u"ANGDIR", h.ANGDIR, false);
  flag(u"ORTHOMODE", h.ORTHOMODE, false);
  flag(u"REGENMODE", h.REGENMODE, true);
  flag(u"FILLMODE", h.FILLMODE, true);
  flag(u"QTEXTMODE", h.QTEXTMODE, false);
  flag(u"MIRRTEXT", h.MIRRTEXT, true);
  real(u"LTSCALE", h.LTSCALE, 1).checkPositive();
  i16(u"ATTMODE", h.ATTMODE, 1).checkRange(0, 2);
  real(u"TEXTSIZE", h.TEXTSIZE, units.textSize).checkGreaterThan(0);
  real(u"TRACEWID", h.TRACEWID, units.traceWidth).checkNotLessThan(0);
  id(u"TEXTSTYLE", h.TEXTSTYLE).checkTextStyle(false);
  id(u"CLAYER", h.CLAYER).checkLayer(false);
  id(u"CELTYPE", h.CELTYPE).checkLinetype(false);
  KvDbHeaderValueAudit<KvCmColor>(db, KvString(u"CECOLOR"), &h.CECOLOR,
                                  KvCmColor(KvCmEntityColor::kByLayer), info)
      .checkColorMethod();
  real(u"CELTSCALE", h.CELTSCALE, 1).checkGreaterThan(0);
  real(u"CHAMFERA", h.CHAMFERA, 0).checkNotLessThan(0);
  real(u"CHAMFERB", h.CHAMFERB, 0).checkNotLessThan(0);
  real(u"CHAMFERC", h.CHAMFERC, 0).checkNotLessThan(0);
  flag(u"DISPSILH", h.DISPSILH, false);
  id(u"DIMSTYLE", h.DIMSTYLE).checkDimStyle();
  flag(u"DIMASO", h.DIMASO, true);
  i16(u"LUNITS", h.LUNITS, 2).checkRange(1, 5);
  i16(u"LUPREC", h.LUPREC, 4).checkRange(0, 8);
  real(u"FILLETRAD", h.FILLETRAD, 0).checkNotLessThan(0);
  i16(u"AUNITS", h.AUNITS, 0).checkRange(0, 4);
  i16(u"AUPREC", h.AUPREC, 0).checkRange(0, 8);
  flag(u"LIMCHECK", h.LIMCHECK, false);
  flag(u"SKPOLY", h.SKPOLY, false);
  flag(u"USRTIMER", h.USRTIMER, true);
  i16(u"PDMODE", h.PDMODE, 0).checkPointDisplayMode();
  flag(u"SPLFRAME", h.SPLFRAME, false);
  i16(u"SPLINETYPE", h.SPLINETYPE, 6).checkRange(5, 6);
  i16(u"SPLINESEGS", h.SPLINESEGS, 8).checkNotZero();
  i16(u"SURFTYPE", h.SURFTYPE, 6).checkRange(5, 8);
  i16(u"SURFU", h.SURFU, 6).checkRange(0, 200);
  i16(u"SURFV", h.SURFV, 6).checkRange(0, 200);
  flag(u"PDFUNDERLAYSHADEDMODE", h.PDFUNDERLAYSHADEDMODE, false);
  flag(u"WORLDVIEW", h.WORLDVIEW, true);
  i16(u"SHADEDGE", h.SHADEDGE, 3).checkRange(0, 3);
  i16(u"SHADEDIF", h.SHADEDIF, 70).checkRange(0, 100);
  flag(u"TILEMODE", h.TILEMODE, true);
  i16(u"MAXACTVP", h.MAXACTVP, 64).checkRange(2, 64);
  flag(u"PLIMCHECK", h.PLIMCHECK, false);
  id(u"UCSNAME", h.UCSNAME).checkUcs();
  id(u"PUCSNAME", h.PUCSNAME).checkUcs();
  i16(u"UNITMODE", h.UNITMODE, 0).checkRange(0, 1);
  flag(u"VISRETAIN", h.VISRETAIN, true);
  flag(u"PLINEGEN", h.PLINEGEN, false);
  flag(u"PSLTSCALE", h.PSLTSCALE, true);
  id(u"CMLSTYLE", h.CMLSTYLE).checkMlineStyle();
  i16(u"CMLJUST", h.CMLJUST, 0).checkRange(0, 2);
  i16(u"PROXYGRAPHICS", h.PROXYGRAPHICS, 1).checkRange(0, 1);
  i32(u"MEASUREMENT", h.MEASUREMENT, units.measurement).checkRange(0, 1);
  i32(u"CELWEIGHT", h.CELWEIGHT, -1).checkLineweight(false);
  i32(u"ENDCAPS", h.ENDCAPS, 0).checkRange(0, 3);
  i32(u"JOINSTYLE", h.JOINSTYLE, 0).checkRange(0, 3);
  flag(u"LWDISPLAY", h.LWDISPLAY, false);
  i32(u"INSUNITS", h.INSUNITS, units.insUnits).checkRange(0, 24);
  u16(u"TSTACKALIGN", h.TSTACKALIGN, 1).checkRangeUnsigned(0, 2);
  u16(u"TSTACKSIZE", h.TSTACKSIZE, 70).checkRangeUnsigned(25, 125);
  flag(u"XEDIT", h.XEDIT, true);
  flag(u"PSTYLEMODE", h.PSTYLEMODE, true);
  flag(u"EXTNAMES", h.EXTNAMES, true);
  real(u"PSVPSCALE", h.PSVPSCALE, 0).checkNotLessThan(0);
  flag(u"OLESTARTUP", h.OLESTARTUP, false);
  flag(u"PELLIPSE", h.PELLIPSE, false);
  u16(u"ISOLINES", h.ISOLINES, 4).checkRangeUnsigned(0, 2047);
  u16(u"TEXTQLTY", h.TEXTQLTY, 50).checkRangeUnsigned(0, 100);
  real(u"FACETRES", h.FACETRES, 0.5).checkRange(0.01, 10);
  id(u"PUCSBASE", h.PUCSBASE).checkUcs();
  i16(u"PUCSORTHOVIEW", h.PUCSORTHOVIEW, 0).checkRange(0, 6);
  id(u"UCSBASE", h.UCSBASE).checkUcs();
  i16(u"UCSORTHOVIEW", h.UCSORTHOVIEW, 0).checkRange(0, 6);
  id(u"CTABLESTYLE", h.CTABLESTYLE).checkTableStyle();
  id(u"CMLEADERSTYLE", h.CMLEADERSTYLE).checkMLeaderStyle();
  flag(u"ANNOALLVISIBLE", h.ANNOALLVISIBLE, true);
  byte(u"ANNOTATIVEDWG", h.ANNOTATIVEDWG, 0).checkRange(0, 1);
  flag(u"MSLTSCALE", h.MSLTSCALE, true);
  i16(u"LAYEREVAL", h.LAYEREVAL, 1).checkRange(0, 2);
  i16(u"LAYERNOTIFY", h.LAYERNOTIFY, 15).checkRange(-63, 63);
  i16(u"LIGHTINGUNITS", h.LIGHTINGUNITS, 2).checkRange(0, 2);
  i16(u"LIGHTSINBLOCKS", h.LIGHTSINBLOCKS, 1).checkRange(0, 1);
  i16(u"DBCSTATE", h.DBCSTATE, 0).checkRange(0, 1);
  i16(u"INTERSECTIONCOLOR", h.INTERSECTIONCOLOR, 257).checkRange(0, 257);
  flag(u"INTERSECTIONDISPLAY", h.INTERSECTIONDISPLAY, false);
  i16(u"OBSCUREDCOLOR", h.OBSCUREDCOLOR, 257).checkRange(0, 257);
  i16(u"OBSCUREDLTYPE", h.OBSCUREDLTYPE, 0).checkRange(0, 11);
  i16(u"INDEXCTL", h.INDEXCTL, 0).checkRange(0, 3);
  i16(u"SORTENTS", h.SORTENTS, 127).checkRange(0, 127);
  i16(u"DIMASSOC", h.DIMASSOC, 2).checkRange(0, 2);
  flag(u"HIDETEXT", h.HIDETEXT, true);
  byte(u"DRAWORDERCTL", h.DRAWORDERCTL, 3).checkRange(0, 3);
  flag(u"HPINHERIT", h.HPINHERIT, false);
  i16(u"FIELDEVAL", h.FIELDEVAL, 31).checkRange(0, 31);
  real(u"MSOLESCALE", h.MSOLESCALE, 1).checkNotLessThan(0);
  i16(u"UPDATETHUMBNAIL", h.UPDATETHUMBNAIL, 15).checkRange(0, 31);
  byte(u"SOLIDHIST", h.SOLIDHIST, 0).checkRange(0, 1);
  byte(u"SHOWHIST", h.SHOWHIST, 1).checkRange(0, 2);
  real(u"PSOLWIDTH", h.PSOLWIDTH, units.solidWidth).checkRange(kSmallestNormal, kLargest);
  i32(u"LOFTPARAM", h.LOFTPARAM, 7).checkRange(0, 15);
  i32(u"LOFTNORMALS", h.LOFTNORMALS, 1).checkRange(0, 6);
  real(u"LOFTANG1", h.LOFTANG1, kHalfPi).checkRange(0, kTwoPi);
  real(u"LOFTANG2", h.LOFTANG2, kHalfPi).checkRange(0, kTwoPi);
  real(u"LOFTMAG1", h.LOFTMAG1, 0).checkRange(0, 1e100);
  real(u"LOFTMAG2", h.LOFTMAG2, 0).checkRange(0, 1e100);
  real(u"LATITUDE", h.LATITUDE, 37.795).checkRangeWithTolerance(-90, 90);
  real(u"LONGITUDE", h.LONGITUDE, -122.394).checkRangeWithTolerance(-180, 180);
  i32(u"TIMEZONE", h.TIMEZONE, -8000).checkRange(-12000, 13000);
  byte(u"LIGHTGLYPHDISPLAY", h.LIGHTGLYPHDISPLAY, 1).checkRange(0, 1);
  byte(u"TILEMODELIGHTSYNCH", h.TILEMODELIGHTSYNCH, 1).checkRange(0, 1);
  id(u"INTERFEREOBJVS", h.INTERFEREOBJVS).checkVisualStyle();
  id(u"INTERFEREVPVS", h.INTERFEREVPVS).checkVisualStyle();
  id(u"DRAGVS", h.DRAGVS).checkVisualStyle();
  i32(u"CSHADOW", h.CSHADOW, 0).checkRange(0, 3);
  flag(u"CAMERADISPLAY", h.CAMERADISPLAY, false);
  real(u"LENSLENGTH", h.LENSLENGTH, 50).checkPositive();
  real(u"STEPSPERSEC", h.STEPSPERSEC, 2).checkRange(1, 30);
  real(u"STEPSIZE", h.STEPSIZE, 6).checkRange(1e-6, 1e6);
  real(u"3DDWFPREC", h.DWFPREC3D, 2).checkRange(1, 6);
  id(u"CMATERIAL", h.CMATERIAL).checkMaterial();
  byte(u"DWFFRAME", h.DWFFRAME, 2).checkRange(0, 2);
  byte(u"DGNFRAME", h.DGNFRAME, 2).checkRange(0, 2);
  flag(u"REALWORLDSCALE", h.REALWORLDSCALE, true);
  i16(u"DXEVAL", h.DXEVAL, 12).checkRange(0, 511);
  i16(u"GEOLATLONGFORMAT", h.GEOLATLONGFORMAT, 1).checkRange(0, 1);
  i16(u"GEOMARKERVISIBILITY", h.GEOMARKERVISIBILITY, 1).checkRange(0, 1);
  i16(u"PREVIEWTYPE", h.PREVIEWTYPE, 0).checkRange(0, 1);
  i16(u"EXPORTMODELSPACE", h.EXPORTMODELSPACE, 0).checkRange(0, 2);
  i16(u"EXPORTPAPERSPACE", h.EXPORTPAPERSPACE, 0).checkRange(0, 1);
  i16(u"EXPORTPAGESETUP", h.EXPORTPAGESETUP, 0).checkRange(0, 1);
  i16(u"FRAME", h.FRAME, 3).checkRange(0, 3);
  i16(u"PDFFRAME", h.PDFFRAME, 1).checkRange(0, 2);
  i16(u"XCLIPFRAME", h.XCLIPFRAME, 2).checkRange(0, 2);
  i16(u"MESHTYPE", h.MESHTYPE, 1).checkRange(0, 1);
  i16(u"SKYSTATUS", h.SKYSTATUS, 0).checkRange(0, 2);
  i16(u"MIRRHATCH", h.MIRRHATCH, 0).checkRange(0, 1);
  KvDbHeaderValueAudit<KvCmTransparency>(db, KvString(u"CETRANSPARENCY"), &h.CETRANSPARENCY,
                                         KvCmTransparency(0), info)
      .checkTransparency();
  id(u"CVIEWDETAILSTYLE", h.CVIEWDETAILSTYLE).checkDetailViewStyle();
  id(u"CVIEWSECTIONSTYLE", h.CVIEWSECTIONSTYLE).checkSectionViewStyle();
  i16(u"WIPEOUTFRAME", h.WIPEOUTFRAME, 1).checkRange(0, 2);
  i16(u"POINTCLOUDCLIPFRAME", h.POINTCLOUDCLIPFRAME, 2).checkRange(0, 2);
  {
    // A refused MLEADERSCALE is reported like every other variable rather than ending the
    // audit (which would fail the whole conversion over one scale factor); the repair is the
    // value that the current style allows.
    const bool annotative = currentMLeaderStyleIsAnnotative(h.CMLEADERSTYLE);
    auto scale = real(u"MLEADERSCALE", h.MLEADERSCALE, annotative ? 0.0 : 1.0);
    if (annotative)
      scale.checkRange(0.0, 0.0);
    else
      scale.checkNotLessThan(0);
  }
  flag(u"DYNCONSTRAINTDISPLAY", h.DYNCONSTRAINTDISPLAY, false);
  i16(u"VIEWUPDATEAUTO", h.VIEWUPDATEAUTO, 1).checkRange(0, 1);
  i16(u"VSACURVATURETYPE", h.VSACURVATURETYPE, 0).checkRange(0, 3);
  real(u"VSADRAFTANGLEHIGH", h.VSADRAFTANGLEHIGH, 3).checkRangeWithTolerance(-90, 90);
  real(u"VSADRAFTANGLELOW", h.VSADRAFTANGLELOW, -3).checkRangeWithTolerance(-90, 90);
  i16(u"VSAZEBRADIRECTION", h.VSAZEBRADIRECTION, 90).checkRange(0, 90);
  i16(u"VSAZEBRATYPE", h.VSAZEBRATYPE, 1).checkRange(0, 1);
  real(u"GEOMARKPOSITIONSIZE", h.GEOMARKPOSITIONSIZE, 1).checkNotLessThan(0);
  i16(u"POINTCLOUDPOINTSIZE", h.POINTCLOUDPOINTSIZE, 2).checkRange(1, 10);
  i16(u"XREFOVERRIDE", h.XREFOVERRIDE, 0).checkRange(0, 1);
  real(u"CENTERLTSCALE", h.CENTERLTSCALE, 1).checkPositive();
  flag(u"CENTERMARKEXE", h.CENTERMARKEXE, true);

  auditHeaderReferences(info, fixing);
}

void KvDbDatabaseImpl::auditHeaderReferences(KvAuditInfo& info, bool fixing) {
  KvDbDatabase* db = database_;
  KvDbHeader::Variables& h = header_.vars;
  int32_t errors = 0;
  const KvString headerText = kvdbDatabaseMessageText(db, M::kDatabaseHeader);
  const KvString invalid = kvdbDatabaseMessageText(db, M::kInvalid);

  // The current plot style name, when the current plot style is a named one.
  if (h.CEPSNTYPE == 3) {
    bool valid = false;
    try {
      const KvDbObjectId dictionaryId = db->plotStyleNameDictionaryId(true);
      const KvDbDictionaryPtr styles =
          KvDbDictionary::castByBuiltinClass(dictionaryId.open(KvDb::openForReading).get());
      valid = styles && h.CEPSNID.open(KvDb::openForReading) && styles->hasId(h.CEPSNID);
    } catch (const KvError&) {
      valid = false;
    }
    if (!valid) {
      ++errors;
      info.printErrorText(headerText,
                          kvdbDatabaseMessageText(db, M::kSystemVariable, u"PlotStyleNameId"),
                          invalid, KvString(u"ByLayer"));
      if (fixing) {
        h.CEPSNTYPE = 0;
        h.CEPSNID = KvDbObjectId();
      }
    }
  }

  KvDbHeaderValueAudit<KvDbObjectId>(db, KvString(u"CurUcsOrthoRefId"), &h.UCSORTHOREF,
                                     KvDbObjectId(), info)
      .checkUcs();
  KvDbHeaderValueAudit<KvDbObjectId>(db, KvString(u"CurPUcsOrthoRefId"), &h.PUCSORTHOREF,
                                     KvDbObjectId(), info)
      .checkUcs();

  header_.dim.audit(info, db, nullptr);
  const double lfac = header_.dim.dimlfac;
  if (std::isnan(lfac) || (lfac >= -1e-7 && lfac <= 1e-7)) {
    ++errors;
    info.printErrorText(headerText, kvdbDatabaseMessageText(db, M::kSystemVariable, u"Dimlfac"),
                        kvdbDatabaseMessageText(db, M::kNotPositive),
                        kvdbDatabaseMessageText(db, M::kSetToReal, 1.0));
    if (fixing) header_.dim.dimlfac = 1.0;
  }

  // The layouts of the layout dictionary and their blocks, checked where layouts are known.
  errors += kvdbRunLayoutDictionaryAudit(db, info, fixing);

  // The variable dictionary must be a dictionary. A named objects dictionary that does not
  // open, or is of another class, was reported with the default contents, and mended when
  // fixing.
  KvDbObjectPtr namedObject;
  if (db->namedObjectsDictionaryId().openCore(namedObject, KvDb::openForReading) != eOk)
    namedObject = nullptr;
  const KvDbDictionaryPtr named = KvDbDictionary::castByBuiltinClass(namedObject.get());
  const KvDbObjectId variables =
      named ? named->idFor(KvString(u"AcDbVariableDictionary")) : KvDbObjectId();
  if (!variables.isNull()) {
    KvDbObjectPtr entry;
    try {
      entry = variables.open(KvDb::openForReading);
    } catch (const KvError&) {
      entry = nullptr;
    }
    if (entry && !KvDbDictionary::castByBuiltinClass(entry.get())) {
      ++errors;
      const KvString description = kvdbObjectDescription(entry.get());
      info.printErrorText(
          kvdbDatabaseMessageText(db, M::kDictionaryName, u"AcDbVariableDictionary"),
          kvdbDatabaseMessageText(db, M::kInvalidClassType, description.c_str()), invalid,
          kvdbDatabaseMessageText(db, M::kRemoved));
      entry = nullptr;
      if (fixing) {
        named->upgradeToWrite();
        named->removeKey(KvString(u"AcDbVariableDictionary"));
      }
    }
  }

  if (errors > 0) {
    info.addErrorsFound(errors);
    if (fixing) info.addErrorsFixed(errors);
  }
}
