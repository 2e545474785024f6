// Under a real X server with a window manager (Xvfb and openbox, started here on a
// free display), a message box sits on the centre of the frame it opens over. A
// manager frames the box after Qt has placed it: this is where Qt's own placement
// went wrong by a title bar's height.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>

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
    for (const char* tool : {"xvfb-run", "Xvfb", "openbox"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            << tool << " is missing: scripts/setup.sh installs it";
    const QString probe =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("box_probe"));
    ASSERT_TRUE(QFileInfo::exists(probe)) << probe.toStdString();

    QString out, err;
    int status = -1;
    // The manager starts beside the probe: a probe that came before it tries again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        run.setProcessEnvironment(env);
        // -a: the first free display.
        run.start(QStringLiteral("xvfb-run"),
                  {QStringLiteral("-a"), QStringLiteral("-s"),
                   QStringLiteral("-screen 0 1280x1024x24 -nolisten tcp"), QStringLiteral("sh"),
                   QStringLiteral("-c"), QStringLiteral("openbox & exec \"$0\""), probe});
        ASSERT_TRUE(run.waitForFinished(60000));
        out = QString::fromLocal8Bit(run.readAllStandardOutput());
        err = QString::fromLocal8Bit(run.readAllStandardError());
        status = run.exitCode();
        if (status != 2) break;
    }
    ASSERT_EQ(status, 0) << out.toStdString() << err.toStdString();

    const QRect frame = parse(out, QStringLiteral("frame"));
    const QRect box = parse(out, QStringLiteral("box"));
    ASSERT_TRUE(frame.isValid() && box.isValid()) << out.toStdString();
    const QPoint off = box.center() - frame.center();
    EXPECT_LE(std::abs(off.x()), 1) << out.toStdString();
    EXPECT_LE(std::abs(off.y()), 1) << out.toStdString();
}

}  // namespace
}  // namespace adr
