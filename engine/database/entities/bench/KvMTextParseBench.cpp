// Every MText, dimension text and table cell goes through the contents parser before it is laid
// out, drawn or written to an older file: 1 MB of mixed contents (Latin words, format codes,
// stacks, CJK text, paragraphs) is cut into fragments, and converted to narrow text.
#include <benchmark/benchmark.h>

#include <string>

#include "../fuzz/KvEntitiesFuzzSupport.h"
#include "KvMTextContentsCodePage.h"
#include "KvMTextIterator.h"

namespace {

std::u16string mixedContents(size_t bytes) {
  const std::u16string piece =
      u"Lorem ipsum dolor {\\H1.5x;\\C1;sit} amet, \\S1/2; consectetur \\Ladipiscing\\l "
      u"{\\fSimSun|c134;\u4E2D\u6587\u5B57\u7B26} elit\\P\\pxi-1,l1,t2;\tsed do %%d eiusmod ";
  std::u16string text;
  while (text.size() * 2 < bytes)
    text += piece;
  return text;
}

void BM_MTextParseFragments(benchmark::State& state) {
  kvFuzzDrawing<true>();
  const std::u16string contents = mixedContents(1 << 20);
  TextProps base;
  base.style.assignTextHeight(2.5);
  size_t count = 0;
  for (auto _ : state) {
    KvMTextIterator iterator(contents.c_str(), -1, nullptr, nullptr, nullptr,
                             kvCodePageAnsi1252);
    iterator.setPercentSwitch(false);
    TextPropsStack stack(base);
    TextPropsList fragments;
    KvArray<ParagraphProps> paragraphs;
    iterator.parseFragments(fragments, stack, paragraphs, false);
    count = fragments.size();
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(contents.size() * 2));
  state.counters["fragments"] = double(count);
}
BENCHMARK(BM_MTextParseFragments)->Unit(benchmark::kMillisecond);

void BM_MTextContentsToCodePage(benchmark::State& state) {
  KvDbDatabase* database = kvFuzzDrawing<true>();
  const KvString contents(mixedContents(1 << 20).c_str());
  for (auto _ : state) {
    KvAnsiString narrow;
    kvMTextContentsToCodePage(narrow, contents, database, KvDbObjectId());
    benchmark::DoNotOptimize(narrow.length());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(contents.length()) * 2);
}
BENCHMARK(BM_MTextContentsToCodePage)->Unit(benchmark::kMillisecond);

}  // namespace
