#ifndef KV_RANDOM_GEN_H
#define KV_RANDOM_GEN_H

#include <cstdint>
#include <memory>

// A seedable source of pseudo-random 32-bit draws. One generator belongs to one thread at a time.
class KvRandomGen {
 public:
  virtual ~KvRandomGen() = default;
  // A new generator of the same kind in the same state; null when it cannot be allocated.
  virtual std::unique_ptr<KvRandomGen> clone() const = 0;
  virtual void seed(uint32_t s) = 0;
  virtual uint32_t state() const = 0;
  virtual void maxValue(uint32_t& largest) const = 0;
  // Advances and returns the next draw, in 0 to maxValue.
  virtual uint32_t next() = 0;
};

// The minimal-standard Lehmer generator: state = state * 48271 mod (2^31 - 1). Draws lie in
// 1 to 2^31 - 2; the state is never 0.
class KvRandomGenMinstd : public KvRandomGen {
 public:
  static constexpr uint32_t kModulus = 2147483647u;
  static constexpr uint32_t kMultiplier = 48271u;
  // The state a seed of 0 (or of the modulus) becomes, since 0 would repeat forever.
  static constexpr uint32_t kZeroSeedState = 1000000000u;

  explicit KvRandomGenMinstd(uint32_t initialState = 1) : state_(initialState) {}
  std::unique_ptr<KvRandomGen> clone() const override;
  void seed(uint32_t s) override;
  uint32_t state() const override { return state_; }
  void maxValue(uint32_t& largest) const override { largest = kModulus; }
  uint32_t next() override;

 private:
  uint32_t state_;
};

// Draws 64-bit values, integers in a range and doubles in a range from a generator. It owns
// the generator. Sources built without one share a fixed start, so their sequences repeat from
// run to run: the modeller and the geometry sampling rely on that for reproducible results.
class KvRandomSource {
 public:
  // Null makes a minimal-standard generator in state 1.
  explicit KvRandomSource(std::unique_ptr<KvRandomGen> generator = nullptr);
  KvRandomSource(const KvRandomSource&) = delete;
  KvRandomSource& operator=(const KvRandomSource&) = delete;

  // k draws combined as digits of base m + 1, wrapping in 64 bits.
  uint64_t next64();
  // lo + next64() mod (hi - lo + 1). The caller passes lo <= hi; a reversed range answers lo.
  int32_t uniformInt(int32_t lo, int32_t hi);
  // In [lo, hi): lo + (next64() without its top bit) * 2^-63 * (hi - lo).
  double uniformReal(double lo, double hi);

  KvRandomGen& generator() const { return *generator_; }
  uint32_t maxDraw() const { return maxDraw_; }
  // How many draws make one 64-bit value: the fewest whose combined range reaches 2^64 - 1.
  uint32_t drawsPer64() const { return drawsPer64_; }

 private:
  std::unique_ptr<KvRandomGen> generator_;
  uint32_t maxDraw_ = 0;
  uint32_t drawsPer64_ = 1;
};

#endif  // KV_RANDOM_GEN_H
