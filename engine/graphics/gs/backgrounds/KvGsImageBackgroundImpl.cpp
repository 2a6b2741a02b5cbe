#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "KvGeMatrix3d.h"
#include "KvGiConveyorContext.h"
#include "KvGiGeometry.h"
#include "KvGiRasterImageLoader.h"
#include "KvGsBackground.h"
#include "KvGsBackgroundDrawing.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsInterfaces.h"
#include "KvGsPropertiesDirectRenderOutput.h"

namespace {

using Output = KvGsPropertiesDirectRenderOutput;

void emitImage(KvGsBaseVectorizer& vectorizer, const KvGePoint3d& origin, const KvGeVector3d& u,
               const KvGeVector3d& v, const KvGiRasterImage* image) {
  vectorizer.viewportGeometry().emitImageDevice(origin, u, v, image, 0, nullptr, false, 50.0, 50.0,
                                                0.0);
}

// A scale a picture can be placed at: one that leaves the image with an extent and a direction.
bool usableScale(double scale) { return std::isfinite(scale) && scale > 0.0; }

// How many whole tiles of the extent it takes to pass the span, plus one for the grid corner
// before the view's, held to the device's pixels: a tile is at least one pixel, so the count
// never needs more.
int32_t tilesAcross(double span, double tile, int64_t devicePixels) {
  const int64_t bound = std::min<int64_t>(devicePixels, int64_t(1) << 30) + 1;
  const double needed = std::ceil(span / tile);
  return int32_t(needed <= double(bound) ? int64_t(needed) : bound) + 1;
}

}  // namespace

KvGePoint3d KvGsImageBackgroundImpl::snapToDevicePixel(const KvGsBaseVectorizer& vectorizer,
                                                       const KvGePoint3d& point) {
  const KvGsView* view = vectorizer.gsView();
  if (!view) return point;
  KvGeMatrix3d screenToEye;
  if (!kvgsEyeToScreenTransform(*view).invertAffine(screenToEye, 1e-300)) return point;
  const KvGeMatrix3d screenToOutput = vectorizer.eyeToOutputTransform() * screenToEye;
  KvGeMatrix3d outputToScreen;
  if (!screenToOutput.invertAffine(outputToScreen, 1e-300)) return point;
  KvGePoint3d device = point;
  device.applyMatrix(outputToScreen);
  device.x = std::ceil(device.x + 0.1);
  device.y = std::ceil(device.y + 0.1);
  return device.applyMatrix(screenToOutput);
}

void KvGsImageBackgroundImpl::draw(KvGsBaseVectorizer* vectorizer, const KvGiDrawable*,
                                   const KvGsBackgroundRecord* record, Output* output) {
  const auto* data = record ? std::get_if<KvGiImageBackgroundTraitsData>(record) : nullptr;
  if (!data || !vectorizer) return;
  if (!image_) {
    const KvSmartPtr<KvGiRasterImageLoader> loader = KvGiRasterImageLoader::createInstance();
    image_ = loader->loadRasterImage(
        data->imageFileName, KvSmartPtr<KvGiContext>(&vectorizer->drawContext()), kLoadOption);
  }
  if (!image_) return;
  const KvGsView* view = vectorizer->gsView();
  if (!view) return;
  const double w = image_->widthPixels(), h = image_->heightPixels();
  if (w <= 0.0 || h <= 0.0) return;

  KvGePoint3d p[5];
  kvgsViewFieldRectangle(*view, p);
  kvgsMapEyeToOutput(*vectorizer, p, 5);
  vectorizer->readRenderMode();
  if (!kvgsFieldRectangleDrawable(p)) return;
  KvGeVector3d u = p[1] - p[0], v = p[3] - p[0];
  KvGeVector3d uUnit = u, vUnit = v;
  const double width = uUnit.normalizeGetLength(1e-300);
  const double height = vUnit.normalizeGetLength(1e-300);
  const bool toImages = kvgsDirectOutputSupports(output, Output::kOutputImage);

  if (data->fitToScreen) {
    if (data->maintainAspectRatio) {
      const double across = width / w, down = height / h;
      if (across > down) {
        const double e = (height * (across / down) - height) / 2.0;
        p[0] = p[0] - vUnit * e;
        p[1] = p[1] - vUnit * e;
        p[2] += vUnit * e;
        p[3] += vUnit * e;
      } else if (across < down) {
        const double e = (width * (down / across) - width) / 2.0;
        p[0] = p[0] - uUnit * e;
        p[3] = p[3] - uUnit * e;
        p[1] += uUnit * e;
        p[2] += uUnit * e;
      }
    }
    if (toImages) {
      output->outputImage(p, image_.get(), nullptr);
    } else {
      emitImage(*vectorizer, p[0], (p[1] - p[0]) * (1.0 / w), (p[3] - p[0]) * (1.0 / h),
                image_.get());
    }
    return;
  }

  // Placed by device pixels: offsets and scales are counted in them.
  KvGsDCPoint corner1, corner2;
  kvgsDeviceCornersRounded(*view, corner1, corner2);
  const int64_t pixelsAcross = std::llabs(int64_t(corner2.x) - corner1.x);
  const int64_t pixelsDown = std::llabs(int64_t(corner2.y) - corner1.y);
  if (pixelsAcross == 0 || pixelsDown == 0) return;
  if (!usableScale(data->xScale) || !usableScale(data->yScale)) return;
  if (!std::isfinite(data->xOffset) || !std::isfinite(data->yOffset)) return;
  const double px = width / double(pixelsAcross), py = height / double(pixelsDown);
  KvGePoint3d centre = p[0] + u * 0.5 + v * 0.5;
  if (data->xOffset != 0.0) centre += uUnit * (data->xOffset * px);
  if (data->yOffset != 0.0) centre += vUnit * (data->yOffset * py);
  const KvGeVector3d a = uUnit * (px * data->xScale);
  const KvGeVector3d b = vUnit * (py * data->yScale);
  if (!std::isfinite((a * w).length()) || !std::isfinite((b * h).length())) return;

  if (!data->useTiling) {
    const KvGePoint3d lowerLeft = centre - a * (w / 2.0) - b * (h / 2.0);
    if (toImages) {
      const KvGePoint3d corners[4] = {lowerLeft, lowerLeft + a * w, lowerLeft + a * w + b * h,
                                      lowerLeft + b * h};
      output->outputImage(corners, image_.get(), nullptr);
    } else {
      emitImage(*vectorizer, snapToDevicePixel(*vectorizer, lowerLeft), a, b, image_.get());
    }
    return;
  }

  // A tile under one device pixel would take more primitives than the view has pixels.
  if (w * data->xScale < 1.0 || h * data->yScale < 1.0) return;
  const KvGeVector3d tileU = a * w, tileV = b * h;
  const double tileWidth = tileU.length(), tileHeight = tileV.length();
  const KvGePoint3d first = centre - tileU * 0.5 - tileV * 0.5;
  KvGePoint3d corner = first;
  corner += vUnit * (std::floor(vUnit.dotProduct(p[0] - first) / tileHeight) * tileHeight);
  corner += uUnit * (std::floor(uUnit.dotProduct(p[0] - first) / tileWidth) * tileWidth);
  const int32_t columns = tilesAcross(width, tileWidth, pixelsAcross);
  const int32_t rows = tilesAcross(height, tileHeight, pixelsDown);
  if (toImages) {
    const KvGePoint3d corners[4] = {corner, corner + tileU * columns,
                                    corner + tileU * columns + tileV * rows, corner + tileV * rows};
    const KvGePoint2d repeats[4] = {
        {0, 0}, {double(columns), 0}, {double(columns), double(rows)}, {0, double(rows)}};
    output->outputImage(corners, image_.get(), repeats);
    return;
  }
  for (int32_t i = 0; i < columns; ++i) {
    for (int32_t j = 0; j < rows; ++j) {
      const KvGePoint3d origin = corner + tileU * double(i) + tileV * double(j);
      emitImage(*vectorizer, snapToDevicePixel(*vectorizer, origin), a, b, image_.get());
    }
  }
}
