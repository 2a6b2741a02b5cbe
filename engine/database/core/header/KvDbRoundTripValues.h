// The texts under which an older file version keeps header values it has no field for: the
// values of the variable dictionary "AcDbVariableDictionary" and the names of records that
// header variables refer to. A text written by one of these conversions reads back to the same
// value through its counterpart. Every failure is a KvError raised to the caller.
#ifndef KV_DB_ROUND_TRIP_VALUES_H
#define KV_DB_ROUND_TRIP_VALUES_H

#include <cstdint>

#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDbObjectId.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbObjectContext;
class KvResBuf;
template <class T>
class KvSmartPtr;

// "%d".
KvString kvdbIntToText(int32_t value);
// The decimal integer at the start of the text: leading white space skipped, an optional sign,
// the digits up to the first other character; 0 without digits; saturated to the 32-bit range.
// Never raises.
int32_t kvdbIntFromText(const KvString& text);

// "BYLAYER", "BYBLOCK", "NONE", "RGB:r,g,b" or the colour index in decimal.
KvString kvdbColorToText(const KvCmColor& color);
// Reads what kvdbColorToText writes (and the other forms of the units formatter); eInvalidInput
// for any other text.
KvCmColor kvdbColorFromText(const KvString& text);

// "ByLayer", "ByBlock", "." for method 3, else the percentage of transparency 0 to 90 (rounded
// half away from zero; anything above 90, which the reader refuses, written as 90); the empty
// text for an unknown method.
KvString kvdbFormatTransparency(KvCmTransparency transparency);
// Reads a transparency text from a buffer of code 5005 (any other code, or no buffer, raises
// eInvalidResBuf): white space around it ignored, letter case ignored for "BYLAYER" and
// "BYBLOCK"; "." gives method 3. An empty text raises eInvalidInput; a character other than a
// digit, or a percentage above 90, raises eOutOfRange. A percentage p gives the alpha
// floor((100 - p) * 255 / 100). The database is not used.
KvCmTransparency kvdbTransparencyFromResBuf(const KvResBuf* buffer, KvDbDatabase* database);
// The same for a text.
KvCmTransparency kvdbTransparencyFromText(const KvString& text, KvDbDatabase* database);

// Style ids by name in the drawing's style dictionaries ("ACAD_TABLESTYLE", "ACAD_MLEADERSTYLE",
// "ACAD_DETAILVIEWSTYLE", "ACAD_SECTIONVIEWSTYLE"; a missing dictionary is made). The empty name
// gives the style under the default name ("Standard"; "Metric50" for view styles of a metric
// drawing, else "Imperial24"), or the null id without one; any other name that the dictionary
// does not hold raises eInvalidInput. A dictionary entry of another class raises
// KvError_NotThatKindOfClass.
KvDbObjectId kvdbTableStyleIdByName(const KvString& name, KvDbDatabase* database);
KvDbObjectId kvdbMLeaderStyleIdByName(const KvString& name, KvDbDatabase* database);
KvDbObjectId kvdbDetailViewStyleIdByName(const KvString& name, KvDbDatabase* database);
KvDbObjectId kvdbSectionViewStyleIdByName(const KvString& name, KvDbDatabase* database);
// The key under which the style dictionary holds the id; the empty text when none does (the
// null id included).
KvString kvdbTableStyleName(KvDbObjectId id, KvDbDatabase* database);
KvString kvdbMLeaderStyleName(KvDbObjectId id, KvDbDatabase* database);
KvString kvdbDetailViewStyleName(KvDbObjectId id, KvDbDatabase* database);
KvString kvdbSectionViewStyleName(KvDbObjectId id, KvDbDatabase* database);
// The same four by the dictionary: one entry for callers that pick the dictionary at run time.
enum class KvDbStyleDictionary { kTableStyle, kMLeaderStyle, kDetailViewStyle, kSectionViewStyle };
KvString kvdbStyleNameFromId(KvDbStyleDictionary dictionary, KvDbObjectId id,
                             KvDbDatabase* database);

// The annotation scale ("ACDB_ANNOTATIONSCALES" context) of the name, after the collection has
// caught up with the drawing's scale list; null when no scale has the name or the drawing has no
// such collection. A context of another class raises KvError_NotThatKindOfClass.
KvSmartPtr<KvDbObjectContext> kvdbAnnotationScaleByName(const KvString& name,
                                                        KvDbDatabase* database);
// The scale's name; the empty text for null.
KvString kvdbAnnotationScaleName(KvSmartPtr<KvDbObjectContext> scale);

#endif  // KV_DB_ROUND_TRIP_VALUES_H
