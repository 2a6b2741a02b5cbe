#include "CAboutDlg.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "KvqDialogIds.h"
#include "KvqDialogUnits.h"

namespace {

QLabel* linkLabel(QWidget* parent, const char* target, const QString& text) {
  auto* label = new QLabel(parent);
  label->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(QString::fromUtf8(target), text.toHtmlEscaped()));
  label->setTextFormat(Qt::RichText);
  label->setOpenExternalLinks(true);
  label->setTextInteractionFlags(Qt::TextBrowserInteraction);
  return label;
}

QString addressOf(const char* mailto) {
  return QString::fromUtf8(mailto).section(QLatin1Char(':'), 1);
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About ") + QString::fromUtf8(kvqWindowTitle));
  setFont(kvqDialogFont());
  const KvqDialogUnits units(font());
  const auto placeAt = [&units](QWidget* widget, int x, int y, int width, int height) {
    units.place(widget, x, y, width, height);
  };
  setFixedSize(units.size(242, 140));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  auto* icon = new QLabel(this);
  icon->setPixmap(QIcon(QStringLiteral(":/dialog/icon.png")).pixmap(units.y(20)));
  placeAt(icon, 7, 10, 20, 20);
  auto* name = new QLabel(QStringLiteral("Quillmark Pro - Version 2027"), this);
  name->setObjectName(QStringLiteral("1027"));
  placeAt(name, 40, 11, 195, 9);
  placeAt(new QLabel(QStringLiteral("Command Line Support"), this), 40, 25, 81, 8);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  placeAt(line, 40, 66, 195, 1);
  placeAt(new QLabel(QStringLiteral("Home page:"), this), 39, 73, 66, 8);
  placeAt(linkLabel(this, kvqContactLinks.homePage, QString::fromUtf8(kvqContactLinks.homePageText)),
          113, 73, 95, 8);
  placeAt(new QLabel(QStringLiteral("Support:"), this), 39, 84, 33, 8);
  placeAt(linkLabel(this, kvqContactLinks.support, addressOf(kvqContactLinks.support)), 113, 84,
          120, 8);
  placeAt(new QLabel(QStringLiteral("Report a bug:"), this), 39, 94, 53, 8);
  placeAt(linkLabel(this, kvqContactLinks.bugReports, addressOf(kvqContactLinks.bugReports)), 113,
          94, 120, 8);
  placeAt(new QLabel(QStringLiteral("Request a feature:"), this), 39, 104, 73, 8);
  placeAt(linkLabel(this, kvqContactLinks.featureRequests,
                    addressOf(kvqContactLinks.featureRequests)),
          113, 104, 120, 8);
  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  close->setDefault(true);
  placeAt(close, 185, 119, 50, 14);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
}
