#include "KvHostPath.h"

#include <cstring>

#include "KvArray.h"
#include "KvTextConversion.h"

bool kvHostBytes(const KvString& text, std::string& bytes) {
  const std::u16string_view units = text.view();
  if (units.find(u'\0') != std::u16string_view::npos) return false;
  if (units.empty()) {
    bytes.clear();
    return true;
  }
  KvArray<char> utf8;
  kvrxWideToUtf8(units.data(), int32_t(units.size()), utf8);
  bytes.assign(utf8.data(), size_t(utf8.length() - 1));
  return true;
}

bool kvHostPath(const KvString& name, std::string& path) {
  if (!kvHostBytes(name, path)) return false;
  // Backslash never occurs inside a multibyte UTF-8 sequence, so bytes can be replaced as is.
  for (char& c : path)
    if (c == '\\') c = '/';
  return true;
}

KvString kvHostText(const char* text) {
  if (!text || !*text) return KvString();
  KvArray<KvChar> units;
  kvrxUtf8ToWide(text, 0, units);
  return KvString(units.data(), units.length() - 1);
}

KvString kvHostErrorText(int errorNumber) {
  char buffer[256];
  // The GNU form returns its text, which need not be in the buffer.
  const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
  return kvHostText(text);
}
