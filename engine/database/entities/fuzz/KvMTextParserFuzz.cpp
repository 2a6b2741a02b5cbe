// libFuzzer target for the MText contents parser: arbitrary bytes, taken as UTF-16 contents
// with the parser's switches from the first byte, must parse without a crash, a hang or a read
// past the text; the source spans of a conversion parse must cover the contents exactly once;
// stacks are measured and split, and the contents cross both code-page conversions.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KvAnsiString.h"
#include "KvDbDatabase.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"
#include "KvGiContext.h"
#include "KvMTextContentsCodePage.h"
#include "KvMTextIterator.h"

namespace kvmtextparserfuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  KvDbDatabase* database = kvFuzzDrawing<true>();
  const uint8_t switches = data[0];
  std::u16string contents;
  // Odd bytes widen to a unit of their own, so that the ASCII alphabet reaches the parser.
  for (size_t i = 1; i < size; ++i) {
    if ((switches & 0x40) && i + 1 < size) {
      contents += char16_t(data[i] | (data[i + 1] << 8));
      ++i;
    } else {
      contents += char16_t(data[i]);
    }
  }
  const bool spanThrough = (switches & 0x01) != 0;
  const int32_t length = (switches & 0x20) ? int32_t(contents.size()) : -1;
  KvMTextIterator iterator(contents.c_str(), length, database, nullptr, nullptr,
                           kvCodePageAnsi1252);
  iterator.spanThroughCode = spanThrough ? 1 : 0;
  iterator.parseFields = (switches & 0x02) ? 1 : 0;
  iterator.splitCjk = (switches & 0x04) ? 1 : 0;
  iterator.setPercentSwitch((switches & 0x08) != 0);
  TextProps base;
  base.style.assignTextHeight(2.5);
  TextPropsStack stack(base);
  TextPropsList fragments;
  KvArray<ParagraphProps> paragraphs;
  try {
    iterator.parseFragments(fragments, stack, paragraphs, (switches & 0x10) != 0);
  } catch (const KvError&) {
    return 0;
  }
  if (spanThrough && length < 0 && !(switches & 0x10) && contents.find(u'\0') == std::u16string::npos) {
    std::u16string joined;
    for (const TextProps& f : fragments)
      if (f.sourceStart) joined.append(f.sourceStart, size_t(f.sourceLength));
    if (joined != contents) std::abort();
  }
  for (const TextProps& f : fragments) {
    if (!f.isStacked) continue;
    TextProps measured(f);
    measured.measure(kvgiDummyContext(), true);
    TextProps upper, lower;
    measured.splitStack(upper, lower);
  }
  try {
    const KvString text(contents.c_str());
    KvAnsiString narrow;
    kvMTextContentsToCodePage(narrow, text, database, KvDbObjectId());
    KvString back;
    kvMTextContentsToUnicode(back, KvString(narrow), database, KvDbObjectId());
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "\\P\\p\\px\\pi-1,l1,t2;\\pxqc;\\pxsm1.5;\\pxtc1,r2,D.3;\\N\\S1/2;\\S1#2;\\S1.5~.2;"
         "\\S^2;\\H2x;\\W0.5;\\Q30;\\T2;\\C1;\\c255;\\A1;\\L\\l\\O\\o\\K\\k\\G1;\\fArial|b1|i1|"
         "c128|p34;\\Ftxt.shx,bigfont;\\F;{}{{}}\\\\\\{\\}\\%%%d%%c%%p%<\\AcVar Date>%\\~\t\r\n"
         " \\U+4E2D\\M+19387\xE4\xB8\xAD" "abc123;,|x.e-+";
}

}  // namespace kvmtextparserfuzz
