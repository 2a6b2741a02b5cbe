// Names matched against wildcard patterns, case-insensitively: "#" a digit, "@" a letter, "." a
// character that is neither, "?" any character, "*" any run, "[...]" a class ("[~...]" its
// complement, "a-z" ranges), "`" makes the next character ordinary, "~" in front negates, and
// commas separate alternatives.
#ifndef KV_WILDCARD_MATCH_H
#define KV_WILDCARD_MATCH_H

#include <cstdint>

class KvString;

bool kvdbMatchWildcard(const KvString& text, const KvString& pattern);

// The index of the first character of the text that is special in a pattern (space, "#", "*",
// ".", "?", "@", "[", "`" or "~"); -1 when there is none.
int32_t kvdbFindWildcardChar(const KvString& text);

#endif  // KV_WILDCARD_MATCH_H
