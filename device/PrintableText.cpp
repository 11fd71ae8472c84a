#include "device/PrintableText.h"

#include <QChar>
#include <QList>

#include <cstdio>

namespace {

// Characters that show nothing of themselves yet change what is shown: a
// byte-order mark or zero-width space that hides in "3", a bidirectional
// override that turns the text around, a line separator.
bool invisible(char32_t codePoint) {
    switch (QChar::category(codePoint)) {
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// The length of the valid UTF-8 sequence starting at i, or 0 when the byte at
// i does not start one. Overlong forms, surrogates and code points beyond
// U+10FFFF are not valid.
size_t sequenceLength(const std::string& bytes, size_t i, char32_t& codePoint) {
    const auto byteAt = [&bytes](size_t at) { return static_cast<unsigned char>(bytes[at]); };
    const unsigned char lead = byteAt(i);
    size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if ((lead & 0xe0) == 0xc0) {
        length = 2;
        minimum = 0x80;
        codePoint = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3;
        minimum = 0x800;
        codePoint = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4;
        minimum = 0x10000;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > bytes.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = byteAt(i + k);
        if ((next & 0xc0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (next & 0x3f);
    }
    const bool surrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;
    if (codePoint < minimum || codePoint > 0x10ffff || surrogate) {
        return 0;
    }
    return length;
}

QString escape(const char* format, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

} // namespace

QString printableText(const QString& text) {
    return printableText(text.toStdString());
}

QString printableText(const std::string& bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    size_t i = 0;
    while (i < bytes.size()) {
        char32_t codePoint = 0;
        const size_t length = sequenceLength(bytes, i, codePoint);
        if (length == 0) {
            text += escape("\\x%02x", static_cast<unsigned char>(bytes[i]));
            ++i;
            continue;
        }
        if (codePoint == '\r') {
            text += QLatin1String("\\r");
        } else if (codePoint == '\n') {
            text += QLatin1String("\\n");
        } else if (codePoint == '\t') {
            text += QLatin1String("\\t");
        } else if (codePoint == '\\') {
            text += QLatin1String("\\\\");
        } else if (codePoint < 0x20 || codePoint == 0x7f) {
            text += escape("\\x%02x", static_cast<unsigned>(codePoint));
        } else if ((codePoint >= 0x80 && codePoint <= 0x9f) || invisible(codePoint)) {
            text += escape(codePoint <= 0xffff ? "\\u%04x" : "\\U%08x",
                           static_cast<unsigned>(codePoint));
        } else {
            text += QString::fromUtf8(bytes.data() + i, static_cast<qsizetype>(length));
        }
        i += length;
    }
    return text;
}

QString terminalSafe(const QString& line) {
    QString text;
    text.reserve(line.size());
    for (const char32_t codePoint : line.toUcs4()) {
        if (codePoint == '\n' || codePoint == '\t') {
            text += QChar(codePoint);
        } else if (codePoint < 0x20 || codePoint == 0x7f) {
            text += escape("\\x%02x", static_cast<unsigned>(codePoint));
        } else if ((codePoint >= 0x80 && codePoint <= 0x9f) || invisible(codePoint)) {
            text += escape(codePoint <= 0xffff ? "\\u%04x" : "\\U%08x",
                           static_cast<unsigned>(codePoint));
        } else {
            text += QString::fromUcs4(&codePoint, 1);
        }
    }
    return text;
}
