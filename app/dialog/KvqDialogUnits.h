#ifndef KVQ_DIALOG_UNITS_H
#define KVQ_DIALOG_UNITS_H

// The windows are laid out in dialog units, as their design gives them: a quarter of the
// average character width across, an eighth of the character height down, of the dialog's font.
// The design's font is an 8 point sans serif at 96 dots per inch, whose units are 6 by 13
// pixels; the font found here is usually wider, so the units are measured from it, as the
// design's own system does, and every text keeps the room the design gave it.

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QSize>
#include <QWidget>
#include <cmath>

// The system's font at the design's 8 points (11 pixels at 96 dots per inch).
inline QFont kvqDialogFont() {
  QFont font = QApplication::font();
  font.setPixelSize(11);
  return font;
}

class KvqDialogUnits {
 public:
  explicit KvqDialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabet =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseX_ = (alphabet / 26 + 1) / 2;
    baseY_ = metrics.height();
  }

  int baseX() const { return baseX_; }
  int baseY() const { return baseY_; }
  int x(int units) const { return int(std::lround(units * baseX_ / 4.0)); }
  int y(int units) const { return int(std::lround(units * baseY_ / 8.0)); }
  QSize size(int width, int height) const { return {x(width), y(height)}; }
  void place(QWidget* widget, int left, int top, int width, int height) const {
    widget->setGeometry(x(left), y(top), x(left + width) - x(left), y(top + height) - y(top));
  }

 private:
  int baseX_ = 6;
  int baseY_ = 13;
};

#endif  // KVQ_DIALOG_UNITS_H
