// The solid and the gradient background.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvGeMatrix3d.h"
#include "KvGeTolerance.h"
#include "KvGiFaceData.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvGsBackground.h"
#include "KvGsBackgroundDrawing.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsPropertiesDirectRenderOutput.h"

namespace {

using Output = KvGsPropertiesDirectRenderOutput;

// The view's field rectangle of the vectorizer's view, with the drawing marked as depending on
// the render mode; false when there is no view or the view has no extent.
bool takeFieldRectangle(KvGsBaseVectorizer& vectorizer, KvGePoint3d points[5]) {
  const KvGsView* view = vectorizer.gsView();
  if (!view) return false;
  kvgsViewFieldRectangle(*view, points);
  vectorizer.readRenderMode();
  // A view of no extent draws no background: the solid's polygon would cover nothing, and the
  // gradient's unit vectors would raise a geometry error the default handler throws through the
  // whole display.
  return kvgsFieldRectangleDrawable(points);
}

// One quadrilateral, its vertices in their colours, as a shell of one face.
void emitQuadShell(KvGsBaseVectorizer& vectorizer, const KvGePoint3d quad[4],
                   const KvCmEntityColor colors[4]) {
  static constexpr int32_t kFaceList[5] = {4, 0, 1, 2, 3};
  KvGiVertexData vertexData;
  vertexData.trueColors = colors;
  vectorizer.worldGeometry().emitShell(4, quad, 5, kFaceList, nullptr, nullptr, &vertexData);
}

double largestAlong(const KvGeVector3d& direction, const KvGePoint3d& from,
                    const KvGePoint3d corners[5]) {
  double largest = 0.0;
  for (int32_t k = 0; k < 4; ++k)
    largest = std::max(largest, direction.dotProduct(corners[k] - from));
  return largest;
}

}  // namespace

void KvGsSolidBackgroundImpl::draw(KvGsBaseVectorizer* vectorizer, const KvGiDrawable*,
                                   const KvGsBackgroundRecord* record, Output* output) {
  const auto* solid = record ? std::get_if<KvGiSolidBackgroundTraitsData>(record) : nullptr;
  if (!solid || !vectorizer) return;
  KvGePoint3d p[5];
  if (!takeFieldRectangle(*vectorizer, p)) return;
  if (kvgsDirectOutputSupports(output, Output::kOutputPolygon)) {
    kvgsMapEyeToOutput(*vectorizer, p, 5);
    output->outputPolygon(4, p, kvgsResolveBackgroundColor(solid->color, *vectorizer));
    return;
  }
  vectorizer->traits().assignTrueColor(solid->color);
  vectorizer->viewportGeometry().emitPolygonDevice(4, p);
}

void KvGsGradientBackgroundImpl::draw(KvGsBaseVectorizer* vectorizer, const KvGiDrawable*,
                                      const KvGsBackgroundRecord* record, Output* output) {
  const auto* gradient = record ? std::get_if<KvGiGradientBackgroundTraitsData>(record) : nullptr;
  if (!gradient || !vectorizer) return;
  KvGePoint3d p[5];
  if (!takeFieldRectangle(*vectorizer, p)) return;
  kvgsMapEyeToOutput(*vectorizer, p, 5);
  // The mapping may still collapse the rectangle.
  if (!kvgsFieldRectangleDrawable(p)) return;
  const KvCmEntityColor top = kvgsResolveBackgroundColor(gradient->colorTop, *vectorizer);
  const KvCmEntityColor middle = kvgsResolveBackgroundColor(gradient->colorMiddle, *vectorizer);
  const KvCmEntityColor bottom = kvgsResolveBackgroundColor(gradient->colorBottom, *vectorizer);
  vectorizer->traits().assignTrueColor(gradient->colorMiddle);

  const KvGeTolerance tol{1e-10, 1e-10};
  const KvGeVector3d across = p[1] - p[0];
  const KvGeVector3d upward = p[3] - p[0];
  const double height = upward.length();
  const double diagonal = (p[2] - p[0]).length();
  KvGeVector3d up = upward.unitCopy(tol);
  KvGeVector3d right = across.unitCopy(tol);
  if (gradient->rotation != 0.0) {
    KvGeVector3d normal = across.cross(upward);
    if (normal.normalizeGetLength(1e-300) == 0.0) normal = KvGeVector3d::kZAxis;
    KvGeMatrix3d frame;
    frame.makeFromOriginAndAxes(KvGePoint3d::kOrigin, right, up, normal);
    frame.multiplyRight(KvGeMatrix3d::rotationMatrix(gradient->rotation * std::numbers::pi / 180.0,
                                                     KvGeVector3d::kZAxis));
    up = frame.axisY();
    right = frame.axisX();
  }
  KvGePoint3d centre =
      p[0] + across.unitCopy(tol) * (across.length() / 2.0) + upward.unitCopy(tol) * (height / 2.0);
  if (gradient->horizon != 0.5) {
    const double reach = largestAlong(up, centre, p);
    centre += up * ((gradient->horizon - 0.5) * 2.0 * reach);
  }
  const double halfBand = gradient->height == 0.0 ? height : height * gradient->height;
  const KvGeVector3d v = up * halfBand;
  const KvGeVector3d w = right * (diagonal / 2.0);
  const double above = largestAlong(up, centre + v, p);
  const double below = largestAlong(-up, centre - v, p);

  const auto shaded = [&](const KvGePoint3d(&quad)[4], const KvCmEntityColor(&colors)[4]) {
    if (kvgsDirectOutputSupports(output, Output::kOutputShadedPolygon)) {
      output->outputShadedPolygon(4, quad, colors);
    } else {
      emitQuadShell(*vectorizer, quad, colors);
    }
  };
  const auto flat = [&](const KvGePoint3d(&quad)[4], KvCmEntityColor color) {
    if (kvgsDirectOutputSupports(output, Output::kOutputPolygon)) {
      output->outputPolygon(4, quad, color);
    } else {
      const KvCmEntityColor colors[4] = {color, color, color, color};
      emitQuadShell(*vectorizer, quad, colors);
    }
  };
  if (std::fabs(gradient->height) > 1e-10) {
    shaded({centre - w - v, centre + w - v, centre + w, centre - w},
           {bottom, bottom, middle, middle});
    shaded({centre - w, centre + w, centre + w + v, centre - w + v}, {middle, middle, top, top});
  } else {
    shaded({centre - w - v, centre + w - v, centre + w + v, centre - w + v},
           {bottom, bottom, top, top});
  }
  // A turn by a right angle leaves the areas beside the band rounding's width, not zero: what
  // is thinner than the view's height by ten orders is no area.
  const double thinnest = height * 1e-10;
  if (above > thinnest) {
    const KvGeVector3d a = up * above;
    flat({centre - w + v, centre + w + v, centre + w + v + a, centre - w + v + a}, top);
  }
  if (below > thinnest) {
    const KvGeVector3d z = up * below;
    flat({centre - w - v - z, centre + w - v - z, centre + w - v, centre - w - v}, bottom);
  }
}
