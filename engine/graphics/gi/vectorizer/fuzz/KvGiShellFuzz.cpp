// libFuzzer target for shells and meshes as drawing files deliver them: counts, face lists,
// indices and attribute arrays taken from the input go through the base vectorizer into the
// simplifier (also with silhouettes deferred, and as glyph outlines with point types) and into
// the extents calculator, which must skip what is damaged and never read past an array. Raster
// images follow with outlines that may cross themselves and crops of packed rows.
#include <cstdint>
#include <cstring>
#include <vector>

#include "KvGiBaseVectorizer.h"
#include "KvGiConveyorClasses.h"
#include "KvGiEdgeData.h"
#include "KvGiExtCalc.h"
#include "KvGiFaceData.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiRasterImage.h"

namespace kvgishellfuzz {

class Reader {
 public:
  Reader(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  int32_t next() {
    int32_t v = 0;
    if (p_ + 4 <= n_) std::memcpy(&v, d_ + p_, 4);
    p_ += 4;
    return v;
  }
  bool more() const { return p_ < n_; }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t p_ = 0;
};

class Counter : public KvGiGeometrySimplifier {
 public:
  void polylineOut(int32_t, const KvGePoint3d*) override { ++outputs; }
  size_t outputs = 0;
};


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kvgi_pipeline_test::Runtime runtime;
  static bool installed = (kvgiInstallConveyorClasses(), kvgiInstallModelToViewProc(), true);
  (void)installed;
  Reader in(data, size);
  const int32_t vertexCount = (in.next() & 0x3F);
  std::vector<KvGePoint3d> vertices(size_t(vertexCount) + 1);
  for (KvGePoint3d& v : vertices) v = KvGePoint3d(in.next() % 97, in.next() % 89, in.next() % 7);
  std::vector<int32_t> faces;
  const int32_t faceListSize = in.next() & 0xFF;
  for (int32_t i = 0; i < faceListSize; ++i) {
    const int32_t raw = in.next();
    faces.push_back((raw & 0x100) ? raw : raw % 9);
  }
  // Attribute arrays long enough for every face and edge the list could name.
  const size_t slots = faces.size() + 256;
  std::vector<uint8_t> visibility(slots);
  std::vector<KvCmEntityColor> colors(slots);
  std::vector<intptr_t> markers(slots);
  for (size_t i = 0; i < slots; ++i) {
    visibility[i] = uint8_t(in.next() % 3);
    colors[i] = KvCmEntityColor(0xC2000000u | uint32_t(in.next() & 0xFFFFFF));
    markers[i] = in.next();
  }
  KvGiEdgeData edges;
  edges.setVisibility(visibility.data());
  edges.setTrueColors(colors.data());
  KvGiFaceData faceData;
  faceData.trueColors = colors.data();
  faceData.selectionMarkers = markers.data();
  faceData.visibility = visibility.data();
  const int32_t rows = in.next() % 12, columns = in.next() % 12;

  KvGiBaseVectorizer v;
  Counter simplifier;
  simplifier.attachDrawContext(&v);
  KvArray<double> deviations;
  deviations.resize(5, 0.0);
  simplifier.setDeviationValues(deviations);
  v.outputFace().attachDestination(simplifier);
  v.beginDrawing();
  v.traitsFace().assignFillType(data && size && (data[0] & 1) ? 1 : 2);
  KvGiWorldGeometry& g = v.worldGeometry();
  g.emitShell(vertexCount, vertices.data(), int32_t(faces.size()), faces.data(), &edges, &faceData,
              nullptr);
  if (int64_t(rows) * columns <= int64_t(vertices.size()))
    g.emitMesh(rows, columns, vertices.data(), nullptr, &faceData, nullptr);
  // Selection geometry defers silhouette edges to the grouping pass.
  v.traitsFace().assignSelectionGeom(true);
  g.emitShell(vertexCount, vertices.data(), int32_t(faces.size()), faces.data(), &edges, &faceData,
              nullptr);
  v.traitsFace().assignSelectionGeom(false);
  // The same lists as glyph outlines: every byte a GDI point type.
  std::vector<uint8_t> pointTypes(vertices.size());
  for (uint8_t& t : pointTypes)
    t = uint8_t(in.next());
  simplifier.ttfPolyDrawProc(vertexCount, vertices.data(), int32_t(faces.size()), faces.data(),
                             pointTypes.data(), nullptr);
  simplifier.setRenderMode(4);
  if (int64_t(rows) * columns <= int64_t(vertices.size()))
    simplifier.meshProc(rows, columns, vertices.data(), nullptr, nullptr, nullptr);
  // Raster boundaries come from drawings too: any outline, crossing itself or not, over a picture
  // whose depth, palette and crop the input chooses.
  const int32_t depths[] = {1, 2, 4, 8, 16, 24, 32};
  const int32_t depth = depths[uint32_t(in.next()) % 7];
  const KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
  image->setColorDepth(depth);
  if (depth <= 8) image->setPalette({{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 255, 0}});
  image->setSize(1 + (in.next() & 15), 1 + (in.next() & 7));
  for (uint32_t y = 0; y < image->heightPixels(); ++y)
    for (uint32_t x = 0; x < image->widthPixels(); ++x)
      image->setPixelColor(int32_t(x), int32_t(y), uint32_t(in.next()) & 0xFFFFFF);
  std::vector<KvGePoint2d> boundary(size_t(in.next() & 15));
  for (KvGePoint2d& b : boundary) b = KvGePoint2d(in.next() % 40 - 10, in.next() % 30 - 10);
  simplifier.setRenderMode(0);
  simplifier.rasterImageProc(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                             image.get(), int32_t(boundary.size()),
                             boundary.empty() ? nullptr : boundary.data(), false, 50, 50, 0);
  const KvSmartPtr<KvGiRasterImage> crop = image->cropTo(
      uint32_t(in.next()) % 20, uint32_t(in.next()) % 10, uint32_t(in.next()), uint32_t(in.next()));
  std::vector<uint8_t> cropped(size_t(crop->rowByteSize()) * crop->heightPixels());
  if (!cropped.empty()) crop->copyRows(cropped.data(), 0, crop->heightPixels());
  KvGiRasterRowReader reader(*crop);
  for (uint32_t y = 0; y < crop->heightPixels(); ++y)
    for (uint32_t x = 0; x < crop->widthPixels(); ++x) reader.colorAt(x, y);
  v.endDrawing();

  KvGiExtCalc calc;
  calc.beginDrawing();
  calc.resetExtents();
  calc.worldGeometry().emitShell(vertexCount, vertices.data(), int32_t(faces.size()), faces.data(),
                                 &edges, &faceData, nullptr);
  KvGeExtents3d box;
  calc.accumulatedExtents(box);
  calc.endDrawing();
  return 0;
}

}  // namespace kvgishellfuzz
