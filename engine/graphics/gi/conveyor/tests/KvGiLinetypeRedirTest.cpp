#include "KvGiLinetypeRedirImpl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvGiConveyorClasses.h"
#include "KvGiDgLinetypeModifiers.h"
#include "KvGiLinetype.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiVariant.h"
#include "KvTestSupport.h"

namespace kvgilinetyperedirtest {
namespace {

using kvgi_pipeline_test::Sink;

// What the test linetypers were told, in order, each entry tagged with the linetyper's name.
std::vector<std::string> g_log;
// The answer and behaviour of the next setLinetype, per linetyper.
struct Script {
  uint32_t answer = 0;
  bool applies = true;  // then primitives pass through its processing geometry
  bool repoints = true;  // whether it re-points its sources when given a linetype
};
Script g_standardScript;
Script g_symbolScript;

// A linetyper that keeps its settings and, while it applies a linetype, takes the primitives
// into a sink of its own, re-pointing its sources as a real linetyper does.
class TestLinetyper : public KvGiConveyorNodeImpl<KvGiDgLinetyper> {
 public:
  explicit TestLinetyper(const char* name, const Script& script) : name_(name), script_(script) {}

  void setDrawContext(KvGiConveyorContext* context) override {
    note("context");
    KvGiConveyorNodeImpl::setDrawContext(context);
  }
  void setDeviation(const KvGiDeviation* deviation) override {
    note("deviation");
    deviation_ = deviation;
  }
  void setDeviationValues(const KvArray<double>& values) override {
    note("deviation values");
    values_ = values;
  }
  uint32_t setLinetype(KvGiObjectId linetype, double scale, double, double) override {
    note("linetype " + std::to_string(scale));
    linetypeId = linetype;
    applying_ = script_.applies;
    if (script_.repoints) updateSources();
    return script_.answer;
  }
  const KvGiLinetype* linetypeData() const override { return &pattern_; }
  void enable() override {
    note("enable");
    enabled_ = true;
  }
  bool isEnabled() const override { return enabled_; }
  void disable() override {
    note("disable");
    enabled_ = false;
    applying_ = false;
    updateSources();
  }
  void assignFirstOption(uint8_t o) override { first_ = o; }
  uint8_t firstOption() const override { return first_; }
  void assignSecondOption(uint8_t o) override { second_ = o; }
  uint8_t secondOption() const override { return second_; }
  KvGiConveyorGeometry* activeGeometry() override { return applying_ ? &processing : nullptr; }
  void enableCache() override {
    note("cache on");
    cache_ = true;
  }
  void disableCache() override {
    note("cache off");
    cache_ = false;
  }
  bool isCacheEnabled() const override { return cache_; }
  void clearCache() override { note("cache clear"); }
  void setLinetypeModifiers(const KvGiDgLinetypeModifiers& m) override {
    note("modifiers " + std::to_string(m.flags));
  }
  KvGiDgLinetypeTraits* dgLinetypeTraits() override { return nullptr; }

  size_t sourceCount() const { return sources_.size(); }
  const KvGiDeviation* deviation() const { return deviation_; }
  const KvArray<double>& deviationValues() const { return values_; }

  Sink processing;
  KvGiObjectId linetypeId = nullptr;

 protected:
  KvGiConveyorGeometry& target() override {
    return applying_ ? static_cast<KvGiConveyorGeometry&>(processing) : *destination_;
  }

 private:
  void note(const std::string& what) { g_log.push_back(std::string(name_) + " " + what); }

  const char* name_;
  const Script& script_;
  KvGiLinetype pattern_;
  const KvGiDeviation* deviation_ = nullptr;
  KvArray<double> values_;
  bool enabled_ = true;
  bool applying_ = false;
  bool cache_ = false;
  uint8_t first_ = 0;
  uint8_t second_ = 0;
};

KvRxObjectPtr makeStandard() {
  return KvRxObjectImpl<TestLinetyper>::createObject("standard", g_standardScript);
}
KvRxObjectPtr makeSymbol() {
  return KvRxObjectImpl<TestLinetyper>::createObject("symbol", g_symbolScript);
}
KvRxObjectPtr makeVariant() { return KvGiVariant::createInstance(); }

class LinetypeRedirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    KvGiLinetyper::staticClass()->assignConstructor(&makeStandard);
    KvGiDgLinetyper::staticClass()->assignConstructor(&makeSymbol);
    g_log.clear();
    g_standardScript = Script();
    g_symbolScript = Script();
  }
  void TearDown() override {
    KvGiLinetyper::staticClass()->assignConstructor(nullptr);
    KvGiDgLinetyper::staticClass()->assignConstructor(nullptr);
  }

  KvSmartPtr<KvGiLinetypeRedir> make() {
    return KvGiLinetypeRedir::cast(KvGiLinetypeRedir::staticClass()->newInstance().get());
  }
  static KvGiLinetypeRedirImpl& impl(KvGiLinetypeRedir& r) {
    return static_cast<KvGiLinetypeRedirImpl&>(r);
  }
  static TestLinetyper& standardOf(KvGiLinetypeRedir& r) {
    return static_cast<TestLinetyper&>(impl(r).standardLinetyper());
  }
  static TestLinetyper* symbolOf(KvGiLinetypeRedir& r) {
    return static_cast<TestLinetyper*>(impl(r).symbolLinetyper());
  }

  // One polyline through the entry: the sink that got it.
  static void drawThrough(KvGiConveyorEntryPoint& entry) {
    const KvGePoint3d points[2] = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)};
    entry.destination().polylineProc(2, points, nullptr, nullptr, 0);
  }

  kvgi_pipeline_test::Runtime runtime_;
  // Never opened: the test linetypers only keep it.
  int linetypeRecord_ = 0;
  const KvGiObjectId linetype_ = reinterpret_cast<KvGiObjectId>(&linetypeRecord_);
};

// Primitives go through the standard linetyper while it applies a linetype and straight to the
// destination while it applies none; the symbol linetyper is never made.
TEST_F(LinetypeRedirTest, StandardLinetypesNeverMakeTheSymbolLinetyper) {
  const KvSmartPtr<KvGiLinetypeRedir> redir = make();
  ASSERT_TRUE(redir);
  Sink destination;
  KvGiConveyorEntryPoint entry;
  redir->outputSide().attachDestination(destination);
  redir->inputSide().attachSource(entry);
  EXPECT_EQ(&entry.destination(), &destination) << "nothing applied yet";

  TestLinetyper& standard = standardOf(*redir);
  EXPECT_EQ(&standard.destination(), &destination);
  EXPECT_EQ(standard.sourceCount(), 1u);

  g_standardScript.answer = 0x12;
  EXPECT_EQ(redir->setLinetype(linetype_, 2.0, 0.0, 0.0), 0x12u);
  EXPECT_EQ(redir->mode(), KvGiLinetypeRedir::kStandard);
  EXPECT_EQ(standard.linetypeId, linetype_);
  EXPECT_EQ(redir->linetypeData(), standard.linetypeData());
  drawThrough(entry);
  EXPECT_EQ(standard.processing.out.size(), 1u);
  EXPECT_TRUE(destination.out.empty());

  redir->assignFirstOption(3);
  redir->assignSecondOption(4);
  redir->disableCache();
  EXPECT_EQ(redir->firstOption(), 3);
  EXPECT_EQ(redir->secondOption(), 4);
  EXPECT_FALSE(redir->isCacheEnabled());
  EXPECT_EQ(&redir->activeLinetyper(), &standard);

  redir->disable();  // the linetyper stops applying: primitives bypass it
  EXPECT_FALSE(redir->isEnabled());
  drawThrough(entry);
  EXPECT_EQ(destination.out.size(), 1u);
  EXPECT_EQ(symbolOf(*redir), nullptr);
  EXPECT_EQ(errorRaisedBy([&] { redir->setLinetypeModifiers(KvGiDgLinetypeModifiers()); }),
            eNullObjectPointer);
}

// A symbol linetype makes the symbol linetyper with the settings given so far and the sources
// attached so far; a later standard linetype returns to the standard linetyper, while the
// symbol linetyper stays and keeps receiving the shared settings.
TEST_F(LinetypeRedirTest, SymbolLinetypeMakesTheSymbolLinetyperWhichThenStays) {
  const KvSmartPtr<KvGiLinetypeRedir> redir = make();
  Sink destination;
  KvGiConveyorEntryPoint entry;
  redir->outputSide().attachDestination(destination);
  redir->inputSide().attachSource(entry);
  kvgi_pipeline_test::Context context;
  KvArray<double> values;
  values.append(0.5);
  values.append(0.25);
  redir->setDrawContext(&context);
  redir->setDeviationValues(values);
  redir->setDeviation(reinterpret_cast<const KvGiDeviation*>(&values));  // never read
  redir->disable();
  redir->assignFirstOption(7);
  redir->assignSecondOption(9);
  redir->enableCache();

  g_standardScript.answer = KvGiLinetyper::kNeedsSymbolLinetyper;
  g_symbolScript.answer = 0x5;
  g_log.clear();
  EXPECT_EQ(redir->setLinetype(linetype_, 3.0, 0.0, 0.0), 0x5u) << "the symbol linetyper answers";
  EXPECT_EQ(redir->mode(), KvGiLinetypeRedir::kSymbol);
  TestLinetyper* symbol = symbolOf(*redir);
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(&redir->activeLinetyper(), symbol);
  EXPECT_EQ(symbol->drawContextOf(), &context);
  EXPECT_EQ(symbol->deviationValues().length(), 2);
  EXPECT_EQ(symbol->deviation(), reinterpret_cast<const KvGiDeviation*>(&values));
  EXPECT_FALSE(symbol->isEnabled());
  EXPECT_EQ(symbol->firstOption(), 7);
  EXPECT_EQ(symbol->secondOption(), 9);
  EXPECT_TRUE(symbol->isCacheEnabled());
  EXPECT_EQ(&symbol->destination(), &destination);
  EXPECT_EQ(symbol->sourceCount(), 1u) << "the source attached before it was made";
  const std::vector<std::string> made = {
      "standard linetype 3.000000", "symbol context",  "symbol deviation values",
      "symbol deviation",           "symbol disable",  "symbol cache on",
      "symbol linetype 3.000000"};
  EXPECT_EQ(g_log, made);

  drawThrough(entry);
  EXPECT_EQ(symbol->processing.out.size(), 1u);
  EXPECT_TRUE(standardOf(*redir).processing.out.empty());
  KvGiDgLinetypeModifiers modifiers;
  modifiers.flags = 0x4;
  redir->setLinetypeModifiers(modifiers);
  EXPECT_EQ(g_log.back(), "symbol modifiers 4");

  g_standardScript.answer = 0;
  EXPECT_EQ(redir->setLinetype(linetype_, 1.0, 0.0, 0.0), 0u);
  EXPECT_EQ(redir->mode(), KvGiLinetypeRedir::kStandard);
  EXPECT_EQ(symbolOf(*redir), symbol);
  drawThrough(entry);
  EXPECT_EQ(standardOf(*redir).processing.out.size(), 1u);
  EXPECT_EQ(symbol->processing.out.size(), 1u) << "the symbol linetyper, still applying, is passed by";

  g_log.clear();
  redir->setDrawContext(nullptr);
  KvArray<double> later;
  later.append(0.125);
  redir->setDeviationValues(later);
  redir->setDeviation(nullptr);
  redir->enable();
  redir->disableCache();
  redir->clearCache();
  const std::vector<std::string> shared = {
      "standard context",          "symbol context",          "standard deviation values",
      "symbol deviation values",   "standard deviation",      "symbol deviation",
      "standard enable",           "symbol enable",           "standard cache off",
      "symbol cache off",          "standard cache clear",    "symbol cache clear"};
  EXPECT_EQ(g_log, shared);
  EXPECT_EQ(symbol->deviationValues().length(), 1);
  EXPECT_EQ(symbol->deviation(), nullptr);
  redir->assignFirstOption(1);
  redir->assignSecondOption(2);
  EXPECT_EQ(symbol->firstOption(), 1);
  EXPECT_EQ(symbol->secondOption(), 2);
  EXPECT_EQ(standardOf(*redir).firstOption(), 1);
  EXPECT_EQ(standardOf(*redir).secondOption(), 2);

  // Back to the symbol linetyper: the one made before serves again.
  g_standardScript.answer = KvGiLinetyper::kNeedsSymbolLinetyper;
  redir->setLinetype(linetype_, 1.0, 0.0, 0.0);
  EXPECT_EQ(symbolOf(*redir), symbol);
  drawThrough(entry);
  EXPECT_EQ(symbol->processing.out.size(), 2u);

  // The standard linetyper, asked first, points the shared source at itself; a symbol
  // linetyper whose state does not change leaves it there, so the redirector points it back.
  g_symbolScript.repoints = false;
  redir->setLinetype(linetype_, 1.0, 0.0, 0.0);
  drawThrough(entry);
  EXPECT_EQ(symbol->processing.out.size(), 3u);
  EXPECT_EQ(standardOf(*redir).processing.out.size(), 1u);
}

// Sources attached and detached reach both linetypers; a detached output feeds nothing.
TEST_F(LinetypeRedirTest, SourcesAreSharedWithBothLinetypers) {
  const KvSmartPtr<KvGiLinetypeRedir> redir = make();
  Sink destination;
  redir->outputSide().attachDestination(destination);
  KvGiConveyorEntryPoint a, b;
  redir->inputSide().attachSource(a);
  redir->switchMode(KvGiLinetypeRedir::kSymbol);
  redir->inputSide().attachSource(b);
  TestLinetyper* symbol = symbolOf(*redir);
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->sourceCount(), 2u);
  EXPECT_EQ(standardOf(*redir).sourceCount(), 2u);
  EXPECT_EQ(&b.destination(), &destination) << "the symbol linetyper applies nothing yet";

  redir->inputSide().detachSource(a);
  EXPECT_EQ(symbol->sourceCount(), 1u);
  EXPECT_EQ(standardOf(*redir).sourceCount(), 1u);
  EXPECT_EQ(&a.destination(), &kvgiEmptyGeometry());

  Sink other;
  redir->outputSide().attachDestination(other);
  EXPECT_EQ(&symbol->destination(), &other);
  EXPECT_EQ(&standardOf(*redir).destination(), &other);
  EXPECT_EQ(&b.destination(), &other);
  EXPECT_EQ(errorRaisedBy([&] { redir->switchMode(2); }), eInvalidInput);
  EXPECT_EQ(redir->mode(), KvGiLinetypeRedir::kSymbol);
}

// A symbol linetyper that cannot be made leaves the redirector with the standard one.
TEST_F(LinetypeRedirTest, ASymbolLinetyperThatCannotBeMadeChangesNothing) {
  const struct {
    const char* name;
    KvPseudoConstructor constructor;
    KvResult raised;
  } cases[] = {
      {"makes null", nullptr, eNullObjectPointer},
      {"makes another kind", &makeVariant, eNotThatKindOfClass},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvGiLinetypeRedir> redir = make();
    Sink destination;
    KvGiConveyorEntryPoint entry;
    redir->outputSide().attachDestination(destination);
    redir->inputSide().attachSource(entry);
    KvGiDgLinetyper::staticClass()->assignConstructor(c.constructor);
    EXPECT_EQ(errorRaisedBy([&] { redir->switchMode(KvGiLinetypeRedir::kSymbol); }), c.raised);
    EXPECT_EQ(redir->mode(), KvGiLinetypeRedir::kStandard);
    EXPECT_EQ(symbolOf(*redir), nullptr);
    EXPECT_EQ(&redir->activeLinetyper(), &standardOf(*redir));
    EXPECT_EQ(&entry.destination(), &destination);
  }
  KvGiLinetyper::staticClass()->assignConstructor(nullptr);
  EXPECT_EQ(errorRaisedBy([this] { make(); }), eNullObjectPointer)
      << "no standard linetyper, no redirector";
}


}  // namespace
}  // namespace kvgilinetyperedirtest
