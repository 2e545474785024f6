#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QLocale>
#include <functional>

#include "list_fixture.h"

namespace adr::test {
namespace {

// The name search and what an input method composes in its box.
class Composition : public ListScreenTest {
  protected:
    void SetUp() override {
        ListScreenTest::SetUp();
        clearPersons();
        for (const char* name : {"あべ", "いとう", "たなか", "たむら", "やまだ"})
            addPerson(QString::fromUtf8(name));
        screen()->ADR_DISP();
    }
    TextBox* box() const { return screen()->nameSearchBox(); }

    // What the input method sends: the text composed so far, and what it commits.
    void compose(const QString& preedit, const QString& commit = {}) {
        QInputMethodEvent event(preedit, {});
        if (!commit.isEmpty()) event.setCommitString(commit);
        QApplication::sendEvent(box(), &event);
    }
    // After a jump the box holds the name, selected, as the focus leaves it.
    void jumpTo(const QString& name) {
        typeName(name);
        box()->selectAll();
        ASSERT_EQ(currentName(), name);
        ASSERT_TRUE(box()->hasSelectedText());
    }
};

TEST_F(Composition, ComposingOverTheSelectedNameWaitsForTheCommit) {
    jumpTo(QStringLiteral("やまだ"));
    compose(QStringLiteral("t"));
    EXPECT_EQ(box()->text(), QString()) << "the composition replaces the selection";
    EXPECT_EQ(currentName(), QStringLiteral("やまだ")) << "the grid jumped to an empty search";
    compose(QStringLiteral("た"));
    compose(QStringLiteral("たむ"));
    EXPECT_EQ(currentName(), QStringLiteral("やまだ"));
    compose(QString(), QStringLiteral("たむ"));
    EXPECT_EQ(box()->text(), QStringLiteral("たむ"));
    EXPECT_EQ(currentName(), QStringLiteral("たむら"));
}

TEST_F(Composition, WhatACompositionLeavesIsSearchedWhenItEnds) {
    struct Case {
        const char* what;
        std::function<void()> end;
        const char* text;
        const char* current;
    };
    const Case cases[] = {
        // Given up: the selection it replaced is gone, the search runs on what is left.
        {"given up", [this] { compose(QString()); }, "", "あべ"},
        // Part committed, the rest still composed: the search waits on.
        {"committed in part",
         [this] {
             compose(QStringLiteral("な"), QStringLiteral("た"));
             EXPECT_EQ(currentName(), QStringLiteral("やまだ"));
             compose(QString(), QStringLiteral("な"));
         },
         "たな", "たなか"},
        // The focus leaves and no input method ends the composition: what the box
        // holds is searched.
        {"the focus leaves",
         [this] {
             compose(QStringLiteral("い"));
             screen()->extractionBox()->setFocus();
         },
         "", "あべ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box()->setFocus();
        jumpTo(QStringLiteral("やまだ"));
        compose(QStringLiteral("た"));
        c.end();
        EXPECT_FALSE(box()->composing());
        EXPECT_EQ(box()->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(currentName(), QString::fromUtf8(c.current));
    }
}

// Without a selection the composition changes no text; typing goes on as before.
TEST_F(Composition, ComposingAfterTheTextSearchesOnlyTheCommittedText) {
    typeName(QStringLiteral("た"));
    box()->setFocus();
    box()->end(false);
    ASSERT_EQ(currentName(), QStringLiteral("たなか"));
    compose(QStringLiteral("m"));
    EXPECT_EQ(currentName(), QStringLiteral("たなか"));
    compose(QString(), QStringLiteral("む"));
    EXPECT_EQ(box()->text(), QStringLiteral("たむ"));
    EXPECT_EQ(currentName(), QStringLiteral("たむら"));
    // Typed keys without a composition search at once.
    QTest::keyClick(box(), Qt::Key_Backspace);
    EXPECT_EQ(currentName(), QStringLiteral("たなか"));
}

TEST_F(Composition, BothBoxesOfTheListTakeJapanese) {
    for (TextBox* b : {screen()->nameSearchBox(), screen()->extractionBox()}) {
        SCOPED_TRACE(b->objectName().toStdString());
        QInputMethodQueryEvent q(Qt::ImEnabled | Qt::ImHints | Qt::ImPreferredLanguage);
        QApplication::sendEvent(b, &q);
        EXPECT_TRUE(q.value(Qt::ImEnabled).toBool());
        EXPECT_FALSE(q.value(Qt::ImHints).toInt() & Qt::ImhPreferLatin);
        EXPECT_EQ(q.value(Qt::ImPreferredLanguage).toLocale().language(), QLocale::Japanese);
    }
}

}  // namespace
}  // namespace adr::test
