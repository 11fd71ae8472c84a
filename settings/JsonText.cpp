#include "settings/JsonText.h"

#include <QSet>

#include <algorithm>

#include <vector>

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Reads the string whose opening quote is at text[start] and returns its
// decoded text; end is left just past the closing quote (or at the end of
// the text). Unknown escapes stand for the escaped character, as Qt's parser
// takes them.
QString readString(const QByteArray& text, qsizetype start, qsizetype& end) {
    QString decoded;
    QByteArray raw;
    qsizetype i = start + 1;
    while (i < text.size() && text[i] != '"') {
        if (text[i] != '\\') {
            // The plain bytes up to the next quote or escape, taken at once.
            qsizetype run = i + 1;
            while (run < text.size() && text[run] != '"' && text[run] != '\\') {
                ++run;
            }
            raw += text.sliced(i, run - i);
            i = run;
            continue;
        }
        decoded += QString::fromUtf8(raw);
        raw.clear();
        if (i + 1 >= text.size()) {
            i = text.size();
            break;
        }
        const char escaped = text[i + 1];
        i += 2;
        switch (escaped) {
        case 'b':
            decoded += QChar(u'\b');
            break;
        case 'f':
            decoded += QChar(u'\f');
            break;
        case 'n':
            decoded += QChar(u'\n');
            break;
        case 'r':
            decoded += QChar(u'\r');
            break;
        case 't':
            decoded += QChar(u'\t');
            break;
        case 'u': {
            char16_t unit = 0;
            for (int digit = 0; digit < 4 && i < text.size(); ++digit, ++i) {
                unit = static_cast<char16_t>(unit * 16 + std::max(hexDigit(text[i]), 0));
            }
            decoded += QChar(unit);
            break;
        }
        default:
            decoded += QChar(static_cast<unsigned char>(escaped));
            break;
        }
    }
    decoded += QString::fromUtf8(raw);
    end = i < text.size() ? i + 1 : i;
    return decoded;
}

// Where the string whose opening quote is at text[start] ends, as
// readString() finds it, without decoding it: a value's text is not needed.
qsizetype skipString(const QByteArray& text, qsizetype start) {
    qsizetype i = start + 1;
    while (i < text.size() && text[i] != '"') {
        if (text[i] != '\\') {
            ++i;
            continue;
        }
        if (i + 1 >= text.size()) {
            i = text.size();
            break;
        }
        const char escaped = text[i + 1];
        i += 2;
        if (escaped == 'u') {
            i = std::min(i + 4, text.size());
        }
    }
    return i < text.size() ? i + 1 : i;
}

// One open object or array while scanning.
struct Container {
    bool isObject = false;
    QString path;
    QSet<QString> keys;
    // Object: the last key read, and whether the next string is a key.
    QString key;
    bool expectKey = true;
    // Array: the index of the current element.
    int index = 0;
};

QString childPath(const Container& parent) {
    if (!parent.isObject) {
        return parent.path + QStringLiteral("[%1]").arg(parent.index);
    }
    return parent.path.isEmpty() ? parent.key : parent.path + u'.' + parent.key;
}

} // namespace

TextPosition textPosition(const QByteArray& text, qsizetype offset) {
    const qsizetype end = std::min(offset, text.size());
    qsizetype i = text.startsWith(kByteOrderMark) ? qsizetype(3) : 0;
    TextPosition position;
    for (; i < end; ++i) {
        if (text[i] == '\n') {
            ++position.line;
            position.column = 1;
        } else if (!isContinuationByte(text[i])) {
            ++position.column;
        }
    }
    return position;
}

std::optional<DuplicateKey> findDuplicateKey(const QByteArray& text) {
    // An explicit stack, so that deep nesting costs memory, not call depth.
    std::vector<Container> open;
    qsizetype i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '{' || c == '[') {
            Container container;
            container.isObject = c == '{';
            if (!open.empty()) {
                container.path = childPath(open.back());
            }
            open.push_back(std::move(container));
            ++i;
        } else if (c == '}' || c == ']') {
            if (!open.empty()) {
                open.pop_back();
            }
            ++i;
        } else if (c == ',') {
            if (!open.empty()) {
                open.back().expectKey = true;
                ++open.back().index;
            }
            ++i;
        } else if (c == '"') {
            if (open.empty() || !open.back().isObject || !open.back().expectKey) {
                i = skipString(text, i);
                continue;
            }
            qsizetype end = i;
            const QString key = readString(text, i, end);
            Container& object = open.back();
            object.key = key;
            object.expectKey = false;
            if (object.keys.contains(key)) {
                return DuplicateKey{childPath(object), textPosition(text, i)};
            }
            object.keys.insert(key);
            i = end;
        } else {
            ++i;
        }
    }
    return std::nullopt;
}
