// The owner of a POSIX file descriptor, the one used everywhere in platform/:
// it closes the descriptor when it goes or takes another, never twice. -1 is
// "none". Moving hands the descriptor over; copying is not possible.
#pragma once

#include <unistd.h>

#include <cerrno>

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // Gives the descriptor up without closing it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

    // Closes the descriptor held (errors ignored) and holds `fd` instead.
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

    // Closes it now and says how that went: 0, or the errno of a failed close
    // (which can mean written data never reached the disk). EINTR counts as
    // closed: on Linux the descriptor is gone either way.
    int close() {
        const int fd = release();
        if (fd < 0 || ::close(fd) == 0 || errno == EINTR) return 0;
        return errno;
    }

private:
    int fd_ = -1;
};
