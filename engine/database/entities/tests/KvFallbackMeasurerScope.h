// Glyph boxes of the fallback font for the length of a test, as the root module's measurer
// gives them without font files: layouts and alignments then have real widths to work with,
// and the tests can compute the expected boxes from the same font.
#ifndef KV_FALLBACK_MEASURER_SCOPE_H
#define KV_FALLBACK_MEASURER_SCOPE_H

#include "KvFallbackFont.h"
#include "KvGePoint3d.h"
#include "KvGiTextMeasurer.h"
#include "KvRxObject.h"

class KvFallbackMeasurerScope {
 public:
  KvFallbackMeasurerScope() {
    kvgiProvideTextMeasurer(KvRxObjectImpl<Measurer>::createObject().get());
  }
  ~KvFallbackMeasurerScope() { kvgiWithdrawTextMeasurer(); }
  KvFallbackMeasurerScope(const KvFallbackMeasurerScope&) = delete;
  KvFallbackMeasurerScope& operator=(const KvFallbackMeasurerScope&) = delete;

 private:
  class Measurer : public KvGiTextMeasurer {
   public:
    void textBox(const KvGiTextStyle& style, const KvChar* text, int32_t length, uint32_t,
                 KvGePoint3d& low, KvGePoint3d& high, KvGePoint3d* end) const override {
      KvFallbackFont::textBox(style, text, length, low, high, end);
    }
  };
};

#endif  // KV_FALLBACK_MEASURER_SCOPE_H
