#ifndef CMAIN_DLG_H
#define CMAIN_DLG_H

// The converter's window: the list of drawings to convert, the output type, version and folder,
// and the buttons that start and stop a conversion on a worker thread.
//
// Every handler runs on the window's thread. The worker reaches the window only through calls
// queued to that thread, and is joined before the window closes or goes away.

#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "ConversionJob.h"
#include "ConverterSettings.h"

class CACADView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CMainDlg : public QDialog {
 public:
  CMainDlg();
  // Stops and joins a worker that still runs.
  ~CMainDlg() override;
  CMainDlg(const CMainDlg&) = delete;
  CMainDlg& operator=(const CMainDlg&) = delete;

  // The control of that number (KvqControlId), or null.
  QWidget* control(int id) const;
  CACADView* fileList() const { return fileList_; }
  bool converting() const { return converting_; }
  ConverterSettings& settings() { return *settings_; }

  // The enabling rules and the status line; runs whenever the window's event queue runs empty.
  void onIdle();

  // What the window opens through the desktop (help page, output folder); the desktop's URL
  // handler unless replaced. False: nothing on the system opened it, which a message box says.
  void setUrlOpener(std::function<bool(const QUrl&)> opener) { openUrl_ = std::move(opener); }
  // The page "Help..." opens: help/index.htm in the program's own folder unless replaced. A page
  // that is not there is said in a message box and on standard error.
  const QString& helpPage() const { return helpPage_; }
  void setHelpPage(const QString& page) { helpPage_ = page; }

  // Adds what was dropped on the window: files as they are, folders with the DXF and then the
  // DWG files of their whole tree. Ignored while converting.
  void onDropFiles(const QStringList& paths);

  // Called by the worker through the window's thread: a file's status, the status line, the end.
  // reason: why a file failed, shown as its row's tooltip; empty for none.
  void setEntryStatus(int index, const QString& status, const QString& reason = QString());
  void setStatusLine(const QString& text);
  void onConversionDone();

 protected:
  // Starts the worker thread of the job; raises std::system_error when it cannot.
  virtual std::thread startWorker(ConversionJob& job);

  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void onInitDialog();
  void onAddFiles();
  void onAddFolder(const char* extension);
  void onRemoveSelected();
  void onRemoveAll();
  void onConvertNow();
  void onStop();
  void onBrowseOutputFolder();
  void onHelp();
  void onAbout();
  void onSameAsSource();
  void onIncludeSubdirectories();
  void readControls();
  // The controls a conversion disables, and "Stop", which it enables.
  void setConversionControls(bool converting);
  void addCollected(const std::string& folder, bool recursive, const char* extension);
  void joinWorker();

  CACADView* fileList_ = nullptr;
  QLabel* hyperlink_ = nullptr;
  QLabel* statusLine_ = nullptr;
  QCheckBox* includeSubdirectoriesBox_ = nullptr;
  QCheckBox* sameAsSourceBox_ = nullptr;
  QRadioButton* typeDwg_ = nullptr;
  QRadioButton* typeDxf_ = nullptr;
  QRadioButton* typeBinaryDxf_ = nullptr;
  QComboBox* versionList_ = nullptr;
  QLineEdit* outputFolderEdit_ = nullptr;
  std::map<int, QWidget*> controls_;

  std::string outputFolder_;
  int32_t outputFileType_ = 1;
  int32_t outputVersion_ = 5;
  int32_t includeSubdirectories_ = 1;
  int32_t outputToSource_ = 0;
  bool converting_ = false;
  bool closeRequested_ = false;
  bool destroying_ = false;
  std::unique_ptr<ConversionJob> job_;
  std::thread worker_;
  // Owned by the window rather than one object for the whole process: no other part uses the
  // settings (the worker gets their values in its job), and the program keeps no global state.
  std::unique_ptr<ConverterSettings> settings_;
  std::function<bool(const QUrl&)> openUrl_;
  QString helpPage_;
};

#endif  // CMAIN_DLG_H
