// The pieces of the value formatter (KvValueImpl::format) that stand on their own: printf-style
// formats from files checked before use, round-trip decimal text and date pictures. Format
// strings come from drawings (value group 300, field format option), so none of them ever
// reaches the C library's printf or strftime unchecked.
#ifndef KV_VALUE_FORMAT_H
#define KV_VALUE_FORMAT_H

#include <cstdint>
#include <string_view>

#include "KvString.h"

class KvTimeStamp;

// The one conversion a printf-style format may hold, besides any number of "%%".
enum class KvValueConversion {
  integer,  // d, i, x, X
  real,     // f, e, E, g, G
};

// Whether the format holds exactly one conversion of the kind (flags "-+ #0", a width and a
// precision of at most kvValueMaxPrintfField each, a length letter l, L, h or ll) and otherwise
// only text and "%%".
inline constexpr int32_t kvValueMaxPrintfField = 99;
bool kvValueIsSafePrintf(std::u16string_view format, KvValueConversion kind);

// The format with its one conversion applied to the number ("%%" gives "%"); a format that
// kvValueIsSafePrintf rejects is replaced by fallback, which must pass it. Numbers are in the
// "C" form whatever the process locale.
KvString kvValuePrintfInteger(std::u16string_view format, int64_t value,
                              std::u16string_view fallback = u"%d");
KvString kvValuePrintfReal(std::u16string_view format, double value,
                           std::u16string_view fallback = u"%g");

// The round-trip decimal text of expression formats: "0.000000000000000" for 0, fixed form with
// up to 17 characters (18 with a sign), exponential with 15 decimals above 999998 and at or below
// 0.00001.
KvString kvValueRoundTripDecimal(double value);

// A date as the value formatter shows it, the stamp already in local time. A picture holding "%"
// is a strftime picture from its last "%" on (one conversion, Windows' "#" flag understood;
// anything else gives the default "%#c"); any other picture is a Windows date-time picture (d to
// dddd, M to MMMM, y, yy, yyyy, g, h, hh, H, HH, m, mm, s, ss, t, tt, quoted literals) with
// English names, split into its date and its time part.
KvString kvValueFormatDate(const KvTimeStamp& stamp, const KvString& picture);

#endif  // KV_VALUE_FORMAT_H
