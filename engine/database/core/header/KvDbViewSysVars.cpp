// The current viewport object, the view setter shape, the registration of the view-dependent
// variables and the variables of the current view itself.
#include "KvDbViewSysVars.h"

#include <cmath>

#include "KvAbstractViewPE.h"
#include "KvDbAbstractViewTableRecord.h"
#include "KvDbAbstractViewportData.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseUndo.h"
#include "KvDbDictionary.h"
#include "KvDbHeaderSetter.h"
#include "KvDbLayoutViewports.h"
#include "KvDbSysVarValues.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvDbVisualStyleKind.h"
#include "KvError.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvResBuf.h"
#include "KvSysVarTranslators.h"
#include "KvSysvarErrors.h"

namespace {

constexpr int32_t kAngleCode = 5008;
constexpr int32_t kPoint3dCode = 5009;

const KvDbLayoutViewports& asLayout(const KvDbObjectPtr& object) {
  const auto* layout = dynamic_cast<const KvDbLayoutViewports*>(object.get());
  if (!layout) throw KvError_NotThatKindOfClass(object->dynamicClass(), nullptr);
  return *layout;
}

KvAbstractViewPEPtr viewProtocolOf(const KvRxObject* object) {
  return KvAbstractViewPE::cast(object);
}

// The UCS of the current viewport object as a matrix from UCS to world coordinates. The z axis
// is x cross y, not normalised, as the view keeps its axes.
KvGeMatrix3d ucsMatrixOf(const KvRxObject* viewport) {
  KvGePoint3d origin;
  KvGeVector3d xAxis, yAxis;
  viewProtocolOf(viewport)->fetchUcs(viewport, origin, xAxis, yAxis);
  KvGeMatrix3d ucs;
  ucs.makeFromOriginAndAxes(origin, xAxis, yAxis, xAxis.cross(yAxis));
  return ucs;
}

// The undo end mark and the changed notifications, kept even while an error passes: a mark 430
// is never left without its 429.
class ChangedHalf {
 public:
  ChangedHalf(KvDbDatabase* database, const KvString& name) : database_(database), name_(name) {}
  ChangedHalf(const ChangedHalf&) = delete;
  ChangedHalf& operator=(const ChangedHalf&) = delete;
  ~ChangedHalf() noexcept(false) {
    if (std::uncaught_exceptions() > unwinding_) {
      // Another error is on its way out: this half must not replace it.
      try {
        KvDbHeaderSetter::announceChanged(database_, name_, nullptr);
      } catch (...) {
      }
      try {
        kvdbRecordSysVarEvent(database_, name_, false);
      } catch (...) {
      }
      return;
    }
    try {
      KvDbHeaderSetter::announceChanged(database_, name_, nullptr);
    } catch (...) {
      kvdbRecordSysVarEvent(database_, name_, false);
      throw;
    }
    kvdbRecordSysVarEvent(database_, name_, false);
  }

 private:
  KvDbDatabase* database_;
  KvString name_;
  int unwinding_ = std::uncaught_exceptions();
};

// ---- the thirteen variables of the view --------------------------------------------------------

void kvdbSysVarApplyELEVATION(KvDbDatabase* database, KvResBuf* value) {
  kvdbApplyToCurrentViewport(
      database, value, [](const KvDbAbstractViewportData& d, KvRxObject* v, const KvResBuf* b) {
        d.putElevation(v, b->doubleValue());
      });
}

void kvdbSysVarApplyNAVVCUBEDISPLAY(KvDbDatabase* database, KvResBuf* value) {
  kvdbApplyToCurrentViewport(
      database, value, [](const KvDbAbstractViewportData& d, KvRxObject* v, const KvResBuf* b) {
        // The setter has limited the value to 0..3, so the result cannot be a refusal.
        (void)d.putViewCubeDisplay(v, b->int16Value());
      });
}

void kvdbSysVarApplyDEFAULTLIGHTING(KvDbDatabase* database, KvResBuf* value) {
  kvdbApplyToCurrentViewport(
      database, value, [](const KvDbAbstractViewportData& d, KvRxObject* v, const KvResBuf* b) {
        d.putDefaultLightingOn(v, b->int16Value() != 0);
      });
}

void kvdbSysVarApplyDEFAULTLIGHTINGTYPE(KvDbDatabase* database, KvResBuf* value) {
  kvdbApplyToCurrentViewport(
      database, value, [](const KvDbAbstractViewportData& d, KvRxObject* v, const KvResBuf* b) {
        d.putDefaultLightingType(v, b->int16Value());
      });
}

void kvdbSysVarApplyPERSPECTIVE(KvDbDatabase* database, KvResBuf* value) {
  const KvDbObjectPtr viewport = kvdbCurrentViewportObject(database);
  if (!database->fetchTILEMODE()) {
    const KvDbObjectPtr layout = database->currentSpaceLayoutId().openOrThrow(KvDb::openForReading);
    if (viewport->id() == asLayout(layout).paperViewportId()) return;
  }
  if (!viewport->isOpenForWrite()) viewport->upgradeToWrite();
  const KvSmartPtr<KvDbAbstractViewportData> data = kvdbViewportDataOf(viewport.get());
  KvRxObject* v = viewport.get();
  const bool on = value->int16Value() != 0;
  data->putView(v, data->fetchViewTarget(v), data->fetchViewDirection(v),
                data->fetchViewUpVector(v), data->fetchFieldWidth(v), data->fetchFieldHeight(v), on,
                data->fetchViewOffset(v));
  if (!on) return;
  if (data->fetchRenderMode(v) == 0) data->putRenderMode(v, 1);
  const KvDbObjectId styleId = data->fetchVisualStyle(v);
  bool flat = true;
  if (const KvDbObjectPtr style = styleId.open(KvDb::openForReading)) {
    // An object of another class counts as no style.
    if (const auto* kind = dynamic_cast<const KvDbVisualStyleKind*>(style.get()))
      flat = kind->type() == kvdbVisualStyle2dWireframe;
  }
  if (!flat) return;
  const KvDbDictionaryPtr styles = KvDbDictionary::cast(
      database->visualStyleDictionaryId(true).openOrThrow(KvDb::openForReading).get());
  const KvDbObjectId wireframe = styles->idFor(KvString(u"Wireframe"));
  if (wireframe.isNull()) throw KvError(eNullObjectId);
  data->putVisualStyle(v, wireframe);
}

}  // namespace

// ---- the current viewport object ---------------------------------------------------------------

KvDbObjectPtr kvdbActiveModelViewport(KvDbDatabase* database) {
  KvDbObjectId active;
  {
    const KvDbObjectPtr table = database->viewportTableId().openOrThrow(KvDb::openForReading);
    active = KvSmartPtr<KvDbViewportTable>::fromObject(table.get())->activeViewportId();
  }
  return active.openOrThrow(KvDb::openForReading);
}

KvDbObjectPtr kvdbActivePaperViewport(KvDbDatabase* database) {
  KvDbObjectId active;
  {
    const KvDbObjectPtr block = database->paperSpaceBlockId().openOrThrow(KvDb::openForReading);
    const KvDbObjectId layoutId =
        KvSmartPtr<KvDbBlockTableRecord>::fromObject(block.get())->owningLayoutId();
    const KvDbObjectPtr layout = layoutId.openOrThrow(KvDb::openForReading);
    active = asLayout(layout).mainViewportId();
  }
  return active.openOrThrow(KvDb::openForReading);
}

KvDbObjectPtr kvdbCurrentViewportObject(KvDbDatabase* database) {
  if (!database) throw KvError(eNoDatabase);
  return database->fetchTILEMODE() ? kvdbActiveModelViewport(database)
                                   : kvdbActivePaperViewport(database);
}

KvRxObject* kvdbViewObjectOf(KvDbObject* viewport) { return viewport; }

KvSmartPtr<KvDbAbstractViewportData> kvdbViewportDataOf(const KvRxObject* object) {
  return KvDbAbstractViewportData::cast(object);
}

// ---- the setter shape and the apply step -------------------------------------------------------

void kvdbRunViewSetter(KvDbDatabase* database, const KvChar* name, KvResBuf* value,
                       KvSysVarApplyFn apply) {
  const KvString variable(name);
  // Asks for write access first; a read-only database refuses here, before anything is told.
  kvdbRecordSysVarEvent(database, variable, true);
  ChangedHalf changed(database, variable);
  KvDbHeaderSetter::announceWillChange(database, variable, nullptr);
  apply(database, value);
}

void kvdbApplyToCurrentViewport(KvDbDatabase* database, const KvResBuf* value,
                                KvDbViewportWriteFn write) {
  const KvDbObjectPtr viewport = kvdbCurrentViewportObject(database);
  const bool upgraded = !viewport->isOpenForWrite();
  if (upgraded) viewport->upgradeToWrite();
  const KvSmartPtr<KvDbAbstractViewportData> data = kvdbViewportDataOf(viewport.get());
  write(*data, viewport.get(), value);
  if (upgraded) viewport->downgradeToRead();
}

KvResBufPtr kvdbReadCurrentViewport(KvDbDatabase* database, KvDbViewportReadFn read) {
  if (!database) return nullptr;
  const KvDbObjectPtr viewport = kvdbCurrentViewportObject(database);
  const KvSmartPtr<KvDbAbstractViewportData> data = kvdbViewportDataOf(viewport.get());
  return read(*data, viewport.get());
}

KvResBufPtr kvdbSysVarFlagValue(bool on) {
  return KvResBuf::createWithInt16(KvResBufCode::kInt16, on ? 1 : 0);
}

KvGePoint2d kvdbSysVarPoint2d(const KvResBuf* value) {
  const KvGePoint3d p = KvDbSysVarValue::point(value);
  return KvGePoint2d(p.x, p.y);
}

void kvdbRequireSysVarRange(const KvChar* name, int32_t value, int32_t lower, int32_t upper) {
  if (value < lower || value > upper)
    throw kvdbInvalidSysvarIntRangeError(KvString(name), lower, upper);
}

void kvdbSetViewFlag(KvDbDatabase* database, KvResBuf* value, const KvChar* name,
                     KvSysVarGetterFn get, KvSysVarApplyFn apply) {
  if (!database) return;
  const uint8_t wanted = KvDbSysVarValue::boolByte(value);
  if (KvDbSysVarValue::flag(get(database).get()) == wanted) return;
  kvdbRequireSysVarRange(name, wanted, 0, 1);
  kvdbRunViewSetter(database, name, value, apply);
}

void kvdbSetViewPoint2d(KvDbDatabase* database, KvResBuf* value, const KvChar* name,
                        KvSysVarGetterFn get, KvSysVarApplyFn apply) {
  if (!database) return;
  const KvGePoint2d wanted = kvdbSysVarPoint2d(value);
  if (kvdbSysVarPoint2d(get(database).get()).isEqualTo(wanted)) return;
  if (!std::isfinite(wanted.x) || !std::isfinite(wanted.y))
    throw kvdbInvalidSysvarValueError(KvString(name));
  kvdbRunViewSetter(database, name, value, apply);
}

bool kvdbUsesModelSpaceForm(KvDbDatabase* database) {
  if (database->fetchTILEMODE()) return true;
  return kvdbSysVarGetCVPORT(database)->intValue() > 1;
}

// ---- registration ------------------------------------------------------------------------------

std::span<const KvSysVarRow> kvdbViewSysVarRows() {
#define KV_VIEW_SYSVAR(NAME, GETTER, SETTER, TRANSLATOR) {u"" #NAME, GETTER, SETTER, TRANSLATOR},
#define KV_VIEW_SYSVAR_LATER(NAME)
  static constexpr KvSysVarRow kRows[] = {
#include "KvDbViewSysVarList.inc"
  };
  return kRows;
}

// ---- getters of the view -----------------------------------------------------------------------

KvResBufPtr kvdbSysVarGetBACKZ(KvDbDatabase* database) {
  return kvdbReadCurrentViewport(database, [](const KvDbAbstractViewportData& d, KvRxObject* v) {
    return KvResBuf::createWithReal(KvResBufCode::kReal, d.fetchBackClipDistance(v));
  });
}

KvResBufPtr kvdbSysVarGetFRONTZ(KvDbDatabase* database) {
  return kvdbReadCurrentViewport(database, [](const KvDbAbstractViewportData& d, KvRxObject* v) {
    return KvResBuf::createWithReal(KvResBufCode::kReal, d.fetchFrontClipDistance(v));
  });
}

KvResBufPtr kvdbSysVarGetELEVATION(KvDbDatabase* database) {
  return kvdbReadCurrentViewport(database, [](const KvDbAbstractViewportData& d, KvRxObject* v) {
    return KvResBuf::createWithReal(KvResBufCode::kReal, d.fetchElevation(v));
  });
}

KvResBufPtr kvdbSysVarGetPERSPECTIVE(KvDbDatabase* database) {
  return kvdbReadCurrentViewport(database, [](const KvDbAbstractViewportData& d, KvRxObject* v) {
    return KvResBuf::createWithInt16(KvResBufCode::kInt16, d.fetchPerspective(v) ? 1 : 0);
  });
}

KvResBufPtr kvdbSysVarGetNAVVCUBEDISPLAY(KvDbDatabase* database) {
  return kvdbReadCurrentViewport(database, [](const KvDbAbstractViewportData& d, KvRxObject* v) {
    return KvResBuf::createWithInt16(KvResBufCode::kInt16, d.fetchViewCubeDisplay(v));
  });
}

KvResBufPtr kvdbSysVarGetDEFAULTLIGHTING(KvDbDatabase* database) {
  return kvdbReadCurrentViewport(database, [](const KvDbAbstractViewportData& d, KvRxObject* v) {
    return KvResBuf::createWithInt16(KvResBufCode::kInt16, d.fetchDefaultLightingOn(v) ? 1 : 0);
  });
}

KvResBufPtr kvdbSysVarGetDEFAULTLIGHTINGTYPE(KvDbDatabase* database) {
  return kvdbReadCurrentViewport(database, [](const KvDbAbstractViewportData& d, KvRxObject* v) {
    return KvResBuf::createWithInt16(KvResBufCode::kInt16, int16_t(d.fetchDefaultLightingType(v)));
  });
}

KvResBufPtr kvdbSysVarGetTARGET(KvDbDatabase* database) {
  if (!database) return nullptr;
  KvGePoint3d target;
  if (database->fetchTILEMODE()) {
    const KvDbObjectPtr record = kvdbActiveModelViewport(database);
    target = KvSmartPtr<KvDbViewportTableRecord>::fromObject(record.get())->fetchTarget();
  } else {
    const KvDbObjectPtr viewport = kvdbActivePaperViewport(database);
    const auto* paper = dynamic_cast<const KvDbPaperViewport*>(viewport.get());
    if (!paper) throw KvError_NotThatKindOfClass(viewport->dynamicClass(), nullptr);
    target = paper->fetchViewTarget();
  }
  return KvResBuf::createWithPoint3d(kPoint3dCode, target);
}

KvResBufPtr kvdbSysVarGetVIEWSIZE(KvDbDatabase* database) {
  if (!database) return nullptr;
  const KvDbObjectPtr viewport = kvdbCurrentViewportObject(database);
  const KvRxObject* view = kvdbViewObjectOf(viewport.get());
  return KvResBuf::createWithReal(KvResBufCode::kReal,
                                  viewProtocolOf(view)->fetchFieldHeight(view));
}

KvResBufPtr kvdbSysVarGetVIEWTWIST(KvDbDatabase* database) {
  if (!database) return nullptr;
  const KvDbObjectPtr viewport = kvdbCurrentViewportObject(database);
  const KvRxObject* view = kvdbViewObjectOf(viewport.get());
  return KvResBuf::createWithReal(kAngleCode, viewProtocolOf(view)->fetchViewTwist(view));
}

KvResBufPtr kvdbSysVarGetVIEWDIR(KvDbDatabase* database) {
  if (!database) return nullptr;
  const KvDbObjectPtr viewport = kvdbCurrentViewportObject(database);
  const KvRxObject* view = kvdbViewObjectOf(viewport.get());
  const KvAbstractViewPEPtr viewPE = viewProtocolOf(view);
  viewProtocolOf(viewport.get());  // the UCS comes from the viewport: it must answer too
  KvGeMatrix3d toUcs = ucsMatrixOf(viewport.get());
  toUcs.invertInPlace();
  KvGeVector3d direction = viewPE->fetchViewDirection(view);
  direction.applyMatrix(toUcs);
  return KvResBuf::createWithPoint3d(kPoint3dCode,
                                     KvGePoint3d(direction.x, direction.y, direction.z));
}

KvResBufPtr kvdbSysVarGetVIEWCTR(KvDbDatabase* database) {
  if (!database) return nullptr;
  const KvDbObjectPtr viewport = kvdbCurrentViewportObject(database);
  const KvRxObject* view = kvdbViewObjectOf(viewport.get());
  const KvAbstractViewPEPtr viewPE = viewProtocolOf(view);
  viewProtocolOf(viewport.get());  // the UCS comes from the viewport: it must answer too
  const KvGeMatrix3d ucs = ucsMatrixOf(viewport.get());
  const KvGeLine3d line(viewPE->fetchViewTarget(view), viewPE->fetchViewDirection(view));
  // The UCS's XY plane; a line parallel to it meets the ZX plane instead. A line parallel to
  // both gives the origin of the world.
  KvGePoint3d centre;
  KvGePlane xy(KvGePlane::worldXYPlane);
  xy.transformBy(ucs);
  if (!xy.intersectWithLinear(line, centre)) {
    KvGePlane zx(KvGePlane::worldZXPlane);
    zx.transformBy(ucs);
    if (!zx.intersectWithLinear(line, centre)) centre = KvGePoint3d::kOrigin;
  }
  KvGeMatrix3d toUcs = ucs;
  toUcs.invertInPlace();
  centre.applyMatrix(toUcs);
  return KvResBuf::createWithPoint3d(kPoint3dCode, centre);
}

KvResBufPtr kvdbSysVarGetVIEWMODE(KvDbDatabase* database) {
  if (!database) return nullptr;
  const KvDbObjectPtr viewport = kvdbCurrentViewportObject(database);
  const KvRxObject* view = kvdbViewObjectOf(viewport.get());
  const KvSmartPtr<KvDbAbstractViewportData> data = kvdbViewportDataOf(viewport.get());
  const KvAbstractViewPEPtr viewPE = viewProtocolOf(view);
  int32_t mode = 0;
  if (viewPE->fetchPerspective(view)) mode |= 1;
  if (viewPE->fetchFrontClipOn(view)) mode |= 2;
  if (viewPE->fetchBackClipOn(view)) mode |= 4;
  if (data->fetchUcsFollow(viewport.get())) mode |= 8;
  if (!data->fetchFrontClipAtEye(viewport.get())) mode |= 16;
  return KvResBuf::newWithInt32(KvResBufCode::kInt32, mode);
}

// ---- setters of the view -----------------------------------------------------------------------

void kvdbSysVarSetELEVATION(KvDbDatabase* database, KvResBuf* value) {
  if (!database) return;
  const double wanted = value->doubleValue();
  if (kvdbSysVarGetELEVATION(database)->doubleValue() == wanted) return;
  // The elevation goes into the viewport and from there into files.
  if (!std::isfinite(wanted)) throw kvdbInvalidSysvarValueError(KvString(u"ELEVATION"));
  kvdbRunViewSetter(database, u"ELEVATION", value, kvdbSysVarApplyELEVATION);
}

void kvdbSysVarSetPERSPECTIVE(KvDbDatabase* database, KvResBuf* value) {
  if (!database) return;
  const bool wanted = value->boolValue();
  if (kvdbSysVarGetPERSPECTIVE(database)->boolValue() == wanted) return;
  kvdbRunViewSetter(database, u"PERSPECTIVE", value, kvdbSysVarApplyPERSPECTIVE);
}

void kvdbSysVarSetNAVVCUBEDISPLAY(KvDbDatabase* database, KvResBuf* value) {
  if (!database) return;
  const int16_t wanted = value->int16Value();
  if (kvdbSysVarGetNAVVCUBEDISPLAY(database)->int16Value() == wanted) return;
  kvdbRequireSysVarRange(u"NAVVCUBEDISPLAY", wanted, 0, 3);
  kvdbRunViewSetter(database, u"NAVVCUBEDISPLAY", value, kvdbSysVarApplyNAVVCUBEDISPLAY);
}

void kvdbSysVarSetDEFAULTLIGHTING(KvDbDatabase* database, KvResBuf* value) {
  if (!database) return;
  const int16_t wanted = value->int16Value();
  if (kvdbSysVarGetDEFAULTLIGHTING(database)->int16Value() == wanted) return;
  kvdbRequireSysVarRange(u"DEFAULTLIGHTING", wanted, 0, 1);
  kvdbRunViewSetter(database, u"DEFAULTLIGHTING", value, kvdbSysVarApplyDEFAULTLIGHTING);
}

void kvdbSysVarSetDEFAULTLIGHTINGTYPE(KvDbDatabase* database, KvResBuf* value) {
  if (!database) return;
  const int16_t wanted = value->int16Value();
  if (kvdbSysVarGetDEFAULTLIGHTINGTYPE(database)->int16Value() == wanted) return;
  kvdbRequireSysVarRange(u"DEFAULTLIGHTINGTYPE", wanted, 0, 1);
  kvdbRunViewSetter(database, u"DEFAULTLIGHTINGTYPE", value, kvdbSysVarApplyDEFAULTLIGHTINGTYPE);
}
