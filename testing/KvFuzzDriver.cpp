// Runs a libFuzzer target without libFuzzer, so that every test build exercises it for a few
// seconds: a fixed-seed stream of inputs made from the target's alphabet and from raw bytes,
// each small mutation of an earlier input or fresh. The first argument names the target among
// the program's; files named after it are run first, which replays a crash found by a real
// fuzzing run. KV_FUZZ_SECONDS=0 in the environment replays the files alone, which makes a
// profile of a fixed set of inputs.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "KvFuzzTargets.h"

int main(int argc, char** argv) {
  const KvFuzzTarget* target = kvFuzzTargets;
  while (target->name && (argc < 2 || std::strcmp(target->name, argv[1]) != 0))
    ++target;
  if (!target->name) {
    std::fprintf(stderr, "usage: %s <target> [input files...]; the targets are:\n", argv[0]);
    for (const KvFuzzTarget* known = kvFuzzTargets; known->name; ++known)
      std::fprintf(stderr, "  %s\n", known->name);
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    std::vector<uint8_t> copy(bytes);
    copy.reserve(1);  // libFuzzer never hands over a null pointer, not even for empty input
    target->run(copy.data(), copy.size());
  }
  const std::string alphabet = target->alphabet ? target->alphabet() : "";
  std::mt19937_64 rng(20261213);
  std::vector<uint8_t> input;
  const char* seconds = std::getenv("KV_FUZZ_SECONDS");
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::seconds(seconds && *seconds ? std::atoi(seconds) : 2);
  long runs = 0;
  while (runs < 2000000 && std::chrono::steady_clock::now() < deadline) {
    if (input.empty() || rng() % 8 == 0) input.clear();
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const bool fromAlphabet = !alphabet.empty() && rng() % 4 != 0;
      const uint8_t byte =
          fromAlphabet ? uint8_t(alphabet[rng() % alphabet.size()]) : uint8_t(rng());
      const size_t at = input.empty() ? 0 : rng() % (input.size() + 1);
      switch (rng() % 3) {
        case 0:
          if (input.size() < 4096) input.insert(input.begin() + long(at), byte);
          break;
        case 1:
          if (at < input.size()) input[at] = byte;
          break;
        default:
          if (at < input.size()) input.erase(input.begin() + long(at));
          break;
      }
    }
    // An exactly-sized copy, so that the sanitizers see any read past the end.
    std::vector<uint8_t> copy(input);
    copy.reserve(1);  // libFuzzer never hands over a null pointer, not even for empty input
    target->run(copy.data(), copy.size());
    ++runs;
  }
  std::printf("%ld inputs\n", runs);
  return 0;
}
