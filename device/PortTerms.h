#pragma once

#include "serial/NetworkPort.h"
#include "serial/PermissionAdvice.h"

#include <optional>

// What both front-ends say about a port that did not open or was lost: why a
// network port failed, and how to get the permission a local port refused.
// Which text a failure or an advice gets is decided here once; the words are
// here once too, each front-end's in its own form: the window names the
// target itself ({target}, {group}, {path}) and writes sentences, the command
// line puts the port's name first and fills in %1 (the port), %2 (the group)
// and %3 (the path), or for a busy server %1 (its notice).
namespace device {

enum class PortTerm {
    NetRefused,
    NetUnreachable,
    NetHostNotFound,
    NetTimeout,
    NetNotRfc2217,
    NetLineRefused,
    NetClosed,
    NetServerBusy,
    NetBroken,
    JoinGroup,
    GroupDenied,
    Count
};

struct PortWords {
    const char* english;
    const char* german;
};

struct PortTermWords {
    PortTerm term;
    PortWords window;
    PortWords commandLine;
};

inline constexpr PortTermWords kPortTerms[] = {
    {PortTerm::NetRefused,
     {"{target} refused the connection (nothing listens there)",
      "{target} hat die Verbindung abgewiesen (dort wartet kein Dienst)"},
     {"connection refused (nothing listens there)",
      "Verbindung abgewiesen (dort wartet kein Dienst)"}},
    {PortTerm::NetUnreachable,
     {"{target} is unreachable", "{target} ist nicht erreichbar"},
     {"host unreachable", "Host nicht erreichbar"}},
    {PortTerm::NetHostNotFound,
     {"{target}: host name not resolved", "{target}: Hostname nicht aufgelöst"},
     {"host name not resolved", "Hostname nicht aufgelöst"}},
    {PortTerm::NetTimeout,
     {"{target} did not answer in time", "{target} hat nicht rechtzeitig geantwortet"},
     {"no answer in time", "keine rechtzeitige Antwort"}},
    {PortTerm::NetNotRfc2217,
     {"{target} does not control its serial port (no RFC 2217)",
      "{target} steuert seine serielle Schnittstelle nicht (kein RFC 2217)"},
     {"the server does not control its serial port (no RFC 2217)",
      "der Server steuert seine serielle Schnittstelle nicht (kein RFC 2217)"}},
    {PortTerm::NetLineRefused,
     {"{target} did not set its serial port to 115200 8N1",
      "{target} hat seine serielle Schnittstelle nicht auf 115200 8N1 gestellt"},
     {"the server did not set its serial port to 115200 8N1",
      "der Server hat seine serielle Schnittstelle nicht auf 115200 8N1 gestellt"}},
    {PortTerm::NetClosed,
     {"{target}: closed by the server", "{target}: vom Server beendet"},
     {"closed by the server", "vom Server beendet"}},
    {PortTerm::NetServerBusy,
     {"{target}: busy (the server says another client holds its port)",
      "{target}: belegt (laut Server hält ein anderer Client seine Schnittstelle)"},
     {"busy (the server says \"%1\")", "belegt (der Server meldet \"%1\")"}},
    {PortTerm::NetBroken,
     {"the connection to {target} broke", "die Verbindung zu {target} ist abgebrochen"},
     {"the connection broke", "die Verbindung ist abgebrochen"}},
    {PortTerm::JoinGroup,
     {"\nYour user must be a member of the group \"{group}\" that owns {path} (sudo usermod -aG "
      "{group} $USER); then log out and in again.",
      "\nIhr Benutzer muss Mitglied der Gruppe \"{group}\" sein, der {path} gehört (sudo usermod "
      "-aG {group} $USER); danach ab- und wieder anmelden."},
     {"%1: permission denied; your user must be a member of the group \"%2\" that owns %3 "
      "(sudo usermod -aG %2 $USER), then log out and in again",
      "%1: Zugriff verweigert; Ihr Benutzer muss Mitglied der Gruppe \"%2\" sein, der %3 "
      "gehört (sudo usermod -aG %2 $USER); danach ab- und wieder anmelden"}},
    {PortTerm::GroupDenied,
     {"\nThe permissions of {path} do not let its group \"{group}\" read and write it; a udev "
      "rule or the administrator must grant that group read and write access.",
      "\nDie Zugriffsrechte von {path} erlauben der Gruppe \"{group}\" nicht das Lesen und "
      "Schreiben; eine udev-Regel oder der Administrator muss dieser Gruppe Lese- und "
      "Schreibzugriff geben."},
     {"%1: permission denied; the permissions of %3 do not let its group \"%2\" read and write "
      "it; a udev rule or the administrator must grant that group read and write access",
      "%1: Zugriff verweigert; die Zugriffsrechte von %3 erlauben der Gruppe \"%2\" nicht das "
      "Lesen und Schreiben; eine udev-Regel oder der Administrator muss dieser Gruppe Lese- und "
      "Schreibzugriff geben"}},
};

// A term's words; the table holds every term once, in the order of the
// enumeration, so that the text tables can take them while they are built.
constexpr const PortTermWords& portWords(PortTerm term) {
    return kPortTerms[static_cast<int>(term)];
}

constexpr bool portTermsInOrder() {
    for (int i = 0; i < static_cast<int>(PortTerm::Count); ++i) {
        if (static_cast<int>(kPortTerms[i].term) != i) {
            return false;
        }
    }
    return sizeof kPortTerms / sizeof kPortTerms[0] == static_cast<int>(PortTerm::Count);
}
static_assert(portTermsInOrder());

// The term that says why a network port failed: a connection lost for no
// reason of its own broke. Nothing for None, which is no failure.
constexpr std::optional<PortTerm> networkFailureTerm(NetworkPort::Failure failure) {
    switch (failure) {
    case NetworkPort::Failure::None:
        return std::nullopt;
    case NetworkPort::Failure::Refused:
        return PortTerm::NetRefused;
    case NetworkPort::Failure::Unreachable:
        return PortTerm::NetUnreachable;
    case NetworkPort::Failure::HostNotFound:
        return PortTerm::NetHostNotFound;
    case NetworkPort::Failure::Timeout:
        return PortTerm::NetTimeout;
    case NetworkPort::Failure::NotRfc2217:
        return PortTerm::NetNotRfc2217;
    case NetworkPort::Failure::LineRefused:
        return PortTerm::NetLineRefused;
    case NetworkPort::Failure::ClosedByServer:
        return PortTerm::NetClosed;
    case NetworkPort::Failure::ServerBusy:
        return PortTerm::NetServerBusy;
    case NetworkPort::Failure::ConnectionBroken:
        break;
    }
    return PortTerm::NetBroken;
}

// The term that tells how to get the permission a local port refused.
constexpr PortTerm permissionTerm(PermissionAdvice::Kind kind) {
    return kind == PermissionAdvice::Kind::GroupDenied ? PortTerm::GroupDenied
                                                       : PortTerm::JoinGroup;
}

} // namespace device
