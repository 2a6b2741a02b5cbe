// The window part of the bitmap-device module's screen device: the host's window and its
// drawing surface, the resolution, and the three window properties "WindowHDC", "WindowHWND" and
// "DPI". A window system is the host's: it hands the device a surface that takes the finished
// rows, or a window that lends one, each as the address of an object of the interfaces below
// stored in a pointer-sized integer property.
#ifndef EX_GS_WIN32_DEVICE_H
#define EX_GS_WIN32_DEVICE_H

#include <cstdint>

#include "KvCommonDeviceProps.h"
#include "KvMemoryDrawing.h"

// What a window's drawing context is to the screen device: it takes the rows of a picture and
// tells its colour depth and resolution.
class KvHostSurface {
 public:
  virtual ~KvHostSurface() = default;
  // Bits per pixel of the surface.
  virtual int32_t bitsPerPixel() const = 0;
  // Dots per inch across and down; 0 when the surface does not know.
  virtual int32_t resolutionX() const = 0;
  virtual int32_t resolutionY() const = 0;
  // The picture at (0, 0) of the surface: header.height rows of header.width 24-bit pixels,
  // blue, green, red, the first row in memory the bottom line, rows rowBytes apart. The bytes
  // are lent for the call.
  virtual void receiveRows(const KvBitmapInfoHeader& header, const uint8_t* bits,
                           uint64_t rowBytes) = 0;
};

// A window that lends its surface.
class KvHostWindow {
 public:
  virtual ~KvHostWindow() = default;
  // The window's surface until releaseSurface; null when it has none.
  virtual KvHostSurface* acquireSurface() = 0;
  virtual void releaseSurface(KvHostSurface* surface) = 0;
};

class ExGsWin32Device : public KvCommonDeviceProps {
  KV_RX_DECLARE_MEMBERS(ExGsWin32Device)
 public:
  // The resolution read when the surface at hand does not know its own.
  static constexpr int32_t kDefaultResolution = 96;

  ~ExGsWin32Device() override;

  KvRxDictionary* descriptorMap() const override;
  // The ten common properties, then "WindowHDC", "WindowHWND" and "DPI".
  static void fillDescriptorMap(KvRxDictionary* map);

  // After "WindowHDC" is written; nothing here.
  virtual void onWindowDcChanged() {}
  // The surface's bits per pixel; 24 without a surface.
  virtual int32_t screenColorDepth() const;
  // Makes sure a surface is at hand; raises eNotInitializedYet when there is none.
  virtual int32_t acquireDc() = 0;
  // Gives back what acquireDc obtained; nothing here.
  virtual void releaseDc() {}
  // Logical palettes belong to palette-mode screens, which no device here drives.
  virtual void createPalette(const uint32_t* /*colors*/, int32_t /*count*/) {}

  // The handles as the properties hold them: addresses of a KvHostSurface and a KvHostWindow.
  uintptr_t windowDc() const { return windowDc_; }
  uintptr_t windowHandle() const { return windowHandle_; }
  // Stores the handle, then calls onWindowDcChanged.
  void assignWindowDc(uintptr_t dc);
  void assignWindowHandle(uintptr_t window) { windowHandle_ = window; }
  KvHostSurface* surface() const { return reinterpret_cast<KvHostSurface*>(windowDc_); }
  KvHostWindow* window() const { return reinterpret_cast<KvHostWindow*>(windowHandle_); }

  // The stored resolution (0 or less: ask the surface).
  int32_t storedResolution() const { return resolution_; }
  void assignResolution(int32_t dpi) { resolution_ = dpi; }
  // A stored resolution above 0; else the smaller of the surface's two (of the window's
  // surface, borrowed and given back at once, when only a window is set), 96 when that surface
  // does not know; 1 with neither a surface nor a window.
  int32_t resolutionInUse() const;
  int32_t colorDepth() const { return colorDepth_; }

 protected:
  ExGsWin32Device() = default;
  void setColorDepth(int32_t depth) { colorDepth_ = depth; }
  // Forgets the surface without giving it back.
  void clearWindowDc() { windowDc_ = 0; }

 private:
  uintptr_t windowDc_ = 0;
  uintptr_t windowHandle_ = 0;
  int32_t colorDepth_ = 24;
  int32_t resolution_ = 0;
};

#endif  // EX_GS_WIN32_DEVICE_H
