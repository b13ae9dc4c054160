/*
 * A 16x16 LED that paints a radial-gradient disc in shown_. It is either steady or blinking, with
 * the timer swapping between two colours every kBlinkMs. blinkingChanged is emitted only when
 * blinking starts or stops. ShowMsOnline maps an online state to red-green blinking or steady
 * green.
 */
#include "common/widgets/trans_led.h"

#include <QPainter>

namespace portiva {

TTransLed::TTransLed(QWidget* parent) : QWidget(parent), shown_(Qt::gray) {
  setFixedSize(16, 16);
  blink_.setInterval(kBlinkMs);
  connect(&blink_, &QTimer::timeout, this, [this] {
    // If shown_ matches neither colour, for example after a colour change mid-blink, the next tick
    // shows first_.
    shown_ = shown_ == first_ ? second_ : first_;
    update();
  });
}

void TTransLed::Stop() {
  if (!blink_.isActive()) return;
  blink_.stop();
  emit blinkingChanged(false);
}

void TTransLed::SetSteady(const QColor& colour) {
  Stop();
  shown_ = colour;
  update();
}

void TTransLed::SetOff() { SetSteady(Qt::gray); }

void TTransLed::StartBlinking(const QColor& first, const QColor& second) {
  first_ = first;
  second_ = second;
  // While already blinking, only the colours change: the phase is kept and no signal is emitted.
  if (blink_.isActive()) return;
  shown_ = first;
  blink_.start();
  update();
  emit blinkingChanged(true);
}

void ShowMsOnline(TTransLed& led, bool blinking) {
  if (blinking) {
    led.StartBlinking(kLedRed, kLedGreen);
  } else {
    led.SetSteady(kLedGreen);
  }
}

void TTransLed::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The highlight sits towards the top-left. At 16 pixels its centre is (5.6, 5.6) and its radius
  // 9.6.
  QRadialGradient glow(QPointF(width() * 0.35, height() * 0.35), width() * 0.6);
  glow.setColorAt(0, shown_.lighter(160));
  glow.setColorAt(1, shown_.darker(110));
  p.setBrush(glow);
  p.setPen(QPen(QColor(60, 60, 60), 1));
  // Inset by 1 pixel so the outline pen is not clipped at the widget's edge.
  p.drawEllipse(rect().adjusted(1, 1, -1, -1));
}

}  // namespace portiva
