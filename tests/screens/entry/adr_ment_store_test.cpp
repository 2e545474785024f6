/*
 * Stores entries through the screen and checks the resulting rows, the messages shown and where
 * the user ends up. A store first checks the texts, then looks for the name, asks before
 * overwriting, writes, and returns to a rebuilt list; a refusal, a Cancel or a database error
 * leaves the screen open and the table as it was. Tests play another program by opening a second
 * connection to the same file, either while the question is shown or just before the write begins.
 * Messages go to the fixture's recorder, which answers OK unless a test queues another answer.
 */
#include <sqlite3.h>

#include <cstring>

#include "base/globals.h"
#include "entry_fixture.h"
#include "store/connection.h"

namespace adr::test {
namespace {

using EntryStore = EntryTest;

// Also serves to tell this question from other messages, so the tests share one text.
const QString kOverwrite = QStringLiteral("上書してよろしいですか?");

TEST_F(EntryStore, ANewNameIsInsertedAndTheListIsRebuiltAtIt) {
    AdrMent* s = openEntry(QString());
    ASSERT_NE(s, nullptr);
    // Taken before the store: the rebuilt list is a new object, and a QPointer becomes null when
    // the old one is destroyed.
    QPointer<AdrList> list = ADR_LIST_FORM();
    type(s->nameBox(), QStringLiteral("ﾔﾏﾀﾞ ﾀﾛｳ"));
    type(s->phoneBox(), QStringLiteral("090-1111-2222"));
    type(s->memoBox(), QStringLiteral("大阪市\n北区"));
    pressStore(s);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(storedRow(QStringLiteral("ﾔﾏﾀﾞ ﾀﾛｳ")),
              (Row{QStringLiteral("ﾔﾏﾀﾞ ﾀﾛｳ"), QStringLiteral("090-1111-2222"),
                   QStringLiteral("大阪市\r\n北区")}));
    // The fixture starts with six entries, so seven means one insert.
    EXPECT_EQ(allRows().size(), 7u);
    expectBackAtRebuiltList(list, QStringLiteral("ﾔﾏﾀﾞ ﾀﾛｳ"));
}

TEST_F(EntryStore, AnExistingNameIsOverwrittenAfterOk) {
    addPerson(QStringLiteral("ﾀﾅｶ"), QStringLiteral("03"), QStringLiteral("東京"));
    AdrMent* s = openEntry(QStringLiteral("ﾀﾅｶ"));
    ASSERT_NE(s, nullptr);
    QPointer<AdrList> list = ADR_LIST_FORM();
    type(s->phoneBox(), QStringLiteral("06"));
    pressStore(s);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, kOverwrite);
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("個人情報"));
    EXPECT_EQ(messages.shown[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(storedRow(QStringLiteral("ﾀﾅｶ")),
              (Row{QStringLiteral("ﾀﾅｶ"), QStringLiteral("06"), QStringLiteral("東京")}));
    // addPerson made the seventh row; an eighth would mean that the store had inserted instead of
    // updating.
    EXPECT_EQ(allRows().size(), 7u);
    expectBackAtRebuiltList(list, QStringLiteral("ﾀﾅｶ"));
}

// While the question is open another program can still write to the file.
TEST_F(EntryStore, TheOverwriteQuestionHoldsNoLockOnTheFile) {
    addPerson(QStringLiteral("ﾀﾅｶ"), QStringLiteral("03"), QStringLiteral("東京"));
    AdrMent* s = openEntry(QStringLiteral("ﾀﾅｶ"));
    ASSERT_NE(s, nullptr);
    type(s->phoneBox(), QStringLiteral("06"));
    int writesDuringQuestion = 0;
    // Runs while the question is open, inside pressStore and on the same thread.
    messages.whileShown = [&](const ShownMessage& m) {
        if (m.text != kOverwrite) return;
        Connection other = Connection::open(DB_CONNECT);
        // With no waiting time, a lock held by the program fails the write at once. Waiting would
        // be pointless, since the program cannot release a lock until this callback returns.
        sqlite3_busy_timeout(other.handle(), 0);
        // Takes the write lock at the start of the transaction, so a conflict shows here and not
        // at the insert.
        other.execute(QStringLiteral("BEGIN IMMEDIATE"));
        other.execute(QStringLiteral("INSERT INTO 個人2 (名前,電話,内容) VALUES ('ｻﾄｳ','','')"));
        other.commit();
        ++writesDuringQuestion;
    };
    pressStore(s);
    // The callback refers to a local variable of this test, so it must not stay behind in the
    // recorder.
    messages.whileShown = nullptr;
    EXPECT_EQ(writesDuringQuestion, 1);
    EXPECT_EQ(storedRow(QStringLiteral("ﾀﾅｶ")),
              (Row{QStringLiteral("ﾀﾅｶ"), QStringLiteral("06"), QStringLiteral("東京")}));
    // The other program's row must still be there after this program's own write.
    EXPECT_TRUE(storedRow(QStringLiteral("ｻﾄｳ")).has_value());
}

// Plays another program that stores a row the moment this program's next write
// transaction is about to begin: after the existence check, before the write.
class StoreBeforeNextWrite {
  public:
    // SQLite calls an automatic extension for connections opened after it is registered. A
    // connection opened before this constructor runs is not watched, so the object must exist
    // before the store opens its own.
    explicit StoreBeforeNextWrite(Row row) : row_(std::move(row)) {
        current = this;
        // SQLite declares the parameter as a function without arguments but calls it with the
        // three that onOpen takes, hence the cast.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&onOpen));
    }
    // Stops the watching of new connections. One that is still open keeps its trace callback, and
    // the null in current turns that callback into a no-op.
    ~StoreBeforeNextWrite() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&onOpen));
        current = nullptr;
    }
    bool stored() const { return stored_; }

  private:
    // Hooks a statement trace into the new connection. An error code returned from here would make
    // the opening itself fail.
    static int onOpen(sqlite3* db, const char**, const sqlite3_api_routines*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &onStatement, nullptr);
        return SQLITE_OK;
    }
    // SQLite calls this as a statement starts to run, so at a BEGIN the transaction does not exist
    // yet and the file is still free for another writer. For this kind of trace the third argument
    // is the prepared statement.
    static int onStatement(unsigned, void*, void* statement, void*) {
        if (!current || current->stored_) return 0;
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        // Comparing five characters also accepts longer forms such as BEGIN IMMEDIATE. The
        // comparison is case-sensitive.
        if (!sql || std::strncmp(sql, "BEGIN", 5) != 0) return 0;
        // Set before the second connection opens, because that one is traced too: a BEGIN on it
        // would enter this function again and store without end.
        current->stored_ = true;
        Connection other = Connection::open(DB_CONNECT);
        // Runs outside a transaction, so the row is committed before the traced BEGIN goes on.
        other.execute(QStringLiteral("INSERT INTO 個人2 (名前,電話,内容) VALUES (?,?,?)"),
                      {current->row_.name, current->row_.phone, current->row_.memo});
        return 0;
    }
    // The extension callback receives no pointer to an object, so the active one is kept here. Two
    // of these objects must not exist at the same time.
    static inline StoreBeforeNextWrite* current = nullptr;
    Row row_;
    bool stored_ = false;
};

// The name was free when the store looked, and another program stored it before the
// write began: the overwrite question comes after all, and Cancel leaves that entry alone.
TEST_F(EntryStore, ANameStoredMeanwhileByAnotherProgramIsAskedAboutAfterAll) {
    const Row theirs{QStringLiteral("ｽｽﾞｷ"), QStringLiteral("011"), QStringLiteral("札幌")};
    // Cancel runs first and leaves their row in the table; the delete at the top of the loop makes
    // the name free again for OK.
    for (const MsgAnswer answer : {MsgAnswer::Cancel, MsgAnswer::Ok}) {
        SCOPED_TRACE(answer == MsgAnswer::Ok ? "OK" : "Cancel");
        sql(QStringLiteral("DELETE FROM 個人2 WHERE 名前 = 'ｽｽﾞｷ'"));
        QPointer<AdrMent> s = openEntry(QString());
        ASSERT_NE(s, nullptr);
        QPointer<AdrList> list = ADR_LIST_FORM();
        type(s->nameBox(), theirs.name);
        type(s->phoneBox(), QStringLiteral("045"));
        messages.clear();
        messages.answer(answer);
        {
            // Lives for the store alone, so the connections that the checks below open are not
            // watched.
            StoreBeforeNextWrite other(theirs);
            pressStore(s);
            // Without this check the test could pass with no row ever slipped in.
            EXPECT_TRUE(other.stored());
        }
        // One question and no more: the first look found the name free and asked nothing.
        EXPECT_EQ(messages.texts(), QStringList{kOverwrite});
        if (answer == MsgAnswer::Cancel) {
            EXPECT_EQ(storedRow(theirs.name), theirs);
            expectStillOpen(s, list);
            pressBack(s);
        } else {
            // The overwrite replaces the whole row: their memo is gone because this screen's memo
            // box was empty.
            EXPECT_EQ(storedRow(theirs.name), (Row{theirs.name, QStringLiteral("045"), QString()}));
            expectBackAtRebuiltList(list, theirs.name);
        }
    }
}

TEST_F(EntryStore, CancelOnTheOverwriteQuestionWritesNothingAndKeepsTheTexts) {
    addPerson(QStringLiteral("ﾀﾅｶ"), QStringLiteral("03"), QStringLiteral("東京"));
    const auto before = allRows();
    QPointer<AdrMent> s = openEntry(QStringLiteral("ﾀﾅｶ"));
    ASSERT_NE(s, nullptr);
    QPointer<AdrList> list = ADR_LIST_FORM();
    type(s->phoneBox(), QStringLiteral("06"));
    type(s->memoBox(), QStringLiteral("大阪"));
    // A queued answer serves one question. The second store below is asked again and gets OK.
    messages.answer(MsgAnswer::Cancel);
    pressStore(s);
    EXPECT_EQ(messages.texts(), QStringList{kOverwrite});
    EXPECT_EQ(allRows(), before);
    expectStillOpen(s, list);
    EXPECT_EQ(s->nameBox()->text(), QStringLiteral("ﾀﾅｶ"));
    EXPECT_EQ(s->phoneBox()->text(), QStringLiteral("06"));
    EXPECT_EQ(s->memoBox()->toPlainText(), QStringLiteral("大阪"));
    // The screen still works: a second try stores.
    pressStore(s);
    EXPECT_EQ(storedRow(QStringLiteral("ﾀﾅｶ")),
              (Row{QStringLiteral("ﾀﾅｶ"), QStringLiteral("06"), QStringLiteral("大阪")}));
}

// The store looks for the name in the box and not for the one the screen was opened with. A
// changed name that is free is therefore inserted without a question, with the phone and memo
// loaded from the opened entry.
TEST_F(EntryStore, ARenamedEntryBecomesASecondEntryAndTheOpenedOneStays) {
    addPerson(QStringLiteral("ﾀﾅｶ"), QStringLiteral("03"), QStringLiteral("東京\r\n港区"));
    AdrMent* s = openEntry(QStringLiteral("ﾀﾅｶ"));
    ASSERT_NE(s, nullptr);
    QPointer<AdrList> list = ADR_LIST_FORM();
    type(s->nameBox(), QStringLiteral("ﾀﾅｶ ｼﾞﾛｳ"));
    pressStore(s);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(storedRow(QStringLiteral("ﾀﾅｶ")),
              (Row{QStringLiteral("ﾀﾅｶ"), QStringLiteral("03"), QStringLiteral("東京\r\n港区")}));
    EXPECT_EQ(
        storedRow(QStringLiteral("ﾀﾅｶ ｼﾞﾛｳ")),
        (Row{QStringLiteral("ﾀﾅｶ ｼﾞﾛｳ"), QStringLiteral("03"), QStringLiteral("東京\r\n港区")}));
    expectBackAtRebuiltList(list, QStringLiteral("ﾀﾅｶ ｼﾞﾛｳ"));
}

TEST_F(EntryStore, RenamingToAnotherExistingEntryOverwritesThatOneAfterOk) {
    addPerson(QStringLiteral("ｱｵｷ"), QStringLiteral("011"), QStringLiteral("札幌"));
    addPerson(QStringLiteral("ｲﾄｳ"), QStringLiteral("022"), QStringLiteral("仙台"));
    AdrMent* s = openEntry(QStringLiteral("ｱｵｷ"));
    ASSERT_NE(s, nullptr);
    // Changing the name alone is enough: ｲﾄｳ receives the phone and memo loaded from ｱｵｷ, while
    // ｱｵｷ keeps its own row.
    type(s->nameBox(), QStringLiteral("ｲﾄｳ"));
    pressStore(s);
    EXPECT_EQ(messages.texts(), QStringList{kOverwrite});
    EXPECT_EQ(storedRow(QStringLiteral("ｱｵｷ")),
              (Row{QStringLiteral("ｱｵｷ"), QStringLiteral("011"), QStringLiteral("札幌")}));
    EXPECT_EQ(storedRow(QStringLiteral("ｲﾄｳ")),
              (Row{QStringLiteral("ｲﾄｳ"), QStringLiteral("011"), QStringLiteral("札幌")}));
}

// The program never stores a Null: empty boxes are stored as empty texts.
TEST_F(EntryStore, EmptyPhoneAndMemoAreStoredAsEmptyTexts) {
    AdrMent* s = openEntry(QStringLiteral("ﾔﾏﾀﾞ"));
    ASSERT_NE(s, nullptr);
    type(s->phoneBox(), QStringLiteral("   "));
    pressStore(s);
    // typeof gives 'null' for a Null, which a comparison of texts could miss. The length of 0
    // shows that the three spaces typed as the phone were trimmed away.
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT typeof(電話) || ',' || typeof(内容) || ',' || length(電話 || 内容) "
                  "FROM 個人2 WHERE 名前 = 'ﾔﾏﾀﾞ'")),
              QStringList{QStringLiteral("text,text,0")});
}

TEST_F(EntryStore, SpacesAroundTheTextsGoButLineBreaksOfTheMemoStay) {
    AdrMent* s = openEntry(QString());
    ASSERT_NE(s, nullptr);
    type(s->nameBox(), QStringLiteral("  ﾀﾅｶ ｲﾁﾛｳ  "));
    type(s->phoneBox(), QStringLiteral("  03 1234  "));
    // Two spaces go at either end, and trimming stops at the line breaks. The space before 東京 and
    // the tab after it therefore stay, and both LF become CR LF.
    type(s->memoBox(), QStringLiteral("  \n 東京\t\n  "));
    pressStore(s);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(allRows().size(), 7u);
    EXPECT_EQ(storedRow(QStringLiteral("ﾀﾅｶ ｲﾁﾛｳ")),
              (Row{QStringLiteral("ﾀﾅｶ ｲﾁﾛｳ"), QStringLiteral("03 1234"),
                   QStringLiteral("\r\n 東京\t\r\n")}));
    // The list looks for its new position by this name, so it has to be the trimmed one that was
    // stored.
    EXPECT_EQ(JUMP_NAME, QStringLiteral("ﾀﾅｶ ｲﾁﾛｳ"));
}

TEST_F(EntryStore, AnEmptyNameIsRefused) {
    // Blanks are trimmed before the test for emptiness, so both names meet the same refusal.
    for (const char* name : {"", "   "}) {
        SCOPED_TRACE(testing::Message() << '"' << name << '"');
        messages.clear();
        const auto before = allRows();
        QPointer<AdrMent> s = openEntry(QString());
        ASSERT_NE(s, nullptr);
        QPointer<AdrList> list = ADR_LIST_FORM();
        type(s->nameBox(), QString::fromLatin1(name));
        type(s->phoneBox(), QStringLiteral("03"));
        type(s->memoBox(), QStringLiteral("memo"));
        pressStore(s);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, QStringLiteral("名前を入力してください"));
        EXPECT_EQ(messages.shown[0].buttons, MsgButtons::Ok);
        EXPECT_EQ(focused(), QStringLiteral("Text1"));
        EXPECT_EQ(allRows(), before);
        expectStillOpen(s, list);
        pressBack(s);
    }
}

// One set of box texts with the message and the focused box expected for it. The fields stand in
// the order in which the boxes are visited. Within one box the apostrophe goes before the bar
// wherever they stand: "a|b'c" is refused for its apostrophe.
struct BadText {
    const char* memo;
    const char* phone;
    const char* name;
    const char* message;
    const char* focus;
};
// The boxes are visited memo, phone, name: the first bad one is reported.
constexpr BadText kBadTexts[] = {
    {"", "", "O'Brien", "ANKの(')は使用できません", "Text1"},
    {"", "03|04", "ﾀﾅｶ", "ANKの(|)は使用できません", "Text2"},
    {"it's", "", "ﾀﾅｶ", "ANKの(')は使用できません", "Text3"},
    {"a|b", "", "O'Brien", "ANKの(|)は使用できません", "Text3"},
    {"", "p'q", "n|m", "ANKの(')は使用できません", "Text2"},
    {"", "", "a|b'c", "ANKの(')は使用できません", "Text1"},
    {"it's", "", "", "ANKの(')は使用できません", "Text3"},  // before the empty name
};

TEST_F(EntryStore, AnApostropheOrBarIsReportedOnTheFirstBoxHoldingOne) {
    for (const BadText& c : kBadTexts) {
        SCOPED_TRACE(testing::Message() << c.memo << " / " << c.phone << " / " << c.name);
        messages.clear();
        const auto before = allRows();
        QPointer<AdrMent> s = openEntry(QString());
        ASSERT_NE(s, nullptr);
        QPointer<AdrList> list = ADR_LIST_FORM();
        type(s->nameBox(), QString::fromUtf8(c.name));
        type(s->phoneBox(), QString::fromUtf8(c.phone));
        type(s->memoBox(), QString::fromUtf8(c.memo));
        // The recorder holds one message afterwards, so the checks stop at the first bad box and
        // do not go on to the others.
        pressStore(s);
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(focused(), QString::fromLatin1(c.focus));
        EXPECT_EQ(allRows(), before);
        expectStillOpen(s, list);
        pressBack(s);
    }
}

// The refusal concerns the ASCII apostrophe and bar alone. Their look-alikes must also be stored
// unchanged, not folded to the ASCII forms.
TEST_F(EntryStore, FullWidthAndTypographicQuotesAreAccepted) {
    AdrMent* s = openEntry(QString());
    ASSERT_NE(s, nullptr);
    type(s->nameBox(), QStringLiteral("O’Brien"));
    type(s->phoneBox(), QStringLiteral("０３｜０４"));
    type(s->memoBox(), QStringLiteral("it＇s"));
    pressStore(s);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(
        storedRow(QStringLiteral("O’Brien")),
        (Row{QStringLiteral("O’Brien"), QStringLiteral("０３｜０４"), QStringLiteral("it＇s")}));
}

TEST_F(EntryStore, NameAndPhoneLongerThan255CharactersAreRefused) {
    const QString a255 = QString(255, QChar(u'ア'));
    // A limit that counted UTF-16 units would see 510 here and refuse the text.
    const QString kanji255 = QString::fromUtf8("𠮷").repeated(255);  // two UTF-16 units each
    // With both texts too long the phone is reported, as it is visited before the name. The last
    // case types 2 + 255 + 2 = 259 characters and passes, because the length is taken after
    // trimming.
    const struct {
        const char* what;
        QString name, phone;
        const char* message;  // nullptr: stored
        const char* focus;
    } cases[] = {
        {"name 256", a255 + u'ア', QStringLiteral("03"), "名前は255文字以内で入力してください",
         "Text1"},
        {"phone 256", QStringLiteral("ﾀﾅｶ"), QString(256, u'9'),
         "電話は255文字以内で入力してください", "Text2"},
        {"both, phone first", a255 + u'ア', QString(256, u'9'),
         "電話は255文字以内で入力してください", "Text2"},
        {"both 255", a255, QString(255, u'9'), nullptr, nullptr},
        {"255 characters beyond the basic plane", kanji255, kanji255, nullptr, nullptr},
        {"255 once trimmed", QStringLiteral("  ") + QString(255, u'b') + QStringLiteral("  "),
         QStringLiteral("1"), nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        const auto before = allRows();
        QPointer<AdrMent> s = openEntry(QString());
        ASSERT_NE(s, nullptr);
        QPointer<AdrList> list = ADR_LIST_FORM();
        type(s->nameBox(), c.name);
        type(s->phoneBox(), c.phone);
        pressStore(s);
        if (c.message) {
            EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.message)});
            EXPECT_EQ(focused(), QString::fromLatin1(c.focus));
            EXPECT_EQ(allRows(), before);
            expectStillOpen(s, list);
            pressBack(s);
        } else {
            EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('\n').toStdString();
            // The stored name is the trimmed one, so the row has to be looked up by that; the
            // phones in these cases have no outer spaces.
            const QString name = trimSpaces(c.name);
            EXPECT_EQ(storedRow(name), (Row{name, c.phone, QString()}));
            EXPECT_EQ(openEntryScreen(), nullptr);
            // Cleared by hand so that a jump left over from this store cannot reach the next pass.
            JUMP_PENDING = 0;
        }
    }
}

// The name order does not tell "ｱ" from "ア", and neither does the unique index:
// the existence test finds "ア", and the overwrite writes the typed name into it.
TEST_F(EntryStore, ANameEqualInTheNameOrderOverwritesThatEntryWithTheTypedName) {
    for (const MsgAnswer answer : {MsgAnswer::Cancel, MsgAnswer::Ok}) {
        SCOPED_TRACE(answer == MsgAnswer::Ok ? "OK" : "Cancel");
        // Empties the table so that the comparisons below can name its whole content: one row,
        // before and after.
        sql(QStringLiteral("DELETE FROM 個人2"));
        addPerson(QStringLiteral("ア"), QStringLiteral("p"), QStringLiteral("m"));
        messages.clear();
        AdrMent* s = openEntry(QString());
        ASSERT_NE(s, nullptr);
        type(s->nameBox(), QStringLiteral("ｱ"));
        type(s->phoneBox(), QStringLiteral("q"));
        type(s->memoBox(), QStringLiteral("n"));
        messages.answer(answer);
        pressStore(s);
        EXPECT_EQ(messages.texts(), QStringList{kOverwrite});
        if (answer == MsgAnswer::Ok) {
            // The single row carries the typed "ｱ", so the update writes the name as well as the
            // phone and memo. An insert would have broken the unique index.
            EXPECT_EQ(allRows(), (std::vector<Row>{{QStringLiteral("ｱ"), QStringLiteral("q"),
                                                    QStringLiteral("n")}}));
            EXPECT_EQ(JUMP_NAME, QStringLiteral("ｱ"));
        } else {
            EXPECT_EQ(allRows(), (std::vector<Row>{{QStringLiteral("ア"), QStringLiteral("p"),
                                                    QStringLiteral("m")}}));
            pressBack(s);
        }
    }
}

// One way to make the write fail. An opened name that is in the table leads to an update after the
// question; one that is not leads to an insert.
struct Failure {
    const char* what;
    const char* opened;  // the entry opened and stored
    // A statement run against the file once the screen is open.
    const char* breakIt;
    const char* reason;  // part of the reason shown
};

// GoogleTest finds this through the namespace of Failure and prints the name of the case. Without
// it a failed case would be shown as raw bytes.
void PrintTo(const Failure& f, std::ostream* os) { *os << f.what; }

class EntryStoreFailure : public EntryTest, public testing::WithParamInterface<Failure> {
  protected:
    // Every row of every person table in the file, whatever it is called now.
    QStringList personTables() {
        // Finds the tables by the start of their name, so it still works when 個人2 has been
        // renamed, and gives an empty list when it was dropped. Rows carry their table's name, so
        // a row that moved to another table would show as a change.
        QStringList out;
        for (const QString& table : column(QStringLiteral(
                 "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE '個人%'"))) {
            Connection db = Connection::open(DB_CONNECT);
            // A table name cannot be bound as a parameter, so it is put into the statement's text
            // through ident.
            ResultSet r = db.query(
                QStringLiteral("SELECT 名前,電話,内容 FROM %1 ORDER BY 名前").arg(ident(table)));
            while (r.next()) out << table + u'|' + r.text(0) + u'|' + r.text(1) + u'|' + r.text(2);
        }
        return out;
    }
};

TEST_P(EntryStoreFailure, IsReportedWithNothingWrittenAndTheScreenStaysWithItsTexts) {
    const Failure& c = GetParam();
    // Opened while the table is still intact: with an unreadable table the store button would be
    // disabled and the store could not be tried.
    QPointer<AdrMent> s = openEntry(QString::fromUtf8(c.opened));
    ASSERT_NE(s, nullptr);
    QPointer<AdrList> list = ADR_LIST_FORM();
    type(s->phoneBox(), QStringLiteral("0120"));
    type(s->memoBox(), QStringLiteral("新しい内容"));
    // Broken only now, while the screen is open.
    sql(QString::fromUtf8(c.breakIt));
    // Taken after the breaking statement, so the damage itself does not count as a change made by
    // the store.
    const QStringList before = personTables();
    pressStore(s);
    // ﾍﾙﾌﾟ is already in the table, so its store shows the overwrite question and then the
    // failure. ﾆｭｰ is new and shows the failure alone.
    ASSERT_EQ(messages.shown.size(), QByteArray(c.opened) == "ﾍﾙﾌﾟ" ? 2u : 1u)
        << messages.texts().join('\n').toStdString();
    // The failure is the last message in both cases.
    const QString shown = messages.shown.back().text;
    EXPECT_TRUE(shown.startsWith(QStringLiteral("ADO_個人.MDBに登録できませんでした（")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8(c.reason))) << shown.toStdString();
    expectStillOpen(s, list);
    EXPECT_EQ(s->phoneBox()->text(), QStringLiteral("0120"));
    EXPECT_EQ(s->memoBox()->toPlainText(), QStringLiteral("新しい内容"));
    EXPECT_EQ(personTables(), before);
}

// RAISE(ABORT) undoes the refused statement and is reported by SQLite as a constraint error, hence
// the reason expected for both triggers. The last argument names the tests after what, so these
// texts must differ and may hold letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Store, EntryStoreFailure,
    testing::Values(Failure{"TableDropped", "ﾆｭｰ", "DROP TABLE 個人2", "表「個人2」がありません"},
                    Failure{"TableRenamed", "ﾆｭｰ", "ALTER TABLE 個人2 RENAME TO 個人3",
                            "表「個人2」がありません"},
                    Failure{"InsertRefused", "ﾆｭｰ",
                            "CREATE TRIGGER refuse BEFORE INSERT ON 個人2 BEGIN SELECT "
                            "RAISE(ABORT, 'refused'); END",
                            "データの制約に反します"},
                    // The overwrite question comes first, then the failing update.
                    Failure{"UpdateRefused", "ﾍﾙﾌﾟ",
                            "CREATE TRIGGER refuse BEFORE UPDATE ON 個人2 BEGIN SELECT "
                            "RAISE(ABORT, 'refused'); END",
                            "データの制約に反します"}),
    [](const testing::TestParamInfo<Failure>& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace adr::test
