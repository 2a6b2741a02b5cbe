#ifndef KV_SOURCE_DATE_EPOCH_H
#define KV_SOURCE_DATE_EPOCH_H

#include <cstdint>

// A fixed clock for reproducible output, after the reproducible-builds convention: when the
// environment's SOURCE_DATE_EPOCH holds a count of seconds since 1970-01-01 00:00 UTC, "now" is
// that instant (whole seconds) and every random source of the engine (identifiers, the seeds a
// file format draws) follows from it, so one drawing converted twice gives the same bytes. Unset,
// or anything but decimal digits, or past the end of year 9999, the clock and the random sources
// are the system's.
//
// The variable is read at each call, so a caller may set and clear it between saves.

// The fixed instant, or false when the clock runs.
bool kvrxSourceDateEpoch(int64_t& seconds);

// Seconds since 1970-01-01 00:00 UTC: the fixed instant when there is one, else the system clock.
int64_t kvrxUnixSecondsNow();

// The next of a sequence of 64-bit words that restarts from the fixed instant whenever the
// variable changes: the random bytes the engine draws while the clock is fixed. Only meaningful
// when kvrxSourceDateEpoch is true.
uint64_t kvrxFixedRandomWord();

#endif  // KV_SOURCE_DATE_EPOCH_H
