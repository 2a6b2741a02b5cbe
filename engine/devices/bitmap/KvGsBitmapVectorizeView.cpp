#include "KvGsBitmapVectorizeView.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ExClipPolyClip.h"
#include "KvError.h"
#include "KvExExtendedLineWeightStyleClient.h"
#include "KvGeTolerance.h"
#include "KvGiContext.h"
#include "KvGiFaceData.h"
#include "KvGiHLRemoverImpl.h"
#include "KvGiModuleClasses.h"
#include "KvGiOrthoClipperImpl.h"
#include "KvGiPerspectivePreprocessorImpl.h"
#include "KvGiRasterImageWrappers.h"
#include "KvGiSubEntityTraits.h"
#include "KvGsBaseModel.h"
#include "KvGsBitmapVectorizeDevice.h"
#include "KvGsColorConverter.h"
#include "KvPsPlotStyleData.h"
#include "KvRaise.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

KV_RX_DEFINE_MEMBERS(KvGsBitmapVectorizeView, KvGsViewImpl, nullptr)

namespace {

// Device vertices of triangles: coordinates outside the 32-bit range are sent far off the buffer.
int32_t vertexCoordinate(double v) {
  if (!(v >= double(INT32_MIN) && v <= double(INT32_MAX))) return INT32_MIN;
  return kvBitmapRoundHalfUp(v);
}

// A conveyor node made through its registered class.
template <class Node>
KvSmartPtr<Node> makeNode(const KvRxClass* nodeClass) {
  if (!nodeClass) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = nodeClass->newInstance();
  auto* node = dynamic_cast<Node*>(made.get());
  if (!node) kvrxThrowNotThatKindOfClass(made ? made->dynamicClass() : nullptr, nodeClass);
  return KvSmartPtr<Node>(node);
}

KvArray<double> uniformDeviations(double value) {
  KvArray<double> values;
  values.resize(5, value);
  return values;
}

// Half away from zero, saturating at the 32-bit limits.
int32_t roundWidth(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r >= double(INT32_MAX)) return INT32_MAX;
  if (r <= double(INT32_MIN)) return INT32_MIN;
  return int32_t(r);
}

// Fills the pieces of a wide polyline into the device in one colour. A miter spike has no
// length limit: its corners saturate at the 32-bit limits, each axis on its own, so a spike far
// off the buffer still points the way it was built.
class KvExBitmapExtendedLineWeightStyleClient : public KvExExtendedLineWeightStyleClient {
 public:
  KvExBitmapExtendedLineWeightStyleClient(double width, int32_t capStyle, int32_t joinStyle,
                                          KvGsBitmapVectorizeDevice& device, uint32_t color)
      : KvExExtendedLineWeightStyleClient(KvGeVector3d::kZAxis, width, capStyle, joinStyle),
        device_(device),
        color_(color) {}

  bool emitPolygon(const KvGePoint3d* points, int32_t count) override {
    int32_t x[4], y[4];
    for (int32_t i = 0; i < count && i < 4; ++i) {
      x[i] = kvBitmapRoundHalfUp(points[i].x);
      y[i] = kvBitmapRoundHalfUp(points[i].y);
    }
    if (count < 3) return true;
    device_.fillTriangle(x[0], y[0], x[1], y[1], x[2], y[2], color_);
    if (count >= 4) device_.fillTriangle(x[0], y[0], x[2], y[2], x[3], y[3], color_);
    return true;
  }
  bool emitRoundJoin(const KvGePoint3d& point, const KvGeVector3d&, double halfWidth) override {
    device_.drawDisc(kvBitmapRoundHalfUp(point.x), kvBitmapRoundHalfUp(point.y), halfWidth,
                     color_);
    return true;
  }

 private:
  KvGsBitmapVectorizeDevice& device_;
  uint32_t color_;
};

}  // namespace

// --- colour conversion cache -------------------------------------------------------------------

void KvGsColorConversionCache::reset(KvGsColorConverter* converter) {
  converter_ = converter;
  first_ = last_ = -1;
  used_ = 0;
}

void KvGsColorConversionCache::moveToFront(int32_t index) {
  if (index == first_) return;
  Entry& e = entries_[index];
  // Unlink.
  if (e.previous >= 0) entries_[e.previous].next = e.next;
  if (e.next >= 0) entries_[e.next].previous = e.previous;
  if (last_ == index) last_ = e.previous;
  // Link at the front.
  e.previous = -1;
  e.next = first_;
  if (first_ >= 0) entries_[first_].previous = index;
  first_ = index;
  if (last_ < 0) last_ = index;
}

uint32_t KvGsColorConversionCache::convert(uint32_t color) {
  if (!converter_) return color;
  for (int32_t i = first_, steps = 0; i >= 0 && steps < 4; i = entries_[i].next, ++steps) {
    if (entries_[i].source == color) {
      moveToFront(i);
      return entries_[i].converted;
    }
  }
  int32_t slot;
  if (used_ < 4) {
    slot = used_++;
    entries_[slot] = Entry{};
    // A fresh entry joins the list at its end before it moves to the front.
    entries_[slot].previous = last_;
    if (last_ >= 0) entries_[last_].next = slot;
    last_ = slot;
    if (first_ < 0) first_ = slot;
  } else {
    slot = last_;
  }
  moveToFront(slot);
  entries_[slot].source = color;
  entries_[slot].converted = converter_->convertColor(color);
  return entries_[slot].converted;
}

// --- the view ------------------------------------------------------------------------------------

KvGsBitmapVectorizeView::KvGsBitmapVectorizeView() {
  attachView(this);
  setDeviationValues(uniformDeviations(0.5));
  clipper_ = makeNode<KvGiOrthoClipperImpl>(KvGiOrthoClipper::staticClass());
  perspective_ =
      makeNode<KvGiPerspectivePreprocessorImpl>(KvGiPerspectivePreprocessor::staticClass());
  xform_ = makeNode<KvGiXform>(KvGiXform::staticClass());
  hiddenLines_ = makeNode<KvGiHLRemoverImpl>(KvGiHLRemover::staticClass());
  hiddenLines_->setDeviation(uniformDeviations(0.5));
  hiddenLines_->enable(false);
  // The perspective node tessellates what it breaks down in the vectorizer's output space, the
  // eye space while it is enabled.
  perspective_->setDeviation(&modelToViewProc().eyeDeviation());
  perspective_->enable(false);
  // The clipper cuts curves in the same space, to the same tolerance.
  clipper_->setDeviation(&modelToViewProc().eyeDeviation());
  // Vectorizer output -> clipper -> perspective node -> transform -> hidden-line remover -> the
  // view's own simplifier.
  clipper_->inputSide().attachSource(outputFace());
  perspective_->inputSide().attachSource(clipper_->outputSide());
  xform_->inputSide().attachSource(perspective_->outputSide());
  hiddenLines_->inputSide().attachSource(xform_->outputSide());
  hiddenLines_->outputSide().attachDestination(static_cast<KvGiConveyorGeometry&>(*this));
}

KvGsBitmapVectorizeView::~KvGsBitmapVectorizeView() {
  hiddenLines_->inputSide().detachSource(xform_->outputSide());
  hiddenLines_->setDrawContext(nullptr);
  xform_->inputSide().detachSource(perspective_->outputSide());
  perspective_->inputSide().detachSource(clipper_->outputSide());
  perspective_->setDrawContext(nullptr);
  clipper_->inputSide().detachSource(outputFace());
  clipper_->setDrawContext(nullptr);
  attachDrawContext(nullptr);
}

KvSmartPtr<KvGsBitmapVectorizeView> KvGsBitmapVectorizeView::createNew() {
  return KvRxObjectImpl<KvGsBitmapVectorizeView>::createObject();
}

KvGsBitmapVectorizeDevice* KvGsBitmapVectorizeView::bitmapDevice() const {
  KvGsDevice* current = device();
  if (!current) return nullptr;
  // The cast depends only on the object's address and most-derived type: another device made
  // where a released one lay is cast afresh unless it is of the very same class.
  const std::type_info& type = typeid(*current);
  if (current != castFrom_ || &type != castType_) {
    castTo_ = dynamic_cast<KvGsBitmapVectorizeDevice*>(current);
    castFrom_ = current;
    castType_ = &type;
  }
  return castTo_;
}

void KvGsBitmapVectorizeView::assignMode(int32_t mode) {
  const KvGsBitmapVectorizeDevice* device = bitmapDevice();
  if (mode == 2 && !(device && device->softwareHiddenLines())) mode = 1;
  if (mode > 2) mode = 1;
  KvGsViewImpl::assignMode(mode);
}

void KvGsBitmapVectorizeView::applyLineweightConfig(const LineweightConfig& config) {
  KvGsBaseVectorizer::applyLineweightConfig(config);
  if (config.flags & 2) {
    defaultCap_ = config.capStyle;
    defaultJoin_ = config.joinStyle;
  } else {
    // A context answers the round-dot flag and the default cap and join by index.
    const KvGiContext& context = KvGsBaseVectorizer::drawContext();
    roundDots_ = context.lineStyleConfig(0) != 0;
    defaultCap_ = context.lineStyleConfig(1);
    defaultJoin_ = context.lineStyleConfig(2);
  }
  defaultRound_ = defaultCap_ == kRoundStyle && defaultJoin_ == kRoundStyle;
}

void KvGsBitmapVectorizeView::prepareViewClip() {
  KvGsBitmapVectorizeDevice* device = bitmapDevice();
  if (!device) return;
  const bool severalViews = device->viewCount() > 1;
  if (severalViews) {
    const KvGsDCRect rect = device->deviceRect();
    const double w = std::fabs(double(rect.xMax) - rect.xMin);
    const double h = std::fabs(double(rect.yMax) - rect.yMin);
    KvGePoint2d lowerLeft, upperRight;
    getViewportCorners(lowerLeft, upperRight);
    auto pixel = [](double v) {
      const double r = std::round(v);
      if (!(r >= double(INT32_MIN) && r <= double(INT32_MAX))) throw KvError(eArithmeticOverflow);
      return int32_t(r);
    };
    int32_t x0 = pixel(w * lowerLeft.x), y0 = pixel(h * lowerLeft.y);
    int32_t x1 = pixel(w * upperRight.x), y1 = pixel(h * upperRight.y);
    if (rect.yMin > rect.yMax) {
      y0 = int32_t(int64_t(h) - y0);
      y1 = int32_t(int64_t(h) - y1);
    }
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    KvGsDCRect screen = getScreenRectInt();
    if (screen.xMin > screen.xMax) std::swap(screen.xMin, screen.xMax);
    if (screen.yMin > screen.yMax) std::swap(screen.yMin, screen.yMax);
    KvGsDCRect clip{std::max(x0, screen.xMin), std::max(y0, screen.yMin), std::min(x1, screen.xMax),
                    std::min(y1, screen.yMax)};
    std::swap(clip.yMin, clip.yMax);
    device->setClipRect(clip);
  }
  KvArray<int32_t> counts;
  KvArray<KvGsDCPointDouble> points;
  getClipRegion(counts, points);
  if (!severalViews || counts.isEmpty()) {
    device->removeClipMask();
    return;
  }
  const int32_t c0 = device->clipMinColumn(), c1 = device->clipMaxColumn();
  const int32_t r0 = device->clipMinRow(), r1 = device->clipMaxRow();
  if (c0 >= c1 || r0 >= r1) {
    maskStorage_ = KvArray<uint8_t>();
    device->removeClipMask();
    return;
  }
  const int32_t width = c1 - c0 + 1, height = r1 - r0 + 1;
  if (width != maskWidth_ || height != maskHeight_) {
    maskStorage_.resize(width * height);
    maskWidth_ = width;
    maskHeight_ = height;
  }
  maskColumn_ = c0;
  maskRow_ = r0;
  uint8_t* mask = maskStorage_.writableData();
  std::fill(mask, mask + size_t(width) * size_t(height), uint8_t(0));
  device->assignClipMask(c0, r0, width, height, mask);

  // The contours combine by exclusive or: a pixel is inside when an odd number of them hold it.
  // One sweep with the first contour as subject and the others as clip, each side under the
  // even-odd rule, gives the set that folding them in one at a time would, without a sweep per
  // contour.
  ExClip::ClipContext context;
  ExClip::ClipChainList subject, others, combined, frame, cut;
  struct ReleaseChains {
    ExClip::ClipChainList* lists[5];
    ~ReleaseChains() {
      for (ExClip::ClipChainList* list : lists) list->clear();
    }
  } release{{&subject, &others, &combined, &frame, &cut}};
  {
    std::vector<double> coordinates;
    int32_t start = 0;
    const int32_t total = points.length();
    for (int32_t contour = 0; contour < counts.length(); ++contour) {
      const int32_t n = counts[contour];
      if (n < 0 || n > total - start) throw KvError(eInvalidIndex);
      const KvGsDCPointDouble* p = points.data() + start;
      start += n;
      if (n < 3) continue;
      coordinates.clear();
      for (int32_t i = 0; i < n; ++i) {
        coordinates.push_back(p[i].x);
        coordinates.push_back(p[i].y);
      }
      context.appendChain(contour == 0 ? subject : others, coordinates.data(), n, 2);
    }
    ExClip::PolyClip clipper(&context, ExClip::kSimpleRings);
    clipper.loadChains(subject, ExClip::kRoleSubject, true);
    clipper.loadChains(others, ExClip::kRoleClip, true);
    // A failed sweep leaves the result empty: the view then draws nothing rather than
    // everything.
    if (!clipper.clipToChains(ExClip::kOpXor, combined, ExClip::kFillEvenOdd, ExClip::kFillEvenOdd))
      combined.clear();
    // Triangle vertices beyond the 32-bit range all land on one far corner, so a region
    // reaching that far would mark nothing: the result is cut to the mask's rectangle, a
    // little wider so that no edge of it falls inside.
    const double deviceHeight = double(device->height());
    const double fx0 = double(c0) - 2, fx1 = double(c1) + 2;
    const double fy0 = deviceHeight - r1 - 2, fy1 = deviceHeight - r0 + 2;
    const double corners[8] = {fx0, fy0, fx1, fy0, fx1, fy1, fx0, fy1};
    context.appendChain(frame, corners, 4, 2);
    clipper.clear();
    clipper.loadChains(combined, ExClip::kRoleSubject, true);
    clipper.loadChains(frame, ExClip::kRoleClip, true);
    if (!clipper.clipToChains(ExClip::kOpIntersection, cut, ExClip::kFillEvenOdd,
                              ExClip::kFillEvenOdd))
      cut.clear();
  }

  // Each resulting ring is filled into the mask through the simplifier's face output, whose
  // triangles only mark mask bytes while the mask is drawn. Holes come out as rings of their
  // own inside their outers, so after each ring the bytes it marked flip: inside twice is
  // outside.
  struct Restore {
    KvGsBitmapVectorizeView& v;
    int32_t mode;
    ~Restore() {
      v.maskDrawing_ = false;
      v.setRenderMode(mode);
      v.setVertexList(0, nullptr, nullptr);
    }
  } restore{*this, renderMode()};
  maskDrawing_ = true;
  setRenderMode(0);
  const bool flips = cut.size() > 1;
  const int32_t deviceHeight = device->height();
  std::vector<KvGePoint3d> ring;
  std::vector<int32_t> face;
  for (const ExClip::ClipChain* chain = cut.first; chain; chain = chain->next) {
    ring.clear();
    // The ring lies within the mask's rectangle widened by two pixels: its rounded corners
    // fit 32 bits.
    int64_t left = INT64_MAX, right = INT64_MIN, top = INT64_MAX, bottom = INT64_MIN;
    for (const ExClip::ClipVertex* v = chain->first; v; v = v->next) {
      ring.emplace_back(v->x, v->y, 1.0);
      const int64_t column = vertexCoordinate(v->x);
      const int64_t row = int64_t(deviceHeight) - vertexCoordinate(v->y);
      left = std::min(left, column);
      right = std::max(right, column);
      top = std::min(top, row);
      bottom = std::max(bottom, row);
    }
    const int32_t n = int32_t(ring.size());
    if (n < 3) continue;
    face.resize(size_t(n) + 1);
    face[0] = n;
    for (int32_t i = 0; i < n; ++i) face[size_t(i) + 1] = i;
    setVertexList(n, ring.data(), nullptr);
    faceLoopsOut(n + 1, face.data(), &KvGeVector3d::kZAxis);
    if (!flips) continue;
    // A ring marks only the rows and columns its vertices span; the rest of the mask keeps its
    // bytes, so only that part is flipped.
    const int64_t firstColumn = std::max<int64_t>(left - 1, maskColumn_);
    const int64_t lastColumn = std::min<int64_t>(right + 1, int64_t(maskColumn_) + width - 1);
    const int64_t firstRow = std::max<int64_t>(top - 1, maskRow_);
    const int64_t lastRow = std::min<int64_t>(bottom + 1, int64_t(maskRow_) + height - 1);
    for (int64_t row = firstRow; row <= lastRow; ++row) {
      uint8_t* m =
          mask + size_t(row - maskRow_) * size_t(width) + size_t(firstColumn - maskColumn_);
      for (int64_t column = firstColumn; column <= lastColumn; ++column, ++m) {
        if (*m == 3)
          *m = 0;
        else if (*m == 2)
          *m = 1;
      }
    }
  }
}

void KvGsBitmapVectorizeView::displayView() {
  regenerated_ = 0;
  {
    const std::lock_guard<std::mutex> hold(vectorizersLock_);
    for (const auto& helper : helpers_) helper->resetRegeneratedCount();
  }
  KvGsBitmapVectorizeDevice* device = bitmapDevice();
  const bool smoothing = std::exchange(smoothing_, false);
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{smoothing_, smoothing};
  if (device) {
    if (removesHiddenLines() && hiddenLines_->isEnabled()) {
      hiddenLines_->enable(false);
      hiddenLines_->process();
    }
    device->removeClipMask();
    device->setClipRect(device->deviceRect());
  }
  KvGsBaseVectorizer::displayView();
}

void KvGsBitmapVectorizeView::startViewDrawing() {
  // The base binds the context the view's client gave it (the shared default one without).
  KvGsBaseVectorizer::startViewDrawing();
  // A drawing without output keeps the conveyor as it stands: nothing reaches it.
  if (outputSuppressed()) return;
  applyLineweightConfig(LineweightConfig{});
  smoothing_ = KvGsBaseVectorizer::drawContext().lineSmoothingEnabled() &&
               (options_ & kLineSmoothingOption) && KvGsViewImpl::mode() == 0;
  // Plots show what is opaque unless the view asks for transparency; the screen shows it.
  transparency_ = transparencySwitch_ || !KvGsBaseVectorizer::drawContext().isPlotOutput();
  KvGsBitmapVectorizeDevice* device = bitmapDevice();
  cache_.reset(device ? device->colorConverter() : nullptr);
  KvArray<double> deviations;
  deviations.resize(5);
  for (int32_t i = 0; i < 5; ++i)
    deviations.writableAt(i) = KvGsBaseVectorizer::deviationFor(i, 0.5);
  setDeviationValues(deviations);
  drawingDeviations_ = deviations;
  attachDrawContext(this);
  setRenderMode(KvGsViewImpl::mode());

  // Clipping runs in eye space, before the device transform. A perspective view always cuts
  // in front of the eye, at nine tenths of the way from the target to it at the nearest.
  bool front = hasFrontClip();
  const bool back = hasBackClip();
  double frontDistance = frontClip();
  const bool perspective = isPerspectiveView();
  if (perspective) {
    const double limit = 0.9 * perspectiveFocalDistance();
    if (!front || !(frontDistance < limit)) frontDistance = limit;
    front = true;
  }
  perspective_->setDrawContext(this);
  perspective_->enable(perspective);
  clipper_->setDrawContext(this);
  clipper_->setDeviation(&modelToViewProc().eyeDeviation());
  clipper_->setBoundary(0, nullptr, back, backClip(), front, frontDistance);
  if (front || back) {
    const KvGeMatrix3d worldToEye = worldToEyeMatrix();
    setEyeToOutputTransform(worldToEye);
    xform_->setTransform(worldToDeviceMatrix() * worldToEye.inverted());
  } else {
    xform_->setTransform(KvGeMatrix3d());
  }

  hiddenLines_->setDeviation(deviations);
  hiddenLines_->setDrawContext(this);
  hiddenLines_->enable(removesHiddenLines());
}

double KvGsBitmapVectorizeView::perspectiveFocalDistance() const {
  return (cameraPosition() - cameraTarget()).length();
}

bool KvGsBitmapVectorizeView::removesHiddenLines() const {
  const KvGsBitmapVectorizeDevice* device = bitmapDevice();
  return KvGsViewImpl::mode() == 2 && device && device->softwareHiddenLines();
}

void KvGsBitmapVectorizeView::drawViewContents(bool update) {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  // Backgrounds come from the view's properties, present while the graphics-system module is.
  if (classes && classes->containsKey(KvString(u"KvGsViewportProperties"))) {
    refreshProperties(3);
    if (KvGsViewImpl::mode() != 0) drawBackground();
  }
  // A drawing without output only visits its drawables: nothing of it is worth recording.
  if (outputSuppressed()) {
    KvGsBaseVectorizer::drawViewContents(update);
    return;
  }
  for (RootEntry& root : KvGsViewImpl::roots()) {
    if (regenAborted()) break;
    KvSmartPtr<KvGiDrawable> drawable = root.drawable;
    if (!drawable && root.drawableId)
      drawable = KvGsBaseVectorizer::drawContext().openDrawable(root.drawableId);
    if (!drawable) continue;
    auto* model = dynamic_cast<KvGsBaseModel*>(root.model.get());
    if (model && (drawable->applyTraits(nullptr) & kDrawsNestedAttribute))
      drawThroughCache(*model, *drawable, root);
    else
      drawNested(drawable.get());
  }
}

// The background covers the whole field: nothing of it is clipped, and what it draws through
// the vectorizer is marked as background for the colour converter.
void KvGsBitmapVectorizeView::drawBackground() {
  const bool clipping = hasFrontClip() || hasBackClip() || isPerspectiveView();
  const KvGeMatrix3d eyeToOutput = eyeToOutputTransform();
  KvGiConveyorGeometry& destination = outputFace().destination();
  struct Restore {
    KvGsBitmapVectorizeView& v;
    bool clipping;
    KvGeMatrix3d matrix;
    KvGiConveyorGeometry& destination;
    ~Restore() {
      v.drawingBackground_ = false;
      if (!clipping) return;
      v.outputFace().attachDestination(destination);
      v.setEyeToOutputTransform(matrix);
    }
  } restore{*this, clipping, eyeToOutput, destination};
  if (clipping) {
    outputFace().attachDestination(static_cast<KvGiConveyorGeometry&>(*this));
    setEyeToOutputTransform(worldToDeviceMatrix());
  }
  drawingBackground_ = true;
  displayViewportProperties(this, 3);
}

void KvGsBitmapVectorizeView::finishViewDrawing() {
  // The collected geometry is cut and drawn once everything that may hide it is known.
  if (removesHiddenLines() && hiddenLines_->isEnabled()) {
    hiddenLines_->enable(false);
    // A drawing whose output was suppressed on the way shows none of it; what was collected
    // must not show in the next drawing either.
    if (outputSuppressed())
      hiddenLines_->clearResults();
    else
      hiddenLines_->process();
  }
  hiddenLines_->setDrawContext(nullptr);
  smoothing_ = false;
  perspective_->setDrawContext(nullptr);
  perspective_->enable(false);
  clipper_->setDrawContext(nullptr);
  attachDrawContext(nullptr);
  cache_.reset(nullptr);
  KvGsBaseVectorizer::finishViewDrawing();
}

uint32_t KvGsBitmapVectorizeView::colorWord(KvCmEntityColor color) const {
  const uint8_t method = color.colorMethod();
  if (method == KvCmEntityColor::kByACI || method == 0xC7) {
    const int32_t index = int32_t(color.color() & 0xFFFF);
    int32_t count = 0;
    const KvGsDevice* device = KvGsViewImpl::device();
    const uint32_t* palette = device ? device->currentPalette(count) : nullptr;
    // An index the palette lacks draws in the foreground white.
    const uint32_t rgb = palette && index < count ? palette[index] & 0xFFFFFF : 0xFFFFFF;
    return rgb | 0xFF000000u;
  }
  return uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16 |
         0xFF000000u;
}

void KvGsBitmapVectorizeView::flushTraits() {
  KvGsBaseVectorizer::flushTraits();
  if (recorder_.recording()) {
    recorder_.traitsChanged();
    return;
  }
  if (outputSuppressed()) return;
  const KvGiSubEntityTraitsData& traits = effectiveTraits();
  uint32_t alpha = 255;
  if (transparency_ && traits.transparency.method() == KvCmTransparency::kByAlpha)
    alpha = traits.transparency.alpha();
  uint32_t color;
  KvPsPlotStyleData style;
  if (currentPlotStyle(style)) {
    color = colorWord(style.color) & 0xFFFFFF;
    if (!widthLocked_) {
      // A plot style's lineweight is in millimetres; a negative one keeps the object's own.
      const double lineweight =
          style.lineweight >= 0 ? style.lineweight * 100.0 : double(traits.lineWeight);
      width_ = roundWidth(lineweightToPixels(lineweight));
    }
    cap_ = style.endStyle == 4 ? defaultCap_ : style.endStyle;
    join_ = style.joinStyle == 5 ? defaultJoin_ : style.joinStyle;
    round_ = cap_ == kRoundStyle && join_ == kRoundStyle;
  } else {
    color = colorWord(traits.trueColor) & 0xFFFFFF;
    if (!widthLocked_) width_ = roundWidth(lineweightToPixels(double(traits.lineWeight)));
    cap_ = defaultCap_;
    join_ = defaultJoin_;
    round_ = defaultRound_;
  }
  const bool background = drawingBackground_ || (traits.drawFlags & 0x80) != 0;
  if (KvGsColorConverter* converter = cache_.converter())
    if (converter->convertsBackground() || !background) color = cache_.convert(color) & 0xFFFFFF;
  color_ = color | alpha << 24;
}

void KvGsBitmapVectorizeView::polylineOut(int32_t count, const KvGePoint3d* points) {
  KvGsBitmapVectorizeDevice* device = bitmapDevice();
  if (!device || count <= 0 || !points) return;
  auto x = [&](int32_t i) { return kvBitmapRoundHalfUp(points[i].x); };
  auto y = [&](int32_t i) { return kvBitmapRoundHalfUp(points[i].y); };
  if (count == 1 || (count == 2 && points[0].isEqualTo(points[1]))) {
    if (roundDots_ && width_ > 1)
      device->drawDisc(x(0), y(0), width_ * 0.5, color_);
    else
      device->plotPointPixel(x(0), y(0), color_);
    return;
  }
  if (width_ >= 2 && !round_) {
    KvExBitmapExtendedLineWeightStyleClient(double(width_), cap_, join_, *device, color_)
        .drawWidePolyline(points, count);
    return;
  }
  if (smoothing_ && width_ < 2) {
    for (int32_t i = 0; i + 1 < count; ++i)
      device->drawSmoothLine(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, color_);
    return;
  }
  for (int32_t i = 0; i + 1 < count; ++i) {
    if (width_ > 1)
      device->drawThickSegment(x(i), y(i), x(i + 1), y(i + 1), double(width_), color_);
    else
      device->drawThinLine(x(i), y(i), x(i + 1), y(i + 1), color_);
  }
}

void KvGsBitmapVectorizeView::polypointProc(int32_t count, const KvGePoint3d* points,
                                            const KvCmEntityColor* colors,
                                            const KvCmTransparency* transparencies,
                                            const KvGeVector3d* normals,
                                            const KvGeVector3d* extrusions, const intptr_t* markers,
                                            int32_t pointSize) {
  if (pointSize <= 0) {
    KvGiGeometrySimplifier::polypointProc(count, points, colors, transparencies, normals,
                                          extrusions, markers, pointSize);
    return;
  }
  struct Restore {
    KvGsBitmapVectorizeView& v;
    bool dots, locked;
    int32_t width;
    ~Restore() {
      v.roundDots_ = dots;
      v.widthLocked_ = locked;
      v.width_ = width;
    }
  } restore{*this, roundDots_, widthLocked_, width_};
  roundDots_ = true;
  widthLocked_ = true;
  width_ = pointSize;
  KvGiGeometrySimplifier::polypointProc(count, points, colors, transparencies, normals, extrusions,
                                        markers, pointSize);
}

void KvGsBitmapVectorizeView::meshFacesOut(int32_t rows, int32_t columns,
                                           const KvGiFaceData* faceData) {
  KvGiGeometrySimplifier::meshFacesOut(rows, columns, faceData);
  if (renderMode() == 0 && !(faceData && (faceData->colors || faceData->trueColors)))
    meshWiresOut(rows, columns, nullptr, nullptr);
}

void KvGsBitmapVectorizeView::triangleOutByIndex(const int32_t indices[3],
                                                 const KvGeVector3d* /*normal*/) {
  KvGsBitmapVectorizeDevice* device = bitmapDevice();
  if (!device) return;
  const KvGePoint3d* vertices = vertexList();
  int32_t x[3], y[3];
  for (int32_t i = 0; i < 3; ++i) {
    if (!vertices || indices[i] < 0 || indices[i] >= vertexCount()) throw KvError(eInvalidIndex);
    x[i] = vertexCoordinate(vertices[indices[i]].x);
    y[i] = vertexCoordinate(vertices[indices[i]].y);
  }
  if (maskDrawing_) {
    device->fillMaskTriangle(x[0], y[0], x[1], y[1], x[2], y[2]);
  } else if (vertexData_ && vertexData_->trueColors) {
    // Vertex colours are opaque and converted like entity colours; the triangle keeps the
    // current alpha.
    uint32_t c[3];
    for (int32_t i = 0; i < 3; ++i) {
      const KvCmEntityColor& v = vertexData_->trueColors[indices[i]];
      const uint32_t word =
          uint32_t(v.red()) | uint32_t(v.green()) << 8 | uint32_t(v.blue()) << 16 | 0xFF000000u;
      c[i] = (cache_.convert(word) & 0xFFFFFF) | 0xFF000000u;
    }
    device->fillShadedTriangle(x[0], y[0], c[0], x[1], y[1], c[1], x[2], y[2], c[2],
                               uint8_t(color_ >> 24));
  } else if (device->hasTexture()) {
    device->fillTexturedTriangle(x[0], y[0], vertices[indices[0]], x[1], y[1],
                                 vertices[indices[1]], x[2], y[2], vertices[indices[2]], 255);
  } else {
    device->fillTriangle(x[0], y[0], x[1], y[1], x[2], y[2], color_);
  }
}

void KvGsBitmapVectorizeView::imageTextureBegin(const KvGePoint3d& origin, const KvGeVector3d& u,
                                                const KvGeVector3d& v,
                                                const KvGiRasterImage* image, bool transparency,
                                                double brightness, double contrast, double fade) {
  KvGsBitmapVectorizeDevice* device = bitmapDevice();
  if (!device || !image) return;
  int32_t count = 0;
  const uint32_t* palette = device->currentPalette(count);
  const uint32_t background = palette && count > 0 ? palette[0] & 0xFFFFFF : 0;
  KvSmartPtr<KvGiRasterImage> source(const_cast<KvGiRasterImage*>(image));
  const int32_t depth = image->bitDepth();
  bool applies = false;
  if (depth == 1) {
    // An opaque one-bit image shows the traits' second colour as its paper when they carry one
    // (a contour fill); otherwise the device's background shows through it.
    uint32_t paper = background;
    const KvGiSubEntityTraitsData& traits = effectiveTraits();
    if (!transparency && (traits.drawFlags & KvGiGeometrySimplifier::kDrawContourFill))
      paper = colorWord(traits.secondaryTrueColor) & 0xFFFFFF;
    // The transformer gives the ink to the darker entry itself.
    KvSmartPtr<KvGiBitonalRasterTransformer> bitonal = KvGiBitonalRasterTransformer::createObject();
    bitonal->setUp(source.get(), color_ & 0xFFFFFF, paper, transparency);
    source = bitonal;
    applies = transparency;
  } else if (depth <= 8) {
    applies = transparency && image->transparentIndex() >= 0;
  } else if (depth == 32) {
    applies = transparency;
  }
  const bool neutral = std::fabs(brightness - 50.0) <= 1e-10 &&
                       std::fabs(contrast - 50.0) <= 1e-10 && std::fabs(fade) <= 1e-10;
  const bool readable = depth == 1 || depth == 4 || depth == 8 || depth == 24 || depth == 32;
  if (!(neutral && readable)) {
    KvSmartPtr<KvGiRasterImageBuffer> target = KvGiRasterImageBuffer::createNew();
    target->setColorDepth(applies ? 32 : 24);
    // The converted alpha is that of each pixel: blended, invisible ones skipped.
    if (applies) target->assignAlphaMode(2);
    target->setSize(int32_t(std::min<uint32_t>(image->widthPixels(), INT32_MAX)),
                    int32_t(std::min<uint32_t>(image->heightPixels(), INT32_MAX)));
    source = kvgiConvertRasterImage(*source, target, int32_t(std::lround(brightness)),
                                    int32_t(std::lround(contrast)), int32_t(std::lround(fade)),
                                    background);
  }
  device->setTextureMapping(*source, applies, origin, u, v);
}

void KvGsBitmapVectorizeView::imageTextureEnd() {
  if (KvGsBitmapVectorizeDevice* device = bitmapDevice()) device->clearTexture();
}

uint32_t KvGsBitmapVectorizeView::convertBackground(uint32_t color) {
  KvGsColorConverter* converter = cache_.converter();
  if (!converter) {
    const KvGsBitmapVectorizeDevice* device = bitmapDevice();
    converter = device ? const_cast<KvGsBitmapVectorizeDevice*>(device)->colorConverter() : nullptr;
    if (!converter) return color;
    cache_.reset(converter);
  }
  if (!converter->convertsBackground()) return color;
  return (cache_.convert(color) & 0xFFFFFF) | 0xFF000000u;
}

void KvGsBitmapVectorizeView::outputPoint(const KvGePoint3d& point, KvCmEntityColor color) {
  if (KvGsBitmapVectorizeDevice* device = bitmapDevice())
    device->plotPointPixel(kvBitmapRoundHalfUp(point.x), kvBitmapRoundHalfUp(point.y),
                           convertBackground(colorWord(color)));
}

void KvGsBitmapVectorizeView::outputLine(const KvGePoint3d& from, const KvGePoint3d& to,
                                         KvCmEntityColor color) {
  if (KvGsBitmapVectorizeDevice* device = bitmapDevice())
    device->drawThinLine(kvBitmapRoundHalfUp(from.x), kvBitmapRoundHalfUp(from.y),
                         kvBitmapRoundHalfUp(to.x), kvBitmapRoundHalfUp(to.y),
                         convertBackground(colorWord(color)));
}

void KvGsBitmapVectorizeView::outputShadedLine(const KvGePoint3d&, const KvGePoint3d&,
                                               KvCmEntityColor, KvCmEntityColor) {}

void KvGsBitmapVectorizeView::outputTriangle(const KvGePoint3d* points, KvCmEntityColor color) {
  KvGsBitmapVectorizeDevice* device = bitmapDevice();
  if (!device || !points) return;
  device->fillTriangle(kvBitmapRoundHalfUp(points[0].x), kvBitmapRoundHalfUp(points[0].y),
                       kvBitmapRoundHalfUp(points[1].x), kvBitmapRoundHalfUp(points[1].y),
                       kvBitmapRoundHalfUp(points[2].x), kvBitmapRoundHalfUp(points[2].y),
                       convertBackground(colorWord(color)));
}

// The corner colours are interpolated; the first corner's alpha holds for the whole triangle.
void KvGsBitmapVectorizeView::outputShadedTriangle(const KvGePoint3d* points,
                                                   const KvCmEntityColor* colors) {
  KvGsBitmapVectorizeDevice* device = bitmapDevice();
  if (!device || !points || !colors) return;
  uint32_t c[3];
  for (int32_t i = 0; i < 3; ++i) c[i] = convertBackground(colorWord(colors[i]));
  device->fillShadedTriangle(kvBitmapRoundHalfUp(points[0].x), kvBitmapRoundHalfUp(points[0].y),
                             c[0], kvBitmapRoundHalfUp(points[1].x),
                             kvBitmapRoundHalfUp(points[1].y), c[1],
                             kvBitmapRoundHalfUp(points[2].x), kvBitmapRoundHalfUp(points[2].y),
                             c[2], uint8_t(c[0] >> 24));
}

void KvGsBitmapVectorizeView::fillFan(uint32_t count, const KvGePoint3d* points, uint32_t color) {
  KvGsBitmapVectorizeDevice* device = bitmapDevice();
  if (!device || !points || count < 3) return;
  const int32_t x0 = kvBitmapRoundHalfUp(points[0].x), y0 = kvBitmapRoundHalfUp(points[0].y);
  for (uint32_t i = 1; i + 1 < count; ++i)
    device->fillTriangle(x0, y0, kvBitmapRoundHalfUp(points[i].x), kvBitmapRoundHalfUp(points[i].y),
                         kvBitmapRoundHalfUp(points[i + 1].x), kvBitmapRoundHalfUp(points[i + 1].y),
                         color);
}

void KvGsBitmapVectorizeView::outputPolygon(uint32_t count, const KvGePoint3d* points,
                                            KvCmEntityColor color) {
  fillFan(count, points, convertBackground(colorWord(color)));
}

void KvGsBitmapVectorizeView::outputShadedPolygon(uint32_t count, const KvGePoint3d* points,
                                                  const KvCmEntityColor* colors) {
  if (!points || !colors || count < 3) return;
  for (uint32_t i = 1; i + 1 < count; ++i) {
    const KvGePoint3d triangle[3] = {points[0], points[i], points[i + 1]};
    const KvCmEntityColor corner[3] = {colors[0], colors[i], colors[i + 1]};
    outputShadedTriangle(triangle, corner);
  }
}

void KvGsBitmapVectorizeView::outputImage(const KvGePoint3d* corners,
                                          const KvGiRasterImage* image,
                                          const KvGePoint2d* textureCoordinates) {
  KvGsBitmapVectorizeDevice* device = bitmapDevice();
  if (!device || !corners || !image) return;
  static const KvGePoint2d kWholeImage[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const KvGePoint2d* uv = textureCoordinates ? textureCoordinates : kWholeImage;
  const int32_t depth = image->bitDepth();
  if (depth == 1 || depth == 4 || depth == 8 || depth == 24 || depth == 32) {
    device->setTexture(*image, false);
  } else {
    // Depths without a texel reader are drawn from a true-colour copy.
    KvSmartPtr<KvGiRasterImageBuffer> target = KvGiRasterImageBuffer::createNew();
    target->setColorDepth(24);
    target->setSize(int32_t(std::min<uint32_t>(image->widthPixels(), INT32_MAX)),
                    int32_t(std::min<uint32_t>(image->heightPixels(), INT32_MAX)));
    const KvSmartPtr<KvGiRasterImage> converted =
        kvgiConvertRasterImage(*image, target, 50, 50, 0, 0);
    device->setTexture(*converted, false);
  }
  // The texture goes with this image whatever happens while it is drawn.
  struct Clear {
    KvGsBitmapVectorizeDevice* device;
    ~Clear() { device->clearTexture(); }
  } clear{device};
  int32_t x[4], y[4];
  for (int32_t i = 0; i < 4; ++i) {
    x[i] = kvBitmapRoundHalfUp(corners[i].x);
    y[i] = kvBitmapRoundHalfUp(corners[i].y);
  }
  device->fillImageTriangle(x[0], y[0], uv[0], x[1], y[1], uv[1], x[2], y[2], uv[2], true, true,
                            255);
  device->fillImageTriangle(x[0], y[0], uv[0], x[2], y[2], uv[2], x[3], y[3], uv[3], true, true,
                            255);
}

KvSmartPtr<KvGiRasterImage> KvGsBitmapVectorizeView::snapshotImage(const KvGsDCRect& area) {
  KvGsBitmapVectorizeDevice* device = bitmapDevice();
  if (!device) return {};
  KvSmartPtr<KvGiRasterImage> image;
  device->getSnapShot(image, area, this);
  return image;
}
