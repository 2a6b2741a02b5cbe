// The audit of a set of the 78 dimension variables, for the header and for dimension styles.
#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDimVarSet.h"
#include "KvDbEntityAudit.h"
#include "KvDbHeaderValueAudit.h"

namespace M = KvDbAuditMsg;

namespace {

constexpr double kSmallestNormal = 2.2250738585072014e-308;
constexpr double kLargest = 1.7976931348623157e308;
// 5 and 90 degrees in radians.
constexpr double kJogAngleMin = 0.08726646259971647;
constexpr double kJogAngleMax = 1.5707963267948966;

// The colour's own line, from the colour audit the entities share, carries the counts; the
// variable's line follows and changes no count.
void auditColor(KvCmColor& color, const KvString& name, KvAuditInfo& info, KvDbDatabase* database,
                const KvDbObject* owner) {
  if (kvdbAuditColorValue(color, info, database ? database->hostServices() : nullptr)) return;
  // The texts of the variable, as a checker would make them.
  const KvDbHeaderValueAudit<KvCmColor> named(database, name, &color, color, info, owner);
  info.printErrorText(named.objectText(), named.valueText(), KvString(), KvString());
}

}  // namespace

void KvDbDimVarSet::audit(KvAuditInfo& info, KvDbDatabase* database, const KvDbObject* owner) {
  const int32_t measurement = database ? database->databaseImpl()->header_.vars.MEASUREMENT : 0;
  KvDbDimVarSet repair;
  repair.setDefaults(measurement);

  auto real = [&](const char16_t* name, double& v, double d) {
    return KvDbHeaderValueAudit<double>(database, name, &v, d, info, owner);
  };
  auto i16 = [&](const char16_t* name, int16_t& v, int16_t d) {
    return KvDbHeaderValueAudit<int16_t>(database, name, &v, d, info, owner);
  };
  auto u8 = [&](const char16_t* name, uint8_t& v, uint8_t d) {
    return KvDbHeaderValueAudit<uint8_t>(database, name, &v, d, info, owner);
  };
  auto weight = [&](const char16_t* name, int32_t& v, int32_t d) {
    KvDbHeaderValueAudit<int32_t>(database, name, &v, d, info, owner).checkLineweight(false);
  };
  auto id = [&](const char16_t* name, KvDbObjectId& v) {
    return KvDbHeaderValueAudit<KvDbObjectId>(database, name, &v, KvDbObjectId(), info, owner);
  };
  auto color = [&](const char16_t* name, KvCmColor& v) {
    auditColor(v, KvString(name), info, database, owner);
  };

  i16(u"Dimadec", dimadec, repair.dimadec).checkRange(0, 8);
  i16(u"Dimaltd", dimaltd, repair.dimaltd).checkRangeUnsigned(0, 8);
  real(u"Dimaltf", dimaltf, repair.dimaltf).checkRange(kSmallestNormal, kLargest);
  real(u"Dimaltrnd", dimaltrnd, repair.dimaltrnd).checkRange(0, kLargest);
  i16(u"Dimalttd", dimalttd, repair.dimalttd).checkRange(0, 8);
  u8(u"Dimalttz", dimalttz, repair.dimalttz).checkUInt8Range(0, 15);
  i16(u"Dimaltu", dimaltu, repair.dimaltu).checkRange(1, 8);
  u8(u"Dimaltz", dimaltz, repair.dimaltz).checkUInt8Range(0, 15);
  real(u"Dimasz", dimasz, repair.dimasz).checkRange(0, kLargest);
  i16(u"Dimatfit", dimatfit, repair.dimatfit).checkRange(0, 3);
  i16(u"Dimaunit", dimaunit, repair.dimaunit).checkRange(0, 4);
  i16(u"Dimazin", dimazin, repair.dimazin).checkRange(0, 3);
  id(u"Dimblk", dimblk).checkBlockRef();
  id(u"Dimblk1", dimblk1).checkBlockRef();
  id(u"Dimblk2", dimblk2).checkBlockRef();
  color(u"Dimclrd", dimclrd);
  color(u"Dimclre", dimclre);
  color(u"Dimclrt", dimclrt);
  i16(u"Dimdec", dimdec, repair.dimdec).checkRange(0, 8);
  real(u"Dimdle", dimdle, repair.dimdle).checkRange(0, kLargest);
  real(u"Dimdli", dimdli, repair.dimdli).checkRealNotNegative();
  real(u"Dimexe", dimexe, repair.dimexe).checkRealNotNegative();
  real(u"Dimexo", dimexo, repair.dimexo).checkRealNotNegative();
  i16(u"Dimfrac", dimfrac, repair.dimfrac).checkRange(0, 2);
  i16(u"Dimjust", dimjust, repair.dimjust).checkRangeUnsigned(0, 4);
  id(u"Dimldrblk", dimldrblk).checkBlockRef();
  i16(u"Dimlunit", dimlunit, repair.dimlunit).checkRange(1, 6);
  weight(u"Dimlwd", dimlwd, repair.dimlwd);
  weight(u"Dimlwe", dimlwe, repair.dimlwe);
  real(u"Dimrnd", dimrnd, repair.dimrnd).checkRealNotNegative();
  real(u"Dimscale", dimscale, repair.dimscale).checkRealNotNegative();
  i16(u"Dimtad", dimtad, repair.dimtad).checkRange(0, 4);
  i16(u"Dimtdec", dimtdec, repair.dimtdec).checkRange(0, 8);
  real(u"Dimtfac", dimtfac, repair.dimtfac).checkPositive();
  i16(u"Dimtmove", dimtmove, repair.dimtmove).checkRange(0, 2);
  u8(u"Dimtolj", dimtolj, repair.dimtolj).checkUInt8Range(0, 2);
  real(u"Dimtsz", dimtsz, repair.dimtsz).checkRealNotNegative();
  id(u"Dimtxsty", dimtxsty).checkTextStyleRef();
  real(u"Dimtxt", dimtxt, repair.dimtxt).checkPositive();
  u8(u"Dimtzin", dimtzin, repair.dimtzin).checkUInt8Range(0, 15);
  u8(u"Dimzin", dimzin, repair.dimzin).checkUInt8Range(0, 15);
  u8(u"Dimfxlon", dimfxlon, repair.dimfxlon).checkBoolean();
  real(u"Dimjogang", dimjogang, repair.dimjogang)
      .checkRangeWithTolerance(kJogAngleMin, kJogAngleMax);
  i16(u"Dimtfill", dimtfill, repair.dimtfill).checkRange(0, 2);
  i16(u"Dimarcsym", dimarcsym, repair.dimarcsym).checkRange(0, 2);
  id(u"Dimltype", dimltype).checkLinetypeRef();
  id(u"Dimltex1", dimltex1).checkLinetypeRef();
  id(u"Dimltex2", dimltex2).checkLinetypeRef();
  u8(u"Dimtxtdirection", dimtxtdirection, repair.dimtxtdirection).checkBoolean();
}
