#include "KvPathNames.h"

#include <string>
#include <vector>

namespace {

std::vector<std::u16string> folderNames(std::u16string_view path) {
  std::vector<std::u16string> names;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) names.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

}  // namespace

bool kvNormalizePath(KvString& path) {
  std::u16string text(path.view());
  for (size_t at; (at = text.find(u"\\.\\")) != std::u16string::npos;) text.erase(at, 2);
  bool ok = true;
  for (size_t at; (at = text.find(u"\\..\\")) != std::u16string::npos;) {
    const size_t folder = at == 0 ? std::u16string::npos : text.rfind(u'\\', at - 1);
    const size_t nameStart = folder == std::u16string::npos ? 0 : folder + 1;
    if (at == 0 || nameStart == at) {
      // Nothing to step up from: the step stays and the path is not normal.
      ok = false;
      break;
    }
    // "a\b\..\c": the name and the step go, one backslash stays.
    text.erase(nameStart, at + 4 - nameStart);
  }
  path = KvString(std::u16string_view(text));
  return ok;
}

bool kvMakeRelativeFolder(const KvString& base, const KvString& target, KvString& result) {
  const std::vector<std::u16string> from = folderNames(base.view());
  const std::vector<std::u16string> to = folderNames(target.view());
  size_t shared = 0;
  while (shared < from.size() && shared < to.size() && from[shared] == to[shared]) ++shared;
  if (shared == 0) return false;
  std::u16string out;
  for (size_t i = shared; i < from.size(); ++i) out += u"..\\";
  if (out.empty()) out = u".\\";
  for (size_t i = shared; i < to.size(); ++i) out += to[i] + u"\\";
  if (out.back() != u'\\') out += u'\\';
  result = KvString(std::u16string_view(out));
  return true;
}
