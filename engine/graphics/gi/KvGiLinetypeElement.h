// One element of a linetype's dash pattern, shared by linetype records, their traits and the
// linetype applier.
#ifndef KV_GI_LINETYPE_ELEMENT_H
#define KV_GI_LINETYPE_ELEMENT_H

#include <cstdint>

#include "KvGeVector2d.h"
#include "KvGiSubEntityTraits.h"  // KvGiObjectId
#include "KvString.h"

// One element of a pattern. Default-constructed it is a dot: every number 0, no text, no style.
struct KvGiLinetypeElement {
  enum Flags : uint16_t {
    kAbsoluteRotation = 0x1,  // rotation measured from the world x axis, not the curve
    kText = 0x2,              // carries `text` in the font of `styleId`
    kShape = 0x4,             // carries shape `shapeNumber` of the shape file of `styleId`
    kUpright = 0x8,           // text turned so that it never reads upside down
  };

  // Positive: a dash of that length; negative: a gap; zero: a dot.
  double length = 0.0;
  double shapeScale = 0.0;
  // Radians, never scaled.
  double shapeRotation = 0.0;
  uint16_t flags = 0;
  // Meaningful only with kShape.
  uint16_t shapeNumber = 0;
  // x along the curve direction, y to its left.
  KvGeVector2d shapeOffset;
  KvString text;
  // The text style record of the font or shape file; not owned.
  KvGiObjectId styleId = nullptr;
};

#endif  // KV_GI_LINETYPE_ELEMENT_H
