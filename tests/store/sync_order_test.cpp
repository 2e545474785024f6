#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "base/globals.h"
#include "build_paths.h"
#include "fixtures.h"
#include "store/open_database.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace adr::test {
namespace {

// The real program, with a preloaded library recording every sync, link,
// rename and unlink: the order in which its whole-file steps reach the disk.
// A step is on the disk once the file is synced; a name once its folder is.
class SyncOrder : public ProgramTest {
  protected:
    // The recorded calls, one "call a [b]" each: fsync and fdatasync as
    // "sync", link and linkat as "link", rename and renameat2 as "rename";
    // the working folder as <folder>, its files by name, a temporary's pid as
    // <pid>, an unnamed file as <unnamed>.
    QStringList trace() const {
        QFile f(traceFile());
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QString folder = QFileInfo(dir.path()).canonicalFilePath();
        static const QRegularExpression pid(QStringLiteral("\\.[0-9]+\\.(new|backup|export)$"));
        QStringList lines;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            if (raw.isEmpty()) continue;
            QStringList words = QString::fromUtf8(raw).split(QLatin1Char('\t'));
            QString& call = words[0];
            if (call == QLatin1String("fsync") || call == QLatin1String("fdatasync"))
                call = QStringLiteral("sync");
            else if (call == QLatin1String("linkat"))
                call = QStringLiteral("link");
            else if (call == QLatin1String("renameat2"))
                call = QStringLiteral("rename");
            for (qsizetype i = 1; i < words.size(); ++i) {
                QString& w = words[i];
                const QFileInfo info(QDir(dir.path()).absoluteFilePath(w));
                if (QDir::cleanPath(info.absoluteFilePath()) == folder ||
                    QDir::cleanPath(info.absoluteFilePath()) == QDir::cleanPath(dir.path()))
                    w = QStringLiteral("<folder>");
                else if (w.endsWith(QLatin1String(" (deleted)")))
                    w = QStringLiteral("<unnamed>");
                else if (info.absolutePath() == folder || info.absolutePath() == dir.path())
                    w = info.fileName();
                w.replace(pid, QStringLiteral(".<pid>.\\1"));
            }
            lines << words.join(QLatin1Char(' '));
        }
        return lines;
    }
    QString traceFile() const { return runtime.filePath(QStringLiteral("trace")); }

    // Runs the program with `args`; with `until`, it is killed once the trace
    // satisfies it (a start that stays open), else it runs to its end.
    QStringList run(const QStringList& args, const std::function<bool(const QStringList&)>& until) {
        QFile::remove(traceFile());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), runtime.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("CALL_TRACE_FILE"), traceFile());
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ADR_CALL_TRACE_PATH));
        // A sanitized build wants its runtime first; the library only records.
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                       QStringLiteral(":verify_asan_link_order=0"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(ADR_PROGRAM_PATH), args);
        EXPECT_TRUE(p.waitForStarted());
        if (until) {
            QElapsedTimer t;
            t.start();
            while (!until(trace()) && t.elapsed() < 20000 && p.state() == QProcess::Running)
                QTest::qWait(50);
            p.kill();
        }
        EXPECT_TRUE(p.waitForFinished(20000));
        if (!until) {
            EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        }
        return trace();
    }

    QTemporaryDir runtime;
};

// Where `line` is first found from `from` on; -1 when it is not.
qsizetype at(const QStringList& t, const QString& line, qsizetype from = 0) {
    return from < 0 ? -1 : t.indexOf(line, from);
}

// Each line of `steps` is found after the one before it.
void expectInOrder(const QStringList& t, const QStringList& steps) {
    qsizetype from = 0;
    for (const QString& s : steps) {
        const qsizetype i = at(t, s, from);
        ASSERT_GE(i, 0) << "not after the steps before it: " << s.toStdString() << "\n"
                        << t.join('\n').toStdString();
        from = i + 1;
    }
}

bool hasAfter(const QStringList& t, const QString& first, const QString& then) {
    const qsizetype i = at(t, first);
    return i >= 0 && at(t, then, i + 1) >= 0;
}

const QString kFolderSync = QStringLiteral("sync <folder>");

TEST_F(SyncOrder, TheTakeOverIsDurableBeforeTheOldFileGoes) {
    initGlobals();
    createDatabaseFile(DB_FILE);
    copyTestData("legacy-basic.mdb", "個人.MDB");
    const QStringList t = run({}, [](const QStringList& soFar) {
        return hasAfter(soFar, QStringLiteral("unlink 個人.MDB"), kFolderSync);
    });
    const qsizetype removed = at(t, QStringLiteral("unlink 個人.MDB"));
    ASSERT_GE(removed, 0) << t.join('\n').toStdString();
    // The commit: the data file synced, then its journal removed.
    const qsizetype journal = t.lastIndexOf(QStringLiteral("unlink ADO_個人.MDB-journal"), removed);
    ASSERT_GE(journal, 0);
    EXPECT_GE(t.lastIndexOf(QStringLiteral("sync ADO_個人.MDB"), journal), 0);
    // The journal's removal is on the disk before the old file's removal.
    const qsizetype folder = at(t, kFolderSync, journal);
    EXPECT_TRUE(folder > journal && folder < removed) << t.join('\n').toStdString();
    EXPECT_GT(at(t, kFolderSync, removed), removed);
}

TEST_F(SyncOrder, EveryNewFileIsSyncedBeforeItsNameAndItsFolderAfter) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        QStringList args;
        bool staysOpen;  // a start: killed once its last step is recorded
        QStringList steps;
    };
    const std::vector<Case> cases = {
        {"creation",
         [] {},
         {"--import", "a.vcf", "--create"},
         false,
         {"sync .ADO_個人.MDB.<pid>.new", "link .ADO_個人.MDB.<pid>.new ADO_個人.MDB",
          kFolderSync}},
        {"conversion",
         [this] { copyTestData("current-jet.mdb", "ADO_個人.MDB"); },
         {},
         true,
         {"sync .ADO_個人.MDB.<pid>.new", "link ADO_個人.MDB ADO_個人.MDB.jet-backup", kFolderSync,
          "rename .ADO_個人.MDB.<pid>.new ADO_個人.MDB", kFolderSync}},
        {"export",
         [this] { createDatabase(); },
         {"--export", "out.vcf"},
         false,
         {"sync <unnamed>", "link <unnamed> out.vcf", kFolderSync}},
        {"export replacing a file",
         [this] {
             createDatabase();
             QFile f(path("out.vcf"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         {"--export", "out.vcf", "--replace"},
         false,
         {"sync <unnamed>", "link <unnamed> .out.vcf.<pid>.export",
          "rename .out.vcf.<pid>.export out.vcf", kFolderSync}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& e : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(path(e));
        c.prepare();
        QFile card(path("a.vcf"));
        ASSERT_TRUE(card.open(QIODevice::WriteOnly));
        card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:名前\r\nEND:VCARD\r\n");
        card.close();
        const QStringList last = {c.steps.end() - 2, c.steps.end()};
        std::function<bool(const QStringList&)> until;
        if (c.staysOpen)
            until = [&](const QStringList& soFar) { return hasAfter(soFar, last[0], last[1]); };
        const QStringList t = run(c.args, until);
        expectInOrder(t, c.steps);
    }
}

}  // namespace
}  // namespace adr::test
