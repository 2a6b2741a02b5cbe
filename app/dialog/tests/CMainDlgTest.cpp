// The window itself: its start from the settings, the enabling rules, the status line, Escape,
// help, the about box and how it looks.
#include "CMainDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "CACADView.h"
#include "CAboutDlg.h"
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

// A design rectangle in pixels: its left and right edges, and its top and bottom edges, each
// mapped on its own from dialog units (a quarter of the base width across, an eighth of the base
// height down, rounded half up).
QRect designRect(const KvqDialogUnits& units, int x, int y, int w, int h) {
  const auto across = [&](int v) { return (v * units.baseX() + 2) / 4; };
  const auto down = [&](int v) { return (v * units.baseY() + 4) / 8; };
  return QRect(QPoint(across(x), down(y)), QPoint(across(x + w) - 1, down(y + h) - 1));
}

struct DesignPlace {
  const char* name;  // the control's number, or the text of a control that has none
  int x, y, w, h;
};

// The widget the design row names: by number, by object name, or by the text it shows.
QWidget* designWidget(const QWidget& window, const char* name) {
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (widget->objectName() == QString::fromUtf8(name)) return widget;
    const auto* label = qobject_cast<QLabel*>(widget);
    if (label && label->text() == QString::fromUtf8(name)) return widget;
  }
  return nullptr;
}

// The rows whose widget is missing or lies elsewhere, one line each.
std::string misplaced(const QWidget& window, const DesignPlace* rows, size_t count) {
  const KvqDialogUnits units(window.font());
  std::string wrong;
  for (size_t i = 0; i < count; ++i) {
    const DesignPlace& row = rows[i];
    const QWidget* widget = designWidget(window, row.name);
    const QRect want = designRect(units, row.x, row.y, row.w, row.h);
    if (!widget) {
      wrong += std::string(row.name) + ": missing\n";
    } else if (widget->geometry() != want) {
      const QRect got = widget->geometry();
      wrong += std::string(row.name) + ": at " + std::to_string(got.x()) + "," +
               std::to_string(got.y()) + " " + std::to_string(got.width()) + "x" +
               std::to_string(got.height()) + ", designed " + std::to_string(want.x()) + "," +
               std::to_string(want.y()) + " " + std::to_string(want.width()) + "x" +
               std::to_string(want.height()) + "\n";
    }
  }
  return wrong;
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

TEST(CMainDlg, EveryControlSitsWhereTheDesignPutsIt) {
  KvqDialogEnvironment environment;
  CMainDlg window;
  window.show();
  settle();
  // The version list's row gives the closed box; the toolkit sizes the dropped list itself.
  const DesignPlace rows[] = {
      {"banner", 0, 0, 667, 45},
      {"Please click the \"Add Files\" button to add the DWG/DXF files you want to convert or "
       "click the \"Add a Folder\" button to add some files. You can also drag the files from "
       "Explorer and drop them on the list below.",
       7, 46, 343, 23},
      {"1002", 7, 70, 258, 117},    {"1003", 269, 70, 81, 14},   {"1004", 269, 86, 81, 14},
      {"1005", 269, 102, 81, 14},   {"1006", 269, 118, 81, 14},  {"1000", 269, 134, 87, 10},
      {"1007", 269, 158, 81, 14},   {"1008", 269, 174, 81, 14},
      {"Output File Type:", 7, 200, 69, 8},
      {"1013", 89, 200, 44, 10},    {"1014", 136, 200, 41, 10},  {"1029", 180, 200, 56, 10},
      {"Output File &Version:", 7, 215, 81, 8},
      {"1015", 89, 213, 170, 12},
      {"Output Fol&der:", 7, 232, 57, 8},
      {"1016", 89, 230, 147, 13},   {"1017", 241, 229, 18, 14},  {"1026", 89, 246, 72, 10},
      {"1010", 269, 213, 81, 25},   {"1011", 269, 240, 81, 14},  {"1022", 7, 267, 40, 14},
      {"57664", 51, 267, 40, 14},   {"1023", 95, 271, 72, 8},    {"1012", 269, 267, 81, 14},
      {"1018", 0, 286, 357, 10},
  };
  EXPECT_EQ(misplaced(window, rows, std::size(rows)), "");
  // The banner's bitmap: 1000 by 62 pixels of plain colour, no transparency.
  const QImage bannerImage(QStringLiteral(":/dialog/banner.png"));
  EXPECT_EQ(bannerImage.size(), QSize(1000, 62));
  EXPECT_FALSE(bannerImage.hasAlphaChannel());
  const KvqDialogUnits units(window.font());
  // The introduction wraps within its room, no line cut off at the bottom.
  const QWidget* introduction = designWidget(window, rows[1].name);
  ASSERT_NE(introduction, nullptr);
  EXPECT_LE(introduction->heightForWidth(introduction->width()), introduction->height());
  // The dropped version list shows every version at once.
  auto* versions = static_cast<QComboBox*>(window.control(kIdVersionList));
  versions->showPopup();
  settle();
  const int shownHeight = versions->view()->viewport()->height();
  for (int p = 0; p < versions->count(); ++p) {
    const QRect row = versions->view()->visualRect(versions->model()->index(p, 0));
    EXPECT_TRUE(row.top() >= 0 && row.bottom() < shownHeight) << p;
  }
  versions->hidePopup();
  std::vector<QRect> lines;
  for (const QFrame* frame : window.findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
    if (frame->frameShape() == QFrame::HLine) lines.push_back(frame->geometry());
  std::sort(lines.begin(), lines.end(),
            [](const QRect& a, const QRect& b) { return a.y() < b.y(); });
  EXPECT_EQ(lines, (std::vector<QRect>{designRect(units, 7, 194, 343, 1),
                                       designRect(units, 7, 260, 343, 1)}));

  // A caption, a system menu and a minimise box; neither resizable nor maximisable.
  const Qt::WindowFlags flags = window.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_EQ(window.size(), designRect(units, 0, 0, 357, 296).size());

  // Tab goes through the controls in the design's order.
  const int order[] = {1002, 1003, 1004, 1005, 1006, 1000, 1007,  1008, 1013, 1014, 1029,
                       1015, 1016, 1017, 1026, 1010, 1011, 1022, 57664, 1023, 1012};
  std::vector<int> chain;
  QWidget* at = window.control(kIdFileList);
  for (size_t n = 0; at && n < 200 && chain.size() < std::size(order);
       ++n, at = at->nextInFocusChain())
    for (int id : order)
      if (window.control(id) == at) chain.push_back(id);
  EXPECT_EQ(chain, std::vector<int>(std::begin(order), std::end(order)));

  // The list: whole rows, a header that sorts nothing; a drop-down list without an edit; the
  // labels' mnemonics reach the control beside them.
  auto* list = window.fileList();
  EXPECT_FALSE(list->isSortingEnabled());
  EXPECT_FALSE(list->header()->sectionsClickable());
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_FALSE(static_cast<QComboBox*>(window.control(kIdVersionList))->isEditable());
  EXPECT_EQ(static_cast<QLabel*>(designWidget(window, "Output File &Version:"))->buddy(),
            window.control(kIdVersionList));
  EXPECT_EQ(static_cast<QLabel*>(designWidget(window, "Output Fol&der:"))->buddy(),
            window.control(kIdOutputFolder));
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

TEST(CMainDlg, OpensCentredOnTheScreen) {
  KvqDialogEnvironment environment;
  CMainDlg window;
  window.show();
  settle();
  const QScreen* screen = window.screen();
  ASSERT_NE(screen, nullptr);
  const QPoint offset = window.frameGeometry().center() - screen->availableGeometry().center();
  EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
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
  bool opens = true;
  window.setUrlOpener([&](const QUrl& url) {
    opened.push_back(url);
    return opens;
  });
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

  EXPECT_EQ(window.helpPage(),
            QString::fromStdString(kvqProgramFolder()) + QStringLiteral("/help/index.htm"));
  // The test program has no help folder beside it: a page made for the test stands in.
  const QString page = QString::fromStdString(environment.temp.path("program/help/index.htm"));
  writeText(page.toStdString(), "<html></html>");
  window.setHelpPage(page);
  {
    BoxAnswerer answer;
    static_cast<QPushButton*>(window.control(kIdHelp))->click();
    settle();
    EXPECT_TRUE(answer.seen().empty());
  }
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(page));

  // Where nothing on the system opens a page, the window says so instead of doing nothing.
  opens = false;
  BoxAnswerer answer;
  static_cast<QPushButton*>(window.control(kIdHelp))->click();
  ASSERT_TRUE(runUntil([&] { return !answer.seen().empty(); }));
  EXPECT_EQ(answer.seen()[0].title, QStringLiteral("Quillmark Pro"));
  EXPECT_EQ(answer.seen()[0].icon, QMessageBox::Warning);
  EXPECT_TRUE(answer.seen()[0].text.startsWith(QStringLiteral("The help page could not be opened:\n") + page))
      << answer.seen()[0].text.toStdString();
}

// A window program copied away from its help folder says that the page is not there, in a
// message box and on standard error, rather than opening nothing without a word.
TEST(CMainDlg, HelpWithoutItsPageSaysSo) {
  KvqDialogEnvironment environment;
  CMainDlg window;
  std::vector<QUrl> opened;
  window.setUrlOpener([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  const QString page = QString::fromStdString(environment.temp.path("copied/help/index.htm"));
  window.setHelpPage(page);
  window.show();
  BoxAnswerer answer;
  testing::internal::CaptureStderr();
  static_cast<QPushButton*>(window.control(kIdHelp))->click();
  const bool shown = runUntil([&] { return !answer.seen().empty(); }, 5000);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(shown);
  EXPECT_TRUE(opened.empty()) << "no page that is not there is opened";
  EXPECT_EQ(answer.seen()[0].title, QStringLiteral("Quillmark Pro"));
  EXPECT_EQ(answer.seen()[0].icon, QMessageBox::Warning);
  EXPECT_TRUE(
      answer.seen()[0].text.startsWith(QStringLiteral("The help page is not there:\n") + page))
      << answer.seen()[0].text.toStdString();
  EXPECT_EQ(err, "qm: " + page.toStdString() +
                     ": the help page is not there: it comes with the program, in the folder "
                     "help beside it\n");
}

// The page the window's Help opens is shipped beside the window program, and tells how to use
// the window and the command line.
TEST(CMainDlg, TheHelpPageStandsBesideTheWindowProgram) {
  const char* program = std::getenv("KV_QM_DIALOG_PROGRAM");
  ASSERT_TRUE(program && *program) << "KV_QM_DIALOG_PROGRAM names the window program";
  const std::filesystem::path page =
      std::filesystem::path(program).parent_path() / "help" / "index.htm";
  ASSERT_TRUE(std::filesystem::is_regular_file(page)) << page;
  const std::vector<uint8_t> bytes = readWholeFile(page.string());
  const std::string text(bytes.begin(), bytes.end());
  for (const char* words : {"<title>Quillmark Pro - Help</title>", "Convert Now", "Add Files...",
                            "Invalid file", "/InFile", "/ConvertType", "/OutVer", "acad2000"})
    EXPECT_NE(text.find(words), std::string::npos) << words;
}

TEST(CMainDlg, AboutBoxFollowsItsDesign) {
  KvqDialogEnvironment environment;
  CMainDlg window;
  // The about box names the main window by the title it has now.
  window.setWindowTitle(QStringLiteral("Quillmark Pro (test)"));
  window.show();
  settle();
  CAboutDlg about(&window);
  about.show();
  settle();
  EXPECT_EQ(about.windowTitle().toStdString(), "About Quillmark Pro (test)");
  const DesignPlace rows[] = {
      {"Quillmark Pro - Version 2027", 40, 11, 195, 9},
      {"1027", 40, 11, 195, 9},
      {"Command Line Support", 40, 25, 81, 8},
      {"1028", 39, 73, 66, 8},
      {"1042", 113, 73, 95, 8},
      {"Support:", 39, 84, 33, 8},
      {"1043", 113, 84, 86, 8},
      {"Report a bug:", 39, 94, 53, 8},
      {"1023", 113, 94, 57, 8},
      {"Request a feature:", 39, 104, 73, 8},
      {"1024", 113, 104, 73, 8},
      {"1", 185, 119, 50, 14},
  };
  EXPECT_EQ(misplaced(about, rows, std::size(rows)), "");
  const KvqDialogUnits units(about.font());
  EXPECT_EQ(about.size(), designRect(units, 0, 0, 242, 140).size());
  EXPECT_EQ(clippedTexts(about), "");
  screenshot(about, "about");
  EXPECT_EQ(static_cast<QLabel*>(designWidget(about, "1028"))->text().toStdString(), "Home page:");
  std::vector<QRect> lines;
  for (const QFrame* frame : about.findChildren<QFrame*>())
    if (frame->frameShape() == QFrame::HLine) lines.push_back(frame->geometry());
  EXPECT_EQ(lines, std::vector<QRect>{designRect(units, 40, 66, 195, 1)});
  // The program's icon, the one label that shows a picture.
  std::vector<QRect> pictures;
  for (const QLabel* label : about.findChildren<QLabel*>())
    if (!label->pixmap().isNull()) pictures.push_back(label->geometry());
  EXPECT_EQ(pictures, std::vector<QRect>{designRect(units, 7, 10, 20, 20)});
  // Each contact control leads where its label says.
  const struct {
    const char* id;
    const char* target;
  } links[] = {
      {"1042", kvqContactLinks.homePage},
      {"1043", kvqContactLinks.support},
      {"1023", kvqContactLinks.bugReports},
      {"1024", kvqContactLinks.featureRequests},
  };
  for (const auto& link : links) {
    const auto* label = static_cast<QLabel*>(designWidget(about, link.id));
    ASSERT_NE(label, nullptr) << link.id;
    EXPECT_TRUE(label->text().contains(QStringLiteral("href=\"%1\"").arg(link.target))) << link.id;
    EXPECT_TRUE(label->openExternalLinks()) << link.id;
  }
  auto* close = static_cast<QPushButton*>(designWidget(about, "1"));
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->text(), QStringLiteral("&Close"));
  EXPECT_TRUE(close->isDefault());
  // Centred on the main window.
  const QPoint offset = about.frameGeometry().center() - window.frameGeometry().center();
  EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
  about.hide();

  // "Close" and Enter end it as accepted, Escape as cancelled.
  const struct {
    int key;  // 0: a click on "Close"
    int result;
  } endings[] = {{0, QDialog::Accepted}, {Qt::Key_Return, QDialog::Accepted},
                 {Qt::Key_Escape, QDialog::Rejected}};
  for (const auto& ending : endings) {
    CAboutDlg modal(&window);
    QTimer::singleShot(50, [&] {
      if (ending.key)
        QTest::keyClick(&modal, Qt::Key(ending.key));
      else if (auto* button = static_cast<QPushButton*>(designWidget(modal, "1")))
        button->click();
      // Where the key or click failed to end it, this ends it with a result of its own.
      QTimer::singleShot(200, &modal, [&] { modal.done(7); });
    });
    EXPECT_EQ(modal.exec(), ending.result) << ending.key;
  }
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
