// The cycle search of the reference graph, which every audit runs over the block references.
#include <benchmark/benchmark.h>

#include <vector>

#include "KvDbGraph.h"

namespace {

// n nodes in a chain, each also referring to the node two ahead; closed into a cycle when asked.
struct Chain {
  KvDbGraph graph;
  std::vector<KvSmartPtr<KvDbGraphNode>> nodes;

  Chain(int n, bool closed) {
    for (int i = 0; i < n; ++i) {
      nodes.push_back(KvRxObjectImpl<KvDbGraphNode>::createObject());
      graph.insertNode(nodes.back().get());
    }
    for (int i = 0; i + 1 < n; ++i) {
      graph.connect(nodes[i].get(), nodes[i + 1].get());
      if (i + 2 < n) graph.connect(nodes[i].get(), nodes[i + 2].get());
    }
    if (closed) graph.connect(nodes.back().get(), nodes.front().get());
  }
};

void BM_CycleSearch(benchmark::State& state) {
  Chain chain(int(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    // An existing edge linked again makes the answer stale without changing the graph.
    chain.nodes[0]->linkTo(chain.nodes[1].get());
    benchmark::DoNotOptimize(chain.graph.hasCycles());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CycleSearch)->Args({1000, 0})->Args({100000, 0})->Args({100000, 1});

void BM_CachedAnswer(benchmark::State& state) {
  Chain chain(100000, true);
  chain.graph.hasCycles();
  for (auto _ : state)
    benchmark::DoNotOptimize(chain.graph.hasCycles());
}
BENCHMARK(BM_CachedAnswer);

}  // namespace
