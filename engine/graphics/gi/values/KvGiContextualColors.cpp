#include "KvGiContextualColors.h"

#include <array>

#include "KvError.h"

namespace {

void checkIndex(int32_t index, int32_t count) {
  if (index < 0 || index >= count) throw KvError(eInvalidIndex);
}

// One item of a default set: a true colour (red, green, blue) or a colour index.
struct DefaultColor {
  bool indexed;
  uint8_t red, green, blue;
  int16_t index;
};

constexpr DefaultColor rgb(uint8_t r, uint8_t g, uint8_t b) { return {false, r, g, b, 0}; }
constexpr DefaultColor aci(int16_t index) { return {true, 0, 0, 0, index}; }

struct DefaultSet {
  DefaultColor colors[KvGiContextualColors::kColorCount];
  bool switches[KvGiContextualColors::kSwitchCount];
};

// Colours 0 to 14 and switches 0 to 2 of contexts 0 to 4.
constexpr DefaultColor kYellow = rgb(255, 229, 0);
constexpr DefaultColor kPale = rgb(157, 176, 234);
constexpr DefaultColor kSteel = rgb(102, 102, 153);
constexpr DefaultColor kRoyal = rgb(51, 102, 255);
constexpr DefaultColor kSalmon = rgb(255, 102, 102);
constexpr DefaultColor kSky = rgb(166, 202, 240);
constexpr DefaultColor kOcean = rgb(32, 105, 160);
const DefaultSet kDefaultSets[5] = {
    {{rgb(73, 79, 105), rgb(50, 55, 72), rgb(71, 77, 93), kOcean, kYellow, aci(153), aci(153),
      aci(153), kYellow, aci(43), kOcean, aci(1), kOcean, kSalmon, aci(153)},
     {false, false, true}},
    {{kPale, kPale, kPale, aci(153), aci(153), kSteel, kSteel, kSteel, kYellow, aci(43), kYellow,
      aci(1), kRoyal, kSalmon, kSky},
     {false, false, false}},
    {{rgb(220, 220, 220), rgb(202, 202, 202), aci(7), aci(7), aci(7), aci(153), aci(153), aci(153),
      kYellow, aci(43), kYellow, aci(1), kRoyal, kSalmon, kSky},
     {false, false, true}},
    {{rgb(230, 230, 230), rgb(215, 215, 215), aci(7), aci(153), aci(153), kSteel, kSteel, kSteel,
      kYellow, aci(43), kYellow, aci(1), kRoyal, kSalmon, kSky},
     {false, false, true}},
    {{kPale, kPale, rgb(140, 140, 140), aci(153), aci(153), kSteel, kSteel, kSteel, kYellow,
      aci(43), kYellow, aci(1), kRoyal, kSalmon, kSky},
     {false, false, true}},
};

KvCmEntityColor colorOf(const DefaultColor& d) {
  KvCmEntityColor color;
  if (d.indexed) {
    color.assignColorIndex(d.index);
  } else {
    color = KvCmEntityColor(0xC2000000u | uint32_t(d.red) << 16 | uint32_t(d.green) << 8 | d.blue);
  }
  return color;
}

std::array<KvCmEntityColor, KvGiContextualColors::kColorCount> zeroColors() {
  std::array<KvCmEntityColor, KvGiContextualColors::kColorCount> colors;
  colors.fill(KvCmEntityColor(0u));
  return colors;
}

class KvGiContextualColorsImplImpl : public KvGiContextualColorsImpl {
 public:
  void setFlag(uint32_t mask, bool on) override { flags_ = on ? flags_ | mask : flags_ & ~mask; }
  bool flag(uint32_t mask) const override { return (flags_ & mask) != 0; }
  KvCmEntityColor colorAt(int32_t index) const override {
    checkIndex(index, kColorCount);
    return colors_[size_t(index)];
  }
  bool switchAt(int32_t index) const override {
    checkIndex(index, kSwitchCount);
    return switches_[size_t(index)];
  }
  void setContext(int32_t context) override { context_ = context; }
  int32_t context() const override { return context_; }
  void setColorAt(int32_t index, const KvCmEntityColor& color) override {
    checkIndex(index, kColorCount);
    colors_[size_t(index)] = color;
  }
  void setSwitchAt(int32_t index, bool on) override {
    checkIndex(index, kSwitchCount);
    switches_[size_t(index)] = on;
  }
  void setDefaultColors() override {
    if (context_ < 0 || context_ > 4) return;
    const DefaultSet& set = kDefaultSets[context_];
    for (int32_t i = 0; i < kColorCount; ++i)
      setColorAt(i, colorOf(set.colors[i]));
    for (int32_t i = 0; i < kSwitchCount; ++i)
      setSwitchAt(i, set.switches[i]);
  }
  void assignFrom(const KvRxObject* source) override {
    const KvSmartPtr<KvGiContextualColors> from =
        KvSmartPtr<KvGiContextualColors>::queryFrom(source);
    if (!from) throw KvError(eNotApplicable);
    // Read whole before anything is written, so that a failing source leaves this one as it was.
    std::array<KvCmEntityColor, kColorCount> colors;
    std::array<bool, kSwitchCount> switches;
    for (int32_t i = 0; i < kColorCount; ++i)
      colors[size_t(i)] = from->colorAt(i);
    for (int32_t i = 0; i < kSwitchCount; ++i)
      switches[size_t(i)] = from->switchAt(i);
    colors_ = colors;
    switches_ = switches;
  }

 private:
  // Zero words, not the default entity colour: a new object has no colours until it is filled.
  std::array<KvCmEntityColor, kColorCount> colors_ = zeroColors();
  std::array<bool, kSwitchCount> switches_{};
  uint32_t flags_ = 0;
  int32_t context_ = -1;
};

class KvGiContextualColorsRedirImpl : public KvGiContextualColorsRedir {
 public:
  void setFlag(uint32_t mask, bool on) override { target().setFlag(mask, on); }
  bool flag(uint32_t mask) const override { return target().flag(mask); }
  KvCmEntityColor colorAt(int32_t index) const override { return target().colorAt(index); }
  bool switchAt(int32_t index) const override { return target().switchAt(index); }
  void setRedirection(KvGiContextualColors* target) override { target_ = target; }
  KvGiContextualColors* redirection() const override { return target_.get(); }

 private:
  KvGiContextualColors& target() const {
    if (!target_) throw KvError(eNullObjectPointer);
    return *target_;
  }

  KvSmartPtr<KvGiContextualColors> target_;
};

}  // namespace

KvRxObjectPtr kvgiConstructContextualColorsImpl() {
  return KvRxObjectImpl<KvGiContextualColorsImplImpl>::createObject();
}

KvRxObjectPtr kvgiConstructContextualColorsRedir() {
  return KvRxObjectImpl<KvGiContextualColorsRedirImpl>::createObject();
}
