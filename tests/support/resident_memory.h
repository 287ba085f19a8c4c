// Resident memory of a process, as the kernel reports it (VmRSS in
// /proc/<pid>/status). Shared by the soak tests of the window in this
// process and of the real program in a child.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace ferlan::support {

// KiB of process `pid` (this process by default) resident in memory; 0
// when the process is gone or the figure cannot be read.
inline long ResidentKiB(pid_t pid = getpid()) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == "VmRSS:") {
            in >> value;
            return value;
        }
        std::getline(in, key);
    }
    return 0;
}

}  // namespace ferlan::support
