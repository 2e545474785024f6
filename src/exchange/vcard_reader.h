#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "exchange/byte_source.h"
#include "exchange/person.h"

namespace adr {

class TextDecoder;

// Reads the cards of a vCard file (versions 2.1, 3.0 and 4.0) one at a time.
// The name comes from FN, else from N (family name first); the phone from the
// first TEL; the memo holds the first NOTE as it is, then one labelled line for
// the reading (SORT-STRING, X-PHONETIC-*, SOUND;X-IRMC-N) and for every further
// TEL, EMAIL, ADR, ORG, TITLE, URL, BDAY, NICKNAME, NOTE and CATEGORIES; an
// X-ABLabel labels the line of its group. The memo's line breaks are CR LF
// unless X-LINE-END says otherwise. Photos and other binary values are skipped.
class VCardReader final : public PersonReader {
  public:
    explicit VCardReader(const QString& path);
    ~VCardReader() override;

    bool next(Person& out) override;
    qint64 entryLine() const override { return cardLine_; }
    QString entryUid() const override { return cardUid_; }

  private:
    struct Card;
    struct Property;

    bool physical(QByteArray& line, qint64& number);
    bool peekPhysical();
    bool logical(QByteArray& line, qint64& number);
    Property parse(const QByteArray& line, qint64 number) const;
    QString decode(const Property& p, qint64 number);
    void take(Card& card, const Property& p, qint64 number);
    void skipBinaryLines(Card& card);
    [[noreturn]] void fail(qint64 line, const QString& reason) const;

    ByteSource src_;
    QByteArray pending_;
    qint64 pendingLine_ = 0;
    bool hasPending_ = false;
    bool atEnd_ = false;
    qint64 cardLine_ = 0;
    QString cardUid_;
    std::unique_ptr<TextDecoder> utf8_;
    std::unique_ptr<TextDecoder> cp932_;
};

}  // namespace adr
