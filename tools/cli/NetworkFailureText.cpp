#include "cli/NetworkFailureText.h"

#include "cli/CliText.h"
#include "device/PortTerms.h"

QString networkFailureText(NetworkPort::Failure failure) {
    const std::optional<device::PortTerm> term = device::networkFailureTerm(failure);
    if (!term) {
        return {};
    }
    const QString words = text(portTermText(*term));
    // A busy server's words quote its notice.
    return *term == device::PortTerm::NetServerBusy
               ? words.arg(QString::fromLatin1(NetworkPort::busyNotice()))
               : words;
}
