// Per-segment code pages of MText contents in the files before Release 2007.
#include "KvMTextContentsCodePage.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "KvArray.h"
#include "KvCodePageTable.h"
#include "KvDbDatabase.h"
#include "KvDbMTextImpl.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvError.h"
#include "KvMTextIterator.h"
#include "KvNarrowText.h"
#include "KvTextConversion.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

KvCodePage drawingCodePage(KvDbDatabase* database) {
  return database ? KvCodePage(database->fetchDWGCODEPAGE()) : kvCodePageUndefined;
}

struct StyleFonts {
  KvString typeface;
  KvString bigFont;
};

StyleFonts styleFonts(KvDbDatabase* database, KvDbObjectId styleId) {
  auto open = [](KvDbObjectId id) {
    KvDbObjectPtr object;
    const KvResult result = id.openCore(object, KvDb::openForReading);
    if (result != eOk) throw KvError(result);
    KvSmartPtr<KvDbTextStyleTableRecord> record = KvDbTextStyleTableRecord::cast(object.get());
    if (!record) throw KvError(eNotThatKindOfClass);
    return record;
  };
  KvSmartPtr<KvDbTextStyleTableRecord> record;
  try {
    record = open(styleId);
  } catch (const KvError&) {
    record = open(KvDbMTextImpl::firstTextStyleOf(database));
  }
  StyleFonts fonts;
  bool bold = false, italic = false;
  int charset = 0, pitch = 0;
  record->fetchFont(fonts.typeface, bold, italic, charset, pitch);
  fonts.bigFont = record->fetchBigFontFileName();
  return fonts;
}

void appendDecoded(std::u16string& out, const char* bytes, int32_t length, KvCodePage codePage) {
  if (length <= 0) return;
  KvArray<KvChar> wide;
  kvrxMultiByteToWide(codePage, bytes, length, wide);
  out.append(wide.data(), size_t(wide.length() - 1));
}

// The offset of the next font code ("\f" first; only without one, "\F") at or after from,
// stepping by whole characters of the code page so that a trail byte is never taken for a
// backslash; -1 when there is none.
int32_t findFontCode(const char* bytes, int32_t from, int32_t length, KvCodePage codePage,
                     char letter) {
  KvNarrowTextWalker walker;
  walker.start(bytes + from, length - from, codePage);
  while (walker.next() != 0) {
    const int32_t at = from + walker.currentOffset();
    if (walker.position() - walker.currentOffset() == 1 && bytes[at] == '\\' &&
        at + 1 < length && bytes[at + 1] == letter)
      return at;
  }
  return -1;
}

int32_t nextFontCode(const char* bytes, int32_t from, int32_t length, KvCodePage codePage) {
  const int32_t lower = findFontCode(bytes, from, length, codePage, 'f');
  return lower >= 0 ? lower : findFontCode(bytes, from, length, codePage, 'F');
}

// The end of a segment: after the first "}" from the code on, read in the segment's code page.
int32_t segmentEnd(const char* bytes, int32_t code, int32_t length, KvCodePage codePage) {
  KvNarrowTextWalker walker;
  walker.start(bytes + code, length - code, codePage);
  while (walker.next() != 0) {
    const int32_t at = code + walker.currentOffset();
    if (walker.position() - walker.currentOffset() == 1 && bytes[at] == '}') return at + 1;
  }
  return length;
}

void appendNarrow(std::string& out, const KvChar* text, int32_t length, KvCodePage codePage) {
  if (length > 0) kvAppendTextAsNarrow(text, length, codePage, codePage, out);
}

}  // namespace

KvCodePage fontCodeCodePage(const char* code, const char* end) {
  const char* p = code + 1;
  while (p < end && *p && *p != ',' && *p != ';' && *p != '|')
    ++p;
  std::string bigFont;
  if (p < end && *p == ',') {
    for (++p; p < end && *p && *p != ';' && *p != '|'; ++p)
      if (*p != '\r' && *p != '\n') bigFont += *p;
  }
  if (p < end && *p == '|') {
    for (++p; p < end && *p && *p != ';'; ++p) {
      if (*p != 'c') continue;
      int64_t charset = 0;
      for (++p; p < end && isDigit(*p); ++p)
        if (charset < 100000) charset = charset * 10 + (*p - '0');
      if (charset != 0) {
        const KvCodePage codePage = kvrxCodePageFromCharset(int32_t(charset));
        if (codePage != kvCodePageUndefined) return codePage;
      }
      break;  // only the first character-set option counts
    }
  }
  if (!bigFont.empty()) return kvrxCodePageOfBigFont(KvString(bigFont.c_str(), kvCodePageUtf8));
  return kvCodePageUndefined;
}

void kvMTextContentsToUnicode(KvString& result, const KvString& contents, KvDbDatabase* database,
                              KvDbObjectId textStyleId) {
  const KvCodePage drawing = drawingCodePage(database);
  if (contents.isEmpty()) {
    result = contents;
    return;
  }
  // Shares the string's narrow form when it is in the drawing's code page: the file's own bytes.
  const KvAnsiString narrow(contents, drawing);
  const char* bytes = narrow.c_str();
  const int32_t length = narrow.length();
  if (nextFontCode(bytes, 0, length, drawing) >= 0) {
    std::u16string out;
    int32_t pos = 0;
    for (;;) {
      const int32_t code = nextFontCode(bytes, pos, length, drawing);
      if (code < 0) {
        appendDecoded(out, bytes + pos, length - pos, drawing);
        break;
      }
      appendDecoded(out, bytes + pos, code - pos, drawing);
      KvCodePage segment = fontCodeCodePage(bytes + code, bytes + length);
      if (segment == kvCodePageUndefined) segment = drawing;
      int32_t end = segmentEnd(bytes, code, length, segment);
      const int32_t next = nextFontCode(bytes, code + 2, length, segment);
      if (next >= 0 && next <= end) end = next;
      appendDecoded(out, bytes + code, end - code, segment);
      pos = end;
    }
    result = KvString(out);
    return;
  }
  if (narrow.indexOf("\\U+") >= 0 || narrow.indexOf("\\M+") >= 0) {
    result = contents;
    return;
  }
  const StyleFonts fonts = styleFonts(database, textStyleId);
  if (!fonts.bigFont.isEmpty() && fonts.typeface.isEmpty()) {
    const KvCodePage big = kvrxCodePageOfBigFont(fonts.bigFont);
    if (big != kvCodePageUndefined && big != drawing) {
      std::u16string wide;
      appendDecoded(wide, bytes, length, big);
      std::string back;
      appendNarrow(back, wide.data(), int32_t(wide.size()), big);
      if (back.size() == size_t(length) && back.compare(0, back.size(), bytes, size_t(length)) == 0) {
        result = KvString(wide);
        return;
      }
    }
  }
  result = contents;
}

void kvMTextContentsToCodePage(KvAnsiString& result, const KvString& contents,
                               KvDbDatabase* database, KvDbObjectId textStyleId) {
  const KvCodePage drawing = drawingCodePage(database);
  if (contents.isEmpty()) {
    result = KvAnsiString();
    return;
  }
  const StyleFonts fonts = styleFonts(database, textStyleId);
  // The contents stay alive while the fragments point into them.
  const KvString text = contents;
  KvMTextIterator iterator(text.wideText(), text.length(), database, nullptr, nullptr, drawing);
  iterator.spanThroughCode = 1;
  iterator.parseFields = 0;
  iterator.setPercentSwitch(true);
  TextProps base;
  base.style.assignBigFontFile(fonts.bigFont);
  base.style.assignVertical(false);
  TextPropsStack stack(base);
  TextPropsList fragments;
  KvArray<ParagraphProps> paragraphs;
  iterator.parseFragments(fragments, stack, paragraphs, false);

  std::string out;
  out.reserve(size_t(text.length()) + 16);
  for (const TextProps& f : fragments) {
    const int32_t codeLength = f.sourceStart ? std::max(f.sourceLength - f.textLength, 0) : 0;
    const bool ownCodePage = f.codePage != kvCodePageUndefined && f.codePage != drawing;
    if (f.hasText()) {
      KvCodePage textCodePage = drawing;
      if (!f.style.bigFontFileName().isEmpty()) {
        textCodePage = kvrxCodePageOfBigFont(f.style.bigFontFileName());
        if (textCodePage == kvCodePageUndefined) textCodePage = drawing;
      }
      if (ownCodePage) textCodePage = f.codePage;
      // Codes always in the drawing's code page, never the process's.
      appendNarrow(out, f.sourceStart, codeLength, drawing);
      if (!f.isStacked) appendNarrow(out, f.text, f.textLength, textCodePage);
    } else if (f.sourceStart && f.sourceLength > 0) {
      appendNarrow(out, f.sourceStart, f.sourceLength, drawing);
    }
  }
  result = KvAnsiString(out.data(), int32_t(out.size()), drawing);
}

bool kvMTextNarrowContentsForDxf(KvString& result, const KvString& narrow, KvCodePage codePage) {
  const char* bytes = narrow.toAnsi();
  KvArray<KvChar> wide;
  kvrxMultiByteToWide(codePage, bytes, int32_t(std::strlen(bytes)), wide);
  std::string back;
  kvAppendTextAsNarrow(wide.data(), wide.length() - 1, codePage, codePage, back);
  if (back != bytes) return false;
  result = KvString(wide.data(), wide.length() - 1);
  return true;
}
