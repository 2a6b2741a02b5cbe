#include "CAboutDlg.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "KvqDialogIds.h"
#include "KvqDialogUnits.h"

namespace {

// A link that opens its target through the desktop; the address shows as its tip.
QLabel* linkLabel(QWidget* parent, const char* target, const char* text) {
  auto* label = new QLabel(parent);
  label->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                     .arg(QString::fromUtf8(target), QString::fromUtf8(text).toHtmlEscaped()));
  label->setTextFormat(Qt::RichText);
  label->setOpenExternalLinks(true);
  label->setTextInteractionFlags(Qt::TextBrowserInteraction);
  QString tip = QString::fromUtf8(target);
  if (tip.startsWith(QStringLiteral("mailto:"))) tip.remove(0, 7);
  label->setToolTip(tip);
  return label;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  const QString owner =
      parent ? parent->window()->windowTitle() : QString::fromUtf8(kvqWindowTitle);
  setWindowTitle(QStringLiteral("About ") + owner);
  setFont(kvqDialogFont());
  const KvqDialogUnits units(font());
  // Places a control of the design; one with a number goes by it as its object name.
  const auto placeAt = [&units](QWidget* widget, int x, int y, int width, int height, int id = 0) {
    units.place(widget, x, y, width, height);
    if (id) widget->setObjectName(QString::number(id));
  };
  setFixedSize(units.size(242, 140));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  auto* icon = new QLabel(this);
  icon->setPixmap(QIcon(QStringLiteral(":/dialog/icon.png")).pixmap(units.y(20)));
  placeAt(icon, 7, 10, 20, 20);
  placeAt(new QLabel(QStringLiteral("Quillmark Pro - Version 2027"), this), 40, 11, 195, 9, 1027);
  placeAt(new QLabel(QStringLiteral("Command Line Support"), this), 40, 25, 81, 8);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  placeAt(line, 40, 66, 195, 1);
  placeAt(new QLabel(QStringLiteral("Home page:"), this), 39, 73, 66, 8, 1028);
  placeAt(linkLabel(this, kvqContactLinks.homePage, kvqContactLinks.homePageText), 113, 73, 95, 8,
          1042);
  placeAt(new QLabel(QStringLiteral("Support:"), this), 39, 84, 33, 8);
  placeAt(linkLabel(this, kvqContactLinks.support, kvqContactLinks.supportText), 113, 84, 86, 8,
          1043);
  placeAt(new QLabel(QStringLiteral("Report a bug:"), this), 39, 94, 53, 8);
  placeAt(linkLabel(this, kvqContactLinks.bugReports, kvqContactLinks.bugReportsText), 113, 94, 57,
          8, 1023);
  placeAt(new QLabel(QStringLiteral("Request a feature:"), this), 39, 104, 73, 8);
  placeAt(linkLabel(this, kvqContactLinks.featureRequests, kvqContactLinks.featureRequestsText),
          113, 104, 73, 8, 1024);
  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  close->setDefault(true);
  placeAt(close, 185, 119, 50, 14, 1);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // Centred on the main window by the box itself: the toolkit's own placement of a new dialog
  // leaves it tens of pixels off centre.
  if (parent) move(parent->window()->frameGeometry().center() - rect().center());
}
