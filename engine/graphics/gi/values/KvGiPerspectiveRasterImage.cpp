#include "KvGiPerspectiveRasterImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KvError.h"
#include "KvGiModuleClasses.h"
#include "KvRxDynamicLinker.h"
#include "KvThreadPool.h"

void KvGiPerspectivePreprocessorContext::lookUpThreadPool() {
  if (threadCount_) return;
  KvSmartPtr<KvRxModule> module;
  if (KvRxDynamicLinker* linker = kvrxDynamicLinker())
    module = linker->openModule(KvString(kvrxThreadPoolModuleName), true);
  if (!module) {
    threadCount_ = 1;
    return;
  }
  threadPool_ = KvRxThreadPoolService::cast(module.get());
  threadCount_ = threadPool_->threadCount();
  // A pool that offers no thread still leaves the caller's own.
  if (threadCount_ < 1) threadCount_ = 1;
}

namespace {

uint32_t rowSizeFor(uint32_t width, int32_t depth, int32_t alignment) {
  uint64_t bytes = (uint64_t(width) * uint64_t(std::max(depth, 0)) + 7) / 8;
  if (alignment > 1 && bytes % uint64_t(alignment) != 0)
    bytes = uint64_t(alignment) * (bytes / uint64_t(alignment) + 1);
  if (bytes > 0xFFFFFFFFull) throw KvError(eOutOfMemory);
  return uint32_t(bytes);
}

}  // namespace

void KvGiRasterImagePixelsAccessor::bind(KvGiRasterImage* image) {
  assignWrapped(image);
  width_ = image->widthPixels();
  height_ = image->heightPixels();
  depth_ = image->bitDepth();
  rowSize_ = image->rowByteSize();
  buffer_.clear();
  pixels_ = image->rowData();
  if (!pixels_) ensurePixels();
}

void KvGiRasterImagePixelsAccessor::sizeBuffer() const {
  buffer_.assign(size_t(uint64_t(height_) * rowSize_), 0);
  pixels_ = buffer_.data();
}

void KvGiRasterImagePixelsAccessor::ensurePixels() const {
  sizeBuffer();
  if (height_ > 0 && wrapped()) wrapped()->copyRows(buffer_.data(), 0, height_);
}

uint32_t KvGiRasterImagePixelsAccessor::pixelAt(int64_t x, int64_t y) const {
  if (!pixels_ || width_ == 0 || height_ == 0) return 0;
  const bool inside = x >= 0 && y >= 0 && x < int64_t(width_) && y < int64_t(height_);
  x = std::clamp<int64_t>(x, 0, int64_t(width_) - 1);
  y = std::clamp<int64_t>(y, 0, int64_t(height_) - 1);
  const uint8_t* row = pixels_ + size_t(y) * rowSize_;
  switch (depth_) {
    case 1:
      return (row[x / 8] >> (7 - x % 8)) & 1u;
    case 4:
      return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0xFu;
    case 8:
      return row[x];
    case 16:
      return uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
    case 24: {
      const uint8_t* p = row + 3 * x;
      return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    case 32: {
      const uint8_t* p = row + 4 * x;
      const uint32_t alpha = inside ? p[3] : 0;
      return alpha << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    default:
      return 0;
  }
}

namespace {

// floor for values within the clamp of sampleAt, without a call into the maths library: the
// resampling runs it twice a pixel.
inline int64_t floorToInteger(double x) {
  const int64_t t = int64_t(x);
  return double(t) > x ? t - 1 : t;
}

inline uint32_t packedBGRA(const uint8_t* p) {
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

inline uint32_t packedBGR(const uint8_t* p) {
  return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

}  // namespace

uint32_t KvGiRasterImagePixelsAccessor::sampleAt(double x, double y) const {
  // Positions far outside clamp anyway; keeping them in range keeps the truncation defined.
  x = std::isfinite(x) ? std::clamp(x, -4.0e9, 4.0e9) : 0.0;
  y = std::isfinite(y) ? std::clamp(y, -4.0e9, 4.0e9) : 0.0;
  if (depth_ < 24) return pixelAt(int64_t(x), int64_t(y));
  // The lower neighbour is the one below the position: truncating toward zero would weigh a
  // position just left of the first pixel as if it lay beyond the second.
  const int64_t e = floorToInteger(x), f = floorToInteger(y);
  const double fx = x - double(e), fy = y - double(f);
  uint32_t p00, p10, p01, p11;
  // Four neighbours inside the image, the case of nearly every pixel, are read from their rows
  // as pixelAt would read them.
  if (pixels_ && (depth_ == 24 || depth_ == 32) && e >= 0 && f >= 0 && e + 1 < int64_t(width_) &&
      f + 1 < int64_t(height_)) {
    const uint8_t* upper = pixels_ + size_t(f) * rowSize_;
    const uint8_t* lower = upper + rowSize_;
    if (depth_ == 32) {
      p00 = packedBGRA(upper + 4 * e);
      p10 = packedBGRA(upper + 4 * e + 4);
      p01 = packedBGRA(lower + 4 * e);
      p11 = packedBGRA(lower + 4 * e + 4);
    } else {
      p00 = packedBGR(upper + 3 * e);
      p10 = packedBGR(upper + 3 * e + 3);
      p01 = packedBGR(lower + 3 * e);
      p11 = packedBGR(lower + 3 * e + 3);
    }
  } else {
    p00 = pixelAt(e, f);
    p10 = pixelAt(e + 1, f);
    p01 = pixelAt(e, f + 1);
    p11 = pixelAt(e + 1, f + 1);
  }
  // Four truncated weights can sum to 252: the last takes what is left, so that an area of one
  // colour keeps that colour rather than darkening by up to four steps.
  const uint32_t w11 = uint32_t(256 * fx * fy), w01 = uint32_t(256 * fy * (1 - fx)),
                 w10 = uint32_t(256 * fx * (1 - fy));
  const uint32_t w00 = 256 - std::min(256u, w11 + w01 + w10);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t sum = w00 * ((p00 >> shift) & 0xFF) + w10 * ((p10 >> shift) & 0xFF) +
                         w01 * ((p01 >> shift) & 0xFF) + w11 * ((p11 >> shift) & 0xFF);
    out |= ((sum >> 8) & 0xFF) << shift;
  }
  return out;
}

void KvGiRasterImagePixelsAccessor::setPixelAt(int64_t x, int64_t y, uint32_t value) {
  if (x < 0 || y < 0 || x >= int64_t(width_) || y >= int64_t(height_)) return;
  // Rows borrowed from the source are copied before the first write.
  if (buffer_.empty()) {
    const uint8_t* from = pixels_;
    sizeBuffer();
    if (from) std::memcpy(buffer_.data(), from, buffer_.size());
  }
  uint8_t* row = buffer_.data() + size_t(y) * rowSize_;
  switch (depth_) {
    case 1: {
      const uint8_t bit = uint8_t(0x80u >> (x % 8));
      row[x / 8] = (value & 1) ? uint8_t(row[x / 8] | bit) : uint8_t(row[x / 8] & ~bit);
      break;
    }
    case 4:
      if (x % 2)
        row[x / 2] = uint8_t((row[x / 2] & 0xF0) | (value & 0xF));
      else
        row[x / 2] = uint8_t((row[x / 2] & 0x0F) | (value & 0xF) << 4);
      break;
    case 8:
      row[x] = uint8_t(value);
      break;
    case 16:
      row[2 * x] = uint8_t(value);
      row[2 * x + 1] = uint8_t(value >> 8);
      break;
    case 24:
      for (int k = 0; k < 3; ++k) row[3 * x + k] = uint8_t(value >> (8 * k));
      break;
    case 32:
      for (int k = 0; k < 4; ++k) row[4 * x + k] = uint8_t(value >> (8 * k));
      break;
    default:
      break;
  }
}

void KvGiRasterImagePixelsAccessor::copyStateTo(KvGiRasterImagePixelsAccessor& to) const {
  to.assignWrapped(wrapped());
  to.width_ = width_;
  to.height_ = height_;
  to.depth_ = depth_;
  to.rowSize_ = rowSize_;
  to.buffer_ = buffer_;
  to.pixels_ = buffer_.empty() ? pixels_ : to.buffer_.data();
}

KvRxObjectPtr KvGiRasterImagePixelsAccessor::duplicate() const {
  KvSmartPtr<KvGiRasterImagePixelsAccessor> copy =
      KvRxObjectImpl<KvGiRasterImagePixelsAccessor>::createObject();
  copyStateTo(*copy);
  return KvRxObjectPtr(copy.get());
}

KvRxObjectPtr KvGiRasterImagePixelsEditor::duplicate() const {
  // A copy of a perspective image made before its rows were asked for would otherwise be blank.
  ensureOwnRows();
  KvSmartPtr<KvGiRasterImagePixelsEditor> copy =
      KvRxObjectImpl<KvGiRasterImagePixelsEditor>::createObject();
  copyStateTo(*copy);
  // The copy's rows are made already.
  std::call_once(copy->filled_, [] {});
  return KvRxObjectPtr(copy.get());
}

void KvGiRasterImagePixelsEditor::ensureOwnRows() const {
  std::call_once(filled_, [this] {
    if (buffer_.empty()) ensurePixels();
  });
}

void KvGiRasterImagePixelsEditor::copyRows(uint8_t* buffer, uint32_t first, uint32_t count) const {
  if (count == 0) return;
  // Rows asked for beyond the image are refused rather than copied from past the buffer.
  if (uint64_t(first) + count > height_) throw KvError(eInvalidIndex);
  ensureOwnRows();
  std::memcpy(buffer, pixels_ + size_t(first) * rowSize_, size_t(count) * rowSize_);
}

const uint8_t* KvGiRasterImagePixelsEditor::rowData() const {
  ensureOwnRows();
  return pixels_;
}

bool KvGiPerspectiveMapping::build(const KvGePoint2d corners[4]) {
  c0 = corners[0];
  m[0][0] = corners[1].x - c0.x;
  m[1][0] = corners[1].y - c0.y;
  m[0][1] = corners[3].x - c0.x;
  m[1][1] = corners[3].y - c0.y;
  const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  if (!std::isfinite(det) || std::fabs(det) <= 1e-12) return false;
  inverse[0][0] = m[1][1] / det;
  inverse[0][1] = -m[0][1] / det;
  inverse[1][0] = -m[1][0] / det;
  inverse[1][1] = m[0][0] / det;
  const double dx = corners[2].x - c0.x, dy = corners[2].y - c0.y;
  const double X = inverse[0][0] * dx + inverse[0][1] * dy;
  const double Y = inverse[1][0] * dx + inverse[1][1] * dy;
  // The far corner on an axis of the frame or opposite the near corners: no projective
  // mapping of a convex quadrilateral.
  if (std::fabs(X) <= 1e-12 || std::fabs(Y) <= 1e-12 || std::fabs(X + Y - 1) <= 1e-12)
    return false;
  a = (Y - 1) / X;
  b = (X - 1) / Y;
  a1 = a + 1;
  b1 = b + 1;
  const double f = 1.0 / (X + Y - 1);
  s0 = (1 - Y) * f;
  s1 = (1 - X) * f;
  s2 = X * f;
  s3 = Y * f;
  return true;
}

KvGePoint2d KvGiPerspectiveMapping::toSource(double x, double y) const {
  const double px = x - c0.x, py = y - c0.y;
  const double sx = inverse[0][0] * px + inverse[0][1] * py;
  const double sy = inverse[1][0] * px + inverse[1][1] * py;
  const double l = 1.0 / (b * sy + a * sx + 1);
  return KvGePoint2d(sx * l * a1, sy * l * b1);
}

KvGePoint2d KvGiPerspectiveMapping::toDestination(double u, double v) const {
  const double l = 1.0 / (s0 * u + s1 * v + 1);
  const double qx = s2 * u * l, qy = s3 * v * l;
  return KvGePoint2d(m[0][0] * qx + m[0][1] * qy + c0.x, m[1][0] * qx + m[1][1] * qy + c0.y);
}

void KvGiPerspectiveRasterImage::setup(KvGiRasterImage* source, uint32_t width, uint32_t height,
                                       const KvGiPerspectiveMapping& mapping) {
  assignWrapped(source);
  width_ = width;
  height_ = height;
  depth_ = source->bitDepth();
  rowSize_ = rowSizeFor(width, depth_, source->rowAlignment());
  mapping_ = mapping;
  buffer_.clear();
  pixels_ = nullptr;
}

void KvGiPerspectiveRasterImage::BandRunner::run(intptr_t argument) {
  const RowBand* band = reinterpret_cast<const RowBand*>(argument);
  try {
    image->fillBand(*band->source, band->first, band->end);
  } catch (...) {
    // Sampling allocates nothing; a failing band leaves its rows blank.
  }
}

void KvGiPerspectiveRasterImage::fillBand(const KvGiRasterImagePixelsAccessor& source,
                                          uint32_t first, uint32_t end) const {
  const double w = source.widthPixels(), h = source.heightPixels();
  auto* self = const_cast<KvGiPerspectiveRasterImage*>(this);
  // The rows are sized before any band is filled: 24 and 32 bits are stored straight into them,
  // as setPixelAt would store them.
  const bool direct = (depth_ == 24 || depth_ == 32) && !buffer_.empty();
  const size_t step = depth_ == 32 ? 4 : 3;
  for (uint32_t i = first; i < end; ++i) {
    uint8_t* out = direct ? buffer_.data() + size_t(i) * rowSize_ : nullptr;
    for (uint32_t j = 0; j < width_; ++j) {
      const KvGePoint2d s = mapping_.toSource(j + 0.5, i + 0.5);
      const uint32_t value = source.sampleAt(s.x * w, s.y * h);
      if (!direct) {
        self->setPixelAt(j, i, value);
        continue;
      }
      for (size_t k = 0; k < step; ++k)
        out[k] = uint8_t(value >> (8 * k));
      out += step;
    }
  }
}

void KvGiPerspectiveRasterImage::ensurePixels() const {
  sizeBuffer();
  if (!wrapped() || width_ == 0 || height_ == 0) return;
  KvSmartPtr<KvGiRasterImagePixelsAccessor> source =
      KvRxObjectImpl<KvGiRasterImagePixelsAccessor>::createObject();
  source->bind(wrapped());
  const uint64_t blocks = uint64_t(width_) * height_ / 65536;
  int64_t jobs = 1;
  KvGiPerspectivePreprocessorContext* context = nullptr;
  KvRxObjectPtr answer;
  if (blocks > 1) {
    answer = KvRxObjectPtr(wrapped()->extensionFor(KvGiPerspectivePreprocessor::staticClass()),
                           kvAdopt);
    context = dynamic_cast<KvGiPerspectivePreprocessorContext*>(answer.get());
    if (context) jobs = std::min<int64_t>(std::max(context->threadCount(), 1), int64_t(blocks));
  }
  if (jobs < 2 || !context || !context->threadPool()) {
    jobsUsed_ = 1;
    fillBand(*source, 0, height_);
    return;
  }
  // Bands are disjoint rows of the buffer, which is sized already: no lock is needed.
  const uint32_t per = height_ / uint32_t(jobs);
  std::vector<RowBand> bands;
  uint32_t row = 0;
  for (int64_t k = 0; k < jobs; ++k) {
    const uint32_t rows = k == 0 ? height_ - uint32_t(jobs - 1) * per : per;
    bands.push_back(RowBand{source.get(), row, row + rows});
    row += rows;
  }
  KvStaticRxObject<BandRunner> runner;
  runner.image = this;
  const KvSmartPtr<KvApcQueue> queue = context->threadPool()->newQueue(int32_t(jobs));
  for (const RowBand& band : bands) queue->queueRun(&runner, reinterpret_cast<intptr_t>(&band));
  queue->wait();
  jobsUsed_ = int32_t(jobs);
}

namespace {

// The point through the full matrix; false when its weight vanishes (the point lies in the
// eye's plane) or anything is not a number.
bool project(const KvGeMatrix3d& m, const KvGePoint3d& q, KvGePoint3d& out) {
  const auto& e = m.entry;
  const double w = e[3][0] * q.x + e[3][1] * q.y + e[3][2] * q.z + e[3][3];
  if (!std::isfinite(w) || std::fabs(w) < 1e-300) return false;
  out = KvGePoint3d((e[0][0] * q.x + e[0][1] * q.y + e[0][2] * q.z + e[0][3]) / w,
                    (e[1][0] * q.x + e[1][1] * q.y + e[1][2] * q.z + e[1][3]) / w,
                    (e[2][0] * q.x + e[2][1] * q.y + e[2][2] * q.z + e[2][3]) / w);
  return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
}

}  // namespace

bool makePerspectiveImage(KvSmartPtr<KvGiRasterImage>& result, const KvGiRasterImage& source,
                          KvGePoint3d& origin, KvGeVector3d& u, KvGeVector3d& v,
                          std::vector<KvGePoint2d>& boundary, const KvGeMatrix3d& transform,
                          bool force) {
  result = nullptr;
  const uint32_t w = source.widthPixels(), h = source.heightPixels();
  const KvGePoint3d o = origin;
  KvGePoint3d p[4] = {o, o + u * double(w), o + u * double(w) + v * double(h), o + v * double(h)};
  for (KvGePoint3d& q : p)
    if (!project(transform, q, q)) return false;
  // Kept as it is: only the placement moves.
  const auto replace = [&] {
    origin = p[0];
    if (w > 0) u = (p[1] - p[0]) * (1.0 / double(w));
    if (h > 0) v = (p[3] - p[0]) * (1.0 / double(h));
  };
  // An image without pixels has nothing to resample: only its placement moves.
  if (w == 0 || h == 0) {
    replace();
    return true;
  }
  KvGeVector3d normal = (p[1] - p[0]).cross(p[3] - p[0]);
  const double normalLength = normal.length();
  if (!std::isfinite(normalLength) || normalLength <= 1e-300) {
    replace();
    return true;
  }
  normal = normal * (1.0 / normalLength);
  if (!force) {
    bool rectangular = true;
    for (int k = 0; k < 4 && rectangular; ++k) {
      const KvGeVector3d e1 = p[(k + 1) % 4] - p[k], e2 = p[(k + 3) % 4] - p[k];
      const double l1 = e1.length(), l2 = e2.length();
      if (l1 <= 0 || l2 <= 0) {
        rectangular = false;
        break;
      }
      const double c = std::clamp(e1.dotProduct(e2) / (l1 * l2), -1.0, 1.0);
      rectangular = std::fabs(std::acos(c) - M_PI / 2) < 0.017453292519943295;
    }
    if (rectangular) {
      replace();
      return true;
    }
  }
  // The frame: the bounding rectangle along one of the four edges, the largest one.
  double bestArea = -1;
  KvGePoint3d frameOrigin;
  KvGeVector3d frameU, frameV;
  double lenU = 0, lenV = 0;
  for (int k = 0; k < 4; ++k) {
    KvGeVector3d U = p[(k + 1) % 4] - p[k];
    const double lu = U.length();
    if (!(lu > 0)) continue;
    U = U * (1.0 / lu);
    KvGeVector3d V = normal.cross(U);
    const double lv = V.length();
    if (!(lv > 0)) continue;
    V = V * (1.0 / lv);
    double minU = 0, maxU = 0, minV = 0, maxV = 0;
    for (const KvGePoint3d& q : p) {
      const double du = (q - p[k]).dotProduct(U), dv = (q - p[k]).dotProduct(V);
      minU = std::min(minU, du);
      maxU = std::max(maxU, du);
      minV = std::min(minV, dv);
      maxV = std::max(maxV, dv);
    }
    const double area = (maxU - minU) * (maxV - minV);
    if (bestArea < 0 || area > bestArea + 1e-10) {
      bestArea = area;
      frameOrigin = p[k] + U * minU + V * minV;
      frameU = U;
      frameV = V;
      lenU = maxU - minU;
      lenV = maxV - minV;
    }
  }
  if (!(bestArea > 0) || !(std::min(lenU, lenV) > 0)) {
    replace();
    return true;
  }
  const double scale = double(std::min(w, h)) / std::min(lenU, lenV);
  const auto roundHalfUp = [](double x) {
    const double f = std::floor(x);
    return x - f >= 0.5 ? f + 1 : f;
  };
  const double newW = roundHalfUp(scale * lenU), newH = roundHalfUp(scale * lenV);
  // A quadrilateral squeezed to a sliver asks for an image of unbounded size: beyond the pixel
  // budget the image is only placed anew.
  if (!std::isfinite(newW) || !std::isfinite(newH) || newW < 1 || newH < 1 ||
      newW * newH > double(kvgiPerspectiveImagePixelBudget)) {
    replace();
    return true;
  }
  KvGePoint2d corners[4];
  for (int k = 0; k < 4; ++k)
    corners[k] = KvGePoint2d((p[k] - frameOrigin).dotProduct(frameU) / lenU * newW,
                             (p[k] - frameOrigin).dotProduct(frameV) / lenV * newH);
  KvGiPerspectiveMapping mapping;
  if (!mapping.build(corners)) {
    replace();
    return true;
  }
  KvSmartPtr<KvGiPerspectiveRasterImage> image =
      KvRxObjectImpl<KvGiPerspectiveRasterImage>::createObject();
  image->setup(const_cast<KvGiRasterImage*>(&source), uint32_t(newW), uint32_t(newH), mapping);
  if (boundary.empty())
    boundary = {KvGePoint2d(-0.5, -0.5), KvGePoint2d(-0.5, h - 0.5), KvGePoint2d(w - 0.5, h - 0.5),
                KvGePoint2d(w - 0.5, -0.5)};
  for (KvGePoint2d& b : boundary) {
    const KvGePoint2d d = mapping.toDestination(b.x / w, 1 - b.y / h);
    b = KvGePoint2d(d.x, newH - d.y);
  }
  origin = frameOrigin;
  u = frameU * (lenU / newW);
  v = frameV * (lenV / newH);
  result = image.get();
  return true;
}
