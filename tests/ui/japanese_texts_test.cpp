/*
 * Checks that useJapaneseStandardTexts() puts the texts Qt itself supplies into Japanese, on
 * message box buttons and in the context menu of a line edit. Each test calls it first and stops
 * if it fails, so that a test can also run alone. The call has to precede the widgets, because Qt
 * looks these texts up while building them.
 */
#include "ui/japanese_texts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <memory>

namespace adr::test {
namespace {

// Separators are left out because they carry no text and would fail the search for Japanese
// characters.
QStringList actionTexts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* a : menu.actions())
        if (!a->isSeparator()) texts << a->text();
    return texts;
}

// The set-up installs Qt's translations (Debian qt6-translations-l10n); without
// them the program would show English buttons, so their absence is a failure.
TEST(JapaneseTexts, QtsOwnTranslationIsInstalledAndLoaded) {
    ASSERT_TRUE(useJapaneseStandardTexts())
        << "qtbase_ja.qm not found in "
        << QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString()
        << "; install qt6-translations-l10n";
    // A default-constructed QLocale takes the application's default locale, so this looks at the
    // language setting apart from the loaded translation.
    EXPECT_EQ(QLocale().language(), QLocale::Japanese);
}

TEST(JapaneseTexts, MessageBoxButtonsAreJapanese) {
    ASSERT_TRUE(useJapaneseStandardTexts());
    QMessageBox box(QMessageBox::Question, QStringLiteral("個人管理"),
                    QStringLiteral("上書してよろしいですか?"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("キャンセル"));
}

TEST(JapaneseTexts, TheTextBoxMenuIsJapanese) {
    ASSERT_TRUE(useJapaneseStandardTexts());
    QLineEdit box(QStringLiteral("田中"));
    // The caller owns the menu that Qt creates here. Being declared after the box, it is destroyed
    // before it.
    std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
    const QStringList texts = actionTexts(*menu);
    ASSERT_FALSE(texts.isEmpty());
    // Only the start is compared, since a mnemonic and a shortcut may follow the words.
    EXPECT_TRUE(texts.first().startsWith(QStringLiteral("元に戻す")))
        << texts.join(u',').toStdString();
    // One kana or one common ideograph is enough, so Latin letters in mnemonics and shortcuts do
    // no harm, while a purely English entry fails.
    for (const QString& t : texts)
        EXPECT_TRUE(t.contains(
            QRegularExpression(QStringLiteral("[\\x{3040}-\\x{30FF}\\x{4E00}-\\x{9FFF}]"))))
            << "not Japanese: " << t.toStdString();
}

}  // namespace
}  // namespace adr::test
