// A stand-in for pkexec, sudo or doas in the tests of elevated installs.
// Installed set-user-ID root in a test's temporary folder, it does what such
// an elevator does: it becomes root for good, replaces the environment by
// root's own (from elevator.conf beside it, the machine's settings of the
// test), names the user who called it as the elevator it stands for does
// (PKEXEC_UID, SUDO_UID, or nothing for a doas-like one), and runs the
// command. Every command it runs is logged.
//
// elevator.conf, one setting a line:
//   mode=pkexec | sudo | sudo-keep | none   (sudo-keep: sudo that keeps the
//                            caller's environment, HOME and XDG folders included)
//   log=<file>
//   env=NAME=value            (any number)
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

int main(int argc, char** argv)
{
    if (argc < 2)
        return 127;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 127;
    self[n] = 0;
    std::string folder(self);
    folder.erase(folder.rfind('/'));
    const uid_t caller = getuid();
    const gid_t callerGroup = getgid();

    std::string mode = "pkexec", log;
    std::vector<std::string> env;
    std::ifstream conf(folder + "/elevator.conf");
    for (std::string line; std::getline(conf, line);) {
        if (line.rfind("mode=", 0) == 0)
            mode = line.substr(5);
        else if (line.rfind("log=", 0) == 0)
            log = line.substr(4);
        else if (line.rfind("env=", 0) == 0)
            env.push_back(line.substr(4));
    }
    if (setgroups(0, nullptr) != 0 || setgid(0) != 0 || setuid(0) != 0)
        return 126;
    if (mode == "sudo-keep") {
        for (char** e = environ; e && *e; ++e)
            env.push_back(*e);
    } else {
        const passwd* root = getpwuid(0);
        env.push_back(std::string("HOME=") + (root && root->pw_dir ? root->pw_dir : "/root"));
        env.push_back("USER=root");
        env.push_back("LOGNAME=root");
        env.push_back("PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
    }
    if (mode == "pkexec") {
        env.push_back("PKEXEC_UID=" + std::to_string(caller));
    } else if (mode == "sudo" || mode == "sudo-keep") {
        env.push_back("SUDO_UID=" + std::to_string(caller));
        env.push_back("SUDO_GID=" + std::to_string(callerGroup));
    }
    if (!log.empty()) {
        std::ofstream out(log, std::ios::app);
        for (int i = 1; i < argc; ++i)
            out << argv[i] << (i + 1 < argc ? " " : "\n");
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    execvpe(argv[1], argv + 1, envp.data());
    return 127;
}
