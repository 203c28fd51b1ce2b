// A session of another process: forked when made, before this process writes (SQLite's state
// must not be forked while it writes), it logs on at its first step and runs one group of
// statements at each step this process tells it to take.
#pragma once

#include "OciClient.h"

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace octest {

class OtherProcess {
public:
    // lockTimeoutMs: how long its statements wait for the writer, 0 for the default
    OtherProcess(const std::string& dbPath, std::vector<std::vector<std::string>> steps, int lockTimeoutMs = 0)
    {
        if (pipe(go_) != 0 || pipe(done_) != 0)
            return;
        child_ = fork();
        if (child_ != 0)
            return;
        if (lockTimeoutMs > 0)
            setenv("QZDB_LOCK_TIMEOUT_MS", std::to_string(lockTimeoutMs).c_str(), 1);
        Session other;
        bool ok = true;
        for (size_t k = 0; k < steps.size(); ++k) {
            char c = 0;
            ok = ok && read(go_[0], &c, 1) == 1 && (k > 0 || other.logon("scott", "tiger", dbPath) == OCI_SUCCESS);
            for (const std::string& sql : steps[k])
                ok = ok && other.exec(sql) == OCI_SUCCESS;
            if (write(done_[1], ok ? "y" : "n", 1) != 1)
                _exit(1);
        }
        _exit(ok ? 0 : 1);
    }
    ~OtherProcess()
    {
        finish();
        for (int fd : {go_[0], go_[1], done_[0], done_[1]})
            if (fd >= 0)
                close(fd);
    }
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    // Runs the next group of statements; true when each of them (and the logon) succeeded.
    bool step()
    {
        if (child_ <= 0 || write(go_[1], "g", 1) != 1)
            return false;
        char ok = 0;
        return read(done_[0], &ok, 1) == 1 && ok == 'y';
    }
    // Waits for the process to end; one still waiting for a step ends without taking it.
    void finish()
    {
        if (child_ <= 0)
            return;
        close(go_[1]);
        go_[1] = -1;
        int status = 0;
        waitpid(child_, &status, 0);
        child_ = -1;
    }

private:
    int go_[2] = {-1, -1}, done_[2] = {-1, -1};
    pid_t child_ = -1;
};

} // namespace octest
