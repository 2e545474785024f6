#include <QDir>
#include <QFile>

#include "app/globals.h"
#include "app/screens.h"
#include "fixtures.h"
#include "ui/util_globals.h"

namespace adr::test {
namespace {

using StartMain = ProgramTest;

TEST_F(StartMain, NewDirectoryAnsweredOkCreatesTheFileAndOpensTheFrame) {
    startProgram();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("ADO_個人.MDBが見つかりません､新規作成しますか?"));
    EXPECT_EQ(messages.shown[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("個人情報"));
    EXPECT_TRUE(QFile::exists(path("ADO_個人.MDB")));
    EXPECT_EQ(ended.count, 0);
    ASSERT_NE(ADR_MAIN_FORM(), nullptr);
    EXPECT_EQ(JUMP_PENDING, 0);
}

TEST_F(StartMain, NewDirectoryAnsweredCancelEndsWithoutAFile) {
    messages.answer(MsgAnswer::Cancel);
    startProgram();
    EXPECT_EQ(
        messages.texts(),
        QStringList({QStringLiteral("ADO_個人.MDBが見つかりません､新規作成しますか?"),
                     QStringLiteral("ADO_個人.MDBがないために処理が続行できないので終了します")}));
    EXPECT_EQ(ended.count, 1);
    EXPECT_EQ(ADR_MAIN_FORM(), nullptr);
    EXPECT_TRUE(QDir(dir.path())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
}

TEST_F(StartMain, SecondStartOpensWithoutAsking) {
    startProgram();
    DISCARD_WINDOWS();
    messages.clear();
    startProgram();
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(ended.count, 0);
}

}  // namespace
}  // namespace adr::test
