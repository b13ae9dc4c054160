/*
 * Paints each devices-table cell entirely from the model's roles, without calling the base class's
 * painting. The background is a vertical gradient picked by the row's trouble bits; a picked
 * unit-ID cell or a bad-firmware cell overrides it. The text follows in a colour that depends on
 * selection, so no selection background is drawn. The address and GSM columns add small images
 * drawn by the free helpers. paint saves and restores the painter, so its pen, font and brush do
 * not carry over to the next cell.
 */
#include "common/widgets/device_table_delegate.h"

#include "common/device_row.h"
#include "common/widgets/device_table_model.h"

#include <QLinearGradient>
#include <QPainter>

namespace portiva {

void FillVerticalGradient(QPainter& painter, const QRect& rect, const QColor& top, const QColor& bottom) {
  QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, bottom);
  painter.fillRect(rect, gradient);
}

// Bands by trouble bits: zero or less gives white to grey, 1 gives white to light orange, 2 or 3
// gives pale to strong orange, and 4 or more gives deep orange. For example, 3 bits gives
// (255,237,213) to (255,158,28).
std::pair<QColor, QColor> TDeviceTableDelegate::TroubleGradient(int troubleBits) {
  if (troubleBits <= 0) return {QColor(255, 255, 255), QColor(222, 222, 222)};
  if (troubleBits == 1) return {QColor(255, 255, 255), QColor(254, 209, 122)};
  if (troubleBits <= 3) return {QColor(255, 237, 213), QColor(255, 158, 28)};
  return {QColor(255, 193, 139), QColor(255, 123, 0)};
}

// An unselected cell keeps the model's colour. A selected cell turns white on the two darker bands
// (bits above 1) and blue on the lighter ones. For example, bits 2 and selected gives white.
QColor TDeviceTableDelegate::TextColour(int troubleBits, bool selected, const QColor& normal) {
  if (!selected) return normal;
  return troubleBits > 1 ? QColor(Qt::white) : QColor(Qt::blue);
}

void TDeviceTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const int column = index.column();
  const int bits = index.data(TDeviceTableModel::TroubleBitsRole).toInt();
  const bool selected = option.state & QStyle::State_Selected;
  const QRect rect = option.rect;
  painter->save();

  auto [top, bottom] = TroubleGradient(bits);
  // A picked unit-ID cell replaces both gradient colours with cyan to blue. A bad-firmware cell
  // keeps the trouble colour at the top and turns only the bottom red.
  if (column == kColUnitId && index.data(TDeviceTableModel::PickedRole).toBool()) {
    top = QColor(153, 247, 255);
    bottom = QColor(0, 0, 255);
  } else if (column == kColFirmware && index.data(TDeviceTableModel::BadFirmwareRole).toBool()) {
    bottom = QColor(255, 0, 0);
  }
  FillVerticalGradient(*painter, rect, top, bottom);

  QFont font = option.font;
  // Only the boldness is taken from the model's font, so the view's reduced size and family stay
  // in force.
  if (const QVariant f = index.data(Qt::FontRole); f.isValid()) font.setBold(f.value<QFont>().bold());
  painter->setFont(font);
  const QVariant fg = index.data(Qt::ForegroundRole);
  // A cell without a foreground role falls back to black before the selection rule is applied.
  painter->setPen(TextColour(bits, selected, fg.isValid() ? fg.value<QColor>() : QColor(Qt::black)));

  const QString text = index.data(Qt::DisplayRole).toString();
  const QRect textRect = rect.adjusted(2, 2, 0, 0);
  if (column == kColAddress) {
    const int channel = index.data(TDeviceTableModel::ChannelRole).toInt();
    // Only channels 1 and 2 get the 12x12 badge. The address still moves 15 pixels right for any
    // other channel, so addresses line up.
    if (channel == 1 || channel == 2) DrawChannelImage(*painter, QRect(rect.left() + 2, rect.top() + 4, 12, 12), channel);
    const QRect addressRect = textRect.adjusted(15, 0, 0, 0);
    painter->drawText(addressRect, Qt::AlignLeft | Qt::AlignTop, text);
    // The port starts 100 pixels after the address text. With a cell at x=0, the address begins at
    // 17 and the port at 117.
    painter->drawText(addressRect.adjusted(100, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                      index.data(TDeviceTableModel::PortRole).toString());
  } else if (column == kColGsm) {
    const int level = index.data(TDeviceTableModel::GsmLevelRole).toInt();
    // A level of -1 leaves the GSM cell with its gradient only.
    if (level >= 0) DrawGsmImage(*painter, QRect(rect.left() + 4, rect.top() + 1, 20, rect.height() - 2), level);
  } else if (index.data(Qt::TextAlignmentRole).toInt() & Qt::AlignHCenter) {
    // Centred columns may overflow the cell rather than be cut, since TextDontClip is set.
    painter->drawText(rect, Qt::AlignCenter | Qt::TextDontClip, text);
  } else {
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop, text);
  }
  painter->restore();
}

// Draws a rounded badge, blue for channel 1 and green for any other value, with a white bold "T"
// or "U". The letter is 3 pixels shorter than the box, so a 12-pixel box gives 9-pixel letters.
void DrawChannelImage(QPainter& painter, const QRect& box, int channel) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(channel == 1 ? QColor(30, 90, 200) : QColor(20, 150, 60));
  painter.drawRoundedRect(box, 3, 3);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(box.height() - 3);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, channel == 1 ? QStringLiteral("T") : QStringLiteral("U"));
  painter.restore();
}

void DrawGsmImage(QPainter& painter, const QRect& box, int level) {
  painter.save();
  const int bars = 4;
  // Each bar is a fifth of the box width but at least 2 pixels, with a 1-pixel gap. A 20-pixel box
  // gives 4-pixel bars spanning 19 pixels.
  const int barWidth = qMax(2, box.width() / (bars + 1));
  for (int i = 0; i < bars; ++i) {
    // Heights grow in quarters with integer division. An 18-pixel box gives 4, 9, 13 and 18. Each
    // bar is bottom-aligned. Bars whose index is below the level are green, so level 2 lights the
    // first two.
    const int height = box.height() * (i + 1) / bars;
    const QRect bar(box.left() + i * (barWidth + 1), box.bottom() - height + 1, barWidth, height);
    painter.fillRect(bar, i < level ? QColor(40, 140, 40) : QColor(190, 190, 190));
  }
  painter.restore();
}

}  // namespace portiva
