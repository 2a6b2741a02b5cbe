// Translators between the stored form of a system variable (what its getter gives and its setter
// takes) and the shown form (text, code 5005, or a 16-bit integer, code 5003), and the value
// adapters that the getters and the header round trip use.
#ifndef KV_SYS_VAR_TRANSLATORS_H
#define KV_SYS_VAR_TRANSLATORS_H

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
// The dictionary translator of the system-variable layer; the members below pass their
// dictionary and default name.
void kvdbSysVarDictionaryTranslator(KvDbObjectId containerId, KvResBuf* value, int direction,
                                    const KvChar* defaultName);
inline void kvdbTranslateStyleValue(KvDbObjectId containerId, KvResBuf* value, int direction,
                                    const KvChar* defaultName) {
  kvdbSysVarDictionaryTranslator(containerId, value, direction, defaultName);
}

// Between a record's name (code 5005) and its id (code 330) in the symbol table tableId names.
// Towards the stored form the table is opened for read (KvError_NotThatKindOfClass when it is not
// a symbol table); a text equal to specialName code unit for code unit gives the null id; any
// other text must name a record that is not erased, else eInvalidInput ("Invalid input").
// Towards the shown form the table is not opened: the null id gives specialName (empty when
// there is none), any other id its record's name (empty when the record cannot be read).
void kvdbSysVarSymbolTableTranslator(KvDbObjectId tableId, KvResBuf* value, int direction,
                                     const KvChar* specialName);

// The translators of the id-valued variables. Each needs the database (eNoDatabase without one)
// for its table or dictionary. The dictionary members ask for their dictionary with creation
// allowed, so translating in either direction makes a missing dictionary.
void kvdbSysVarTextStyleTranslator(KvDbDatabase* database, KvResBuf* value, int direction);
void kvdbSysVarLayerTranslator(KvDbDatabase* database, KvResBuf* value, int direction);
void kvdbSysVarLinetypeTranslator(KvDbDatabase* database, KvResBuf* value, int direction);
void kvdbSysVarDimStyleTranslator(KvDbDatabase* database, KvResBuf* value, int direction);
// "." stands for the null id (the world UCS).
void kvdbSysVarUcsTranslator(KvDbDatabase* database, KvResBuf* value, int direction);
// "." stands for the null id (the default arrow). A block name with one leading underscore is
// shown without it; such a shown name is accepted back: when no block has exactly the typed name,
// the block of the name with the underscore put back is taken.
void kvdbSysVarArrowBlockTranslator(KvDbDatabase* database, KvResBuf* value, int direction);
// Towards the stored form a name that is not in "ACAD_MLINESTYLE" gives the null id, without an
// error. Towards the shown form the id must open (its open error otherwise) as a multiline style
// (KvError_NotThatKindOfClass otherwise) and its name is shown.
void kvdbSysVarMlineStyleTranslator(KvDbDatabase* database, KvResBuf* value, int direction);
// "ACAD_MATERIAL", no default name: the empty text and the null id stand for each other.
void kvdbSysVarMaterialTranslator(KvDbDatabase* database, KvResBuf* value, int direction);
// "ACAD_VISUALSTYLE", no default name.
void kvdbSysVarVisualStyleTranslator(KvDbDatabase* database, KvResBuf* value, int direction);
// "ACAD_TABLESTYLE", default name "Standard".
void kvdbSysVarTableStyleTranslator(KvDbDatabase* database, KvResBuf* value, int direction);
// "ACAD_MLEADERSTYLE", default name "Standard".
void kvdbSysVarMLeaderStyleTranslator(KvDbDatabase* database, KvResBuf* value, int direction);
// "ACAD_DETAILVIEWSTYLE" and "ACAD_SECTIONVIEWSTYLE"; the default name is "Metric50" when the
// database's MEASUREMENT is 1, else "Imperial24".
void kvdbSysVarDetailViewStyleTranslator(KvDbDatabase* database, KvResBuf* value, int direction);
void kvdbSysVarSectionViewStyleTranslator(KvDbDatabase* database, KvResBuf* value, int direction);
// Towards the stored form the text must hold exactly one character ("\U+XXXX" and "\M+nXXXX"
// escapes count as one; "%%" codes are taken literally), else eInvalidInput; the buffer becomes
// code 5003 with the character's code. Towards the shown form the 16-bit code becomes the
// one-character text.
void kvdbSysVarDecimalSeparatorTranslator(KvDbDatabase* database, KvResBuf* value, int direction);
// Towards the stored form the text is read as a colour by the units formatter ("BYLAYER",
// "RGB:r,g,b", an index ...; eInvalidInput for anything else) into code 5011; towards the shown
// form the colour is written by the same formatter into code 5005. The database is not used.
void kvdbSysVarColorTranslator(KvDbDatabase* database, KvResBuf* value, int direction);

#endif  // KV_SYS_VAR_TRANSLATORS_H
