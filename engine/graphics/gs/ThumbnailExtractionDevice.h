#ifndef THUMBNAIL_EXTRACTION_DEVICE_H
#define THUMBNAIL_EXTRACTION_DEVICE_H

// The preview device made from a view that already shows the drawing: it holds a snapshot of
// that view's device and, on refresh, redraws it in the colour depth the writer of the preview
// asks for through the "BitPerPixel" property, leaving the result under "RasterImage".

#include <cstdint>

#include "KvGiRasterImage.h"
#include "KvGsDeviceWrapperMinimalImpl.h"
#include "KvRxDictionary.h"

class ThumbnailExtractionDevice : public KvGsDeviceWrapperMinimalImpl {
 public:
  // Needs the runtime's dictionary class registered.
  static KvSmartPtr<ThumbnailExtractionDevice> createNew();

  void assignImage(KvGiRasterImage* image) { image_ = KvSmartPtr<KvGiRasterImage>(image); }
  KvGiRasterImage* image() const { return image_.get(); }

  // The device's own properties; the caller's reference is a new one.
  KvSmartPtr<KvRxDictionary> deviceProperties() override { return properties_; }
  // Redraws the held image into the output rectangle's size; nothing without an image.
  void refresh() override;

 protected:
  ThumbnailExtractionDevice();

 private:
  KvSmartPtr<KvGiRasterImage> image_;
  KvSmartPtr<KvRxDictionary> properties_;
};

#endif  // THUMBNAIL_EXTRACTION_DEVICE_H
