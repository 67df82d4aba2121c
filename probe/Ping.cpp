/*
 * Wraps a TICMP in a QObject and resolves names on detached threads, so the caller does not block.
 * Each threaded lookup gets a new handle; its thread posts handle, error and address back through
 * the relay, and LookupCompleted accepts only the handle still current. Replacing or aborting a
 * lookup therefore just changes lookupHandle_, while the thread runs on to its end. The lookup
 * fields have no lock, so BeginLookup and AbortLookup belong on the thread that owns the object.
 */
#include "Ping.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <mutex>
#include <stdexcept>
#include <thread>

namespace zarvent::probe {

// Lets a lookup thread that outlives its TPing find out, and post nothing.
struct TPing::LookupRelay {
  std::mutex mutex;
  TPing* owner = nullptr;
};

namespace {

QString Dotted(uint32_t ip) {
  in_addr a{ip};
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &a, text, sizeof text);
  return QString::fromLatin1(text);
}

// Socket error numbers of the name service, as the asynchronous lookup reports them.
quint16 LookupErrorNumber(int gaiError) {
  switch (gaiError) {
    case EAI_NONAME:
      return 11001;  // host not found
    case EAI_AGAIN:
      return 11002;  // try again
    case EAI_NODATA:
      return 11004;  // no address
    default:
      return 11003;  // no recovery
  }
}

}  // namespace

TPing::TPing(QObject* owner) : QObject(owner), relay_(std::make_shared<LookupRelay>()) {
  Icmp = std::make_unique<TICMP>();
  Icmp->DisplayHook = [this](TICMP& icmp, const std::string& text) {
    emit OnDisplay(this, &icmp, QString::fromStdString(text));
  };
  Icmp->RequestHook = [this](TICMP& icmp) { emit OnEchoRequest(this, &icmp); };
  Icmp->ReplyHook = [this](TICMP& icmp, int replies) { emit OnEchoReply(this, &icmp, replies); };
  relay_->owner = this;
}

TPing::~TPing() {
  {
    // Waits for a lookup thread that is just posting to this object; once owner is null, later
    // ones post nothing.
    std::lock_guard lock(relay_->mutex);
    relay_->owner = nullptr;
  }
  lookupHandle_ = 0;  // no event from a destructor
  Icmp.reset();
}

QString TPing::Address() const {
  return Icmp ? QString::fromStdString(Icmp->TargetAddress()) : QString();
}

void TPing::SetAddress(const QString& address) {
  if (Icmp) Icmp->SetTargetAddress(address.toStdString());
}

int TPing::SendPing() { return Icmp ? Icmp->SendPing() : 0; }

void TPing::BeginLookup(const QString& name) {
  lookupHandle_ = 0;  // a replaced lookup's completion is ignored
  lookupResult_.clear();
  std::string text = name.toStdString();
  in_addr_t ip = inet_addr(text.c_str());
  if (ip != INADDR_NONE) {
    lookupResult_ = Dotted(ip);
    // A dotted address needs no thread: the signal fires before BeginLookup returns.
    emit OnDnsLookupDone(this, 0);
    return;
  }
  quint64 handle = ++lastHandle_;
  try {
    // The thread captures copies and not this; its share of the relay keeps the mutex alive after
    // the TPing is gone.
    std::thread([relay = relay_, handle, text] {
      addrinfo hints{};
      hints.ai_family = AF_INET;
      addrinfo* res = nullptr;
      int rc = getaddrinfo(text.c_str(), nullptr, &hints, &res);
      quint16 error = 0;
      QString dotted;
      if (rc != 0 || !res) {
        error = LookupErrorNumber(rc);
      } else {
        dotted = Dotted(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
      }
      if (res) freeaddrinfo(res);
      // Held across both the check and the post, so the owner can't be destroyed between them.
      std::lock_guard lock(relay->mutex);
      if (relay->owner)
        QMetaObject::invokeMethod(relay->owner, "LookupCompleted", Qt::QueuedConnection,
                                  Q_ARG(quint64, handle), Q_ARG(quint16, error),
                                  Q_ARG(QString, dotted));
    }).detach();
  } catch (const std::system_error& e) {
    throw std::runtime_error(text + ": can't start DNS lookup, error #" +
                             std::to_string(e.code().value()));
  }
  // Set only once the thread has started, so a failed start leaves nothing pending. The queued
  // completion can't overtake it, as it runs later from the owner's event loop.
  lookupHandle_ = handle;
}

void TPing::AbortLookup() {
  if (lookupHandle_ == 0) return;
  lookupHandle_ = 0;
  emit OnDnsLookupDone(this, kLookupAborted);
}

void TPing::LookupCompleted(quint64 handle, quint16 error, const QString& dotted) {
  if (handle != lookupHandle_) return;  // late completion of a cancelled or replaced lookup
  // Cleared before the signal, so a slot may begin the next lookup.
  lookupHandle_ = 0;
  if (error == 0) lookupResult_ = dotted;
  emit OnDnsLookupDone(this, error);
}

}  // namespace zarvent::probe
