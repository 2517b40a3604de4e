/*
 * Cuts a multipart body into parts while it arrives and hands the content of file parts to a sink.
 * feed() appends to buffer_, and process() runs the state machine until a state needs more bytes,
 * the body is closed or the sink refuses. A part's head sets fileName_, which decides whether
 * emitContent() passes the bytes on or drops them. finish() has to follow the last feed(), because
 * bytes held back for a possible delimiter are released there.
 */
#include "TolvaCore/Nearby/FileServer/MultipartReader.h"

#include "TolvaCore/Nearby/FileServer/HttpRequestHead.h"

#include <QStringList>

namespace Tolva::FileServer {

namespace {

const QByteArrayView crlf("\r\n");

QByteArrayView withoutTrailingCrlf(QByteArrayView bytes)
{
    return bytes.endsWith(crlf) ? bytes.chopped(2) : bytes;
}

} // namespace

std::optional<QByteArray> multipartBoundary(const QString& contentType)
{
    static const QString key = QStringLiteral("boundary=");
    for (const QStringView piece : QStringView(contentType).split(u';')) {
        const QStringView trimmed = trimmedOfBlanks(piece);
        if (!trimmed.startsWith(key))
            continue;
        QStringView value = trimmed.mid(key.size());
        // A lone double quote both starts and ends the value; the size check turns it into an
        // empty boundary.
        if (value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.size() >= 2 ? value.mid(1, value.size() - 2) : QStringView();
        return value.toUtf8();
    }
    return std::nullopt;
}

std::optional<QString> partFileName(QByteArrayView head)
{
    const std::optional<QString> text = decodeUtf8(head);
    if (!text)
        return std::nullopt;
    static const QString key = QStringLiteral("filename=\"");
    for (const QStringView line : QStringView(*text).split(u"\r\n")) {
        if (!line.toString().toLower().contains(QStringLiteral("content-disposition")))
            continue;
        const qsizetype at = line.indexOf(key);
        if (at < 0)
            continue;
        const qsizetype close = line.indexOf(u'"', at + key.size());
        if (close < 0)
            continue;
        // For filename="a.mp3" at position 0 the key takes 10 characters and the closing quote is
        // at 15, which leaves 15 - 0 - 10 = 5 characters.
        const QStringView name = line.mid(at + key.size(), close - at - key.size());
        if (name.isEmpty())
            return std::nullopt;
        return name.toString();
    }
    return std::nullopt;
}

MultipartReader::MultipartReader(const QByteArray& boundary, MultipartSink& sink)
    : delimiter_(QByteArrayLiteral("--") + boundary), sink_(sink)
{
}

bool MultipartReader::feed(QByteArrayView bytes)
{
    if (failed_ || state_ == State::closed)
        return !failed_;
    buffer_.append(bytes);
    process();
    return !failed_;
}

bool MultipartReader::finish()
{
    if (failed_)
        return false;
    process();
    // Nothing more can complete a delimiter now, so what readContent() held back is content and
    // goes out as the part's last bytes.
    if (state_ == State::content)
        endPart(buffer_);
    buffer_.clear();
    state_ = State::closed;
    return !failed_;
}

void MultipartReader::process()
{
    waiting_ = false;
    while (!waiting_ && !failed_) {
        switch (state_) {
        case State::preamble: {
            const qsizetype at = buffer_.indexOf(delimiter_);
            if (at < 0) {
                // A delimiter may be split between two pieces, so its length less one stays. With
                // "--abc" and a buffer of "xx--ab", 6 - 4 = 2 bytes go and "--ab" waits for its
                // "c". The lower bound of 0 covers a buffer shorter than that.
                buffer_.remove(0, std::max<qsizetype>(0, buffer_.size() - (delimiter_.size() - 1)));
                waiting_ = true;
            } else {
                buffer_.remove(0, at + delimiter_.size());
                state_ = State::afterDelimiter;
            }
            break;
        }
        case State::afterDelimiter:
            // Two bytes are needed to tell a closing "--" from the CR LF before a part head.
            if (buffer_.size() < 2) {
                waiting_ = true;
            } else if (buffer_.startsWith("--")) {
                buffer_.clear();
                state_ = State::closed;
            } else {
                if (buffer_.startsWith(crlf))
                    buffer_.remove(0, 2);
                state_ = State::partHead;
            }
            break;
        case State::partHead:
            readPartHead();
            break;
        case State::content:
            readContent();
            break;
        case State::closed:
            buffer_.clear();
            waiting_ = true;
            break;
        }
    }
}

void MultipartReader::readPartHead()
{
    const qsizetype headEnd = buffer_.indexOf("\r\n\r\n");
    const qsizetype next = buffer_.indexOf(delimiter_);
    // A delimiter ahead of the blank line means the part has no complete head, so it is skipped
    // and reading resumes after that delimiter.
    if (next >= 0 && (headEnd < 0 || headEnd + 4 > next)) {
        buffer_.remove(0, next + delimiter_.size());
        state_ = State::afterDelimiter;
        return;
    }
    // Past the limit once a head end could no longer come within it, whatever the pieces fed.
    if (headEnd > maximumPartHeadSize || (headEnd < 0 && buffer_.size() > maximumPartHeadSize + 3)) {
        // Without a name emitContent() drops the bytes, so the content state merely looks for the
        // next delimiter. The 3 extra bytes allow for a head of exactly 16384 bytes whose final LF
        // has not arrived.
        fileName_.reset();
        state_ = State::content;
        return;
    }
    if (headEnd < 0) {
        waiting_ = true;
        return;
    }
    fileName_ = partFileName(QByteArrayView(buffer_).first(headEnd));
    fileOpen_ = false;
    buffer_.remove(0, headEnd + 4);
    state_ = State::content;
}

void MultipartReader::readContent()
{
    const qsizetype at = buffer_.indexOf(delimiter_);
    if (at >= 0) {
        endPart(QByteArrayView(buffer_).first(at));
        buffer_.remove(0, at + delimiter_.size());
        if (!failed_)
            state_ = State::afterDelimiter;
        return;
    }
    // Kept back: a delimiter's beginning and the CR LF that may stand before it.
    const qsizetype keep = delimiter_.size() + 1;
    // With a 5-byte delimiter 6 bytes stay: CR LF and 4 delimiter bytes. A CR LF already written
    // could not be taken back from the sink.
    if (buffer_.size() > keep) {
        emitContent(QByteArrayView(buffer_).first(buffer_.size() - keep));
        buffer_.remove(0, buffer_.size() - keep);
    }
    waiting_ = true;
}

void MultipartReader::emitContent(QByteArrayView bytes)
{
    if (!fileName_ || bytes.isEmpty() || failed_)
        return;
    // The file is begun at its first non-empty bytes, which is how a part with empty content makes
    // no file.
    if (!fileOpen_) {
        if (!sink_.beginFile(*fileName_)) {
            failed_ = true;
            return;
        }
        fileOpen_ = true;
    }
    if (!sink_.write(bytes))
        failed_ = true;
}

void MultipartReader::endPart(QByteArrayView lastBytes)
{
    emitContent(withoutTrailingCrlf(lastBytes));
    if (fileOpen_ && !failed_ && !sink_.endFile())
        failed_ = true;
    fileOpen_ = false;
    fileName_.reset();
}

} // namespace Tolva::FileServer
