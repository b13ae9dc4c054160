#pragma once
// How many lines a log tab of either program keeps: once it holds more, its oldest lines go. The
// log files keep every line; a window left open for months must not grow without end.

namespace portiva {

inline constexpr int kLogTabMaxLines = 50'000;

}  // namespace portiva
