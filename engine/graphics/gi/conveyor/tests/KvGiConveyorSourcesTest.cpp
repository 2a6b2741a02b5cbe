// A connector re-points every source it has when its destination changes, each exactly once,
// even when a source re-links while it is told: it leaves the connector, or brings sources of
// its own that grow the list. Few and many sources alike.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "KvGiConveyorGeometry.h"

namespace kvgiconveyorsourcestest {
namespace {

// Records what it is told; on its first telling it may leave the connector or attach more
// sources to it.
class TellingSource : public KvGiConveyorOutput {
 public:
  void attachDestination(KvGiConveyorGeometry& destination) override {
    destination_ = &destination;
    told_.push_back(&destination);
    if (!reacting_ || !connector_) return;
    reacting_ = false;
    if (leaves_) connector_->detachSource(*this);
    for (auto& extra : brings_)
      connector_->attachSource(*extra);
  }
  KvGiConveyorGeometry& destination() const override { return *destination_; }

  KvGiConveyorConnector* connector_ = nullptr;
  bool reacting_ = false, leaves_ = false;
  std::vector<std::unique_ptr<TellingSource>> brings_;
  std::vector<KvGiConveyorGeometry*> told_;

 private:
  KvGiConveyorGeometry* destination_ = &kvgiEmptyGeometry();
};

TEST(KvGiConveyorSources, EverySourceIsToldOnceWhileSourcesRelink) {
  struct Case {
    const char* what;
    int sources;
    int reacting;  // the source that re-links, -1 none
    bool leaves;
    int brings;
  };
  const Case cases[] = {
      {"one source", 1, -1, false, 0},
      {"eight sources", 8, -1, false, 0},
      {"nine sources", 9, -1, false, 0},
      {"the first of three leaves", 3, 0, true, 0},
      {"the first of twelve leaves", 12, 0, true, 0},
      {"the second of four brings twenty more", 4, 1, false, 20},
      {"the first of ten leaves and brings twenty", 10, 0, true, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGiConveyorConnector connector;
    std::vector<std::unique_ptr<TellingSource>> sources;
    for (int i = 0; i < c.sources; ++i) {
      sources.push_back(std::make_unique<TellingSource>());
      connector.attachSource(*sources.back());
    }
    if (c.reacting >= 0) {
      TellingSource& r = *sources[size_t(c.reacting)];
      r.connector_ = &connector;
      r.reacting_ = true;
      r.leaves_ = c.leaves;
      for (int i = 0; i < c.brings; ++i)
        r.brings_.push_back(std::make_unique<TellingSource>());
    }
    KvGiEmptyGeometry first, second;
    connector.attachDestination(first);
    // Each source listed when the walk began was told once, with the new destination.
    for (size_t i = 0; i < sources.size(); ++i) {
      ASSERT_FALSE(sources[i]->told_.empty()) << i;
      // The attach itself told each source the connector's destination of the time first.
      EXPECT_EQ(sources[i]->told_.size(), 2u) << i;
      EXPECT_EQ(sources[i]->told_.back(), &first) << i;
    }
    // Sources brought during the walk were told where the connector feeds as they came.
    if (c.reacting >= 0)
      for (const auto& extra : sources[size_t(c.reacting)]->brings_) {
        ASSERT_EQ(extra->told_.size(), 1u);
        EXPECT_EQ(extra->told_.front(), &first);
      }
    // The next change reaches the sources the connector holds now, and only those.
    connector.attachDestination(second);
    for (size_t i = 0; i < sources.size(); ++i) {
      const bool left = int(i) == c.reacting && c.leaves;
      EXPECT_EQ(sources[i]->told_.size(), left ? 2u : 3u) << i;
      EXPECT_EQ(&sources[i]->destination(), left ? &first : &second) << i;
    }
    if (c.reacting >= 0)
      for (const auto& extra : sources[size_t(c.reacting)]->brings_)
        EXPECT_EQ(&extra->destination(), &second);
  }
}

}  // namespace
}  // namespace kvgiconveyorsourcestest
