// The fonts of shape-file text styles: the records through which shape entities and complex
// linetypes reach an SHX shape file. The style's file is found through the drawing's host, loaded
// through the font table of the database root module and kept there under the style's file name,
// so that every style naming the same file shares one font.
#ifndef KV_DB_SHAPE_FILE_FONTS_H
#define KV_DB_SHAPE_FILE_FONTS_H

#include <cstdint>

#include "KvDbObjectId.h"
#include "KvShxFont.h"
#include "KvString.h"

class KvDbDatabase;
class KvGiTextStyle;

// Where the host of the database (none: nothing) finds the style's shape file: under the name the
// host's font map gives it, else under its own name (leading white space removed), else under
// the host's substitute for it; empty when none of them is found.
KvString kvdbShapeFileFontPath(const KvGiTextStyle& style, KvDbDatabase* database);

// Gives a shape-file style its font and marks it resolved (style flag 0x100) and loaded (0x40).
// A font stored in the font table under the style's descriptor is taken; otherwise, with a
// database, the file found for it is loaded and stored there. A file that cannot be found or
// read gives the built-in one-space font, or the built-in linetype shapes when the file name
// contains "ltypeshp"; without a database the table's font or the one-space font is taken and
// nothing is stored. A style resolved before keeps its font. Raises eNotInitializedYet while the
// database root module is not loaded.
void kvdbLoadShapeFileFont(KvGiTextStyle& style, KvDbDatabase* database);

// A new font of the shapes that complex linetypes draw: TRACK1 (130), ZIG (131), BOX (132),
// CIRC1 (133), BAT (134), AMZIGZAG (135) and an unnamed space (32).
KvShxFontPtr kvdbLineTypeShapeFont();

// The shape number of a shape name (case ignored) in the shape file of the text style record;
// 0 when the id does not open as a text style record flagged as a shape file, when its file
// yields no SHX font, or when no shape has that name. Loads the record's font when it has none.
uint16_t kvdbShapeIndexByName(KvDbObjectId styleId, const KvString& shapeName);
// The name of the shape of that number under the same conditions; empty otherwise.
void kvdbShapeNameByIndex(KvString& shapeName, KvDbObjectId styleId, uint16_t shapeNumber);

#endif  // KV_DB_SHAPE_FILE_FONTS_H
