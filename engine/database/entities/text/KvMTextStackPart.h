// Text written into one part of an MText stack (the upper or the lower text of a "\S" code).
#ifndef KV_MTEXT_STACK_PART_H
#define KV_MTEXT_STACK_PART_H

#include <cstdint>
#include <string>

#include "KvRuntimeTypes.h"

// Appends the text so that the stack reader takes every character back as text: the kind
// characters ("/", "#", "^", "~"), the code's end (";") and the backslash are escaped.
void kvMTextAppendStackPart(std::u16string& code, const KvChar* text, int32_t length);

#endif  // KV_MTEXT_STACK_PART_H
