// Under a real X server with a window manager (Xvfb and openbox, started here on a
// free display), a message box sits on the centre of the frame it opens over. A
// manager frames the box after Qt has placed it: this is where Qt's own placement
// went wrong by a title bar's height.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace adr {
namespace {

QRect parse(const QString& out, const QString& what) {
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '));
        if (f.size() == 5 && f[0] == what)
            return {f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt()};
    }
    return {};
}

TEST(BoxUnderAWindowManager, SitsOnTheFramesCentre) {
    for (const char* tool : {"Xvfb", "openbox"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            << tool << " is missing: scripts/setup.sh installs it";
    const QString probe =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("box_probe"));
    ASSERT_TRUE(QFileInfo::exists(probe)) << probe.toStdString();

    // Under the leak checker: the D-Bus library Qt's X platform uses keeps one
    // allocation at exit; every other leak of the probe is still reported.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString suppressions = scratch.filePath(QStringLiteral("lsan.supp"));
    {
        QFile f(suppressions);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("leak:libdbus-1.so\n");
    }
    // The server takes the first display free at that moment (-displayfd, no race
    // with other servers starting beside it); the probe runs once the manager has
    // started, and ends it.
    const QString script = scratch.filePath(QStringLiteral("run.sh"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"(dir=$(dirname "$0")
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
server=$!
for i in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
[ -s "$dir/display" ] || { echo "no display"; kill $server; exit 1; }
export DISPLAY=:$(cat "$dir/display")
openbox --startup "sh -c '"\$ADR_BOX_PROBE"; echo status \$?; openbox --exit'"
kill $server
)");
    }
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + suppressions);
    env.insert(QStringLiteral("ADR_BOX_PROBE"), probe);
    run.setProcessEnvironment(env);
    run.start(QStringLiteral("sh"), {script});
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(run.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(run.readAllStandardError());
    ASSERT_TRUE(out.contains(QStringLiteral("status 0"))) << out.toStdString() << err.toStdString();

    const QRect frame = parse(out, QStringLiteral("frame"));
    const QRect box = parse(out, QStringLiteral("box"));
    ASSERT_TRUE(frame.isValid() && box.isValid()) << out.toStdString();
    const QPoint off = box.center() - frame.center();
    EXPECT_LE(std::abs(off.x()), 1) << out.toStdString();
    EXPECT_LE(std::abs(off.y()), 1) << out.toStdString();
}

}  // namespace
}  // namespace adr
