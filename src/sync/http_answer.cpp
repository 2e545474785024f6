/*
 * Parses one HTTP answer step by step as its bytes arrive. read appends them to pending_, and
 * parse moves part_ along until a line or a piece of body is missing, then returns to wait for
 * more. endOfHead decides how the body is delimited, and bodyEnds closes it and unpacks gzip. Once
 * the state is Done or Malformed, further bytes are only counted, which keeps the connection from
 * being used again.
 */
#include "sync/http_answer.h"

#include <zlib.h>

#include <algorithm>

namespace adr {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The -1 also marks where the digits end, which chunkSize uses to stop.
int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The comma-separated tokens of every field called `name`, trimmed, in lower case.
QList<QByteArray> tokens(const QList<QPair<QByteArray, QByteArray>>& fields, QByteArrayView name) {
    // Compares names exactly, so name must be given in lower case, as fields_ holds them. A field
    // with an empty value still yields one empty token.
    QList<QByteArray> out;
    for (const auto& f : fields)
        if (f.first == name)
            for (const QByteArray& t : f.second.split(',')) out.append(t.trimmed().toLower());
    return out;
}

// Body sizes past this are not reserved ahead: a server may say what it never sends.
constexpr qint64 kReserveAtMost = 16 * 1024 * 1024;

// The body as it was before gzip; false where it is not gzip, is cut, or unpacks
// to more than `most`.
bool gunzip(QByteArray& body, qsizetype most) {
    z_stream z{};
    // Adding 16 makes zlib expect a gzip header and check the gzip trailer.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
    // Starts at four times the packed size and doubles when full: 10,000 bytes get 40,000, then
    // 80,000, up to most.
    QByteArray out(std::clamp<qsizetype>(body.size() * 4, 4096, most), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(body.data());
    z.avail_in = static_cast<uInt>(body.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    bool whole = false;
    for (;;) {
        if (z.avail_out == 0) {
            if (out.size() >= most) break;
            const qsizetype at = out.size();
            out.resize(std::min(at * 2, most));
            // resize may have moved the buffer, so the output pointer is set anew from its current
            // start.
            z.next_out = reinterpret_cast<Bytef*>(out.data() + at);
            z.avail_out = static_cast<uInt>(out.size() - at);
        }
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            // A gzip body may be several members in a row; it is whole only when a member ends
            // exactly where the input does.
            if (z.avail_in == 0) {
                whole = true;
                break;
            }
            if (inflateReset(&z) != Z_OK) break;  // another member follows
        } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_out == 0)) {
            // A buffer error with the output full just asks for more room. With room left it means
            // the input ran out early, so the body is cut.
            break;
        }
    }
    // Measured from the pointer because inflateReset sets zlib's own total back to zero for each
    // member.
    const qsizetype size =
        static_cast<qsizetype>(reinterpret_cast<const char*>(z.next_out) - out.constData());
    inflateEnd(&z);
    if (!whole) return false;
    out.resize(size);
    body = std::move(out);
    return true;
}

}  // namespace

HttpAnswerReader::State HttpAnswerReader::read(QByteArrayView bytes) {
    if (bytes.isEmpty()) return state_;
    started_ = true;
    if (state_ != State::Reading) {
        // Bytes after the end belong to no request, so keepAlive turns false.
        spare_ += bytes.size();
        return state_;
    }
    pending_.append(bytes);
    parse();
    if (state_ == State::Done) spare_ = pending_.size() - at_;
    if (at_ == pending_.size()) {
        pending_.clear();
    } else if (at_ > 0) {
        pending_.remove(0, at_);
    }
    // at_ counts from the start of pending_, whose parsed bytes were just dropped.
    at_ = 0;
    return state_;
}

bool HttpAnswerReader::closed() {
    // In any other part, a close while reading means the answer was cut, and the state stays
    // Reading.
    if (state_ == State::Reading && part_ == Part::UntilClose) bodyEnds();
    return state_ == State::Done;
}

void HttpAnswerReader::bodyEnds() {
    // Done is set first so that fail can still override it when the coding is unknown or the
    // unpacking fails.
    state_ = State::Done;
    const QList<QByteArray> coding = tokens(fields_, "content-encoding");
    if (coding.isEmpty() || body_.isEmpty() || coding == QList<QByteArray>{"identity"}) return;
    // Only gzip is asked for.
    if (coding.size() != 1 || (coding[0] != "gzip" && coding[0] != "x-gzip") ||
        !gunzip(body_, MAX_UNPACKED))
        fail();
}

QByteArray HttpAnswerReader::header(QByteArrayView name) const {
    const QByteArray lower = name.toByteArray().toLower();
    for (const auto& f : fields_)
        if (f.first == lower) return f.second;
    return {};
}

// Each pass either uses up bytes, changes the part or state, or returns. A return while Reading
// means more bytes are needed, and the next read resumes in the same part.
void HttpAnswerReader::parse() {
    QByteArray line;
    while (state_ == State::Reading) {
        switch (part_) {
            case Part::StatusLine:
                if (!takeLine(line)) return;
                if (!statusLine(line)) return fail();
                part_ = Part::Fields;
                break;
            case Part::Fields:
                if (!takeLine(line)) return;
                if (!(line.isEmpty() ? endOfHead() : field(line))) return fail();
                break;
            case Part::Body:
                takeBody(left_);
                if (left_ > 0) return;
                bodyEnds();
                break;
            // Nothing in the bytes marks this end; closed() finishes the body.
            case Part::UntilClose: takeBody(pending_.size() - at_); return;
            case Part::ChunkSize:
                if (!takeLine(line)) return;
                if (!chunkSize(line)) return fail();
                // A chunk of size 0 is the last one and has no data, so the trailers follow
                // directly.
                part_ = left_ == 0 ? Part::Trailers : Part::ChunkData;
                break;
            case Part::ChunkData:
                takeBody(left_);
                if (left_ > 0) return;
                part_ = Part::ChunkEnd;
                break;
            case Part::ChunkEnd:
                if (!takeLine(line)) return;
                if (!line.isEmpty()) return fail();
                part_ = Part::ChunkSize;
                break;
            case Part::Trailers:
                // Read and let go: nothing here is asked for after the body.
                if (!takeLine(line)) return;
                if (line.isEmpty()) {
                    bodyEnds();
                } else if (line.indexOf(':') <= 0 && line[0] != ' ' && line[0] != '\t') {
                    return fail();
                }
                break;
        }
    }
}

bool HttpAnswerReader::takeLine(QByteArray& line) {
    const bool head = part_ == Part::StatusLine || part_ == Part::Fields || part_ == Part::Trailers;
    // The status line, fields and trailers share one allowance, and interim 1xx answers count
    // towards it too. With 65,000 bytes used, 536 are left, so a longer line fails even before its
    // end has come. A chunk size line has the full limit to itself.
    const qsizetype room = head ? MAX_HEAD - headSize_ : MAX_HEAD;
    const qsizetype end = pending_.indexOf('\n', at_);
    const qsizetype length = (end < 0 ? pending_.size() : end + 1) - at_;
    if (length > room) {
        fail();
        return false;
    }
    if (end < 0) return false;
    line = pending_.mid(at_, end - at_);
    if (line.endsWith('\r')) line.chop(1);
    at_ = end + 1;
    if (head) headSize_ += length;
    return true;
}

// The shortest form accepted, "HTTP/1.1 200", has 12 characters, so the indexes below stay inside
// the line.
bool HttpAnswerReader::statusLine(const QByteArray& line) {
    // HTTP/1.x SP 3DIGIT [SP reason]
    if (line.size() < 12 || !line.startsWith("HTTP/1.") || !isDigit(line[7]) || line[8] != ' ')
        return false;
    if (!isDigit(line[9]) || !isDigit(line[10]) || !isDigit(line[11])) return false;
    if (line.size() > 12 && line[12] != ' ') return false;
    status_ = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    http10_ = line[7] == '0';
    return status_ >= 100;
}

bool HttpAnswerReader::field(const QByteArray& line) {
    // line[0] exists because parse sends an empty line to endOfHead instead.
    if (line[0] == ' ' || line[0] == '\t') {  // an old server's folded line
        if (fields_.isEmpty()) return false;
        fields_.last().second += ' ' + line.trimmed();
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) return false;
    const QByteArray name = line.left(colon);
    // A name like "Content-Length " would be stored under a key no lookup matches, and the body
    // would then be delimited wrongly.
    if (name.contains(' ') || name.contains('\t')) return false;
    fields_.append({name.toLower(), line.mid(colon + 1).trimmed()});
    return true;
}

bool HttpAnswerReader::endOfHead() {
    if (status_ < 200) {
        // 100 Continue and the like come before the answer; no upgrade was asked for.
        if (status_ == 101) return false;
        // Fields of an interim answer must not leak into the real one, which starts with a new
        // status line.
        fields_.clear();
        status_ = 0;
        part_ = Part::StatusLine;
        return true;
    }
    keepAlive_ = !http10_ && !tokens(fields_, "connection").contains("close");
    // Such an answer may state a length although no body follows; waiting for one would hang. This
    // must precede the length checks.
    if (toHead_ || status_ == 204 || status_ == 304) {
        state_ = State::Done;
        return true;
    }
    // Looked at before Content-Length, so chunks win where a server sends both.
    const QList<QByteArray> coding = tokens(fields_, "transfer-encoding");
    if (!coding.isEmpty()) {
        if (coding.last() == "chunked") {
            part_ = Part::ChunkSize;
        } else {
            part_ = Part::UntilClose;
            keepAlive_ = false;
        }
        return true;
    }
    const QList<QByteArray> lengths = tokens(fields_, "content-length");
    if (lengths.isEmpty()) {
        part_ = Part::UntilClose;
        keepAlive_ = false;
        return true;
    }
    // Repeated lengths must agree: "5, 5" is taken as 5, while "5, 6" leaves the end unknown and
    // is malformed.
    for (const QByteArray& l : lengths)
        if (l != lengths.front()) return false;
    const QByteArray& l = lengths.front();
    // 18 digits always fit in a qint64, so the conversion cannot overflow.
    if (l.isEmpty() || l.size() > 18 || !std::all_of(l.begin(), l.end(), isDigit)) return false;
    left_ = l.toLongLong();
    body_.reserve(static_cast<qsizetype>(std::min(left_, kReserveAtMost)));
    if (left_ == 0) {
        state_ = State::Done;
    } else {
        part_ = Part::Body;
    }
    return true;
}

bool HttpAnswerReader::chunkSize(const QByteArray& line) {
    qsizetype i = 0;
    qint64 size = 0;
    for (; i < line.size() && hexValue(line[i]) >= 0; ++i) {
        // At most 15 hex digits, which is below 2^60 and fits a qint64. "1a;x=1" gives 26, with
        // the extension ignored.
        if (i >= 15) return false;
        size = size * 16 + hexValue(line[i]);
    }
    if (i == 0) return false;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < line.size() && line[i] != ';') return false;  // else an extension, not used
    left_ = size;
    return true;
}

void HttpAnswerReader::takeBody(qsizetype upTo) {
    // Takes what is there: with 100 bytes due and 30 pending, 30 are moved and left_ becomes 70,
    // so parse waits in the same part.
    const qsizetype n = std::min<qint64>(upTo, pending_.size() - at_);
    body_.append(pending_.constData() + at_, n);
    at_ += n;
    left_ -= n;
}

}  // namespace adr
