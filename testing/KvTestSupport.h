#ifndef KV_TEST_SUPPORT_H
#define KV_TEST_SUPPORT_H

// Helpers shared by the runtime's tests.

#include <cstdio>
#include <ostream>

#include "KvAnsiString.h"
#include "KvError.h"
#include "KvString.h"

// Failure messages show the text (other than printable ASCII escaped) rather than an object dump.
inline void PrintTo(const KvString& s, std::ostream* os) {
  *os << "u\"";
  for (KvChar c : s.view()) {
    if (c >= 0x20 && c < 0x7F) {
      *os << char(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", unsigned(c));
      *os << escaped;
    }
  }
  *os << "\" (" << s.charCount() << " units)";
}

inline void PrintTo(const KvAnsiString& s, std::ostream* os) {
  *os << '"';
  for (int32_t i = 0; i < s.length(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s.c_str()[i]);
    if (c >= 0x20 && c < 0x7F) {
      *os << char(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(c));
      *os << escaped;
    }
  }
  *os << "\" (code page " << int(s.codePage()) << ")";
}

// The result code of the KvError that f raises, or eOk when it raises none.
template <class F>
KvResult errorRaisedBy(F&& f) {
  try {
    f();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

#endif  // KV_TEST_SUPPORT_H
