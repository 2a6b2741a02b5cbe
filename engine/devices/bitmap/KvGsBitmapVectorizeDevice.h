// The vectorizing device that renders its views in software into a 24-bit pixel buffer of its
// own, and the software rasteriser's primitives over that buffer. The finished picture is read
// through the device's raster image face.
//
// The buffer holds rows of blue, green, red bytes, bottom-up: the first row in memory is the
// bottom line of the picture. Device coordinates grow right and down from the top edge, so a
// point or one-pixel line at device y lies in memory row height - y, while discs and filled
// triangles at device y lie in memory row height - 1 - y; spans are addressed by memory row.
//
// Colours are colour words: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31 (255 opaque,
// 0 invisible).
#ifndef KV_GS_BITMAP_VECTORIZE_DEVICE_H
#define KV_GS_BITMAP_VECTORIZE_DEVICE_H

#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiRasterImage.h"
#include "KvGsBaseVectorizeDevice.h"

class KvGsColorConverter;
class KvGsTriangleFiller;

class KvGsBitmapVectorizeDevice : public KvGsBaseVectorizeDevice {
  KV_RX_DECLARE_MEMBERS(KvGsBitmapVectorizeDevice)

 public:
  static KvSmartPtr<KvGsBitmapVectorizeDevice> createNew();
  ~KvGsBitmapVectorizeDevice() override;

  // The picture as a raster image: 24 bits per pixel in rows aligned to 4, bottom-up. The face
  // shares the device's reference count, so it lives exactly as long as the device.
  const KvGiRasterImage& rasterImage() const { return raster_; }
  KvGiRasterImage& rasterImage() { return raster_; }

  // Sizes the buffer to the device rectangle, clips to the whole of it and clears every pixel
  // to the background colour (converted when the converter converts backgrounds). A buffer that
  // would not fit 32-bit lengths raises eOutOfMemory before anything is allocated.
  void prepareRaster();
  // A device that is out of date gets a fresh buffer and every view is redrawn onto it.
  void refresh() override;
  void update(KvGsDCRect* updatedArea) override;
  // A new image holding a copy of the rect of the picture as it stands (nothing is redrawn),
  // limited to the view's part of the device when a view is given; y counts rows from the
  // bottom line. What the rect reaches outside the picture stays zero. A rect without width or
  // height raises eInvalidInput.
  void getSnapShot(KvSmartPtr<KvGiRasterImage>& image, const KvGsDCRect& rect,
                   const KvGsView* view);
  KvSmartPtr<KvGiRasterImage> snapshotImage(const KvGsDCRect& area) override;
  // Views of the bitmap view class.
  KvSmartPtr<KvGsView> makeView(const KvGsClientViewInfo* info) override;

  // The device clip in device coordinates; rows become height - y, both pairs are ordered and
  // limited to the buffer.
  void setClipRect(const KvGsDCRect& rect);
  // The inclusive clip limits in memory rows.
  int32_t clipMinColumn() const { return clipMinColumn_; }
  int32_t clipMinRow() const { return clipMinRow_; }
  int32_t clipMaxColumn() const { return clipMaxColumn_; }
  int32_t clipMaxRow() const { return clipMaxRow_; }

  // The object stored under "ColorConverter" in the device's properties; borrowed, null when
  // there is none.
  KvGsColorConverter* colorConverter();

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t stride() const { return stride_; }
  // Null until the first prepareRaster of a non-empty device.
  uint8_t* pixels() const { return bits_; }

  // Switched by the derived devices' properties "EnableSoftwareHLR" and "PrecisionMode".
  bool softwareHiddenLines() const { return softwareHlr_; }
  void assignSoftwareHiddenLines(bool on) { softwareHlr_ = on; }
  bool precisionMode() const { return precision_; }
  void assignPrecisionMode(bool on) { precision_ = on; }
  // Whether a raster image is being drawn as the texture of the triangles that follow.
  bool hasTexture() const { return texels_ != nullptr; }

  // The clip mask: one byte per pixel over a rectangle of the buffer; a pixel is written only
  // where its byte is not zero. The bytes stay the caller's; null removes the mask.
  void assignClipMask(int32_t originColumn, int32_t originRow, int32_t stride, int32_t rows,
                      uint8_t* mask);
  void removeClipMask() { assignClipMask(0, 0, 0, 0, nullptr); }
  uint8_t* clipMask() const { return mask_; }

  // --- the rasteriser's primitives ---------------------------------------------------------
  // Stores, skips (alpha 0) or blends one pixel at the address; no clipping.
  static void writePixel(uint8_t* address, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
  // One pixel by memory row and column; no clipping.
  void plotPixel(int32_t column, int32_t row, uint32_t color);
  // One pixel at device (x, y), in memory row height - y, clipped and masked.
  void plotPointPixel(int32_t x, int32_t y, uint32_t color);
  // One pixel with alpha × coverage, clipped and masked.
  void plotCoverage(int32_t column, int32_t row, uint8_t red, uint8_t green, uint8_t blue,
                    uint8_t alpha, double coverage);
  // Columns x1 to x2 inclusive of a memory row, in either order, clipped and masked.
  void fillSpan(int32_t row, int32_t x1, int32_t x2, uint32_t color);
  // Ors 2 into the mask bytes of a span, clipped like fillSpan.
  void markMaskSpan(int32_t row, int32_t x1, int32_t x2);
  // Marks a triangle of device coordinates in the mask.
  void fillMaskTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  // A filled disc centred on device x and memory row height - y - 1.
  void drawDisc(int32_t x, int32_t y, double radius, uint32_t color);
  // The integer one-pixel line; both end points are drawn.
  void drawThinLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color);
  // An antialiased one-pixel line between unrounded device points.
  void drawSmoothLine(double x0, double y0, double x1, double y1, uint32_t color);
  // A segment wider than one pixel with round ends.
  void drawThickSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, double width,
                        uint32_t color);
  // The triangles of device vertices, rows height - 1 - y: in 16.16 fixed point split at the
  // clip edges, or in floating point when the precision flag is on.
  // A flat triangle in the colour, its alpha storing (255), skipping (0) or blending.
  void fillTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                    uint32_t color);
  // Red, green and blue interpolated from the vertex colours; one alpha for the triangle.
  void fillShadedTriangle(int32_t x0, int32_t y0, uint32_t color0, int32_t x1, int32_t y1,
                          uint32_t color1, int32_t x2, int32_t y2, uint32_t color2,
                          uint8_t alpha);
  // The texture sampled at each vertex's point mapped by the texture mapping; clamped.
  void fillTexturedTriangle(int32_t x0, int32_t y0, const KvGePoint3d& point0, int32_t x1,
                            int32_t y1, const KvGePoint3d& point1, int32_t x2, int32_t y2,
                            const KvGePoint3d& point2, uint8_t alpha);
  // The texture at the given coordinates (0..1 over the image), mapped first unless
  // untransformed; tiled or clamped. Nothing without a texture.
  void fillImageTriangle(int32_t x0, int32_t y0, const KvGePoint2d& uv0, int32_t x1, int32_t y1,
                         const KvGePoint2d& uv1, int32_t x2, int32_t y2, const KvGePoint2d& uv2,
                         bool tile, bool untransformed, uint8_t alpha);

  // --- the texture -------------------------------------------------------------------------
  // Images of 1, 4, 8, 24 and 32 bits; any other depth raises eNotApplicable and keeps the
  // texture as it was. The device holds a reference to the image until clearTexture.
  void setTexture(const KvGiRasterImage& image, bool transparency);
  // The texture with the mapping that takes a device point to its coordinates along the image's
  // pixel vectors u and v, divided by the image's width and height.
  void setTextureMapping(const KvGiRasterImage& image, bool transparency,
                         const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v);
  void clearTexture();
  const KvGeMatrix3d& textureMapping() const { return texMapping_; }

 protected:
  KvGsBitmapVectorizeDevice();
  template <class T>
  friend class KvRxObjectImpl;

 private:
  friend class KvGsTriangleFiller;
  class RasterFace;
  friend class RasterFace;
  class RasterFace final : public KvGiRasterImage {
   public:
    explicit RasterFace(KvGsBitmapVectorizeDevice& device) : device_(device) {}
    void addReference() const override { device_.addReference(); }
    void release() const override { device_.release(); }
    int32_t referenceCount() const override { return device_.referenceCount(); }
    uint32_t widthPixels() const override { return uint32_t(device_.width_); }
    uint32_t heightPixels() const override { return uint32_t(device_.height_); }
    int32_t bitDepth() const override { return 24; }
    int32_t paletteCount() const override { return 0; }
    int32_t transparentIndex() const override { return -1; }
    uint32_t paletteColor(int32_t) const override { return 0; }
    uint32_t paletteByteSize() const override { return 0; }
    void copyPalette(uint8_t*) const override {}
    uint32_t rowByteSize() const override;
    void copyRows(uint8_t* buffer, uint32_t first, uint32_t count) const override;
    const uint8_t* rowData() const override { return device_.bits_; }
    // The 3-byte pixels described as they are: blue, green, red, no alpha, 24 bits. A 32-bit
    // record with an alpha channel would make readers step four bytes over three-byte pixels.
    KvGiPixelLayout pixelLayout() const override { return {16, 8, 8, 8, 0, 8, 0, 0, 24}; }
    int32_t rowAlignment() const override { return 4; }

   private:
    KvGsBitmapVectorizeDevice& device_;
  };

  // The mask byte of a pixel; null when there is no mask. The pixel must lie in the mask's
  // rectangle, which covers the clip rectangle whenever a mask is set.
  uint8_t* maskByte(int32_t column, int32_t row) const;
  // Clip and mask test of one pixel by memory row.
  bool visible(int32_t column, int32_t row) const;

  RasterFace raster_{*this};
  int32_t width_ = 0, height_ = 0, stride_ = 0;
  int32_t clipMinColumn_ = 0, clipMinRow_ = 0, clipMaxColumn_ = -1, clipMaxRow_ = -1;
  KvArray<uint8_t> storage_;
  uint8_t* bits_ = nullptr;
  bool softwareHlr_ = false;
  bool precision_ = false;
  // The texture: size, rows, palette words (red, green, blue, alpha bytes), mapping, texel
  // format 0-4 by depth 1, 4, 8, 24, 32, and how transparency reads.
  int32_t texWidth_ = 0, texHeight_ = 0;
  uint32_t texRowSize_ = 0;
  const KvGiRasterImage* texImage_ = nullptr;
  std::vector<uint8_t> texRows_;
  const uint8_t* texels_ = nullptr;
  std::vector<uint32_t> texPalette_;
  KvGeMatrix3d texMapping_;
  int32_t texFormat_ = 3;
  bool texTransparent_ = false, texRedFirst_ = false;
  int32_t texKind_ = 0;
  int32_t maskColumn_ = 0, maskRow_ = 0, maskStride_ = 0, maskRows_ = 0;
  uint8_t* mask_ = nullptr;
};

// Each channel c moved toward s by alpha: c - (((c - s) × alpha) >> 8), in signed arithmetic
// whose shift floors toward minus infinity.
void kvBlendBytes(uint8_t red, uint8_t green, uint8_t blue, uint8_t sourceRed, uint8_t sourceGreen,
                  uint8_t sourceBlue, uint8_t alpha, uint8_t& outRed, uint8_t& outGreen,
                  uint8_t& outBlue);

// floor(v), plus 1 when the fraction is at least one half; saturated to the 32-bit range, NaN
// and values below it giving INT32_MIN. Inline: every vertex the view rasterises passes through
// it twice, and the library call for floor cost more than the lines drawn from the result.
inline int32_t kvBitmapRoundHalfUp(double v) {
  if (!(v >= double(INT32_MIN))) return INT32_MIN;
  if (v >= double(INT32_MAX)) return INT32_MAX;
  // Within the 32-bit range the truncation is exact, and so is the fraction left by the floor.
  int64_t floor = int64_t(v);
  if (double(floor) > v) --floor;
  const int64_t r = v - double(floor) >= 0.5 ? floor + 1 : floor;
  return r > INT32_MAX ? INT32_MAX : int32_t(r);
}

#endif  // KV_GS_BITMAP_VECTORIZE_DEVICE_H
