// Allocation rule and reference counting of the ZelkoJ2 codec library.
#pragma once

#include <cstddef>
#include <utility>

namespace ZelkoJ2 {

// The C runtime's allocation; 0 bytes asks for 1, a failure raises OutOfMemoryError.
void *Allocate(size_t size);
// Frees a block of Allocate; a null pointer is ignored.
void Release(void *p);

// Zero-filled blocks for the large arrays of the codec (tile planes, codestream bodies,
// row buffers): big ones come straight from the system, already zero and on large pages
// where the system offers them, so that neither clearing nor touching them page by page
// costs a pass over the memory. `size` is in bytes; a failure raises OutOfMemoryError.
void *AllocateZeroed(size_t size);
void ReleaseZeroed(void *p, size_t size);

// An array of trivially copyable elements on such blocks, all zero when made or grown.
template <class T>
class ZeroedArray {
public:
    ZeroedArray() = default;
    explicit ZeroedArray(size_t n) { Assign(n); }
    ZeroedArray(const ZeroedArray &) = delete;
    ZeroedArray &operator=(const ZeroedArray &) = delete;
    ZeroedArray(ZeroedArray &&o) noexcept { Swap(o); }
    ZeroedArray &operator=(ZeroedArray &&o) noexcept { Swap(o); return *this; }
    ~ZeroedArray() { Clear(); }

    // n zero elements (the old contents go).
    void Assign(size_t n) {
        Clear();
        p_ = static_cast<T *>(AllocateZeroed(n * sizeof(T)));
        size_ = capacity_ = n;
    }
    // Grows or shrinks to n elements keeping the first ones; new elements are zero.
    void Resize(size_t n) {
        if (n > capacity_) {
            size_t cap = capacity_ + capacity_ / 2 > n ? capacity_ + capacity_ / 2 : n;
            T *q = static_cast<T *>(AllocateZeroed(cap * sizeof(T)));
            for (size_t i = 0; i < size_; ++i) q[i] = p_[i];
            ReleaseZeroed(p_, capacity_ * sizeof(T));
            p_ = q;
            capacity_ = cap;
        } else if (n < size_) {
            for (size_t i = n; i < size_; ++i) p_[i] = T();
        }
        size_ = n;
    }
    void Clear() {
        if (p_) ReleaseZeroed(p_, capacity_ * sizeof(T));
        p_ = nullptr;
        size_ = capacity_ = 0;
    }
    T *data() { return p_; }
    const T *data() const { return p_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T &operator[](size_t i) { return p_[i]; }
    const T &operator[](size_t i) const { return p_[i]; }
    void Swap(ZeroedArray &o) noexcept {
        std::swap(p_, o.p_);
        std::swap(size_, o.size_);
        std::swap(capacity_, o.capacity_);
    }

private:
    T *p_ = nullptr;
    size_t size_ = 0, capacity_ = 0;
};

// Base of every counted codec object: a plain count (the codec runs on one thread at a
// time); the last holder's release destroys the object.
class Counted {
public:
    Counted() = default;
    Counted(const Counted &) = delete;
    Counted &operator=(const Counted &) = delete;
    virtual ~Counted() = default;
    void AddRef() { ++refs_; }
    void ReleaseRef() {
        if (--refs_ <= 0) DeleteSelf();
    }
    int RefCount() const { return refs_; }

protected:
    virtual void DeleteSelf() { delete this; }

private:
    int refs_ = 0;
};

// A counted reference.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T *p) : p_(p) { if (p_) p_->AddRef(); }
    Ref(const Ref &o) : p_(o.p_) { if (p_) p_->AddRef(); }
    Ref(Ref &&o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    template <class U>
    Ref(const Ref<U> &o) : p_(o.get()) { if (p_) p_->AddRef(); }
    ~Ref() { if (p_) p_->ReleaseRef(); }
    Ref &operator=(Ref o) noexcept { std::swap(p_, o.p_); return *this; }
    T *get() const { return p_; }
    T *operator->() const { return p_; }
    T &operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() { Ref().swap(*this); }
    void swap(Ref &o) noexcept { std::swap(p_, o.p_); }

private:
    T *p_ = nullptr;
};

template <class T, class... A>
Ref<T> MakeRef(A &&...a) {
    return Ref<T>(new T(std::forward<A>(a)...));
}

} // namespace ZelkoJ2
