#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvGiGeometryRecorderPlayer.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiRecordingLog.h"

namespace kvgigeometryrecorderplayertest {

using kvgi_recording_test::LogGeometry;

class KvGiGeometryRecorderPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    KvRxClass* c = KvGiGeometryRecorderPlayer::staticClass();
    ASSERT_NE(c, nullptr) << "registered by the graphics interface module";
    player_ = KvGiGeometryRecorderPlayer::cast(c->newInstance().get());
    ASSERT_FALSE(player_.isNull());
  }

  void drawA() {
    const KvGePoint3d p[3] = {{0, 0, 0}, {1, 0, 0}, {5, 5, 5}};
    player_->geometry().polylineProc(3, p, nullptr, nullptr, -1);
    player_->geometry().circleProc(p[2], 2.0, KvGeVector3d(0, 0, 1), nullptr);
  }
  void drawB() { player_->geometry().rayProc(KvGePoint3d(), KvGePoint3d(0, 1, 0)); }

  std::vector<std::string> play() {
    std::vector<std::string> log;
    LogGeometry out(log);
    player_->play(out);
    return log;
  }

  kvgi_pipeline_test::Runtime runtime_;
  KvSmartPtr<KvGiGeometryRecorderPlayer> player_;
};

TEST_F(KvGiGeometryRecorderPlayerTest, NewPlayerPlaysNothing) { EXPECT_TRUE(play().empty()); }

TEST_F(KvGiGeometryRecorderPlayerTest, PlaysTheSameEveryTimeAndAppendsAfterAPlay) {
  drawA();
  const std::vector<std::string> a = play();
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].rfind("polyline 3", 0), 0u);
  EXPECT_EQ(a[1].rfind("circle", 0), 0u);
  EXPECT_EQ(play(), a);
  drawB();
  std::vector<std::string> ab = a;
  ab.push_back("ray 0 0 0 0 1 0");
  EXPECT_EQ(play(), ab);
}

TEST_F(KvGiGeometryRecorderPlayerTest, RewindStartsANewRecordingEvenWhenShorter) {
  drawA();
  drawA();
  player_->rewind();
  drawB();
  EXPECT_EQ(play(), (std::vector<std::string>{"ray 0 0 0 0 1 0"}));
}

}  // namespace kvgigeometryrecorderplayertest
