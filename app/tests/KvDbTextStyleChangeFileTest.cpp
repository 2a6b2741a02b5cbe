// Text whose position follows from its text box (right, centred, middle, aligned and fit) is
// aligned again before it is drawn once its style measures otherwise: turning the style vertical
// moves it where a text made under the new style stands. Text read from a file
// keeps the positions the file gave while its style does not change, and a change of the style
// that does not touch how it measures (its name, its last height) moves nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../engine/database/entities/tests/KvDbRecordingDraw.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbSymbolTable.h"
#include "KvDbText.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvMemoryStream.h"

namespace kvdbtextstylechangefiletest {

namespace {

constexpr int32_t kDisplayKind = 2;

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' '))
    s.pop_back();
  s.erase(0, s.find_first_not_of(' '));
  return s;
}

struct Alignment {
  uint8_t horizontal;
  uint8_t vertical;
};

// Every alignment that places the text by its box.
constexpr Alignment kAlignments[] = {{2, 0}, {1, 0}, {4, 0}, {0, 3}, {2, 1}, {3, 0}, {5, 0}};

class TextStyleChangeFile : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    const KvSmartPtr<KvDbBlockTableRecord> space =
        openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId());
    double y = 0.0;
    for (const Alignment& a : kAlignments) {
      const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
      text->putTextString(KvString(u"Valve 12"));
      text->putHeight(2.5);
      text->putHorizontalMode(a.horizontal);
      text->putVerticalMode(a.vertical);
      text->putPosition(KvGePoint3d(0, y, 0));
      text->putAlignmentPoint(KvGePoint3d(a.horizontal >= 3 && a.horizontal != 4 ? 30 : 10, y, 0));
      ids.push_back(space->addEntity(text.get()));
      text->adjustAlignment(nullptr);
      y += 10.0;
    }
  }

  static std::vector<KvGePoint3d> positionsOf(const std::vector<KvDbObjectId>& texts) {
    std::vector<KvGePoint3d> out;
    for (const KvDbObjectId id : texts)
      out.push_back(openAs<KvDbText>(id, KvDb::openForReading)->fetchPosition());
    return out;
  }

  // Draws each text as a display does, opened for read.
  static void drawAll(const std::vector<KvDbObjectId>& texts) {
    for (const KvDbObjectId id : texts) {
      KvRecordingWorldDraw draw(kDisplayKind);
      EXPECT_TRUE(openAs<KvDbText>(id, KvDb::openForReading)->drawWorld(&draw));
    }
  }

  // The style the texts measure in: made vertical or not (and so measuring otherwise), or only
  // renamed with a new last height (measuring alike), and closed.
  enum class Change { kVertical, kHorizontal, kNameOnly };
  static void changeStyle(KvDbDatabase* drawing, Change change) {
    const KvSmartPtr<KvDbTextStyleTableRecord> style =
        openAs<KvDbTextStyleTableRecord>(drawing->fetchTEXTSTYLE());
    ASSERT_TRUE(style);
    if (change == Change::kNameOnly) {
      style->putName(KvString(u"Renamed"));
      style->putPriorSize(7.0);
      // Set to what it is: no change of measure either.
      style->putVertical(style->isVertical());
    } else {
      style->putVertical(change == Change::kVertical);
    }
  }

  static std::vector<KvDbObjectId> textsOf(KvDbDatabase* drawing) {
    return modelSpaceEntitiesOf<KvDbText>(drawing);
  }

  static void expectSame(const std::vector<KvGePoint3d>& a, const std::vector<KvGePoint3d>& b,
                         const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i)
      EXPECT_LE(a[i].distanceTo(b[i]), 1e-9)
          << what << ", text " << i << ": (" << a[i].x << ", " << a[i].y << ") against (" << b[i].x
          << ", " << b[i].y << ")";
  }

  std::vector<KvDbObjectId> ids;
};

}  // namespace

TEST_F(TextStyleChangeFile, AWiderStyleMovesTheTextAtItsNextDraw) {
  const std::vector<KvGePoint3d> made = positionsOf(ids);
  drawAll(ids);
  expectSame(positionsOf(ids), made, "drawing under the same style");

  changeStyle(database.get(), Change::kNameOnly);
  drawAll(ids);
  expectSame(positionsOf(ids), made, "a new name and last height measure alike");

  changeStyle(database.get(), Change::kVertical);
  expectSame(positionsOf(ids), made, "nothing moves before the draw");
  drawAll(ids);
  const std::vector<KvGePoint3d> redrawn = positionsOf(ids);
  // The oracle: the same texts made anew under the vertical style.
  std::vector<KvDbObjectId> fresh;
  {
    const KvSmartPtr<KvDbBlockTableRecord> space =
        openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId());
    for (const KvDbObjectId id : ids) {
      const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
      const KvSmartPtr<KvDbText> old = openAs<KvDbText>(id, KvDb::openForReading);
      text->putTextString(old->fetchTextString());
      text->putHeight(old->fetchHeight());
      text->putHorizontalMode(old->fetchHorizontalMode());
      text->putVerticalMode(old->fetchVerticalMode());
      text->putPosition(made[fresh.size()]);
      text->putAlignmentPoint(old->fetchAlignmentPoint());
      fresh.push_back(space->addEntity(text.get()));
      text->adjustAlignment(nullptr);
    }
  }
  expectSame(redrawn, positionsOf(fresh), "aligned again as under the new style");
  // Texts placed by their box move when the box turns upright: the right, centred and middle
  // ones certainly do (aligned and fit text keep their first point).
  for (size_t i = 0; i < 3; ++i)
    EXPECT_GT(made[i].distanceTo(redrawn[i]), 1e-3) << "text " << i << " did not move";
  drawAll(ids);
  expectSame(positionsOf(ids), redrawn, "a second draw changes nothing");
}

TEST_F(TextStyleChangeFile, TextFromAFileKeepsItsPositionsUntilItsStyleChanges) {
  for (const int32_t fileType : {0, 1}) {
    SCOPED_TRACE(fileType == 0 ? "DWG" : "DXF");
    const KvSmartPtr<KvMemoryStream> stream =
        saveDrawing(database.get(), fileType, KvDb::kDwgAC1032);
    ASSERT_TRUE(stream);
    KvSmartPtr<KvMemoryStream> file = stream;
    if (fileType == 1) {
      // Another program placed the texts by its own fonts: each position a little off ours.
      std::string text = contentsOf(stream.get());
      std::vector<std::string> lines;
      for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
      }
      bool inText = false;
      int shifted = 0;
      for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        const std::string code = trimmed(lines[i]);
        if (code == "0") inText = trimmed(lines[i + 1]) == "TEXT";
        // Aligned and fit texts (the last two) take their first point as given: only the
        // texts placed by their box are off.
        if (inText && code == "10" && shifted < 5) {
          lines[i + 1] = std::to_string(std::stod(trimmed(lines[i + 1])) - 0.375);
          ++shifted;
        }
      }
      ASSERT_EQ(shifted, 5);
      std::string edited;
      for (const std::string& line : lines)
        edited += line + "\n";
      file = KvMemoryStream::createNew(4096);
      file->writeBytes(edited.data(), uint32_t(edited.size()));
      file->moveTo(0, KvStreamBuf::kBegin);
    }
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
    ASSERT_TRUE(loaded);
    const std::vector<KvDbObjectId> read = textsOf(loaded.get());
    ASSERT_EQ(read.size(), std::size(kAlignments));
    const std::vector<KvGePoint3d> asRead = positionsOf(read);
    if (fileType == 0) expectSame(asRead, positionsOf(ids), "the DWG file holds our positions");
    drawAll(read);
    expectSame(positionsOf(read), asRead, "the file's positions stand while the style stays");
    changeStyle(loaded.get(), Change::kNameOnly);
    drawAll(read);
    expectSame(positionsOf(read), asRead, "a new name moves nothing");

    changeStyle(loaded.get(), Change::kVertical);
    changeStyle(database.get(), Change::kVertical);
    drawAll(read);
    drawAll(ids);
    expectSame(positionsOf(read), positionsOf(ids), "aligned again under the changed style");
    changeStyle(database.get(), Change::kHorizontal);
    drawAll(ids);
  }
}

}  // namespace kvdbtextstylechangefiletest
