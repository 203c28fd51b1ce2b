/* runstat: one timed run of a program, as the benchmark scripts measure it.
 *
 * usage: runstat [-o OUT] PROGRAM [ARGUMENT...]
 *
 * Runs the program with its standard output going to OUT (or /dev/null) and
 * prints one line: wall-clock seconds, CPU seconds (user and system, the
 * program's and those of the children it waited for) and its peak resident memory in MB. The
 * figures come from the kernel's accounting of that one process (wait4), so
 * they hold on a busy machine as well, where wall time alone does not. Exits
 * with the program's status (128 + the signal when it was killed), and then
 * prints no figure: a failed run has none.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double seconds(struct timeval t) { return (double)t.tv_sec + (double)t.tv_usec / 1e6; }

int main(int argc, char** argv)
{
    const char* out = "/dev/null";
    int first = 1;
    if (argc > 2 && strcmp(argv[1], "-o") == 0) {
        out = argv[2];
        first = 3;
    }
    if (first >= argc) {
        fprintf(stderr, "usage: %s [-o OUT] PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child < 0) {
        perror("runstat: fork");
        return 2;
    }
    if (child == 0) {
        const int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) {
            perror(out);
            _exit(127);
        }
        close(fd);
        execvp(argv[first], argv + first);
        perror(argv[first]);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child) {
        perror("runstat: wait4");
        return 2;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (WIFSIGNALED(status)) {
        fprintf(stderr, "runstat: %s was killed by signal %d\n", argv[first], WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    if (WEXITSTATUS(status) != 0) {
        fprintf(stderr, "runstat: %s exited with status %d\n", argv[first], WEXITSTATUS(status));
        return WEXITSTATUS(status);
    }
    const double wall = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
    const double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    printf("%.3f %.3f %.1f\n", wall, cpu, (double)usage.ru_maxrss / 1024.0);
    return 0;
}
