/*
 * Keeps byte blocks in one descriptor, opened by the first non-empty append, and reads them back
 * by the offset Append returned. Transfers are positional, so reads never disturb where the next
 * append goes; size_ alone marks that place. Failures go through Fail, which parks errno per
 * thread before raising.
 */
#include "ZelkoJ2_ScratchFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "ZelkoJ2_Errors.h"

namespace ZelkoJ2 {

namespace {
thread_local int g_failure = 0;

[[noreturn]] void Fail(int line) {
    // A zero errno becomes EIO, since 0 in the slot means no failure.
    g_failure = errno ? errno : EIO;
    OutStreamError::Raise("ZelkoJ2_ScratchFile", line);
}
} // namespace

int TakeScratchFailure() {
    const int e = g_failure;
    g_failure = 0;
    return e;
}

ScratchFile::~ScratchFile() {
    if (fd_ >= 0) ::close(fd_);
}

void ScratchFile::Open() {
    const char *env = std::getenv("TMPDIR");
    std::string dir = env && *env ? env : "/tmp";
    // An unnamed file where the file system offers one; otherwise a named one, unlinked
    // at once.
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only errors that can mean O_TMPFILE is unsupported lead to the named file; others, such as
    // ENOENT, fail at once.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        std::string name = dir + "/zelkoj2-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(name.c_str());
    }
    if (fd < 0) Fail(__LINE__);
    fd_ = fd;
}

uint64_t ScratchFile::Append(const void *bytes, size_t count) {
    const uint64_t at = size_;
    if (!count) return at;
    if (fd_ < 0) Open();
    const auto *p = static_cast<const uint8_t *>(bytes);
    size_t left = count;
    while (left) {
        // A short write resumes where it stopped: with size_ 100 and count 50, 20 bytes written
        // leave 30, and the next write starts at 120.
        ssize_t n = ::pwrite(fd_, p, left, off_t(size_ + (count - left)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail(__LINE__);
        p += n;
        left -= size_t(n);
    }
    // Advanced only once the whole block is written, so after a failure the next append overwrites
    // the partial bytes.
    size_ += count;
    return at;
}

void ScratchFile::Read(uint64_t offset, void *bytes, size_t count) const {
    if (!count) return;
    // Subtracting avoids the overflow that offset + count could have.
    if (fd_ < 0 || offset > size_ || count > size_ - offset) {
        errno = EINVAL;
        Fail(__LINE__);
    }
    auto *p = static_cast<uint8_t *>(bytes);
    while (count) {
        ssize_t n = ::pread(fd_, p, count, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) Fail(__LINE__);
        p += n;
        offset += uint64_t(n);
        count -= size_t(n);
    }
}

} // namespace ZelkoJ2
