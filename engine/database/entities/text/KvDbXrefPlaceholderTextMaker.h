// The text that stands in the block of an external reference whose drawing is missing; the
// objects module's resolution finds it through its runtime class.
#ifndef KV_DB_XREF_PLACEHOLDER_TEXT_MAKER_H
#define KV_DB_XREF_PLACEHOLDER_TEXT_MAKER_H

void kvdbRegisterXrefPlaceholderText();
void kvdbUnregisterXrefPlaceholderText();

#endif  // KV_DB_XREF_PLACEHOLDER_TEXT_MAKER_H
