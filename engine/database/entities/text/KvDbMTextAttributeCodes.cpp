#include "KvDbMTextAttributeCodes.h"

#include <cmath>
#include <string>

#include "KvFormatDouble.h"

namespace {

bool takesArgument(KvChar letter) {
  switch (letter) {
    case u'A': case u'C': case u'F': case u'H': case u'Q': case u'T': case u'W':
    case u'a': case u'c': case u'f': case u'h': case u'q': case u't': case u'w':
      return true;
    default:
      return false;
  }
}

KvString toKvString(const std::u16string& s) { return KvString(std::u16string_view(s)); }

}  // namespace

int32_t kvdbAttachmentFromTextModes(int32_t horizontalMode, int32_t verticalMode) {
  if (horizontalMode < 0 || horizontalMode > 2) return 1;
  switch (verticalMode) {
    case 1:
      return 7 + horizontalMode;
    case 2:
      return 4 + horizontalMode;
    case 3:
      return 1 + horizontalMode;
    default:
      return 1;
  }
}

bool kvdbApplyWidthFactorCode(KvString& contents, double widthFactor) {
  bool changed = false;
  const std::u16string_view v = contents.view();
  if (v.size() >= 2 && v[0] == u'\\' && v[1] == u'W') {
    const size_t semicolon = v.find(u';');
    if (semicolon != std::u16string_view::npos && semicolon >= 1) {
      contents = KvString(v.substr(semicolon + 1));
      changed = true;
    }
  }
  if (std::fabs(widthFactor - 1.0) > 1e-10) {
    KvString factor;
    kvrxFormatDouble(factor, widthFactor, 'f', 5, 0);
    contents = KvString(u"\\W") + factor + KvString(u";") + contents;
    changed = true;
  }
  return changed;
}

KvString kvdbPercentCodesToMTextCodes(const KvString& text, bool fieldEnd) {
  const std::u16string_view s = text.view();
  std::u16string out;
  out.reserve(s.size() + 8);
  bool toggle = false;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == u'%' && i + 2 < s.size() && s[i + 1] == u'%') {
      const KvChar c = s[i + 2];
      if (c == u'U' || c == u'O') {
        out += toggle ? u"}" : (c == u'U' ? u"{\\L" : u"{\\O");
        toggle = !toggle;
        i += 3;
        continue;
      }
      if (c == u'%') {
        if (fieldEnd && i > 0 && s[i - 1] == u'>') {
          out += u'%';
          i += 1;
        } else {
          out += u'%';
          i += 3;
        }
        continue;
      }
    }
    out += s[i];
    ++i;
  }
  return toKvString(out);
}

KvString kvdbMTextCodesToPercentCodes(const KvString& contents, bool keepParagraphs,
                                      bool fieldMode) {
  const std::u16string_view s = contents.view();
  const size_t length = s.size();
  std::u16string out;
  out.reserve(length * 3);
  bool underline = false;
  bool overline = false;
  bool underlineCodeSeen = false;
  bool inStack = false;
  int64_t written = 0;
  size_t i = 0;
  while (i < length) {
    const KvChar c = s[i];
    if (c == u'{') {
      written = 0;
      ++i;
      continue;
    }
    if (c == u'}') {
      if (fieldMode) {
        if (underline)
          out += u"%%U";
        else if (overline)
          out += u"%%O";
      }
      underline = overline = underlineCodeSeen = false;
      if (inStack) {
        inStack = false;
        if (i + 1 < length) out += u"\\P";
      }
      ++i;
      continue;
    }
    if (c == u'\\' && i + 1 < length) {
      const KvChar d = s[i + 1];
      size_t next = i + 2;
      if (d == u'L') {
        underlineCodeSeen = true;
        if (written == 0 || (!underline && !overline)) {
          out += u"%%U";
          written = 0;
        } else {
          out += u"%%U%%O";
        }
        underline = !underline;
      } else if (d == u'l') {
        if (!underlineCodeSeen) {
          out += u"%%O";
          underline = !underline;
        }
      } else if (d == u'O') {
        if (written == 0 || (!underline && !overline)) {
          out += u"%%O";
          written = 0;
        } else {
          out += u"%%U%%O";
        }
        overline = !overline;
      } else if (d == u'o') {
        out += u"%%U";
        overline = !overline;
      } else if (d == u'P' && !fieldMode) {
        if (keepParagraphs) out += u"\\P";
        if (i + 3 < length && s[i + 2] == u'\\' && (s[i + 3] == u'l' || s[i + 3] == u'u')) {
          underline = overline = false;
          written = 0;
        } else if (written != 0) {
          if (underline) out += u"%%U";
          if (overline) out += u"%%O";
        }
      } else if (d == u'S' && i + 2 < length) {
        out += u"\\P";
        inStack = true;
        size_t j = i + 2;
        bool ended = false;
        while (j < length) {
          const KvChar e = s[j];
          if (e == u'^' || e == u'#' || e == u'/' || e == u'~') {
            out += u"\\P";
            ++j;
          } else if (e == u';' && j + 1 < length && s[j + 1] == u'}') {
            ++j;
            ended = true;
            break;
          } else if (e == u'}') {
            ended = true;
            break;
          } else {
            out += e;
            ++j;
          }
        }
        if (!ended) return toKvString(out);
        next = j;
      } else if (takesArgument(d)) {
        if (written != 0 && overline) out += u"%%O";
        const size_t semicolon = s.find(u';', i + 2);
        const size_t brace = s.find(u'}', i + 2);
        if (semicolon != std::u16string_view::npos && (brace == std::u16string_view::npos || semicolon < brace))
          next = semicolon + 1;
        else if (brace != std::u16string_view::npos)
          next = brace;
        else
          next = i + 1;
      } else {
        out += c;
        next = i + 1;
      }
      i = next;
      continue;
    }
    if (c == u'%') {
      const bool fieldBoundary =
          (i + 1 < length && s[i + 1] == u'<') || (i > 0 && s[i - 1] == u'>');
      out += fieldBoundary ? u"%" : u"%%%";
    } else {
      out += c;
    }
    ++written;
    ++i;
  }
  return toKvString(out);
}

KvString kvdbRemoveParagraphIndentCodes(const KvString& contents) {
  const std::u16string_view s = contents.view();
  std::u16string out;
  size_t from = 0;
  bool removed = false;
  while (true) {
    const size_t code = s.find(u"\\px", from);
    if (code == std::u16string_view::npos) break;
    const size_t semicolon = s.find(u';', code);
    if (semicolon == std::u16string_view::npos) {
      if (!removed) return KvString();
      break;
    }
    out += s.substr(from, code - from);
    from = semicolon + 1;
    removed = true;
  }
  if (!removed) return KvString();
  out += s.substr(from);
  return toKvString(out);
}

KvString kvdbMTextAttributeSingleLine(const KvString& contents) {
  KvString text = contents;
  text.replaceAll(u"\\P", u"");
  text.replaceAll(u"\\L", u"");
  text.replaceAll(u"\\O", u"");
  const std::u16string_view s = text.view();
  std::u16string unbraced;
  unbraced.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const bool brace = s[i] == u'{' || s[i] == u'}';
    if (brace && (i == 0 || s[i - 1] != u'\\')) continue;
    unbraced += s[i];
  }
  // One pass, not three replacements in turn: an escaped backslash before a brace ("\\{") stays
  // a backslash and a brace, where replacing "\\" first would make a "\{" of it and lose the
  // backslash.
  std::u16string out;
  out.reserve(unbraced.size());
  for (size_t i = 0; i < unbraced.size(); ++i) {
    const KvChar c = unbraced[i];
    if (c == u'\\' && i + 1 < unbraced.size() &&
        (unbraced[i + 1] == u'\\' || unbraced[i + 1] == u'{' || unbraced[i + 1] == u'}')) {
      out += unbraced[i + 1];
      ++i;
      continue;
    }
    out += c;
  }
  return toKvString(out);
}
