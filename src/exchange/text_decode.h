#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace adr {

// Checks UTF-8 across blocks: feed every block, then ask finish().
class Utf8Check {
  public:
    // False from the first byte that cannot be UTF-8 on.
    bool feed(const char* data, std::size_t size);
    bool finish() const { return ok_ && need_ == 0; }

  private:
    bool ok_ = true;
    int need_ = 0;         // continuation bytes still due
    unsigned lowest_ = 0;  // range of the next continuation byte
    unsigned highest_ = 0;
};

bool isUtf8(const QByteArray& bytes);

// Decodes texts of one character set, strictly: a byte sequence the set does
// not have gives nothing, never a replacement character.
class TextDecoder {
  public:
    // A decoder for a charset name as files give it ("UTF-8", "SHIFT_JIS",
    // "CP932", "ISO-8859-1", ...); nothing for an unknown name. Shift_JIS and
    // its relatives all read as code page 932, as Windows decodes it.
    static std::unique_ptr<TextDecoder> forCharset(const QByteArray& name);
    static std::unique_ptr<TextDecoder> utf8();
    static std::unique_ptr<TextDecoder> cp932();
    virtual ~TextDecoder() = default;
    virtual std::optional<QString> decode(const QByteArray& bytes) = 0;
};

}  // namespace adr
