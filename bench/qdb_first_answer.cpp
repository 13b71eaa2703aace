// qdb_first_answer.cpp - time to first answer, library against PPD peer.
//
//   qdb_first_answer RUNS
//
// Spawns the two first-answer programs RUNS times each, in turn, after one
// unmeasured run each (so both read their files from the page cache), and
// prints one line per approach with the medians, in nanoseconds:
//
//   approach  spawn-to-answer  spawn-to-main  load  first-call-to-answer
//
// spawn-to-answer runs from just before posix_spawn to the answer: process
// creation, the program's own start-up, loading the approach's library and
// its first answer. load is dlopen and symbol look-up of that library;
// first-call-to-answer is what remains after loading: for the library its
// first two-call queries, for the peer opening and parsing the PPD file and
// the first page-size look-up.
#include "first_answer.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char **environ;

namespace {

struct Approach {
    const char *pszName;
    std::vector<std::string> args;
};

struct Reading {
    int64_t spawnToAnswer;
    int64_t spawnToMain;
    int64_t load;
    int64_t firstCall;
};

// Runs the program once; false when it fails or prints no readings.
bool RunOnce(const Approach &approach, Reading *pReading) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char *> argv;
    for (const std::string &a : approach.args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int64_t tSpawn = qdb::bench::MonotonicNanoseconds();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; spawned == 0 && (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, n);
    close(fds[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return false;
    long long tMain = 0, tLoaded = 0, tAnswer = 0;
    if (std::sscanf(out.c_str(), "%lld %lld %lld", &tMain, &tLoaded, &tAnswer) != 3) return false;
    *pReading = Reading{tAnswer - tSpawn, tMain - tSpawn, tLoaded - tMain, tAnswer - tLoaded};
    return true;
}

int64_t Median(std::vector<int64_t> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 0;
    if (runs <= 0) {
        std::fprintf(stderr, "usage: qdb_first_answer RUNS\n");
        return 2;
    }
    const Approach approaches[] = {
        {"library", {QDB_BENCH_FIRST_ANSWER_LIBRARY, QDB_BENCH_LIBRARY_FILE}},
        {"ppd", {QDB_BENCH_FIRST_ANSWER_PEER, QDB_BENCH_PRINTING_LIBRARY_FILE, QDB_BENCH_PPD_FILE}},
    };
    std::vector<Reading> readings[2];
    for (int run = -1; run < runs; ++run) {
        for (int i = 0; i < 2; ++i) {
            Reading r{};
            if (!RunOnce(approaches[i], &r)) {
                std::fprintf(stderr, "%s: the first-answer program failed\n",
                             approaches[i].pszName);
                return 1;
            }
            if (run >= 0) readings[i].push_back(r);
        }
    }
    for (int i = 0; i < 2; ++i) {
        std::vector<int64_t> total, start, load, first;
        for (const Reading &r : readings[i]) {
            total.push_back(r.spawnToAnswer);
            start.push_back(r.spawnToMain);
            load.push_back(r.load);
            first.push_back(r.firstCall);
        }
        std::printf("%s\t%lld\t%lld\t%lld\t%lld\n", approaches[i].pszName,
                    static_cast<long long>(Median(total)), static_cast<long long>(Median(start)),
                    static_cast<long long>(Median(load)), static_cast<long long>(Median(first)));
    }
    return 0;
}
