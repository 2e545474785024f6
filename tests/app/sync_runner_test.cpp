#include "app/sync_runner.h"

#include <QFile>
#include <QTcpServer>

#include "base/globals.h"
#include "fixtures.h"
#include "store/connection.h"
#include "store/sync/sync_tables.h"

// The runner the open program's background sync uses, on the data file of the
// working directory: it answers every failure with a reason and never throws.
namespace adr::test {
namespace {

class Runner : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        createDatabase();
    }
    // A loopback port nothing listens on.
    static quint16 closedPort() {
        QTcpServer server;
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        return server.serverPort();
    }
    void record(const QString& url) {
        Connection db = Connection::open(DB_CONNECT);
        writeSyncAccount(db, SyncAccount{url, QStringLiteral("はなこ"), {}, {}, {}});
    }
    std::unique_ptr<SyncRunner> runner = dataFileSyncRunner();
};

TEST_F(Runner, WithoutAnAccountThereIsNothingToRun) {
    EXPECT_EQ(runner->account(), std::nullopt);
    EXPECT_EQ(runner->run(QStringLiteral("x"), false).result, SyncOutcome::Result::NoAccount);
}

TEST_F(Runner, AServerThatCannotBeReachedIsAFailureWithItsReasonAndChangesNothing) {
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
    record(url);
    ASSERT_EQ(runner->account(), (SyncTarget{url, QStringLiteral("はなこ")}));
    const QStringList before = column(QStringLiteral("SELECT 名前 || 電話 || 内容 FROM 個人2"));
    const SyncOutcome out = runner->run(QStringLiteral("x"), false);
    EXPECT_EQ(out.result, SyncOutcome::Result::Failed);
    EXPECT_FALSE(out.reason.isEmpty());
    EXPECT_FALSE(out.changedHere());
    EXPECT_EQ(column(QStringLiteral("SELECT 名前 || 電話 || 内容 FROM 個人2")), before);
}

TEST_F(Runner, AMissingDataFileIsAFailureNamingIt) {
    record(QStringLiteral("http://127.0.0.1:1/"));
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("ADO_個人.MDB"))));
    EXPECT_EQ(runner->account(), std::nullopt);
    const SyncOutcome out = runner->run(QStringLiteral("x"), false);
    EXPECT_EQ(out.result, SyncOutcome::Result::Failed);
    EXPECT_TRUE(out.reason.contains(DB_FILE)) << out.reason.toStdString();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("ADO_個人.MDB")))) << "never made by a sync";
}

}  // namespace
}  // namespace adr::test
