#include "CACADView.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cctype>

namespace {

constexpr int kStatusColumnWidth = 100;

}  // namespace

CACADView::CACADView(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(2);
  setHeaderLabels({QStringLiteral("File List"), QStringLiteral("Status")});
  header()->setDefaultAlignment(Qt::AlignCenter);
  header()->setSectionsClickable(false);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(false);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSortingEnabled(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTextElideMode(Qt::ElideLeft);  // the file's own name matters most
  setFrameShape(QFrame::NoFrame);   // the window paints the frame around the list
  // Drops go on to the window, which decides what a dropped file or folder adds.
  setAcceptDrops(false);
  viewport()->setAcceptDrops(false);
  setDragDropMode(QAbstractItemView::NoDragDrop);
}

void CACADView::sizeColumns() {
  const int width = viewport()->width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent) -
                    kStatusColumnWidth;
  if (width != -1) setColumnWidth(0, std::max(width, 0));
  setColumnWidth(1, kStatusColumnWidth);
}

int32_t CACADView::addFileToList(int position, const std::string& path) {
  if (path.size() <= 3) return kTooShort;
  std::string extension = path.substr(path.size() - 3);
  for (char& c : extension)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  if (extension != "DWG" && extension != "DXF") return kNotADrawing;
  if (!paths_.insert(path).second) return kDuplicate;
  auto* item = new QTreeWidgetItem({QString::fromStdString(path), QString()});
  item->setToolTip(0, item->text(0));
  insertTopLevelItem(std::clamp(position, 0, count()), item);
  return kAdded;
}

void CACADView::selectFirstEntry() {
  if (count() == 0) return;
  QTreeWidgetItem* first = topLevelItem(0);
  first->setSelected(true);
  setCurrentItem(first, 0, QItemSelectionModel::NoUpdate);
}

std::string CACADView::pathAt(int index) const {
  const QTreeWidgetItem* item = topLevelItem(index);
  return item ? item->text(0).toStdString() : std::string();
}

QString CACADView::statusAt(int index) const {
  const QTreeWidgetItem* item = topLevelItem(index);
  return item ? item->text(1) : QString();
}

void CACADView::setStatus(int index, const QString& status, const QString& reason) {
  QTreeWidgetItem* item = topLevelItem(index);
  if (!item) return;
  item->setText(1, status);
  for (int column = 0; column < 2; ++column)
    item->setToolTip(column, reason);
}

QString CACADView::reasonAt(int index) const {
  const QTreeWidgetItem* item = topLevelItem(index);
  return item ? item->toolTip(1) : QString();
}

void CACADView::removeSelected() {
  const QList<QTreeWidgetItem*> selected = selectedItems();
  for (QTreeWidgetItem* item : selected) {
    paths_.erase(item->text(0).toStdString());
    delete item;
  }
  selectFirstEntry();
}

void CACADView::removeAll() {
  paths_.clear();
  clear();
}
