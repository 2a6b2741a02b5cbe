// The window itself: its start from the settings, the enabling rules, the status line, Escape,
// help, the about box and how it looks.
#include "CMainDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "CACADView.h"
#include "KvqDialogIds.h"
#include "KvqDialogTestSupport.h"
#include "KvqDialogUnits.h"
#include "KvqDisplay.h"
#include "ProfileStore.h"

namespace cmaindlgtest {

namespace {

bool enabled(const CMainDlg& window, int id) { return window.control(id)->isEnabled(); }

QString statusLine(const CMainDlg& window) {
  return static_cast<QLabel*>(window.control(kIdStatusLine))->text();
}

// The texts of buttons and one-line labels that do not fit the room the window gives them, joined
// by "|". A push button's own size hint has a floor of the style's, so its text is measured instead.
std::string clippedTexts(const QWidget& window) {
  QStringList clipped;
  for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    int needed = button->sizeHint().width();
    if (qobject_cast<const QPushButton*>(button)) {
      QString shown = button->text();
      shown.remove(QLatin1Char('&'));
      needed = button->fontMetrics().horizontalAdvance(shown) +
               2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    }
    if (needed > button->width()) clipped << button->text();
  }
  for (const QLabel* label : window.findChildren<QLabel*>())
    if (!label->wordWrap() && !label->text().isEmpty() &&
        label->sizeHint().width() > label->width())
      clipped << label->text();
  return clipped.join(QLatin1Char('|')).toStdString();
}

}  // namespace

TEST(CMainDlg, StartsFromTheStoredSettings) {
  const struct {
    const char* file;  // the settings file; none when empty
    int checkedType;
    int versionPosition;
    const char* folder;
    bool sameAsSource;
    bool include;
  } cases[] = {
      {"", kIdTypeDxf, 5, "", false, true},
      {"[Settings]\nOutputFileType=7\nOutputFileVersion=20\n", kIdTypeDxf, -1, "", false, true},
      {"[Settings]\nOutputFileType=0\nOutputFileVersion=0\nOutputFolder=/o\nOutputToSource=1\n"
       "IncludeSubdir=0\n",
       kIdTypeDwg, 0, "/o", true, false},
      {"[Settings]\nOutputFileType=2\nOutputFileVersion=12\nOutputToSource=9\nIncludeSubdir=-1\n",
       kIdTypeBinaryDxf, 12, "", false, false},
  };
  for (const auto& c : cases) {
    KvqDialogEnvironment environment;
    if (*c.file) writeText(environment.settingsFile(), c.file);
    CMainDlg window;
    for (int type : {kIdTypeDwg, kIdTypeDxf, kIdTypeBinaryDxf})
      EXPECT_EQ(static_cast<QRadioButton*>(window.control(type))->isChecked(), type == c.checkedType)
          << c.file;
    EXPECT_EQ(static_cast<QComboBox*>(window.control(kIdVersionList))->currentIndex(),
              c.versionPosition)
        << c.file;
    EXPECT_EQ(static_cast<QLineEdit*>(window.control(kIdOutputFolder))->text().toStdString(),
              c.folder);
    EXPECT_EQ(static_cast<QCheckBox*>(window.control(kIdSameAsSource))->isChecked(), c.sameAsSource);
    EXPECT_EQ(static_cast<QCheckBox*>(window.control(kIdIncludeSubdirectories))->isChecked(),
              c.include);
    EXPECT_EQ(enabled(window, kIdOutputFolder), !c.sameAsSource);
    EXPECT_EQ(enabled(window, kIdBrowseOutputFolder), !c.sameAsSource);
  }
}

TEST(CMainDlg, ControlsTextsAndVersionList) {
  KvqDialogEnvironment environment;
  CMainDlg window;
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Quillmark Pro"));
  const struct {
    int id;
    const char* text;
  } buttons[] = {
      {kIdAddFiles, "&Add Files..."},        {kIdAddFolder, "Add a Fo&lder..."},
      {kIdAddFolderDwg, "Add a Folder (*.d&wg)"}, {kIdAddFolderDxf, "Add a Folder (*.d&xf)"},
      {kIdIncludeSubdirectories, "&Include subdirectories"},
      {kIdRemoveSelected, "Re&move Selected"}, {kIdRemoveAll, "Rem&ove All"},
      {kIdTypeDwg, "DW&G"},                  {kIdTypeDxf, "DX&F"},
      {kIdTypeBinaryDxf, "Bi&nary DXF"},     {kIdBrowseOutputFolder, "..."},
      {kIdSameAsSource, "Same as so&urce"},  {kIdConvertNow, "&Convert Now"},
      {kIdStop, "&Stop"},                    {kIdHelp, "&Help..."},
      {kIdAbout, "A&bout..."},               {kIdExit, "&Exit"},
  };
  for (const auto& b : buttons)
    EXPECT_EQ(static_cast<QAbstractButton*>(window.control(b.id))->text(), QString::fromUtf8(b.text));
  EXPECT_TRUE(static_cast<QPushButton*>(window.control(kIdConvertNow))->isDefault());
  auto* versions = static_cast<QComboBox*>(window.control(kIdVersionList));
  ASSERT_EQ(versions->count(), 13);
  EXPECT_EQ(versions->itemText(0), QStringLiteral("AutoCAD 2018 - 2026"));
  EXPECT_EQ(versions->itemText(5), QStringLiteral("AutoCAD 2000/2002"));
  EXPECT_EQ(versions->itemText(12), QStringLiteral("AutoCAD 2.5"));
  auto* list = window.fileList();
  EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("File List"));
  EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Status"));
  EXPECT_EQ(list->columnWidth(1), 100);
}

TEST(CMainDlg, EnablingRulesAndStatusLine) {
  KvqDialogEnvironment environment;
  CMainDlg window;
  window.show();
  settle();
  EXPECT_FALSE(enabled(window, kIdConvertNow));
  EXPECT_FALSE(enabled(window, kIdRemoveAll));
  EXPECT_FALSE(enabled(window, kIdRemoveSelected));
  EXPECT_FALSE(enabled(window, kIdStop));
  EXPECT_EQ(statusLine(window), QString());

  window.fileList()->addFileToList(0, "/t/one.dwg");
  settle();
  EXPECT_EQ(statusLine(window), QStringLiteral("Total 1 file(s)"));
  EXPECT_TRUE(enabled(window, kIdConvertNow));
  EXPECT_TRUE(enabled(window, kIdRemoveAll));
  EXPECT_FALSE(enabled(window, kIdRemoveSelected)) << "nothing is selected yet";
  window.fileList()->addFileToList(1, "/t/two.dxf");
  window.fileList()->selectFirstEntry();
  settle();
  EXPECT_EQ(statusLine(window), QStringLiteral("Total 2 file(s)"));
  EXPECT_TRUE(enabled(window, kIdRemoveSelected));

  // "Same as source" switches the folder controls at once, without waiting for the idle pass.
  auto* same = static_cast<QCheckBox*>(window.control(kIdSameAsSource));
  same->click();
  EXPECT_FALSE(enabled(window, kIdOutputFolder));
  EXPECT_FALSE(enabled(window, kIdBrowseOutputFolder));
  same->click();
  EXPECT_TRUE(enabled(window, kIdOutputFolder));
  EXPECT_TRUE(enabled(window, kIdBrowseOutputFolder));

  static_cast<QPushButton*>(window.control(kIdRemoveSelected))->click();
  settle();
  EXPECT_EQ(statusLine(window), QStringLiteral("Total 1 file(s)"));
  static_cast<QPushButton*>(window.control(kIdRemoveAll))->click();
  settle();
  EXPECT_EQ(statusLine(window), QString());
  EXPECT_FALSE(enabled(window, kIdConvertNow));
  EXPECT_FALSE(enabled(window, kIdRemoveAll));
  EXPECT_FALSE(enabled(window, kIdRemoveSelected));
}

TEST(CMainDlg, IncludeSubdirectoriesIsSavedAtOnceWithTheOtherStoredValues) {
  KvqDialogEnvironment environment;
  writeText(environment.settingsFile(), "[Settings]\nOutputFolder=/kept\nOutputFileVersion=3\n");
  CMainDlg window;
  window.show();
  // Changed in the window but not yet converted with: not what the save writes.
  static_cast<QLineEdit*>(window.control(kIdOutputFolder))->setText("/typed");
  static_cast<QCheckBox*>(window.control(kIdIncludeSubdirectories))->click();
  ProfileStore store;
  store.setRegistryKeyName("TamrelSoftware");
  store.setProfileName("QmPro");
  EXPECT_EQ(store.readInt("Settings", "IncludeSubdir", -5), 0);
  EXPECT_EQ(store.readString("Settings", "OutputFolder", ""), "/kept");
  EXPECT_EQ(store.readInt("Settings", "OutputFileVersion", -5), 3);
}

TEST(CMainDlg, EscapeDoesNothingAndExitCloses) {
  KvqDialogEnvironment environment;
  CMainDlg window;
  window.show();
  settle();
  QTest::keyClick(&window, Qt::Key_Escape);
  settle();
  EXPECT_TRUE(window.isVisible());
  static_cast<QPushButton*>(window.control(kIdExit))->click();
  settle();
  EXPECT_FALSE(window.isVisible());
}

TEST(CMainDlg, AboutBoxAndHelp) {
  KvqDialogEnvironment environment;
  CMainDlg window;
  std::vector<QUrl> opened;
  window.setUrlOpener([&](const QUrl& url) { opened.push_back(url); });
  window.show();
  QString title;
  QStringList texts;
  std::string aboutClipped = "(the about box never opened)";
  QTimer::singleShot(50, [&] {
    QWidget* about = QApplication::activeModalWidget();
    if (!about) return;
    title = about->windowTitle();
    for (QLabel* label : about->findChildren<QLabel*>())
      texts << label->text();
    aboutClipped = clippedTexts(*about);
    // Escape closes the about box, unlike the main window.
    QTest::keyClick(about, Qt::Key_Escape);
  });
  static_cast<QPushButton*>(window.control(kIdAbout))->click();
  EXPECT_EQ(title, QStringLiteral("About Quillmark Pro"));
  EXPECT_TRUE(texts.contains(QStringLiteral("Quillmark Pro - Version 2027")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Command Line Support")));
  EXPECT_EQ(texts.filter(QStringLiteral("mailto:")).size(), 3);
  EXPECT_EQ(texts.filter(QString::fromUtf8(kvqContactLinks.homePage)).size(), 1);
  EXPECT_EQ(aboutClipped, "");
  EXPECT_TRUE(window.isVisible());

  static_cast<QPushButton*>(window.control(kIdHelp))->click();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(kvqProgramFolder()) +
                                           QStringLiteral("/help/index.htm")));
}

TEST(CMainDlg, ScreenshotsShowTheFrameTheSizeAndTheBanner) {
  KvqDialogEnvironment environment;
  CMainDlg window;
  window.show();
  settle();
  const QImage banner = QImage(QStringLiteral(":/dialog/banner.png")).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(banner.isNull());
  for (int filled = 0; filled < 2; ++filled) {
    if (filled) {
      for (int i = 0; i < 40; ++i)
        window.fileList()->addFileToList(i, "/drawings/plan " + std::to_string(i) + ".dwg");
      settle();
    }
    const QImage shot =
        screenshot(window, filled ? "window-filled" : "window-empty").convertToFormat(QImage::Format_RGB32);
    // The window's size in the design's dialog units, 357 by 296, of the window's own font, and
    // every text whole in the room the design gives it.
    const KvqDialogUnits units(window.font());
    EXPECT_EQ(shot.size(), QSize(units.x(357), units.y(296)));
    EXPECT_EQ(clippedTexts(window), "");
    // The grey one-pixel frame around the list, on all four sides.
    const QRect frame = window.fileList()->geometry().adjusted(-1, -1, 1, 1);
    const QColor grey(128, 128, 128);
    for (int x = frame.left(); x <= frame.right(); x += 7) {
      EXPECT_EQ(shot.pixelColor(x, frame.top()), grey) << x;
      EXPECT_EQ(shot.pixelColor(x, frame.bottom()), grey) << x;
    }
    for (int y = frame.top(); y <= frame.bottom(); y += 7) {
      EXPECT_EQ(shot.pixelColor(frame.left(), y), grey) << y;
      EXPECT_EQ(shot.pixelColor(frame.right(), y), grey) << y;
    }
    // The banner's visible part, pixel for pixel.
    const int shown = std::min(shot.width(), banner.width());
    EXPECT_EQ(shot.copy(0, 0, shown, banner.height()), banner.copy(0, 0, shown, banner.height()));
  }
}

}  // namespace cmaindlgtest
