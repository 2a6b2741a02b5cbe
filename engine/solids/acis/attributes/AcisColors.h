// The colour attributes of a record (faces, edges and the other coloured records): the index,
// true, RGB and TSL colours its attribute chain holds, and their setting, which updates the
// first attribute of each kind in place and appends what is missing.
#ifndef ACIS_COLORS_H
#define ACIS_COLORS_H

#include <cstdint>

#include "AcisEntity.h"

namespace ACIS {

// Colour kinds, as bits.
constexpr int kColorIndex = 1;
constexpr int kColorTrue = 2;
constexpr int kColorRgb = 4;
constexpr int kColorTsl = 8;

// The value of the first attribute of the kind along the chain; false (out left alone) when the
// chain holds none, or a true colour of no colour method. Code 13 when the chain links a record
// that is no attribute.
bool colorIndexOf(ENTITY& record, uint16_t& index);
bool trueColorOf(ENTITY& record, uint32_t& packed);
bool rgbColorOf(ENTITY& record, double rgb[3]);
bool tslColourOf(ENTITY& record, uint16_t& colour);

// Whether the chain holds an index, true or RGB colour of the kinds asked.
bool hasColor(ENTITY& record, int kinds);
// Takes every colour attribute of the kinds off the chain and deletes it; true when any went.
bool removeColors(ENTITY& record, int kinds);
// Unless force, nothing happens (false) when the chain holds a colour of kindsToTest. Otherwise
// the first attribute of each kind to set takes the colour (index: the index; true and TSL: the
// packed colour; RGB: its red, green and blue bytes), every other colour attribute is deleted
// when remove is set, and the kinds not met are appended in the order index, true, RGB, TSL.
// True when an attribute was deleted.
bool setColor(ENTITY& record, uint32_t packed, uint16_t index, bool remove, bool force,
              int kindsToSet, int kindsToTest);
// setColor forced when keep is clear, testing index and true colours.
bool setColorWithIndex(ENTITY& record, uint32_t packed, uint16_t index, bool remove, bool keep,
                       int kinds);

}  // namespace ACIS

#endif  // ACIS_COLORS_H
