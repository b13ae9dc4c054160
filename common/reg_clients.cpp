/*
 * Keeps the registry as a vector in registration order, searched linearly. Register first removes
 * the connection's own entry, then takes the name from any other holder. A replacement is appended
 * at the end.
 */
#include "common/reg_clients.h"

#include <algorithm>

namespace portiva {

namespace {

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

std::optional<int> TRegClients::Register(const QString& name, int connection) {
  const auto same = [&](const Entry& e) { return e.connection == connection && SameName(e.name, name); };
  // Registering the same pair again returns nullopt and leaves the order as it was.
  if (std::any_of(entries_.begin(), entries_.end(), same)) return std::nullopt;
  // After this, any entry with the same name belongs to another connection. Example: {A,1},{B,2}
  // and Register("a",2) removes {B,2}, replaces {A,1}, leaves {a,2} and returns 1.
  RemoveConnection(connection);
  std::optional<int> replaced;
  const auto other = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return SameName(e.name, name); });
  if (other != entries_.end()) {
    replaced = other->connection;
    entries_.erase(other);
  }
  entries_.push_back({name, connection});
  return replaced;
}

void TRegClients::RemoveConnection(int connection) {
  // Removes every entry of the connection, not just the first.
  std::erase_if(entries_, [connection](const Entry& e) { return e.connection == connection; });
}

QString TRegClients::NameOf(int connection) const {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [connection](const Entry& e) { return e.connection == connection; });
  return it == entries_.end() ? QString() : it->name;
}

std::optional<int> TRegClients::ConnectionOf(const QString& name) const {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return SameName(e.name, name); });
  if (it == entries_.end()) return std::nullopt;
  return it->connection;
}

}  // namespace portiva
