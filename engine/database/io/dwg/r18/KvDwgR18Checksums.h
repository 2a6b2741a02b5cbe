// The check values of the 2004 container: the page checksum (Adler-32 sums continued from a
// seed), the header mask sequence and the CRC-32 of the header block.
#ifndef KV_DWG_R18_CHECKSUMS_H
#define KV_DWG_R18_CHECKSUMS_H

#include <cstddef>
#include <cstdint>

// The Adler-32 sums of RFC 1950 continued from seed instead of 1 (low half sum 1, high half
// sum 2). Seed 0 over any run of zero bytes, and any seed over no bytes, give the seed back.
uint32_t kvdbR18PageChecksum(uint32_t seed, const uint8_t* bytes, size_t length);

// Fills bytes[0, length) with the header mask sequence from its start: a 32-bit state from 1,
// state = state * 214013 + 2531011, each byte bits 16 to 23 of the new state.
void kvdbR18HeaderMask(uint8_t* bytes, size_t length);

// The standard CRC-32 (ISO-HDLC, as zlib computes it) continued from a finished value: pass 0
// for a fresh computation, or an earlier result to extend it.
uint32_t kvdbCrc32(uint32_t crc, const uint8_t* bytes, size_t length);

#endif  // KV_DWG_R18_CHECKSUMS_H
