#include "CMainDlg.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

#include "CACADView.h"
#include "CAboutDlg.h"
#include "KvDbFileType.h"
#include "KvqCommandLine.h"
#include "KvqDialogIds.h"
#include "KvqDialogUnits.h"
#include "KvqDisplay.h"
#include "KvqFolderWalk.h"

// The window's images live in the library, whose resources a program must register itself.
static void registerDialogImages() { Q_INIT_RESOURCE(KvqDialogImages); }

namespace {

// Positions 0 to 12; position p is version index 12 - p.
const char* const kVersionNames[] = {
    "AutoCAD 2018 - 2026",    "AutoCAD 2013 - 2017",    "AutoCAD 2010/2011/2012",
    "AutoCAD 2007/2008/2009", "AutoCAD 2004/2005/2006", "AutoCAD 2000/2002",
    "AutoCAD 14",             "AutoCAD 13",             "AutoCAD 12",
    "AutoCAD 10",             "AutoCAD 9",              "AutoCAD 2.6",
    "AutoCAD 2.5",
};

constexpr const char* kIntroduction =
    "Please click the \"Add Files\" button to add the DWG/DXF files you want to convert or click "
    "the \"Add a Folder\" button to add some files. You can also drag the files from Explorer and "
    "drop them on the list below.";

// Disabled while converting, enabled again at the end; "Exit" is never disabled.
constexpr int kConversionDisables[] = {
    kIdAddFiles,       kIdAddFolder,      kIdAddFolderDwg,     kIdAddFolderDxf,
    kIdIncludeSubdirectories, kIdRemoveSelected, kIdRemoveAll, kIdTypeDwg,
    kIdTypeDxf,        kIdTypeBinaryDxf,  kIdVersionList,      kIdOutputFolder,
    kIdBrowseOutputFolder, kIdAbout,      kIdHelp,             kIdConvertNow,
    kIdSameAsSource,
};

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

std::string trimmedText(const QString& text) { return text.trimmed().toStdString(); }

// A check state the box can show: anything outside 0 to 2 shows as 0.
int32_t shownState(int32_t state) { return state >= 0 && state <= 2 ? state : 0; }

// Stored check states: 0 off, 1 on, 2 undetermined.
Qt::CheckState checkStateOf(int32_t state) {
  return state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}
int32_t storedState(const QCheckBox* box) {
  const Qt::CheckState state = box->checkState();
  return state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
}

}  // namespace

CMainDlg::CMainDlg()
    : QDialog(nullptr),
      settings_(std::make_unique<ConverterSettings>()),
      openUrl_([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      helpPage_(QString::fromStdString(kvqProgramFolder()) + QStringLiteral("/help/index.htm")) {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::CustomizeWindowHint);
  setWindowTitle(QString::fromUtf8(kvqWindowTitle));
  setFont(kvqDialogFont());
  setFixedSize(KvqDialogUnits(font()).size(357, 296));
  // Centred on the screen, as it has no owner, by the window itself: the toolkit's own placement
  // guesses at a frame and leaves it tens of pixels off centre. A window manager may move it.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  onInitDialog();
  // The idle pass of the enabling rules: whenever the window's thread has nothing left to do.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CMainDlg::onIdle);
}

CMainDlg::~CMainDlg() {
  if (job_) {
    // Destroyed while a batch runs: stop it, and keep serving the worker's calls until it has
    // reported its end, so that nothing it reaches goes away under it.
    job_->stop = true;
    destroying_ = true;
    while (job_) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  joinWorker();
}

QWidget* CMainDlg::control(int id) const {
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

void CMainDlg::onInitDialog() {
  registerDialogImages();
  setWindowIcon(QIcon(QStringLiteral(":/dialog/icon.png")));
  const KvqDialogUnits units(font());
  auto add = [this, &units](int id, QWidget* widget, int x, int y, int w, int h) {
    units.place(widget, x, y, w, h);
    if (id) {
      controls_[id] = widget;
      widget->setObjectName(QString::number(id));
    }
    return widget;
  };
  auto button = [&](int id, const char* text, int x, int y, int w, int h) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setAutoDefault(false);
    add(id, b, x, y, w, h);
    return b;
  };

  auto* banner = new QLabel(this);
  banner->setObjectName(QStringLiteral("banner"));
  banner->setPixmap(QPixmap(QStringLiteral(":/dialog/banner.png")));
  banner->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  add(0, banner, 0, 0, 667, 45);
  auto* introduction = new QLabel(QString::fromUtf8(kIntroduction), this);
  introduction->setWordWrap(true);
  introduction->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  add(0, introduction, 7, 46, 343, 23);

  fileList_ = new CACADView(this);
  add(kIdFileList, fileList_, 7, 70, 258, 117);
  connect(button(kIdAddFiles, "&Add Files...", 269, 70, 81, 14), &QPushButton::clicked, this,
          &CMainDlg::onAddFiles);
  connect(button(kIdAddFolder, "Add a Fo&lder...", 269, 86, 81, 14), &QPushButton::clicked, this,
          [this] { onAddFolder(nullptr); });
  connect(button(kIdAddFolderDwg, "Add a Folder (*.d&wg)", 269, 102, 81, 14),
          &QPushButton::clicked, this, [this] { onAddFolder("DWG"); });
  connect(button(kIdAddFolderDxf, "Add a Folder (*.d&xf)", 269, 118, 81, 14),
          &QPushButton::clicked, this, [this] { onAddFolder("DXF"); });
  includeSubdirectoriesBox_ = new QCheckBox(QStringLiteral("&Include subdirectories"), this);
  add(kIdIncludeSubdirectories, includeSubdirectoriesBox_, 269, 134, 87, 10);
  connect(includeSubdirectoriesBox_, &QCheckBox::clicked, this,
          &CMainDlg::onIncludeSubdirectories);
  connect(button(kIdRemoveSelected, "Re&move Selected", 269, 158, 81, 14), &QPushButton::clicked,
          this, &CMainDlg::onRemoveSelected);
  connect(button(kIdRemoveAll, "Rem&ove All", 269, 174, 81, 14), &QPushButton::clicked, this,
          &CMainDlg::onRemoveAll);

  auto etched = [&](int y) {
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    add(0, line, 7, y, 343, 1);
  };
  etched(194);
  add(0, new QLabel(QStringLiteral("Output File Type:"), this), 7, 200, 69, 8);
  typeDwg_ = new QRadioButton(QStringLiteral("DW&G"), this);
  typeDxf_ = new QRadioButton(QStringLiteral("DX&F"), this);
  typeBinaryDxf_ = new QRadioButton(QStringLiteral("Bi&nary DXF"), this);
  add(kIdTypeDwg, typeDwg_, 89, 200, 44, 10);
  add(kIdTypeDxf, typeDxf_, 136, 200, 41, 10);
  add(kIdTypeBinaryDxf, typeBinaryDxf_, 180, 200, 56, 10);
  auto* versionLabel = new QLabel(QStringLiteral("Output File &Version:"), this);
  add(0, versionLabel, 7, 215, 81, 8);
  versionList_ = new QComboBox(this);
  // The closed box's height; the dropped list takes the room the style gives it, which shows all
  // thirteen versions at once, as the design's taller drop-down room meant to.
  add(kIdVersionList, versionList_, 89, 213, 170, 12);
  versionLabel->setBuddy(versionList_);
  auto* folderLabel = new QLabel(QStringLiteral("Output Fol&der:"), this);
  add(0, folderLabel, 7, 232, 57, 8);
  outputFolderEdit_ = new QLineEdit(this);
  add(kIdOutputFolder, outputFolderEdit_, 89, 230, 147, 13);
  folderLabel->setBuddy(outputFolderEdit_);
  connect(button(kIdBrowseOutputFolder, "...", 241, 229, 18, 14), &QPushButton::clicked, this,
          &CMainDlg::onBrowseOutputFolder);
  sameAsSourceBox_ = new QCheckBox(QStringLiteral("Same as so&urce"), this);
  add(kIdSameAsSource, sameAsSourceBox_, 89, 246, 72, 10);
  connect(sameAsSourceBox_, &QCheckBox::clicked, this, &CMainDlg::onSameAsSource);
  auto* convert = button(kIdConvertNow, "&Convert Now", 269, 213, 81, 25);
  convert->setDefault(true);
  connect(convert, &QPushButton::clicked, this, &CMainDlg::onConvertNow);
  connect(button(kIdStop, "&Stop", 269, 240, 81, 14), &QPushButton::clicked, this,
          &CMainDlg::onStop);
  etched(260);
  connect(button(kIdHelp, "&Help...", 7, 267, 40, 14), &QPushButton::clicked, this,
          &CMainDlg::onHelp);
  connect(button(kIdAbout, "A&bout...", 51, 267, 40, 14), &QPushButton::clicked, this,
          &CMainDlg::onAbout);
  hyperlink_ = new QLabel(this);
  hyperlink_->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                          .arg(QString::fromUtf8(kvqContactLinks.homePage),
                               QString::fromUtf8(kvqContactLinks.homePageText)));
  hyperlink_->setTextFormat(Qt::RichText);
  hyperlink_->setOpenExternalLinks(true);
  hyperlink_->setTextInteractionFlags(Qt::TextBrowserInteraction);
  add(kIdHyperlink, hyperlink_, 95, 271, 72, 8);
  connect(button(kIdExit, "&Exit", 269, 267, 81, 14), &QPushButton::clicked, this,
          [this] { close(); });
  statusLine_ = new QLabel(this);
  add(kIdStatusLine, statusLine_, 0, 286, 357, 10);

  fileList_->sizeColumns();
  for (const char* name : kVersionNames)
    versionList_->addItem(QString::fromUtf8(name));

  settings_->useConverterProfile();
  settings_->load();
  outputFolder_ = settings_->outputFolder();
  outputFileType_ = settings_->outputFileType();
  outputVersion_ = settings_->outputVersion();
  includeSubdirectories_ = settings_->includeSubdirectories();
  outputToSource_ = settings_->outputToSource();
  if (outputFileType_ == kFileTypeDwg) {
    typeDwg_->setChecked(true);
  } else if (outputFileType_ == kFileTypeBinaryDxf) {
    typeBinaryDxf_->setChecked(true);
  } else {
    typeDxf_->setChecked(true);
    outputFileType_ = kFileTypeAsciiDxf;
  }
  versionList_->setCurrentIndex(outputVersion_ >= 0 && outputVersion_ <= 12 ? outputVersion_ : -1);
  outputFolderEdit_->setEnabled(outputToSource_ == 0);
  control(kIdBrowseOutputFolder)->setEnabled(outputToSource_ == 0);
  outputFolderEdit_->setText(fromUtf8(outputFolder_));
  includeSubdirectories_ = shownState(includeSubdirectories_);
  outputToSource_ = shownState(outputToSource_);
  includeSubdirectoriesBox_->setCheckState(checkStateOf(includeSubdirectories_));
  sameAsSourceBox_->setCheckState(checkStateOf(outputToSource_));
  setAcceptDrops(true);
  setConversionControls(false);
  onIdle();
}

void CMainDlg::onIdle() {
  if (converting_) {
    setConversionControls(true);
    return;
  }
  const int n = fileList_->count();
  control(kIdRemoveAll)->setEnabled(n > 0);
  control(kIdConvertNow)->setEnabled(n > 0);
  control(kIdRemoveSelected)->setEnabled(!fileList_->selectedItems().isEmpty());
  control(kIdStop)->setEnabled(false);
  const bool ownFolder = !sameAsSourceBox_->isChecked();
  outputFolderEdit_->setEnabled(ownFolder);
  control(kIdBrowseOutputFolder)->setEnabled(ownFolder);
  const QString status = n > 0 ? QStringLiteral("Total %1 file(s)").arg(n) : QString();
  if (statusLine_->text() != status) statusLine_->setText(status);
}

void CMainDlg::setConversionControls(bool converting) {
  for (int id : kConversionDisables)
    control(id)->setEnabled(!converting);
  control(kIdStop)->setEnabled(converting);
}

void CMainDlg::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  painter.setPen(QPen(QColor(128, 128, 128), 1));
  painter.setBrush(Qt::NoBrush);
  // One pixel outside the list on every side.
  painter.drawRect(fileList_->geometry().adjusted(-1, -1, 0, 0));
}

void CMainDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  fileList_->sizeColumns();
}

void CMainDlg::keyPressEvent(QKeyEvent* event) {
  // Escape never closes the window.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CMainDlg::reject() {}

void CMainDlg::closeEvent(QCloseEvent* event) {
  if (converting_ && worker_.joinable()) {
    // Closes once the worker has ended (onConversionDone).
    setAcceptDrops(true);
    if (job_) job_->stop = true;
    closeRequested_ = true;
    event->ignore();
    return;
  }
  joinWorker();
  event->accept();
}

void CMainDlg::joinWorker() {
  if (worker_.joinable()) worker_.join();
}

void CMainDlg::readControls() {
  outputFolder_ = trimmedText(outputFolderEdit_->text());
  includeSubdirectories_ = storedState(includeSubdirectoriesBox_);
  outputToSource_ = storedState(sameAsSourceBox_);
}

void CMainDlg::onSameAsSource() {
  const bool ownFolder = !sameAsSourceBox_->isChecked();
  outputFolderEdit_->setEnabled(ownFolder);
  control(kIdBrowseOutputFolder)->setEnabled(ownFolder);
}

void CMainDlg::onIncludeSubdirectories() {
  readControls();
  settings_->setIncludeSubdirectories(includeSubdirectories_);
  settings_->save();
}

void CMainDlg::onBrowseOutputFolder() {
  const QString folder = QFileDialog::getExistingDirectory(
      this, QStringLiteral("Output folder:"), fromUtf8(outputFolder_), QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return;
  outputFolder_ = QDir::toNativeSeparators(folder).toStdString();
  outputFolderEdit_->setText(fromUtf8(outputFolder_));
}

void CMainDlg::onHelp() {
  const QString page = helpPage_;
  // Given a page that is not there, the desktop opens an empty browser tab or nothing at all,
  // without a word; a window program copied away from its help folder is told so instead.
  if (!QFileInfo(page).isFile()) {
    std::cerr << fileMessageLine(page.toStdString(),
                                 "the help page is not there: it comes with the program, "
                                 "in the folder help beside it")
              << "\n";
    QMessageBox::warning(this, QString::fromUtf8(kvqWindowTitle),
                         QStringLiteral("The help page is not there:\n") + page +
                             QStringLiteral("\n\nIt comes with the program, in the folder help "
                                            "beside it; copy that folder with the program."));
    return;
  }
  if (!openUrl_(QUrl::fromLocalFile(page)))
    QMessageBox::warning(this, QString::fromUtf8(kvqWindowTitle),
                         QStringLiteral("The help page could not be opened:\n") + page +
                             QStringLiteral("\n\nNo program on this system is set to show "
                                            "web pages; open the page in a browser."));
}

void CMainDlg::onAbout() {
  CAboutDlg about(this);
  about.exec();
}

// --- the file list ------------------------------------------------------------------------------

void CMainDlg::onAddFiles() {
  QFileDialog dialog(this);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  // The toolkit parts patterns at blanks, not at ";"; its matching ignores case.
  dialog.setNameFilter(QStringLiteral("AutoCAD Drawing (*.dwg *.dxf)"));
  dialog.setDefaultSuffix(QStringLiteral("dwg"));
  dialog.setOption(QFileDialog::ReadOnly, false);
  // The toolkit returns every chosen name whatever their number, so the Windows dialog's
  // buffer limit and its "Too many files selected" box have no counterpart here.
  if (dialog.exec() != QDialog::Accepted) return;
  for (const QString& file : dialog.selectedFiles())
    fileList_->addFileToList(fileList_->count(), file.toStdString());
  fileList_->selectFirstEntry();
}

void CMainDlg::addCollected(const std::string& folder, bool recursive, const char* extension) {
  std::vector<std::string> files;
  if (extension) {
    collectFolderFiles(folder, extension, recursive, files);
  } else {
    collectFolderFiles(folder, "DXF", recursive, files);
    collectFolderFiles(folder, "DWG", recursive, files);
  }
  for (const std::string& file : files)
    fileList_->addFileToList(fileList_->count(), file);
}

void CMainDlg::onAddFolder(const char* extension) {
  QString title = QStringLiteral("Select the folder you want to add to the File List:");
  if (extension) title += QStringLiteral("(*.%1 only)").arg(QString::fromUtf8(extension).toLower());
  const QString folder =
      QFileDialog::getExistingDirectory(this, title, QString(), QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return;
  includeSubdirectories_ = storedState(includeSubdirectoriesBox_);
  addCollected(folder.toStdString(), includeSubdirectories_ != 0, extension);
  fileList_->selectFirstEntry();
}

void CMainDlg::onDropFiles(const QStringList& paths) {
  if (converting_) return;
  for (const QString& dropped : paths) {
    if (dropped.isEmpty()) continue;
    const std::string path = dropped.toStdString();
    std::error_code failed;
    const bool file = std::filesystem::is_regular_file(path, failed) ||
                      (!failed && !std::filesystem::is_directory(path, failed) && !failed);
    if (file)
      fileList_->addFileToList(fileList_->count(), path);
    else
      addCollected(path, true, nullptr);  // the check box is for the folder commands only
    fileList_->selectFirstEntry();
  }
}

void CMainDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (!converting_ && acceptDrops() && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainDlg::dropEvent(QDropEvent* event) {
  if (converting_ || !acceptDrops()) return;
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  event->acceptProposedAction();
  onDropFiles(paths);
}

void CMainDlg::onRemoveSelected() {
  fileList_->removeSelected();
}

void CMainDlg::onRemoveAll() {
  fileList_->removeAll();
}

// --- the conversion ------------------------------------------------------------------------------

void CMainDlg::onConvertNow() {
  if (converting_) return;
  readControls();
  if (outputToSource_ == 0 && outputFolder_.empty()) {
    QMessageBox::critical(this, QString::fromUtf8(kvqWindowTitle),
                          QStringLiteral("Please select the output folder."));
    outputFolderEdit_->setFocus();
    return;
  }
  outputFileType_ = typeDwg_->isChecked()         ? kFileTypeDwg
                    : typeBinaryDxf_->isChecked() ? kFileTypeBinaryDxf
                                                  : kFileTypeAsciiDxf;
  outputVersion_ = std::max(versionList_->currentIndex(), 0);
  settings_->setOutputFolder(outputFolder_);
  settings_->setOutputFileType(outputFileType_);
  settings_->setOutputVersion(outputVersion_);
  settings_->setOutputToSource(outputToSource_);
  settings_->save();

  joinWorker();  // the previous batch's worker, which ended with its report
  setAcceptDrops(false);
  job_ = std::make_unique<ConversionJob>();
  job_->dialog = this;
  for (int i = 0; i < fileList_->count(); ++i)
    job_->paths.push_back(fileList_->pathAt(i));
  job_->outputFileType = settings_->outputFileType();
  job_->outputVersion = settings_->outputVersion();
  job_->outputToSource = settings_->outputToSource();
  job_->outputFolder = settings_->outputFolder();
  for (int i = 0; i < fileList_->count(); ++i)
    fileList_->setStatus(i, QString());
  converting_ = true;
  closeRequested_ = false;
  try {
    worker_ = startWorker(*job_);
  } catch (const std::exception& e) {
    // A batch that cannot start must not leave the window converting.
    job_.reset();
    converting_ = false;
    setAcceptDrops(true);
    setConversionControls(false);
    onIdle();
    QMessageBox::critical(this, QString::fromUtf8(kvqWindowTitle),
                          QStringLiteral("The conversion could not be started: %1")
                              .arg(QString::fromLocal8Bit(e.what())));
    return;
  }
  setConversionControls(true);
}

std::thread CMainDlg::startWorker(ConversionJob& job) {
  return std::thread([&job] { conversionWorker(job); });
}

void CMainDlg::onStop() {
  if (!job_) return;
  setAcceptDrops(true);
  job_->stop = true;
}

void CMainDlg::setEntryStatus(int index, const QString& status, const QString& reason) {
  fileList_->setStatus(index, status, reason);
}

void CMainDlg::setStatusLine(const QString& text) {
  statusLine_->setText(text);
}

void CMainDlg::onConversionDone() {
  setAcceptDrops(true);
  // The folder to offer, from the job before it goes.
  std::string folder = settings_->outputFolder();
  if (job_ && job_->outputToSource != 0) folder = job_->singleBatchFolder ? job_->batchFolder : "";
  // A folder that could not be made is not offered: the end says why instead.
  const std::string folderFailure = job_ ? job_->folderFailure : std::string();
  job_.reset();
  onIdle();
  if (!destroying_) {
    if (!folderFailure.empty()) {
      QMessageBox::warning(this, QStringLiteral("Done"),
                           QStringLiteral("Convert done. ") + fromUtf8(folderFailure));
    } else if (!folder.empty()) {
      const QMessageBox::StandardButton answer = QMessageBox::question(
          this, QStringLiteral("Done"),
          QStringLiteral("Convert done. Do you want to open the output folder now?\n\nOutput "
                         "folder:\n") +
              fromUtf8(folder),
          QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
      if (answer == QMessageBox::Yes && !openUrl_(QUrl::fromLocalFile(fromUtf8(folder))))
        QMessageBox::warning(this, QString::fromUtf8(kvqWindowTitle),
                             QStringLiteral("The output folder could not be opened:\n") +
                                 fromUtf8(folder) +
                                 QStringLiteral("\n\nNo file manager on this system is set to "
                                                "show folders."));
    } else {
      QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Done"),
                      QStringLiteral("Convert done, the files are outputted to the source folder."),
                      QMessageBox::Ok, this);
      box.exec();
    }
  }
  converting_ = false;
  setConversionControls(false);
  // Only once this has returned may the window close: closing joins the worker, which waits
  // for this call to end.
  if (closeRequested_ && !destroying_)
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}
