#include "KvCodePageNames.h"

#include "KvPlatformText.h"
#include "KvRaise.h"
#include "KvString.h"

namespace {

// Rows 43 to 45 differ from the conversion table: files name them by their own tokens.
constexpr const KvChar* kNames[kvCodePageNameCount] = {
    u"undefined", u"ascii",     u"iso8859-1", u"iso8859-2", u"iso8859-3", u"iso8859-4",
    u"iso8859-5", u"iso8859-6", u"iso8859-7", u"iso8859-8", u"iso8859-9", u"dos437",
    u"dos850",    u"dos852",    u"dos855",    u"dos857",    u"dos860",    u"dos861",
    u"dos863",    u"dos864",    u"dos865",    u"dos869",    u"dos932",    u"mac-roman",
    u"big5",      u"ksc5601",   u"johab",     u"dos866",    u"ansi_1250", u"ansi_1251",
    u"ansi_1252", u"gb2312",    u"ansi_1253", u"ansi_1254", u"ansi_1255", u"ansi_1256",
    u"ansi_1257", u"ansi_874",  u"ansi_932",  u"ansi_936",  u"ansi_949",  u"ansi_950",
    u"ansi_1361", u"ansi_1200", u"ansi_1258", u"cnt",
};

}  // namespace

KvString kvCodePageName(KvCodePage codePage) {
  if (uint32_t(codePage) >= uint32_t(kvCodePageNameCount)) kvThrowError(eInvalidInput);
  return KvString(kNames[codePage]);
}

KvCodePage kvCodePageFromName(const KvString& name) {
  const std::u16string_view text = name.view();
  // Entry 0 ("undefined") is never matched: an unknown name and that one both give 0.
  for (int32_t id = kvCodePageNameCount - 1; id >= 1; --id) {
    const std::u16string_view entry(kNames[id]);
    if (entry.size() != text.size()) continue;
    size_t i = 0;
    while (i < text.size() && kvrxToLower(text[i]) == entry[i])
      ++i;
    if (i == text.size()) return KvCodePage(id);
  }
  return kvCodePageUndefined;
}
