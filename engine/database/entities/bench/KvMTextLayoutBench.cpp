// The MText layout of a long paragraph, measured with real fonts (the built-in SHX font and
// DejaVu Sans), broken at a reference width into lines and placed; and DIESEL expressions as
// fields and RText evaluate them. Characters per second are reported.
#include <benchmark/benchmark.h>

#include <string>

#include "KvBuiltinFonts.h"
#include "KvDbBenchRuntime.h"
#include "KvDbDieselService.h"
#include "KvFontDescriptor.h"
#include "KvGePoint3d.h"
#include "KvGiContext.h"
#include "KvGiDefaultContext.h"
#include "KvGiTextStyle.h"
#include "KvMTextLayout.h"
#include "KvTrueTypeFontWin.h"

namespace {

// Measures with the fonts of the style it is given, as a drawing context with font services.
class FontContext : public KvGiDummyContext<KvStaticRxObject<KvGiContext>> {
 public:
  void textBox(const KvGiTextStyle& style, const KvChar* text, int32_t length, uint32_t flags,
               KvGePoint3d& low, KvGePoint3d& high, KvGePoint3d* end) override {
    kvdbMeasureTextWithFonts(style, text, length, flags, low, high, end);
  }
};

std::u16string paragraph(int64_t length) {
  static const std::u16string words =
      u"The quick brown fox jumps over the lazy dog, 0123456789 times\tand again. ";
  std::u16string text;
  while (int64_t(text.size()) < length) text += words;
  text.resize(size_t(length));
  return text;
}

void layOut(benchmark::State& state, bool trueType) {
  kvdbBenchStartCore();
  const KvSmartPtr<KvFont> font =
      trueType ? kvTrueTypeEngine()->createFont(KvString(u"DejaVu Sans"), KvFontDescriptor())
               : kvBuiltinSimpleFont();
  if (!font) {
    state.SkipWithError("no font");
    return;
  }
  const std::u16string text = paragraph(state.range(0));
  TextProps initial;
  initial.style.assignTextHeight(2.5);
  initial.style.assignFont(font);
  initial.style.assignFontsLoaded(true);
  FontContext context;
  size_t fragments = 0;
  for (auto _ : state) {
    KvMTextRendererData params;
    params.contents = KvString(std::u16string_view(text));
    params.textHeight = 2.5;
    params.referenceWidth = 120.0;
    KvMTextPlacedFragments placed;
    layoutHorizontal(context, nullptr, params, initial, false, placed);
    fragments = placed.size();
    benchmark::DoNotOptimize(params.actualHeight);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["fragments"] = double(fragments);
}

void BM_MTextLayoutShx(benchmark::State& state) { layOut(state, false); }
void BM_MTextLayoutTrueType(benchmark::State& state) { layOut(state, true); }
BENCHMARK(BM_MTextLayoutShx)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MTextLayoutTrueType)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DieselEvaluation(benchmark::State& state) {
  kvdbBenchStartCore();
  const KvString source(
      u"$(if,$(and,$(>,$(+,1,2,3.5),6),$(=,$(fix,7.9),7)),"
      u"$(strcat,$(upper,total: ),$(rtos,$(*,12.5,$(/,1,3)),2,4)),"
      u"$(substr,nothing to see here,2,5))");
  size_t characters = 0;
  for (auto _ : state) {
    KvString result;
    kvdbEvaluateDiesel(source, result, nullptr);
    characters = size_t(result.length());
    benchmark::DoNotOptimize(characters);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(source.length()));
  state.counters["output"] = double(characters);
}
BENCHMARK(BM_DieselEvaluation);

}  // namespace
