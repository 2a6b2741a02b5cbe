#include "KvDbPathNames.h"

#include <vector>

namespace {

// The components between backslashes; a trailing "\" gives no empty last component.
std::vector<KvString> componentsOf(const KvString& folder) {
  std::vector<KvString> parts;
  const int32_t n = folder.charCount();
  for (int32_t from = 0; from < n;) {
    int32_t to = folder.indexOf(u'\\', from);
    if (to < 0) to = n;
    parts.push_back(folder.substring(from, to - from));
    from = to + 1;
  }
  return parts;
}

}  // namespace

bool kvdbNormalizePath(KvString& path) { return kvdbCollapseDotSegments(path, u'\\'); }

bool kvdbCollapseDotSegments(KvString& path, KvChar separator) {
  const KvChar here[] = {separator, u'.', separator, 0};
  const KvChar up[] = {separator, u'.', u'.', separator, 0};
  const KvChar single[] = {separator, 0};
  while (path.replaceAll(here, single) > 0) {
  }
  for (int32_t at = path.indexOf(up); at >= 0; at = path.indexOf(up)) {
    const int32_t start = at > 0 ? path.substring(0, at).findLast(separator) + 1 : 0;
    const KvString before = path.substring(start, at - start);
    // Nothing to cancel: the path starts with the climb or climbs over a "..", or over a drive.
    if (before.isEmpty() || before == u".." || (before.charCount() == 2 && before[1] == u':'))
      return false;
    path.removeRange(start, at + 4 - start);
  }
  return true;
}

bool kvdbRelativeFolderPath(const KvString& from, const KvString& to, KvString& relative) {
  const std::vector<KvString> a = componentsOf(from);
  const std::vector<KvString> b = componentsOf(to);
  size_t shared = 0;
  while (shared < a.size() && shared < b.size() && a[shared].compareCodeUnits(b[shared]) == 0)
    ++shared;
  if (shared == 0) return false;
  KvString out;
  for (size_t i = shared; i < a.size(); ++i)
    out += u"..\\";
  if (out.isEmpty()) out = u".\\";
  for (size_t i = shared; i < b.size(); ++i) {
    out += b[i];
    out += u'\\';
  }
  relative = out;
  return true;
}

bool kvdbIsUncPath(const KvString& path) {
  return path.charCount() > 3 && path[0] == u'\\' && path[1] == u'\\' && path[2] != u'\\';
}

KvString kvdbLookupPath(const KvString& stored) {
  KvString path = stored;
  path.replaceAll(u'\\', u'/');
  const int32_t n = path.charCount();
  if (n >= 2 && path[1] == u':' &&
      ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')))
    path = path.substring(2);
  return path;
}
