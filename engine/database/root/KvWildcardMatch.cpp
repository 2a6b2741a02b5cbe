#include "KvWildcardMatch.h"

#include <string>
#include <string_view>
#include <vector>

#include "KvString.h"

namespace {

using Text = std::u16string_view;

KvChar foldCase(KvChar c) {
  if (c >= u'A' && c <= u'Z') return KvChar(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return KvChar(c + 32);
  return c;
}

bool isDigit(KvChar c) { return c >= u'0' && c <= u'9'; }

// Letters of the Latin scripts by their case pair; any character beyond Latin-1 counts as one,
// as the names of other scripts are made of letters.
bool isLetter(KvChar c) {
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
  if (c >= 0xC0 && c <= 0xFF) return c != 0xD7 && c != 0xF7;
  return c > 0xFF;
}

bool sameChar(KvChar a, KvChar b) { return foldCase(a) == foldCase(b); }

// A bracket class starting after its "[": the class's length up to and including the "]", or 0
// when it is not closed.
size_t classLength(Text p) {
  size_t i = 0;
  if (i < p.size() && p[i] == u'~') ++i;
  if (i < p.size() && p[i] == u']') ++i;
  while (i < p.size() && p[i] != u']')
    ++i;
  return i < p.size() ? i + 1 : 0;
}

bool inClass(Text body, KvChar c) {
  const bool negate = !body.empty() && body[0] == u'~';
  if (negate) body.remove_prefix(1);
  const KvChar folded = foldCase(c);
  bool found = false;
  for (size_t i = 0; i < body.size() && !found; ++i) {
    // A hyphen between two characters makes a range; first or last it is itself.
    if (i + 2 < body.size() && body[i + 1] == u'-') {
      found = folded >= foldCase(body[i]) && folded <= foldCase(body[i + 2]);
      i += 2;
    } else {
      found = foldCase(body[i]) == folded;
    }
  }
  return found != negate;
}

bool matchHere(Text p, Text t) {
  while (!p.empty()) {
    const KvChar c = p[0];
    if (c == u'*') {
      while (!p.empty() && p[0] == u'*')
        p.remove_prefix(1);
      if (p.empty()) return true;
      for (size_t i = 0; i <= t.size(); ++i)
        if (matchHere(p, t.substr(i))) return true;
      return false;
    }
    if (c == u' ') {
      size_t k = 0;
      while (k < p.size() && p[k] == u' ')
        ++k;
      size_t m = 0;
      while (m < t.size() && t[m] == u' ')
        ++m;
      if (m < k) return false;
      p.remove_prefix(k);
      t.remove_prefix(m);
      continue;
    }
    if (t.empty()) return false;
    const KvChar x = t[0];
    size_t used = 1;
    bool ok = false;
    switch (c) {
      case u'#':
        ok = isDigit(x);
        break;
      case u'@':
        ok = isLetter(x);
        break;
      case u'.':
        ok = !isLetter(x) && !isDigit(x);
        break;
      case u'?':
        ok = true;
        break;
      case u'`':
        if (p.size() > 1) {
          ok = sameChar(p[1], x);
          used = 2;
        } else {
          ok = x == u'`';
        }
        break;
      case u'[': {
        const size_t n = classLength(p.substr(1));
        if (n == 0) {
          ok = x == u'[';
        } else {
          ok = inClass(p.substr(1, n - 1), x);
          used = n + 1;
        }
        break;
      }
      default:
        ok = sameChar(c, x);
        break;
    }
    if (!ok) return false;
    p.remove_prefix(used);
    t.remove_prefix(1);
  }
  return t.empty();
}

// Runs of "*" become one; a "`" keeps the character after it ordinary.
std::u16string collapseStars(Text p) {
  std::u16string out;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == u'`' && i + 1 < p.size()) {
      out += p[i];
      out += p[++i];
      continue;
    }
    if (p[i] == u'*' && !out.empty() && out.back() == u'*' &&
        !(out.size() >= 2 && out[out.size() - 2] == u'`'))
      continue;
    out += p[i];
  }
  return out;
}

std::vector<std::u16string> alternatives(const std::u16string& p) {
  std::vector<std::u16string> parts(1);
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == u'`' && i + 1 < p.size()) {
      parts.back() += p[i];
      parts.back() += p[++i];
    } else if (p[i] == u',') {
      parts.emplace_back();
    } else {
      parts.back() += p[i];
    }
  }
  return parts;
}

}  // namespace

bool kvdbMatchWildcard(const KvString& text, const KvString& pattern) {
  const Text t = text.view();
  for (const std::u16string& alternative : alternatives(collapseStars(pattern.view()))) {
    Text p = alternative;
    const bool negate = !p.empty() && p[0] == u'~';
    if (negate) p.remove_prefix(1);
    if (matchHere(p, t) != negate) return true;
  }
  return false;
}

int32_t kvdbFindWildcardChar(const KvString& text) {
  const Text t = text.view();
  for (size_t i = 0; i < t.size(); ++i)
    if (Text(u" #*.?@[`~").find(t[i]) != Text::npos) return int32_t(i);
  return -1;
}
