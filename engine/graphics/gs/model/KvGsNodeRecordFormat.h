// Section types and node type codes of a model's cache record, shared by its writer and reader.
#ifndef KV_GS_NODE_RECORD_FORMAT_H
#define KV_GS_NODE_RECORD_FORMAT_H

#include <cstdint>

#include "KvGsFiler.h"

class KvGsNode;

namespace kvgsnoderecord {

// The model's own client state.
constexpr int32_t kModelClientSection = 8;
// One node of a chain: its key, its type code, then its record.
constexpr int32_t kNodeSection = 9;
// A node's client state, inside its record.
constexpr int32_t kNodeClientSection = 10;

// An entity node's metafile holder.
constexpr int32_t kMetafileSection = 11;
// One part's geometry as a vectorizer records it.
constexpr int32_t kGeometrySection = 12;
// What a vectorizer keeps of a material node, inside its record.
constexpr int32_t kMaterialClientSection = 13;

// One block-reference implementation.
constexpr int32_t kReferenceImplSection = 14;

// A model keeps one list per kind: block, container, layer, entity, material.
constexpr int32_t kListCount = 5;

// Pointer keys are 4 bytes in these records.
constexpr int32_t kKeySize = 4;

// The substitution kind under which every restored node is announced and asked for, so that a
// forged key never puts an object of another class into a node link.
inline KvGsFiler::Substitutor::Kind nodeKind() { return kvgsSubstitutionKind<KvGsNode>(); }

}  // namespace kvgsnoderecord

#endif  // KV_GS_NODE_RECORD_FORMAT_H
