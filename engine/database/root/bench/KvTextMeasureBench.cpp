// Measuring text with real fonts: the box of a 1,000-character and a 10,000-character text in the
// built-in SHX font and in DejaVu Sans, with the font's glyph cache cold (a new font for every
// measurement) and warm (one font measured again and again). Characters per second are reported.
#include <benchmark/benchmark.h>

#include <string>

#include "KvBuiltinFonts.h"
#include "KvDbBenchRuntime.h"
#include "KvFontDescriptor.h"
#include "KvGePoint3d.h"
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

BENCHMARK(BM_ShxCold)->Arg(1000)->Arg(10000);
BENCHMARK(BM_ShxCached)->Arg(1000)->Arg(10000);
BENCHMARK(BM_TrueTypeCold)->Arg(1000)->Arg(10000);
BENCHMARK(BM_TrueTypeCached)->Arg(1000)->Arg(10000);

}  // namespace
