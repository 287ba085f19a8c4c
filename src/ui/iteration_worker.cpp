/*
 * Runs jobs one after another on a single long-lived thread; job, end flag and failure pass
 * through fields under one mutex, and one condition variable wakes both sides.
 */
#include "ui/iteration_worker.h"

#include <utility>

namespace ferlan {

// Thread_ is declared last, so the mutex and flags exist before Loop touches them.
TIterationWorker::TIterationWorker() : Thread_([this] { Loop(); }) {}

TIterationWorker::~TIterationWorker() {
    {
        std::lock_guard lock(Mutex_);
        Quit_ = true;
    }
    Wake_.notify_all();
    Thread_.join();
}

void TIterationWorker::Run(std::function<void()> job, std::function<void()> done) {
    {
        std::lock_guard lock(Mutex_);
        Job_ = std::move(job);
        Done_ = std::move(done);
        HasJob_ = true;
        Ended_ = false;
        Failure_ = nullptr;
    }
    Busy_ = true;
    Wake_.notify_all();
}

void TIterationWorker::Wait() {
    if (!Busy_) return;
    std::exception_ptr failure;
    {
        std::unique_lock lock(Mutex_);
        Wake_.wait(lock, [this] { return Ended_; });
        failure = std::exchange(Failure_, nullptr);
    }
    // Cleared before the rethrow, so a failed job still leaves the worker ready for Run.
    Busy_ = false;
    if (failure) std::rethrow_exception(failure);
}

bool TIterationWorker::Finished() const {
    std::lock_guard lock(Mutex_);
    return Ended_;
}

void TIterationWorker::Loop() {
    std::unique_lock lock(Mutex_);
    for (;;) {
        Wake_.wait(lock, [this] { return HasJob_ || Quit_; });
        // HasJob_ is tested first, so a job handed over before Quit_ still runs.
        if (!HasJob_) return;  // quit with nothing left to do
        HasJob_ = false;
        auto job = std::move(Job_);
        auto done = std::move(Done_);
        lock.unlock();
        std::exception_ptr failure;
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        Failure_ = failure;
        Ended_ = true;
        Wake_.notify_all();
        // Wait may now return while done still runs; the local copy lets Run refill Done_
        // meanwhile.
        lock.unlock();
        if (done) done();
        lock.lock();
    }
}

}  // namespace ferlan
