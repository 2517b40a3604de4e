#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace Tolva::FileServer {

// Where the file parts of a multipart body go, as they arrive. A false answer stops the reader.
class MultipartSink {
public:
    virtual ~MultipartSink() = default;
    virtual bool beginFile(const QString& name) = 0;
    virtual bool write(QByteArrayView bytes) = 0;
    virtual bool endFile() = 0;
};

// The multipart boundary of a Content-Type value: the first ";"-separated piece that begins with
// "boundary=", without surrounding double quotes. The media type is not examined.
std::optional<QByteArray> multipartBoundary(const QString& contentType);

// Splits a multipart body fed in pieces of any size and streams each part that names a non-empty file
// into the sink; the body is never held whole. At most the delimiter's length plus two bytes of content
// wait for the next piece, and a part head longer than `maximumPartHeadSize` skips its part.
//
// Parts are found by "--" + boundary anywhere in the body; bytes before the first delimiter are no
// part; "--" right after a delimiter closes the body. A part's leading CR LF is skipped; its head runs
// to the first CR LF CR LF (none: the part is skipped) and must be UTF-8; the first `filename="…"` of a
// Content-Disposition line names the file (empty: skipped); the content loses one trailing CR LF, and
// empty content makes no file. A body without a closing delimiter ends its last part at `finish()`.
class MultipartReader {
public:
    static constexpr qsizetype maximumPartHeadSize = 16 * 1024;

    MultipartReader(const QByteArray& boundary, MultipartSink& sink);

    // False once the sink refused something; later calls do nothing.
    bool feed(QByteArrayView bytes);
    bool finish();

private:
    enum class State { preamble, afterDelimiter, partHead, content, closed };

    void process();
    void readPartHead();
    void readContent();
    void emitContent(QByteArrayView bytes);
    void endPart(QByteArrayView lastBytes);

    QByteArray delimiter_;
    MultipartSink& sink_;
    QByteArray buffer_;
    State state_ = State::preamble;
    bool waiting_ = false;
    std::optional<QString> fileName_; // the part being read names a file
    bool fileOpen_ = false;
    bool failed_ = false;
};

// The file name a part head gives, as the reader reads it; none when the part carries no file.
std::optional<QString> partFileName(QByteArrayView head);

} // namespace Tolva::FileServer
