#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

#include "exchange/byte_source.h"
#include "exchange/person.h"

namespace adr {

class TextDecoder;

enum class CsvEncoding {
    Auto,  // UTF-8 when the file has the mark or is valid UTF-8, else code page 932
    Utf8,
    Cp932,
};

// Reads a CSV file (RFC 4180) row by row. The first row names the columns, in
// any order: 名前 / 電話 / 内容 or the usual English headers (Name, Phone,
// Notes, ...); other columns are ignored. Commas or tabs separate the fields,
// whichever the header row uses. The apostrophe that guards a formula is taken
// off again.
class CsvReader final : public PersonReader {
  public:
    explicit CsvReader(const QString& path, CsvEncoding encoding = CsvEncoding::Auto);
    ~CsvReader() override;

    bool next(Person& out) override;
    qint64 entryLine() const override { return recordLine_; }

    // What the file was read as, once opened.
    bool readsUtf8() const { return utf8_; }
    char delimiter() const { return delimiter_; }

  private:
    bool record(std::vector<QByteArray>& fields);
    QString text(const QByteArray& bytes) const;
    [[noreturn]] void fail(qint64 line, const QString& reason) const;

    ByteSource src_;
    std::unique_ptr<TextDecoder> decoder_;
    bool utf8_ = true;
    char delimiter_ = ',';
    qsizetype columns_ = 0;
    int nameColumn_ = -1, phoneColumn_ = -1, memoColumn_ = -1;
    qint64 recordLine_ = 0;
    std::vector<QByteArray> fields_;
};

}  // namespace adr
