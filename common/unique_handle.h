// Owner of one platform handle, closed when the owner goes: one template for every kind of handle.
// A kind is a small policy type:
//   using Value = ...;                       the handle's type
//   static constexpr Value invalid();        what an empty owner holds
//   static bool isValid(Value value);        false for every value the creating calls fail with
//   static bool close(Value value);          the closing function; false when closing failed
// The kinds of Windows handles are in common/win32_handles.h (kernel objects, find handles,
// modules), common/winhttp_handle.h and common/socket_handle.h.
#pragma once

#include <utility>

namespace dx {

template <class Kind>
class UniqueHandle {
  public:
    using Value = typename Kind::Value;

    UniqueHandle() = default;
    explicit UniqueHandle(Value value) : value_(value) {}
    ~UniqueHandle() { close(); }
    UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            close();
            value_ = other.release();
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    bool valid() const { return Kind::isValid(value_); }
    explicit operator bool() const { return valid(); }
    Value get() const { return value_; }

    // Closes the handle now; false (with the platform's last error set) when closing failed. An
    // empty owner closes successfully.
    bool close() {
        const Value value = release();
        return !Kind::isValid(value) || Kind::close(value);
    }
    void reset(Value value = Kind::invalid()) {
        close();
        value_ = value;
    }
    // Gives the handle up without closing it.
    Value release() { return std::exchange(value_, Kind::invalid()); }

  private:
    Value value_ = Kind::invalid();
};

}  // namespace dx
