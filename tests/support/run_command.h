// A shell command run to its end: its exit status, what it wrote to stdout
// and, apart, to stderr. For the tests of the command-line programs.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_dir.h"

namespace ferlan::support {

struct TCommandResult {
    int status = -1;  // the exit status; -1 when the command did not exit
    std::string out;  // stdout
    std::string err;  // stderr
};

inline TCommandResult RunShellCommand(const std::string& command) {
    TCommandResult r;
    const TTempDir tmp("ferlan-command");
    const std::string errName = (tmp / "stderr").string();
    if (FILE* p = popen((command + " 2>" + errName).c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
        const int st = pclose(p);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    std::ifstream in(errName, std::ios::binary);
    r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return r;
}

}  // namespace ferlan::support
