#pragma once
// TRepeatedLines: holds back the error lines that one peer repeats. The first line of a kind from a
// peer is written at once; lines of the same kind from that peer within the next window (a second)
// are only counted, and when the window ends the last of them is written once with the count.
// Main thread only (its timer fires there); starts its timer only when it holds something.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <utility>

namespace portiva {

class TRepeatedLines : public QObject {
  Q_OBJECT
 public:
  using Write = std::function<void(const QString& line)>;

  explicit TRepeatedLines(Write write, int windowMs = 1000, QObject* parent = nullptr);

  // The line goes to write now, or is counted when the peer had a line of this kind in the window.
  void Add(const QString& peer, const QString& kind, const QString& line);

 private:
  struct Held {
    int repeats = 0;
    QString lastLine;
  };
  void EndWindow();

  Write write_;
  QTimer window_;
  std::map<std::pair<QString, QString>, Held> held_;  // (peer, kind) seen in this window
};

}  // namespace portiva
