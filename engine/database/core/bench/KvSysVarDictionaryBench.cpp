// Look-ups by name in the system-variable dictionary, as every read or write by name makes one.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "KvQuietSystemServices.h"
#include "KvRxRuntime.h"
#include "KvSysVarInfo.h"

namespace {

KvResBufPtr getNothing(KvDbDatabase*) { return nullptr; }

// As many names as a loaded dictionary holds, of the length of real variable names.
constexpr int kNames = 469;

std::vector<KvString> filledDictionary() {
  static KvQuietSystemServices services;
  static const bool started = kvrxStartRuntime(&services);
  (void)started;
  kvdbRegisterDimSysVars();
  std::vector<std::u16string> names;
  for (int i = 0; i < kNames; ++i) {
    std::u16string name = u"SYSVAR";
    for (int n = i; n; n /= 26)
      name.push_back(char16_t(u'A' + n % 26));
    names.push_back(name);
  }
  std::vector<KvSysVarRow> rows;
  for (const std::u16string& name : names)
    rows.push_back({name.c_str(), getNothing, nullptr, nullptr});
  kvdbRegisterSysVars(*kvdbSysVarDict(), rows);
  // Asked for in lower case, as DIESEL expressions and scripts often spell them.
  std::vector<KvString> asked;
  for (std::u16string name : names) {
    for (char16_t& c : name)
      c = char16_t(c >= u'A' && c <= u'Z' ? c + 32 : c);
    asked.emplace_back(name.c_str());
  }
  return asked;
}

void BM_LookupSysVar(benchmark::State& state) {
  const std::vector<KvString> names = filledDictionary();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kvdbLookupSysVar(names[i]));
    i = i + 1 == names.size() ? 0 : i + 1;
  }
  kvdbRemoveSysVarDictionaries();
}
BENCHMARK(BM_LookupSysVar);

}  // namespace
