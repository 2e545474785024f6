/*
 * Checks how the open program's list follows a background sync, with the sync played by fakes.
 * Some tests change the data directly and call REBUILD_LIST_AFTER_SYNC(); the others start a
 * scheduler on a FakeRunner and wait for its finish signal. In both, settle() then lets the old
 * list be deleted, and the new one is compared by row count and current name. The fixture's forty
 * numbered names bring the list to 46 rows, the base for the counts in the tests.
 */
#include <QElapsedTimer>
#include <QSignalSpy>

#include "../screens/entry/entry_fixture.h"
#include "app/background_sync.h"
#include "screens/list/list_grid.h"
#include "sync_fakes.h"

// The open program and its background sync: a list a sync changed is rebuilt
// standing on the same row, and a store on screen starts a sync.
namespace adr::test {
namespace {

class BackgroundSync : public EntryTest {
  protected:
    void SetUp() override {
        EntryTest::SetUp();
        // Two digits keep the names in number order and make ﾒｲﾎﾞ1 match exactly ten of them, 10
        // to 19; unpadded, a plain ﾒｲﾎﾞ1 would be an eleventh.
        for (int i = 0; i < 40; ++i)
            addPerson(QStringLiteral("ﾒｲﾎﾞ%1").arg(i, 2, 10, QLatin1Char('0')), QString(),
                      QString());
        // The list on screen shows them.
        UNLOAD_ADR_LIST();
        SHOW_ADR_LIST();
        settle();
    }
    // The sync stops before the base fixture takes down what its results would reach. Tests that
    // started no sync pass through here too.
    void TearDown() override {
        STOP_BACKGROUND_SYNC();
        EntryTest::TearDown();
    }
    static QTableView* grid() { return ADR_LIST_FORM() ? ADR_LIST_FORM()->grid() : nullptr; }
    // Needs an open list. With no current row the index is invalid and the result is an empty
    // string.
    static QString currentName() {
        return trimSpaces(
            grid()->model()->index(grid()->currentIndex().row(), 0).data().toString());
    }
    static void settle() {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 100) QApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() does not carry out a deleteLater() posted at this level, so the
        // deletions are sent by hand. The checks that an old list is gone depend on it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Moves the current row the way the user does, by the name search.
    void standOn(const QString& name) {
        type(ADR_LIST_FORM()->nameSearchBox(), name);
        settle();
        // A failure here leaves only this helper; the test itself goes on.
        ASSERT_EQ(currentName(), name);
    }
    // The program's background sync on `runner`, its password already kept.
    static void startSync(std::shared_ptr<FakeRunner> runner) {
        BackgroundSyncParts parts;
        parts.runner = std::move(runner);
        auto secrets = std::make_unique<FakeSecrets>();
        // The key is made from the target FakeRunner reports by default. Without a match the
        // prompt would be asked, and its empty script cancels.
        secrets->kept.insert(secretKey(kTarget.url, kTarget.user), QStringLiteral("合言葉"));
        parts.secrets = std::move(secrets);
        parts.prompt = std::make_unique<FakePrompt>();
        // No test keeps hold of this ticker, so no run comes from a tick.
        parts.ticker = std::make_unique<FakeTicker>();
        START_BACKGROUND_SYNC(std::move(parts));
    }
    static void deletePerson(const QString& name) {
        // Deletes through a connection of its own, past the screens, so the open list still shows
        // the entry until it is rebuilt.
        Connection db = Connection::open(DB_CONNECT);
        db.execute(QStringLiteral("DELETE FROM 個人2 WHERE 名前 = ?"), {name});
    }
};

TEST_F(BackgroundSync, AListChangedBySyncIsRebuiltOnTheSameRow) {
    // The cases build on each other: 46 rows and two added make 48, then one deleted leaves 47.
    // The second needs ﾒｲﾎﾞ17 still present after the first.
    const struct {
        const char* what;
        std::function<void()> change;
        const char* current;
        int rows;
    } cases[] = {
        {"entries added before and after it",
         [] {
             addPerson(QStringLiteral("ﾒｲﾎﾞ05ｱ"), QString(), QString());
             addPerson(QStringLiteral("ﾒｲﾎﾞ30ｱ"), QString(), QString());
         },
         "ﾒｲﾎﾞ17", 48},
        {"its own entry deleted: the one after it", [] { deletePerson(QStringLiteral("ﾒｲﾎﾞ17")); },
         "ﾒｲﾎﾞ18", 47},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        standOn(QStringLiteral("ﾒｲﾎﾞ17"));
        // A QPointer turns null when the list is destroyed. A plain pointer could equal a new list
        // created at the same address.
        QPointer<AdrList> before = ADR_LIST_FORM();
        c.change();
        REBUILD_LIST_AFTER_SYNC();
        settle();
        EXPECT_TRUE(before.isNull()) << "a new list";
        ASSERT_NE(grid(), nullptr);
        EXPECT_EQ(grid()->model()->rowCount(), c.rows);
        EXPECT_EQ(currentName(), QString::fromUtf8(c.current));
    }
}

TEST_F(BackgroundSync, TheExtractionInForceIsKept) {
    type(ADR_LIST_FORM()->extractionBox(), QStringLiteral("ﾒｲﾎﾞ1"));
    ADR_LIST_FORM()->extraction();
    settle();
    ASSERT_EQ(grid()->model()->rowCount(), 10);
    standOn(QStringLiteral("ﾒｲﾎﾞ15"));
    addPerson(QStringLiteral("ﾒｲﾎﾞ1ｱ"), QString(), QString());
    // Does not match the extraction, so the count goes from 10 to 11 and not to 12.
    addPerson(QStringLiteral("ﾍﾞﾂ"), QString(), QString());
    REBUILD_LIST_AFTER_SYNC();
    settle();
    EXPECT_EQ(ADR_LIST_FORM()->extractionBox()->text(), QStringLiteral("ﾒｲﾎﾞ1"));
    EXPECT_EQ(grid()->model()->rowCount(), 11);
    EXPECT_EQ(currentName(), QStringLiteral("ﾒｲﾎﾞ15"));
}

// A rebuild while the user types: the box keeps the focus, the text and the
// cursor, and what is typed but not yet extracted is not run.
TEST_F(BackgroundSync, TheUserTypingInTheExtractionBoxGoesOnWhereTheyWere) {
    type(ADR_LIST_FORM()->extractionBox(), QStringLiteral("ﾒｲﾎﾞ1"));
    ADR_LIST_FORM()->extraction();
    settle();
    ASSERT_EQ(grid()->model()->rowCount(), 10);
    // Only an active window has a focus widget, so the focus checks below need this.
    ADR_MAIN_FORM()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(ADR_MAIN_FORM()));
    type(ADR_LIST_FORM()->extractionBox(), QStringLiteral("ﾒｲﾎﾞ2"));
    // Inside the five characters, so a cursor merely put at the start or the end would not pass.
    ADR_LIST_FORM()->extractionBox()->setCursorPosition(3);
    ASSERT_EQ(QApplication::focusWidget(), ADR_LIST_FORM()->extractionBox());
    addPerson(QStringLiteral("ﾒｲﾎﾞ1ｱ"), QString(), QString());
    QPointer<AdrList> before = ADR_LIST_FORM();
    REBUILD_LIST_AFTER_SYNC();
    settle();
    ASSERT_TRUE(before.isNull());
    TextBox* box = ADR_LIST_FORM()->extractionBox();
    EXPECT_EQ(QApplication::focusWidget(), box);
    EXPECT_EQ(box->text(), QStringLiteral("ﾒｲﾎﾞ2"));
    EXPECT_EQ(box->cursorPosition(), 3);
    EXPECT_FALSE(box->hasSelectedText());
    // Running the typed ﾒｲﾎﾞ2 would give ten rows, 20 to 29; eleven are 10 to 19 and ﾒｲﾎﾞ1ｱ.
    EXPECT_EQ(grid()->model()->rowCount(), 11) << "the extraction in force, with the new entry";
}

// The entry screen is not covered by a list: the list waits until it is on view.
TEST_F(BackgroundSync, AListBehindAnotherScreenIsRebuiltWhenItComesBack) {
    standOn(QStringLiteral("ﾒｲﾎﾞ20"));
    QPointer<AdrList> before = ADR_LIST_FORM();
    AdrMent* entry = openEntry(QStringLiteral("ﾒｲﾎﾞ20"));
    ASSERT_NE(entry, nullptr);
    addPerson(QStringLiteral("ﾒｲﾎﾞ00ｱ"), QString(), QString());
    // Called while the entry screen is in front, this must only be remembered; the rebuild happens
    // once the list comes back.
    REBUILD_LIST_AFTER_SYNC();
    settle();
    EXPECT_EQ(ADR_LIST_FORM(), before.data()) << "not rebuilt under the entry screen";
    EXPECT_EQ(openEntryScreen(), entry);
    EXPECT_EQ(ADR_MAIN_FORM()->mdiArea()->activeSubWindow()->widget(), entry);

    pressBack(entry);
    settle();
    EXPECT_TRUE(before.isNull());
    ASSERT_NE(grid(), nullptr);
    // The 46 rows and ﾒｲﾎﾞ00ｱ, which was added while the list was covered.
    EXPECT_EQ(grid()->model()->rowCount(), 47);
    EXPECT_EQ(currentName(), QStringLiteral("ﾒｲﾎﾞ20"));
    EXPECT_EQ(openEntryScreen(), nullptr);
}

TEST_F(BackgroundSync, AStoreOnScreenSyncsAndTheSyncsChangeRebuildsTheList) {
    auto runner = std::make_shared<FakeRunner>();
    SyncSummary changed;
    // No such entry is in the data, as FakeRunner writes nothing. The filled summary alone makes
    // the scheduler report a change.
    changed.addedHere << QStringLiteral("ﾒｲﾎﾞ99");
    runner->then(synced());         // at start
    runner->then(synced(changed));  // after the store
    startSync(runner);
    ASSERT_NE(BACKGROUND_SYNC(), nullptr);
    // The scheduler exists only after startSync(), so the spy is attached here, before waitUntil()
    // lets events run.
    QSignalSpy finished(BACKGROUND_SYNC(), &SyncScheduler::syncFinished);
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; })) << "a sync at start";

    AdrMent* entry = openEntry(QString());
    ASSERT_NE(entry, nullptr);
    type(entry->nameBox(), QStringLiteral("ﾒｲﾎﾞ33ｱ"));
    // Closed before the store, so the second run is held and the list can be noted before that
    // run's change replaces it.
    runner->setGate(false);
    pressStore(entry);
    ASSERT_TRUE(runner->waitForHeldRun()) << "a sync after the store";
    QPointer<AdrList> afterStore = ADR_LIST_FORM();
    runner->setGate(true);
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 2; }));
    // Exactly two: neither the store nor the rebuild may set off a further sync.
    EXPECT_EQ(runner->runs().size(), 2u);
    settle();
    EXPECT_TRUE(afterStore.isNull()) << "rebuilt after the sync";
    ASSERT_NE(grid(), nullptr);
    EXPECT_EQ(currentName(), QStringLiteral("ﾒｲﾎﾞ33ｱ"));
}

// A sync that changed entries here and then failed (the network gone
// part-way): the list is rebuilt on the same row all the same, and the failure
// is shown once.
TEST_F(BackgroundSync, AFailurePartWayStillRebuildsTheList) {
    standOn(QStringLiteral("ﾒｲﾎﾞ17"));
    QPointer<AdrList> before = ADR_LIST_FORM();
    // Put into the data by hand, since the fake run only claims to have added it.
    addPerson(QStringLiteral("ﾒｲﾎﾞ05ｱ"), QString(), QString());
    auto runner = std::make_shared<FakeRunner>();
    SyncOutcome partWay = failed(QStringLiteral("サーバーから応答がありません"));
    partWay.summary.addedHere << QStringLiteral("ﾒｲﾎﾞ05ｱ");
    runner->then(partWay);
    // Leaves the failure as the one message counted below.
    messages.clear();
    startSync(runner);
    QSignalSpy finished(BACKGROUND_SYNC(), &SyncScheduler::syncFinished);
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    settle();
    EXPECT_TRUE(before.isNull()) << "rebuilt after the failed sync";
    ASSERT_NE(grid(), nullptr);
    EXPECT_EQ(grid()->model()->rowCount(), 47);
    EXPECT_EQ(currentName(), QStringLiteral("ﾒｲﾎﾞ17"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("サーバーから応答がありません")));
}

}  // namespace
}  // namespace adr::test
