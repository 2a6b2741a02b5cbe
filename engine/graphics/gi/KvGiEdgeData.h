// Per-edge attributes of a mesh or shell: arrays borrowed from the caller for the one call that
// hands them over, each optional (null when absent), one entry per edge in the primitive's edge
// order (a mesh's row edges, then its column edges; a shell's faces in face-list order, each from
// its first vertex to its second first).
#ifndef KV_GI_EDGE_DATA_H
#define KV_GI_EDGE_DATA_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvGiSubEntityTraits.h"

// Visibility entries: 0 hides the edge.
inline constexpr uint8_t kvgiEdgeInvisible = 0;
inline constexpr uint8_t kvgiEdgeVisible = 1;

class KvGiEdgeData {
 public:
  void setColors(const int16_t* colors) { colors_ = colors; }
  void setTrueColors(const KvCmEntityColor* colors) { trueColors_ = colors; }
  void setLayers(const KvGiObjectId* layers) { layers_ = layers; }
  void setLinetypes(const KvGiObjectId* linetypes) { linetypes_ = linetypes; }
  void setSelectionMarkers(const intptr_t* markers) { selectionMarkers_ = markers; }
  void setVisibility(const uint8_t* visibility) { visibility_ = visibility; }

  const int16_t* colors() const { return colors_; }
  const KvCmEntityColor* trueColors() const { return trueColors_; }
  const KvGiObjectId* layers() const { return layers_; }
  const KvGiObjectId* linetypes() const { return linetypes_; }
  const intptr_t* selectionMarkers() const { return selectionMarkers_; }
  const uint8_t* visibility() const { return visibility_; }

 private:
  const int16_t* colors_ = nullptr;
  const KvCmEntityColor* trueColors_ = nullptr;
  const KvGiObjectId* layers_ = nullptr;
  const KvGiObjectId* linetypes_ = nullptr;
  const intptr_t* selectionMarkers_ = nullptr;
  const uint8_t* visibility_ = nullptr;
};

// The per-edge attributes of a shell or mesh under the name shell code uses for them.
using KvGiShellEdgeData = KvGiEdgeData;

#endif  // KV_GI_EDGE_DATA_H
