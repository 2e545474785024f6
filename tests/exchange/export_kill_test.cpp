#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <tuple>

#include "build_paths.h"
#include "exchange/export_file.h"
#include "exchange_fixture.h"
#include "file_faults.h"
#include "store/person_batch.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace adr::test {
namespace {

enum class Unnamed { Present, Missing };

// Entries of about 800 bytes of vCard each.
void addEntries(Connection db, int count) {
    Transaction t(db);
    {
        PersonBatch batch(db);
        const QString memo(400, QChar(0x3042));
        for (int i = 0; i < count; ++i)
            batch.insert(QStringLiteral("名前%1").arg(i), QStringLiteral("03-%1").arg(i), memo);
    }
    t.commit();
}

// A card's REV is the time of its export; two exports differ only there.
QByteArray withoutRev(QByteArray card) {
    static const QRegularExpression rev(QStringLiteral("\r\nREV:[^\r]*"));
    return QString::fromUtf8(card).remove(rev).toUtf8();
}

// An export killed at each of its file steps in turn, as a kill or a power cut
// would stop it: the target holds what it held before or the whole export, and
// nothing else of it outlives it (a named temporary at most until the next
// export to that name).
class ExportKill : public ExchangeTest,
                   public testing::WithParamInterface<std::tuple<Unnamed, bool>> {
  protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        if (unnamed() == Unnamed::Missing) fileCalls().openUnnamed = &openUnnamedMissing;
        // More than one flush of the writer: the kill lands between parts too.
        addEntries(open(), 3000);
    }
    Unnamed unnamed() const { return std::get<0>(GetParam()); }
    bool replace() const { return std::get<1>(GetParam()); }
    QStringList entries() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    void exportTo(const QString& file, bool replacing) {
        Connection db = open();
        exportPersons(db, file, ExportOptions{ExchangeFormat::VCard, replacing});
    }
    FileFaults faults;
};

TEST_P(ExportKill, NothingOfAKilledExportOutlivesIt) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("whole")));
    exportTo(path(QStringLiteral("whole/out.vcf")), false);
    const QByteArray whole = withoutRev(fileBytes(path(QStringLiteral("whole/out.vcf"))));
    ASSERT_GT(whole.size(), 2 << 20);
    const QString out = path(QStringLiteral("out.vcf"));
    const QByteArray before = replace() ? QByteArray("old") : QByteArray();

    std::vector<FileStep> stopped;
    for (int n = 1; n < 20; ++n) {
        QFile::remove(out);
        if (replace()) writeFile(QStringLiteral("out.vcf"), before);
        const ChildRun run = runStoppedAt(n, [&] { exportTo(out, replace()); });
        if (!run.killed) break;
        stopped.push_back(run.step);
        SCOPED_TRACE(testing::Message() << "stopped at step " << n);

        const QByteArray found = QFile::exists(out) ? withoutRev(fileBytes(out)) : QByteArray();
        EXPECT_TRUE(found == before || found == whole) << found.size() << " bytes";
        const QStringList left = entries().filter(QRegularExpression(QStringLiteral("^\\.")));
        if (unnamed() == Unnamed::Present && !replace()) {
            EXPECT_EQ(left, QStringList()) << "an unnamed file has no name to leave";
        } else {
            EXPECT_LE(left.size(), 1);
        }
        // The next export to that name removes what is left.
        QFile::remove(out);
        exportTo(out, false);
        EXPECT_EQ(withoutRev(fileBytes(out)), whole);
        EXPECT_EQ(entries(), QStringList({"ADO_個人.MDB", "out.vcf"}));
    }
    EXPECT_GE(std::count(stopped.begin(), stopped.end(), FileStep::PartWritten), 2);
    EXPECT_NE(std::find(stopped.begin(), stopped.end(), FileStep::NewFileBuilt), stopped.end());
    EXPECT_EQ(stopped.back(), FileStep::NewFilePlaced);
    const bool named = unnamed() == Unnamed::Missing || replace();
    EXPECT_EQ(std::count(stopped.begin(), stopped.end(), FileStep::TemporaryNamed), named ? 1 : 0);
}

// A temporary is removed only once the process that named it is gone.
TEST_P(ExportKill, ATemporaryOfARunningExportIsLeftAlone) {
    const QString running = path(QStringLiteral(".out.vcf.1.export"));  // init runs as pid 1
    const QString gone = path(QStringLiteral(".out.vcf.2147483646.export"));
    const QString other = path(QStringLiteral(".other.vcf.2147483646.export"));
    for (const QString& f : {running, gone, other}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    exportTo(path(QStringLiteral("out.vcf")), replace());
    EXPECT_TRUE(QFile::exists(running));
    EXPECT_FALSE(QFile::exists(gone));
    EXPECT_TRUE(QFile::exists(other)) << "another name's";
}

// The real command, killed at five moments spread over its run, replacing a
// file or not: the file is whole or as it was, and nothing else of it is left
// (a temporary name at most, which the next export removes).
class KilledCommand : public ExchangeTest {
  protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        addEntries(open(), 20000);
    }
};

TEST_F(KilledCommand, AtAnyMomentItLeavesNothing) {
    const QString out = path(QStringLiteral("big.vcf"));
    const auto hidden = [&] {
        return QDir(dir.path())
            .entryList(QDir::Files | QDir::Hidden | QDir::System)
            .filter(QRegularExpression(QStringLiteral("^\\.")));
    };
    const auto start = [&](QProcess& p, bool replace) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        QStringList args = {QStringLiteral("--export"), QStringLiteral("big.vcf")};
        if (replace) args << QStringLiteral("--replace");
        p.start(QStringLiteral(ADR_PROGRAM_PATH), args);
        ASSERT_TRUE(p.waitForStarted());
    };
    QElapsedTimer timer;
    timer.start();
    {
        QProcess p;
        start(p, false);
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    const qint64 took = timer.elapsed();
    const QByteArray complete = withoutRev(fileBytes(out));
    for (const bool replace : {false, true}) {
        for (int k = 1; k <= 5; ++k) {
            SCOPED_TRACE(testing::Message() << (replace ? "replacing, " : "") << "killed after "
                                            << took * k / 6 << " ms");
            QFile::remove(out);
            if (replace) writeFile(QStringLiteral("big.vcf"), "old");
            QProcess p;
            start(p, replace);
            QTest::qWait(static_cast<int>(took * k / 6));
            p.kill();
            p.waitForFinished();
            const QByteArray found = QFile::exists(out) ? withoutRev(fileBytes(out)) : QByteArray();
            EXPECT_TRUE(found == complete || found == (replace ? "old" : ""))
                << found.size() << " bytes";
            // Named only between its link and the rename over the old file.
            EXPECT_LE(hidden().size(), replace ? 1 : 0) << hidden().join(' ').toStdString();
        }
    }
    QFile::remove(out);
    {
        QProcess p;
        start(p, false);
        ASSERT_TRUE(p.waitForFinished(60000));
    }
    EXPECT_EQ(hidden(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Files, ExportKill,
    testing::Combine(testing::Values(Unnamed::Present, Unnamed::Missing), testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<Unnamed, bool>>& i) {
        return std::string(std::get<0>(i.param) == Unnamed::Present ? "Unnamed" : "Named") +
               (std::get<1>(i.param) ? "Replacing" : "New");
    });

}  // namespace
}  // namespace adr::test
