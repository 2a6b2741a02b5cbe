// Raster images under a perspective transform. An image is a rectangle of pixels placed by an
// origin and two pixel steps; a perspective makes that rectangle a general quadrilateral, which
// no placement can describe. makePerspectiveImage either keeps the image and moves its placement
// (the result is still a rectangle within a degree) or lays a new image in the quadrilateral's
// plane over its largest bounding rectangle, whose pixels are resampled from the source through
// the inverse projective mapping the first time its rows are asked for.
#ifndef KV_GI_PERSPECTIVE_RASTER_IMAGE_H
#define KV_GI_PERSPECTIVE_RASTER_IMAGE_H

#include <cstdint>
#include <mutex>
#include <vector>

#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeVector3d.h"
#include "KvGiRasterImageWrappers.h"
#include "KvRuntimeInterfaces.h"

// Shared by every image one perspective preprocessor wraps: the thread pool, looked up once.
class KvGiPerspectivePreprocessorContext : public KvRxObject {
 public:
  // The application module "ThreadPool" when it is there; a module of another kind raises
  // NotThatKindOfClass. Nothing happens once the count is set.
  void lookUpThreadPool();
  KvRxThreadPoolService* threadPool() const { return threadPool_.get(); }
  // 0 until looked up; then the pool's count, or 1 without a pool.
  int32_t threadCount() const { return threadCount_; }

 private:
  KvSmartPtr<KvRxThreadPoolService> threadPool_;
  int32_t threadCount_ = 0;
};

// Reads any image's pixels: its own rows when it keeps them in memory, else a copy of them.
// Pixel x of a row starts at bit x times the depth; rows are rowByteSize apart.
class KvGiRasterImagePixelsAccessor : public KvGiRasterImageWrapper {
 public:
  void bind(KvGiRasterImage* image);

  uint32_t widthPixels() const override { return width_; }
  uint32_t heightPixels() const override { return height_; }
  int32_t bitDepth() const override { return depth_; }
  uint32_t rowByteSize() const override { return rowSize_; }

  // Clamped to the image; a 32-bit pixel outside it reads with alpha 0. Packed as
  // a << 24 | r << 16 | g << 8 | b for 24 and 32 bits, the index or value otherwise.
  uint32_t pixelAt(int64_t x, int64_t y) const;
  // Bilinear for 24 and 32 bits, the nearest pixel toward zero otherwise.
  uint32_t sampleAt(double x, double y) const;
  // Outside the image nothing is written; the accessor's own copy of the rows is written.
  void setPixelAt(int64_t x, int64_t y, uint32_t value);
  // A new accessor over the same image with the same values and rows.
  KvRxObjectPtr duplicate() const override;

 protected:
  void copyStateTo(KvGiRasterImagePixelsAccessor& to) const;
  // Makes the rows available at pixels_: the source's rows copied into the buffer.
  virtual void ensurePixels() const;
  void sizeBuffer() const;

  uint32_t width_ = 0, height_ = 0;
  int32_t depth_ = 0;
  uint32_t rowSize_ = 0;
  mutable std::vector<uint8_t> buffer_;
  mutable const uint8_t* pixels_ = nullptr;
};

// An accessor that serves rows of its own.
class KvGiRasterImagePixelsEditor : public KvGiRasterImagePixelsAccessor {
 public:
  void copyRows(uint8_t* buffer, uint32_t first, uint32_t count) const override;
  const uint8_t* rowData() const override;
  // An editor holding a copy of the rows (made first when they are not yet).
  KvRxObjectPtr duplicate() const override;

 protected:
  // Rows are made once, on the first request, whichever thread asks.
  void ensureOwnRows() const;
  mutable std::once_flag filled_;
};

// The projective mapping between a destination image's pixel plane and the unit square of the
// source, from the destination positions of the source's corners: the origin, the end of the
// first row, the far corner and the end of the first column.
struct KvGiPerspectiveMapping {
  bool build(const KvGePoint2d corners[4]);
  // Destination pixel position to the source's unit square (x along rows, y along columns).
  KvGePoint2d toSource(double x, double y) const;
  // The source's unit square to a destination pixel position.
  KvGePoint2d toDestination(double u, double v) const;

  KvGePoint2d c0;
  double m[2][2] = {{1, 0}, {0, 1}};
  double inverse[2][2] = {{1, 0}, {0, 1}};
  double a = 0, b = 0, a1 = 1, b1 = 1;
  double s0 = 0, s1 = 0, s2 = 1, s3 = 1;  // (1 - Y) f, (1 - X) f, X f, Y f
};

// The resampled image: the source's palette and layout, pixels computed on first request.
class KvGiPerspectiveRasterImage : public KvGiRasterImagePixelsEditor {
 public:
  void setup(KvGiRasterImage* source, uint32_t width, uint32_t height,
             const KvGiPerspectiveMapping& mapping);
  const KvGiPerspectiveMapping& mapping() const { return mapping_; }
  // The jobs the last fill ran on (1: the calling thread).
  int32_t jobsUsed() const { return jobsUsed_; }

 protected:
  void ensurePixels() const override;

 private:
  struct RowBand {
    const KvGiRasterImagePixelsAccessor* source;
    uint32_t first, end;
  };
  class BandRunner : public KvApcAtom {
   public:
    void run(intptr_t argument) override;
    const KvGiPerspectiveRasterImage* image = nullptr;
  };
  void fillBand(const KvGiRasterImagePixelsAccessor& source, uint32_t first, uint32_t end) const;

  KvGiPerspectiveMapping mapping_;
  mutable int32_t jobsUsed_ = 0;
};

// Images whose resampled copy would exceed this many pixels are only placed anew.
inline constexpr uint64_t kvgiPerspectiveImagePixelBudget = uint64_t(1) << 24;

// For an image under a perspective transform: origin, u and v (one pixel step along a row and
// along a column) come back transformed; result is the new image, or null when the image stays
// as it is (still a rectangle within a degree, unless force; or a degenerate or oversized
// result). The clip boundary, in source pixels with y counted downward, is mapped into the new
// image's pixels when a new image is made. False, with nothing changed, when a corner lies in
// the eye's plane: the image cannot be placed and is not drawn.
bool makePerspectiveImage(KvSmartPtr<KvGiRasterImage>& result, const KvGiRasterImage& source,
                          KvGePoint3d& origin, KvGeVector3d& u, KvGeVector3d& v,
                          std::vector<KvGePoint2d>& boundary, const KvGeMatrix3d& transform,
                          bool force);

#endif  // KV_GI_PERSPECTIVE_RASTER_IMAGE_H
