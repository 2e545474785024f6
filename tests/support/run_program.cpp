/*
 * Starts the built program as a separate process with a controlled environment, waits for it, and
 * collects its exit status and output.
 */
#include "run_program.h"

#include <QDir>
#include <QProcess>

#include "build_paths.h"

namespace adr::test {

Ran runProgram(const QStringList& args, const QString& home, const QString& workDir,
               const QString& runtimeDir) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these the program cannot find the display of whoever runs the tests.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home).filePath(QStringLiteral("data")));
    if (!runtimeDir.isEmpty()) env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workDir);
    p.start(QStringLiteral(ADR_PROGRAM_PATH), args);
    Ran r;
    // After 20 seconds the process is killed and waited for, and the result keeps its status of -1
    // with empty output.
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace adr::test
