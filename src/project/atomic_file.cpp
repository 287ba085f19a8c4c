// Files written in one step through a temporary file beside the target.
#include "project/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <locale.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>

namespace ferlan {

ProjectError FileError(const char* action, const std::filesystem::path& path, int err) {
    const std::string_view a = action;
    const TMessageKind kind = a == "создать"    ? TMessageKind::kCannotCreate
                              : a == "записать" ? TMessageKind::kCannotWrite
                              : a == "открыть"  ? TMessageKind::kCannotOpen
                                                : TMessageKind::kCannotRead;
    ProjectError e(TMessage(kind, {path.string()}, err));
    e.File = path.string();
    e.Errno = err;
    e.Action = a == "создать" ? "write" : a == "записать" ? "write" : a == "открыть" ? "open" : "read";
    return e;
}

std::string SystemReason(int err) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c != static_cast<locale_t>(nullptr) ? strerror_l(err, c) : std::strerror(err);
}

std::string FileErrorInEnglish(const ProjectError& e) { return EnglishText(e.Message); }

namespace {

// The temporary files being written, for a program that has to end at once:
// slots a signal handler may read while the program runs on.
constexpr int kTemporarySlots = 256;
std::atomic<const char*> gTemporary[kTemporarySlots];

int RegisterTemporary(const char* name) {
    for (int n = 0; n < kTemporarySlots; ++n) {
        const char* expected = nullptr;
        if (gTemporary[n].compare_exchange_strong(expected, name)) return n;
    }
    return -1;  // more files than slots at once: the file is only not listed
}

void UnregisterTemporary(int slot) {
    if (slot >= 0) gTemporary[slot].store(nullptr);
}

}  // namespace

void RemoveTemporaryFilesNow() noexcept {
    for (auto& slot : gTemporary)
        if (const char* name = slot.load()) ::unlink(name);
}

bool TAtomicFile::TBuf::WriteAll(const char* p, size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(Fd, p, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            Error = errno;
            return false;
        }
        p += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

bool TAtomicFile::TBuf::Flush() {
    if (Error != 0) return false;
    const size_t n = used_;
    used_ = 0;
    return WriteAll(data_, n);
}

TAtomicFile::TBuf::int_type TAtomicFile::TBuf::overflow(int_type c) {
    if (Error != 0) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return Flush() ? traits_type::not_eof(c) : traits_type::eof();
    if (used_ == sizeof data_ && !Flush()) return traits_type::eof();
    data_[used_++] = traits_type::to_char_type(c);
    return c;
}

std::streamsize TAtomicFile::TBuf::xsputn(const char* s, std::streamsize n) {
    if (Error != 0 || n <= 0) return 0;
    const size_t count = static_cast<size_t>(n);
    if (used_ + count <= sizeof data_) {
        std::memcpy(data_ + used_, s, count);
        used_ += count;
        return n;
    }
    // Too much for the buffer: what it holds goes first, then the block.
    if (!Flush()) return 0;
    if (count < sizeof data_) {
        std::memcpy(data_, s, count);
        used_ = count;
        return n;
    }
    return WriteAll(s, count) ? n : 0;
}

TAtomicFile::TAtomicFile(const std::filesystem::path& path) : path_(path) {
    struct stat st {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) throw FileError("создать", path, EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        errno = 0;
        buf_.Fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (buf_.Fd < 0) throw FileError("создать", path, errno);
        return;
    }
    std::string tmp = path.string() + ".XXXXXX";
    errno = 0;
    buf_.Fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (buf_.Fd < 0) throw FileError("создать", path, errno);
    tmp_ = std::move(tmp);
    slot_ = RegisterTemporary(tmp_.c_str());
}

TAtomicFile::~TAtomicFile() {
    if (!done_) Discard();
}

void TAtomicFile::Discard() noexcept {
    done_ = true;
    if (buf_.Fd >= 0) ::close(buf_.Fd);
    buf_.Fd = -1;
    if (!tmp_.empty()) ::unlink(tmp_.c_str());
    UnregisterTemporary(slot_);
    slot_ = -1;
}

void TAtomicFile::Commit() {
    if (done_) throw ProjectError(TMessage(TMessageKind::kAlreadyWritten, {path_.string()}));
    auto fail = [this](int err) {
        Discard();
        throw FileError("записать", path_, err != 0 ? err : EIO);
    };
    stream_.flush();
    if (!buf_.Flush() || !stream_) fail(buf_.Error);
    // A device written in place has nothing to sync (and may refuse to).
    if (!tmp_.empty() && fsync(buf_.Fd) != 0) fail(errno);
    // Closing may report a delayed write error; the descriptor is given up
    // first so it is closed exactly once.
    const int fd = buf_.Fd;
    buf_.Fd = -1;
    if (::close(fd) != 0) fail(errno);
    if (tmp_.empty()) {
        done_ = true;
        return;
    }
    // mkstemp makes the file private; what the program saves is an ordinary
    // document.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(tmp_.c_str(), 0666 & ~mask);
    if (std::rename(tmp_.c_str(), path_.c_str()) != 0) fail(errno);
    done_ = true;
    UnregisterTemporary(slot_);
    slot_ = -1;
}

void TAtomicFile::ThrowIfFailed() {
    if (done_ || (stream_ && buf_.Error == 0)) return;
    const int err = buf_.Error != 0 ? buf_.Error : EIO;
    Discard();
    throw FileError("записать", path_, err);
}

void TAtomicFile::WriteAndCommit(const std::function<void(std::ostream&)>& write) {
    try {
        write(stream_);
    } catch (...) {
        // A writer that stopped on the failed stream: the system's reason
        // says more than the writer can.
        ThrowIfFailed();
        throw;
    }
    Commit();
}

void SaveFileAtomically(const std::filesystem::path& path, const std::function<void(std::ostream&)>& write) {
    TAtomicFile(path).WriteAndCommit(write);
}

bool SaveFileAtomically(const std::filesystem::path& path, const std::function<void(std::ostream&)>& write,
                        TMessage& error) {
    try {
        SaveFileAtomically(path, write);
        return true;
    } catch (const ProjectError& e) {
        error = e.Message;
    } catch (const std::exception& e) {
        error = TMessage(TMessageKind::kCannotWrite, {path.string(), e.what()});
    }
    return false;
}

bool SaveFileAtomically(const std::filesystem::path& path, const std::function<void(std::ostream&)>& write,
                        std::string& error) {
    TMessage message;
    if (SaveFileAtomically(path, write, message)) return true;
    error = OwnText(message);
    return false;
}

}  // namespace ferlan
