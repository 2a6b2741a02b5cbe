// Replay text as the recorder writes it reads back into the same strings: what a string holds
// (quotes, backslashes, line feeds, controls, letters beyond ASCII) never ends it early.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "KvJsonData.h"
#include "KvJsonWriter.h"
#include "KvRxObject.h"
#include "KvStreamBuf.h"
#include "KvString.h"
#include "KvqReplayText.h"

namespace kvqreplaytexttest {

class TextSinkBase : public KvStreamBuf {
 public:
  void writeBytes(const void* buffer, uint32_t count) override {
    text.append(static_cast<const char*>(buffer), count);
  }
  std::string text;
};
using TextSink = KvStaticRxObject<TextSinkBase>;

TEST(KvqReplayText, StringsOfEveryKindReadBackAsWritten) {
  const std::u16string cases[] = {
      u"plain",
      u"say \"hi\", then: go",
      u"C:\\drawings\\a.dwg",
      u"ends in a backslash\\",
      u"line\nfeed\ttab\rcr",
      std::u16string(u"x") + char16_t(1) + u"\b\f",
      u"\", verdict: \"success",
      u"\u00e9\u20ac",
  };
  for (const std::u16string& text : cases) {
    KvJsonData::JFile written;
    KvJsonData::Writer w(written);
    w.addString("s", KvString(std::u16string_view(text)));
    w.addInt("after", 7);
    TextSink sink;
    KvJsonWriter writer;
    writer.write(written.root(), sink);

    KvJsonData::JFile read;
    KvqReplayTextReader reader;
    ASSERT_TRUE(reader.read(sink.text, read)) << reader.error() << "\n" << sink.text;
    KvJsonData::JProperty* first = read.root()->first();
    ASSERT_NE(first, nullptr) << sink.text;
    ASSERT_EQ(first->value().type(), KvJsonData::kString) << sink.text;
    EXPECT_EQ(std::u16string(first->value().string()), text) << sink.text;
    KvJsonData::JProperty* second = read.root()->after(first);
    ASSERT_NE(second, nullptr) << sink.text;
    EXPECT_EQ(std::string(second->name()), "after") << sink.text;
    EXPECT_EQ(read.root()->after(second), nullptr) << sink.text;
  }
}

}  // namespace kvqreplaytexttest
