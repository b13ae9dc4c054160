#pragma once
// The start-up's exception boundary for the program's entry, window and service alike: an exception
// while starting becomes the start-up error text instead of ending the process. Any thread.

#include <QString>
#include <functional>

namespace portiva {

// Runs start. When it raises, report gets "Error in proc TForm1.FormCreate: " followed by the
// exception's message, and the answer is false.
bool GuardStartUp(const std::function<void()>& start, const std::function<void(const QString& text)>& report);

}  // namespace portiva
