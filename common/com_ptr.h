// Owner of one COM interface pointer: released when the owner goes.
#pragma once

namespace dx {

template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    ~ComPtr() {
        if (pointer_ != nullptr)
            pointer_->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    // Where a creating call stores the new pointer; the owner must be empty.
    T** out() { return &pointer_; }

  private:
    T* pointer_ = nullptr;
};

}  // namespace dx
