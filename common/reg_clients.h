#pragma once
// TRegClients: the link server's registry of clients, pairs (client name, connection) in the order
// they registered. Names compare without regard to case; a name belongs to one connection at a time.
// Not thread-safe; owned by the server.

#include <QString>
#include <optional>
#include <vector>

namespace portiva {

class TRegClients {
 public:
  struct Entry {
    QString name;
    int connection = 0;
  };

  // Registers the pair. Any other entry of the connection goes; when the name belonged to another
  // connection, that entry goes too and its connection is returned, for the caller to close (a
  // second client of the same name replaces the first). Nothing changes when the connection is
  // registered under that name already.
  std::optional<int> Register(const QString& name, int connection);
  void RemoveConnection(int connection);
  void Clear() { entries_.clear(); }

  // Empty when the connection is not registered.
  QString NameOf(int connection) const;
  std::optional<int> ConnectionOf(const QString& name) const;
  int Count() const { return int(entries_.size()); }
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace portiva
