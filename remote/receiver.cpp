#include "remote/receiver.h"

#include "remote/link_watch.h"

namespace {

// The link probe, as the receiver expects it: three bytes, no line end.
constexpr std::string_view kProbe = "ver";

}  // namespace

Receiver::Receiver(std::string port, std::chrono::milliseconds retry_every)
    : port_name_(std::move(port)), retry_every_(retry_every) {}

Receiver::~Receiver() {
  retry_.reset();
  watch_.reset();  // the watcher stops before the port closes
  if (port_) serial_close(*port_);
}

Status Receiver::open() {
  if (port_) return Status::Ok();
  SerialPort ser;
  Status s = serial_open(port_name_, kBaudRate, ser);
  if (s) port_ = std::move(ser);
  return s;
}

Status Receiver::watch(std::function<void()> wake) {
  wake_ = std::move(wake);
  if (!port_) {
    start_retry();
    return Status::Ok();
  }
  return watch_ ? Status::Ok() : start_watch();
}

Status Receiver::start_watch() { return LinkWatch::start(*port_, wake_, watch_); }

void Receiver::start_retry() {
  // The watcher's wake doubles as the retry's, so a port that opened is
  // adopted on the very next pass of the idle loop.
  if (wake_ && !retry_)
    retry_ = std::make_unique<LinkRetry>(port_name_, kBaudRate, wake_, retry_every_);
}

ReceiverEvent Receiver::next() {
  if (!port_) return adopt();
  std::size_t waiting = 0;
  Status s = serial_waiting(*port_, waiting);
  // Two, not three: a lone byte stays for a later pass (and spoils the next
  // token, as on the receiver's wire there is no framing).
  if (s && waiting < 2) return {};
  // Bytes that arrived since the first count belong to this chunk.
  if (s) s = serial_waiting(*port_, waiting);
  ReceiverEvent e{ReceiverEvent::Kind::chunk};
  if (s) s = serial_read(*port_, waiting, e.text);
  if (!s) return lose(s.message);
  return e;
}

void Receiver::pass_done() {
  if (watch_) watch_->rearm();
}

ReceiverEvent Receiver::probe() {
  if (!port_) return {};
  if (Status s = serial_write(*port_, kProbe); !s) return lose(s.message);
  return {};
}

ReceiverEvent Receiver::adopt() {
  if (!retry_) return {};
  std::optional<SerialPort> ser = retry_->take();
  if (!ser) return {};
  retry_.reset();
  port_ = std::move(ser);
  ReceiverEvent e{ReceiverEvent::Kind::up, port_name_};
  if (Status s = start_watch(); !s) e.unwatched = s.message;
  return e;
}

ReceiverEvent Receiver::lose(std::string why) {
  watch_.reset();
  serial_close(*port_);
  port_.reset();
  start_retry();
  return {ReceiverEvent::Kind::down, std::move(why)};
}
