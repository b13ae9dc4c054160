#pragma once
// TTransLed: the round indicator of the window headers: off, a steady colour, or blinking between
// two colours (700 ms each by default). Main thread only; a plain widget.

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace portiva {

class TTransLed : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBlinkMs = 700;

  explicit TTransLed(QWidget* parent = nullptr);

  void SetSteady(const QColor& colour);
  void StartBlinking(const QColor& first, const QColor& second);
  void SetOff();

  bool IsBlinking() const { return blink_.isActive(); }
  QColor Colour() const { return shown_; }
  QSize sizeHint() const override { return {16, 16}; }

 signals:
  // Blinking started or stopped.
  void blinkingChanged(bool blinking);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Stop();

  QTimer blink_;
  QColor first_, second_, shown_;
};

inline const QColor kLedGreen{0, 200, 0};
inline const QColor kLedRed{230, 0, 0};

// "MS Online", as the receiver's window and the viewer both show it: blinking red and green while
// the station does not answer (or no station link exists), steady green while it answers.
void ShowMsOnline(TTransLed& led, bool blinking);

}  // namespace portiva
