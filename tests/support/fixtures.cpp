#include "fixtures.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include "app/open_database.h"
#include "app/screens.h"
#include "app/start_main.h"
#include "base/globals.h"
#include "store/connection.h"
#include "store/open_database.h"

namespace adr::test {

namespace {
QString texts(const ScriptedMessages& m) { return m.texts().join(QLatin1Char('\n')); }
}  // namespace

MsgAnswer ScriptedMessages::show(const QString& text, const QString& title, MsgButtons buttons) {
    // Recorded before whileShown runs, so the callback can add the answer for this very box.
    shown.push_back({text, title, buttons, {}});
    if (whileShown) whileShown(shown.back());
    if (answers.empty()) return MsgAnswer::Ok;
    const MsgAnswer a = answers.front();
    answers.pop_front();
    return a;
}

int ScriptedMessages::choose(const QString& text, const QString& title,
                             const QStringList& buttons) {
    // MsgButtons::OkCancel only fills the field here; the real buttons are in choices.
    shown.push_back({text, title, MsgButtons::OkCancel, buttons});
    if (whileShown) whileShown(shown.back());
    if (choiceAnswers.empty()) return 0;
    const int a = choiceAnswers.front();
    choiceAnswers.pop_front();
    return a;
}

QStringList ScriptedMessages::texts() const {
    QStringList out;
    for (const auto& m : shown) out << m.text;
    return out;
}

void ProgramTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    setMessageService(&messages);
    setProgramEnd(&ended);
    resetProgramEnded();
}

void ProgramTest::TearDown() {
    // The windows go and waiting events run while the scripted messages are still installed, so a
    // box that appears now does not reach the default service.
    DISCARD_WINDOWS();
    QApplication::processEvents();
    setMessageService(nullptr);
    setProgramEnd(nullptr);
    resetProgramEnded();
    QDir::setCurrent(oldCwd);
}

void ProgramTest::startProgram() { START_MAIN(); }

void ProgramTest::createDatabase() {
    initGlobals();
    OPEN_DATABASE();
    ASSERT_EQ(ended.count, 0) << texts(messages).toStdString();
    messages.clear();
}

QString ProgramTest::path(const QString& name) const { return QDir(dir.path()).filePath(name); }

void ProgramTest::copyTestData(const QString& name, const QString& as) {
    // QFile::copy does not overwrite, so an earlier copy has to go first.
    QFile::remove(path(as));
    ASSERT_TRUE(QFile::copy(testDataPath(name), path(as))) << name.toStdString();
    // The copy takes over the permissions of its source, which may be read-only.
    QFile::setPermissions(path(as), QFile::ReadOwner | QFile::WriteOwner);
}

void ProgramTest::sql(const QString& statement, const QString& file) {
    Connection db = Connection::open(QStringLiteral("Data Source=") + file);
    db.execute(statement);
}

QStringList ProgramTest::column(const QString& query, const QString& file) {
    Connection db = Connection::open(QStringLiteral("Data Source=") + file);
    // Column 0 of each row is collected, with SQL NULL as "<NULL>" to tell it from an empty text.
    ResultSet r = db.query(query);
    QStringList out;
    while (r.next()) out << (r.isNull(0) ? QStringLiteral("<NULL>") : r.text(0));
    return out;
}

QString testDataPath(const QString& name) { return QStringLiteral(ADR_TEST_DATA_DIR "/") + name; }

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    // A file that cannot be opened gives the same empty result as an empty file.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

}  // namespace adr::test
