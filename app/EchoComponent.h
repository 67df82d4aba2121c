#pragma once
// The main window's echo component: the echo settings as properties, and the
// echo sweeps (own ICMP socket or the helper's) that the scans of the window use.
#include <QObject>
#include <memory>
#include <stdexcept>

#include "OpenEchoProber.h"

namespace zarvent::app {

// No echo path could be had; the text is the component's fixed one.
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
  // Throws EchoUnavailable when there is no way to send echo requests.
  explicit EchoComponent(probe::EchoSettings settings, QObject* owner = nullptr);
  // Over an echo path opened elsewhere.
  EchoComponent(probe::EchoAccess access, probe::EchoSettings settings, QObject* owner = nullptr);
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
  probe::EchoProber& Prober() { return *access_.prober; }
  probe::EchoPath Path() const { return access_.path; }

 private:
  probe::EchoSettings settings_;
  probe::EchoAccess access_;
};

}  // namespace zarvent::app
