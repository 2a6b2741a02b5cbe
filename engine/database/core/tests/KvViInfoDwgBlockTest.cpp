// The view block shared by viewports and VIEW and VPORT records in DWG: what each file version
// holds, the order of its object references, the sun announced to the filer where the version
// cannot hold it, and the four view-mode bits read back without touching the others.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbDwgVersion.h"
#include "KvDbObjectId.h"
#include "KvFlatFiler.h"
#include "KvFlatMemStream.h"
#include "KvViInfo.h"

namespace kvviinfodwgblocktest {

namespace {

// The fixed-width filer, with its references recorded by kind instead of refused.
class ReferenceRecordingFiler : public KvFlatFiler {
 public:
  void writeHardOwnerRef(const KvDbObjectId&) override { calls.push_back("hard owner"); }
  void writeSoftPointerRef(const KvDbObjectId&) override { calls.push_back("soft pointer"); }
  void writeHardPointerRef(const KvDbObjectId&) override { calls.push_back("hard pointer"); }
  void readHardOwnerRef(KvDbObjectId&) override { calls.push_back("hard owner"); }
  void readSoftPointerRef(KvDbObjectId&) override { calls.push_back("soft pointer"); }
  void readHardPointerRef(KvDbObjectId&) override { calls.push_back("hard pointer"); }
  void addReference(const KvDbObjectId&, KvDb::ReferenceKind kind) override {
    calls.push_back("announced " + std::to_string(int(kind)));
  }
  std::vector<std::string> calls;
};

struct BlockBuffer {
  explicit BlockBuffer(KvDb::DwgVersion version) : bytes(512, 0xCD) {
    stream = KvFlatMemStream::createNew(bytes.data(), bytes.size(), 0);
    filer.attachStream(stream.get(), version);
  }
  std::vector<uint8_t> bytes;
  KvSmartPtr<KvFlatMemStream> stream;
  KvStaticRxObject<ReferenceRecordingFiler> filer;
};

KvViInfo filledBlock() {
  KvViInfo v;
  v.viewCenter = KvGePoint2d(1.5, -2.5);
  v.target = KvGePoint3d(3, 4, 5);
  v.viewDirection = KvGeVector3d(0, -1, 1);
  v.twistAngle = 0.25;
  v.lensLength = 35;
  v.frontClipDistance = 7;
  v.backClipDistance = -8;
  v.viewModeFlags = KvViewMode::kPerspective | KvViewMode::kBackClip;
  v.renderMode = 5;
  v.defaultLightingOn = false;
  v.defaultLightingType = 2;
  v.brightness = 0.5;
  v.contrast = 0.75;
  return v;
}

}  // namespace

TEST(ViewBlockDwg, ANewBlockWritesFrontClipAtEyeOnlyThenRenderModeAndLighting) {
  const KvViInfo fresh;
  BlockBuffer out(KvDb::kDwgAC1021);
  fresh.writeDwg(out.filer);
  // Centre (2 raw doubles), target and direction (3 each), four distances: 96 bytes, then the
  // four view-mode bits and the render mode.
  const std::vector<uint8_t> flags(out.bytes.begin() + 96, out.bytes.begin() + 101);
  EXPECT_EQ(flags, (std::vector<uint8_t>{0, 0, 0, 1, 0}));
  // Background, visual style, lighting on (1) of type 1, brightness and contrast, colour, sun.
  EXPECT_EQ(out.bytes[101], 1);
  EXPECT_EQ(out.bytes[102], 1);
  EXPECT_EQ(out.filer.calls,
            (std::vector<std::string>{"soft pointer", "hard pointer", "hard owner"}));
}

TEST(ViewBlockDwg, EachVersionHoldsItsOwnPartAndAnnouncesTheSunWhereItCannot) {
  const struct {
    const char* name;
    KvDb::DwgVersion version;
    std::vector<std::string> written, read;
    bool renderMode, lighting;
  } kCases[] = {
      {"R2007",
       KvDb::kDwgAC1021,
       {"soft pointer", "hard pointer", "hard owner"},
       // Read back, the background goes through the hard and the style through the soft read.
       {"hard pointer", "soft pointer", "hard owner"},
       true,
       true},
      {"R2004", KvDb::kDwgAC1018, {"announced 3"}, {}, true, false},
      {"R2000", KvDb::kDwgAC1015, {"announced 3"}, {}, true, false},
      {"R14", KvDb::kDwgAC1014, {"announced 3"}, {}, false, false},
      {"R12", KvDb::kDwgAC1009, {}, {}, false, false},
  };
  const KvViInfo written = filledBlock();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    BlockBuffer buffer(c.version);
    written.writeDwg(buffer.filer);
    EXPECT_EQ(buffer.filer.calls, c.written);
    const int64_t length = buffer.filer.tell();

    // The reader starts from a block whose later fields differ from what was written, and whose
    // UCS-follow bit is set: that bit is no part of the DWG block.
    KvViInfo read;
    read.viewModeFlags = KvViewMode::kUcsFollow | KvViewMode::kFrontClip;
    read.renderMode = 3;
    read.defaultLightingOn = true;
    read.defaultLightingType = 1;
    read.brightness = 9;
    read.contrast = 9;
    BlockBuffer in(c.version);
    in.bytes = buffer.bytes;
    in.filer.calls.clear();
    read.readDwg(in.filer);
    EXPECT_EQ(in.filer.tell(), length);
    EXPECT_EQ(in.filer.calls, c.read);
    EXPECT_EQ(read.viewCenter, written.viewCenter);
    EXPECT_EQ(read.target, written.target);
    EXPECT_TRUE(read.viewDirection.x == 0 && read.viewDirection.y == -1 &&
                read.viewDirection.z == 1);
    EXPECT_EQ(read.twistAngle, 0.25);
    EXPECT_EQ(read.lensLength, 35.0);
    EXPECT_EQ(read.frontClipDistance, 7.0);
    EXPECT_EQ(read.backClipDistance, -8.0);
    EXPECT_EQ(read.viewModeFlags,
              KvViewMode::kPerspective | KvViewMode::kBackClip | KvViewMode::kUcsFollow);
    // An older file has no render mode: 0, whatever the block held.
    EXPECT_EQ(read.renderMode, c.renderMode ? 5 : 0);
    EXPECT_EQ(read.defaultLightingOn, !c.lighting);
    EXPECT_EQ(read.defaultLightingType, c.lighting ? 2 : 1);
    EXPECT_EQ(read.brightness, c.lighting ? 0.5 : 9.0);
    EXPECT_EQ(read.contrast, c.lighting ? 0.75 : 9.0);
  }
}

}  // namespace kvviinfodwgblocktest
