/* Preloaded into a program under test: writes into files under a folder
 * fail at a chosen point. KE_WRITE_FAULT is "MODE:N:FOLDER": once N bytes in
 * all have been written to files whose path starts with FOLDER, the process
 * is killed with SIGKILL (MODE kill) or the write fails with ENOSPC (MODE
 * enospc) or EIO (MODE eio). A write that crosses the point writes the bytes
 * up to it first, as a disk that fills up does. Writes elsewhere are the C
 * library's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static ssize_t (*realWrite)(int, const void*, size_t);
static long long written;

static int underFolder(int fd, const char* folder) {
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = 0;
    return strncmp(path, folder, strlen(folder)) == 0;
}

ssize_t write(int fd, const void* buf, size_t count) {
    if (realWrite == NULL) realWrite = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    const char* setting = getenv("KE_WRITE_FAULT");
    char mode[16];
    long long limit;
    int at = 0;
    if (setting == NULL || sscanf(setting, "%15[a-z]:%lld:%n", mode, &limit, &at) != 2 || at == 0 ||
        !underFolder(fd, setting + at))
        return realWrite(fd, buf, count);
    if (written + (long long)count <= limit) {
        ssize_t n = realWrite(fd, buf, count);
        if (n > 0) written += n;
        return n;
    }
    long long room = limit - written;
    if (room > 0) {
        ssize_t n = realWrite(fd, buf, (size_t)room);
        if (n > 0) written += n;
        return n;
    }
    if (strcmp(mode, "kill") == 0) kill(getpid(), SIGKILL);
    errno = strcmp(mode, "eio") == 0 ? EIO : ENOSPC;
    return -1;
}
