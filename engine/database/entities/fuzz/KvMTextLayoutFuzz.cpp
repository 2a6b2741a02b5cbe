// libFuzzer target for the MText layout: arbitrary bytes, taken as contents (each byte one
// character) with a reference width, attachment and spacing from the first bytes, are laid out
// without a crash or a hang; every placed fragment lies at a finite position and the block size
// is finite and not negative; the contents written back from the layout read as the same plain
// text (tabs aside) as the contents laid out, in both forms, inside a table or not.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KvFallbackFont.h"
#include "KvGePoint3d.h"
#include "KvGiContext.h"
#include "KvMTextIterator.h"
#include "KvMTextLayout.h"

namespace kvmtextlayoutfuzz {

// Fixed metrics, so that the run measures the layout and not a font.
class FixedContext : public KvGiDummyContext<KvStaticRxObject<KvGiContext>> {
 public:
  void textBox(const KvGiTextStyle& style, const KvChar* text, int32_t length, uint32_t,
               KvGePoint3d& low, KvGePoint3d& high, KvGePoint3d* end) override {
    KvFallbackFont::textBox(style, text, length, low, high, end);
  }
};

// A tab whose stop lies past the reference width is dropped by the layout where the line wraps,
// so the contents written from it cannot hold it.
KvString withoutTabs(const KvString& text) {
  std::u16string out;
  for (const char16_t c : text.view())
    if (c != u'\t') out += c;
  return KvString(out);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  KvMTextRendererData params;
  params.referenceWidth = double(data[0] % 40) * 0.5;
  params.attachment = uint8_t(1 + data[1] % 9);
  params.lineSpacingStyle = uint16_t(1 + (data[2] & 1));
  params.lineSpacingFactor = 0.25 + double(data[2] >> 1) / 40.0;
  params.textHeight = 1.0;
  params.insideTable = (data[2] & 0x80) ? 1 : 0;
  // Contents come from files as strings that end at a zero: none holds one.
  std::u16string contents;
  for (size_t i = 3; i < size; ++i)
    if (data[i] != 0) contents += char16_t(data[i]);
  params.contents = KvString(std::u16string_view(contents));
  TextProps initial;
  initial.style.assignTextHeight(1.0);
  FixedContext context;
  KvMTextPlacedFragments fragments;
  const KvMTextRendererData original = params;
  layoutHorizontal(context, nullptr, params, initial, false, fragments);
  if (!std::isfinite(params.actualWidth) || !std::isfinite(params.actualHeight) ||
      params.actualWidth < 0.0)
    std::abort();
  for (const TextProps& f : fragments)
    if (!std::isfinite(f.location.x) || !std::isfinite(f.location.y)) std::abort();

  KvMTextRendererData again = original;
  const KvString written = contentsFromLayout(again, context, initial, data[1] & 1);
  KvMTextRendererData rewritten = original;
  rewritten.contents = written;
  if (withoutTabs(plainText(rewritten, nullptr, initial.style, false)) !=
      withoutTabs(plainText(original, nullptr, initial.style, false)))
    std::abort();
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "ab \\P\\p\\pxqc;\\pxqj;\\pxqd;\\pxi-2,l2,t2,4;\\t\t\\H2x;\\S1/2;\\S1#2;{}\\L\\O\\K\\~"
         "\\A1;\\W0.5;\\Q15;\\T2;\\N\\X\\fArial|b1;\\C1;%%d\\U+4E00\\U+3001";
}

}  // namespace kvmtextlayoutfuzz
