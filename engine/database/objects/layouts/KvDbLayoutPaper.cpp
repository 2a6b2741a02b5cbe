// The sheet a paper layout draws under its entities, and the corners of that sheet.
#include <cmath>

#include "KvCmEntityColor.h"
#include "KvDbLayout.h"
#include "KvDbLayoutImpl.h"
#include "KvDbLayoutPaperPE.h"
#include "KvGeExtents2d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"

namespace {

constexpr double kZeroTolerance = 1e-10;
constexpr double kMillimetresPerInch = 25.4;
constexpr int32_t kRegenExtents = 7;
constexpr int16_t kLastPlotType = 5;
// Fill and no-plot bits the sheet needs from the traits while it draws.
constexpr uint32_t kPaperDrawFlags = 0x2000080;
constexpr int16_t kBorderColorIndex = 7;

void corners(KvGePoint3d out[4], double left, double bottom, double right, double top) {
  out[0] = KvGePoint3d(left, bottom, 0.0);
  out[1] = KvGePoint3d(left, top, 0.0);
  out[2] = KvGePoint3d(right, top, 0.0);
  out[3] = KvGePoint3d(right, bottom, 0.0);
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbLayoutPaperPE, KvRxObject, nullptr)

KvSmartPtr<KvDbLayoutPaperPE> KvDbLayoutPaperPE::forLayout(const KvDbLayout* layout) {
  if (!layout || !layout->dynamicClass()) return KvSmartPtr<KvDbLayoutPaperPE>();
  const KvRxObjectPtr extension = layout->dynamicClass()->getExtension(staticClass());
  return KvSmartPtr<KvDbLayoutPaperPE>::queryFrom(extension.get());
}

void KvDbLayoutImpl::paperRectangles(KvGePoint3d paper[4], KvGePoint3d printable[4]) const {
  const double scale = hasFlag(KvDbPlotLayoutFlags::kStandardScaleUsed)
                           ? standardScale
                           : customScaleNumerator / customScaleDenominator;
  double ox = 0, oy = 0, w = 0, h = 0, l = 0, r = 0, t = 0, b = 0;
  if (std::fabs(scale) > kZeroTolerance) {
    ox = plotOrigin.x / scale;
    oy = plotOrigin.y / scale;
    w = paperWidth / scale;
    h = paperHeight / scale;
    l = leftMargin / scale;
    r = rightMargin / scale;
    t = topMargin / scale;
    b = bottomMargin / scale;
  }
  double px = paperImageOrigin.x;
  double py = paperImageOrigin.y;
  if (paperUnits == KvDbPlotSettings::kInches)
    for (double* v : {&px, &py, &ox, &oy, &w, &h, &l, &r, &t, &b}) *v /= kMillimetresPerInch;

  // Which offset, size and margins meet each side of the drawn sheet at each rotation.
  double offsetX = ox, offsetY = oy, width = w, height = h;
  double ml = l, mr = r, mb = b, mt = t;
  switch (plotRotation) {
    case 1:
      offsetX = oy, offsetY = ox, width = h, height = w;
      ml = t, mr = b, mb = l, mt = r;
      break;
    case 2:
      ml = r, mr = l, mb = t, mt = b;
      break;
    case 3:
      offsetX = oy, offsetY = ox, width = h, height = w;
      ml = b, mr = t, mb = r, mt = l;
      break;
    default:
      break;
  }
  const double x0 = -(offsetX + px) - ml;
  const double y0 = -(offsetY + py) - mb;
  corners(paper, x0, y0, x0 + width, y0 + height);
  corners(printable, x0 + ml, y0 + mb, x0 + width - mr, y0 + height - mt);
}

void KvDbLayout::paperCorners(const KvDbLayout* layout, KvGeExtents2d& box) {
  KvGePoint3d paper[4], printable[4];
  layout->layoutImpl()->paperRectangles(paper, printable);
  for (const KvGePoint3d& corner : paper) box.include(KvGePoint2d(corner.x, corner.y));
}

bool KvDbLayout::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  if (worldDraw->regenKind() == kRegenExtents) return true;
  const auto* context = dynamic_cast<const KvGiContextForDbDatabase*>(worldDraw->drawContext());
  if (!context || context->plotGenerationMode()) return true;
  requireOpenForRead();
  const KvDbLayoutImpl* impl = layoutImpl();
  if (uint16_t(impl->plotType) > kLastPlotType) return true;

  KvGiSubEntityTraits& traits = worldDraw->traits();
  const uint32_t oldFlags = traits.getDrawFlags();
  const bool changeFlags = (oldFlags & kPaperDrawFlags) != kPaperDrawFlags;
  if (changeFlags) traits.assignDrawFlags(oldFlags | kPaperDrawFlags);
  traits.assignSelectionFlags(1);

  KvGePoint3d paper[4], printable[4];
  impl->paperRectangles(paper, printable);

  const uint32_t background = context->backgroundColour();
  KvCmEntityColor fill;
  // A true colour (method 0xC2) of red, green and blue.
  fill.assignRgb(uint8_t(background), uint8_t(background >> 8), uint8_t(background >> 16));
  traits.assignLineWeight(0);
  traits.assignFillType(1);
  traits.assignTrueColor(fill);
  traits.assignLineType(nullptr);

  KvGiGeometry& geometry = worldDraw->anyGeometry();
  const KvSmartPtr<KvDbLayoutPaperPE> extension = KvDbLayoutPaperPE::forLayout(this);
  if (!extension || !extension->drawPaper(this, worldDraw, paper)) geometry.emitPolygon(4, paper);
  traits.assignFillType(2);
  traits.assignColorIndex(kBorderColorIndex);
  if (!extension || !extension->drawBorder(this, worldDraw, paper)) geometry.emitPolygon(4, paper);
  if (!extension || !extension->drawMargins(this, worldDraw, printable))
    geometry.emitPolygon(4, printable);

  traits.assignSelectionFlags(0);
  if (changeFlags) traits.assignDrawFlags(oldFlags);
  return true;
}
