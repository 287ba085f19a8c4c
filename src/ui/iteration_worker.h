// One thread that runs one job at a time for the window: the iterations of
// a run, so that the window's own thread is free to draw and to take the
// user's commands meanwhile. The window hands a job over, is told from the
// worker when it is done, and waits for it before it touches what the job
// works on. A job's failure is given back by Wait.
//
// No Qt in this file.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace ferlan {

class TIterationWorker {
public:
    TIterationWorker();
    ~TIterationWorker();
    TIterationWorker(const TIterationWorker&) = delete;
    TIterationWorker& operator=(const TIterationWorker&) = delete;

    // Starts `job` on the worker; `done` runs on the worker right after it
    // (it must only post a notice to the window). No job may be running.
    void Run(std::function<void()> job, std::function<void()> done);
    // Returns once the job given last has ended; rethrows what it threw.
    void Wait();
    // Whether a job was given and Wait has not yet been called for it.
    bool Busy() const { return Busy_; }
    // Whether the job given last has ended (Wait would not block).
    bool Finished() const;

private:
    void Loop();

    mutable std::mutex Mutex_;
    std::condition_variable Wake_;
    std::function<void()> Job_, Done_;
    bool HasJob_ = false;  // a job waits to be started
    bool Ended_ = true;    // the job given last has ended
    bool Quit_ = false;
    bool Busy_ = false;    // the window's view: given and not yet waited for
    std::exception_ptr Failure_;
    std::thread Thread_;
};

}  // namespace ferlan
