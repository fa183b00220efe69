// A box holding a weak reference to a shared object; it reads as empty once the object is gone.
//
// Not locked: one thread at a time may use a WeakRef (reading an object that another thread
// releases is safe; the box itself is not).
#pragma once

#include <memory>

namespace ov {

template <class T> class WeakRef {
public:
    WeakRef() = default;
    explicit WeakRef(const std::shared_ptr<T>& value) : m_value(value) {}

    // The object, or null when it has been destroyed or none was set.
    [[nodiscard]] std::shared_ptr<T> value() const { return m_value.lock(); }
    void setValue(const std::shared_ptr<T>& value) { m_value = value; }

private:
    std::weak_ptr<T> m_value;
};

} // namespace ov
