#include "exporter/HttpRequest.h"

#include <QByteArrayView>
#include <QList>
#include <cctype>

namespace {

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(const QByteArray& text) {
    if (text.isEmpty()) {
        return false;
    }
    for (const char c : text) {
        if (!isTokenChar(c)) {
            return false;
        }
    }
    return true;
}

// A header value holds visible characters, spaces and tabs only.
bool isFieldValue(const QByteArray& value) {
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f) {
            return false;
        }
    }
    return true;
}

// The headers the exporter reads, which must come once.
bool readByExporter(const QByteArray& name) {
    return name == "authorization" || name == "x-prometheus-scrape-timeout-seconds" ||
           name == "content-length" || name == "transfer-encoding" || name == "host";
}

HttpError error(int status, const char* message) {
    return HttpError{status, QString::fromLatin1(message)};
}

} // namespace

std::optional<QByteArray> HttpRequest::header(const char* name) const {
    for (const auto& [key, value] : headers) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

qsizetype headEnd(const QByteArray& received) {
    const qsizetype crlf = received.indexOf("\r\n\r\n");
    return crlf < 0 ? -1 : crlf + 4;
}

std::variant<HttpRequest, HttpError> parseRequestHead(const QByteArray& head) {
    // The lines, split at CR LF; a lone CR or LF is refused below.
    QList<QByteArray> trimmed;
    for (qsizetype from = 0; from <= head.size();) {
        qsizetype to = head.indexOf("\r\n", from);
        if (to < 0) {
            to = head.size();
        }
        trimmed.append(head.mid(from, to - from));
        from = to + 2;
    }
    for (const QByteArray& line : trimmed) {
        if (line.contains('\r') || line.contains('\n')) {
            return error(400, "each line of a request ends with CR LF");
        }
    }
    if (trimmed.front().isEmpty()) {
        return error(400, "no request line");
    }
    const QByteArray& requestLine = trimmed.front();
    if (requestLine.size() > kMaxRequestLine) {
        return error(414, "the request line is too long");
    }
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || !isToken(parts[0])) {
        return error(400, "the request line is not METHOD TARGET VERSION");
    }
    if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0") {
        if (!parts[2].startsWith("HTTP/")) {
            return error(400, "the request line is not METHOD TARGET VERSION");
        }
        return error(505, "only HTTP/1.0 and HTTP/1.1 are spoken");
    }
    HttpRequest request;
    request.method = parts[0];
    const QByteArray& target = parts[1];
    if (!target.startsWith('/')) {
        return error(400, "the target is not a path");
    }
    for (const char c : target) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f) {
            return error(400, "the target holds a character that must be percent-encoded");
        }
    }
    const qsizetype question = target.indexOf('?');
    request.path = question < 0 ? target : target.left(question);
    if (question >= 0) {
        request.hasQuery = true;
        request.query = target.mid(question + 1);
    }
    if (trimmed.size() - 1 > kMaxHeaderCount) {
        return error(431, "too many header lines");
    }
    for (qsizetype i = 1; i < trimmed.size(); ++i) {
        const QByteArray& line = trimmed[i];
        if (line.isEmpty()) {
            return error(400, "a blank line inside the head");
        }
        if (line.front() == ' ' || line.front() == '\t') {
            return error(400, "folded header lines are not taken");
        }
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = colon < 0 ? QByteArray() : line.left(colon).toLower();
        if (!isToken(name)) {
            return error(400, "a header line is not NAME: VALUE");
        }
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (!isFieldValue(value)) {
            return error(400, "a header's value holds a control character");
        }
        if (readByExporter(name) && request.header(name.constData())) {
            return error(400, "a header is given twice");
        }
        request.headers.emplace_back(name, value);
    }
    if (request.header("transfer-encoding") ||
        request.header("content-length").value_or("0") != "0") {
        return error(400, "a request here has no body");
    }
    return request;
}

std::optional<std::vector<std::pair<QString, QString>>> queryItems(const QByteArray& query) {
    std::vector<std::pair<QString, QString>> items;
    if (query.isEmpty()) {
        return items;
    }
    for (const QByteArray& part : query.split('&')) {
        const qsizetype equals = part.indexOf('=');
        QByteArray key = equals < 0 ? part : part.left(equals);
        QByteArray value = equals < 0 ? QByteArray() : part.mid(equals + 1);
        key.replace('+', ' ');
        value.replace('+', ' ');
        const auto decode = [](const QByteArray& text) -> std::optional<QString> {
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (text[i] != '%') {
                    continue;
                }
                if (i + 2 >= text.size() ||
                    !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                    !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
                    return std::nullopt;
                }
            }
            const QByteArray bytes = QByteArray::fromPercentEncoding(text);
            const QString decoded = QString::fromUtf8(bytes);
            // Text that is no UTF-8 does not round-trip.
            if (decoded.toUtf8() != bytes) {
                return std::nullopt;
            }
            return decoded;
        };
        const std::optional<QString> decodedKey = decode(key);
        const std::optional<QString> decodedValue = decode(value);
        if (!decodedKey || !decodedValue) {
            return std::nullopt;
        }
        items.emplace_back(*decodedKey, *decodedValue);
    }
    return items;
}
