#ifndef KVQ_DIALOG_TEST_SUPPORT_H
#define KVQ_DIALOG_TEST_SUPPORT_H

// What the window's tests share: the toolkit's application object, an event loop that runs until
// a condition holds, a hook that answers the message boxes and file dialogs the window opens,
// screenshots, and drawings made with the engine.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbLine.h"
#include "KvqProgramRun.h"
#include "KvqServices.h"

// The one application object of the test process: made on first use (tests that need no
// display never make it), destroyed when the tests are over, while the toolkit still stands.
class KvqApplicationEnvironment : public ::testing::Environment {
 public:
  static QApplication& application() {
    static int argc = 1;
    static char name[] = "kv_dialog_tests";
    static char* argv[] = {name, nullptr};
    if (!application_) {
      // Dialogs of the toolkit's own, which the hooks below can answer.
      QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
      application_ = new QApplication(argc, argv);
      application_->setQuitOnLastWindowClosed(false);
    }
    return *application_;
  }
  void TearDown() override {
    delete application_;
    application_ = nullptr;
  }

 private:
  static inline QApplication* application_ = nullptr;
};
inline ::testing::Environment* const kvqApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new KvqApplicationEnvironment);

inline QApplication& kvqTestApplication() { return KvqApplicationEnvironment::application(); }

// Runs the event loop (so the window's idle pass runs too) for the time given.
inline void settle(int ms = 30) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the event loop until the condition holds; false when it still does not after the time.
inline bool runUntil(const std::function<bool()>& condition, int timeoutMs = 60000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    settle(10);
  }
  return true;
}

struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
};

// While it lives, finds every message box the application shows, notes it and presses the
// answer (or, when the box has no such button, its default button).
class BoxAnswerer {
 public:
  explicit BoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::NoButton)
      : answer_(answer) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(10);
  }
  const std::vector<SeenBox>& seen() const { return seen_; }
  // Called with each box before it is answered, while it is still on screen.
  std::function<void(QMessageBox&)> onBox;

 private:
  void poll() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      // Marked on the box itself: a later box may take a freed box's address.
      if (!box || !box->isVisible() || box->property("kvqAnswered").toBool()) continue;
      box->setProperty("kvqAnswered", true);
      seen_.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
      if (onBox) onBox(*box);
      QAbstractButton* button = answer_ != QMessageBox::NoButton ? box->button(answer_) : nullptr;
      if (!button) button = box->defaultButton();
      if (!button && !box->buttons().isEmpty()) button = box->buttons().first();
      if (button) button->click();
    }
  }

  QMessageBox::StandardButton answer_;
  QTimer timer_;
  std::vector<SeenBox> seen_;
};

// Answers the next file dialog with a folder (and, for file dialogs, the files in it).
class FileDialogAnswerer {
 public:
  FileDialogAnswerer(const std::string& folder, const std::vector<std::string>& files = {})
      : folder_(QString::fromStdString(folder)) {
    for (const std::string& f : files)
      files_ << QString::fromStdString(f);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(10);
  }
  const QString& title() const { return title_; }
  const QStringList& nameFilters() const { return nameFilters_; }
  bool answered() const { return answered_; }

 private:
  void poll() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(widget);
      if (!dialog || !dialog->isVisible() || answered_) continue;
      answered_ = true;
      title_ = dialog->windowTitle();
      nameFilters_ = dialog->nameFilters();
      dialog->setDirectory(folder_);
      if (!files_.isEmpty()) {
        QStringList quoted;
        for (const QString& f : files_)
          quoted << QLatin1Char('"') + f + QLatin1Char('"');
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
          edit->setText(files_.size() == 1 ? files_.first() : quoted.join(QLatin1Char(' ')));
      }
      static_cast<QDialog*>(dialog)->accept();
    }
  }

  QString folder_;
  QStringList files_;
  QTimer timer_;
  bool answered_ = false;
  QString title_;
  QStringList nameFilters_;
};

// Gives each test its own settings file and runtime folder.
class KvqDialogEnvironment {
 public:
  KvqDialogEnvironment() {
    kvqTestApplication();
    std::filesystem::create_directories(temp.path("config"));
    setenv("XDG_CONFIG_HOME", temp.path("config").c_str(), 1);
  }
  ~KvqDialogEnvironment() { unsetenv("XDG_CONFIG_HOME"); }
  std::string settingsFile() const { return temp.path("config/TamrelSoftware/QmPro.ini"); }

  KvTempFolder temp;
};

// Saves the window's image as a PNG beside the test results, and returns it.
inline QImage screenshot(QWidget& window, const std::string& name) {
  const QImage image = window.grab().toImage();
  const char* folder = std::getenv("KV_DIALOG_SCREENSHOTS");
  const std::filesystem::path where = folder && *folder ? folder : "dialog-screenshots";
  std::filesystem::create_directories(where);
  EXPECT_TRUE(image.save(QString::fromStdString((where / (name + ".png")).string()), "PNG"))
      << name;
  return image;
}

// A Release 12 drawing: a layer with its colour, and two lines on it.
inline const char* kvqPlanDxf() {
  return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
         "0\nSECTION\n2\nTABLES\n"
         "0\nTABLE\n2\nLTYPE\n70\n1\n0\nLTYPE\n2\nCONTINUOUS\n70\n0\n3\nSolid line\n72\n65\n73\n"
         "0\n40\n0.0\n0\nENDTAB\n"
         "0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\nWALLS\n70\n0\n62\n3\n6\nCONTINUOUS\n0\nENDTAB\n"
         "0\nENDSEC\n"
         "0\nSECTION\n2\nENTITIES\n"
         "0\nLINE\n8\nWALLS\n10\n0\n20\n0\n30\n0\n11\n10.25\n21\n4\n31\n0\n"
         "0\nLINE\n8\nWALLS\n10\n-3.5\n20\n7\n30\n0\n11\n1e3\n21\n0.125\n31\n2\n"
         "0\nENDSEC\n0\nEOF\n";
}

// What the tests compare of a drawing read back: each line of model space with its layer.
struct KvqLineRecord {
  std::string layer;
  double start[3];
  double end[3];
  bool operator==(const KvqLineRecord& o) const {
    if (layer != o.layer) return false;
    for (int i = 0; i < 3; ++i)
      if (start[i] != o.start[i] || end[i] != o.end[i]) return false;
    return true;
  }
};

inline std::vector<KvqLineRecord> kvqLinesOf(KvqServices& engine, const std::string& path) {
  std::vector<KvqLineRecord> lines;
  const KvSmartPtr<KvDbDatabase> drawing = engine.readDrawing(path);
  const KvSmartPtr<KvDbBlockTableRecord> space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
      drawing->modelSpaceBlockId().openOrThrow().get());
  const uint64_t bound = uint64_t(drawing->handleTreeCount()) + 1;
  KvDbObjectId id = space->nextEntityId(KvDbObjectId());
  for (uint64_t n = 0; !id.isNull() && n < bound; ++n, id = space->nextEntityId(id)) {
    if (id.objectErased()) continue;
    const auto object = id.openOrThrow();
    if (const auto line = KvSmartPtr<KvDbLine>::queryFrom(object.get())) {
      const KvGePoint3d s = line->fetchStartPoint();
      const KvGePoint3d e = line->fetchEndPoint();
      lines.push_back({line->fetchLayerName().toAnsi(), {s.x, s.y, s.z}, {e.x, e.y, e.z}});
    }
  }
  return lines;
}

#endif  // KVQ_DIALOG_TEST_SUPPORT_H
