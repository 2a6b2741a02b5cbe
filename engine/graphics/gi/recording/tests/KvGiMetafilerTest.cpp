#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "KvError.h"
#include "KvGiContext.h"
#include "KvGiMetafilerImpl.h"
#include "KvGiDgLinetypeModifiers.h"
#include "KvGiMapper.h"
#include "KvGiHatchPattern.h"
#include "KvResult.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiRasterImage.h"
#include "KvGiRecordingLog.h"

namespace kvgimetafilertest {

using kvgi_recording_test::LogGeometry;
using kvgi_recording_test::LogTraits;
namespace tb = KvGiTraitsRecorderBits;

KvGiObjectId id(intptr_t n) { return reinterpret_cast<KvGiObjectId>(n); }

std::vector<const KvGiGeometryMetafile::Record*> recordsOf(const KvGiGeometryMetafile& m) {
  std::vector<const KvGiGeometryMetafile::Record*> out;
  for (const KvGiGeometryMetafile::Record* r = m.firstRecord(); r; r = r->next) out.push_back(r);
  return out;
}

template <class T>
bool is(const KvGiGeometryMetafile::Record* r) {
  return typeid(*r) == typeid(T);
}

class KvGiMetafilerTest : public ::testing::Test {
 protected:
  KvGiMetafilerTest()
      : metafiler_(KvRxObjectImpl<KvGiMetafilerImpl>::createObject()),
        metafile_(KvGiGeometryMetafile::createInstance()) {
    metafiler_->setDrawContext(&context_);
    metafiler_->setMetafile(metafile_.get());
  }
  KvGiMetafilerImpl& m() { return *metafiler_; }

  kvgi_pipeline_test::Context context_;
  KvSmartPtr<KvGiMetafilerImpl> metafiler_;
  KvSmartPtr<KvGiGeometryMetafile> metafile_;
  const KvGePoint3d p_[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
};

TEST_F(KvGiMetafilerTest, MemoryFiguresOfTheRecords) {
  EXPECT_EQ(KvGiGeometryMetafile::createInstance()->memoryUsage(), 0u);
  struct Case {
    const char* name;
    KvGiGeometryMetafile::Record* record;
    uint64_t figure;
  };
  const double knots[4] = {0, 0, 1, 1};
  const Case cases[] = {
      {"polyline of 3", new RecPolyline(3, p_, nullptr, nullptr, -1), 140},
      {"polygon of 3", new RecPolygon(3, p_, nullptr, nullptr), 136},
      {"text", new RecText(p_[0], KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), u"long text", -1,
                           false, nullptr, nullptr), 40},
      {"nurbs", new RecNurbs(KvGeNurbCurve3d(1, 4, knots, 2, p_, nullptr)), 8},
      {"circle", new RecCircle(p_[0], 1.0, KvGeVector3d(0, 0, 1), nullptr), 96},
      {"polyline array 2+3", new RecPolylineArray(std::vector<KvGePoint3d>(5), {2, 3}, nullptr,
                                                  nullptr, -1), 68 + 24 * 5},
  };
  uint64_t sum = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(c.record->memoryUsage(), c.figure) << c.name;
    sum += c.figure;
    m().addRecord(c.record);
  }
  EXPECT_EQ(metafile_->memoryUsage(), sum);
}

TEST_F(KvGiMetafilerTest, RunsOfPolylinesMergeUntilTheMarkerChanges) {
  const KvGeVector3d n(0, 0, 1), e(0, 0, 2);
  m().polylineProc(2, p_, &n, &e, 7);
  m().polylineProc(3, p_, &n, &e, 7);
  m().polylineProc(4, p_, &n, &e, 7);
  m().polylineProc(2, p_ + 1, &n, &e, 8);
  m().polylineProc(0, p_, &n, &e, 9);  // nothing, and nothing flushed
  m().flush(false);
  const auto records = recordsOf(*metafile_);
  ASSERT_EQ(records.size(), 2u);
  ASSERT_TRUE(is<RecPolylineArray>(records[0]));
  EXPECT_EQ(static_cast<const RecPolylineArray*>(records[0])->counts(),
            (std::vector<int32_t>{2, 3, 4}));
  EXPECT_TRUE(is<RecPolyline>(records[1])) << "one buffered polyline is no array";
  // Playing gives the four polylines as they came.
  std::vector<std::string> played, direct;
  LogGeometry out(played), want(direct);
  metafile_->play(out, &context_);
  want.polylineProc(2, p_, &n, &e, 7);
  want.polylineProc(3, p_, &n, &e, 7);
  want.polylineProc(4, p_, &n, &e, 7);
  want.polylineProc(2, p_ + 1, &n, &e, 8);
  EXPECT_EQ(played, direct);
}

TEST_F(KvGiMetafilerTest, CircleAfterBufferedPrimitivesKeepsTheOrder) {
  KvGiSubEntityTraitsData traits;
  traits.lineWeight = 30;
  ASSERT_TRUE(m().setTraits(traits, nullptr));
  m().polylineProc(2, p_, nullptr, nullptr, -1);
  m().polylineProc(2, p_ + 2, nullptr, nullptr, -1);
  const int32_t faces[4] = {3, 0, 1, 2};
  m().shellProc(4, p_, 4, faces, nullptr, nullptr, nullptr);
  m().shellProc(3, p_, 4, faces, nullptr, nullptr, nullptr);
  m().circleProc(p_[1], 2.0, KvGeVector3d(0, 0, 1), nullptr);
  const auto records = recordsOf(*metafile_);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_TRUE(is<RecTraits>(records[0]));
  EXPECT_TRUE(is<RecPolylineArray>(records[1]));
  ASSERT_TRUE(is<RecShellArray>(records[2]));
  EXPECT_EQ(static_cast<const RecShellArray*>(records[2])->entries().size(), 2u);
  EXPECT_TRUE(is<RecCircle>(records[3]));
  // Replaying sets the traits on the context, then draws.
  std::vector<std::string> played;
  LogGeometry out(played);
  metafile_->play(out, &context_);
  EXPECT_EQ(context_.traits_.data.lineWeight, 30);
  ASSERT_EQ(played.size(), 5u);
  EXPECT_EQ(played[2].rfind("shell 4", 0), 0u);
  EXPECT_EQ(played[3].rfind("shell 3", 0), 0u);
}

TEST_F(KvGiMetafilerTest, ShellWithEdgeDataIsRecordedAloneAfterTheMergedOnes) {
  const int32_t faces[4] = {3, 0, 1, 2};
  const KvGeVector3d normals[1] = {{0, 0, 1}};
  KvGiFaceData withNormals;
  withNormals.normals = normals;
  m().shellProc(4, p_, 4, faces, nullptr, &withNormals, nullptr);
  m().shellProc(4, p_, 4, faces, nullptr, nullptr, nullptr);
  const int16_t colors[3] = {1, 2, 3};
  KvGiEdgeData edges;
  edges.setColors(colors);
  m().shellProc(4, p_, 4, faces, &edges, nullptr, nullptr);
  m().flush(true);
  const auto records = recordsOf(*metafile_);
  ASSERT_GE(records.size(), 2u);
  ASSERT_TRUE(is<RecShellArray>(records[0]));
  const auto& entries = static_cast<const RecShellArray*>(records[0])->entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].normalCount, 1);
  EXPECT_EQ(entries[1].normalCount, 0);
  EXPECT_TRUE(is<RecShell>(records.back()));
}

TEST_F(KvGiMetafilerTest, OptionsKeepNurbsAndTextAsTheyCame) {
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  const KvGeNurbCurve3d curve(3, 8, knots, 4, p_, nullptr);
  m().nurbsProc(curve);
  m().flush(true);
  auto records = recordsOf(*metafile_);
  ASSERT_FALSE(records.empty());
  EXPECT_TRUE(is<RecPolyline>(records[0]) || is<RecPolylineArray>(records[0]))
      << "tessellated without the option";
  auto second = KvGiGeometryMetafile::createInstance();
  m().setMetafile(second.get());
  m().setRecordingOptions(KvGiMetafilerRecordingOptions::kRecordNurbs |
                          KvGiMetafilerRecordingOptions::kRecordText);
  m().nurbsProc(curve);
  m().textProc(p_[0], KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), u"", -1, false, nullptr,
               nullptr);
  records = recordsOf(*second);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(is<RecNurbs>(records[0]));
  EXPECT_TRUE(is<RecText>(records[1]));
  std::vector<std::string> played;
  LogGeometry out(played);
  second->play(out, &context_);
  EXPECT_EQ(played.size(), 1u) << "an empty text plays nothing";
}

TEST_F(KvGiMetafilerTest, RasterBoundaryFromTheImageOrTwoCorners) {
  KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
  image->setSize(10, 20);
  const RecRasterImage whole(p_[0], KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                             KvSmartPtr<KvGiRasterImage>(image.get()), 0, nullptr, false);
  EXPECT_EQ(whole.boundary(), (std::vector<KvGePoint2d>{
                                  {-0.5, -0.5}, {-0.5, 19.5}, {9.5, 19.5}, {9.5, -0.5}}));
  const KvGePoint2d corners[2] = {{1, 2}, {5, 7}};
  const RecRasterImage box(p_[0], KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                           KvSmartPtr<KvGiRasterImage>(image.get()), 2, corners, false);
  EXPECT_EQ(box.boundary(), (std::vector<KvGePoint2d>{{1, 2}, {1, 7}, {5, 7}, {5, 2}}));
  // The metafiler never records an image as nothing.
  m().rasterImageProc(p_[0], KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), image.get(), 0,
                      nullptr, false, 70.0, 50.0, 0.0);
  const auto records = recordsOf(*metafile_);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(static_cast<const RecRasterImage*>(records[0])->image(), nullptr);
}

// The raster conversion module's part, recording what it was asked and answering a fresh image.
class MetafilerFakeConvert : public KvRasterConvertPE {
 public:
  KvSmartPtr<KvGiRasterImage> convertImage(const KvGiRasterImage& image, bool, double brightness,
                                           double contrast, double fade, uint32_t background,
                                           bool, bool, bool, bool,
                                           const KvGiRasterImage* target) const override {
    ++calls;
    source = &image;
    asked = {brightness, contrast, fade};
    lastBackground = background;
    if (target) {
      targetLayout = target->pixelLayout();
      targetSize = {target->widthPixels(), target->heightPixels(), uint32_t(target->bitDepth()),
                    uint32_t(target->rowAlignment())};
    }
    answer = KvGiRasterImageBuffer::createNew();
    return KvSmartPtr<KvGiRasterImage>(answer.get());
  }
  mutable int calls = 0;
  mutable const KvGiRasterImage* source = nullptr;
  mutable std::vector<double> asked;
  mutable uint32_t lastBackground = 0;
  mutable KvGiPixelLayout targetLayout;
  mutable std::vector<uint32_t> targetSize;
  mutable KvSmartPtr<KvGiRasterImageBuffer> answer;
};

class MetafilerConversionContext : public KvGiDummyContext<KvGiContext> {
 public:
  uint32_t rasterConversionValue() const override { return 0xABCDEF; }
};

class KvGiMetafilerRasterTest : public KvGiMetafilerTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    ASSERT_NE(KvGiRasterImage::staticClass(), nullptr);
    KvGiRasterImage::staticClass()->addExtension(KvRasterConvertPE::staticClass(), &convert_);
    context_.drawContext_ = &giContext_;
  }
  void TearDown() override {
    if (KvGiRasterImage::staticClass())
      KvGiRasterImage::staticClass()->removeExtension(KvRasterConvertPE::staticClass());
  }
  static KvSmartPtr<KvGiRasterImageDesc> describe(int32_t depth, const KvGiPixelLayout& layout) {
    KvSmartPtr<KvGiRasterImageDesc> d = KvGiRasterImageDesc::createObject();
    d->setPixelWidth(7);
    d->setPixelHeight(3);
    d->setBitDepth(depth);
    d->setRowAlignment(4);
    d->setPixelLayout(layout);
    return d;
  }
  const RecRasterImage& draw(const KvGiRasterImage& image, double brightness, double contrast,
                             double fade) {
    m().rasterImageProc(p_[0], KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), &image, 0, nullptr,
                        false, brightness, contrast, fade);
    const auto records = recordsOf(*metafile_);
    return *static_cast<const RecRasterImage*>(records.back());
  }

  kvgi_pipeline_test::Runtime runtime_;
  KvStaticRxObject<MetafilerFakeConvert> convert_;
  KvStaticRxObject<MetafilerConversionContext> giContext_;
};

TEST_F(KvGiMetafilerRasterTest, AdjustedCopyIsAskedForPlainLayoutsOrRealAdjustments) {
  const KvGiPixelLayout rgb24{0, 8, 8, 8, 16, 8, 0, 0, 24};
  const KvGiPixelLayout rgba32{0, 8, 8, 8, 16, 8, 24, 8, 32};
  const KvGiPixelLayout rgb32NoAlpha{0, 8, 8, 8, 16, 8, 0, 0, 32};
  const KvGiPixelLayout bgr24{16, 8, 8, 8, 0, 8, 0, 0, 24};
  const KvGiPixelLayout indexed8{0, 0, 0, 0, 0, 0, 0, 0, 8};
  const KvGiPixelLayout mono{0, 0, 0, 0, 0, 0, 0, 0, 1};
  struct Case {
    const char* name;
    int32_t depth;
    KvGiPixelLayout layout;
    double brightness, contrast, fade;
    bool copied;
  };
  const Case cases[] = {
      {"red-green-blue 24, neutral", 24, rgb24, 50, 50, 0, true},
      {"red-green-blue-alpha 32, neutral", 32, rgba32, 50, 50, 0, true},
      {"32 without alpha, neutral", 32, rgb32NoAlpha, 50, 50, 0, false},
      {"blue first 24, neutral", 24, bgr24, 50, 50, 0, false},
      {"blue first 24, brighter", 24, bgr24, 70, 50, 0, true},
      {"indexed 8, contrast", 8, indexed8, 50, 20, 0, true},
      {"indexed 8, faded", 8, indexed8, 50, 50, 10, true},
      {"indexed 8, within tolerance", 8, indexed8, 50 + 1e-12, 50 - 1e-12, 1e-12, false},
      {"one bit, brighter", 1, mono, 80, 50, 0, false},
  };
  for (const Case& c : cases) {
    const KvSmartPtr<KvGiRasterImageDesc> image = describe(c.depth, c.layout);
    EXPECT_EQ(kvgiWantsAdjustedImageCopy(*image, c.brightness, c.contrast, c.fade), c.copied)
        << c.name;
    const int before = convert_.calls;
    const RecRasterImage& rec = draw(*image, c.brightness, c.contrast, c.fade);
    EXPECT_EQ(convert_.calls - before, c.copied ? 1 : 0) << c.name;
    ASSERT_NE(rec.image(), nullptr) << c.name;
    if (c.copied) {
      EXPECT_EQ(rec.image(), convert_.answer.get()) << c.name << ": the copy is recorded";
      EXPECT_EQ(convert_.source, image.get()) << c.name;
      EXPECT_EQ(convert_.asked, (std::vector<double>{c.brightness, c.contrast, c.fade}))
          << c.name;
      EXPECT_EQ(convert_.lastBackground, 0xABCDEFu) << c.name;
      EXPECT_EQ(convert_.targetSize, (std::vector<uint32_t>{7, 3, uint32_t(c.depth), 4}))
          << c.name;
      KvGiPixelLayout want = c.layout;
      if (c.depth == 24) want = KvGiPixelLayout{16, 8, 8, 8, 0, 8, 0, 0, 24};
      if (c.depth == 32) want = kvgiLayoutBGRA32;
      EXPECT_EQ(convert_.targetLayout, want) << c.name;
    } else {
      EXPECT_NE(rec.image(), convert_.answer.get()) << c.name;
    }
  }
}

TEST_F(KvGiMetafilerRasterTest, KeptAdjustmentsAndAMissingConverterRecordTheSourceImage) {
  const KvSmartPtr<KvGiRasterImageDesc> image =
      describe(24, KvGiPixelLayout{0, 8, 8, 8, 16, 8, 0, 0, 24});
  m().setRecordingOptions(KvGiMetafilerRecordingOptions::kRecordImageAdjustments);
  m().rasterImageProc(p_[0], KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), image.get(), 0,
                      nullptr, false, 70.0, 40.0, 5.0);
  EXPECT_EQ(convert_.calls, 0) << "the adjustments travel with the record instead";
  m().setRecordingOptions(0);
  KvGiRasterImage::staticClass()->removeExtension(KvRasterConvertPE::staticClass());
  const RecRasterImage& rec = draw(*image, 70.0, 40.0, 5.0);
  EXPECT_EQ(convert_.calls, 0);
  ASSERT_NE(rec.image(), nullptr) << "without the module the image is kept unadjusted";
  EXPECT_EQ(rec.image()->widthPixels(), 7u);
  const auto records = recordsOf(*metafile_);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(is<RecRasterImageProc>(records[0]));
  EXPECT_TRUE(is<RecRasterImage>(records[1]));
}

TEST(KvGiMetafilerClassTest, CreateInstanceMakesAMetafilerOnlyWhileTheClassIsThere) {
  {
    kvgi_pipeline_test::Runtime runtime;
    ASSERT_TRUE(runtime.started());
    const KvSmartPtr<KvGiMetafiler> made = KvGiMetafiler::createInstance();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->referenceCount(), 1);
    EXPECT_EQ(made->dynamicClass(), KvGiMetafiler::staticClass());
    EXPECT_NE(dynamic_cast<KvGiMetafilerImpl*>(made.get()), nullptr);
    EXPECT_EQ(made->metafile(), nullptr) << "a new metafiler has nothing attached";
    EXPECT_EQ(made->recordingOptions(), 0u);
    EXPECT_EQ(made->extentsSpace(), 0);
  }
  ASSERT_EQ(KvGiMetafiler::staticClass(), nullptr);
  try {
    KvGiMetafiler::createInstance();
    ADD_FAILURE() << "made without its class";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotInitializedYet);
  }
}

TEST_F(KvGiMetafilerTest, PendingTraitsWaitForAFullFlushOrAPrimitive) {
  KvGiSubEntityTraitsData traits;
  traits.lineWeight = 40;
  ASSERT_TRUE(m().setTraits(traits, nullptr));
  m().flush(false);
  EXPECT_TRUE(recordsOf(*metafile_).empty()) << "empty buffers: a partial flush writes nothing";
  m().flush(true);
  auto records = recordsOf(*metafile_);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(is<RecTraits>(records[0]));
  m().flush(true);
  EXPECT_EQ(recordsOf(*metafile_).size(), 1u) << "written once, then no longer pending";
}

TEST_F(KvGiMetafilerTest, ContinuingAMetafileAppendsAfterItsLastRecord) {
  m().circleProc(p_[0], 1.0, KvGeVector3d(0, 0, 1), nullptr);
  auto second = KvGiGeometryMetafile::createInstance();
  m().polylineProc(2, p_, nullptr, nullptr, -1);  // buffered: goes with the first metafile
  m().setMetafile(second.get());
  m().circleProc(p_[1], 2.0, KvGeVector3d(0, 0, 1), nullptr);
  m().polylineProc(3, p_, nullptr, nullptr, -1);
  m().continueMetafile(metafile_.get());
  m().polygonProc(3, p_, nullptr, nullptr);
  const auto first = recordsOf(*metafile_);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_TRUE(is<RecCircle>(first[0]));
  EXPECT_TRUE(is<RecPolyline>(first[1])) << "attaching another metafile flushed the buffer";
  EXPECT_TRUE(is<RecPolygon>(first[2]));
  const auto other = recordsOf(*second);
  ASSERT_EQ(other.size(), 2u);
  EXPECT_TRUE(is<RecCircle>(other[0]));
  EXPECT_TRUE(is<RecPolyline>(other[1])) << "continuing elsewhere flushed it too";
}

TEST_F(KvGiMetafilerTest, PlineRecordReplaysItsStoredEndSegment) {
  struct Capture : KvGiEmptyGeometry {
    uint32_t first = 99, end = 99;
    int32_t vertices = 0;
    void plineProc(const KvGiPolyline& p, const KvGeMatrix3d*, uint32_t f, uint32_t e) override {
      first = f;
      end = e;
      vertices = p.vertexCount();
    }
  } out;
  KvGiRPlPlineProc source;
  KvGiRPlPlineProc::Entry entry;
  source.entries = {entry, entry, entry};
  m().setRecordingOptions(KvGiMetafilerRecordingOptions::kRecordPlines);
  m().plineProc(source, nullptr, 1, 2);
  metafile_->play(out, &context_);
  EXPECT_EQ(out.first, 1u);
  EXPECT_EQ(out.end, 2u);
  EXPECT_EQ(out.vertices, 3);
}

TEST_F(KvGiMetafilerTest, PrimitiveWithoutAMetafileIsRefused) {
  m().setMetafile(nullptr);
  try {
    m().circleProc(p_[0], 1.0, KvGeVector3d(0, 0, 1), nullptr);
    FAIL() << "recorded into nothing";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNullObjectPointer);
  }
  KvGiSubEntityTraitsData traits;
  EXPECT_FALSE(m().setTraits(traits, nullptr)) << "nothing pending without a metafile";
}

// Live traits that have a fill plane.
class FillPlaneContext : public kvgi_pipeline_test::Context {
 public:
  struct PlaneTraits : kvgi_pipeline_test::Traits {
    bool getFillPlane(KvGeVector3d& n) const override {
      n = KvGeVector3d(0, 0, 1);
      return true;
    }
  };
  KvGiSubEntityTraits& traits() const override { return planeTraits; }
  mutable PlaneTraits planeTraits;
};

TEST_F(KvGiMetafilerTest, ChangeDetectionOfAFurtherAnnouncementLeavesTheFillPlaneToTheRecord) {
  FillPlaneContext context;
  KvGiSubEntityTraitsData traits;
  traits.drawFlags = 0x2;
  ASSERT_TRUE(m().setTraits(traits, nullptr));
  m().flush(true);  // a snapshot without a fill plane
  ASSERT_EQ(recordsOf(*metafile_).size(), 1u);
  m().setDrawContext(&context);
  // Pending traits and bit 0x2: the second announcement compares against the snapshot.
  ASSERT_TRUE(m().setTraits(traits, nullptr));
  ASSERT_TRUE(m().setTraits(traits, nullptr));
  m().flush(true);
  const auto records = recordsOf(*metafile_);
  ASSERT_EQ(records.size(), 2u) << "the comparison must not use up the fill plane's change";
  ASSERT_TRUE(is<RecTraitsSub>(records[1]));
  EXPECT_EQ(static_cast<const RecTraitsSub*>(records[1])->bit(), tb::kFillPlane);
  m().setDrawContext(&context_);
}

TEST_F(KvGiMetafilerTest, AttachingResetsTheRecordersAndContinuingKeepsThem) {
  KvGiSubEntityTraitsData traits;
  ASSERT_TRUE(m().setTraits(traits, nullptr));
  m().flush(true);
  ASSERT_TRUE(m().subEntityRecorder().hasSnapshot);
  m().byBlockRecorder().enabled = true;
  auto other = KvGiGeometryMetafile::createInstance();
  m().continueMetafile(other.get());
  EXPECT_TRUE(m().subEntityRecorder().hasSnapshot);
  EXPECT_TRUE(m().byBlockRecorder().enabled);
  m().setMetafile(other.get());
  EXPECT_FALSE(m().subEntityRecorder().hasSnapshot);
  EXPECT_FALSE(m().byBlockRecorder().enabled);
  // So the first traits in a fresh metafile are a full snapshot again.
  ASSERT_TRUE(m().setTraits(traits, nullptr));
  m().flush(true);
  const auto records = recordsOf(*other);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(is<RecTraits>(records[0]));
  // Detaching answers announcements with false and keeps nothing pending.
  m().setMetafile(nullptr);
  EXPECT_FALSE(m().setTraits(traits, nullptr));
}

TEST_F(KvGiMetafilerTest, ContextFlag0x800RecordsPlinesAndNurbsAsTheyCame) {
  KvGiRPlPlineProc pline;
  KvGiRPlPlineProc::Entry entry;
  entry.end = KvGePoint2d(1, 0);
  pline.entries = {entry, entry};
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  const KvGeNurbCurve3d curve(3, 8, knots, 4, p_, nullptr);
  context_.flags = 0x800;
  m().plineProc(pline, nullptr, 0, 0);
  m().nurbsProc(curve);
  const auto records = recordsOf(*metafile_);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(is<RecPline>(records[0]));
  EXPECT_TRUE(is<RecNurbs>(records[1]));
}

TEST_F(KvGiMetafilerTest, PolylinesWithoutPointsRecordAndFlushNothing) {
  m().shellProc(3, p_, 4, std::vector<int32_t>{3, 0, 1, 2}.data(), nullptr, nullptr, nullptr);
  m().polylineProc(0, p_, nullptr, nullptr, -1);
  m().polylineProc(2, nullptr, nullptr, nullptr, -1);
  EXPECT_TRUE(recordsOf(*metafile_).empty()) << "the buffered shell is still open";
}

// A vectorizer's part in the data-override prologue: asked to flush its traits, it announces
// them, by-block ones included, to the metafiler.
class AnnouncingContext : public kvgi_pipeline_test::Context {
 public:
  void flushTraits() override {
    ++flushes;
    if (metafiler) metafiler->onTraitsChangedByBlock(byBlock);
  }
  KvGiMetafilerImpl* metafiler = nullptr;
  KvGiSubEntityTraitsData byBlock;
};

TEST_F(KvGiMetafilerTest, AttributeArraysRecordTheTraitsTheyOverrideAgainAfterwards) {
  AnnouncingContext context;
  context.metafiler = metafiler_.get();
  context.byBlock.lineWeight = 25;
  m().setDrawContext(&context);
  KvGiSubEntityTraitsData traits;
  ASSERT_TRUE(m().setTraits(traits, nullptr));
  m().flush(true);
  const int16_t colors[1] = {3};
  KvGiFaceData faces;
  faces.colors = colors;
  const int32_t list[4] = {3, 0, 1, 2};
  m().shellProc(3, p_, 4, list, nullptr, &faces, nullptr);
  EXPECT_EQ(context.flushes, 1) << "the vectorizer is asked for its traits";
  EXPECT_FALSE(m().byBlockRecorder().enabled) << "by-block recording is on only meanwhile";
  EXPECT_EQ(m().subEntityRecorder().pendingMask, tb::kTrueColor);
  auto records = recordsOf(*metafile_);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_TRUE(is<RecByLayerTraits>(records[1])) << "the announced by-block traits";
  EXPECT_TRUE(is<RecShell>(records[2]));
  // The colour the face colours overrode is written again although it did not change.
  ASSERT_TRUE(m().setTraits(traits, nullptr));
  m().circleProc(p_[0], 1.0, KvGeVector3d(0, 0, 1), nullptr);
  records = recordsOf(*metafile_);
  ASSERT_EQ(records.size(), 5u);
  ASSERT_TRUE(is<RecTraitsSub>(records[3]));
  EXPECT_EQ(static_cast<const RecTraitsSub*>(records[3])->bit(), tb::kTrueColor);
  m().setDrawContext(&context_);
}

// --- the traits recorder ---------------------------------------------------------------------

class KvGiTraitsRecorderTest : public KvGiMetafilerTest {
 protected:
  std::vector<const KvGiGeometryMetafile::Record*> recordOnce(
      const KvGiSubEntityTraitsData& data) {
    const size_t before = recordsOf(*metafile_).size();
    recorder().record(m(), data, &context_.traits(), 0);
    auto all = recordsOf(*metafile_);
    return {all.begin() + long(before), all.end()};
  }
  KvGiTraitsRecorder& recorder() { return m().subEntityRecorder(); }
};

// Changes n traits of the record (none of them the fill plane).
void changeTraits(KvGiSubEntityTraitsData& d, int n) {
  const std::function<void()> changes[] = {
      [&] { d.trueColor = KvCmEntityColor(0xC3000001); },
      [&] { d.fillType = 1; },
      [&] { d.lineWeight = 50; },
      [&] { d.plotStyleId = id(0x30); },
      [&] { d.material = id(0x40); },
      [&] { d.visualStyle = id(0x50); },
      [&] { d.transparency = KvCmTransparency(0x02000011); },
      [&] { d.drawFlags = 0x20; },
      [&] { d.lockFlags = 3; },
      [&] { d.shadowFlags = 1; },
      [&] { d.secondaryTrueColor = KvCmEntityColor(0xC3000002); },
  };
  for (int i = 0; i < n; ++i) changes[i]();
}

TEST_F(KvGiTraitsRecorderTest, FirstRecordingIsAFullSnapshot) {
  KvGiSubEntityTraitsData d;
  const auto first = recordOnce(d);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(is<RecTraits>(first[0]));
  EXPECT_TRUE(recordOnce(d).empty()) << "nothing changed";
  d.thickness = 4.0;
  EXPECT_TRUE(recordOnce(d).empty()) << "thickness is never recorded";
}

TEST_F(KvGiTraitsRecorderTest, NineChangesGiveNineRecordsTenGiveOneSnapshot) {
  struct Case {
    int changed;
    size_t records;
  };
  for (const Case c : {Case{1, 1}, Case{2, 2}, Case{9, 9}, Case{10, 1}, Case{11, 1}}) {
    SCOPED_TRACE(c.changed);
    auto metafile = KvGiGeometryMetafile::createInstance();
    m().setMetafile(metafile.get());
    metafile_ = metafile;
    KvGiSubEntityTraitsData d;
    recordOnce(d);
    changeTraits(d, c.changed);
    const auto records = recordOnce(d);
    ASSERT_EQ(records.size(), c.records);
    if (c.changed >= 10) {
      EXPECT_TRUE(is<RecTraits>(records[0]));
      continue;
    }
    for (size_t i = 0; i < records.size(); ++i) {
      const auto* r = dynamic_cast<const RecTraitsSub*>(records[i]);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->flushing(), i + 1 == records.size()) << i;
    }
    // Replayed into the context's traits, the snapshot's values arrive.
    metafile->play(kvgiEmptyGeometry(), &context_);
    EXPECT_EQ(context_.traits_.data.lineWeight, d.lineWeight);
    EXPECT_EQ(context_.traits_.data.trueColor, d.trueColor);
  }
}

TEST_F(KvGiTraitsRecorderTest, LayerRecordCarriesTheColourAndFillPlaneComesFirst) {
  KvGiSubEntityTraitsData d;
  recordOnce(d);
  d.layer = id(0x77);
  d.trueColor = KvCmEntityColor(0xC3000004);
  auto records = recordOnce(d);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(static_cast<const RecTraitsSub*>(records[0])->bit(), tb::kLayer);
  // A fill plane and a colour: the plane first, the colour flushes.
  const KvGeVector3d plane(0, 0, 1);
  context_.traits_.assignFillPlane(&plane);
  struct PlaneTraits : kvgi_pipeline_test::Traits {
    bool getFillPlane(KvGeVector3d& n) const override {
      n = KvGeVector3d(0, 0, 1);
      return true;
    }
  } planeTraits;
  d.trueColor = KvCmEntityColor(0xC3000005);
  recorder().record(m(), d, &planeTraits, 0);
  records = recordsOf(*metafile_);
  ASSERT_EQ(records.size(), 4u);
  const auto* planeRecord = static_cast<const RecTraitsSub*>(records[2]);
  const auto* colorRecord = static_cast<const RecTraitsSub*>(records[3]);
  EXPECT_EQ(planeRecord->bit(), tb::kFillPlane);
  EXPECT_FALSE(planeRecord->flushing());
  EXPECT_EQ(colorRecord->bit(), tb::kTrueColor);
  EXPECT_TRUE(colorRecord->flushing());
}

TEST_F(KvGiTraitsRecorderTest, PendingMaskRewritesAnUnchangedTrait) {
  KvGiSubEntityTraitsData d;
  recordOnce(d);
  recorder().pendingMask = tb::kTrueColor;
  const auto records = recordOnce(d);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(static_cast<const RecTraitsSub*>(records[0])->flushing());
  EXPECT_EQ(recorder().pendingMask, 0u);
  recorder().enabled = false;
  d.lineWeight = 9;
  EXPECT_TRUE(recordOnce(d).empty());
}

TEST_F(KvGiTraitsRecorderTest, ByBlockRecordsOutliveTheirMetafiler) {
  KvGiSubEntityTraitsData byBlock;
  byBlock.lineWeight = 70;
  auto metafile = KvGiGeometryMetafile::createInstance();
  {
    auto metafiler = KvRxObjectImpl<KvGiMetafilerImpl>::createObject();
    metafiler->setMetafile(metafile.get());
    metafiler->byBlockRecorder().enabled = true;
    metafiler->byBlockRecorder().record(*metafiler, byBlock, nullptr, 0);
    byBlock.lineWeight = 80;
    metafiler->byBlockRecorder().record(*metafiler, byBlock, nullptr, 0);
  }
  const auto records = recordsOf(*metafile);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(is<RecByLayerTraits>(records[0]));
  // The recorder is gone with its metafiler but for the records' references.
  metafile->play(kvgiEmptyGeometry(), nullptr);
}

TEST_F(KvGiTraitsRecorderTest, DataOverridesAreMarked) {
  const int16_t colors[1] = {1};
  const KvGiObjectId layers[1] = {id(1)};
  KvGiEdgeData edges;
  edges.setColors(colors);
  edges.setLinetypes(layers);
  KvGiFaceData faces;
  faces.layers = layers;
  faces.transparencies = nullptr;
  faces.materials = layers;
  EXPECT_EQ(recorder().markDataOverrides(&edges, &faces, nullptr),
            tb::kTrueColor | tb::kLineType | tb::kLayer | tb::kMaterial);
  EXPECT_EQ(recorder().markDataOverrides(nullptr, nullptr, nullptr), 0u);
}

TEST_F(KvGiTraitsRecorderTest, EachTraitChangeRaisesItsOwnBit) {
  static const KvGiMapper planar = [] {
    KvGiMapper m;
    m.projection = 2;
    return m;
  }();
  static const KvGiMapper shifted = [] {
    KvGiMapper m;
    m.transform.entry[0][3] = 5.0;
    return m;
  }();
  static const KvGiDgLinetypeModifiers wide = [] {
    KvGiDgLinetypeModifiers m;
    m.startWidth = 2.0;
    return m;
  }();
  static KvSmartPtr<KvGiHatchPattern> fill = KvRxObjectImpl<KvGiHatchPattern>::createObject();
  struct Case {
    const char* name;
    std::function<void(KvGiSubEntityTraitsData&)> change;
    uint32_t bits;
  };
  const Case cases[] = {
      {"colour", [](auto& d) { d.trueColor = KvCmEntityColor(0xC3000002); }, tb::kTrueColor},
      {"layer and colour", [](auto& d) {
         d.layer = id(8);
         d.trueColor = KvCmEntityColor(0xC3000002);
       }, tb::kLayer},
      {"linetype scale", [](auto& d) { d.lineTypeScale = 2.0; }, tb::kLineType},
      {"plot style name type", [](auto& d) { d.plotStyleNameType = 1; }, tb::kPlotStyle},
      {"mapper given", [](auto& d) { d.mapper = &planar; }, tb::kMapper},
      {"lock flags", [](auto& d) { d.lockFlags = 1; }, tb::kLockFlags},
      {"selection geometry", [](auto& d) { d.selectionWord = 0x100; }, tb::kSelectionGeom},
      {"sectionable", [](auto& d) { d.selectionWord = 0x200; }, tb::kSectionable},
      {"selection flags", [](auto& d) { d.selectionWord = 0x3; }, tb::kSelectionFlags},
      {"layer state", [](auto& d) { d.layerStateFlags = 0x1; }, 0},
      {"modifiers given", [](auto& d) { d.lineStyleModifiers = &wide; }, tb::kLineStyleModifiers},
      {"fill", [](auto& d) { d.fill = fill.get(); }, tb::kFill},
      {"auxiliary data", [](auto& d) { d.auxiliaryData = fill; }, tb::kAuxData},
  };
  for (const Case& c : cases) {
    KvGiSubEntityTraitsData d;
    recorder().hasSnapshot = false;
    recordOnce(d);
    c.change(d);
    EXPECT_EQ(recorder().changedTraits(d, nullptr, false), c.bits) << c.name;
  }
  // Both mappers present: any setting or the transform makes a difference.
  KvGiSubEntityTraitsData d;
  d.mapper = &planar;
  recorder().hasSnapshot = false;
  recordOnce(d);
  d.mapper = &shifted;
  EXPECT_EQ(recorder().changedTraits(d, nullptr, false), tb::kMapper);
  KvGiMapper same = planar;
  d.mapper = &same;
  EXPECT_EQ(recorder().changedTraits(d, nullptr, false), 0u) << "an equal copy is no change";
}

TEST_F(KvGiTraitsRecorderTest, LiveLinetypeScaleIsComparedAndRecordedUnderFlag0x800) {
  KvGiSubEntityTraitsData d;
  context_.traits_.data.lineTypeScale = 3.0;
  recorder().record(m(), d, &context_.traits(), 0x800);
  auto records = recordsOf(*metafile_);
  ASSERT_EQ(records.size(), 1u);
  ASSERT_TRUE(is<RecTraits>(records[0]));
  EXPECT_EQ(static_cast<const RecTraits*>(records[0])->data().lineTypeScale, 3.0)
      << "the snapshot record takes the live scale";
  // Without the flag the data's own scale counts, and it did not change.
  EXPECT_FALSE(recorder().record(m(), d, &context_.traits(), 0));
  // With the flag the live scale is compared against the snapshot's and recorded.
  context_.traits_.data.lineTypeScale = 4.0;
  ASSERT_TRUE(recorder().record(m(), d, &context_.traits(), 0x800));
  records = recordsOf(*metafile_);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(static_cast<const RecTraitsSub*>(records[1])->bit(), tb::kLineType);
  context_.traits_.data.lineTypeScale = 1.0;
  records[1]->play(kvgiEmptyGeometry(), &context_);
  EXPECT_EQ(context_.traits_.data.lineTypeScale, 4.0);
}

TEST_F(KvGiTraitsRecorderTest, FirstRecordingWithAFillPlaneWritesThePlaneBeforeTheSnapshot) {
  struct PlaneTraits : kvgi_pipeline_test::Traits {
    bool getFillPlane(KvGeVector3d& n) const override {
      n = KvGeVector3d(0, 1, 0);
      return true;
    }
  } planeTraits;
  KvGiSubEntityTraitsData d;
  ASSERT_TRUE(recorder().record(m(), d, &planeTraits, 0));
  const auto records = recordsOf(*metafile_);
  ASSERT_EQ(records.size(), 2u);
  ASSERT_TRUE(is<RecTraitsSub>(records[0]));
  EXPECT_EQ(static_cast<const RecTraitsSub*>(records[0])->bit(), tb::kFillPlane);
  EXPECT_TRUE(is<RecTraits>(records[1]));
  EXPECT_FALSE(recorder().record(m(), d, &planeTraits, 0)) << "the same plane is no change";
}

TEST_F(KvGiTraitsRecorderTest, DifferenceRecordsFollowTheRecorderOrder) {
  KvGiSubEntityTraitsData d;
  recordOnce(d);
  d.selectionWord = 0x100;  // 0x800
  d.lockFlags = 2;          // 0x80000, written before the selection bits
  d.lineWeight = 13;        // 0x10
  d.trueColor = KvCmEntityColor(0xC3000003);  // 0x1
  d.auxiliaryData = KvRxObjectImpl<KvGiFill>::createObject();  // 0x100000, last
  const auto records = recordOnce(d);
  std::vector<uint32_t> bits;
  for (const auto* r : records) bits.push_back(static_cast<const RecTraitsSub*>(r)->bit());
  EXPECT_EQ(bits, (std::vector<uint32_t>{tb::kTrueColor, tb::kLineWeight, tb::kLockFlags,
                                         tb::kSelectionGeom, tb::kAuxData}));
}

// Hatch placement keeps a shell out of a merged run: it is recorded alone and plays the placement
// as the direct draw gave it.
TEST_F(KvGiMetafilerTest, AShellWithHatchPlacementIsRecordedAloneAndKeepsIt) {
  const int32_t faces[5] = {4, 0, 1, 2, 3};
  const KvGeVector3d normal(0, 0, 1);
  const KvGePoint2d origin(0.5, 1.5);
  const KvGeVector2d direction(0, 1);
  KvGiFaceData placed;
  placed.normals = &normal;
  placed.fillOrigins = &origin;
  placed.fillDirections = &direction;
  KvGiFaceData normalsOnly;
  normalsOnly.normals = &normal;
  m().shellProc(4, p_, 5, faces, nullptr, &normalsOnly, nullptr);
  m().shellProc(4, p_, 5, faces, nullptr, &placed, nullptr);
  m().shellProc(4, p_, 5, faces, nullptr, &normalsOnly, nullptr);
  m().flush(false);
  const auto records = recordsOf(*metafile_);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_TRUE(is<RecShellArray>(records[0]));
  EXPECT_TRUE(is<RecShell>(records[1]));
  EXPECT_TRUE(is<RecShellArray>(records[2]));
  std::vector<std::string> played, direct;
  LogGeometry out(played), want(direct);
  metafile_->play(out, &context_);
  want.shellProc(4, p_, 5, faces, nullptr, &normalsOnly, nullptr);
  want.shellProc(4, p_, 5, faces, nullptr, &placed, nullptr);
  want.shellProc(4, p_, 5, faces, nullptr, &normalsOnly, nullptr);
  EXPECT_EQ(played, direct);
}

TEST_F(KvGiMetafilerTest, TextRecordsKeepTheGivenLengthOrTheWholeString) {
  struct Case {
    const char16_t* characters;
    int32_t length;
    const char16_t* kept;
  };
  const Case cases[] = {
      {u"abc", -1, u"abc"},
      {u"abcdef", 2, u"ab"},
      {u"abcdef", 6, u"abcdef"},
  };
  const KvGeVector3d u(1, 0, 0), v(0, 1, 0);
  for (const Case& c : cases) {
    const RecText record(p_[1], u, v, c.characters, c.length, true, nullptr, nullptr);
    std::vector<std::string> played, direct;
    LogGeometry out(played), want(direct);
    record.play(out, &context_);
    const std::u16string kept(c.kept);
    want.textProc(p_[1], u, v, kept.c_str(), int32_t(kept.size()), true, nullptr, nullptr);
    EXPECT_EQ(played, direct) << c.length;
  }
}

TEST_F(KvGiMetafilerTest, ShellArrayEntriesPlayByTheirCurveTypeBytes) {
  // A glyph outline with its point-type bytes, then a plain shell: each gets only face normals.
  const std::vector<RecShellArray::Entry> entries = {{3, 4, 1, 3}, {4, 5, 0, 0}};
  const std::vector<KvGePoint3d> vertices = {p_[0], p_[1], p_[2], p_[0], p_[1], p_[2], p_[3]};
  const std::vector<KvGeVector3d> normals = {{0, 0, 1}};
  const std::vector<int32_t> faceLists = {3, 0, 1, 2, 4, 0, 1, 2, 3};
  const std::vector<uint8_t> bytes = {6, 2, 3};
  const RecShellArray record(entries, vertices, normals, faceLists, bytes, 0, &context_);
  std::vector<std::string> played, direct;
  LogGeometry out(played), want(direct);
  record.play(out, &context_);
  KvGiFaceData withNormals;
  withNormals.normals = normals.data();
  const KvGiFaceData none;
  want.ttfPolyDrawProc(3, vertices.data(), 4, faceLists.data(), bytes.data(), &withNormals);
  want.shellProc(4, vertices.data() + 3, 5, faceLists.data() + 4, nullptr, &none, nullptr);
  EXPECT_EQ(played, direct);
}

}  // namespace kvgimetafilertest
