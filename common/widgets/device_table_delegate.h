#pragma once
// TDeviceTableDelegate: draws every cell of the devices table from the model's roles: the row's
// gradient by trouble bits, the selection colours, the transport and GSM images and the texts.
// Main thread only; stateless, it never reaches past index.data().

#include <QStyledItemDelegate>

namespace portiva {

class TDeviceTableDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Top and bottom colour of a row's gradient for its trouble bits.
  static std::pair<QColor, QColor> TroubleGradient(int troubleBits);
  // Text colour of a cell: black unless it is the selected cell; then white on the orange rows
  // (trouble bits above 1), blue otherwise.
  static QColor TextColour(int troubleBits, bool selected, const QColor& normal);
};

// A vertical gradient from `top` to `bottom` over the rectangle (the grids' cell background).
void FillVerticalGradient(QPainter& painter, const QRect& rect, const QColor& top, const QColor& bottom);

// The transport image (TCP 1, UDP 2) and the GSM level image (0..4), drawn rather than loaded.
void DrawChannelImage(QPainter& painter, const QRect& box, int channel);
void DrawGsmImage(QPainter& painter, const QRect& box, int level);

}  // namespace portiva
