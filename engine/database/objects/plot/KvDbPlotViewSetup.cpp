#include "KvDbPlotViewSetup.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "KvAbstractViewPE.h"
#include "KvDbDatabase.h"
#include "KvDbLayout.h"
#include "KvDbObject.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewTableRecord.h"
#include "KvDbSheetViewport.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvGsLayoutHelper.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvDbViewExtents.h"

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kZero = 1e-10;

// Toward zero, as a device coordinate. Out-of-range and NaN values, which a sheet of absurd size
// or resolution can produce, are clamped (NaN to 0) rather than converted with undefined
// behaviour.
int32_t truncated(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

// To the nearest integer, halves away from zero, clamped likewise.
int32_t rounded(double v) { return truncated(std::round(v)); }

KvSmartPtr<KvDbDatabase> databaseOf(KvRxObject* database) {
  return KvDbDatabase::cast(database);
}

KvSmartPtr<KvDbLayout> openCurrentLayout(KvDbDatabase* database) {
  return KvDbLayout::cast(database->currentSpaceLayoutId().openOrThrow().get());
}

[[noreturn]] void raiseNoLayoutHelper(const KvGsDevice* helper) {
  const KvRxClass* c = helper->dynamicClass();
  throw KvError(KvRxObjectImpl<KvError_NotThatKindOfClassContext>::createObject(
      c ? c->className() : KvString(u"uninitialized class"), KvString(u"KvGsLayoutHelper")));
}

// The view a layout helper works through: the model helper's active view, the paper helper's
// overall view.
KvGsView* helperView(KvGsDevice* helper, bool& model) {
  // Views live in the device, so the pointers stay valid after the smart pointers go.
  if (const auto* m = dynamic_cast<KvGsModelLayoutHelper*>(helper)) {
    model = true;
    return m->currentActiveView().get();
  }
  if (const auto* p = dynamic_cast<KvGsPaperLayoutHelper*>(helper)) {
    model = false;
    return p->paperView().get();
  }
  raiseNoLayoutHelper(helper);
}

// The extents an object's view shows, in its eye coordinates.
bool viewExtents(const KvAbstractViewPE* pe, const KvRxObject* view, KvGeExtents3d& box,
                 uint32_t flags) {
  if (flags & KvDbPlotViewFlags::kPlainExtents) return pe->fetchViewExtents(view, box);
  return pe->extendViewExtents(view, box, false, true, nullptr);
}

// The point the object's view looks at, as it stores it: the view centre less the offset.
KvGePoint3d storedTarget(const KvAbstractViewPE* pe, const KvRxObject* view,
                         const KvGeMatrix3d& eyeToWorld) {
  const KvGeVector2d offset = pe->fetchViewOffset(view);
  return pe->fetchViewTarget(view) - eyeToWorld.axisX().times(offset.x) -
         eyeToWorld.axisY().times(offset.y);
}

KvSmartPtr<KvDbObject> openPlotViewObject(KvDbDatabase* database, const KvDbLayout* layout,
                                          int16_t plotType, bool model) {
  if (plotType == 3) {
    const auto views = KvDbSymbolTable::cast(database->viewTableId().openOrThrow().get());
    const KvDbObjectId id = views->fetchRecordId(layout->fetchPlotViewName());
    const KvSmartPtr<KvDbObject> view = id.openOrThrow();
    KvSmartPtr<KvDbViewTableRecord>::fromObject(view.get());
    return view;
  }
  const KvDbObjectId id = kvdbOverallViewportIdOfCurrentLayout(database, model);
  const KvSmartPtr<KvDbObject> view = id.openOrThrow();
  if (model)
    KvSmartPtr<KvDbViewportTableRecord>::fromObject(view.get());
  else
    kvdbSheetViewportOf(view.get());
  return view;
}

// The graphics view takes the camera of the object's view.
void copyView(KvGsView* view, const KvAbstractViewPE* pe, const KvRxObject* source) {
  const KvGePoint3d target = pe->fetchViewTarget(source);
  view->placeCamera(target + pe->fetchViewDirection(source), target,
                    pe->fetchViewUpVector(source), pe->fetchFieldWidth(source),
                    pe->fetchFieldHeight(source), pe->fetchPerspective(source) ? 1 : 0);
  view->assignLensLength(pe->fetchLensLength(source));
}

// A parallel view is centred on the box (in the eye coordinates of eyeToWorld, whose origin is
// the view's target) and its field made the box's size times the factor; the view keeps its
// depth. A perspective view keeps its field, which a box does not fix.
void zoomViewTo(KvGsView* view, const KvGeExtents3d& box, const KvGeMatrix3d& eyeToWorld,
                double factor) {
  if (!box.isValidExtents() || view->isPerspectiveView()) return;
  const KvGePoint3d& lo = box.minPoint;
  const KvGePoint3d& hi = box.maxPoint;
  const KvGePoint3d world =
      eyeToWorld * KvGePoint3d((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
  const KvGePoint3d oldTarget = view->cameraTarget();
  const KvGeVector3d direction = view->cameraPosition() - oldTarget;
  const KvGeVector3d unit = direction.unitCopy();
  const KvGePoint3d centre = world - unit.times((world - oldTarget).dotProduct(unit));
  view->placeCamera(centre + direction, centre, view->cameraUp(), (hi.x - lo.x) * factor,
                    (hi.y - lo.y) * factor, 0);
}

}  // namespace

KvDbObjectId kvdbOverallViewportIdOfCurrentLayout(KvDbDatabase* database, bool model) {
  if (model) {
    const KvSmartPtr<KvDbObject> table = database->viewportTableId().openOrThrow();
    const auto viewports = KvDbViewportTable::query(table.get());
    if (!viewports)
      throw KvError_NotThatKindOfClass(table->dynamicClass(), KvDbViewportTable::staticClass());
    return viewports->activeViewportId();
  }
  return openCurrentLayout(database)->paperViewportId();
}

KvSmartPtr<KvDbObject> kvdbOpenOverallViewport(bool model, KvDbDatabase* database) {
  const KvDbObjectId id = kvdbOverallViewportIdOfCurrentLayout(database, model);
  if (id.isNull()) return KvSmartPtr<KvDbObject>();
  return id.openOrThrow();
}

KvGsView* kvdbFindViewOfOverallViewport(KvGsDevice* helper, KvDbDatabase* database) {
  const bool model = dynamic_cast<KvGsModelLayoutHelper*>(helper) != nullptr;
  const KvDbObjectId id = kvdbOverallViewportIdOfCurrentLayout(database, model);
  if (id.isNull()) return nullptr;
  for (int32_t i = 0; i < helper->viewCount(); ++i) {
    KvGsView* view = helper->viewByIndex(i);
    if (view && view->clientViewInfo().viewportObjectId == id.stub()) return view;
  }
  return nullptr;
}

bool kvdbExtentsFromGsView(KvGsDevice* helper, KvDbDatabase* database, uint32_t flags,
                           KvGeExtents3d& extents) {
  if (!helper || !database) throw KvError(eNullObjectId);
  KvGsView* view = helper->viewCount() == 1 ? helper->viewByIndex(0)
                                            : kvdbFindViewOfOverallViewport(helper, database);
  if (!view || (flags & KvDbPlotViewFlags::kKeepExtents)) return false;
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  const KvRxObjectPtr entry = classes ? classes->lookup(KvString(u"KvGsViewImpl")) : nullptr;
  const auto* viewClass = dynamic_cast<const KvRxClass*>(entry.get());
  if (!viewClass) throw KvError(eNotInitializedYet);
  if (!view->isKindOf(viewClass)) throw KvError(eNotThatKindOfClass);
  const KvAbstractViewPEPtr pe = KvAbstractViewPE::cast(view);
  const bool found = pe->fetchViewExtents(view, extents);
  const bool model = dynamic_cast<KvGsModelLayoutHelper*>(helper) != nullptr;
  if (!(flags & KvDbPlotViewFlags::kPlainExtents) && !model) {
    const KvSmartPtr<KvDbObject> overall = kvdbOpenOverallViewport(false, database);
    if (!overall) throw KvError(eNullObjectId);
    const KvDbSheetViewport* sheet = kvdbSheetViewportOf(overall.get());
    const KvGePoint3d centre = sheet->fetchCenterPoint();
    const KvGeVector3d half(sheet->fetchWidth() / 2, sheet->fetchHeight() / 2, 0);
    // The view answers in its eye coordinates, so the frame joins the box in those: taken to
    // device pixels it would be in another unit and upside down.
    const KvGeExtents3d frame =
        kvdbTransformedBox(KvGeExtents3d(centre - half, centre + half), view->worldToEyeMatrix());
    extents.includeExtents(frame);
  }
  return found;
}

void kvdbSetupPlotView(KvGsDCRect& paper, KvGsDevice* helper, KvRxObject* databaseObject,
                       uint32_t flags, uint32_t dotsPerInch) {
  if (!databaseObject || !helper) throw KvError(eNullObjectId);
  // Every size below is divided by the pixels per millimetre.
  if (dotsPerInch == 0) throw KvError(eInvalidInput);
  const double k = double(dotsPerInch) / kMmPerInch;
  const KvSmartPtr<KvDbDatabase> database = databaseOf(databaseObject);
  const KvSmartPtr<KvDbLayout> layout = openCurrentLayout(database.get());

  const bool standardScale = layout->fetchStandardScaleUsed();
  bool fit = standardScale && layout->fetchStandardScaleType() == 0;
  bool centred = layout->fetchCenteredOnPaper();
  const bool metricUnits = layout->fetchPaperUnits() != 0;
  double paperWidth = 0, paperHeight = 0;
  layout->fetchPaperSize(paperWidth, paperHeight);
  double wp = paperWidth * k, hp = paperHeight * k;
  double ox = 0, oy = 0;
  layout->fetchPlotOrigin(ox, oy);
  const KvGePoint2d imageOrigin = layout->fetchPaperImageOrigin();
  double ix = imageOrigin.x, iy = imageOrigin.y;
  double mL = 0, mB = 0, mR = 0, mT = 0;
  layout->fetchPaperMargins(mL, mB, mR, mT);
  const int16_t plotType = layout->fetchPlotType();
  const int16_t rotation = layout->fetchPlotRotation();

  if (rotation == 1 || rotation == 3) {
    // The sheet turned a quarter: each margin moves to the next side.
    const double left = mL, bottom = mB, right = mR, top = mT;
    mL = top;
    mR = bottom;
    mT = right;
    mB = left;
    std::swap(wp, hp);
    std::swap(ox, oy);
  }

  double s = 1.0;
  if (standardScale) {
    s = layout->fetchStandardScale();
  } else {
    double numerator = 1, denominator = 1;
    layout->fetchCustomScale(numerator, denominator);
    s = numerator / denominator;
  }
  // A denominator of 0 gives no usable scale either.
  if (!std::isfinite(s) || std::fabs(s) <= kZero) s = 1.0;

  double x0 = mL, x1 = wp / k - mR, y0 = mB, y1 = hp / k - mT;

  bool model = false;
  KvGsView* view = helperView(helper, model);
  if (!view) throw KvError(eNullObjectId);

  const KvSmartPtr<KvDbObject> viewObject =
      openPlotViewObject(database.get(), layout.get(), plotType, model);
  const KvAbstractViewPEPtr pe = KvAbstractViewPE::cast(viewObject.get());
  const KvGePoint3d centre = pe->fetchViewTarget(viewObject.get());
  const bool perspective = pe->fetchPerspective(viewObject.get());
  const double fieldHeight = pe->fetchFieldHeight(viewObject.get());
  const double fieldWidth = pe->fetchFieldWidth(viewObject.get());
  const KvGeVector3d direction = pe->fetchViewDirection(viewObject.get());
  const KvGeVector3d up = pe->fetchViewUpVector(viewObject.get());
  const KvGeMatrix3d eyeToWorld = pe->fetchEyeToWorld(viewObject.get());
  const KvGePoint3d target = storedTarget(pe.get(), viewObject.get(), eyeToWorld);
  const KvGeVector3d unitDirection = direction.unitCopy();
  const bool plan = (unitDirection - KvGeVector3d::kZAxis).length() <= kvgeDefaultTolerance.equalVector;

  KvGePoint3d p = centre;
  double w = fieldWidth, h = fieldHeight;
  bool layoutPlot = false;
  const auto window = [&](double xa, double ya, double xb, double yb) {
    w = xb - xa;
    h = yb - ya;
    p = eyeToWorld * KvGePoint3d((xa + xb) / 2, (ya + yb) / 2, 0) - (centre - target);
  };
  switch (plotType) {
    case 2:
      if (plan) {
        const KvGePoint2d low = database->fetchLIMMIN();
        const KvGePoint2d high = database->fetchLIMMAX();
        window(low.x, low.y, high.x, high.y);
        break;
      }
      [[fallthrough]];
    case 1: {
      KvGeExtents3d box;
      p = target;
      const bool found = (flags & KvDbPlotViewFlags::kExtentsFromGsView)
                             ? kvdbExtentsFromGsView(helper, database.get(), flags, box)
                             : viewExtents(pe.get(), viewObject.get(), box, flags);
      if (found && box.isValidExtents()) {
        w = std::fabs(box.maxPoint.x - box.minPoint.x);
        h = std::fabs(box.maxPoint.y - box.minPoint.y);
        const KvGePoint3d& lo = box.minPoint;
        const KvGePoint3d& hi = box.maxPoint;
        p = eyeToWorld * KvGePoint3d((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
      }
      break;
    }
    case 4: {
      double xa = 0, ya = 0, xb = 0, yb = 0;
      layout->fetchPlotWindow(xa, ya, xb, yb);
      window(xa, ya, xb, yb);
      break;
    }
    case 5:
      layoutPlot = true;
      w = (x1 - x0) / s;
      h = (y1 - y0) / s;
      p = KvGePoint3d(w / 2 - ix - ox / s, h / 2 - iy - oy / s, 0);
      if (!metricUnits) {
        p = KvGePoint3d(p.x / kMmPerInch, p.y / kMmPerInch, p.z / kMmPerInch);
        w /= kMmPerInch;
        h /= kMmPerInch;
      }
      ix = iy = ox = oy = 0;
      fit = centred = false;
      break;
    default:  // 0 display, 3 view
      break;
  }
  if (plotType != 3) p = p - unitDirection.times((p - target).dotProduct(unitDirection));
  view->placeCamera(p + direction, p, up, w, h, perspective ? 1 : 0);

  const double plottedW = metricUnits ? w : kMmPerInch * w;
  const double plottedH = metricUnits ? h : kMmPerInch * h;
  if (fit) {
    s = (std::fabs(plottedW) <= kZero || std::fabs(plottedH) <= kZero)
            ? 0.0
            : std::min((x1 - x0) / plottedW, (y1 - y0) / plottedH);
  }
  if (centred) {
    ox = ((x1 - x0) - s * plottedW) / 2;
    oy = ((y1 - y0) - s * plottedH) / 2;
  }
  const bool turned = rotation == 2 || rotation == 3;
  if (turned) {
    x0 = x1 - s * plottedW;
    y0 = y1 - s * plottedH;
    ox = -ox;
    oy = -oy;
  } else {
    x1 = x0 + s * plottedW;
    y1 = y0 + s * plottedH;
  }

  int32_t left = truncated(mL * k), bottom = truncated(mB * k);
  int32_t right = rounded(wp - mR * k), top = rounded(hp - mT * k);
  if (!layoutPlot) {
    // Only the plotted part of the printable area is drawn on.
    int32_t pa, pb, pc, pd;
    if (turned) {
      pa = truncated(right - (x1 - x0) * k);
      pb = truncated(top - (y1 - y0) * k);
      pc = right;
      pd = top;
    } else {
      pa = left;
      pb = bottom;
      pc = truncated((x1 - x0) * k + left);
      pd = truncated((y1 - y0) * k + bottom);
    }
    const int32_t dy = truncated(k * oy), dx = truncated(k * ox);
    // In 64 bits: a clamped coordinate plus a shift must not wrap.
    const auto shifted = [](int32_t v, int32_t d) {
      return int32_t(std::clamp<int64_t>(int64_t(v) + d, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max()));
    };
    left = std::max(left, shifted(pa, dx));
    right = std::min(right, shifted(pc, dx));
    bottom = std::max(bottom, shifted(pb, dy));
    top = std::min(top, shifted(pd, dy));
  }
  paper = {left, bottom, right, top};

  view->assignViewportCorners(KvGePoint2d(0, 0), KvGePoint2d(1, 1));

  const int32_t xa = truncated((x0 + ox) * k), ya = truncated((y0 + oy) * k);
  const int32_t xb = truncated(k * (ox + x1)), yb = truncated(k * (oy + y1));
  KvGsDCRect device;
  if (rotation == 0 || rotation == 1)
    device = {xa, ya, xb, yb};
  else if (turned)
    device = {xb, yb, xa, ya};
  helper->resize(device);
}

void kvdbZoomToExtentsForOutput(const KvGsDCRect& deviceRect, KvGsDevice* helper,
                                KvRxObject* databaseObject, KvGeExtents3d& extents,
                                uint32_t flags) {
  if (!databaseObject || !helper) throw KvError(eNullObjectId);
  helper->resize(deviceRect);
  const KvSmartPtr<KvDbDatabase> database = databaseOf(databaseObject);
  bool model = false;
  KvGsView* view = helperView(helper, model);
  const KvSmartPtr<KvDbObject> overall = kvdbOpenOverallViewport(model, database.get());
  if (!overall) throw KvError(eNullObjectId);
  const bool keep = (flags & KvDbPlotViewFlags::kKeepExtents) != 0;
  if (flags & KvDbPlotViewFlags::kExtentsFromGsView) {
    view = helper->viewCount() == 1 ? helper->viewByIndex(0)
                                    : kvdbFindViewOfOverallViewport(helper, database.get());
    if (!view) throw KvError(eNullObjectId);
    kvdbExtentsFromGsView(helper, database.get(), flags, extents);
  } else {
    if (!view) throw KvError(eNullObjectId);
    if (!keep) viewExtents(KvAbstractViewPE::cast(overall.get()).get(), overall.get(), extents, flags);
  }
  const KvAbstractViewPEPtr pe = KvAbstractViewPE::cast(overall.get());

  double factor = 1.0;
  if (!keep) {
    factor = 1.02;
    if (flags & KvDbPlotViewFlags::kMarginFromViewSize) {
      const double m = std::max(view->viewFieldWidth(), view->viewFieldHeight());
      const double g = (m + 0.5) / m;
      // A field of 0 (or none at all) gives no finite margin; the limit holds then too.
      factor = g <= 1.001 ? g : 1.001;
    }
  }

  copyView(view, pe.get(), overall.get());
  if (model) view->assignViewportCorners(KvGePoint2d(0, 0), KvGePoint2d(1, 1));
  zoomViewTo(view, extents, pe->fetchEyeToWorld(overall.get()), factor);

  if (!keep && extents.isValidExtents()) {
    const KvGePoint3d& lo = extents.minPoint;
    const KvGePoint3d& hi = extents.maxPoint;
    const KvGePoint3d mid((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
    const KvGeVector3d half = (hi - mid).times(factor);
    extents = KvGeExtents3d(mid - half, mid + half);
  }
}
