/*
 * A non-modal notice dialog with a banner, a read-only memo and an OK button that accepts it.
 * ShowLines fills the memo with one line per unit and decides whether the dialog is visible.
 */
#include "receiver/ui/firmware_notice.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace portiva {

TFirmwareNotice::TFirmwareNotice(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TForm7"));
  setWindowTitle(QStringLiteral("Change FirmWare"));
  setModal(false);
  resize(549, 235);
  auto* banner = new QLabel(QStringLiteral("  These units run a firmware version that must be replaced"), this);
  banner->setFixedHeight(62);
  banner->setStyleSheet(QStringLiteral("background: #1e3c78; color: white; font-weight: bold; font-size: 14px;"));
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName(QStringLiteral("PDJXPMemo1"));
  memo_->setReadOnly(true);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* bottom = new QWidget(this);
  bottom->setFixedHeight(41);
  auto* bottomLayout = new QHBoxLayout(bottom);
  bottomLayout->addStretch(1);
  bottomLayout->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(banner);
  layout->addWidget(memo_, 1);
  layout->addWidget(bottom);
}

bool TFirmwareNotice::ShowLines(const QStringList& lines) {
  // The text is replaced before the empty check, so an empty list also clears the memo before the
  // dialog hides.
  memo_->setPlainText(lines.join(QLatin1Char('\n')));
  if (lines.isEmpty()) {
    hide();  // every listed unit has been updated since
    return false;
  }
  show();
  // raise brings a notice that is already open back in front of the main window.
  raise();
  return true;
}

}  // namespace portiva
