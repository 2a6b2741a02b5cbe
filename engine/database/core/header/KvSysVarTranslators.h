// Translators between the stored form of a system variable (what its getter gives and its setter
// takes) and the shown form (text, code 5005, or a 16-bit integer, code 5003), and the value
// adapters that the getters and the header round trip use.
#pragma once

#include "KvCmEntityColor.h"
#include "KvDbObjectId.h"
#include "KvString.h"

class KvDbDatabase;
class KvResBuf;

// Towards the stored form: a 16-bit 0 or 1 becomes code 290 with the bool; any other value raises
// the integer-range KvError_InvalidSysvarValue for 0 and 1 with an empty name. Towards the shown
// form: the bool becomes code 5003 with 0 or 1. The database is not used.
void kvdbSysVarBoolTranslator(KvDbDatabase* database, KvResBuf* value, int direction);

// Towards the stored form: the low byte of the 16-bit value becomes code 280, without a range
// test (300 is stored as 44). Towards the shown form: the byte, unsigned, becomes code 5003.
void kvdbSysVarInt8Translator(KvDbDatabase* database, KvResBuf* value, int direction);

// Towards the shown form: the 16-bit code page number becomes its stored name in upper case,
// code 5005 (eInvalidInput for a number outside the table). Towards the stored form: the name, in
// any case, becomes its number, code 5003; 0 for a name the table does not hold.
void kvdbSysVarCodePageTranslator(KvDbDatabase* database, KvResBuf* value, int direction);

// Sets the buffer to code 5005 holding the transparency as a user sees it: "ByLayer", "ByBlock",
// the percentage of transparency for an alpha value ("0" for opaque, "100" for clear), "." for
// method 3, and an empty text for any other method.
void kvdbSysVarTransparencyText(KvCmTransparency transparency, KvResBuf* value);

// Between a style's name (code 5005) and its id (code 330) in the dictionary containerId names,
// which is opened for read even when erased and must be a KvDbDictionary. Towards the stored
// form: an empty name gives the null id; an unknown name gives the null id only when it equals a
// non-empty defaultName code unit for code unit, otherwise eInvalidInput. Towards the shown form:
// the key under which the dictionary holds the id, or defaultName (when given) for none.
void kvdbTranslateStyleValue(KvDbObjectId containerId, KvResBuf* value, int direction,
                             const KvChar* defaultName);
