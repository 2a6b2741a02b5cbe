// Measuring text for a drawing context that has no font metrics of its own. The graphics layer
// knows no fonts: the library that holds them provides a measurer under its name in the
// runtime's service dictionary when its module loads and withdraws it when the module unloads.
#ifndef KV_GI_TEXT_MEASURER_H
#define KV_GI_TEXT_MEASURER_H

#include <cstdint>

#include "KvRuntimeTypes.h"
#include "KvRxObject.h"

class KvGePoint3d;
class KvGiTextStyle;

inline constexpr const KvChar* kvgiTextMeasurerService = u"kvgiTextMeasurer";

class KvGiTextMeasurer : public KvRxObject {
 public:
  // The box of the text in the style's own units and, when asked, where the text ends.
  virtual void textBox(const KvGiTextStyle& style, const KvChar* text, int32_t length,
                       uint32_t flags, KvGePoint3d& minCorner, KvGePoint3d& maxCorner,
                       KvGePoint3d* endPosition) const = 0;
};

// The provided measurer, or null when no module provides one.
KvSmartPtr<KvGiTextMeasurer> kvgiTextMeasurer();
// Both need the runtime's service dictionary (eNotInitializedYet).
void kvgiProvideTextMeasurer(KvGiTextMeasurer* measurer);
void kvgiWithdrawTextMeasurer();

// What a context without metrics answers: the provided measurer's box; while there is none the
// outputs are left as they are.
void kvgiMeasureTextBox(const KvGiTextStyle& style, const KvChar* text, int32_t length,
                        uint32_t flags, KvGePoint3d& minCorner, KvGePoint3d& maxCorner,
                        KvGePoint3d* endPosition);

#endif  // KV_GI_TEXT_MEASURER_H
