// The view of the bitmap device: a graphics-system view joined with its own vectorizer in one
// object. The vectorizer's output ends in the view's geometry simplifier, whose points,
// polylines and triangles (in device coordinates) the view rasterises into the device's buffer;
// backgrounds draw straight into device coordinates through the view's direct render output.
#ifndef KV_GS_BITMAP_VECTORIZE_VIEW_H
#define KV_GS_BITMAP_VECTORIZE_VIEW_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "KvArray.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsBitmapRegenVectorizer.h"
#include "KvGsPropertiesDirectRenderOutput.h"
#include "KvGsViewImpl.h"

class KvGiHLRemoverImpl;
class KvGiOrthoClipperImpl;
class KvGiPerspectivePreprocessorImpl;
class KvGiXform;
class KvGsBaseModel;
class KvGsBitmapVectorizeDevice;
class KvGsColorConverter;

// The last four colours converted, most recently used first: drawings repeat few colours, and a
// converter may be slow.
class KvGsColorConversionCache {
 public:
  // Forgets every entry; a null converter converts nothing.
  void reset(KvGsColorConverter* converter);
  KvGsColorConverter* converter() const { return converter_; }
  // The converted colour (the colour itself without a converter).
  uint32_t convert(uint32_t color);
  int32_t entriesInUse() const { return used_; }

 private:
  struct Entry {
    uint32_t source = 0, converted = 0;
    int32_t previous = -1, next = -1;
  };
  void moveToFront(int32_t index);

  Entry entries_[4];
  KvGsColorConverter* converter_ = nullptr;
  int32_t first_ = -1, last_ = -1, used_ = 0;
};

class KvGsBitmapVectorizeView : public KvGsViewImpl,
                                public KvGsBaseVectorizer,
                                public KvGiGeometrySimplifier,
                                public KvGsPropertiesDirectRenderOutput {
  KV_RX_DECLARE_MEMBERS(KvGsBitmapVectorizeView)

 public:
  // Cap styles 0 butt, 1 square, 2 round, 3 diamond, 4 the default; join styles 0 miter,
  // 1 bevel, 2 round, 3 diamond, 5 the default.
  static constexpr int32_t kRoundStyle = 2;
  // Bits of supportedOutputs: every operation but the shaded line.
  static constexpr uint32_t kSupportedOutputs = 0xFB;
  // The attribute flag of a drawable that draws nested drawables: a root with it is shown
  // through its model's cache.
  static constexpr uint32_t kDrawsNestedAttribute = 0x2;

  static KvSmartPtr<KvGsBitmapVectorizeView> createNew();
  ~KvGsBitmapVectorizeView() override;

  // The device the view shows on when it is a bitmap device; else null. Asked for every
  // primitive, so the answer is kept for the device object it was found for (its address and
  // dynamic type).
  KvGsBitmapVectorizeDevice* bitmapDevice() const;

  // --- the view face -----------------------------------------------------------------------
  // Hidden-line mode stays only with the device's software hidden lines; modes beyond it draw
  // as wireframe.
  void assignMode(int32_t mode) override;
  // The view's own vectorizer part while it is not handed out; else, for a regeneration thread,
  // a vectorizer set up as the view's drawing stands (made once and kept for the next thread).
  KvGsBaseVectorizer* acquireVectorizer() const override;
  void releaseVectorizer(KvGsBaseVectorizer* vectorizer) const override;
  // The drawables recorded in the last display of the view, by the view itself first, then by
  // each vectorizer handed to a regeneration thread, in the order they were made.
  std::vector<int64_t> regeneratedPerVectorizer() const;
  // The device's picture in the area, limited to this view's part of it; null without a
  // bitmap device.
  KvSmartPtr<KvGiRasterImage> snapshotImage(const KvGsDCRect& area) override;

  // --- the vectorizer face -----------------------------------------------------------------
  void applyLineweightConfig(const LineweightConfig& config) override;
  void prepareViewClip() override;
  void displayView() override;
  void startViewDrawing() override;
  void drawViewContents(bool update) override;
  void finishViewDrawing() override;
  // Through the vectorizer part.
  void discardLinetypeCaches() override { KvGsBaseVectorizer::discardLinetypeCaches(); }
  // The current colour, width and styles: from the plot style the current geometry plots with
  // when one applies, else from the effective traits with the view's default styles. While a
  // drawable is recorded for its node, the traits go into the recording instead.
  void flushTraits() override;
  // What the drawable draws, recorded for its node in the output space of the view's drawing;
  // the extents are not measured (that would draw it a second time), and the view draws nothing.
  KvRxObjectPtr regenerateDrawable(const KvGiDrawable* drawable, KvGeExtents3d& extents) override;
  // Recorded geometry is in the pixels of one drawing of the view, which every display makes
  // afresh: a cache file keeps none of it. Its section is left empty and reads back as a
  // recording of nothing.
  bool saveMetafile(const KvRxObject* geometry, KvGsFiler* filer) override;
  KvRxObjectPtr loadMetafile(KvGsFiler* filer) override;

  // --- the simplifier face: device coordinates -----------------------------------------------
  void polylineOut(int32_t count, const KvGePoint3d* points) override;
  // A point size above 0 draws the points as round dots of that width.
  void polypointProc(int32_t count, const KvGePoint3d* points, const KvCmEntityColor* colors,
                     const KvCmTransparency* transparencies, const KvGeVector3d* normals,
                     const KvGeVector3d* extrusions, const intptr_t* markers,
                     int32_t pointSize) override;
  // In render mode 0 faces without colours of their own show their edges too.
  void meshFacesOut(int32_t rows, int32_t columns, const KvGiFaceData* faceData) override;
  void triangleOutByIndex(const int32_t indices[3], const KvGeVector3d* normal) override;
  // A raster image becomes the device's texture, mapped along its pixel vectors, for the
  // triangles of its outline; brightness, contrast and fade other than neutral, and depths
  // without a texel reader, go through a converted copy. One-bit images take the current colour
  // for their darker entry and the background for the other.
  void imageTextureBegin(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                         const KvGiRasterImage* image, bool transparency, double brightness,
                         double contrast, double fade) override;
  void imageTextureEnd() override;

  // --- direct render output: device coordinates -------------------------------------------
  void outputPoint(const KvGePoint3d& point, KvCmEntityColor color) override;
  void outputLine(const KvGePoint3d& from, const KvGePoint3d& to, KvCmEntityColor color) override;
  void outputShadedLine(const KvGePoint3d& from, const KvGePoint3d& to, KvCmEntityColor fromColor,
                        KvCmEntityColor toColor) override;
  void outputTriangle(const KvGePoint3d* points, KvCmEntityColor color) override;
  void outputShadedTriangle(const KvGePoint3d* points, const KvCmEntityColor* colors) override;
  void outputPolygon(uint32_t count, const KvGePoint3d* points, KvCmEntityColor color) override;
  void outputShadedPolygon(uint32_t count, const KvGePoint3d* points,
                           const KvCmEntityColor* colors) override;
  void outputImage(const KvGePoint3d* corners, const KvGiRasterImage* image,
                   const KvGePoint2d* textureCoordinates) override;
  uint32_t supportedOutputs() const override { return kSupportedOutputs; }

  // --- the drawing state --------------------------------------------------------------------
  uint32_t currentColor() const { return color_; }
  void assignCurrentColor(uint32_t color) { color_ = color; }
  int32_t currentWidth() const { return width_; }
  void assignCurrentWidth(int32_t width) { width_ = width; }
  int32_t currentCapStyle() const { return cap_; }
  int32_t currentJoinStyle() const { return join_; }
  // Until the next flush of the traits.
  void assignCurrentLineStyles(int32_t capStyle, int32_t joinStyle) {
    cap_ = capStyle;
    join_ = joinStyle;
    round_ = capStyle == kRoundStyle && joinStyle == kRoundStyle;
  }
  bool roundDots() const { return roundDots_; }
  bool lineSmoothing() const { return smoothing_; }
  void assignLineSmoothing(bool on) { smoothing_ = on; }
  bool transparencyHonoured() const { return transparency_; }
  int32_t defaultCapStyle() const { return defaultCap_; }
  int32_t defaultJoinStyle() const { return defaultJoin_; }
  bool maskDrawing() const { return maskDrawing_; }
  KvGsColorConversionCache& colorCache() { return cache_; }
  // The view's bit 0 of its options word: smooth one-pixel lines in render mode 0.
  static constexpr uint32_t kLineSmoothingOption = 0x1;
  uint32_t viewOptions() const { return options_; }
  void assignViewOptions(uint32_t options) { options_ = options; }
  // While on, transparency shows in plots too; the screen always shows it.
  bool transparencySwitch() const { return transparencySwitch_; }
  void assignTransparencySwitch(bool on) { transparencySwitch_ = on; }

 protected:
  KvGsBitmapVectorizeView();
  template <class T>
  friend class KvRxObjectImpl;

 private:
  // A colour of the traits or of an output as an opaque colour word; indexed colours through
  // the device's palette.
  uint32_t colorWord(KvCmEntityColor color) const;
  uint32_t convertBackground(uint32_t color);
  void fillFan(uint32_t count, const KvGePoint3d* points, uint32_t color);
  void drawBackground();
  // Render mode 2 on a device with software hidden lines.
  bool removesHiddenLines() const;
  // A root that draws nested drawables, shown through the model's cache: its container node's
  // entity list rebuilt and every entity regenerated into its node (on several threads when the
  // device and the view allow), then the nodes played in list order.
  void drawThroughCache(KvGsBaseModel& model, const KvGiDrawable& drawable, RootEntry& root);
  // The distance from the camera to its target: the eye's place on the eye-space z axis.
  double perspectiveFocalDistance() const;

  // The conveyor behind the vectorizer: the clipper cuts at the front and back planes in eye
  // space, the perspective node breaks curves down for a perspective view, the transform node
  // then carries eye space to the device, the hidden-line remover collects and cuts in device
  // space. All pass everything through while the view clips nothing, is parallel and removes no
  // hidden lines.
  KvSmartPtr<KvGiOrthoClipperImpl> clipper_;
  KvSmartPtr<KvGiPerspectivePreprocessorImpl> perspective_;
  KvSmartPtr<KvGiXform> xform_;
  // Collects the view's geometry in device space while hidden lines are removed in software.
  KvSmartPtr<KvGiHLRemoverImpl> hiddenLines_;
  uint32_t color_ = 0xFF000000;
  int32_t width_ = 1;
  int32_t cap_ = kRoundStyle, join_ = kRoundStyle;
  bool round_ = true;
  KvGsColorConversionCache cache_;
  KvArray<uint8_t> maskStorage_;
  int32_t maskWidth_ = 0, maskHeight_ = 0, maskColumn_ = 0, maskRow_ = 0;
  bool maskDrawing_ = false;
  bool roundDots_ = true;
  int32_t defaultCap_ = kRoundStyle, defaultJoin_ = kRoundStyle;
  bool defaultRound_ = true;
  bool smoothing_ = false;
  bool transparency_ = true;
  bool widthLocked_ = false;
  bool drawingBackground_ = false;
  uint32_t options_ = 0;
  bool transparencySwitch_ = false;
  // The deviations the simplifier works to in the current drawing.
  KvArray<double> drawingDeviations_;
  KvGsRegenRecorder recorder_;
  int64_t regenerated_ = 0;
  // The vectorizers of regeneration threads, and which of them are handed out; the view's own
  // part is handed out once at a time.
  mutable std::mutex vectorizersLock_;
  mutable bool selfHandedOut_ = false;
  mutable std::vector<std::unique_ptr<KvGsBitmapRegenVectorizer>> helpers_;
  mutable std::vector<bool> helpersHandedOut_;
  // The last answer of bitmapDevice and the device object it was found for.
  mutable const KvGsDevice* castFrom_ = nullptr;
  mutable const std::type_info* castType_ = nullptr;
  mutable KvGsBitmapVectorizeDevice* castTo_ = nullptr;
};

#endif  // KV_GS_BITMAP_VECTORIZE_VIEW_H
