// The colours of graphics that depend on where a drawing is shown rather than on an entity:
// fifteen colours and three switches, with free flag bits. The graphics context of a database
// keeps one filled with the default set of the view it serves.
#ifndef KV_GI_CONTEXTUAL_COLORS_H
#define KV_GI_CONTEXTUAL_COLORS_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGiContextualColors : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiContextualColors)
 public:
  static constexpr int32_t kColorCount = 15;
  static constexpr int32_t kSwitchCount = 3;

  // Sets the bits of the mask when on, clears them otherwise.
  virtual void setFlag(uint32_t mask, bool on) = 0;
  // True when any bit of the mask is set.
  virtual bool flag(uint32_t mask) const = 0;
  // eInvalidIndex outside 0 to 14: an index from a caller is checked rather than trusted to read
  // inside the table. colorAt and switchAt with the item's index serve as the per-item getters.
  virtual KvCmEntityColor colorAt(int32_t index) const = 0;
  // eInvalidIndex outside 0 to 2.
  virtual bool switchAt(int32_t index) const = 0;

  // The named entries that camera glyphs draw with; the nine light-glyph colours are entries 3
  // to 11, just before them.
  KvCmEntityColor cameraBodyColor() const { return colorAt(12); }
  KvCmEntityColor cameraFrustumColor() const { return colorAt(13); }
  KvCmEntityColor cameraClipColor() const { return colorAt(14); }
};

// Holds the values. Assigning another contextual-colours object (assignFrom) copies its colours
// and switches, not its flags or context; another kind of object raises eNotApplicable.
class KvGiContextualColorsImpl : public KvGiContextualColors {
  KV_RX_DECLARE_MEMBERS(KvGiContextualColorsImpl)
 public:
  // Stores the context that selects the default set (0 to 4; -1, the start, none). Nothing else
  // changes until setDefaultColors.
  virtual void setContext(int32_t context) = 0;
  virtual int32_t context() const = 0;
  // eInvalidIndex outside the ranges of colorAt and switchAt, nothing stored.
  virtual void setColorAt(int32_t index, const KvCmEntityColor& color) = 0;
  virtual void setSwitchAt(int32_t index, bool on) = 0;
  // Colours and switches of the default set of the context; any other context changes nothing.
  virtual void setDefaultColors() = 0;
};

// Holds no values: every read goes to its target, which it holds a reference to. Without a
// target every read raises eNullObjectPointer.
class KvGiContextualColorsRedir : public KvGiContextualColors {
  KV_RX_DECLARE_MEMBERS(KvGiContextualColorsRedir)
 public:
  virtual void setRedirection(KvGiContextualColors* target) = 0;
  // No new reference.
  virtual KvGiContextualColors* redirection() const = 0;
};

// The pseudo-constructors of the two concrete classes.
KvRxObjectPtr kvgiConstructContextualColorsImpl();
KvRxObjectPtr kvgiConstructContextualColorsRedir();

#endif  // KV_GI_CONTEXTUAL_COLORS_H
