// Measuring text with real fonts: the box of a 1,000-character and a 10,000-character text in the
// built-in SHX font and in DejaVu Sans, with the font's glyph cache cold (a new font for every
// measurement) and warm (one font measured again and again); and the same texts drawn as glyph
// geometry through the default drawing context into a geometry that takes everything. Characters
// per second are reported.
#include <benchmark/benchmark.h>

#include <string>

#include "KvBuiltinFonts.h"
#include "KvDbBenchRuntime.h"
#include "KvFontDescriptor.h"
#include "KvGePoint3d.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiDefaultContext.h"
#include "KvGiTextStyle.h"
#include "KvTrueTypeFontWin.h"

namespace {

std::u16string sampleText(int64_t length) {
  static const std::u16string words = u"The quick brown fox jumps over the lazy dog 0123456789. ";
  std::u16string text;
  while (int64_t(text.size()) < length) text += words;
  text.resize(size_t(length));
  return text;
}

KvSmartPtr<KvFont> makeFont(bool trueType) {
  if (!trueType) return kvBuiltinSimpleFont();
  return kvTrueTypeEngine()->createFont(KvString(u"DejaVu Sans"), KvFontDescriptor());
}

void measure(benchmark::State& state, bool trueType, bool cold) {
  kvdbBenchStartCore();
  const std::u16string text = sampleText(state.range(0));
  KvSmartPtr<KvFont> font = makeFont(trueType);
  if (!font) {
    state.SkipWithError("no font");
    return;
  }
  KvGiTextStyle style;
  style.assignTextHeight(2.5);
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      font = makeFont(trueType);
      state.ResumeTiming();
    }
    style.assignFont(font);
    style.assignFontsLoaded(true);
    KvGePoint3d low, high, end;
    kvdbMeasureTextWithFonts(style, text.c_str(), int32_t(text.size()), 0, low, high, &end);
    benchmark::DoNotOptimize(high);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ShxCold(benchmark::State& state) { measure(state, false, true); }
void BM_ShxCached(benchmark::State& state) { measure(state, false, false); }
void BM_TrueTypeCold(benchmark::State& state) { measure(state, true, true); }
void BM_TrueTypeCached(benchmark::State& state) { measure(state, true, false); }

// The default context's text drawing, with its answers for everything else left neutral.
class DrawingContext : public KvStaticRxObject<KvGiDummyContext<KvGiDefaultContext>> {
 public:
  void drawText(KvGiConveyorGeometry* geometry, const KvGePoint3d& position,
                const KvGeVector3d& direction, const KvGeVector3d& up, const KvChar* text,
                int32_t length, bool raw, const KvGiTextStyle* style,
                const KvGeVector3d* extrusion) override {
    KvGiDefaultContext::drawText(geometry, position, direction, up, text, length, raw, style,
                                 extrusion);
  }
};

void draw(benchmark::State& state, bool trueType) {
  kvdbBenchStartCore();
  const std::u16string text = sampleText(state.range(0));
  const KvSmartPtr<KvFont> font = makeFont(trueType);
  if (!font) {
    state.SkipWithError("no font");
    return;
  }
  KvGiTextStyle style;
  style.assignTextHeight(2.5);
  style.assignFont(font);
  style.assignFontsLoaded(true);
  DrawingContext context;
  KvGiEmptyGeometry sink;
  for (auto _ : state)
    context.drawText(&sink, KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                     text.c_str(), int32_t(text.size()), false, &style, nullptr);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ShxDrawCached(benchmark::State& state) { draw(state, false); }
void BM_TrueTypeDrawCached(benchmark::State& state) { draw(state, true); }

BENCHMARK(BM_ShxCold)->Arg(1000)->Arg(10000);
BENCHMARK(BM_ShxDrawCached)->Arg(1000);
BENCHMARK(BM_TrueTypeDrawCached)->Arg(1000);
BENCHMARK(BM_ShxCached)->Arg(1000)->Arg(10000);
BENCHMARK(BM_TrueTypeCold)->Arg(1000)->Arg(10000);
BENCHMARK(BM_TrueTypeCached)->Arg(1000)->Arg(10000);

}  // namespace
