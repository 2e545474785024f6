/*
 * Brings the entries in the database and the cards of one CardDAV book into agreement. A run lists
 * the server, reads the local side (whole, or just what changed), and compares both with the state
 * stored at the last sync to sort each card into fetch, upload, delete or drop. The local changes
 * are committed in one transaction before deletes and then uploads go out; cards refused with 412
 * are fetched and decided again. The listing's token and ctag are stored last, and not at all
 * after a failure, so the next run starts from the old ones.
 */
#include "sync/sync_engine.h"

#include <QHash>
#include <QSet>
#include <optional>

#include "store/collation.h"
#include "store/person_batch.h"
#include "store/sync/card_identity.h"
#include "store/sync/entry_changes.h"
#include "store/sync/sync_tables.h"
#include "sync/sync_card.h"
#include "sync/sync_error.h"

namespace adr {

bool SyncSummary::changedAnything() const {
    return !(addedHere.isEmpty() && changedHere.isEmpty() && deletedHere.isEmpty() &&
             addedThere.isEmpty() && changedThere.isEmpty() && deletedThere.isEmpty() &&
             conflicts.isEmpty());
}

namespace {

struct LocalEntry {
    QString phone, memo, digest;
};

// One card to PUT. `digest` is stored as the synced digest once the server accepts, and `isNew`
// only chooses the list of the summary that names it.
struct Upload {
    QString name;
    QString href;
    QString ifMatch;  // empty: If-None-Match: *
    QString uid;
    QString fn;
    QString digest;
    bool isNew = false;
};

// Why a card is fetched: changed there only (Update), on both sides (Conflict), there but deleted
// here (Restore), sent without a confirmed answer (Pending), or at an href that no stored state
// knows (New).
enum class Why { Update, Conflict, Restore, Pending, New };

constexpr std::ptrdiff_t PUT_BATCH = 1000;

// Both limits must be passed. Of 40 entries, 20 deletions are exactly half and go through (40 > 40
// is false); 21 are too many (42 > 40), provided 21 is above the floor.
bool tooMany(int n, qsizetype total) { return n > MASS_DELETE_FLOOR && n * 2 > total; }

class Engine {
  public:
    Engine(Connection& db, CardDavBook& book, const SyncOptions& o)
        : db_(db), book_(book), options_(o) {}

    SyncSummary run();

  private:
    void readHere();
    void readChanged(const BookListing& listing);
    void forgetSyncedChanges();
    QString uniqueName(const QString& base, const QString& keep = {});
    QString nameFor(const ServerCard& card, const QString& current);
    QString hrefFor(const QString& uid) const;
    void applyFetched(const FetchedCard& f, Why why, const SyncedEntry* state);
    QString takeServerVersion(const FetchedCard& f, const ServerCard& c, const QString& oldName);
    void keepCopy(const QString& name, const LocalEntry& version, const QString& lines);
    void queueNew(const QString& name, const LocalEntry& e, const QString& uid);
    void sendUploads();
    void sendDeletes();
    void resolveRefused();

    Connection& db_;
    CardDavBook& book_;
    SyncOptions options_;
    SyncSummary s_;
    // The first failure only. It is thrown near the end of run(), so one refused card does not
    // keep the others from being sent.
    QString failure_;

    // Has to follow what the sync writes to the database, since sendUploads() takes the phone and
    // memo to send from here.
    QHash<QString, LocalEntry> here_;
    // run() keeps pointers to these elements until the fetched cards are applied, so the vector
    // must not grow or shrink once the comparison has begun.
    std::vector<SyncedEntry> states_;
    // Only the entries written since the last sync and their records were read.
    bool changedOnly_ = false;
    // What each entry's card holds beyond the three texts, read when first needed.
    CardRecord card(const QString& name);
    QHash<QString, CardRecord> cards_;
    QHash<QString, QString> server_;  // href -> ETag
    std::vector<Upload> uploads_;
    std::vector<SyncedEntry> deletesThere_;
    QSet<QString> syncedNames_;  // entries with a card on the server
    QSet<QString> linked_;       // entries merged with a card in this sync
    QStringList relaunch_;       // changed here, deleted there: sent as new cards
    // Refused with 412: the card changed meanwhile; fetched and handled again.
    std::vector<std::pair<SyncedEntry, Why>> refused_;
};

CardRecord Engine::card(const QString& name) {
    auto it = cards_.constFind(name);
    // An entry without a record is cached as an empty one, so it is looked up once.
    if (it == cards_.constEnd())
        it = cards_.insert(name, readCardRecord(db_, name).value_or(CardRecord{}));
    return *it;
}

void Engine::readHere() {
    states_ = readSyncedEntries(db_);
    here_.reserve(static_cast<qsizetype>(states_.size()) + 16);
    syncedNames_.reserve(static_cast<qsizetype>(states_.size()) + 16);
    PersonCursor cursor(db_);
    QString name, phone, memo;
    while (cursor.next(name, phone, memo))
        here_.insert(name, {phone, memo, entryDigest(name, phone, memo)});
}

// With the server's changes since the token and the record of written names,
// every other entry is as last synced: only these are read.
void Engine::readChanged(const BookListing& listing) {
    changedOnly_ = true;
    states_ = readSyncedEntriesOfChanges(db_);
    QSet<QString> hrefs;
    for (const SyncedEntry& st : states_) hrefs.insert(st.href);
    // Adds the stored state of a card the server reports as changed or removed. `hrefs` keeps a
    // state from being added twice, which would have an entry changed on both sides compared and
    // handled twice. An href without a state is a new card, which run() finds later.
    const auto addState = [&](const QString& href) {
        if (hrefs.contains(href)) return;
        hrefs.insert(href);
        if (std::optional<SyncedEntry> st = readSyncedEntry(db_, href))
            states_.push_back(std::move(*st));
    };
    for (auto it = listing.etags.cbegin(); it != listing.etags.cend(); ++it) addState(it.key());
    for (const QString& href : listing.removed) addState(href);
    for (const EntryTexts& e : readChangedEntries(db_))
        here_.insert(e.name, {e.phone, e.memo, entryDigest(e.name, e.phone, e.memo)});
    // States added for the server's changes belong to entries that were not written here. Unless
    // they are read too, run() would take them for deleted.
    for (const SyncedEntry& st : states_)
        if (!here_.contains(st.name))
            if (const std::optional<EntryTexts> e = readEntryNamed(db_, st.name))
                here_.insert(e->name, {e->phone, e->memo, entryDigest(e->name, e->phone, e->memo)});
}

// A written name whose entry is now as last synced (or gone on both sides) is
// forgotten; others stay for the next sync.
void Engine::forgetSyncedChanges() {
    std::vector<QString> keep;
    for (const ChangeCheck& c : readChangeChecks(db_)) {
        // An entry counts as synced when it has at least one state and each of them has an ETag
        // and the entry's present digest. A name without an entry counts only when no state is
        // left either.
        bool same = c.entry ? !c.states.empty() : c.states.empty();
        const QString digest =
            c.entry ? entryDigest(c.name, c.entry->phone, c.entry->memo) : QString();
        for (const SyncedEntry& st : c.states)
            if (!c.entry || st.etag.isEmpty() || st.digest != digest) same = false;
        if (!same) keep.push_back(c.name);
    }
    forgetChangesExcept(db_, keep);
}

// Where `A` and `A (2)` are taken, the result is `A (3)`. `keep` is the name the entry already
// bears, so that it does not collide with itself.
QString Engine::uniqueName(const QString& base, const QString& keep) {
    const auto free = [&](const QString& n) {
        const std::optional<QString> taken = storedPersonName(db_, n);
        return !taken || (!keep.isEmpty() && *taken == keep);
    };
    if (free(base)) return base;
    for (int k = 2;; ++k) {
        const QString n = QStringLiteral("%1 (%2)").arg(base).arg(k);
        if (free(n)) return n;
    }
}

// A card renamed on the server renames its entry; a suffix given here stays.
QString Engine::nameFor(const ServerCard& card, const QString& current) {
    if (!current.isEmpty()) {
        // Names that compare equal keep the spelling used here.
        if (compareJapanese(current, card.name) == 0) return current;
        // With the card still called `A`, an entry `A (2)` keeps its name. Once the card is called
        // `B`, the entry becomes `B`, or `B (2)` if that is taken.
        if (current.startsWith(card.name + QStringLiteral(" ("))) return current;
    }
    return uniqueName(card.name, current);
}

// Only ASCII letters, digits and hyphens get into the path, so it needs no escaping. `ab:c` leaves
// `abc`, which is shorter than 8 characters and gives way to a stem from a new UID.
QString Engine::hrefFor(const QString& uid) const {
    QString stem;
    for (QChar c : uid.startsWith(QLatin1String("urn:uuid:")) ? uid.mid(9) : uid)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
            c == u'-')
            stem += c;
    if (stem.size() < 8) stem = newCardUid().mid(9);
    return book_.url().path() + stem + QStringLiteral(".vcf");
}

// Expects the caller's transaction to be open. The record keeps the lines of any earlier card and
// changes only its UID.
void Engine::queueNew(const QString& name, const LocalEntry& e, const QString& uid) {
    CardRecord record = card(name);
    record.uid = uid;
    writeCardRecord(db_, name, record);
    cards_.insert(name, record);
    // Chosen and kept before the PUT: a retry after a lost answer finds the same card.
    SyncedEntry state{name, hrefFor(uid), QString(), e.digest, name};
    // The empty ETag marks the card as unconfirmed until sendUploads() stores one; a later run
    // that still finds it empty treats the card as a create without an answer.
    writeSyncedEntry(db_, state);
    uploads_.push_back({name, state.href, QString(), uid, name, e.digest, true});
    syncedNames_.insert(name);
}

// Saves the local version as an entry and card of its own, so a conflict loses neither side. The
// name carries the day; a second conflict on that day gets ` (2)` after it.
void Engine::keepCopy(const QString& name, const LocalEntry& version, const QString& lines) {
    const QString copy =
        uniqueName(QStringLiteral("%1 (競合 %2)").arg(name, options_.today.toString(Qt::ISODate)));
    insertSyncedPerson(db_, copy, version.phone, version.memo);
    const LocalEntry e{version.phone, version.memo, entryDigest(copy, version.phone, version.memo)};
    here_.insert(copy, e);
    // Must come before queueNew(), which takes the lines for the new card from this cache.
    cards_.insert(copy, CardRecord{QString(), lines});
    queueNew(copy, e, newCardUid());
    s_.conflicts << copy;
}

// The server's version becomes the entry `oldName` (or a new entry without it).
QString Engine::takeServerVersion(const FetchedCard& f, const ServerCard& c,
                                  const QString& oldName) {
    const QString name = nameFor(c, oldName);
    if (oldName.isEmpty() || !here_.contains(oldName)) {
        insertSyncedPerson(db_, name, c.phone, c.memo);
    } else {
        updateSyncedPerson(db_, oldName, name, c.phone, c.memo);
        if (name != oldName) removeCardRecord(db_, oldName);
        here_.remove(oldName);
    }
    // The digest is made with the entry's own name, not the FN. For an entry `A (2)` whose card
    // says `A`, a digest of `A` would differ at the next sync and look like a local edit.
    const LocalEntry e{c.phone, c.memo, entryDigest(name, c.phone, c.memo)};
    here_.insert(name, e);
    writeCardRecord(db_, name, CardRecord{c.uid, c.lines});
    cards_.insert(name, CardRecord{c.uid, c.lines});
    // The FN is stored beside the name so that an upload can send it back without the suffix given
    // here.
    writeSyncedEntry(db_, SyncedEntry{name, f.href, f.etag, e.digest, c.fn});
    syncedNames_.insert(name);
    return name;
}

// `state` is null for Why::New alone, and the other cases may use it. Expects an open transaction.
void Engine::applyFetched(const FetchedCard& f, Why why, const SyncedEntry* state) {
    const std::optional<ServerCard> read = readServerCard(f.data);
    if (!read) return;  // not a card this program can read: left as it is
    const ServerCard& c = *read;
    switch (why) {
        case Why::Update:
            takeServerVersion(f, c, state->name);
            s_.changedHere << state->name;
            break;
        // An edit on the server outweighs the deletion here, so the entry comes back.
        case Why::Restore: s_.addedHere << takeServerVersion(f, c, QString()); break;
        case Why::Conflict: {
            // Both are copied first: takeServerVersion() replaces the entry and its lines, and
            // keepCopy() needs the old ones.
            const LocalEntry mine = here_.value(state->name);
            const QString lines = card(state->name).lines;
            // The same edit on both sides is no conflict.
            takeServerVersion(f, c, state->name);
            if (mine.phone != c.phone || mine.memo != c.memo) keepCopy(state->name, mine, lines);
            break;
        }
        case Why::Pending: {
            const LocalEntry mine = here_.value(state->name);
            // The stored digest is that of the texts as they were queued. If the server's texts
            // give the same digest under the entry's name, the card there is the one sent from
            // here.
            const bool serverAsSent = entryDigest(state->name, c.phone, c.memo) == state->digest;
            if (serverAsSent && mine.digest == state->digest) {
                // Stored by a PUT whose answer was lost.
                writeSyncedEntry(db_,
                                 SyncedEntry{state->name, f.href, f.etag, mine.digest, state->fn});
                s_.addedThere << state->name;
            } else if (serverAsSent) {
                // The card arrived but the entry was edited since, so the edit goes up as an
                // update against the ETag just fetched.
                uploads_.push_back({state->name, f.href, f.etag, card(state->name).uid, state->fn,
                                    mine.digest, false});
            } else {
                // Not what was sent: someone else's card, or changed there since.
                const QString lines = card(state->name).lines;
                takeServerVersion(f, c, state->name);
                if (mine.phone != c.phone || mine.memo != c.memo)
                    keepCopy(state->name, mine, lines);
            }
            break;
        }
        case Why::New: {
            // The first sync, or an entry made on both sides: merged by name.
            const std::optional<QString> same = storedPersonName(db_, c.name);
            // Joins a card only to an entry that has no card yet. A changes-only run does not have
            // the names of all synced entries in `syncedNames_`, but the ones it skipped are
            // missing from `here_` as well, so both are asked. A second card of the same name
            // fails the test and gets a suffix below.
            if (same && !syncedNames_.contains(*same) && here_.contains(*same) &&
                !linked_.contains(*same)) {
                const LocalEntry mine = here_.value(*same);
                linked_.insert(*same);
                // Equal texts need only the link: the entry is not rewritten and the summary does
                // not mention it.
                if (mine.phone == c.phone && mine.memo == c.memo) {
                    writeCardRecord(db_, *same, CardRecord{c.uid, c.lines});
                    writeSyncedEntry(db_, SyncedEntry{*same, f.href, f.etag, mine.digest, c.fn});
                    syncedNames_.insert(*same);
                    break;
                }
                // With different texts the server's version takes the name and the local one goes
                // on as a conflict copy.
                const QString lines = card(*same).lines;
                takeServerVersion(f, c, *same);
                keepCopy(*same, mine, lines);
                break;
            }
            s_.addedHere << takeServerVersion(f, c, QString());
            break;
        }
    }
}

void Engine::sendUploads() {
    // Tested again after each batch, because resolveRefused() can queue more. 2500 uploads go out
    // as 1000, 1000 and 500.
    while (!uploads_.empty()) {
        // Several on the way at once; the answers committed a batch at a time, so
        // that a sync stopped part-way keeps what the server confirmed.
        const auto cut =
            uploads_.begin() +
            std::min<std::ptrdiff_t>(PUT_BATCH, static_cast<std::ptrdiff_t>(uploads_.size()));
        // Moved out of the queue first, so that uploads added by resolveRefused() do not disturb
        // the batch.
        std::vector<Upload> batch(std::make_move_iterator(uploads_.begin()),
                                  std::make_move_iterator(cut));
        uploads_.erase(uploads_.begin(), cut);
        std::vector<std::pair<QString, QByteArray>> cards;
        std::vector<QString> etags;
        for (const Upload& u : batch) {
            const LocalEntry e = here_.value(u.name);
            cards.push_back(
                {u.href, writeServerCard(u.uid, u.fn, e.phone, e.memo, card(u.name).lines)});
            // `cards`, `etags` and the results are matched by position, so each upload adds
            // exactly one of each.
            etags.push_back(u.ifMatch);
        }
        const std::vector<PutResult> results = book_.put(cards, etags);
        Transaction t(db_);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const Upload& u = batch[i];
            const PutResult& r = results[i];
            if (r.status / 100 == 2) {
                // Without an ETag the next sync reads the card back once.
                writeSyncedEntry(db_, SyncedEntry{u.name, u.href,
                                                  r.etag.isEmpty() ? QStringLiteral("*") : r.etag,
                                                  u.digest, u.fn});
                (u.isNew ? s_.addedThere : s_.changedThere) << u.name;
            } else if (r.status == 412) {
                // Without an ETag the PUT asked for a new card, so 412 means that something is
                // already at that href. With one, it means the card changed after it was listed.
                refused_.push_back({SyncedEntry{u.name, u.href, u.ifMatch, u.digest, u.fn},
                                    u.ifMatch.isEmpty() ? Why::Pending : Why::Conflict});
            } else if (failure_.isEmpty()) {
                failure_ = r.status == 0
                               ? QStringLiteral("サーバーから応答がありません（%1）").arg(r.failure)
                               : QStringLiteral("サーバーが「%1」を受け付けませんでした（%2）")
                                     .arg(u.name)
                                     .arg(r.status);
            }
        }
        t.commit();
        // After the commit, since resolveRefused() opens a transaction of its own.
        if (!refused_.empty()) resolveRefused();
    }
}

void Engine::sendDeletes() {
    if (deletesThere_.empty()) return;
    std::vector<QString> hrefs, etags;
    for (const SyncedEntry& d : deletesThere_) {
        hrefs.push_back(d.href);
        // `*` stands for an ETag the server did not give when the card was stored. It is no real
        // one to compare with, so none is passed.
        etags.push_back(d.etag == QLatin1String("*") ? QString() : d.etag);
    }
    const std::vector<int> results = book_.remove(hrefs, etags);
    Transaction t(db_);
    for (std::size_t i = 0; i < deletesThere_.size(); ++i) {
        const SyncedEntry& d = deletesThere_[i];
        // 404 means the card is already gone, which is the result wanted.
        if (results[i] / 100 == 2 || results[i] == 404) {
            removeSyncedEntry(db_, d.href);
            removeCardRecord(db_, d.name);
            s_.deletedThere << d.name;
        } else if (results[i] == 412) {
            // The card was edited there after the listing, so it is fetched again and becomes an
            // entry once more.
            refused_.push_back({d, Why::Restore});
        } else if (failure_.isEmpty()) {
            failure_ = QStringLiteral("サーバーで「%1」を削除できませんでした（%2）")
                           .arg(d.name)
                           .arg(results[i]);
        }
    }
    t.commit();
    deletesThere_.clear();
    resolveRefused();
}

void Engine::resolveRefused() {
    if (refused_.empty()) return;
    std::vector<std::pair<SyncedEntry, Why>> refused;
    // Empties the member, so that the next round handles only its own refusals.
    refused.swap(refused_);
    std::vector<QString> hrefs;
    for (const auto& r : refused) hrefs.push_back(r.first.href);
    QHash<QString, FetchedCard> fetched;
    for (FetchedCard& f : book_.fetch(hrefs)) fetched.insert(f.href, std::move(f));
    Transaction t(db_);
    for (const auto& [state, why] : refused) {
        const auto it = fetched.constFind(state.href);
        if (it == fetched.constEnd()) {
            // Gone meanwhile: the next sync sees the deletion.
            continue;
        }
        if (why == Why::Restore) removeSyncedEntry(db_, state.href);
        applyFetched(*it, why, &state);
    }
    t.commit();
}

SyncSummary Engine::run() {
    std::optional<SyncAccount> account = readSyncAccount(db_);
    if (!account) throw SyncError(QStringLiteral("同期のアカウントが設定されていません"));
    // Without the triggers (never made, or dropped) writes went unrecorded: the
    // token goes with them, so that this sync and any after it compare everything
    // until one has finished with the record in place.
    if (!changeTriggersInstalled(db_)) {
        Transaction t(db_);
        installChangeTriggers(db_);
        writeSyncMarks(db_, QString(), account->ctag);
        t.commit();
        account->token.clear();
    }
    const BookListing listing = book_.list(account->token, account->ctag);
    if (listing.delta)
        readChanged(listing);
    else
        readHere();
    // Such a listing does not name every card, so the picture of the server starts from the stored
    // ETags, loses what was removed and is then overlaid with what was listed. Stored `a`:1 and
    // `b`:2, with `b` removed and `a`:3 listed, leave `a`:3. Unconfirmed cards are not assumed to
    // be there.
    if (listing.delta || listing.unchanged) {
        for (const SyncedEntry& st : states_)
            if (!st.etag.isEmpty()) server_.insert(st.href, st.etag);
        for (const QString& h : listing.removed) server_.remove(h);
    }
    for (auto it = listing.etags.cbegin(); it != listing.etags.cend(); ++it)
        server_.insert(it.key(), it.value());

    // What each side did since the last sync.
    std::vector<std::pair<QString, std::pair<Why, const SyncedEntry*>>> toFetch;
    std::vector<const SyncedEntry*> deletesHere;
    std::vector<QString> dropStates;
    QSet<QString> known;
    for (const SyncedEntry& st : states_) {
        known.insert(st.href);
        syncedNames_.insert(st.name);
        const auto local = here_.constFind(st.name);
        const bool there = server_.contains(st.href);
        const QString etag = server_.value(st.href);
        if (st.etag.isEmpty()) {  // a create whose answer never came
            // Gone here, the card is deleted there if it did arrive, or else its state is dropped.
            // Still here, it is fetched for a check if it arrived, or else sent again to the same
            // href.
            if (local == here_.constEnd()) {
                if (there)
                    deletesThere_.push_back({st.name, st.href, etag, st.digest, st.fn});
                else
                    dropStates.push_back(st.href);
            } else if (there) {
                toFetch.push_back({st.href, {Why::Pending, &st}});
            } else {
                uploads_.push_back(
                    {st.name, st.href, QString(), card(st.name).uid, st.fn, local->digest, true});
            }
            continue;
        }
        // A side has changed when it differs from the stored state: the digest tells for the
        // entry, the ETag for the card. Where neither differs, nothing is queued.
        const bool goneHere = local == here_.constEnd();
        const bool changedHere = !goneHere && local->digest != st.digest;
        const bool changedThere = there && etag != st.etag;
        if (!there) {
            if (goneHere)
                dropStates.push_back(st.href);
            else if (changedHere)
            // Changed here, deleted there: it goes up again as a new card.
            {
                // The old state goes because queueNew() gives the entry a new UID and a new href.
                dropStates.push_back(st.href);
                relaunch_.push_back(st.name);
            } else
                deletesHere.push_back(&st);
        } else if (changedThere) {
            toFetch.push_back({st.href,
                               {goneHere      ? Why::Restore
                                : changedHere ? Why::Conflict
                                              : Why::Update,
                                &st}});
        } else if (goneHere) {
            deletesThere_.push_back(st);
        } else if (changedHere) {
            // The stored ETag makes the server refuse the card if it changed after the listing.
            // The stored FN goes back up, so an entry `A (2)` is still sent as `A`.
            uploads_.push_back({st.name, st.href, st.etag, card(st.name).uid,
                                st.fn.isEmpty() ? st.name : st.fn, local->digest, false});
        }
    }
    for (auto it = server_.cbegin(); it != server_.cend(); ++it)
        if (!known.contains(it.key())) toFetch.push_back({it.key(), {Why::New, nullptr}});

    s_.wouldDeleteHere = static_cast<int>(deletesHere.size());
    s_.wouldDeleteThere = static_cast<int>(deletesThere_.size());
    // The entries and cards not read are all there, as last synced.
    const qsizetype hereCount = changedOnly_ ? countPersons(db_) : here_.size();
    // In a changes-only run the synced cards that were not read are added: with 500 stored states,
    // 3 of them read and 4 cards in `server_`, the count is 4 + 497 = 501.
    const qsizetype serverCount =
        server_.size() +
        (changedOnly_ ? countSyncedEntries(db_) - static_cast<qsizetype>(states_.size()) : 0);
    // Decided before an entry or card is touched. The summary carries both counts, and as no new
    // token is stored, the next run finds the same deletions again.
    if (!options_.allowMassDelete &&
        (tooMany(s_.wouldDeleteHere, hereCount) || tooMany(s_.wouldDeleteThere, serverCount))) {
        s_.massDeleteStopped = true;
        return s_;
    }

    std::vector<QString> hrefs;
    QHash<QString, FetchedCard> fetched;
    for (const auto& f : toFetch) {
        // Some cards come along with the listing and need no second request.
        const auto card = listing.cards.constFind(f.first);
        if (card != listing.cards.constEnd())
            fetched.insert(f.first, FetchedCard{f.first, listing.etags.value(f.first), *card});
        else
            hrefs.push_back(f.first);
    }
    // Fetched before the transaction opens, so that it is not held open while waiting for the
    // network.
    for (FetchedCard& f : book_.fetch(hrefs)) fetched.insert(f.href, std::move(f));

    {
        Transaction t(db_);
        // Deletions come first because they free names: a new card called like an entry deleted in
        // this run then gets the name without a suffix.
        for (const QString& h : dropStates) removeSyncedEntry(db_, h);
        for (const SyncedEntry* st : deletesHere) {
            deleteSyncedPerson(db_, st->name);
            removeCardRecord(db_, st->name);
            removeSyncedEntry(db_, st->href);
            here_.remove(st->name);
            syncedNames_.remove(st->name);
            s_.deletedHere << st->name;
        }
        for (const QString& name : relaunch_) {
            syncedNames_.remove(name);
            queueNew(name, here_.value(name), newCardUid());
        }
        // Must run before the new entries are collected. Otherwise an entry that also exists on
        // the server would be uploaded as a second card instead of being merged by name.
        for (const auto& [href, what] : toFetch) {
            const auto it = fetched.constFind(href);
            if (it == fetched.constEnd()) continue;  // gone since the listing: seen next time
            applyFetched(*it, what.first, what.second);
        }
        // Entries new here: what the merge by name did not join goes up.
        QStringList fresh;
        for (auto it = here_.cbegin(); it != here_.cend(); ++it)
            if (!syncedNames_.contains(it.key())) fresh << it.key();
        // A QHash has no fixed order; sorting gives the uploads one.
        fresh.sort();
        // In a changes-only run `server_` lacks the cards that were not read, so the stored state
        // is asked as well whether an href is taken. A state with an empty ETag does not count.
        for (const QString& name : fresh) {
            QString uid = cardUidFor(name, card(name).uid);
            // That place is taken by a card of another name: this one gets its own.
            if (const QString href = hrefFor(uid);
                server_.contains(href) ||
                (changedOnly_ && !known.contains(href) &&
                 !readSyncedEntry(db_, href).value_or(SyncedEntry{}).etag.isEmpty()))
                uid = newCardUid();
            queueNew(name, here_.value(name), uid);
        }
        t.commit();
    }

    // The local side is committed by now. If the run stops here, the next one finds the queued
    // cards by their empty ETag and the pending deletions as states without an entry.
    sendDeletes();
    sendUploads();
    if (!failure_.isEmpty()) throw SyncError(failure_);
    // Nothing to write (and wait for the disk for) when nothing changed.
    if (listing.token != account->token || listing.ctag != account->ctag ||
        hasRecordedChanges(db_)) {
        // The forgotten names and the new token are committed together, so neither can move ahead
        // of the other. The token dates from before this run's uploads, so the next listing may
        // name those cards; where their ETags match the stored ones, nothing is done.
        Transaction t(db_);
        forgetSyncedChanges();
        writeSyncMarks(db_, listing.token, listing.ctag);
        t.commit();
    }
    return s_;
}

}  // namespace

SyncSummary runSync(Connection& db, CardDavBook& book, const SyncOptions& options) {
    Engine engine(db, book, options);
    return engine.run();
}

}  // namespace adr
