// The grid, snap and UCS-icon settings of the current viewport, and the UCS in force.
#include <cmath>

#include "KvDbAbstractViewportData.h"
#include "KvDbDatabase.h"
#include "KvDbSysVarValues.h"
#include "KvDbViewSysVars.h"
#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvGeVector2d.h"
#include "KvResBuf.h"
#include "KvSysVarTranslators.h"
#include "KvSysvarErrors.h"

namespace {

using Data = KvDbAbstractViewportData;

KvResBufPtr int16Value(int16_t value) {
  return KvResBuf::createWithInt16(KvResBufCode::kInt16, value);
}
KvResBufPtr pointValue(double x, double y) {
  return KvResBuf::createWithPoint2d(KvResBufCode::kPoint, KvGePoint2d(x, y));
}

// Spacings, angles and base points go into the viewport and from there into files: a value that
// is not a finite number is refused like any other value the variable cannot take.
void requireFinite(const KvChar* name, double value) {
  if (!std::isfinite(value)) throw kvdbInvalidSysvarValueError(KvString(name));
}

// GRIDDISPLAY, GRIDMAJOR and UCSICON are tested here, not in their apply steps after the
// will-change notifications: a refused value must leave no undo mark and no notification behind.
template <KvSysVarGetterFn Get, KvSysVarApplyFn Apply>
void setInt16(KvDbDatabase* database, KvResBuf* value, const KvChar* name, int32_t lower,
              int32_t upper) {
  if (!database) return;
  const int16_t wanted = KvDbSysVarValue::int16(value);
  if (KvDbSysVarValue::int16(Get(database).get()) == wanted) return;
  kvdbRequireSysVarRange(name, wanted, lower, upper);
  kvdbRunViewSetter(database, name, value, Apply);
}

bool flagOf(const KvResBuf* b) { return KvDbSysVarValue::int16(b) != 0; }

#define KV_APPLY(NAME, BODY)                                                                   \
  void kvdbSysVarApply##NAME(KvDbDatabase* database, KvResBuf* value) {                        \
    kvdbApplyToCurrentViewport(database, value,                                                \
                               [](const Data& d, KvRxObject* v, const KvResBuf* b) { BODY; }); \
  }

KV_APPLY(GRIDMODE, d.putGridOn(v, flagOf(b)))
KV_APPLY(SNAPMODE, d.putSnapOn(v, flagOf(b)))
KV_APPLY(SNAPSTYL, d.putSnapIsometric(v, flagOf(b)))
KV_APPLY(UCSFOLLOW, d.putUcsFollow(v, flagOf(b)))
KV_APPLY(UCSVP, d.putUcsSavedWithViewport(v, flagOf(b)))
KV_APPLY(GRIDMAJOR, d.putGridMajor(v, uint16_t(KvDbSysVarValue::int16(b))))
KV_APPLY(SNAPISOPAIR, d.putSnapIsoPair(v, uint16_t(KvDbSysVarValue::int16(b))))
KV_APPLY(SNAPANG, d.putSnapAngle(v, KvDbSysVarValue::real(b)))
KV_APPLY(GRIDUNIT, const KvGePoint2d p = kvdbSysVarPoint2d(b);
         d.putGridIncrement(v, KvGeVector2d(p.x, p.y)))
KV_APPLY(SNAPUNIT, const KvGePoint2d p = kvdbSysVarPoint2d(b);
         d.putSnapIncrement(v, KvGeVector2d(p.x, p.y)))
KV_APPLY(SNAPBASE, d.putSnapBase(v, kvdbSysVarPoint2d(b)))
// Bits 0 and 2 are stored inverted: "beyond the limits" is the flag "bound to the limits" off,
// "subdivision below the spacing" the flag "subdivision restricted" off.
KV_APPLY(GRIDDISPLAY, const int16_t bits = KvDbSysVarValue::int16(b);
         d.putGridBoundToLimits(v, !(bits & 1)); d.putGridAdaptive(v, (bits & 2) != 0);
         d.putGridSubdivisionRestricted(v, !(bits & 4)); d.putGridFollow(v, (bits & 8) != 0))
KV_APPLY(UCSICON, const int16_t bits = KvDbSysVarValue::int16(b);
         d.putUcsIconVisible(v, (bits & 1) != 0); d.putUcsIconAtOrigin(v, (bits & 2) != 0))
#undef KV_APPLY

// The UCS of the space the space rule picks.
struct SpaceUcs {
  KvGePoint3d origin;
  KvGeVector3d xAxis;
  KvGeVector3d yAxis;
  int16_t orthoType;
  KvDbObjectId name;
};

SpaceUcs ucsInForce(KvDbDatabase* database) {
  if (kvdbUsesModelSpaceForm(database))
    return {database->fetchUCSORG(), database->fetchUCSXDIR(), database->fetchUCSYDIR(),
            database->fetchUCSORTHOVIEW(), database->fetchUCSNAME()};
  return {database->fetchPUCSORG(), database->fetchPUCSXDIR(), database->fetchPUCSYDIR(),
          database->fetchPUCSORTHOVIEW(), database->fetchPUCSNAME()};
}

KvResBufPtr point3dValue(const KvGePoint3d& p) { return KvResBuf::createWithPoint3d(5009, p); }

}  // namespace

// ---- getters -----------------------------------------------------------------------------------

KvResBufPtr kvdbSysVarGetGRIDMODE(KvDbDatabase* database) {
  return kvdbReadCurrentViewport(
      database, [](const Data& d, KvRxObject* v) { return kvdbSysVarFlagValue(d.fetchGridOn(v)); });
}

KvResBufPtr kvdbSysVarGetSNAPMODE(KvDbDatabase* database) {
  return kvdbReadCurrentViewport(
      database, [](const Data& d, KvRxObject* v) { return kvdbSysVarFlagValue(d.fetchSnapOn(v)); });
}

KvResBufPtr kvdbSysVarGetSNAPSTYL(KvDbDatabase* database) {
  return kvdbReadCurrentViewport(database, [](const Data& d, KvRxObject* v) {
    return kvdbSysVarFlagValue(d.fetchSnapIsometric(v));
  });
}

KvResBufPtr kvdbSysVarGetUCSFOLLOW(KvDbDatabase* database) {
  return kvdbReadCurrentViewport(database, [](const Data& d, KvRxObject* v) {
    return kvdbSysVarFlagValue(d.fetchUcsFollow(v));
  });
}

KvResBufPtr kvdbSysVarGetUCSVP(KvDbDatabase* database) {
  return kvdbReadCurrentViewport(database, [](const Data& d, KvRxObject* v) {
    return kvdbSysVarFlagValue(d.fetchUcsSavedWithViewport(v));
  });
}

KvResBufPtr kvdbSysVarGetGRIDUNIT(KvDbDatabase* database) {
  return kvdbReadCurrentViewport(database, [](const Data& d, KvRxObject* v) {
    const KvGeVector2d s = d.fetchGridIncrement(v);
    return pointValue(s.x, s.y);
  });
}

KvResBufPtr kvdbSysVarGetSNAPUNIT(KvDbDatabase* database) {
  return kvdbReadCurrentViewport(database, [](const Data& d, KvRxObject* v) {
    const KvGeVector2d s = d.fetchSnapIncrement(v);
    return pointValue(s.x, s.y);
  });
}

KvResBufPtr kvdbSysVarGetSNAPBASE(KvDbDatabase* database) {
  return kvdbReadCurrentViewport(database, [](const Data& d, KvRxObject* v) {
    const KvGePoint2d p = d.fetchSnapBase(v);
    return pointValue(p.x, p.y);
  });
}

KvResBufPtr kvdbSysVarGetSNAPANG(KvDbDatabase* database) {
  return kvdbReadCurrentViewport(database, [](const Data& d, KvRxObject* v) {
    return KvResBuf::createWithReal(KvResBufCode::kAngle, d.fetchSnapAngle(v));
  });
}

KvResBufPtr kvdbSysVarGetGRIDMAJOR(KvDbDatabase* database) {
  return kvdbReadCurrentViewport(database, [](const Data& d, KvRxObject* v) {
    return int16Value(int16_t(d.fetchGridMajor(v)));
  });
}

KvResBufPtr kvdbSysVarGetSNAPISOPAIR(KvDbDatabase* database) {
  return kvdbReadCurrentViewport(database, [](const Data& d, KvRxObject* v) {
    return int16Value(int16_t(d.fetchSnapIsoPair(v)));
  });
}

KvResBufPtr kvdbSysVarGetGRIDDISPLAY(KvDbDatabase* database) {
  return kvdbReadCurrentViewport(database, [](const Data& d, KvRxObject* v) {
    int16_t bits = 0;
    if (!d.fetchGridBoundToLimits(v)) bits |= 1;
    if (d.fetchGridAdaptive(v)) bits |= 2;
    if (!d.fetchGridSubdivisionRestricted(v)) bits |= 4;
    if (d.fetchGridFollow(v)) bits |= 8;
    return int16Value(bits);
  });
}

KvResBufPtr kvdbSysVarGetUCSICON(KvDbDatabase* database) {
  return kvdbReadCurrentViewport(database, [](const Data& d, KvRxObject* v) {
    int16_t bits = 0;
    if (d.fetchUcsIconVisible(v)) bits |= 1;
    if (d.fetchUcsIconAtOrigin(v)) bits |= 2;
    return int16Value(bits);
  });
}

// ---- setters -----------------------------------------------------------------------------------

void kvdbSysVarSetGRIDMODE(KvDbDatabase* database, KvResBuf* value) {
  kvdbSetViewFlag(database, value, u"GRIDMODE", kvdbSysVarGetGRIDMODE, kvdbSysVarApplyGRIDMODE);
}

void kvdbSysVarSetSNAPMODE(KvDbDatabase* database, KvResBuf* value) {
  kvdbSetViewFlag(database, value, u"SNAPMODE", kvdbSysVarGetSNAPMODE, kvdbSysVarApplySNAPMODE);
}

void kvdbSysVarSetSNAPSTYL(KvDbDatabase* database, KvResBuf* value) {
  kvdbSetViewFlag(database, value, u"SNAPSTYL", kvdbSysVarGetSNAPSTYL, kvdbSysVarApplySNAPSTYL);
}

void kvdbSysVarSetUCSFOLLOW(KvDbDatabase* database, KvResBuf* value) {
  kvdbSetViewFlag(database, value, u"UCSFOLLOW", kvdbSysVarGetUCSFOLLOW, kvdbSysVarApplyUCSFOLLOW);
}

void kvdbSysVarSetUCSVP(KvDbDatabase* database, KvResBuf* value) {
  kvdbSetViewFlag(database, value, u"UCSVP", kvdbSysVarGetUCSVP, kvdbSysVarApplyUCSVP);
}

void kvdbSysVarSetGRIDDISPLAY(KvDbDatabase* database, KvResBuf* value) {
  setInt16<kvdbSysVarGetGRIDDISPLAY, kvdbSysVarApplyGRIDDISPLAY>(database, value, u"GRIDDISPLAY", 0,
                                                                 15);
}

void kvdbSysVarSetGRIDMAJOR(KvDbDatabase* database, KvResBuf* value) {
  setInt16<kvdbSysVarGetGRIDMAJOR, kvdbSysVarApplyGRIDMAJOR>(database, value, u"GRIDMAJOR", 1, 100);
}

void kvdbSysVarSetUCSICON(KvDbDatabase* database, KvResBuf* value) {
  setInt16<kvdbSysVarGetUCSICON, kvdbSysVarApplyUCSICON>(database, value, u"UCSICON", 0, 3);
}

void kvdbSysVarSetSNAPISOPAIR(KvDbDatabase* database, KvResBuf* value) {
  setInt16<kvdbSysVarGetSNAPISOPAIR, kvdbSysVarApplySNAPISOPAIR>(database, value, u"SNAPISOPAIR",
                                                                 INT16_MIN, INT16_MAX);
}

void kvdbSysVarSetSNAPANG(KvDbDatabase* database, KvResBuf* value) {
  if (!database) return;
  const double wanted = KvDbSysVarValue::real(value);
  if (KvDbSysVarValue::real(kvdbSysVarGetSNAPANG(database).get()) == wanted) return;
  requireFinite(u"SNAPANG", wanted);
  kvdbRunViewSetter(database, u"SNAPANG", value, kvdbSysVarApplySNAPANG);
}

void kvdbSysVarSetGRIDUNIT(KvDbDatabase* database, KvResBuf* value) {
  kvdbSetViewPoint2d(database, value, u"GRIDUNIT", kvdbSysVarGetGRIDUNIT, kvdbSysVarApplyGRIDUNIT);
}

void kvdbSysVarSetSNAPBASE(KvDbDatabase* database, KvResBuf* value) {
  kvdbSetViewPoint2d(database, value, u"SNAPBASE", kvdbSysVarGetSNAPBASE, kvdbSysVarApplySNAPBASE);
}

void kvdbSysVarSetSNAPUNIT(KvDbDatabase* database, KvResBuf* value) {
  if (!database) return;
  const KvGePoint2d wanted = kvdbSysVarPoint2d(value);
  if (kvdbSysVarPoint2d(kvdbSysVarGetSNAPUNIT(database).get()).isEqualTo(wanted)) return;
  // A snap spacing must be positive; "not greater" also refuses NaN. Tested before the
  // will-change notifications rather than in the apply step, so a refusal leaves no trace.
  if (!(wanted.x > 1e-13) || !(wanted.y > 1e-13) || !std::isfinite(wanted.x) ||
      !std::isfinite(wanted.y))
    throw kvdbInvalidSysvarValueError(KvString(u"SNAPUNIT"));
  kvdbRunViewSetter(database, u"SNAPUNIT", value, kvdbSysVarApplySNAPUNIT);
}

// ---- the UCS in force --------------------------------------------------------------------------

KvResBufPtr kvdbMakeUcsNameValue(int16_t orthoType, KvDbObjectId ucsId) {
  if (orthoType >= 1 && orthoType <= 6) return int16Value(orthoType);
  return KvResBuf::createWithObjectId(330, ucsId);
}

KvResBufPtr kvdbMakeWorldUcsValue(const KvGePoint3d& origin, const KvGeVector3d& xAxis,
                                  const KvGeVector3d& yAxis) {
  const bool world = origin.isEqualTo(KvGePoint3d::kOrigin) &&
                     xAxis.equalsComponentwise(KvGeVector3d::kXAxis, 1e-10) &&
                     yAxis.equalsComponentwise(KvGeVector3d::kYAxis, 1e-10);
  return kvdbSysVarFlagValue(world);
}

KvResBufPtr kvdbSysVarGetUCSNAME(KvDbDatabase* database) {
  if (!database) return nullptr;
  const SpaceUcs ucs = ucsInForce(database);
  return kvdbMakeUcsNameValue(ucs.orthoType, ucs.name);
}

KvResBufPtr kvdbSysVarGetUCSORG(KvDbDatabase* database) {
  if (!database) return nullptr;
  return point3dValue(ucsInForce(database).origin);
}

KvResBufPtr kvdbSysVarGetUCSXDIR(KvDbDatabase* database) {
  if (!database) return nullptr;
  const KvGeVector3d x = ucsInForce(database).xAxis;
  return point3dValue(KvGePoint3d(x.x, x.y, x.z));
}

KvResBufPtr kvdbSysVarGetUCSYDIR(KvDbDatabase* database) {
  if (!database) return nullptr;
  const KvGeVector3d y = ucsInForce(database).yAxis;
  return point3dValue(KvGePoint3d(y.x, y.y, y.z));
}

KvResBufPtr kvdbSysVarGetWORLDUCS(KvDbDatabase* database) {
  if (!database) return nullptr;
  const SpaceUcs ucs = ucsInForce(database);
  return kvdbMakeWorldUcsValue(ucs.origin, ucs.xAxis, ucs.yAxis);
}

void kvdbSysVarUcsNameTranslator(KvDbDatabase* database, KvResBuf* value, int direction) {
  if (!value) throw KvError_InvalidResBuf();
  if (direction == kSysVarToStored) return;
  if (value->groupCode() == 330) {
    if (!database) throw KvError(eNoDatabase);
    kvdbSysVarSymbolTableTranslator(database->ucsTableId(), value, direction, nullptr);
    return;
  }
  static constexpr const KvChar* kOrthoNames[] = {u"*TOP*",  u"*BOTTOM*", u"*FRONT*",
                                                  u"*BACK*", u"*LEFT*",   u"*RIGHT*"};
  const int16_t type = value->int16Value();
  value->changeTypeCode(KvResBufCode::kString);
  value->storeString(type >= 1 && type <= 6 ? KvString(kOrthoNames[type - 1]) : KvString());
}
