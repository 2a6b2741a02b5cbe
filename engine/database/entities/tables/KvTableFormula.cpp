#include "KvTableFormula.h"

#include <cstdint>
#include <string>

namespace {

constexpr std::u16string_view kExpressionMarker = u"\\AcExpr";
constexpr std::u16string_view kExpressionStart = u"\\AcExpr ";

bool isLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

std::u16string lowered(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    c = lower(c);
  return out;
}

bool parse(std::u16string_view token, int32_t& column, int32_t& row) {
  int64_t col = 0;
  int64_t number = 0;
  size_t at = 0;
  for (; at < token.size() && token[at] >= u'a' && token[at] <= u'z'; ++at) {
    col = col * 26 + (token[at] - u'a' + 1);
    if (col > INT32_MAX) return false;
  }
  for (; at < token.size() && isDigit(token[at]); ++at) {
    number = number * 10 + (token[at] - u'0');
    if (number > INT32_MAX) return false;
  }
  if (col <= 0 || number <= 0) return false;
  column = int32_t(col - 1);
  row = int32_t(number - 1);
  return true;
}

std::u16string columnName(int64_t column) {
  std::u16string name;
  for (int64_t n = column + 1; n > 0; n = (n - 1) / 26)
    name.insert(name.begin(), char16_t(u'A' + (n - 1) % 26));
  return name;
}

}  // namespace

bool kvdbParseCellReference(const KvString& token, int32_t& column, int32_t& row) {
  return parse(token.view(), column, row);
}

KvString kvdbCellColumnName(int32_t column) {
  return KvString(std::u16string_view(columnName(column < 0 ? 0 : column)));
}

KvString kvdbShiftFormulaReferences(const KvString& code, int32_t rowIndex, int32_t rowDelta,
                                    int32_t columnIndex, int32_t columnDelta) {
  const std::u16string_view text = code.view();
  const size_t marker = text.find(kExpressionMarker);
  if (marker == std::u16string_view::npos) return code;
  std::u16string out(text.substr(0, marker + kExpressionMarker.size()));
  std::u16string token;
  std::u16string word;
  bool digitsSeen = false;
  bool inAggregate = false;

  const auto process = [&](char16_t ch) {
    const std::u16string low = lowered(token);
    int32_t c = 0;
    int32_t r = 0;
    if (!parse(low, c, r)) {
      out += low;
      out += ch;
    } else {
      const std::u16string words = lowered(word);
      inAggregate = words.find(u"count") != std::u16string::npos ||
                    words.find(u"sum") != std::u16string::npos ||
                    words.find(u"average") != std::u16string::npos;
      const bool rowGone = !inAggregate && rowDelta < 0 && r >= rowIndex &&
                           int64_t(r) < int64_t(rowIndex) - rowDelta;
      const bool columnGone =
          columnDelta < 0 && c >= columnIndex && int64_t(c) < int64_t(columnIndex) - columnDelta;
      int64_t row = r;
      int64_t column = c;
      if (rowDelta != 0 && r >= rowIndex) row += rowDelta;
      if (columnDelta != 0 && c >= columnIndex) column += columnDelta;
      if (rowGone || columnGone || row < 0 || row >= INT32_MAX || column < 0 ||
          column >= INT32_MAX) {
        out += u"#ERR";
      } else {
        out += columnName(column);
        const std::string digits = std::to_string(row + 1);
        out.append(digits.begin(), digits.end());
      }
      out += ch;
    }
    token.clear();
    digitsSeen = false;
    if (inAggregate && ch == u')') {
      word.clear();
      inAggregate = false;
    }
  };

  // A token still open where the code ends (a code read from a file need not close with a
  // parenthesis) is written out, not dropped.
  const auto flush = [&] {
    if (digitsSeen) {
      process(u')');
      out.pop_back();
    } else {
      out += token;
    }
    return KvString(std::u16string_view(out));
  };

  for (size_t at = marker + kExpressionMarker.size(); at < text.size(); ++at) {
    const char16_t ch = text[at];
    if (ch == 0) return flush();
    if (isLetter(ch)) {
      if (digitsSeen) {
        process(ch);
      } else {
        token += ch;
        word += ch;
      }
    } else if (isDigit(ch)) {
      if (!token.empty()) {
        token += ch;
        digitsSeen = true;
      } else {
        out += ch;
      }
    } else if (ch == u'\\' && at + 1 < text.size() && lower(text[at + 1]) == u'f' &&
               ((at + 2 < text.size() && text[at + 2] == u'"') ||
                (at + 3 < text.size() && text[at + 3] == u'"'))) {
      // A format option: kept as it stands, with everything after it. A reference just before
      // it is shifted first rather than dropped.
      if (digitsSeen) {
        process(u'\\');
        out.pop_back();
      } else {
        out += token;
      }
      out += text.substr(at);
      return KvString(std::u16string_view(out));
    } else if (digitsSeen) {
      process(ch);
    } else {
      out += token;
      out += ch;
      token.clear();
    }
  }
  return flush();
}

bool kvdbFormulaExpression(std::u16string_view code, std::u16string_view& expression) {
  const size_t at = code.find(kExpressionStart);
  if (at == std::u16string_view::npos) return false;
  std::u16string_view text = code.substr(at + kExpressionStart.size());
  const size_t format = text.find(u"\\f");
  if (format != std::u16string_view::npos) {
    text = text.substr(0, format);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  }
  expression = text;
  return true;
}
