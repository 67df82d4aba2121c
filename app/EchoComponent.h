#pragma once
// The main window's echo component: the echo settings as properties, and the
// ICMP socket with its sweep, which the scans of the window use.
#include <QObject>
#include <memory>
#include <stdexcept>

#include "EchoSweeper.h"
#include "IcmpChannel.h"

namespace zarvent::app {

// No ICMP socket could be had; the text is the component's fixed one.
class EchoUnavailable : public std::runtime_error {
 public:
  explicit EchoUnavailable(probe::SystemError reason)
      : std::runtime_error("Unable to get ping handle"), reason_(std::move(reason)) {}
  const probe::SystemError& Reason() const { return reason_; }

 private:
  probe::SystemError reason_;
};

// Object name "Ping1" and the property names are the component's design
// names, kept so that the object tree shows the settings as they were known.
class EchoComponent : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Size READ Size WRITE SetSize)
  Q_PROPERTY(int Timeout READ Timeout WRITE SetTimeout)
  Q_PROPERTY(int TTL READ TTL WRITE SetTTL)
  Q_PROPERTY(int Flags READ Flags WRITE SetFlags)

 public:
  // Throws EchoUnavailable when no ICMP socket can be opened.
  explicit EchoComponent(probe::EchoSettings settings, QObject* owner = nullptr);
  // Over a socket opened elsewhere.
  EchoComponent(std::unique_ptr<probe::IcmpChannel> channel, probe::EchoSettings settings,
                QObject* owner = nullptr);
  ~EchoComponent() override;

  int Size() const { return settings_.size; }
  void SetSize(int v) { settings_.size = v; }
  int Timeout() const { return settings_.timeoutMs; }
  void SetTimeout(int v) { settings_.timeoutMs = v; }
  int TTL() const { return settings_.ttl; }
  void SetTTL(int v) { settings_.ttl = v; }
  int Flags() const { return settings_.flags; }
  void SetFlags(int v) { settings_.flags = v; }

  const probe::EchoSettings& Settings() const { return settings_; }
  probe::EchoProber& Prober() { return *sweeper_; }
  probe::IcmpChannel::Kind ChannelKind() const { return channel_->kind(); }

 private:
  probe::EchoSettings settings_;
  std::unique_ptr<probe::IcmpChannel> channel_;
  std::unique_ptr<probe::EchoSweeper> sweeper_;
};

}  // namespace zarvent::app
