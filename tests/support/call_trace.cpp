// Preloaded into a program (LD_PRELOAD), it appends one line per call that
// syncs a file or changes which file a name holds to the file named by
// $CALL_TRACE_FILE: "<call>\t<path>[\t<path>]", a descriptor as the path it
// has. Tests read the order of the steps from it.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

std::string pathOf(int fd) {
    char buf[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "fd:" + std::to_string(fd);
}

std::string pathAt(int dirfd, const char* path) {
    if (!path || !*path) return pathOf(dirfd);
    // An unnamed file is linked through its descriptor's name.
    if (strncmp(path, "/proc/self/fd/", 14) == 0) return pathOf(atoi(path + 14));
    if (path[0] == '/' || dirfd == AT_FDCWD) return path;
    return pathOf(dirfd) + "/" + path;
}

void record(const char* call, const std::string& a, const std::string& b = {}) {
    static int out = -2;
    if (out == -2) {
        const char* file = getenv("CALL_TRACE_FILE");
        out = file ? open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }
    if (out < 0) return;
    std::string line = std::string(call) + '\t' + a;
    if (!b.empty()) line += '\t' + b;
    line += '\n';
    // One write per line: lines of several threads do not mix.
    if (write(out, line.data(), line.size()) < 0) return;
}

}  // namespace

extern "C" {

int fsync(int fd) {
    record("fsync", pathOf(fd));
    return real<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
    record("fdatasync", pathOf(fd));
    return real<int (*)(int)>("fdatasync")(fd);
}

int rename(const char* from, const char* to) {
    record("rename", from, to);
    return real<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    record("renameat2", pathAt(fromDir, from), pathAt(toDir, to));
    return real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(
        fromDir, from, toDir, to, flags);
}

int unlink(const char* path) {
    record("unlink", path);
    return real<int (*)(const char*)>("unlink")(path);
}

int link(const char* from, const char* to) {
    record("link", from, to);
    return real<int (*)(const char*, const char*)>("link")(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    record("linkat", pathAt(fromDir, from), pathAt(toDir, to));
    return real<int (*)(int, const char*, int, const char*, int)>("linkat")(fromDir, from, toDir,
                                                                            to, flags);
}
}
