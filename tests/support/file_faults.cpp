/*
 * Replaces single entries of the call table behind fileCalls() with functions that fail with a
 * fixed errno, and runs code in a forked child that dies at a numbered file step. The child sends
 * the step back through a pipe as one byte. The variables at file level are the shared state:
 * refusedName holds until a FileFaults is destroyed, while the step counters and reportFd are set
 * in the child alone.
 */
#include "file_faults.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>

namespace adr::test {

namespace {

QByteArray refusedName;

int unlinkRefusingOne(const char* path) {
    // Compares the last part of the path only, so a file of this name is refused in whatever
    // folder it lies.
    if (QFileInfo(QFile::decodeName(path)).fileName().toUtf8() == refusedName) {
        errno = EACCES;
        return -1;
    }
    return ::unlink(path);
}

constexpr int kRanToTheEnd = 71;
int stopAtStep = 0;
int stepsSeen = 0;
int reportFd = -1;
std::function<void(FileStep)> childAtStep;

void stopHere(FileStep step) {
    // Counts from 1: with stopAt 3, steps one and two go on to childAtStep and the third is
    // reported and killed.
    if (++stepsSeen == stopAtStep) {
        const char byte = static_cast<char>(step);
        // The byte has to be in the pipe before the SIGKILL, as nothing runs after it.
        if (::write(reportFd, &byte, 1) != 1) _exit(kRanToTheEnd + 1);
        ::raise(SIGKILL);
    }
    if (childAtStep) childAtStep(step);
}

}  // namespace

int linkMissing(const char*, const char*) {
    errno = EPERM;
    return -1;
}

int renameNoReplaceMissing(const char*, const char*) {
    errno = EINVAL;
    return -1;
}

int openUnnamedMissing(const char*) {
    errno = EOPNOTSUPP;
    return -1;
}

void refuseDeleting(const QString& name) {
    refusedName = name.toUtf8();
    fileCalls().unlink = &unlinkRefusingOne;
}

FileFaults::~FileFaults() {
    fileCalls() = systemFileCalls();
    setFileStepHook(nullptr);
    refusedName.clear();
}

ChildRun runStoppedAt(int stopAt, const std::function<void()>& start,
                      const std::function<void(FileStep)>& atStep) {
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // A kill by SIGXFSZ would otherwise leave a core file in the folder.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        reportFd = fds[1];
        stopAtStep = stopAt;
        stepsSeen = 0;
        childAtStep = atStep;
        setFileStepHook(&stopHere);
        start();
        // _exit leaves out the exit handlers and static destructors the child inherited from the
        // test process.
        _exit(kRanToTheEnd);
    }
    ::close(fds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ChildRun run;
    char byte = 0;
    // The parent has closed its own write end, so a child that died without reporting gives 0
    // bytes here instead of a read that blocks.
    const bool reported = ::read(fds[0], &byte, 1) == 1;
    ::close(fds[0]);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && reported) {
        run.killed = true;
        run.step = static_cast<FileStep>(byte);
    } else if (WIFSIGNALED(status)) {
        // Stopped some other way (SIGXFSZ): reported as a kill between steps.
        run.killed = true;
        run.step = static_cast<FileStep>(-1);
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kRanToTheEnd) << status;
    }
    return run;
}

int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

}  // namespace adr::test
