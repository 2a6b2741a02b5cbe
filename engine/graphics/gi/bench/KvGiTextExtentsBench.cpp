#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KvGiContext.h"
#include "KvGiTextExtentsCache.h"
#include "KvGiTextExtentsKey.h"
#include "KvGiTextExtentsService.h"
#include "KvGiTextStyle.h"
#include "KvString.h"

namespace {

std::vector<KvString> sampleTexts(int n) {
  std::vector<KvString> texts;
  for (int i = 0; i < n; ++i) {
    const std::string digits = std::to_string(i);
    texts.emplace_back(std::u16string(u"Room ") + char16_t(u'A' + i % 26) +
                       std::u16string(digits.begin(), digits.end()));
  }
  return texts;
}

// A repeated measurement: one key built and hashed, one table lookup.
void BM_TextExtentsCacheHit(benchmark::State& state) {
  KvGiTextStyle style;
  style.assignTextHeight(2.5);
  const std::vector<KvString> texts = sampleTexts(1000);
  KvStaticRxObject<KvGiDummyContext<KvGiContext>> context;
  KvGiTextExtentsService service(nullptr);
  KvGiTextExtentsValue v;
  for (const KvString& t : texts)
    service.textExtents(context, style, t.c_str(), -1, 0, v, nullptr);
  size_t i = 0;
  for (auto _ : state) {
    service.textExtents(context, style, texts[i].c_str(), -1, 0, v, nullptr);
    benchmark::DoNotOptimize(v);
    i = (i + 1) % texts.size();
  }
}
BENCHMARK(BM_TextExtentsCacheHit);

// Inserting beyond the limit: every insert evicts the least recently used entry.
void BM_TextExtentsCacheInsertEvicting(benchmark::State& state) {
  KvGiTextStyle style;
  const std::vector<KvString> texts = sampleTexts(4000);
  KvGiTextExtentsCache cache(2000);
  size_t i = 0;
  for (auto _ : state) {
    cache.insert(KvGiTextExtentsKey(style, texts[i].c_str(), -1, 0), KvGiTextExtentsValue{});
    i = (i + 1) % texts.size();
  }
}
BENCHMARK(BM_TextExtentsCacheInsertEvicting);

}  // namespace
