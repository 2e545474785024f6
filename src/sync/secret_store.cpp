/*
 * Makes QtKeychain's asynchronous jobs look like blocking calls with a time limit. Each operation
 * builds a job, sets the account as its key and hands it to one helper, which spins a local event
 * loop until the job finishes or the time is up. The result comes back in a shared struct that
 * tells an answer from a timeout. Other events of the thread are handled during that wait, so
 * callers can be re-entered.
 */
#include "sync/secret_store.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

namespace adr {

namespace {

const QString kService = QStringLiteral("org.kojin_kanri.Kojin");

// A store that never answers must not hang a sync started by a script.
constexpr int kWaitMs = 5000;

struct Answer {
    bool done = false;
    bool ok = false;
    QString text;
};

// Runs the job (which deletes itself once finished, also after we stopped waiting).
std::shared_ptr<Answer> wait(QKeychain::Job* job) {
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    // With the loop as context object the connection ends when this function returns, so a job
    // finishing after the timeout cannot reach the destroyed `loop`.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [answer, &loop](QKeychain::Job* j) {
        answer->done = true;
        answer->ok = j->error() == QKeychain::NoError;
        if (auto* r = qobject_cast<QKeychain::ReadPasswordJob*>(j)) answer->text = r->textData();
        loop.quit();
    });
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->start();
    // A job may finish inside start(); quit() before exec() has no effect, and the loop would then
    // run until the timer.
    if (!answer->done) loop.exec();
    return answer;
}

class KeychainStore final : public SecretStore {
  public:
    std::optional<QString> read(const QString& account) override {
        auto* job = new QKeychain::ReadPasswordJob(kService);
        job->setKey(account);
        const auto a = wait(job);
        // A timeout, a missing key and a keychain error all look the same to the caller.
        if (!a->done || !a->ok) return std::nullopt;
        return a->text;
    }
    bool write(const QString& account, const QString& password) override {
        auto* job = new QKeychain::WritePasswordJob(kService);
        job->setKey(account);
        job->setTextData(password);
        const auto a = wait(job);
        return a->done && a->ok;
    }
    void remove(const QString& account) override {
        auto* job = new QKeychain::DeletePasswordJob(kService);
        job->setKey(account);
        wait(job);
    }
};

}  // namespace

std::unique_ptr<SecretStore> desktopSecretStore() { return std::make_unique<KeychainStore>(); }

QString secretKey(const QString& url, const QString& user) {
    return QStringLiteral("%1 %2").arg(user, url);
}

}  // namespace adr
