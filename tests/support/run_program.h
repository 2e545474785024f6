#pragma once

#include <QString>
#include <QStringList>

namespace adr::test {

struct Ran {
    int status = -1;  // -1 when the program crashed or did not end within 20 s
    QString out, err;
};

// Runs the built program with `args` in `workDir`, with no display of any kind and `home` as
// its home (its data under home/data); XDG_RUNTIME_DIR is `runtimeDir` when one is given.
Ran runProgram(const QStringList& args, const QString& home, const QString& workDir,
               const QString& runtimeDir = {});

}  // namespace adr::test
