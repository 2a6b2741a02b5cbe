#ifndef KV_GS_PROPERTIES_DIRECT_RENDER_OUTPUT_H
#define KV_GS_PROPERTIES_DIRECT_RENDER_OUTPUT_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

class KvGiRasterImage;

// Drawing straight into a device's output, past the vectorizer's conveyor: what a view that can
// take it hands to the properties it displays (backgrounds above all). Points are in device
// coordinates: pixels, x to the right and y downward. A caller tests the bit of the operation it
// needs in supportedOutputs first and draws through the vectorizer's geometry when it is clear;
// the operations of this base do nothing.
class KvGsPropertiesDirectRenderOutput {
 public:
  // Bit k stands for the k-th drawing operation below, counting from 0.
  enum OutputBits : uint32_t {
    kOutputPoint = 0x01,
    kOutputLine = 0x02,
    kOutputShadedLine = 0x04,
    kOutputTriangle = 0x08,
    kOutputShadedTriangle = 0x10,
    kOutputPolygon = 0x20,
    kOutputShadedPolygon = 0x40,
    kOutputImage = 0x80,
  };

  virtual void outputPoint(const KvGePoint3d& point, KvCmEntityColor color);
  virtual void outputLine(const KvGePoint3d& from, const KvGePoint3d& to, KvCmEntityColor color);
  virtual void outputShadedLine(const KvGePoint3d& from, const KvGePoint3d& to,
                                KvCmEntityColor fromColor, KvCmEntityColor toColor);
  virtual void outputTriangle(const KvGePoint3d* points, KvCmEntityColor color);
  virtual void outputShadedTriangle(const KvGePoint3d* points, const KvCmEntityColor* colors);
  virtual void outputPolygon(uint32_t count, const KvGePoint3d* points, KvCmEntityColor color);
  virtual void outputShadedPolygon(uint32_t count, const KvGePoint3d* points,
                                   const KvCmEntityColor* colors);
  // The corners in the order origin, origin + width, origin + width + height, origin + height.
  // The texture coordinates, when given, are four (u, v) pairs for the corners, values above 1
  // repeating the image; null stretches the image once over the corners.
  virtual void outputImage(const KvGePoint3d* corners, const KvGiRasterImage* image,
                           const KvGePoint2d* textureCoordinates);
  // The bits of the operations this output carries out.
  virtual uint32_t supportedOutputs() const = 0;

  virtual ~KvGsPropertiesDirectRenderOutput() = default;
};

// Whether the output exists and carries out every operation of the bits asked for; without it
// the caller draws through the vectorizer.
bool kvgsDirectOutputSupports(const KvGsPropertiesDirectRenderOutput* output, uint32_t bits);

#endif  // KV_GS_PROPERTIES_DIRECT_RENDER_OUTPUT_H
