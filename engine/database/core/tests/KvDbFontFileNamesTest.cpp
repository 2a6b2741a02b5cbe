#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "KvDbFileDependencyLink.h"
#include "KvDbFontFileNames.h"
#include "KvDbLoadedCore.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTables.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbTextStyleTableRecordImpl.h"
#include "KvFileDependencyManager.h"
#include "KvGiTextStyle.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxDictionary.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"

namespace kvdbfontfilenamestest {

namespace {

std::string narrow(const KvString& s) { return s.toAnsi(); }

// A host whose font lookup knows a fixed set of typefaces.
class FontHost : public KvTestHostAppServices {
 public:
  bool ttfFileNameByDescriptor(const KvFontDescriptor& descriptor, KvString& fileName) override {
    ++lookups;
    const auto found = files.find(narrow(descriptor.typeface));
    if (found == files.end()) return false;
    fileName = KvString(found->second.c_str(), int32_t(found->second.size()), KvCodePage(30));
    return true;
  }
  std::map<std::string, std::string> files;
  int lookups = 0;
};

class FontFiles : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    database->databaseImpl()->hostServices_ = &host;
    styles = database->addObject(KvDbTextStyleTable::createInstance().get());
    database->databaseImpl()->header_.ids.textStyleTable = styles;
    host.files = {{"Times New Roman", "C:\\Windows\\Fonts\\times.ttf"},
                  {"Noto Sans", "/usr/share/fonts/NotoSans.ttf"}};
  }
  KvDbObjectId addStyle(const KvString& name, const KvString& font, const KvString& bigFont) {
    const KvDbTextStyleTableRecordPtr r = KvDbTextStyleTableRecord::createInstance();
    r->putName(name);
    r->putFileName(font);
    r->putBigFontFileName(bigFont);
    return KvDbSymbolTable::cast(styles.openOrThrow(KvDb::openForWriting).get())
        ->addRecord(r.get());
  }
  static KvDbTextStyleTableRecordPtr open(KvDbObjectId id,
                                          KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbTextStyleTableRecord::cast(id.openOrThrow(mode, true).get());
  }
  // The registrations of every font file the drawing lists.
  int32_t registrations(const char* file) const {
    return database->databaseImpl()->fileDependencies_.registrationCount(
        KvString(kvdbFontDependencyFeature), KvString(file, int32_t(strlen(file)), KvCodePage(30)));
  }
  int32_t entries() const { return database->databaseImpl()->fileDependencies_.entryCount(); }

  FontHost host;
  KvDbObjectId styles;
};

TEST(FontFileName, ShxNamesGetTheirExtensionOnlyWhenTheyLackOne) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"txt", "txt.shx"},
      {"romans.shx", "romans.shx"},
      {"arial.ttf", "arial.ttf"},
      {"fonts/ISOCP.SHX", "fonts/ISOCP.SHX"},
      {".shx", ".shx"},            // four characters, the first of them the dot
      {"a.b", "a.b.shx"},          // too short for a three-letter extension
      {"font.ab", "font.ab.shx"},  // a two-letter extension is no extension
      {"font.abcd", "font.abcd.shx"},
      {"gdt.", "gdt..shx"},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(narrow(kvdbFontFileName(KvString(name, int32_t(strlen(name)), KvCodePage(30)))),
              expected);
  }
}

TEST_F(FontFiles, StyleFontFilesComeFromTheNameOrTheHost) {
  struct Case {
    const char* name;
    KvDbFontDescription font;
    bool withDatabase;
    const char* fontFile;
    const char* bigFontFile;
    int lookups;
  };
  const Case cases[] = {
      {"shx style", {u"txt", u"", u"bigfont", 0}, true, "txt.shx", "bigfont.shx", 0},
      {"shx with extension", {u"simplex.shx", u"", u"", 0}, true, "simplex.shx", "", 0},
      {"typeface the host finds",
       {u"times.ttf", u"Times New Roman", u"", 0x2000000},
       true,
       "C:\\Windows\\Fonts\\times.ttf",
       "",
       1},
      {"typeface the host lacks", {u"wingding", u"Wingdings", u"", 0}, true, "wingding", "", 1},
      {"typeface without a database",
       {u"times", u"Times New Roman", u"", 0},
       false,
       "times",
       "",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.lookups = 0;
    EXPECT_EQ(narrow(kvdbTextStyleFontFile(c.font, c.withDatabase ? database.get() : nullptr)),
              c.fontFile);
    EXPECT_EQ(narrow(kvdbTextStyleBigFontFile(c.font)), c.bigFontFile);
    EXPECT_EQ(host.lookups, c.lookups);
  }
  KvDbFileDependencyLink link;
  kvdbInitFontDependency(link);
  EXPECT_EQ(narrow(link.feature()), "Acad:Text");
  EXPECT_FALSE(link.isRegistered());
}

// The default host forwards its font questions to the registered font services, naming itself,
// and answers false and finds nothing without them.
TEST_F(FontFiles, TheDefaultHostForwardsFontQuestionsToTheFontServices) {
  class Services : public KvFontServices {
   public:
    void loadStyleFonts(KvGiTextStyle&, KvDbDatabase*) override {}
    KvString styleFontPath(const KvGiTextStyle&, KvDbDatabase*) override { return {}; }
    KvSmartPtr<KvFont> defaultFont() override { return {}; }
    bool trueTypeFileName(const KvFontDescriptor& descriptor, KvString& fileName,
                          KvDbBaseHostAppServices* host) override {
      askedBy = host;
      if (descriptor.typeface != KvString(u"Known") || !descriptor.isBold()) return false;
      fileName = KvString(u"/fonts/knownbd.ttf");
      return true;
    }
    bool fontSearchPaths(KvArray<KvString>& folders, KvDbBaseHostAppServices* host) override {
      askedBy = host;
      folders.append(KvString(u"/fonts"));
      return true;
    }
    void collectFiles(KvArray<KvString>& files, const KvString& folder,
                      const KvString& pattern) override {
      files.append(folder + KvString(u"/") + pattern);
    }
    KvDbBaseHostAppServices* askedBy = nullptr;
  };
  KvTestHostAppServices plain;
  KvFontDescriptor bold;
  bold.typeface = KvString(u"Known");
  bold.flags = KvFontDescriptor::kBoldBit;
  KvString file;
  KvArray<KvString> found;
  EXPECT_FALSE(plain.ttfFileNameByDescriptor(bold, file));  // no font services yet
  EXPECT_FALSE(plain.fontSearchFolders(found));
  plain.collectFilePathsInDirectory(found, KvString(u"/fonts"), KvString(u"*.shx"));
  EXPECT_TRUE(found.isEmpty());

  const KvSmartPtr<Services> services = KvRxObjectImpl<Services>::createObject();
  kvrxRootDictionary()->store(kvrxFontServicesName(), services.get());
  EXPECT_TRUE(plain.ttfFileNameByDescriptor(bold, file));
  EXPECT_EQ(narrow(file), "/fonts/knownbd.ttf");
  EXPECT_EQ(services->askedBy, &plain);
  KvFontDescriptor regular = bold;
  regular.flags = 0;
  EXPECT_FALSE(plain.ttfFileNameByDescriptor(regular, file));
  services->askedBy = nullptr;
  EXPECT_TRUE(plain.fontSearchFolders(found));
  EXPECT_EQ(services->askedBy, &plain);
  plain.collectFilePathsInDirectory(found, KvString(u"/fonts"), KvString(u"*.shx"));
  ASSERT_EQ(found.length(), 2);
  EXPECT_EQ(narrow(found[1]), "/fonts/*.shx");
  kvrxRootDictionary()->removeByKey(kvrxFontServicesName());
}

TEST_F(FontFiles, StylesListTheirFontFilesOncePerStyle) {
  const KvDbObjectId standard = addStyle(u"Standard", u"txt", u"");
  const KvDbObjectId notes = addStyle(u"Notes", u"txt", u"bigfont");
  const KvDbObjectId titles = addStyle(u"Titles", u"romans.shx", u"");
  EXPECT_EQ(registrations("txt.shx"), 2);
  EXPECT_EQ(registrations("bigfont.shx"), 1);
  EXPECT_EQ(registrations("romans.shx"), 1);
  EXPECT_EQ(entries(), 3);

  // A new font file moves the registration; setting the same file again adds none.
  open(titles, KvDb::openForWriting)->putFileName(u"isocp");
  open(titles, KvDb::openForWriting)->putFileName(u"isocp");
  EXPECT_EQ(registrations("romans.shx"), 0);
  EXPECT_EQ(registrations("isocp.shx"), 1);

  // A TrueType style lists the file the host finds and keeps its name without the folder.
  open(notes, KvDb::openForWriting)->putFont(u"Times New Roman", false, false, 0, 18);
  EXPECT_EQ(narrow(open(notes)->fetchFileName()), "times.ttf");
  EXPECT_EQ(registrations("txt.shx"), 1);
  EXPECT_EQ(registrations("C:\\Windows\\Fonts\\times.ttf"), 1);
  EXPECT_EQ(registrations("bigfont.shx"), 1);
  // A typeface the host cannot find leaves no font file and lists nothing for it.
  open(notes, KvDb::openForWriting)->putFont(u"Wingdings", false, false, 0, 0);
  EXPECT_TRUE(open(notes)->fetchFileName().isEmpty());
  EXPECT_EQ(registrations("C:\\Windows\\Fonts\\times.ttf"), 0);
  EXPECT_EQ(entries(), 3);  // txt.shx, bigfont.shx, isocp.shx

  // Erasing gives the files back, un-erasing lists them again; a refused erase changes nothing.
  database->databaseImpl()->header_.vars.TEXTSTYLE = standard;
  EXPECT_EQ(open(standard, KvDb::openForWriting)->setErased(true), eCannotBeErasedByCaller);
  EXPECT_EQ(registrations("txt.shx"), 1);
  database->startUndoStep();  // an erase that undo may take back is not permanent
  ASSERT_EQ(open(titles, KvDb::openForWriting)->setErased(true), eOk);
  EXPECT_EQ(registrations("isocp.shx"), 0);
  ASSERT_EQ(open(titles, KvDb::openForWriting)->setErased(false), eOk);
  EXPECT_EQ(registrations("isocp.shx"), 1);
}

TEST_F(FontFiles, UndoPutsTheListBackWithTheFontNames) {
  const KvDbObjectId style = addStyle(u"Notes", u"txt", u"big");
  database->startUndoStep();
  {
    const KvDbTextStyleTableRecordPtr r = open(style, KvDb::openForWriting);
    r->putFileName(u"romans");
    r->putBigFontFileName(u"");
  }
  EXPECT_EQ(registrations("romans.shx"), 1);
  EXPECT_EQ(registrations("big.shx"), 0);
  database->undo();
  EXPECT_EQ(narrow(open(style)->fetchFileName()), "txt");
  EXPECT_EQ(registrations("txt.shx"), 1);
  EXPECT_EQ(registrations("big.shx"), 1);
  EXPECT_EQ(registrations("romans.shx"), 0);
  EXPECT_EQ(entries(), 2);
}

TEST(FileDependencyManager, EntriesCountTheirRegistrations) {
  KvFileDependencyManager list;
  const int32_t txt = list.addDependency(u"Acad:Text", u"txt.shx", true, false);
  EXPECT_EQ(list.addDependency(u"Acad:Text", u"txt.shx", true, false), txt);
  EXPECT_EQ(list.addDependency(u"Acad:Text", u"txt.shx", true, true), txt);  // not counted
  const int32_t xref = list.addDependency(u"Acad:XRef", u"txt.shx", false, false);
  EXPECT_NE(xref, txt);
  EXPECT_EQ(list.registrationCount(u"Acad:Text", u"txt.shx"), 2);
  EXPECT_EQ(list.entryCount(), 2);
  EXPECT_EQ(list.releaseDependencyFor(u"Acad:Text", u"txt.shx", false), eOk);
  EXPECT_EQ(list.registrationCount(u"Acad:Text", u"txt.shx"), 1);
  EXPECT_EQ(list.releaseDependencyFor(u"Acad:Text", u"txt.shx", false), eOk);
  EXPECT_EQ(list.registrationCount(u"Acad:Text", u"txt.shx"), 0);
  EXPECT_EQ(list.releaseDependencyFor(u"Acad:Text", u"txt.shx", false), eKeyNotFound);
  list.addDependency(u"Acad:XRef", u"txt.shx", false, false);
  EXPECT_EQ(list.releaseDependencyFor(u"Acad:XRef", u"txt.shx", true), eOk);  // all at once
  EXPECT_EQ(list.entryCount(), 0);
  // A place an entry left goes to the next new entry: indexes stay below the taken-over range.
  EXPECT_EQ(list.addDependency(u"Acad:Text", u"txt.shx", true, false), txt);
}

}  // namespace

}  // namespace kvdbfontfilenamestest
