// "Convert Now" end to end: drawings made with the engine converted by the worker thread, the
// statuses, the end boxes, stopping, closing during a batch and a worker that cannot start.
#include "ConversionJob.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "CACADView.h"
#include "CMainDlg.h"
#include "KvBaseFileBuf.h"
#include "KvDbFileType.h"
#include "KvqCommandLine.h"
#include "KvqDialogIds.h"
#include "KvqDialogTestSupport.h"
#include "ProfileStore.h"

namespace conversionworkertest {

namespace fs = std::filesystem;

namespace {

const QString kAskFolder =
    QStringLiteral("Convert done. Do you want to open the output folder now?\n\nOutput folder:\n");

// The drawings of a batch: a DXF, the same drawing as a 2018 DWG written by the engine, and a
// DWG cut short that no reading recovers.
struct Drawings {
  explicit Drawings(const KvTempFolder& temp, const std::string& folder = "in")
      : dxf(temp.path(folder + "/a.dxf")), dwg(temp.path(folder + "/b.dwg")),
        damaged(temp.path(folder + "/c.dwg")) {
    writeText(dxf, kvqPlanDxf());
    KvqServices engine;
    engine.initializeKit();
    EXPECT_EQ(engine.convertOneFile(dxf, dwg, kFileTypeDwg, 12), 0) << engine.lastErrorText();
    const std::vector<uint8_t> bytes = readWholeFile(dwg);
    writeWholeFile(damaged, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40));
  }
  std::string dxf, dwg, damaged;
};

// A drawing large enough that its conversion lasts while the test acts.
std::string largeDxf(size_t lines) {
  std::string text = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
  for (size_t i = 0; i < lines; ++i)
    text += "0\nLINE\n8\n0\n10\n" + std::to_string(i) + "\n20\n0\n30\n0\n11\n" +
            std::to_string(i) + "\n21\n1\n31\n0\n";
  return text + "0\nENDSEC\n0\nEOF\n";
}

QAbstractButton* button(const CMainDlg& window, int id) {
  return static_cast<QAbstractButton*>(window.control(id));
}

void chooseOutput(CMainDlg& window, int type, int position, const std::string& folder,
                  bool sameAsSource = false) {
  button(window, type)->click();
  static_cast<QComboBox*>(window.control(kIdVersionList))->setCurrentIndex(position);
  static_cast<QLineEdit*>(window.control(kIdOutputFolder))->setText(QString::fromStdString(folder));
  auto* same = static_cast<QCheckBox*>(window.control(kIdSameAsSource));
  if (same->isChecked() != sameAsSource) same->click();
  settle();  // the idle pass enables "Convert Now" for the listed files
}

std::vector<QString> statuses(const CMainDlg& window) {
  std::vector<QString> all;
  for (int i = 0; i < window.fileList()->count(); ++i)
    all.push_back(window.fileList()->statusAt(i));
  return all;
}

// Starts the batch and runs the window until it is over.
void convert(CMainDlg& window) {
  button(window, kIdConvertNow)->click();
  ASSERT_TRUE(runUntil([&] { return !window.converting(); }));
  settle();
}

size_t threadCount() {
  size_t n = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++n;
  }
  return n;
}

std::string head(const std::string& path, size_t n) {
  const std::vector<uint8_t> bytes = readWholeFile(path);
  return std::string(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min(n, bytes.size())));
}

}  // namespace

TEST(ConversionWorker, VersionIndexOfEveryListPosition) {
  for (int p = 0; p <= 12; ++p)
    EXPECT_EQ(kvqVersionIndexOfPosition(p), 12 - p);
  for (int p : {-1, 13, 20})
    EXPECT_EQ(kvqVersionIndexOfPosition(p), 7);
}

TEST(ConversionWorker, ConvertsTheListToDxfAndDwg2018) {
  KvqDialogEnvironment environment;
  const Drawings in(environment.temp);
  const std::string out = environment.temp.path("out");
  CMainDlg window;
  window.show();
  for (const std::string& p : {in.dxf, in.dwg, in.damaged})
    window.fileList()->addFileToList(window.fileList()->count(), p);
  BoxAnswerer answer(QMessageBox::No);
  QString lineDuringBox;
  answer.onBox = [&](QMessageBox&) {
    lineDuringBox = static_cast<QLabel*>(window.control(kIdStatusLine))->text();
    screenshot(window, "window-done");
  };

  chooseOutput(window, kIdTypeDxf, 0, out);
  convert(window);
  EXPECT_EQ(statuses(window), (std::vector<QString>{QStringLiteral("Completed"),
                                                    QStringLiteral("Completed"),
                                                    QStringLiteral("Invalid file")}));
  ASSERT_EQ(answer.seen().size(), 1u);
  EXPECT_EQ(answer.seen()[0].title, QStringLiteral("Done"));
  EXPECT_EQ(answer.seen()[0].text, kAskFolder + QString::fromStdString(out));
  EXPECT_EQ(answer.seen()[0].icon, QMessageBox::Question);
  EXPECT_EQ(answer.seen()[0].buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(lineDuringBox, QStringLiteral("Convert done"));
  EXPECT_FALSE(fs::exists(out + "/c.dxf")) << "a drawing that cannot be read writes nothing";
  // The failed row tells why, as the command line does; the others tell nothing.
  EXPECT_EQ(window.fileList()->reasonAt(0), QString());
  {
    KvqServices engine;
    engine.initializeKit();
    ASSERT_NE(engine.convertOneFile(in.damaged, environment.temp.path("c.dxf"), 1, 12), 0);
    EXPECT_EQ(window.fileList()->reasonAt(2).toStdString(), oneLine(engine.lastErrorText()));
    EXPECT_FALSE(window.fileList()->reasonAt(2).isEmpty());
  }

  // The same list again writes beside the first outputs, never over them.
  convert(window);
  EXPECT_TRUE(fs::exists(out + "/a_2.dxf"));
  EXPECT_TRUE(fs::exists(out + "/b_2.dxf"));

  chooseOutput(window, kIdTypeDwg, 0, out);
  convert(window);
  EXPECT_EQ(statuses(window)[2], QStringLiteral("Invalid file"));
  EXPECT_EQ(answer.seen().size(), 3u);

  for (const char* name : {"a.dxf", "b.dxf"})
    EXPECT_NE(head(out + "/" + name, 4000).find("AC1032"), std::string::npos) << name;
  for (const char* name : {"a.dwg", "b.dwg"})
    EXPECT_EQ(head(out + "/" + name, 6), "AC1032") << name;
  {
    KvqServices engine;
    engine.initializeKit();
    const std::vector<KvqLineRecord> source = kvqLinesOf(engine, in.dxf);
    ASSERT_EQ(source.size(), 2u);
    EXPECT_EQ(source[1].end[0], 1000.0);
    for (const char* name : {"a.dxf", "b.dxf", "a_2.dxf", "a.dwg", "b.dwg"})
      EXPECT_EQ(kvqLinesOf(engine, out + "/" + name), source) << name;
  }
  if (kvHaveIndependentReader()) {
    const ProgramRun audit = checkWithIndependentReader({out + "/a.dxf", out + "/b.dxf"});
    EXPECT_EQ(audit.status, 0) << audit.out;
  }
  // The choices of the last batch are what the next start shows.
  ProfileStore store;
  store.setRegistryKeyName("TamrelSoftware");
  store.setProfileName("QmPro");
  EXPECT_EQ(store.readInt("Settings", "OutputFileType", -1), 0);
  EXPECT_EQ(store.readInt("Settings", "OutputFileVersion", -1), 0);
  EXPECT_EQ(store.readString("Settings", "OutputFolder", ""), out);
}

TEST(ConversionWorker, NoVersionSelectedConvertsTo2018) {
  KvqDialogEnvironment environment;
  writeText(environment.settingsFile(), "[Settings]\nOutputFileVersion=20\n");
  const std::string input = environment.temp.path("in/a.dxf");
  writeText(input, kvqPlanDxf());
  CMainDlg window;
  window.show();
  ASSERT_EQ(static_cast<QComboBox*>(window.control(kIdVersionList))->currentIndex(), -1);
  window.fileList()->addFileToList(0, input);
  static_cast<QLineEdit*>(window.control(kIdOutputFolder))
      ->setText(QString::fromStdString(environment.temp.path("out")));
  settle();
  BoxAnswerer answer(QMessageBox::No);
  convert(window);
  EXPECT_NE(head(environment.temp.path("out/a.dxf"), 4000).find("AC1032"), std::string::npos);
  EXPECT_EQ(window.settings().outputVersion(), 0);
}

TEST(ConversionWorker, EmptyOutputFolderStartsNothing) {
  KvqDialogEnvironment environment;
  CMainDlg window;
  window.show();
  window.fileList()->addFileToList(0, environment.temp.path("a.dwg"));
  window.fileList()->setStatus(0, QStringLiteral("Completed"));
  chooseOutput(window, kIdTypeDxf, 0, "   ");
  BoxAnswerer answer;
  button(window, kIdConvertNow)->click();
  EXPECT_FALSE(window.converting());
  ASSERT_EQ(answer.seen().size(), 1u);
  EXPECT_EQ(answer.seen()[0].title, QStringLiteral("Quillmark Pro"));
  EXPECT_EQ(answer.seen()[0].text, QStringLiteral("Please select the output folder."));
  EXPECT_EQ(answer.seen()[0].icon, QMessageBox::Critical);
  EXPECT_EQ(window.fileList()->statusAt(0), QStringLiteral("Completed")) << "nothing started";
  EXPECT_FALSE(std::filesystem::exists(environment.settingsFile())) << "nothing saved";
}

TEST(ConversionWorker, StopLeavesTheRestUnconvertedAndCloseWaitsForTheWorker) {
  for (const bool closing : {false, true}) {
    KvqDialogEnvironment environment;
    writeText(environment.temp.path("in/big.dxf"), largeDxf(20000));
    writeText(environment.temp.path("in/second.dxf"), kvqPlanDxf());
    writeText(environment.temp.path("in/third.dxf"), kvqPlanDxf());
    const size_t threadsBefore = threadCount();
    CMainDlg window;
    window.show();
    for (const char* name : {"in/big.dxf", "in/second.dxf", "in/third.dxf"})
      window.fileList()->addFileToList(window.fileList()->count(), environment.temp.path(name));
    chooseOutput(window, kIdTypeDxf, 0, environment.temp.path("out"));
    BoxAnswerer answer(QMessageBox::No);
    button(window, kIdConvertNow)->click();
    ASSERT_TRUE(window.converting());
    ASSERT_TRUE(runUntil([&] { return window.fileList()->statusAt(0) == "Converting"; }));
    if (!closing) {
      screenshot(window, "window-converting");
      for (int id : {kIdAddFiles, kIdAddFolder, kIdAddFolderDwg, kIdAddFolderDxf,
                     kIdIncludeSubdirectories, kIdRemoveSelected, kIdRemoveAll, kIdTypeDwg,
                     kIdTypeDxf, kIdTypeBinaryDxf, kIdVersionList, kIdOutputFolder,
                     kIdBrowseOutputFolder, kIdAbout, kIdHelp, kIdConvertNow, kIdSameAsSource})
        EXPECT_FALSE(window.control(id)->isEnabled()) << id;
      EXPECT_TRUE(window.control(kIdStop)->isEnabled());
      EXPECT_TRUE(window.control(kIdExit)->isEnabled());
      // The list does not change under the worker.
      window.onDropFiles({QString::fromStdString(environment.temp.path("in"))});
      EXPECT_EQ(window.fileList()->count(), 3);
      button(window, kIdStop)->click();
    } else {
      window.close();
      settle();
      EXPECT_TRUE(window.isVisible()) << "the window waits for the file being converted";
    }
    ASSERT_TRUE(runUntil([&] { return !window.converting() && (!closing || !window.isVisible()); }));
    settle();
    EXPECT_EQ(statuses(window), (std::vector<QString>{QStringLiteral("Completed"), QString(), QString()}))
        << closing;
    ASSERT_EQ(answer.seen().size(), 1u) << closing;
    EXPECT_EQ(answer.seen()[0].title, QStringLiteral("Done"));
    EXPECT_TRUE(fs::exists(environment.temp.path("out/big.dxf")));
    EXPECT_FALSE(fs::exists(environment.temp.path("out/second.dxf")));
    if (closing) {
      EXPECT_FALSE(window.isVisible());
      EXPECT_EQ(threadCount(), threadsBefore) << "the worker is joined before the window closes";
    } else {
      EXPECT_TRUE(window.isVisible());
      EXPECT_TRUE(window.control(kIdConvertNow)->isEnabled());
      EXPECT_FALSE(window.control(kIdStop)->isEnabled());
    }
  }
}

TEST(ConversionWorker, SameAsSourceOffersTheFolderOfASingleFolderBatch) {
  KvqDialogEnvironment environment;
  const std::string one = environment.temp.path("one/a.dxf");
  const std::string other = environment.temp.path("two/b.dxf");
  writeText(one, kvqPlanDxf());
  writeText(other, kvqPlanDxf());
  CMainDlg window;
  std::vector<QUrl> opened;
  bool opens = true;
  window.setUrlOpener([&](const QUrl& url) {
    opened.push_back(url);
    return opens;
  });
  window.show();
  window.fileList()->addFileToList(0, one);
  chooseOutput(window, kIdTypeDxf, 0, "", true);
  {
    BoxAnswerer answer(QMessageBox::Yes);
    convert(window);
    ASSERT_EQ(answer.seen().size(), 1u);
    EXPECT_EQ(answer.seen()[0].text, kAskFolder + QString::fromStdString(environment.temp.path("one/")));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(environment.temp.path("one/"))));
    // Beside its source, which it never replaces.
    EXPECT_TRUE(fs::exists(environment.temp.path("one/a_2.dxf")));
  }
  window.fileList()->addFileToList(1, other);
  settle();
  {
    BoxAnswerer answer;
    convert(window);
    ASSERT_EQ(answer.seen().size(), 1u);
    EXPECT_EQ(answer.seen()[0].title, QStringLiteral("Done"));
    EXPECT_EQ(answer.seen()[0].text,
              QStringLiteral("Convert done, the files are outputted to the source folder."));
    EXPECT_EQ(answer.seen()[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(answer.seen()[0].buttons, QMessageBox::Ok);
    EXPECT_TRUE(fs::exists(environment.temp.path("two/b_2.dxf")));
  }
  // The next batch from one folder offers its folder again.
  window.fileList()->removeAll();
  window.fileList()->addFileToList(0, other);
  settle();
  {
    BoxAnswerer answer(QMessageBox::No);
    convert(window);
    ASSERT_EQ(answer.seen().size(), 1u);
    EXPECT_EQ(answer.seen()[0].text,
              kAskFolder + QString::fromStdString(environment.temp.path("two/")));
    EXPECT_EQ(opened.size(), 1u);
  }
  // A system without a file manager: "Yes" says that the folder could not be opened.
  opens = false;
  BoxAnswerer answer(QMessageBox::Yes);
  convert(window);
  ASSERT_TRUE(runUntil([&] { return answer.seen().size() == 2; }));
  EXPECT_EQ(answer.seen()[1].title, QStringLiteral("Quillmark Pro"));
  EXPECT_EQ(answer.seen()[1].icon, QMessageBox::Warning);
  EXPECT_TRUE(answer.seen()[1].text.startsWith(
      QStringLiteral("The output folder could not be opened:\n") +
      QString::fromStdString(environment.temp.path("two/"))))
      << answer.seen()[1].text.toStdString();
}

namespace {

// The lines of text that begin with the prefix, the prefix cut off.
std::vector<std::string> linesAfter(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
    if (at != 0 && text[at - 1] != '\n') continue;
    const size_t end = text.find('\n', at);
    lines.push_back(
        text.substr(at + prefix.size(), end == std::string::npos ? end : end - at - prefix.size()));
  }
  return lines;
}

std::vector<std::string> rowLines(const QString& reason) {
  std::vector<std::string> lines;
  if (reason.isEmpty()) return lines;
  for (const QString& line : reason.split(QLatin1Char('\n')))
    lines.push_back(line.toStdString());
  return lines;
}

// A Release 2000 drawing of a line and a raster image, which Release 12 cannot hold.
const char* kLineAndImageDxf =
    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n"
    "0\nSECTION\n2\nENTITIES\n"
    "0\nLINE\n5\n100\n100\nAcDbEntity\n8\n0\n100\nAcDbLine\n"
    "10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n"
    "0\nIMAGE\n5\n101\n100\nAcDbEntity\n8\n0\n100\nAcDbRasterImage\n90\n0\n"
    "10\n1\n20\n2\n30\n0\n11\n0.01\n21\n0\n31\n0\n12\n0\n22\n0.01\n32\n0\n"
    "13\n100\n23\n50\n70\n7\n280\n0\n281\n50\n282\n50\n283\n0\n71\n1\n91\n2\n"
    "14\n-0.5\n24\n-0.5\n14\n99.5\n24\n49.5\n"
    "0\nENDSEC\n0\nEOF\n";

}  // namespace

// A folder the user names that cannot be made fails each row with the reason the command line
// gives for it, and nothing is written anywhere else.
TEST(ConversionWorker, AnOutputFolderThatCannotBeMadeFailsItsRowsWithTheCommandLinesReason) {
  KvqDialogEnvironment environment;
  const std::string input = environment.temp.path("in/a.dxf");
  const std::string second = environment.temp.path("in/b.dxf");
  writeText(input, kvqPlanDxf());
  writeText(second, kvqPlanDxf());
  writeText(environment.temp.path("blocker"), "a file where a folder would be");
  std::vector<std::string> folders = {environment.temp.path("blocker/out")};
  if (fs::is_directory("/proc")) folders.push_back("/proc/x");
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    const ProgramRun commandLine = runConverterHere(
        {"/InFile", input, "/OutFile", folder + "/a.dxf", "/OutVer", "acad2018", "/Hide"});
    ASSERT_EQ(commandLine.status, kExitFailedFile) << commandLine.err;
    const std::vector<std::string> refused = linesAfter(commandLine.err, "qm: " + input + ": ");
    ASSERT_EQ(refused.size(), 1u) << commandLine.err;
    EXPECT_NE(refused[0].find("Can't make the output folder"), std::string::npos) << refused[0];

    CMainDlg window;
    std::vector<QUrl> opened;
    window.setUrlOpener([&](const QUrl& url) {
      opened.push_back(url);
      return true;
    });
    window.show();
    window.fileList()->addFileToList(0, input);
    window.fileList()->addFileToList(1, second);
    chooseOutput(window, kIdTypeDxf, 0, folder);
    BoxAnswerer answer(QMessageBox::Yes);
    testing::internal::CaptureStderr();
    convert(window);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(statuses(window), (std::vector<QString>{QStringLiteral("Invalid file"),
                                                      QStringLiteral("Invalid file")}));
    EXPECT_EQ(rowLines(window.fileList()->reasonAt(0)), refused);
    EXPECT_EQ(linesAfter(err, "qm: " + input + ": "), refused) << err;
    EXPECT_EQ(linesAfter(err, "qm: " + second + ": ").size(), 1u) << err;
    // Not beside the sources, nor anywhere else.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(environment.temp.path("in")))
      left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.dxf", "b.dxf"}));
    EXPECT_FALSE(fs::exists(folder));
    // The end says why, rather than offering to open a folder that is not there.
    ASSERT_EQ(answer.seen().size(), 1u);
    EXPECT_EQ(answer.seen()[0].title, QStringLiteral("Done"));
    EXPECT_EQ(answer.seen()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(answer.seen()[0].text.toStdString(), "Convert done. " + refused[0]);
    EXPECT_TRUE(opened.empty());
  }
}

// What a conversion left out or changed stays "Completed", and says so on the row's tooltip and
// on standard error, line for line as the command line does.
TEST(ConversionWorker, AConvertedRowShowsItsConversionsWarningsAsItsTooltip) {
  KvqDialogEnvironment environment;
  const std::string input = environment.temp.path("in/pictured.dxf");
  const std::string plain = environment.temp.path("in/plain.dxf");
  writeText(input, kLineAndImageDxf);
  writeText(plain, kvqPlanDxf());
  const ProgramRun commandLine =
      runConverterHere({"/InFile", input, "/OutFile", environment.temp.path("r12.dxf"), "/OutVer",
                        "acad12", "/Hide"});
  ASSERT_EQ(commandLine.status, kExitConverted) << commandLine.err;
  const std::vector<std::string> warned = linesAfter(commandLine.err, "qm: " + input + ": ");
  ASSERT_FALSE(warned.empty()) << commandLine.err;
  EXPECT_EQ(warned[0], "warning: left out: IMAGE 101: Release 12 files have no raster images")
      << commandLine.err;

  CMainDlg window;
  window.show();
  window.fileList()->addFileToList(0, input);
  window.fileList()->addFileToList(1, plain);
  chooseOutput(window, kIdTypeDxf, 8, environment.temp.path("out"));  // "AutoCAD 12"
  BoxAnswerer answer(QMessageBox::No);
  testing::internal::CaptureStderr();
  convert(window);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(statuses(window),
            (std::vector<QString>{QStringLiteral("Completed"), QStringLiteral("Completed")}));
  EXPECT_EQ(rowLines(window.fileList()->reasonAt(0)), warned);
  EXPECT_EQ(linesAfter(err, "qm: " + input + ": "), warned) << err;
  // A drawing that came through whole tells nothing.
  EXPECT_EQ(window.fileList()->reasonAt(1), QString());
  EXPECT_TRUE(linesAfter(err, "qm: " + plain + ": ").empty()) << err;
  EXPECT_NE(head(environment.temp.path("out/pictured.dxf"), 4000).find("AC1009"),
            std::string::npos);
}

namespace {

// A window whose worker thread cannot be made, as when the system is out of threads.
class NoThreadWindow : public CMainDlg {
 protected:
  std::thread startWorker(ConversionJob&) override {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
};

}  // namespace

TEST(ConversionWorker, AWorkerThatCannotStartReturnsTheWindowToIdle) {
  KvqDialogEnvironment environment;
  NoThreadWindow window;
  window.show();
  window.fileList()->addFileToList(0, environment.temp.path("a.dwg"));
  chooseOutput(window, kIdTypeDxf, 0, environment.temp.path("out"));
  BoxAnswerer answer;
  button(window, kIdConvertNow)->click();
  settle();
  EXPECT_FALSE(window.converting());
  ASSERT_EQ(answer.seen().size(), 1u);
  EXPECT_EQ(answer.seen()[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(answer.seen()[0].text.startsWith(QStringLiteral("The conversion could not be started")));
  EXPECT_TRUE(window.control(kIdConvertNow)->isEnabled());
  EXPECT_TRUE(window.control(kIdAddFiles)->isEnabled());
  EXPECT_FALSE(window.control(kIdStop)->isEnabled());
  EXPECT_TRUE(window.acceptDrops());
  // The window closes at once: there is no batch to wait for.
  window.close();
  EXPECT_FALSE(window.isVisible());
}

}  // namespace conversionworkertest
