#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace adr {

// The bytes of one regular file, read in blocks. The path is opened as given.
// Throws ExchangeError when the file cannot be opened or read.
class ByteSource {
  public:
    explicit ByteSource(const QString& path);
    ~ByteSource();
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // The next byte, or -1 at the end.
    int get() {
        if (pos_ == end_ && !fill()) return -1;
        return static_cast<unsigned char>(buffer_[pos_++]);
    }
    int peek() {
        if (pos_ == end_ && !fill()) return -1;
        return static_cast<unsigned char>(buffer_[pos_]);
    }
    // Reads one line without its LF (and without a CR before it) into `line`;
    // false at the end of the file. A line longer than `limit` bytes throws,
    // naming `tooLong` as the reason.
    bool readLine(QByteArray& line, std::size_t limit, const QString& tooLong);
    // The bytes not yet taken of the current block (reading one if none is
    // left), all taken at once; false at the end. Lines are not counted.
    bool readBlock(const char*& data, std::size_t& size) {
        if (pos_ == end_ && !fill()) return false;
        data = buffer_.data() + pos_;
        size = end_ - pos_;
        pos_ = end_;
        return true;
    }
    // Starts over from the first byte.
    void rewind();

    const QString& path() const { return path_; }
    // The line the next byte belongs to, counting LF (from 1).
    qint64 lineNumber() const { return line_; }
    void countLine() { ++line_; }

  private:
    bool fill();

    QString path_;
    int fd_ = -1;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    qint64 line_ = 1;
};

}  // namespace adr
