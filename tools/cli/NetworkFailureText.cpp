#include "NetworkFailureText.h"

#include "CliText.h"

QString networkFailureText(NetworkPort::Failure failure) {
    switch (failure) {
    case NetworkPort::Failure::None:
        return {};
    case NetworkPort::Failure::Refused:
        return text(Text::NetRefused);
    case NetworkPort::Failure::Unreachable:
        return text(Text::NetUnreachable);
    case NetworkPort::Failure::HostNotFound:
        return text(Text::NetHostNotFound);
    case NetworkPort::Failure::Timeout:
        return text(Text::NetTimeout);
    case NetworkPort::Failure::NotRfc2217:
        return text(Text::NetNotRfc2217);
    case NetworkPort::Failure::LineRefused:
        return text(Text::NetLineRefused);
    case NetworkPort::Failure::ClosedByServer:
        return text(Text::NetClosed);
    case NetworkPort::Failure::ServerBusy:
        return text(Text::StateBusyAtServer).arg(QString::fromLatin1(NetworkPort::busyNotice()));
    case NetworkPort::Failure::ConnectionBroken:
        break;
    }
    return text(Text::NetBroken);
}
