/*
 * Connects one observed key path to a handler. The short make() overloads forward to the full one,
 * which fills the object and then registers it. Each reported change is filtered by context and
 * key path, then handed over at once or queued, with the active flag checked just before the
 * handler would run. The destructor unregisters with the same key path and context.
 */
#include "foundation/receptionist.h"

namespace ov {

std::shared_ptr<Receptionist>
Receptionist::make(const std::string& keyPath, std::shared_ptr<KeyValueObservable> object,
                   unsigned options, std::optional<ObserverQueue> queue, Handler handler) {
    // The constructor is private, so std::make_shared cannot be used. Ownership by a shared
    // pointer is what lets weak_from_this() work later.
    std::shared_ptr<Receptionist> receptionist(new Receptionist);
    // All fields must be set before addObserver(), because a notification arriving during
    // registration already reads them.
    receptionist->m_kvoHandler = std::move(handler);
    receptionist->m_kvoObject = std::move(object);
    receptionist->m_kvoKeyPath = keyPath;
    receptionist->m_opQueue = queue;
    // Registered once the shared pointer exists, since an initial notification may arrive now
    // and a queued delivery holds on to the Receptionist.
    receptionist->m_kvoObject->addObserver(receptionist.get(), keyPath, options,
                                           &receptionist->m_kvoContext);
    return receptionist;
}

std::shared_ptr<Receptionist> Receptionist::make(const std::string& keyPath,
                                                 std::shared_ptr<KeyValueObservable> object,
                                                 Handler handler) {
    return make(keyPath, std::move(object), 0, std::nullopt, std::move(handler));
}

std::shared_ptr<Receptionist> Receptionist::make(const std::string& keyPath,
                                                 std::shared_ptr<KeyValueObservable> object,
                                                 std::optional<ObserverQueue> queue,
                                                 Handler handler) {
    return make(keyPath, std::move(object), 0, queue, std::move(handler));
}

Receptionist::~Receptionist() {
    // Runs before any member is destroyed, so the handler, key path and context still exist while
    // the registration is being removed.
    m_kvoObject->removeObserver(this, m_kvoKeyPath, &m_kvoContext);
}

bool Receptionist::active() {
    // Only the flag is copied out under the lock. The handler runs after the lock is free, so it
    // may itself call active() or setActive(); inside the lock those calls would wait for
    // themselves.
    return m_activeLock.getting([&] { return m_active; });
}

void Receptionist::setActive(bool active) {
    m_activeLock.around([&] { m_active = active; });
}

void Receptionist::observeValueForKeyPath(const std::optional<std::string>& keyPath,
                                          KeyValueObservable* object,
                                          const std::optional<PlistValue>& change,
                                          const void* context) {
    // The address of m_kvoContext is unique to this instance, so it tells this registration from
    // others made with the same observer.
    if (context == nullptr || context != &m_kvoContext) {
        KeyValueObserver::observeValueForKeyPath(keyPath, object, change, context);
        return;
    }
    if (!keyPath || *keyPath != m_kvoKeyPath || !m_kvoHandler)
        return;
    Info info{m_kvoObject, m_kvoKeyPath, change};
    if (!m_opQueue) {
        if (active())
            m_kvoHandler(info);
        return;
    }
    // The task keeps the Receptionist alive until it has run. A change that arrives while the
    // Receptionist is being destroyed (its destructor waits for this call) is dropped.
    std::shared_ptr<Receptionist> self = weak_from_this().lock();
    if (!self)
        return;
    // The flag is read when the task runs, so setActive(false) also silences changes that are
    // queued but not yet delivered.
    m_opQueue->async([self, info = std::move(info)] {
        if (self->active())
            self->m_kvoHandler(info);
    });
}

} // namespace ov
