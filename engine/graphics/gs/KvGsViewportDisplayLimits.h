// Which viewport views of a paper layout are shown: at most MAXACTVP of them (the paper view
// counting as one), none wholly off the device and none too small to matter, with separate
// rules on the screen and in plot generation. Views shown before keep their places ahead of
// views never yet eligible when the limit is reached. The policy shows and hides the views
// itself.
#ifndef KV_GS_VIEWPORT_DISPLAY_LIMITS_H
#define KV_GS_VIEWPORT_DISPLAY_LIMITS_H

#include <cstdint>
#include <vector>

#include "KvGsInterfaces.h"

class KvGsViewportDisplayLimits {
 public:
  // Bits of the two rule words.
  enum Rule : uint32_t {
    kTrackOffScreen = 0x1,
    kHideOffScreen = 0x2,
    kTrackSmall = 0x4,
    kHideSmall = 0x8,
    kTrackMaxActive = 0x10,
    kHideBeyondMax = 0x20,
    // No evaluation has run yet: views added meanwhile get no priority.
    kInitial = 0x40,
    kReevaluate = 0x80,
    kSomePriority = 0x100,
    kSomeNotYetEligible = 0x200,
  };
  // Bits of a view record's state word that the policy reads and writes.
  enum State : uint32_t {
    kNotDisplayed = 0x1,
    kOffScreen = 0x2,
    kTooSmall = 0x4,
    kBeyondLimit = 0x8,
    kPriority = 0x10,
    kOnceEligible = 0x20,
    kShown = 0x40,
    kCompareVisibility = 0x80,
  };

  uint32_t screenFlags = 0xff;
  int32_t screenMinSize = 10;
  uint32_t plotFlags = 0xcf;
  int32_t plotMinSize = 10;
  KvGsDCRectDouble deviceRect;
  int32_t maxActive = 0;
  // 0 on the screen, 1 in plot generation.
  int32_t mode = 0;

  // Kind 1 works on the off-screen bits, 2 on the small-view bits (value becoming the minimum
  // size), 4 on the MAXACTVP bits, of the screen words (targets 0x1) and the plot words (0x2).
  // State 0 stops tracking, any other tracks; 3 also hides.
  void setViewportDisplayLimit(int32_t kind, uint32_t targets, int32_t state, int32_t value);

  bool isInitial() const { return (currentFlags() & kInitial) != 0; }
  void requestReevaluation() {
    screenFlags |= kReevaluate;
    plotFlags |= kReevaluate;
  }

  // Starts one placement of n views. The device rectangle is read only when off-screen views
  // are tracked; lastMaxActvp is the MAXACTVP the helper read last.
  void prepare(int32_t n, bool plotGeneration, const KvGsDCRectDouble& device,
               int32_t lastMaxActvp);
  // The state word must stay where it is until evaluate. eInvalidIndex past the n of prepare.
  void registerView(int32_t index, KvGsView* view, uint32_t* state);
  // Decides and applies: shows or hides every registered view.
  void evaluate();

 private:
  struct Entry {
    KvGsView* view = nullptr;
    uint32_t* state = nullptr;
  };

  uint32_t& currentFlags() { return mode == 0 ? screenFlags : plotFlags; }
  uint32_t currentFlags() const { return mode == 0 ? screenFlags : plotFlags; }
  int32_t currentMinSize() const { return mode == 0 ? screenMinSize : plotMinSize; }
  void assignBeyondLimit();
  void keepEarlierViewsAhead();

  std::vector<Entry> entries_;
};

#endif  // KV_GS_VIEWPORT_DISPLAY_LIMITS_H
