// The worker team behind Parallel(): threads that are started once and
// then wait for runs, spinning briefly and then sleeping.
#include "solver/parallel.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

namespace ferlan::detail {

namespace {

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// How long a waiting thread spins before it sleeps (a pause instruction
// takes some 20 ns): long enough to bridge the usual wait at a barrier
// between two kernels, short enough not to take a core from a thread that
// has yet to arrive, nor to burn one while the window draws or the user
// pauses.
constexpr int kSpins = 2000;
// While a TKeepSpinning lives, a waiting thread goes on after its spins
// by giving up its core (sched_yield) up to kYields times before it
// sleeps: a caller that runs many short kernels with short serial parts
// between them (the SI model's step) keeps its team awake, where waking a
// sleeping thread costs more than a kernel (tens of microseconds and more
// under a hypervisor), and a core that other work needs gets it.
constexpr int kYields = 20000;
std::atomic<int> keepSpinning{0};

// Waits until `word` no longer holds `old`. Sleepers announce themselves in
// `sleepers` so that a notifier only makes a system call when needed.
void WaitChange(const std::atomic<uint32_t>& word, uint32_t old, std::atomic<int>& sleepers) {
    for (int s = 0; s < kSpins; ++s) {
        if (word.load(std::memory_order_acquire) != old) return;
        CpuRelax();
    }
    if (keepSpinning.load(std::memory_order_relaxed) > 0)
        for (int s = 0; s < kYields; ++s) {
            if (word.load(std::memory_order_acquire) != old) return;
            std::this_thread::yield();
        }
    sleepers.fetch_add(1, std::memory_order_seq_cst);
    while (word.load(std::memory_order_seq_cst) == old) word.wait(old, std::memory_order_seq_cst);
    sleepers.fetch_sub(1, std::memory_order_relaxed);
}

// Wakes the threads that sleep in WaitChange on `word`, after `word` has
// been changed with a sequentially consistent store or read-modify-write.
void Wake(std::atomic<uint32_t>& word, std::atomic<int>& sleepers) {
    if (sleepers.load(std::memory_order_seq_cst) > 0) word.notify_all();
}

void Publish(std::atomic<uint32_t>& word, uint32_t value, std::atomic<int>& sleepers) {
    word.store(value, std::memory_order_seq_cst);
    Wake(word, sleepers);
}

}  // namespace

class Pool {
public:
    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(runMutex_);
            stop_ = true;
            Publish(generation_, generation_.load() + 1, sleepers_);
        }
        for (auto& t : threads_) t.join();
    }

    void Run(int n, TeamFn fn, void* ctx) {
        if (n <= 1) {
            Team t(0, 1);
            fn(ctx, t);
            return;
        }
        std::lock_guard<std::mutex> lock(runMutex_);
        while (int(threads_.size()) < n - 1) {
            const int id = int(threads_.size()) + 1;
            const uint32_t now = generation_.load(std::memory_order_relaxed);
            threads_.emplace_back([this, id, now] { Work(id, now); });
        }
        fn_ = fn;
        ctx_ = ctx;
        size_ = n;
        arrived_.store(0, std::memory_order_relaxed);
        // Every started worker reports back, also one that takes no part in
        // this run, so that none still reads this run's job when the next
        // run replaces it.
        pending_.store(uint32_t(threads_.size()), std::memory_order_relaxed);
        Publish(generation_, generation_.load(std::memory_order_relaxed) + 1, sleepers_);
        Team t(0, n);
        fn(ctx, t);
        for (uint32_t left; (left = pending_.load(std::memory_order_acquire)) != 0;)
            WaitChange(pending_, left, sleepers_);
    }

    void Barrier(int size) {
        const uint32_t phase = phase_.load(std::memory_order_acquire);
        if (arrived_.fetch_add(1, std::memory_order_acq_rel) == size - 1) {
            arrived_.store(0, std::memory_order_relaxed);
            Publish(phase_, phase + 1, sleepers_);
        } else {
            WaitChange(phase_, phase, sleepers_);
        }
    }

private:
    // `seen` is the run count when the thread was started: it waits for the
    // next run.
    void Work(int id, uint32_t seen) {
        for (;;) {
            WaitChange(generation_, seen, sleepers_);
            seen = generation_.load(std::memory_order_acquire);
            if (stop_) return;
            if (id < size_) {
                Team t(id, size_);
                fn_(ctx_, t);
            }
            // Only wake the caller: storing 0 here could overwrite the count
            // of a next run that the caller, having seen the 0, has begun.
            if (pending_.fetch_sub(1, std::memory_order_seq_cst) == 1) Wake(pending_, sleepers_);
        }
    }

    std::mutex runMutex_;
    std::vector<std::thread> threads_;
    std::atomic<uint32_t> generation_{0};
    std::atomic<uint32_t> pending_{0};
    std::atomic<uint32_t> phase_{0};
    std::atomic<int> arrived_{0};
    std::atomic<int> sleepers_{0};
    TeamFn fn_ = nullptr;
    void* ctx_ = nullptr;
    int size_ = 1;
    bool stop_ = false;
};

namespace {
Pool& ThePool() {
    static Pool pool;
    return pool;
}
}  // namespace

void WaitUntilSet(const std::atomic<uint32_t>& flag) {
    for (int s = 0; flag.load(std::memory_order_acquire) == 0; ++s) {
        if (s < kSpins)
            CpuRelax();
        else
            std::this_thread::yield();
    }
}

void Team::Barrier() {
    if (size_ > 1) ThePool().Barrier(size_);
}

void RunTeam(int n, TeamFn fn, void* ctx) { ThePool().Run(n < 1 ? 1 : n, fn, ctx); }

int ParseThreadCount(const char* text) {
    if (!text || *text < '0' || *text > '9') return 0;
    long v = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return 0;
        v = v * 10 + (*c - '0');
        if (v > kMaxThreads) return 0;
    }
    return v >= 1 ? int(v) : 0;
}

namespace {
// The count FERLAN_THREADS names, read once; 0 when it names none.
int EnvironmentThreads() {
    static const int named = ParseThreadCount(std::getenv("FERLAN_THREADS"));
    return named;
}
}  // namespace

bool ThreadsFromEnvironment() { return EnvironmentThreads() != 0; }

int AvailableProcessors() {
#if defined(__linux__)
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        const int n = CPU_COUNT(&mask);
        if (n > 0) return n;
    }
#endif
    const unsigned hw = std::thread::hardware_concurrency();
    return hw == 0 ? 1 : int(hw);
}

TKeepSpinning::TKeepSpinning() { keepSpinning.fetch_add(1, std::memory_order_relaxed); }
TKeepSpinning::~TKeepSpinning() { keepSpinning.fetch_sub(1, std::memory_order_relaxed); }

int DefaultThreads() {
    static const int threads = [] {
        if (const int n = EnvironmentThreads()) return n;
        return std::min(AvailableProcessors(), kMaxThreads);
    }();
    return threads;
}

}  // namespace ferlan::detail
