// A small persistent team of worker threads for the numerical kernels.
//
// Run(n, f) calls f(team) on n threads (the calling thread is member 0)
// and returns when all have finished. How the work is split among the
// members is up to the caller: by member index (Share), or piece by piece
// as members come free (the iteration's work lists), which depends on
// timing. Either way every value is computed by the same operations
// whichever member computes it, so the bits are the same whatever the
// split and the thread count.
// Members may meet at team.Barrier(). Nothing is allocated per run; the
// threads are started once, on the first run that needs them, and sleep
// between runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace ferlan::detail {

class Team {
public:
    int Id() const { return id_; }
    int Size() const { return size_; }
    // Every member of the run waits here until all have arrived.
    void Barrier();

    // The contiguous share [lo, hi) of the range [first, last) that member
    // `id` of `size` takes; shares differ by at most one element.
    static void Share(int32_t first, int32_t last, int id, int size, int32_t& lo, int32_t& hi) {
        const int64_t n = last > first ? int64_t(last) - first : 0;
        lo = int32_t(first + n * id / size);
        hi = int32_t(first + n * (id + 1) / size);
    }
    void Share(int32_t first, int32_t last, int32_t& lo, int32_t& hi) const {
        Share(first, last, id_, size_, lo, hi);
    }

private:
    friend class Pool;
    Team(int id, int size) : id_(id), size_(size) {}
    int id_, size_;
};

// Waits until `flag` is not 0 (stored by another member with release
// order): a hand-over between two members where a barrier of the whole
// team would wait for all. Spins, then yields the core.
void WaitUntilSet(const std::atomic<uint32_t>& flag);

using TeamFn = void (*)(void* ctx, Team& team);

// Runs fn(ctx, team) on n threads (n >= 1) and waits for all of them.
// Calls from several threads at once are served one after another.
void RunTeam(int n, TeamFn fn, void* ctx);

template <typename F>
void Parallel(int n, F&& f) {
    RunTeam(
        n, [](void* c, Team& t) { (*static_cast<std::remove_reference_t<F>*>(c))(t); },
        const_cast<void*>(static_cast<const void*>(&f)));
}

// While one lives (on any thread), a waiting member of a team spins some
// milliseconds instead of some microseconds before it sleeps. For a
// caller that runs many short kernels in a row; the bits do not depend on it.
class TKeepSpinning {
public:
    TKeepSpinning();
    ~TKeepSpinning();
    TKeepSpinning(const TKeepSpinning&) = delete;
    TKeepSpinning& operator=(const TKeepSpinning&) = delete;
};

// The thread count a model uses when it names none: FERLAN_THREADS when
// it holds a whole number from 1 to kMaxThreads, otherwise the number of
// processors this process may run on (at least 1, at most kMaxThreads).
constexpr int kMaxThreads = 64;
int DefaultThreads();

// The processors this process may run on: those of its affinity mask (a
// process started under `taskset -c 0,1` or in a container limited to two
// cpus has two), or the system's count where the mask cannot be read.
int AvailableProcessors();

// Whether FERLAN_THREADS names the thread count (a valid whole number).
bool ThreadsFromEnvironment();

// The thread count a FERLAN_THREADS text asks for: a whole number from 1
// to kMaxThreads, nothing else around it; 0 for anything else.
int ParseThreadCount(const char* text);

}  // namespace ferlan::detail
