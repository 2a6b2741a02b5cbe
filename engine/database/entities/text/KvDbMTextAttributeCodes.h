// The translations between the two forms of a multiline attribute's text: the single-line text
// string with its "%%" codes and the multiline text's contents with its format codes, and the
// MText attachment that matches a single-line text's alignment modes.
#ifndef KV_DB_MTEXT_ATTRIBUTE_CODES_H
#define KV_DB_MTEXT_ATTRIBUTE_CODES_H

#include <cstdint>

#include "KvString.h"

// The MText attachment (1 top left .. 9 bottom right) of a text's horizontal and vertical modes;
// a baseline text and the aligned, middle and fit modes count as top left.
int32_t kvdbAttachmentFromTextModes(int32_t horizontalMode, int32_t verticalMode);

// Replaces a leading "\W...;" code of the contents by the width factor's code (none for a factor
// of 1). True when the contents changed.
bool kvdbApplyWidthFactorCode(KvString& contents, double widthFactor);

// "%%U" and "%%O" toggles become underline and overline groups, "%%%" a percent sign. With
// fieldEnd, the percent sign that closes a field code (after ">") stays as it is.
KvString kvdbPercentCodesToMTextCodes(const KvString& text, bool fieldEnd);

// Format codes back to "%%" codes: underline and overline become toggles, stacks become lines,
// codes with arguments are dropped, percent signs outside field codes are doubled. keepParagraphs
// keeps "\P" breaks; fieldMode closes open toggles at every group end and drops "\P".
KvString kvdbMTextCodesToPercentCodes(const KvString& contents, bool keepParagraphs,
                                      bool fieldMode);

// The contents without their "\px...;" paragraph codes; empty when there was none to remove.
KvString kvdbRemoveParagraphIndentCodes(const KvString& contents);

// The single-line text string of multiline contents: breaks, underline and overline codes and
// unescaped braces dropped, escaped backslashes and braces unescaped.
KvString kvdbMTextAttributeSingleLine(const KvString& contents);

#endif  // KV_DB_MTEXT_ATTRIBUTE_CODES_H
