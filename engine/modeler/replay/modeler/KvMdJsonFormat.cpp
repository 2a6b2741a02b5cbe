#include "KvMdJsonFormat.h"

#include "KvMdTopology.h"

const KvJsonEnumName kvmdTopologyTypeNames[] = {
    {kMdBody, "body"}, {kMdComplex, "complex"}, {kMdShell, "shell"},
    {kMdFace, "face"}, {kMdLoop, "loop"},       {kMdCoedge, "coedge"},
    {kMdEdge, "edge"}, {kMdVertex, "vertex"},   {0, nullptr},
};

int32_t kvmdElementNumber(const KvMdTopology* element) {
  if (element->index >= 0) return element->index;
  // Not placed by a storage: what its id says, -1 for an element never numbered.
  return element->id % kMdIdStride;
}
