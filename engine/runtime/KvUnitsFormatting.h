// Distance and angle texts in a drawing's units settings, as the units formatters show them:
// scientific, decimal, engineering, architectural and fractional distances; decimal degrees,
// degrees/minutes/seconds, grads, radians and surveyor's bearings.
//
// Settings passed with the calls:
//  - distance units: 1 scientific, 2 decimal, 3 engineering, 4 architectural, 5 fractional;
//    anything else is decimal. Angle units: 0 decimal degrees, 1 degrees/minutes/seconds,
//    2 grads, 3 radians, 4 surveyor's units; anything else is decimal degrees.
//  - precision: a negative value counts as 0.
//  - zero suppression bits: 1 zero feet, 2 zero inches, 4 the leading zero of a decimal below 1,
//    8 trailing zeros of a decimal (with the point when nothing follows it).
//  - unit mode: 0 the display form ("1'-2 1/2\"", "N 45d0'0\" E"); any other value the input form
//    ("1'2-1/2\"", "N45d0'0\"E").
//  - separators: null, or equal to ".", leaves the decimal point; a thousands separator is used
//    only for values of 1000 and above.
// None of the routines fails on a number: infinities and NaN are written as their names.
#ifndef KV_UNITS_FORMATTING_H
#define KV_UNITS_FORMATTING_H

#include "KvRuntimeTypes.h"

class KvString;

// Sets out to the distance's text. area counts 144 units to the foot instead of 12.
void kvrxFormatDistance(KvString& out, double value, bool area, int units, int precision,
                        int zeroSuppression, int unitMode, const KvChar* decimalSeparator = nullptr,
                        const KvChar* thousandsSeparator = nullptr);

// Sets out to the text of an angle given as a fraction of a full turn in [0, 1).
void kvrxFormatAngle(KvString& out, double turn, int units, int precision, int zeroSuppression,
                     int unitMode, const KvChar* decimalSeparator = nullptr);

// The fraction of a full turn in [0, 1) of an angle in radians.
double kvrxTurnOfAngle(double radians);

// The digits of |value| with the precision, the zero suppression bits 4 and 8 and the
// separators applied, "-" in front of a negative value.
KvString kvrxFormatDecimal(double value, int precision, int zeroSuppression,
                           const KvChar* decimalSeparator, const KvChar* thousandsSeparator);

// Feet, inches and a fraction of an inch with the inch and foot marks.
KvString kvrxFormatFeetInches(bool negative, int64_t feet, int64_t inches, int64_t numerator,
                              int64_t denominator, int zeroSuppression, int unitMode);

// Lowers precision so that the integer digits of value and the decimals stay within the 16
// significant digits a double holds.
void kvrxLimitPrecision(double value, int& precision);

// |value| rounded to 1 / 2^precision (precision 0 to 30), split into a whole number and a reduced
// fraction; the sign goes on the whole number. Magnitudes beyond 9e18 count as 9e18.
void kvrxSplitFraction(double value, int64_t& whole, int64_t& numerator, int64_t& denominator,
                       int precision);

// The scale of the smallest step of a degrees/minutes/seconds text of the precision: 1 for whole
// degrees, 60 for minutes, 3600 for seconds, then tenths of seconds and so on.
double kvrxDmsScale(int precision);
// degrees rounded to the precision's step and split into degrees, minutes and seconds.
void kvrxSplitDms(double degrees, int& wholeDegrees, int& minutes, double& seconds, int precision);
KvString kvrxFormatDms(int degrees, int minutes, double seconds, int precision);

// True when value is below half of the last place of the precision.
bool kvrxRoundsToZero(double value, int precision);

// Parsing what the formatting above writes, in either unit mode. Every malformed text raises
// KvError eInvalidInput; nothing is returned partially.

// A distance: a plain or scientific number, feet and inches ("1'-2 1/2\"", "1'2-1/2"), inches
// with a fraction ("2 1/2", "3/4"); feet-and-inch texts come back in inches. Leading blanks and
// one sign are allowed, trailing characters are not.
double kvrxParseDistance(const KvString& text);
// An angle in radians: degrees ("45", "45d30'0\"", "45d"), grads ("100g"), radians ("1.5r")
// or a bearing ("N 45d E", "S45dW", "N"); the result is not brought within one turn.
double kvrxParseAngle(const KvString& text);
// Degrees from up to three marked components (d, ', ") or one bare number at the cursor, which
// moves past what was read.
double kvrxParseDmsDegrees(const KvChar*& cursor);
// An integer: one optional sign, then at least one digit, within minimum and maximum inclusive.
int kvrxParseIntInRange(const KvString& text, int minimum, int maximum);

// Number readers on a cursor into zero-ended text; the cursor moves past what was read.
// A run of digits; raises eInvalidInput when the first character is not a digit.
double kvrxParseDigits(const KvChar*& cursor);
// Digits (or none before a "."), an optional "." with digits and an optional exponent ("e" or
// "E", "+", "-", digits); an exponent letter without digits is read and ignored. *hadPoint and
// *hadExponent, when given, are set to true when a point or an exponent letter was read and are
// left alone otherwise. Raises eInvalidInput when the text starts with neither a digit nor ".".
double kvrxParseUnsignedNumber(const KvChar*& cursor, bool* hadPoint = nullptr,
                               bool* hadExponent = nullptr);

#endif  // KV_UNITS_FORMATTING_H
