#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

// The bounds of a request's head: its request line, its header lines and
// how many there are. A request has no body here: none of the exporter's
// endpoints takes one.
inline constexpr qsizetype kMaxRequestLine = 4096;
inline constexpr qsizetype kMaxRequestHead = 16384;
inline constexpr int kMaxHeaderCount = 64;

struct HttpRequest {
    QByteArray method;
    // The path as sent, without the query, percent-encoded.
    QByteArray path;
    // The query as sent, after the "?", percent-encoded; empty without one.
    QByteArray query;
    bool hasQuery = false;
    // Header names in lower case, values without surrounding white space.
    std::vector<std::pair<QByteArray, QByteArray>> headers;

    // The value of the header (name in lower case); nothing when it is
    // absent. A header given twice is refused when the head is read.
    std::optional<QByteArray> header(const char* name) const;
};

struct HttpError {
    int status = 400;
    QString message;
};

// Where the head ends in the bytes received so far (the index just past the
// blank line), or -1 while it has not ended.
qsizetype headEnd(const QByteArray& received);

// Reads a request head (the request line and the header lines up to, not
// including, the blank line). Refused with 400: a malformed request line or
// header line, a target that is not a path, folded header lines, a header
// the exporter reads given twice, a body; 414 a request line over
// kMaxRequestLine; 431 more than kMaxHeaderCount headers; 505 an HTTP
// version other than 1.0 and 1.1.
std::variant<HttpRequest, HttpError> parseRequestHead(const QByteArray& head);

// The values of a query's parameter, decoded; a query that is not
// well-formed percent-encoding gives nothing.
std::optional<std::vector<std::pair<QString, QString>>> queryItems(const QByteArray& query);
