// Colours read from text: "BYLAYER", "BYBLOCK", ".", "RGB:r,g,b" or "r,g,b", colour names and
// colour indexes, as units formatters and users write them.
#ifndef KV_COLOR_TEXT_H
#define KV_COLOR_TEXT_H

#include <cstdint>

class KvCmColorBase;
class KvString;

// Sets the colour from the text (quotes at either end and case ignored) and answers true; with a
// method restriction other than 0 only texts of that method count, and others give false and
// leave the colour as it was. An RGB text without exactly three parts of 0 to 255, or an index
// outside 0 to 256, raises eInvalidInput.
bool kvParseColorText(const KvString& text, KvCmColorBase& color, uint8_t restriction);

#endif  // KV_COLOR_TEXT_H
