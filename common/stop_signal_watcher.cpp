/*
 * Installs handlers for SIGTERM, SIGINT and SIGHUP that write the signal number as one byte into
 * one end of a socket pair; a notifier on the other end wakes the main thread, which reads the
 * byte and emits reloadRequested for SIGHUP or stopRequested otherwise.
 */
#include "common/stop_signal_watcher.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace portiva {

namespace {
int g_pipe[2] = {-1, -1};  // written by the signal handler, read on the main thread

void OnSignal(int number) {
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] auto written = ::write(g_pipe[0], &byte, 1);
}
}  // namespace

TStopSignalWatcher::TStopSignalWatcher(QObject* parent) : QObject(parent) {
  // Without the pair, no handler is installed, so the signals keep their default action.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(g_pipe[1], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TStopSignalWatcher::readSignal);
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

TStopSignalWatcher::~TStopSignalWatcher() {
  // Handlers go back to default before the descriptors close, so later signals never write to a
  // closed descriptor.
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  notifier_.reset();
  for (int& fd : g_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void TStopSignalWatcher::readSignal() {
  unsigned char byte = 0;
  if (::read(g_pipe[1], &byte, 1) != 1) return;
  if (byte == SIGHUP) {
    emit reloadRequested();
  } else {
    emit stopRequested(byte);
  }
}

}  // namespace portiva
