/*
 * Mix drives the test: play() makes one side's random writes and logs each as a Write, syncAll()
 * brings the sides together, and check() compares what they hold with that log. This works because
 * newText() gives each text a number of its own, so a text can be found again under whatever name
 * it ended up. The random choices come from one generator, drawn in a fixed order, so one more or
 * one fewer pick() changes every later choice of a given seed.
 */
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QSet>
#include <random>

#include "store/connection.h"
#include "store/person_store.h"
#include "store/sync/sync_tables.h"
#include "sync/sync_card.h"
#include "sync_fixture.h"

// Two data folders and a phone writing straight on the server, several rounds
// of a seeded random mix of adds, edits, deletes, renames and conflicting edits
// on all three, each followed by syncs of both folders. After every round all
// three hold the same entries, nothing twice, every text written in the round
// somewhere, the losing side of a conflict under the conflict name, and every
// line of the phone's cards the program does not show.
// SYNC_MIX_SEED=n replays one mix.
namespace adr::test {
namespace {

// The fixture's members are protected and Mix is no test class, so these public methods pass them
// on to it.
class SyncMix : public SyncTest {
  public:
    QString serverFolder() const { return server_->folderOf(book_); }
    QUrl cardAt(const QString& file) const { return cardUrl(file); }
    void phonePutCard(const QString& file, const QByteArray& card, const QByteArray& etag) {
        phonePut(file, card, etag);
    }
    Entries entriesOnServer() { return serverEntries(); }
    QMap<QString, QString> cardsOnServer() { return serverCards(); }
    QUrl book() const { return book_; }
};

// check() matches this as a prefix after the entry's name, so a second copy with " (2)" behind it
// counts too.
const QString kConflict = QStringLiteral(" (競合 2026-12-20)");

enum class Actor { A, B, Phone };
// play() draws a number from 0 to 3 and casts it to this type, so a new operation needs that bound
// raised, and a name in opName(), which calls everything unknown "rename".
enum class Op { Add, Edit, Delete, Rename };

const char* actorName(Actor a) { return a == Actor::A ? "A" : a == Actor::B ? "B" : "phone"; }
const char* opName(Op o) {
    return o == Op::Add ? "add" : o == Op::Edit ? "edit" : o == Op::Delete ? "delete" : "rename";
}

// For a rename the text is the one the entry had at the start of the round, as a rename writes
// none of its own.
struct Write {
    Actor actor;
    Op op;
    QString target;  // the entry it was done to (add, rename: the new name)
    Shown text;      // what it left (delete: nothing)
};

// A line that starts with a space or tab continues the one before it: "NOTE:ab", then " c", gives
// "NOTE:abc". Both CRLF and LF endings are taken, and blank lines are dropped.
QStringList unfoldLines(const QByteArray& card) {
    QStringList lines;
    for (QString l : QString::fromUtf8(card).split(u'\n')) {
        if (l.endsWith(u'\r')) l.chop(1);
        if (!lines.isEmpty() && (l.startsWith(u' ') || l.startsWith(u'\t')))
            lines.back() += l.mid(1);
        else if (!l.isEmpty())
            lines << l;
    }
    return lines;
}

// Cuts the value, the parameters and then the group: "item1.TEL;TYPE=CELL:03" gives "TEL". A
// grouped line thus looks like a plain one, and a caller that cares must look at the line itself.
QString propName(const QString& line) {
    QString name = line.section(u':', 0, 0).section(u';', 0, 0).toUpper();
    return name.section(u'.', -1);
}

// The backslash goes first, or the ones added for commas, semicolons and line breaks would be
// doubled. Only CRLF becomes \n, which is the line break newText() writes.
QString escaped(QString text) {
    return text.replace(u'\\', QLatin1String("\\\\"))
        .replace(u',', QLatin1String("\\,"))
        .replace(u';', QLatin1String("\\;"))
        .replace(QLatin1String("\r\n"), QLatin1String("\\n"));
}

class Mix {
  public:
    Mix(SyncMix& test, unsigned seed) : t_(test), rng_(seed) {}

    // Numbers are never used twice, so a name that is gone does not come back as another entry.
    QString newName() { return QStringLiteral("人 %1").arg(++names_); }
    // The running number makes phone and memo unique, which check() relies on. Every third memo
    // has a second line, so line breaks go through the mix too: text 3 has phone "03" and a memo
    // of two lines.
    Shown newText(int round, Actor who) {
        ++texts_;
        QString memo = QStringLiteral("メモ %1 r%2 %3").arg(texts_).arg(round).arg(actorName(who));
        if (texts_ % 3 == 0) memo += QStringLiteral("\r\n二行目");
        return {QStringLiteral("0%1").arg(texts_), memo};
    }
    // Gives 0 to n - 1; n must be at least 1, so callers rule out empty lists first. The
    // distribution is the standard library's own, so a seed may give another mix with another
    // library.
    int pick(qsizetype n) {
        return std::uniform_int_distribution<int>(0, static_cast<int>(n) - 1)(rng_);
    }

    // The phone: the server's cards by the name they give.
    QMap<QString, QString> phoneFiles() {
        // Reads the storage folder directly, without a request. A file that does not parse as a
        // card is left out, and of two cards with one name only the last one read would stay.
        QMap<QString, QString> files;
        QDir folder(t_.serverFolder());
        for (const QString& f : folder.entryList({QStringLiteral("*.vcf")}, QDir::Files)) {
            QFile file(folder.filePath(f));
            file.open(QIODevice::ReadOnly);
            if (const auto c = readServerCard(file.readAll())) files.insert(c->name, f);
        }
        return files;
    }
    void phoneAdd(const QString& name, const Shown& text) {
        // The UID is also the file name and part of the X-PHONE-ID and EMAIL lines, so check() can
        // work out from the UID alone which lines a card must still have.
        const QString uid = QStringLiteral("ph-%1").arg(++phoneCards_);
        phoneUids_ << uid;
        const QString more = QStringLiteral(
                                 "N:%1;;;;\r\nEMAIL;TYPE=WORK:%2@example.jp\r\nX-PHONE-ID:%2\r\n"
                                 "item1.TEL:03-0000-%3\r\nitem1.X-ABLabel:仕事\r\n"
                                 "ADR;TYPE=HOME:;;1-2-3 本町;横浜市;;231-0001;日本\r\n")
                                 .arg(name, uid)
                                 .arg(phoneCards_);
        // All five values go in with one arg() call, so a percent sign inside one of them is not
        // taken for a placeholder.
        t_.phonePutCard(uid + QStringLiteral(".vcf"),
                        QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nFN:%2\r\n"
                                       "TEL;TYPE=CELL:%3\r\nNOTE:%4\r\n%5END:VCARD\r\n")
                            .arg(uid, name, text.phone, escaped(text.memo), more)
                            .toUtf8(),
                        {});
    }
    // Edits the card as a phone does: the lines it knows changed, the rest kept.
    void phoneChange(const QString& name, const QString* fn, const Shown* text) {
        // A null `fn` leaves the name alone, a null `text` the phone and memo. The ETag of this
        // GET goes with the PUT, so the write is tied to the card that was read.
        const QString file = phoneFiles().value(name);
        ASSERT_FALSE(file.isEmpty()) << name.toStdString();
        const HttpAnswer got = http("GET", t_.cardAt(file));
        ASSERT_EQ(got.status, 200);
        QStringList out;
        bool tel = false, note = false;
        // Unfolded first, so that a new value replaces the whole old one and leaves no
        // continuation line behind.
        for (const QString& l : unfoldLines(got.body)) {
            const QString p = propName(l);
            // Everything before the colon is kept, parameters included: "TEL;TYPE=CELL:01" becomes
            // "TEL;TYPE=CELL:05".
            const QString head = l.left(l.indexOf(u':'));
            if (p == QLatin1String("FN") && fn)
                out << QStringLiteral("FN:") + escaped(*fn);
            else if (p == QLatin1String("N") && fn)
                out << QStringLiteral("N:%1;;;;").arg(escaped(*fn));
            else if (p == QLatin1String("TEL") && text && !tel && !l.startsWith(u"item1.")) {
                // Only the first TEL outside the item1 group takes the new number; the work number
                // and any further TEL pass through unchanged.
                tel = true;
                out << head + u':' + text->phone;
            } else if (p == QLatin1String("NOTE") && text && !note) {
                note = true;
                out << head + u':' + escaped(text->memo);
            } else if (p == QLatin1String("END")) {
                // A card without such a line gets one here, while it still lands inside the card.
                if (text && !tel) out << QStringLiteral("TEL:") + text->phone;
                if (text && !note) out << QStringLiteral("NOTE:") + escaped(text->memo);
                out << l;
            } else {
                out << l;
            }
        }
        t_.phonePutCard(file, (out.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8(),
                        got.etag);
    }
    void phoneDelete(const QString& name) {
        const QString file = phoneFiles().value(name);
        ASSERT_FALSE(file.isEmpty()) << name.toStdString();
        const QUrl url = t_.cardAt(file);
        const HttpAnswer d = http("DELETE", url, {}, {{"If-Match", http("GET", url).etag}});
        EXPECT_TRUE(d.status == 200 || d.status == 204) << d.status;
    }

    void folderRename(Folder& f, const QString& from, const QString& to) {
        // An even chance between plain SQL and the way of the entry screen.
        f.rename(from, to, pick(2) == 0);
    }

    // One actor's writes of a round.
    void play(Actor who, int round, const Entries& now, QSet<QString>& renamed,
              std::vector<Write>& writes, const QStringList& shared) {
        // Null stands for the phone, which writes to the server instead of a data file.
        Folder* f = who == Actor::A ? &a_ : who == Actor::B ? &b_ : nullptr;
        QStringList names;
        // Targets come from the start of the round, so an entry added during it is not touched
        // until the next.
        for (const auto& [name, text] : now) names << name;
        QSet<QString> touched;
        const int ops = 1 + pick(3);
        for (int i = 0; i < ops; ++i) {
            Op op = static_cast<Op>(pick(4));
            if (names.isEmpty()) op = Op::Add;
            // The entries all three may touch this round: conflicting edits.
            QString target;
            if (op != Op::Add) {
                target = !shared.isEmpty() && pick(2) == 0 ? shared[pick(shared.size())]
                                                           : names[pick(names.size())];
                // One side touches an entry once a round: after its own delete or rename the old
                // name would no longer be there. The skipped turn is not made up for.
                if (touched.contains(target)) continue;
                // One rename of an entry a round: two are two entries, rightly.
                if (op == Op::Rename && renamed.contains(target)) op = Op::Edit;
                touched.insert(target);
            }
            // Drawn for deletes and renames as well, which leave it unused, so the numbers found
            // in the entries have gaps.
            const Shown text = newText(round, who);
            const QString name = op == Op::Add || op == Op::Rename ? newName() : target;
            switch (op) {
                case Op::Add:
                    if (f)
                        f->put(name, text.phone, text.memo);
                    else
                        phoneAdd(name, text);
                    writes.push_back({who, op, name, text});
                    break;
                case Op::Edit:
                    if (f)
                        f->put(target, text.phone, text.memo);
                    else
                        phoneChange(target, nullptr, &text);
                    writes.push_back({who, op, target, text});
                    break;
                case Op::Delete:
                    if (f)
                        f->remove(target);
                    else
                        phoneDelete(target);
                    writes.push_back({who, op, target, {}});
                    break;
                case Op::Rename:
                    renamed.insert(target);
                    if (f)
                        folderRename(*f, target, name);
                    else
                        phoneChange(target, &name, nullptr);
                    writes.push_back({who, op, name, now.at(target)});
                    // Lets check() put this rename together with what the other sides did to the
                    // old name.
                    renamedFrom_[name] = target;
                    break;
            }
        }
    }

    void check(const std::vector<Write>& writes) {
        const Entries here = a_.entries();
        EXPECT_EQ(b_.entries(), here);
        EXPECT_EQ(t_.entriesOnServer(), here);
        // Nothing twice: every text was written once.
        QSet<QString> memos;
        for (const auto& [name, text] : here) {
            // The memo alone is enough to tell, as it carries the text's number.
            EXPECT_FALSE(memos.contains(text.memo)) << "twice: " << text.memo.toStdString();
            memos.insert(text.memo);
        }
        // Gives the name the text stands under, or an empty string when it is nowhere.
        const auto holds = [&](const Shown& text) {
            for (const auto& [name, t] : here)
                if (t == text) return name;
            return QString();
        };
        // Every text written this round is somewhere; a lone delete went everywhere.
        QHash<QString, std::vector<const Write*>> byTarget;
        for (const Write& w : writes) {
            if (w.op != Op::Delete) {
                EXPECT_FALSE(holds(w.text).isEmpty())
                    << actorName(w.actor) << " " << opName(w.op) << " " << w.target.toStdString()
                    << ": " << w.text.memo.toStdString() << " lost";
            }
            // Grouped by the name at the start of the round: if A renames 人 2 to 人 9 and the phone
            // edits 人 2, both writes are under 人 2. The pointers go into `writes`, which must not
            // change meanwhile.
            byTarget[w.op == Op::Rename ? renamedFrom_.value(w.target) : w.target].push_back(&w);
        }
        for (auto it = byTarget.cbegin(); it != byTarget.cend(); ++it) {
            const std::vector<const Write*>& ws = it.value();
            // A delete that met another write is not judged here; the other side's text has to
            // survive, as checked above.
            if (ws.size() == 1 && ws.front()->op == Op::Delete) {
                EXPECT_EQ(here.count(it.key()), 0u) << it.key().toStdString() << " not deleted";
            }
            // Edits on more than one side: one stays the entry, the others conflicts.
            bool onlyEdits = ws.size() > 1;
            // Several edits in one group come from different sides. With three edits of 人 2, one
            // text must stand under 人 2 and two under names that begin with 人 2 and the conflict
            // suffix.
            for (const Write* w : ws) onlyEdits = onlyEdits && w->op == Op::Edit;
            if (!onlyEdits) continue;
            int asEntry = 0;
            for (const Write* w : ws) {
                const QString at = holds(w->text);
                if (at == it.key())
                    ++asEntry;
                else
                    EXPECT_TRUE(at.startsWith(it.key() + kConflict))
                        << w->text.memo.toStdString() << " kept as " << at.toStdString();
            }
            EXPECT_EQ(asEntry, 1) << it.key().toStdString();
        }
        // The lines of the phone's cards that the program does not show.
        for (const QString& text : t_.cardsOnServer()) {
            const QStringList lines = unfoldLines(text.toUtf8());
            const QString uid =
                lines.filter(QRegularExpression(QStringLiteral("^UID:"))).value(0).mid(4);
            // Cards first sent by a folder never had the phone's lines.
            if (!phoneUids_.contains(uid)) continue;
            for (const QString& must :
                 {QStringLiteral("X-PHONE-ID:") + uid,
                  QStringLiteral("EMAIL;TYPE=WORK:") + uid + QStringLiteral("@example.jp"),
                  QStringLiteral("item1.X-ABLabel:仕事")})
                EXPECT_TRUE(lines.contains(must, Qt::CaseInsensitive))
                    << uid.toStdString() << " lost " << must.toStdString() << "\n"
                    << text.toStdString();
        }
        for (Folder* f : {&a_, &b_}) {
            // The data file is opened by a relative name, so the folder has to be entered first.
            f->enter();
            Connection db = Connection::open(QStringLiteral("Data Source=ADO_個人.MDB"));
            const QHash<QString, CardRecord> cards = readCardRecords(db);
            for (auto it = cards.cbegin(); it != cards.cend(); ++it) {
                // Records are keyed by entry name; those whose entry is not there now are passed
                // over.
                if (!phoneUids_.contains(it->uid) || !here.count(it.key())) continue;
                EXPECT_TRUE(it->lines.contains(QStringLiteral("X-PHONE-ID:") + it->uid,
                                               Qt::CaseInsensitive))
                    << it.key().toStdString();
            }
        }
    }

    void run(int rounds) {
        a_.account(t_.book());
        b_.account(t_.book());
        std::vector<Write> start;
        // Four entries from A and four from the phone; B starts empty and gets all eight by
        // syncing.
        for (int i = 0; i < 4; ++i) {
            const Shown ta = newText(0, Actor::A), tp = newText(0, Actor::Phone);
            const QString na = newName(), np = newName();
            a_.put(na, ta.phone, ta.memo);
            phoneAdd(np, tp);
            start.push_back({Actor::A, Op::Add, na, ta});
            start.push_back({Actor::Phone, Op::Add, np, tp});
        }
        syncAll();
        check(start);
        // Stops at the first failing round, since later ones would start from sides that already
        // differ.
        for (int round = 1; round <= rounds && !::testing::Test::HasFailure(); ++round) {
            SCOPED_TRACE(::testing::Message() << "round " << round);
            // A's entries stand for all three sides, which the last check() found equal.
            const Entries now = a_.entries();
            QStringList names;
            for (const auto& [name, text] : now) names << name;
            // One or two entries that every side is likely to touch.
            QStringList shared;
            // The bound is drawn anew at each test: the first always passes, the second half the
            // time, the third never. Both picks may hit the same name.
            for (int k = 0; k < 1 + pick(2) && !names.isEmpty(); ++k)
                shared << names[pick(names.size())];
            std::vector<Write> writes;
            QSet<QString> renamed;
            renamedFrom_.clear();
            // No sync runs between the three, so each folder writes without knowing what the
            // others did, and edits of one entry really conflict.
            for (Actor who : {Actor::Phone, Actor::A, Actor::B})
                play(who, round, now, renamed, writes, shared);
            syncAll();
            check(writes);
        }
    }

    // Either folder may come first; then a second pass.
    void syncAll() {
        Folder& first = pick(2) == 0 ? a_ : b_;
        Folder& second = &first == &a_ ? b_ : a_;
        // The first folder cannot yet see what the second will send, conflict copies included; its
        // second turn fetches that, and the last sync takes over whatever this turn sent.
        first.sync();
        second.sync();
        first.sync();
        second.sync();
        // Both ends the same: nothing left for either.
        EXPECT_FALSE(a_.sync().changedAnything());
        EXPECT_FALSE(b_.sync().changedAnything());
    }

  private:
    SyncMix& t_;
    std::mt19937 rng_;
    Folder a_, b_;
    int names_ = 0, texts_ = 0, phoneCards_ = 0;
    // Kept for the whole run, deleted cards included; it tells the phone's cards from those the
    // folders made.
    QSet<QString> phoneUids_;
    QHash<QString, QString> renamedFrom_;  // this round: new name -> old
};

TEST_F(SyncMix, AnyMixEndsTheSameEverywhere) {
    const QString fixed =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("SYNC_MIX_SEED"));
    // A value that is not a number replays as seed 0.
    const unsigned seed = fixed.isEmpty() ? std::random_device{}() : fixed.toUInt();
    // Puts the seed into every failure message, which is where the number for a replay comes from.
    SCOPED_TRACE(::testing::Message() << "SYNC_MIX_SEED=" << seed);
    Mix mix(*this, seed);
    mix.run(12);
}

}  // namespace
}  // namespace adr::test
