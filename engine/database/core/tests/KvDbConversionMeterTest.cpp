#include <string>

#include "KvDbConversionScope.h"
#include "KvDbHostAppProgressMeter.h"
#include "KvDbLoadedCore.h"

namespace kvdbconversionmetertest {

namespace {

using ConversionMeter = KvDbLoadedCore;

class RecordingMeter : public KvDbHostAppProgressMeter {
 public:
  RecordingMeter(Log& log, bool& destroyed) : log_(log), destroyed_(destroyed) {}
  ~RecordingMeter() override { destroyed_ = true; }
  void start(const KvString& text) override {
    log_.push_back("start '" + std::string(text.toAnsi()) + "'");
  }
  void stop() override { log_.push_back("stop"); }
  void meterProgress() override { log_.push_back("step"); }
  void setLimit(int32_t max) override { log_.push_back("limit " + std::to_string(max)); }

 private:
  Log& log_;
  bool& destroyed_;
};

}  // namespace

TEST_F(ConversionMeter, StepsReachTheInstalledMeterAndDoNothingWithoutOne) {
  KvDbDatabaseImpl* impl = database->databaseImpl();
  EXPECT_EQ(kvdbConversionMeter(database.get()), nullptr);
  kvdbStartConversionMeter(database.get());
  impl->stepConversionMeter();
  kvdbStopConversionMeter(database.get());

  bool destroyed = false;
  kvdbInstallConversionMeter(database.get(), std::make_unique<RecordingMeter>(log, destroyed));
  ASSERT_NE(kvdbConversionMeter(database.get()), nullptr);
  kvdbStartConversionMeter(database.get());
  impl->stepConversionMeter();
  impl->stepConversionMeter();
  kvdbStopConversionMeter(database.get());
  EXPECT_EQ(log, (Log{"start ''", "step", "step", "stop"}));

  // The meter goes with the database.
  EXPECT_FALSE(destroyed);
  database = nullptr;
  EXPECT_TRUE(destroyed);
}

TEST_F(ConversionMeter, ConvertingLastsWhileAnyConversionScopeLives) {
  EXPECT_FALSE(database->isConverting());
  {
    const KvDbConversionScope outer(database.get());
    EXPECT_TRUE(database->isConverting());
    {
      const KvDbConversionScope inner(database.get());
      EXPECT_TRUE(database->isConverting());
    }
    EXPECT_TRUE(database->isConverting());
    const KvDbConversionScope none(nullptr);
  }
  EXPECT_FALSE(database->isConverting());
}

}  // namespace kvdbconversionmetertest
