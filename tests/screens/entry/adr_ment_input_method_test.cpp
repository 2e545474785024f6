#include <QInputMethod>
#include <QInputMethodQueryEvent>
#include <QLocale>

#include "entry_fixture.h"

namespace adr::test {
namespace {

using EntryInputMethod = EntryTest;

// What a platform input context (ibus, fcitx) learns of a box: it asks by an event.
QVariant asked(QWidget* box, Qt::InputMethodQuery query) {
    QInputMethodQueryEvent event(query);
    QApplication::sendEvent(box, &event);
    return event.value(query);
}

TEST_F(EntryInputMethod, ThePhoneBoxRefusesTheInputMethodTheOtherBoxesTakeJapanese) {
    AdrMent* screen = openEntry(QString());
    ASSERT_NE(screen, nullptr);
    struct Case {
        const char* box;
        QWidget* widget;
        bool enabled;
    } cases[] = {
        {"name", screen->nameBox(), true},
        {"phone", screen->phoneBox(), false},
        {"memo", screen->memoBox(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        EXPECT_EQ(asked(c.widget, Qt::ImEnabled).toBool(), c.enabled);
        // The platform asks the box that has the focus, also through its invokable query.
        c.widget->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), c.widget);
        EXPECT_EQ(QInputMethod::queryFocusObject(Qt::ImEnabled, {}).toBool(), c.enabled);

        const auto hints = Qt::InputMethodHints(asked(c.widget, Qt::ImHints).toInt());
        if (c.enabled) {
            EXPECT_FALSE(hints & (Qt::ImhPreferLatin | Qt::ImhLatinOnly)) << hints;
            EXPECT_EQ(asked(c.widget, Qt::ImPreferredLanguage).toLocale().language(),
                      QLocale::Japanese);
        } else {
            // Digits first, and letters still: the box holds any contact line.
            EXPECT_TRUE(hints.testFlags(Qt::ImhPreferNumbers | Qt::ImhPreferLatin |
                                        Qt::ImhNoPredictiveText))
                << hints;
            EXPECT_FALSE(hints & (Qt::ImhDigitsOnly | Qt::ImhDialableCharactersOnly)) << hints;
        }
    }
}

}  // namespace
}  // namespace adr::test
