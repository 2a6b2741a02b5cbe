// Preparing a layout helper (a graphics device bound to a layout) for output of the current
// layout: fitting the layout's plot area, as its plot settings describe it, onto a device of a
// given resolution, and zooming a device's view to the drawing's extents. These are the plot
// and zoom operations the database's protocol extension offers format-neutral code; they live
// here, beside the layouts and the graphics devices they join.
#ifndef KV_DB_PLOT_VIEW_SETUP_H
#define KV_DB_PLOT_VIEW_SETUP_H

#include <cstdint>

#include "KvDbObjectId.h"
#include "KvRuntimeInterfaces.h"

class KvDbDatabase;
class KvDbObject;
class KvGeExtents3d;

// Flags of kvdbSetupPlotView and kvdbZoomToExtentsForOutput.
namespace KvDbPlotViewFlags {
// Zoom: the margin follows the view's size.
inline constexpr uint32_t kMarginFromViewSize = 0x1;
// The extents an object shows, without what it adds of its own.
inline constexpr uint32_t kPlainExtents = 0x2;
// Zoom: the given extents stand and no margin is added.
inline constexpr uint32_t kKeepExtents = 0x4;
// Extents from the graphics view rather than from the drawing.
inline constexpr uint32_t kExtentsFromGsView = 0x8;
}  // namespace KvDbPlotViewFlags

// The viewport that shows the whole of the current layout: the "*Active" viewport record for
// model space (model set), else the current layout's overall paper viewport. Null when there is
// none.
KvDbObjectId kvdbOverallViewportIdOfCurrentLayout(KvDbDatabase* database, bool model);
// That viewport opened for read; null for the null id.
KvSmartPtr<KvDbObject> kvdbOpenOverallViewport(bool model, KvDbDatabase* database);
// The first of the helper's views that shows that viewport; null when none does.
KvGsView* kvdbFindViewOfOverallViewport(KvGsDevice* helper, KvDbDatabase* database);

// What the graphics view of the current layout's overall viewport shows (the helper's only view,
// else the one kvdbFindViewOfOverallViewport finds), in extents: asked of the view, which must be
// of the graphics system's view class "KvGsViewImpl" (eNotInitializedYet while no such class is
// registered, as in a program without a graphics system; eNotThatKindOfClass for a view of
// another class), through its view extension, in the view's eye coordinates. For a paper helper
// without kPlainExtents the overall viewport's frame, taken to the same eye coordinates, is added
// (no overall viewport: eNullObjectId).
// False, extents untouched, without a view or with kKeepExtents.
bool kvdbExtentsFromGsView(KvGsDevice* helper, KvDbDatabase* database, uint32_t flags,
                           KvGeExtents3d& extents);

// Places the camera of the helper's view (a model helper's active view, a paper helper's overall
// view) on the current layout's plot area and resizes the helper to the plotted area in pixels
// at dotsPerInch. paper receives the printable part of the sheet in pixels (left, bottom, right,
// top). A null database or helper raises eNullObjectId, a helper without its view eNullObjectId,
// a device that is no layout helper KvError_NotThatKindOfClass, a resolution of 0 eInvalidInput;
// extents from the graphics view (kExtentsFromGsView) raise what kvdbExtentsFromGsView raises.
void kvdbSetupPlotView(KvGsDCRect& paper, KvGsDevice* helper, KvRxObject* database,
                       uint32_t flags, uint32_t dotsPerInch);

// Resizes the helper to deviceRect and zooms its view, which takes the view of the current
// layout's overall viewport, to the extents with a margin (1.02, or with kMarginFromViewSize a
// half unit of the view's larger field but at most 1.001; none with kKeepExtents). extents is
// filled from the overall viewport unless kKeepExtents is set, and comes back grown by the
// margin, as it is shown. Errors as kvdbSetupPlotView; a missing overall viewport or view raises
// eNullObjectId.
void kvdbZoomToExtentsForOutput(const KvGsDCRect& deviceRect, KvGsDevice* helper,
                                KvRxObject* database, KvGeExtents3d& extents, uint32_t flags);

#endif  // KV_DB_PLOT_VIEW_SETUP_H
