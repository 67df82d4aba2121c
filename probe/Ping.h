/*
 * Puts a Qt face on one TICMP: the settings live in the TICMP itself, and only the lookup state is
 * held here. Callers set the address and settings, then call SendPing, which emits its signals
 * before it returns. A lookup that is not replaced ends in OnDnsLookupDone, and LookupResult then
 * holds the address, or is empty after an error or an abort.
 */
#pragma once
// TPing: the echo component the window owns. Its settings are properties, its
// hooks are signals, and its asynchronous name lookup completes on the thread
// that owns it.
#include <QObject>
#include <QString>
#include <memory>

#include "Icmp.h"

namespace zarvent::probe {

class TPing : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Address READ Address WRITE SetAddress)
  Q_PROPERTY(int Size READ Size WRITE SetSize)
  Q_PROPERTY(int Timeout READ Timeout WRITE SetTimeout)
  Q_PROPERTY(int TTL READ TTL WRITE SetTTL)
  Q_PROPERTY(int Flags READ Flags WRITE SetFlags)

 public:
  static constexpr int kLookupAborted = 10004;

  // Throws TICMPException when no ICMP socket can be had.
  explicit TPing(QObject* owner = nullptr);
  ~TPing() override;

  QString Address() const;
  void SetAddress(const QString& address);
  // Without an Icmp the settings read as 0 and setting them does nothing.
  int Size() const { return Icmp ? Icmp->DataSize : 0; }
  void SetSize(int v) {
    if (Icmp) Icmp->DataSize = v;
  }
  int Timeout() const { return Icmp ? Icmp->TimeoutMs : 0; }
  void SetTimeout(int v) {
    if (Icmp) Icmp->TimeoutMs = v;
  }
  int TTL() const { return Icmp ? Icmp->TimeToLive : 0; }
  void SetTTL(int v) {
    if (Icmp) Icmp->TimeToLive = v;
  }
  int Flags() const { return Icmp ? Icmp->IpFlags : 0; }
  void SetFlags(int v) {
    if (Icmp) Icmp->IpFlags = v;
  }

  virtual int SendPing();
  virtual void BeginLookup(const QString& name);
  void AbortLookup();
  int ProbeError() const { return Icmp ? Icmp->ProbeError : -1; }
  QString LookupResult() const { return lookupResult_; }
  bool LookupPending() const { return lookupHandle_ != 0; }

  std::unique_ptr<TICMP> Icmp;

 signals:
  void OnDisplay(zarvent::probe::TPing* sender, zarvent::probe::TICMP* icmp, const QString& msg);
  void OnEchoRequest(zarvent::probe::TPing* sender, zarvent::probe::TICMP* icmp);
  // status carries the reply count: 1 when the target answered, 0 when not.
  void OnEchoReply(zarvent::probe::TPing* sender, zarvent::probe::TICMP* icmp, int status);
  void OnDnsLookupDone(zarvent::probe::TPing* sender, quint16 error);

 private slots:
  // Invoked by name from the lookup thread, so its name and parameter types must match that
  // invokeMethod call.
  void LookupCompleted(quint64 handle, quint16 error, const QString& dotted);

 private:
  struct LookupRelay;
  // Shared with each running lookup thread, which may outlive this object.
  std::shared_ptr<LookupRelay> relay_;
  // The lookup now awaited; 0 when there is none.
  quint64 lookupHandle_ = 0;
  // Only counts up, so a late completion can't carry a newer lookup's handle.
  quint64 lastHandle_ = 0;
  QString lookupResult_;
};

}  // namespace zarvent::probe
