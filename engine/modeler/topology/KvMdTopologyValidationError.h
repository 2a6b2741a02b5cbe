#ifndef KV_MD_TOPOLOGY_VALIDATION_ERROR_H
#define KV_MD_TOPOLOGY_VALIDATION_ERROR_H

// What the topology validator records per violation: a code of its fixed table and the elements
// concerned. The same table gives the texts the validator's callers and the replay reports
// print, so a code reads the same everywhere.

#include <cstdint>

#include "KvArray.h"
#include "KvString.h"

class KvMdTopology;

enum KvMdTopologyErrorCode : int32_t {
#define KV_MD_TOPOLOGY_ERROR(code, name, message) name = code,
#include "KvMdTopologyErrorCodes.inc"
#undef KV_MD_TOPOLOGY_ERROR
};

// Codes 0 to kMdTopologyErrorCodeCount - 1 have messages.
inline constexpr int32_t kMdTopologyErrorCodeCount = kMdTopoShellHasEdges + 1;

// The message of a code; "Unknown message (code: %d)" with the code for one outside the table.
KvString kvmdTopologyErrorMessage(int32_t code);

struct KvMdTopologyValidationError {
  int32_t code = kMdTopoUnknownError;
  // Not owned, in the order the check names them; may hold one null entry (printed "NULL").
  KvArray<KvMdTopology*> topologies;

  // kvmdTopologyErrorMessage of the code.
  KvString codeText() const;
  // The labels of the elements ("F12": type letter, id modulo 100000) separated by one blank;
  // empty without elements.
  KvString topologyText() const;
  // codeText, ": ", topologyText: "Shell is not connected: S7".
  KvString text() const;
};

// The name the replay reports give the record.
using KvMdValidationError = KvMdTopologyValidationError;

#endif  // KV_MD_TOPOLOGY_VALIDATION_ERROR_H
