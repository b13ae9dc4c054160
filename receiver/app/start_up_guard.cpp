/*
 * Runs a start-up step and turns any exception, standard or not, into one error line passed to
 * report. A failed start then answers false instead of ending the process.
 */
#include "receiver/app/start_up_guard.h"

#include <exception>

namespace portiva {

bool GuardStartUp(const std::function<void()>& start, const std::function<void(const QString& text)>& report) {
  QString message;
  try {
    start();
    return true;
  } catch (const std::exception& e) {
    message = QString::fromUtf8(e.what());
  } catch (...) {
    message = QStringLiteral("unknown exception");
  }
  report(QStringLiteral("Error in proc TForm1.FormCreate: ") + message);
  return false;
}

}  // namespace portiva
