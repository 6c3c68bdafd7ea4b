/*
 * Finds this process's threads that carry kName by reading /proc/self/task/<tid>/comm. Snapshot
 * records those that exist before a scan starts. WaitForEnd then polls each millisecond until none
 * remain other than the snapshot's and the caller's, or until the bound passes. NameScanningThread
 * must run on the worker before Snapshot and sane_start, so the threads the backend starts inherit
 * the name.
 */
#include "platform/twain/sources/sane/TBackendThreads.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

void TBackendThreads::NameScanningThread()
{
    // Linux limits a thread name to 15 characters, and kName fits within that.
    pthread_setname_np(pthread_self(), kName);
}

std::set<pid_t> TBackendThreads::Named()
{
    std::set<pid_t> named;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return named;
    char path[300];
    char name[32];
    while (dirent* entry = readdir(tasks)) {
        // Entries that do not start with a digit, such as "." and "..", are not thread ids.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        std::snprintf(path, sizeof path, "/proc/self/task/%s/comm", entry->d_name);
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue; // ended meanwhile
        // At most 31 bytes are read, leaving room for the terminator. The newline that comm ends
        // with is removed below.
        ssize_t got = read(fd, name, sizeof name - 1);
        close(fd);
        if (got <= 0)
            continue;
        name[got] = '\0';
        if (char* end = std::strchr(name, '\n'))
            *end = '\0';
        if (std::strcmp(name, kName) == 0)
            named.insert(static_cast<pid_t>(std::atoi(entry->d_name)));
    }
    closedir(tasks);
    return named;
}

void TBackendThreads::Snapshot()
{
    m_before = Named();
}

bool TBackendThreads::WaitForEnd(std::chrono::milliseconds bound) const
{
    // The caller carries the name itself and must not wait for its own end.
    const pid_t self = gettid();
    auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        bool running = false;
        for (pid_t tid : Named())
            running = running || (tid != self && !m_before.count(tid));
        if (!running)
            return true;
        // The deadline is checked only after a full pass, so even a zero bound checks the threads
        // once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
