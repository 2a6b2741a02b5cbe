// Stand-ins for the background drawing tests: a runtime with the graphics interface module and
// the raster services, a device with a palette and one view on it, a vectorizer that records the
// device polygons and shells it is handed (with the colour set for them), a conveyor sink that
// records images, and a direct output that records its calls for the operations it claims.
#ifndef KV_GS_BACKGROUND_TEST_SUPPORT_H
#define KV_GS_BACKGROUND_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KvFakeSystemServices.h"
#include "KvGeMatrix3d.h"
#include "KvGiClasses.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiFaceData.h"
#include "KvGiModule.h"
#include "KvGsBackground.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsDeviceWrapperMinimalImpl.h"
#include "KvGsPropertiesDirectRenderOutput.h"
#include "KvGsViewWrapperMinimalImpl.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRasterServicesModule.h"
#include "KvRxRuntime.h"

namespace kvgs_background_test {

// What reached a receiver: the call's kind, its points, the colour of each point (or the one
// colour of the call, or the colour set on the traits), and for images the image and the
// repeats.
struct Drawn {
  std::string kind;
  std::vector<KvGePoint3d> points;
  std::vector<uint32_t> colors;
  std::vector<int32_t> faces;
  KvGeVector3d u, v;
  const KvGiRasterImage* image = nullptr;
  std::vector<KvGePoint2d> repeats;
  double brightness = 0, contrast = 0, fade = -1;
  int32_t boundaryCount = -1;
  bool transparency = true;
};

inline Drawn drawnOf(const char* kind, const KvGePoint3d* points, size_t count) {
  Drawn d;
  d.kind = kind;
  d.points.assign(points, points + count);
  return d;
}

class RecordingOutput : public KvGsPropertiesDirectRenderOutput {
 public:
  explicit RecordingOutput(uint32_t bits) : bits_(bits) {}
  uint32_t supportedOutputs() const override { return bits_; }
  void outputPolygon(uint32_t count, const KvGePoint3d* points, KvCmEntityColor color) override {
    Drawn d = drawnOf("polygon", points, count);
    d.colors.push_back(color.color());
    calls.push_back(d);
  }
  void outputShadedPolygon(uint32_t count, const KvGePoint3d* points,
                           const KvCmEntityColor* colors) override {
    Drawn d = drawnOf("shaded", points, count);
    for (uint32_t i = 0; i < count; ++i)
      d.colors.push_back(colors[i].color());
    calls.push_back(d);
  }
  void outputImage(const KvGePoint3d* corners, const KvGiRasterImage* image,
                   const KvGePoint2d* repeats) override {
    Drawn d = drawnOf("image", corners, 4);
    d.image = image;
    if (repeats) d.repeats.assign(repeats, repeats + 4);
    calls.push_back(d);
  }
  std::vector<Drawn> calls;

 private:
  uint32_t bits_;
};

// Records the images it receives.
class ImageSink : public KvGiEmptyGeometry {
 public:
  void rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                       const KvGiRasterImage* image, int32_t boundaryCount, const KvGePoint2d*,
                       bool transparency, double brightness, double contrast,
                       double fade) override {
    Drawn d = drawnOf("image", &origin, 1);
    d.u = u;
    d.v = v;
    d.image = image;
    d.boundaryCount = boundaryCount;
    d.transparency = transparency;
    d.brightness = brightness;
    d.contrast = contrast;
    d.fade = fade;
    out.push_back(d);
  }
  std::vector<Drawn> out;
};

// Device polygons and shells as the background hands them over, each with the colour then set
// on the traits; everything else goes down the conveyor.
class RecordingVectorizer : public KvGsBaseVectorizer {
 public:
  const KvGsView* view = nullptr;
  const KvGsView* gsView() const override { return view; }
  void emitInSpace(int32_t space, bool polygon, int32_t count, const KvGePoint3d* points) override {
    Drawn d = drawnOf(polygon ? "device polygon" : "device polyline", points, size_t(count));
    d.colors.push_back(traitsBeingSet().trueColor.color());
    d.faces.push_back(space);
    out.push_back(d);
  }
  void emitShell(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edges, const KvGiFaceData* faces,
                 const KvGiVertexData* vertexData) override {
    Drawn d = drawnOf("shell", vertices, size_t(vertexCount));
    d.faces.assign(faceList, faceList + faceListSize);
    // Only vertex colours are given: edges, faces and every other vertex array stay empty.
    const bool onlyColors = !edges && !faces && vertexData && !vertexData->normals &&
                            !vertexData->mappingCoords && vertexData->trueColors;
    if (onlyColors) {
      for (int32_t i = 0; i < vertexCount; ++i)
        d.colors.push_back(vertexData->trueColors[i].color());
    }
    out.push_back(d);
  }
  // Device images as they enter the conveyor, before its model-to-view stage.
  void recordImagesInto(KvGiConveyorGeometry& sink) { modelInput_.attachDestination(sink); }
  std::vector<Drawn> out;
};

// Files by name, in memory: what the raster services read when asked for a file.
class InMemoryFiles : public KvFakeSystemServices {
 public:
  bool accessFile(const KvString& name, uint32_t) override {
    return files.count(name.toAnsi()) != 0;
  }
  KvSmartPtr<KvStreamBuf> createFile(const KvString& name, uint32_t, uint32_t, uint32_t) override {
    const auto found = files.find(name.toAnsi());
    if (found == files.end()) return {};
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(found->second.data(), uint32_t(found->second.size()));
    stream->toStart();
    return KvSmartPtr<KvStreamBuf>(stream.get());
  }
  std::map<std::string, std::vector<uint8_t>> files;
};

// The raster services beside the graphics interface module, loaded by name as the loader asks.
inline constexpr KvRxStaticModuleRecord kBackgroundTestModules[] = {
    {kKvGiModuleName, &kvgiModuleEntry},
    {kvgiRasterServicesModuleName, &kvgiRasterServicesEntry},
    {nullptr, nullptr},
};

// A device of 400 x 200 pixels (y downward) showing a view whose field is 40 x 20 around the
// origin, seen from +z: eye x maps to 10 x + 200 pixels, eye y to 100 - 10 y.
class BackgroundTest : public ::testing::Test {
 protected:
  static constexpr double kWidthPixels = 400, kHeightPixels = 200;

  void SetUp() override {
    static bool classes = (kvgiInstallClassRegistration(), true);
    (void)classes;
    kvrxSetStaticModuleTable(kBackgroundTestModules);
    ASSERT_TRUE(kvrxStartRuntime(&system_));
    kvgiAcquireModule();
    device_ = KvGsDeviceWrapperMinimalImpl::createNew();
    device_->assignPalette(palette_, 8);
    view_ = device_->makeView(nullptr);
    device_->appendView(view_.get());
    view_->placeCamera(KvGePoint3d(0, 0, 10), KvGePoint3d(0, 0, 0), KvGeVector3d::kYAxis, 40, 20,
                       0);
    view_->assignScreenRect(KvGsDCRectDouble{0, kHeightPixels, kWidthPixels, 0});
    vectorizer_ = std::make_unique<RecordingVectorizer>();
    vectorizer_->view = view_.get();
    vectorizer_->recordImagesInto(images_);
  }
  void TearDown() override {
    vectorizer_.reset();
    view_.release();
    device_.release();
    while (kvgiModule())
      kvgiReleaseModule();
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  // The eye-to-screen mapping of the view, written out.
  static KvGeMatrix3d eyeToPixels() {
    KvGeMatrix3d m;
    m.entry[0][0] = 10;
    m.entry[0][3] = 200;
    m.entry[1][1] = -10;
    m.entry[1][3] = 100;
    return m;
  }
  // Output in device pixels.
  void drawInPixels() { vectorizer_->setEyeToOutputTransform(eyeToPixels()); }

  InMemoryFiles system_;
  // 0x00BBGGRR entries.
  const uint32_t palette_[8] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000,
                                0x332211, 0x665544, 0x998877, 0xFFFFFF};
  KvSmartPtr<KvGsDeviceWrapperMinimalImpl> device_;
  KvSmartPtr<KvGsView> view_;
  std::unique_ptr<RecordingVectorizer> vectorizer_;
  ImageSink images_;
};

inline void expectPoints(const std::vector<KvGePoint3d>& got,
                         const std::vector<KvGePoint3d>& expected, double tolerance = 1e-9) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, expected[i].x, tolerance) << "point " << i;
    EXPECT_NEAR(got[i].y, expected[i].y, tolerance) << "point " << i;
    EXPECT_NEAR(got[i].z, expected[i].z, tolerance) << "point " << i;
  }
}

}  // namespace kvgs_background_test

#endif  // KV_GS_BACKGROUND_TEST_SUPPORT_H
