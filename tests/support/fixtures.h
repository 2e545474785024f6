#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <vector>

#include "base/messages.h"
#include "base/program_end.h"

namespace adr::test {

struct ShownMessage {
    QString text;
    QString title;
    MsgButtons buttons;
    QStringList choices;  // the buttons of a MSG_CHOICE question, else empty
};

// Records every message box and answers from a script (OK when it runs out).
class ScriptedMessages final : public MessageService {
  public:
    MsgAnswer show(const QString& text, const QString& title, MsgButtons buttons) override;
    // Choices are scripted apart from the answers; the first button when none is left.
    int choose(const QString& text, const QString& title, const QStringList& buttons) override;
    void answer(MsgAnswer a) { answers.push_back(a); }
    void answerChoice(int index) { choiceAnswers.push_back(index); }
    QStringList texts() const;
    void clear() { shown.clear(); }

    std::vector<ShownMessage> shown;
    std::deque<MsgAnswer> answers;
    std::deque<int> choiceAnswers;
    // Runs while a box is "open", before it is answered.
    std::function<void(const ShownMessage&)> whileShown;
};

// Records that the program ended instead of leaving.
class RecordedEnd final : public ProgramEnd {
  public:
    void end() override { ++count; }
    int count = 0;
};

// Each test runs in a fresh empty working directory with scripted messages;
// the windows of the run are dropped afterwards.
class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program the way main() does; answers OK to the creation question
    // unless the script says otherwise.
    void startProgram();
    // Makes the database file the way the start-up does, without the windows; the
    // creation question is answered and forgotten.
    void createDatabase();
    QString path(const QString& name) const;
    // Copies a file of tests/data into the working directory under `as`.
    void copyTestData(const QString& name, const QString& as);
    // Runs SQL straight on the database file of the working directory.
    void sql(const QString& statement, const QString& file = QStringLiteral("ADO_個人.MDB"));
    QStringList column(const QString& query, const QString& file = QStringLiteral("ADO_個人.MDB"));

    QTemporaryDir dir;
    QString oldCwd;
    ScriptedMessages messages;
    RecordedEnd ended;
};

QString testDataPath(const QString& name);
QByteArray fileBytes(const QString& path);

}  // namespace adr::test
