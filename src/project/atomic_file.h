// Files written in one step: the bytes go to a temporary file beside the
// target, which replaces the target only once everything is on the disk. A
// write that fails part-way leaves the file that stood there as it was.
// Shared by every file the program saves. No Qt.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>

#include "project/project_file.h"

namespace ferlan {

// "Не удалось <action> файл "<path>": <system description of err>"; the
// actions are "создать", "записать", "открыть", "прочитать".
// The error keeps the file, `err` and the action in English (ProjectError).
ProjectError FileError(const char* action, const std::filesystem::path& path, int err);

// The system's description of `err` in English (the C locale's), whatever
// the process locale.
std::string SystemReason(int err);

// The error in the runners' English: "cannot <action> '<file>':
// <SystemReason>" for a failed file operation (EnglishText of its Message).
std::string FileErrorInEnglish(const ProjectError& e);

// One file being written. The constructor makes the temporary file in the
// target's folder (so a folder that is missing or closed to us is found
// before anything is written); Stream() takes the bytes; Commit() puts them
// on the disk and the file under its name. Destroyed without a Commit, the
// temporary file goes and the target stays as it was.
//
// A target that exists and is not a regular file (a device, a pipe) is
// written in place: replacing it would destroy it. A folder is refused.
// Every failure throws ProjectError with the system's description.
class TAtomicFile {
public:
    explicit TAtomicFile(const std::filesystem::path& path);
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;
    ~TAtomicFile();

    std::ostream& Stream() { return stream_; }
    const std::filesystem::path& Path() const { return path_; }
    // Where the bytes go until Commit: the temporary file, or the target
    // itself when it is written in place (for writers beside Stream(), such
    // as the processes of an MPI run).
    std::string WritingPath() const { return tmp_.empty() ? path_.string() : tmp_; }
    // Flushes, syncs, closes and renames. Called once.
    void Commit();
    // When a write to Stream() has failed: drops the temporary file and
    // throws the failed write's message with the system's reason.
    void ThrowIfFailed();
    // `write` into Stream(), then Commit. An exception from `write` drops
    // the temporary file and is passed on, unless the stream failed under
    // it: then the failed write's message goes instead.
    void WriteAndCommit(const std::function<void(std::ostream&)>& write);

private:
    // Buffered writes to a file descriptor that remember the first error.
    class TBuf : public std::streambuf {
    public:
        int Fd = -1;
        int Error = 0;
        bool Flush();

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override { return Flush() ? 0 : -1; }

    private:
        bool WriteAll(const char* p, size_t n);
        char data_[1 << 16];
        size_t used_ = 0;
    };

    void Discard() noexcept;

    std::filesystem::path path_;
    std::string tmp_;  // empty when the target is written in place
    TBuf buf_;
    std::ostream stream_{&buf_};
    bool done_ = false;
    int slot_ = -1;  // where the temporary file is listed for RemoveTemporaryFilesNow
};

// Removes every temporary file a TAtomicFile of this process is writing.
// Safe in a signal handler: for a program that must end at once.
void RemoveTemporaryFilesNow() noexcept;

// Creates (or replaces) the file with what `write` puts into the stream,
// through TAtomicFile. An exception from `write` leaves the target alone
// and is passed on; a stream that went bad is a failed write.
void SaveFileAtomically(const std::filesystem::path& path, const std::function<void(std::ostream&)>& write);

// The same for callers that show the message: false with it in `error`
// (any other exception of `write` worded as a failed write of the file),
// as a message or in the program's own words.
bool SaveFileAtomically(const std::filesystem::path& path, const std::function<void(std::ostream&)>& write,
                        TMessage& error);
bool SaveFileAtomically(const std::filesystem::path& path, const std::function<void(std::ostream&)>& write,
                        std::string& error);

}  // namespace ferlan
