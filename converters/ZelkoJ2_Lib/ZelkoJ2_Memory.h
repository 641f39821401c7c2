// Allocation rule and reference counting of the ZelkoJ2 codec library.
#pragma once

#include <cstddef>
#include <utility>

namespace ZelkoJ2 {

// The C runtime's allocation; 0 bytes asks for 1, a failure raises OutOfMemoryError.
void *Allocate(size_t size);
// Frees a block of Allocate; a null pointer is ignored.
void Release(void *p);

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
