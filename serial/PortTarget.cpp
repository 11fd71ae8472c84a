#include "serial/PortTarget.h"

#include <QHostAddress>

namespace {

struct Scheme {
    const char* prefix;
    PortTarget::Kind kind;
};

constexpr Scheme kSchemes[] = {
    {"tcp://", PortTarget::Kind::Tcp},
    {"rfc2217://", PortTarget::Kind::Rfc2217},
};

PortTargetParse failure(PortTargetError error) {
    return PortTargetParse{std::nullopt, error};
}

// HOST:PORT after the scheme.
PortTargetParse parseEndpoint(PortTarget::Kind kind, const QString& endpoint) {
    PortTarget target;
    target.kind = kind;
    QString portText;
    if (endpoint.startsWith(QLatin1Char('['))) {
        const qsizetype close = endpoint.indexOf(QLatin1Char(']'));
        if (close < 0) {
            return failure(PortTargetError::BadAddress);
        }
        target.host = endpoint.mid(1, close - 1);
        const QHostAddress address(target.host);
        if (address.protocol() != QAbstractSocket::IPv6Protocol) {
            return failure(PortTargetError::BadAddress);
        }
        const QString rest = endpoint.mid(close + 1);
        if (!rest.startsWith(QLatin1Char(':'))) {
            return failure(PortTargetError::MissingPort);
        }
        portText = rest.mid(1);
    } else {
        const qsizetype colon = endpoint.lastIndexOf(QLatin1Char(':'));
        target.host = colon < 0 ? endpoint : endpoint.left(colon);
        if (target.host.isEmpty()) {
            return failure(PortTargetError::MissingHost);
        }
        if (colon < 0) {
            return failure(PortTargetError::MissingPort);
        }
        // An IPv6 address names its port only inside brackets.
        if (target.host.contains(QLatin1Char(':'))) {
            return failure(PortTargetError::BadAddress);
        }
        portText = endpoint.mid(colon + 1);
    }
    if (portText.isEmpty()) {
        return failure(PortTargetError::MissingPort);
    }
    // Digits only: toUInt would also take a sign or white space.
    for (const QChar c : portText) {
        if (!c.isDigit() || c.unicode() > 127) {
            return failure(PortTargetError::BadPort);
        }
    }
    bool ok = false;
    const unsigned int port = portText.toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        return failure(PortTargetError::BadPort);
    }
    target.port = static_cast<uint16_t>(port);
    return PortTargetParse{target, PortTargetError::None};
}

} // namespace

QString PortTarget::text() const {
    switch (kind) {
    case Kind::LocalPath:
        return path;
    case Kind::Tcp:
    case Kind::Rfc2217:
        break;
    }
    const QString scheme =
        QLatin1String(kind == Kind::Tcp ? kSchemes[0].prefix : kSchemes[1].prefix);
    const QString shownHost =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return scheme + shownHost + QLatin1Char(':') + QString::number(port);
}

PortTargetParse parsePortTarget(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return failure(PortTargetError::Empty);
    }
    for (const Scheme& scheme : kSchemes) {
        const QLatin1String prefix(scheme.prefix);
        if (trimmed.startsWith(prefix, Qt::CaseInsensitive)) {
            return parseEndpoint(scheme.kind, trimmed.mid(prefix.size()));
        }
    }
    if (trimmed.contains(QLatin1String("://"))) {
        return failure(PortTargetError::UnknownScheme);
    }
    if (!trimmed.startsWith(QLatin1Char('/'))) {
        return failure(PortTargetError::RelativePath);
    }
    PortTarget target;
    target.path = trimmed;
    return PortTargetParse{target, PortTargetError::None};
}
