#include "cli/CliText.h"

#include "device/DeviceTerms.h"
#include "device/PortTerms.h"

#include <QByteArray>
#include <cstddef>
#include <cstdlib>
#include <optional>

namespace {

struct Entry {
    Text id;
    const char* english;
    const char* german;
    // The port term whose command-line words the entry holds, for the
    // entries taken from the core's port terms.
    std::optional<device::PortTerm> portTerm = std::nullopt;
};

// A row whose words are the device's terms, which the command line takes as they are.
constexpr Entry shared(Text id, device::Term term) {
    return {id, device::words(term).english, device::words(term).german};
}

// An entry whose words are the command line's of a port term.
constexpr Entry shared(Text id, device::PortTerm term) {
    const device::PortWords& words = device::portWords(term).commandLine;
    return {id, words.english, words.german, term};
}

constexpr Entry kTexts[] = {
    {Text::HelpMain,
     "Usage: nolvane-cli [--port PORT]... [--all] [--json] [--trace FILE] COMMAND [ARGS]\n"
     "\n"
     "Configures Nolvane liquid dispensers over their serial ports.\n"
     "\n"
     "Commands:\n"
     "  ports              list the serial ports and what answers on each\n"
     "  show               print a device's configuration\n"
     "  export [-o FILE]   write a device's configuration document\n"
     "  apply FILE         send a configuration document to devices\n"
     "  diff FILE          compare devices' configurations with a document\n"
     "  set KEY=VALUE...   change single settings of devices\n"
     "  save               have devices save their configuration\n"
     "  start, stop        start or stop dispensing in the device's drop mode\n"
     "  zero               zero the drop counter\n"
     "  factory-reset      restore the factory settings\n"
     "  watch              follow run state, counter and error code\n"
     "  history            print or --verify the change history\n"
     "  restore [ID]       send the configuration from before a recorded change\n"
     "\n"
     "Options:\n"
     "  --port PORT    COM1 to COM40, a device path such as /dev/ttyUSB0, or a\n"
     "                 network port tcp://HOST:PORT or rfc2217://HOST:PORT;\n"
     "                 may be repeated or given as a comma list\n"
     "  --all          every port where a Nolvane answers; each port left out\n"
     "                 where a dispenser may be is named, and one that the ports\n"
     "                 file names or that is busy or refused ends the run with 2\n"
     "  --json         machine-readable output\n"
     "  --trace FILE   record every byte sent and received, with timestamps\n"
     "  -h, --help     this text; COMMAND --help explains a command\n"
     "  --version      the program's name and version\n"
     "\n"
     "Exit status: 0 done, 1 usage error, output or change history not written, 2 port\n"
     "not opened,\n"
     "not a Nolvane, no answer or an answer that is no valid value, 3 the device did\n"
     "not take the configuration (diff: does not hold the document), 4 invalid\n"
     "configuration document (nothing sent), 128+N ended by signal N (Ctrl+C,\n"
     "SIGTERM, SIGHUP; each device says how far it got). With several devices the\n"
     "worst of them.\n",
     "Aufruf: nolvane-cli [--port PORT]... [--all] [--json] [--trace DATEI] BEFEHL "
     "[ARGUMENTE]\n"
     "\n"
     "Konfiguriert Nolvane-Flüssigkeitsdosierer über ihre seriellen Schnittstellen.\n"
     "\n"
     "Befehle:\n"
     "  ports              die seriellen Schnittstellen und was an jeder antwortet\n"
     "  show               die Konfiguration eines Geräts ausgeben\n"
     "  export [-o DATEI]  das Konfigurationsdokument eines Geräts schreiben\n"
     "  apply DATEI        ein Konfigurationsdokument an Geräte senden\n"
     "  diff DATEI         die Konfigurationen von Geräten mit einem Dokument vergleichen\n"
     "  set SCHLÜSSEL=WERT...  einzelne Einstellungen von Geräten ändern\n"
     "  save               Geräte ihre Konfiguration speichern lassen\n"
     "  start, stop        die Abgabe in der Dosierart des Geräts starten oder stoppen\n"
     "  zero               den Tropfenzähler auf null setzen\n"
     "  factory-reset      die Werkseinstellungen wiederherstellen\n"
     "  watch              Laufzustand, Zähler und Fehlercode verfolgen\n"
     "  history            den Änderungsverlauf ausgeben oder prüfen (--verify)\n"
     "  restore [KENNUNG]  die Konfiguration von vor einer Änderung senden\n"
     "\n"
     "Optionen:\n"
     "  --port PORT    COM1 bis COM40, ein Gerätepfad wie /dev/ttyUSB0 oder eine\n"
     "                 Netzwerkschnittstelle tcp://HOST:PORT oder rfc2217://HOST:PORT;\n"
     "                 mehrfach oder als Liste mit Kommas\n"
     "  --all          jede Schnittstelle, an der ein Nolvane antwortet; jede\n"
     "                 ausgelassene, an der ein Gerät sein kann, wird genannt, und\n"
     "                 eine in der Schnittstellendatei genannte, belegte oder\n"
     "                 verweigerte beendet den Lauf mit 2\n"
     "  --json         maschinenlesbare Ausgabe\n"
     "  --trace DATEI  jedes gesendete und empfangene Byte mit Zeitstempel aufzeichnen\n"
     "  -h, --help     dieser Text; BEFEHL --help erklärt einen Befehl\n"
     "  --version      Name und Version des Programms\n"
     "\n"
     "Rückgabewert: 0 erledigt, 1 Aufruffehler, Ausgabe oder Änderungsverlauf nicht\n"
     "geschrieben,\n"
     "2 Schnittstelle nicht geöffnet, kein Nolvane, keine Antwort oder eine Antwort,\n"
     "die kein gültiger Wert ist, 3 das Gerät hat die Konfiguration nicht übernommen\n"
     "(diff: hält das Dokument nicht), 4 ungültiges Konfigurationsdokument (nichts\n"
     "gesendet), 128+N beendet durch Signal N (Strg+C, SIGTERM, SIGHUP; jedes Gerät\n"
     "sagt, wie weit es kam). Bei mehreren Geräten der schlechteste.\n"},
    {Text::HelpPorts,
     "Usage: nolvane-cli ports [--json]\n"
     "\n"
     "Lists every present port COM1 to COM40 with its device path and adapter and\n"
     "what answers there: a Nolvane (firmware, device type, drop mode), not a\n"
     "Nolvane, busy (held by another program), permission denied (with the group to\n"
     "join) or no answer. All ports are asked at the same time.\n",
     "Aufruf: nolvane-cli ports [--json]\n"
     "\n"
     "Listet jede vorhandene Schnittstelle COM1 bis COM40 mit Gerätepfad und Adapter\n"
     "und was dort antwortet: ein Nolvane (Firmware, Gerätetyp, Dosierart), kein\n"
     "Nolvane, belegt (von einem anderen Programm), Zugriff verweigert (mit der\n"
     "Gruppe, der man beitreten muss) oder keine Antwort. Alle Schnittstellen werden\n"
     "gleichzeitig gefragt.\n"},
    {Text::HelpShow,
     "Usage: nolvane-cli --port PORT show [--json]\n"
     "\n"
     "Connects, reads the whole configuration as the window does and prints it with\n"
     "units and seconds, or under --json as a configuration document.\n",
     "Aufruf: nolvane-cli --port PORT show [--json]\n"
     "\n"
     "Verbindet, liest die ganze Konfiguration wie das Fenster und gibt sie mit\n"
     "Einheiten und Sekunden aus, mit --json als Konfigurationsdokument.\n"},
    {Text::HelpExport,
     "Usage: nolvane-cli --port PORT export [-o FILE]\n"
     "\n"
     "Writes the configuration document of each device to FILE, or to standard\n"
     "output without -o. FILE is replaced only once it is complete; a FIFO or a\n"
     "character device is written into instead, and any other kind of file is\n"
     "refused. With several devices FILE must contain {port}, which becomes each\n"
     "device's port name; two devices that would get the same file are refused\n"
     "before anything is written.\n",
     "Aufruf: nolvane-cli --port PORT export [-o DATEI]\n"
     "\n"
     "Schreibt das Konfigurationsdokument jedes Geräts in DATEI, ohne -o auf die\n"
     "Standardausgabe. DATEI wird erst ersetzt, wenn sie vollständig ist; in ein FIFO\n"
     "oder ein zeichenorientiertes Gerät wird stattdessen hineingeschrieben, jede\n"
     "andere Art Datei wird abgelehnt. Bei mehreren Geräten muss DATEI {port}\n"
     "enthalten; daraus wird der Name der Schnittstelle des Geräts. Zwei Geräte, die\n"
     "dieselbe Datei bekämen, werden abgelehnt, bevor etwas geschrieben wird.\n"},
    {Text::HelpApply,
     "Usage: nolvane-cli --port PORT apply FILE [--save] [--dry-run] [--change-type]\n"
     "\n"
     "Reads and checks the whole document first; an invalid one is refused (exit 4)\n"
     "and nothing is sent. A document for the other device type is refused unless\n"
     "--change-type is given. Then sends the settings in the window's order, reads\n"
     "every value back and compares (exit 3 when the device did not take them).\n"
     "  --save         save on the device, only after the read-back matched\n"
     "  --dry-run      print the commands that would be sent, in order; send none\n"
     "  --change-type  allow the document to change the device type\n"
     "As the window's Send, zeroes the drop counter after the settings\n"
     "(\"\\r!dropctr 0\\r\"), also while the device is dispensing.\n"
     "\n"
     "Each change is recorded in the change history first (see history);\n"
     "--no-history makes it without a record.\n",
     "Aufruf: nolvane-cli --port PORT apply DATEI [--save] [--dry-run] [--change-type]\n"
     "\n"
     "Liest und prüft zuerst das ganze Dokument; ein ungültiges wird abgelehnt\n"
     "(Rückgabewert 4) und nichts gesendet. Ein Dokument für den anderen Gerätetyp\n"
     "wird abgelehnt, außer mit --change-type. Dann werden die Einstellungen in der\n"
     "Reihenfolge des Fensters gesendet, jeder Wert zurückgelesen und verglichen\n"
     "(Rückgabewert 3, wenn das Gerät sie nicht übernommen hat).\n"
     "  --save         auf dem Gerät speichern, erst wenn das Zurücklesen stimmte\n"
     "  --dry-run      die Befehle, die gesendet würden, der Reihe nach ausgeben;\n"
     "                 keinen senden\n"
     "  --change-type  dem Dokument erlauben, den Gerätetyp zu ändern\n"
     "Wie Senden im Fenster wird nach den Einstellungen der Tropfenzähler auf null\n"
     "gesetzt (\"\\r!dropctr 0\\r\"), auch während das Gerät dosiert.\n"
     "\n"
     "Jede Änderung wird zuerst im Änderungsverlauf aufgezeichnet (siehe\n"
     "history); --no-history nimmt sie ohne Eintrag vor.\n"},
    {Text::HelpSet,
     "Usage: nolvane-cli --port PORT set KEY=VALUE... [--save] [--dry-run] [--change-type]\n"
     "\n"
     "As apply, with the device's current configuration changed by the given values,\n"
     "named as in the configuration document, for example: set dropNr=44 leadTime=3\n"
     "A changed lead time or dispensing duration keeps the idling time. A setting\n"
     "that the resulting drop mode does not use or that is never sent (initTime, the\n"
     "device's own) is refused (exit 4), as is keyMode for firmware without one.\n"
     "As the window's Send, zeroes the drop counter after the settings\n"
     "(\"\\r!dropctr 0\\r\"), also while the device is dispensing.\n"
     "Each change is recorded in the change history first (see history);\n"
     "--no-history makes it without a record.\n"
     "\n"
     "Keys: operatingMode dropMode dropNr leadTime intervalDispense idleTime interval\n"
     "timeBase initSystem initTime keyMode\n",
     "Aufruf: nolvane-cli --port PORT set SCHLÜSSEL=WERT... [--save] [--dry-run] "
     "[--change-type]\n"
     "\n"
     "Wie apply, mit der aktuellen Konfiguration des Geräts, geändert um die\n"
     "angegebenen Werte, benannt wie im Konfigurationsdokument, zum Beispiel:\n"
     "set dropNr=44 leadTime=3\n"
     "Eine geänderte Vorlaufzeit oder Abgabedauer behält die Leerlaufzeit. Eine\n"
     "Einstellung, die die sich ergebende Dosierart nicht verwendet oder die nie\n"
     "gesendet wird (initTime, ein eigener Wert des Geräts), wird abgelehnt\n"
     "(Rückgabewert 4), ebenso keyMode bei Firmware ohne Tastenmodi.\n"
     "Wie Senden im Fenster wird nach den Einstellungen der Tropfenzähler auf null\n"
     "gesetzt (\"\\r!dropctr 0\\r\"), auch während das Gerät dosiert.\n"
     "Jede Änderung wird zuerst im Änderungsverlauf aufgezeichnet (siehe\n"
     "history); --no-history nimmt sie ohne Eintrag vor.\n"
     "\n"
     "Schlüssel: operatingMode dropMode dropNr leadTime intervalDispense idleTime\n"
     "interval timeBase initSystem initTime keyMode\n"},
    {Text::HelpSave,
     "Usage: nolvane-cli --port PORT save\n"
     "\n"
     "Has the device save its working configuration, so that it keeps it when\n"
     "switched off.\n"
     "\n"
     "Each change is recorded in the change history first (see history);\n"
     "--no-history makes it without a record.\n",
     "Aufruf: nolvane-cli --port PORT save\n"
     "\n"
     "Lässt das Gerät seine aktuelle Konfiguration speichern, sodass es sie beim\n"
     "Ausschalten behält.\n"
     "\n"
     "Jede Änderung wird zuerst im Änderungsverlauf aufgezeichnet (siehe\n"
     "history); --no-history nimmt sie ohne Eintrag vor.\n"},
    {Text::HelpStart,
     "Usage: nolvane-cli --port PORT start\n"
     "\n"
     "Starts dispensing as the window's Start does in the device's drop mode: a run\n"
     "of the set drops or duration, or the interval programme.\n"
     "\n"
     "Each change is recorded in the change history first (see history);\n"
     "--no-history makes it without a record.\n",
     "Aufruf: nolvane-cli --port PORT start\n"
     "\n"
     "Startet die Abgabe wie Start im Fenster in der Dosierart des Geräts: einen\n"
     "Lauf der eingestellten Tropfen oder Dauer oder das Intervallprogramm.\n"
     "\n"
     "Jede Änderung wird zuerst im Änderungsverlauf aufgezeichnet (siehe\n"
     "history); --no-history nimmt sie ohne Eintrag vor.\n"},
    {Text::HelpStop,
     "Usage: nolvane-cli --port PORT stop\n"
     "\n"
     "Stops dispensing as the window's Stop does in the device's drop mode. Only\n"
     "the drop mode has to be read as a valid value: a device that garbles another\n"
     "reply is still stopped.\n"
     "\n"
     "Each change is recorded in the change history first (see history);\n"
     "--no-history makes it without a record.\n",
     "Aufruf: nolvane-cli --port PORT stop\n"
     "\n"
     "Stoppt die Abgabe wie Stop im Fenster in der Dosierart des Geräts. Nur die\n"
     "Dosierart muss als gültiger Wert gelesen werden: ein Gerät, das eine andere\n"
     "Antwort verstümmelt, wird trotzdem gestoppt.\n"
     "\n"
     "Jede Änderung wird zuerst im Änderungsverlauf aufgezeichnet (siehe\n"
     "history); --no-history nimmt sie ohne Eintrag vor.\n"},
    {Text::HelpZero,
     "Usage: nolvane-cli --port PORT zero\n"
     "\n"
     "Sets the device's drop counter to zero.\n"
     "\n"
     "Each change is recorded in the change history first (see history);\n"
     "--no-history makes it without a record.\n",
     "Aufruf: nolvane-cli --port PORT zero\n"
     "\n"
     "Setzt den Tropfenzähler des Geräts auf null.\n"
     "\n"
     "Jede Änderung wird zuerst im Änderungsverlauf aufgezeichnet (siehe\n"
     "history); --no-history nimmt sie ohne Eintrag vor.\n"},
    {Text::HelpFactoryReset,
     "Usage: nolvane-cli --port PORT factory-reset --yes\n"
     "\n"
     "Restores the device's factory settings, as the service panel does, then\n"
     "connects again and reads them back. Exit status 3 unless the same device\n"
     "(its version line) answers and holds the factory settings; each setting that\n"
     "is not at its factory value is named. Refused without --yes.\n"
     "\n"
     "Each change is recorded in the change history first (see history);\n"
     "--no-history makes it without a record.\n",
     "Aufruf: nolvane-cli --port PORT factory-reset --yes\n"
     "\n"
     "Stellt die Werkseinstellungen des Geräts wieder her wie das Servicefeld,\n"
     "verbindet dann erneut und liest sie zurück. Rückgabewert 3, wenn nicht\n"
     "dasselbe Gerät (seine Versionszeile) antwortet und die Werkseinstellungen\n"
     "hält; jede Einstellung, die nicht auf ihrem Werkswert steht, wird genannt.\n"
     "Ohne --yes abgelehnt.\n"
     "\n"
     "Jede Änderung wird zuerst im Änderungsverlauf aufgezeichnet (siehe\n"
     "history); --no-history nimmt sie ohne Eintrag vor.\n"},
    {Text::HelpWatch,
     "Usage: nolvane-cli --port PORT watch [--count N] [--json]\n"
     "\n"
     "Polls the device every 400 ms as the window does, reading only, and prints a\n"
     "line whenever run state, counter, drop mode, interval state or error code\n"
     "change, each line starting with the local time (hh:mm:ss.mmm); under --json\n"
     "each carries \"time\" in UTC (ISO 8601). An answer that is no valid value is\n"
     "shown as it came, marked invalid, never taken for a number. Ends on Ctrl+C,\n"
     "after N polls, or within a poll when nobody reads the output any more (exit\n"
     "status 1); a lost or silent device ends it with exit status 2.\n",
     "Aufruf: nolvane-cli --port PORT watch [--count N] [--json]\n"
     "\n"
     "Fragt das Gerät alle 400 ms ab wie das Fenster, nur lesend, und gibt eine\n"
     "Zeile aus, sobald sich Laufzustand, Zähler, Dosierart, Intervallzustand oder\n"
     "Fehlercode ändern, jede beginnend mit der Ortszeit (hh:mm:ss.mmm); unter\n"
     "--json trägt jede \"time\" in UTC (ISO 8601). Eine Antwort, die kein gültiger\n"
     "Wert ist, wird gezeigt, wie sie kam, als ungültig markiert, nie als Zahl\n"
     "genommen. Endet mit Strg+C, nach N Abfragen oder binnen einer Abfrage, wenn\n"
     "niemand mehr die Ausgabe liest (Rückgabewert 1); ein verlorenes oder stummes\n"
     "Gerät beendet es mit Rückgabewert 2.\n"},
    {Text::UnknownCommand, "%1: unknown command; see nolvane-cli --help",
     "%1: unbekannter Befehl; siehe nolvane-cli --help"},
    {Text::UnknownOption, "%1: unknown option; see nolvane-cli --help",
     "%1: unbekannte Option; siehe nolvane-cli --help"},
    {Text::MissingValue, "%1 needs a value", "%1 braucht einen Wert"},
    {Text::BadPortName,
     "%1: not a port (COM1 to COM40, a device path such as /dev/ttyUSB0, or tcp://HOST:PORT or "
     "rfc2217://HOST:PORT)",
     "%1: keine Schnittstelle (COM1 bis COM40, ein Gerätepfad wie /dev/ttyUSB0 oder "
     "tcp://HOST:PORT oder rfc2217://HOST:PORT)"},
    {Text::NoPortGiven, "name a port with --port, or use --all",
     "eine Schnittstelle mit --port nennen oder --all verwenden"},
    {Text::PortAndAll, "--port and --all exclude each other",
     "--port und --all schließen einander aus"},
    {Text::BadCount, "--count needs a whole number of at least 1",
     "--count braucht eine ganze Zahl ab 1"},
    {Text::ApplyNeedsFile, "apply needs exactly one document file",
     "apply braucht genau eine Dokumentdatei"},
    {Text::SetNeedsAssignment, "set needs at least one KEY=VALUE",
     "set braucht mindestens ein SCHLÜSSEL=WERT"},
    {Text::BadAssignment, "%1: expected KEY=VALUE with a number",
     "%1: SCHLÜSSEL=WERT mit einer Zahl erwartet"},
    {Text::UnknownSetting, "%1: no such setting; the settings are %2",
     "%1: keine solche Einstellung; die Einstellungen sind %2"},
    {Text::SettingGivenTwice, "%1: %2 given twice; give each setting once",
     "%1: %2 doppelt angegeben; jede Einstellung nur einmal angeben"},
    {Text::NeedsYes,
     "factory-reset restores the factory settings of every named device; give --yes to do so",
     "factory-reset stellt die Werkseinstellungen jedes genannten Geräts wieder her; dazu "
     "--yes angeben"},
    {Text::ExportNeedsPortInName, "-o FILE must contain {port} when several devices are exported",
     "-o DATEI muss {port} enthalten, wenn mehrere Geräte exportiert werden"},
    {Text::UnexpectedArgument, "%1: unexpected argument; see nolvane-cli %2 --help",
     "%1: unerwartetes Argument; siehe nolvane-cli %2 --help"},
    {Text::TraceNotOpened, "--trace %1: %2", "--trace %1: %2"},
    {Text::TraceIsOutput, "--trace %1: the same file as %2; give the trace a file of its own",
     "--trace %1: dieselbe Datei wie %2; für die Aufzeichnung eine eigene Datei angeben"},
    {Text::StandardOutput, "standard output", "die Standardausgabe"},
    {Text::StandardError, "standard error", "die Standardfehlerausgabe"},
    {Text::NoNolvaneFound, "no Nolvane answers on any port",
     "an keiner Schnittstelle antwortet ein Nolvane"},
    {Text::OpenFailed, "%1: port not opened: %2", "%1: Schnittstelle nicht geöffnet: %2"},
    shared(Text::PermissionDenied, device::PortTerm::JoinGroup),
    {Text::NoAnswer, "%1: no answer", "%1: keine Antwort"},
    {Text::NotNolvane, "%1: not a Nolvane (answered \"%2\")", "%1: kein Nolvane (Antwort \"%2\")"},
    {Text::ReadBackIncomplete, "%1: %2 queries of the read-back went unanswered",
     "%1: %2 Abfragen beim Zurücklesen blieben ohne Antwort"},
    {Text::ReadBackIncompleteOne, "%1: 1 query of the read-back went unanswered",
     "%1: 1 Abfrage beim Zurücklesen blieb ohne Antwort"},
    {Text::PortLost, "%1: port lost", "%1: Schnittstelle verloren"},
    {Text::PortLostTransfer, "%1: port lost after %2 of %3 settings; not saved",
     "%1: Schnittstelle verloren nach %2 von %3 Einstellungen; nicht gespeichert"},
    {Text::DeviceSilent, "%1: the device stopped answering", "%1: das Gerät antwortet nicht mehr"},
    {Text::DocumentNotRead, "%1: %2", "%1: %2"},
    {Text::DocumentInvalid, "%1: invalid configuration document: %2",
     "%1: ungültiges Konfigurationsdokument: %2"},
    {Text::SettingsInvalid, "%1: invalid configuration: %2; nothing sent",
     "%1: ungültige Konfiguration: %2; nichts gesendet"},
    {Text::OtherDeviceType,
     "%1: the configuration is for the %2 device type, the device is %3; give --change-type "
     "to change its type; nothing sent",
     "%1: die Konfiguration ist für den Gerätetyp %2, das Gerät ist %3; --change-type "
     "angeben, um seinen Typ zu ändern; nichts gesendet"},
    {Text::NoKeyModes,
     "%1: firmware %2 has no key modes, the configuration asks for key mode %3; nothing sent",
     "%1: Firmware %2 kennt keine Tastenmodi, die Konfiguration verlangt Tastenmodus %3; "
     "nichts gesendet"},
    {Text::TimeBaseTooLong, "%1: the time base does not fit its command; nothing sent",
     "%1: die Zeitbasis passt nicht in ihren Befehl; nichts gesendet"},
    {Text::NoIntervalOrder,
     "%1: neither order of lead time and interval keeps the device's interval valid; nothing "
     "sent",
     "%1: keine Reihenfolge von Vorlaufzeit und Intervall hält das Intervall des Geräts "
     "gültig; nichts gesendet"},
    {Text::ReadBackDiffers, "%1: %2: wanted %3, found %4", "%1: %2: gewünscht %3, gefunden %4"},
    {Text::NotTaken, "%1: the device did not take the configuration; not saved",
     "%1: das Gerät hat die Konfiguration nicht übernommen; nicht gespeichert"},
    {Text::SaveUnanswered, "%1: the device did not answer the save",
     "%1: das Gerät hat das Speichern nicht beantwortet"},
    {Text::Applied, "%1: configuration applied", "%1: Konfiguration übernommen"},
    {Text::AppliedAndSaved, "%1: configuration applied and saved",
     "%1: Konfiguration übernommen und gespeichert"},
    {Text::DryRunNothingSent, "%1: dry run, nothing sent", "%1: Probelauf, nichts gesendet"},
    {Text::Written, "%1: written to %2", "%1: geschrieben nach %2"},
    {Text::WriteFailed, "%1: %2 not written: %3", "%1: %2 nicht geschrieben: %3"},
    {Text::Saved, "%1: saved", "%1: gespeichert"},
    {Text::Started, "%1: started", "%1: gestartet"},
    {Text::Stopped, "%1: stopped", "%1: gestoppt"},
    {Text::Zeroed, "%1: counter zeroed", "%1: Zähler auf null gesetzt"},
    {Text::FactoryRestored, "%1: factory settings restored",
     "%1: Werkseinstellungen wiederhergestellt"},
    {Text::FactoryOtherDevice,
     "%1: another device answers after the factory reset (before: \"%2\", now: \"%3\")",
     "%1: nach dem Zurücksetzen antwortet ein anderes Gerät (vorher: \"%2\", jetzt: \"%3\")"},
    {Text::FactoryValueDiffers, "%1: %2: factory value %3, found %4",
     "%1: %2: Werkseinstellung %3, gefunden %4"},
    {Text::FactoryNotRestored, "%1: the factory settings were not restored",
     "%1: die Werkseinstellungen wurden nicht wiederhergestellt"},
    {Text::NoRunInDropMode, "%1: the device's drop mode %2 has no run to start or stop",
     "%1: die Dosierart %2 des Geräts hat keinen Lauf zum Starten oder Stoppen"},
    {Text::NoPortFound, "no serial port found", "keine serielle Schnittstelle gefunden"},
    {Text::StateNolvane, "Nolvane", "Nolvane"},
    {Text::StateNotNolvane, "not a Nolvane", "kein Nolvane"},
    {Text::StateBusy, "busy (held by another program)", "belegt (von einem anderen Programm)"},
    {Text::StatePermission, "permission denied (join the group \"%1\")",
     "Zugriff verweigert (der Gruppe \"%1\" beitreten)"},
    {Text::StateNoAnswer, "no answer", "keine Antwort"},
    {Text::Port, "Port", "Schnittstelle"},
    {Text::Firmware, "Firmware", "Firmware"},
    shared(Text::DeviceType, device::Term::DeviceType),
    {Text::Upright, "upright", "aufrecht"},
    {Text::Inverse, "inverse", "invers"},
    {Text::DropMode, "Drop mode", "Dosierart"},
    {Text::Drops, "drops", "Tropfen"},
    {Text::Manual, "manual", "manuell"},
    {Text::Interval, "interval", "Intervall"},
    shared(Text::DropsPerPress, device::Term::DropsPerPress),
    shared(Text::DurationPerPress, device::Term::DurationPerPress),
    shared(Text::LeadTime, device::Term::LeadTime),
    shared(Text::DurationPerInterval, device::Term::DurationPerInterval),
    shared(Text::IdlingTime, device::Term::IdlingTime),
    shared(Text::IntervalDuration, device::Term::IntervalDuration),
    shared(Text::TimeBase, device::Term::TimeBasis),
    shared(Text::SystemInit, device::Term::SystemInit),
    {Text::InitTime, "Initialisation time", "Initialisierungszeit"},
    {Text::On, "on", "an"},
    {Text::Off, "off", "aus"},
    {Text::KeyMode, "Start/stop key mode", "Modus der Start/Stopp-Taste"},
    shared(Text::Counter, device::Term::Counter),
    {Text::IntervalRun, "Interval run", "Intervalllauf"},
    {Text::Running, "running", "läuft"},
    {Text::Idle, "idle", "bereit"},
    {Text::Status, "Status", "Status"},
    {Text::ErrorLabel, "Error", "Fehler"},
    {Text::InvalidValue, "%1 invalid (\"%2\")", "%1 ungültig (\"%2\")"},
    {Text::ErrorNone, "OK", "OK"},
    {Text::ErrorCode, "Error E%1", "Fehler E%1"},
    shared(Text::SensorOverdriven, device::Term::SensorOverdriven),
    shared(Text::NoDropSensor, device::Term::NoDropSensor),
    {Text::Unknown, "unknown (%1)", "unbekannt (%1)"},
    // Comparing with a document, and the settings set refuses.
    {Text::HelpDiff,
     "Usage: nolvane-cli (--port PORTS | --all) [--json] [--trace FILE] diff FILE\n"
     "\n"
     "Reads and checks the whole document first; an invalid one ends with exit\n"
     "status 4 before any port is opened. Then reads each device's configuration,\n"
     "sending queries only, and compares it with the document by the rules of\n"
     "apply: the settings of the document's drop mode, the interval or the idling\n"
     "time as the document gives it, and the key mode only where the firmware has\n"
     "one; the initialisation time is the device's own and not compared. Lists each\n"
     "setting that differs with the document's and the device's value; under --json\n"
     "one line per device with its result (same or differs) and its differences.\n"
     "Exit status: 0 every device holds the document, 3 a device does not, 2 a port\n"
     "not opened, not a Nolvane or no answer.\n",
     "Aufruf: nolvane-cli (--port PORTS | --all) [--json] [--trace DATEI] diff DATEI\n"
     "\n"
     "Liest und prüft zuerst das ganze Dokument; ein ungültiges endet mit\n"
     "Rückgabewert 4, bevor eine Schnittstelle geöffnet wird. Dann wird die\n"
     "Konfiguration jedes Geräts gelesen, nur mit Abfragen, und nach den Regeln von\n"
     "apply mit dem Dokument verglichen: die Einstellungen der Dosierart des\n"
     "Dokuments, das Intervall oder die Leerlaufzeit, wie das Dokument sie angibt,\n"
     "und der Tastenmodus nur, wo die Firmware einen hat; die Initialisierungszeit\n"
     "ist ein eigener Wert des Geräts und wird nicht verglichen. Nennt jede\n"
     "abweichende Einstellung mit dem Wert des Dokuments und dem des Geräts; mit\n"
     "--json eine Zeile je Gerät mit Ergebnis (same oder differs) und Abweichungen.\n"
     "Rückgabewert: 0 jedes Gerät hält das Dokument, 3 ein Gerät nicht, 2 eine\n"
     "Schnittstelle nicht geöffnet, kein Nolvane oder keine Antwort.\n"},
    {Text::DiffNeedsFile, "diff needs exactly one document file",
     "diff braucht genau eine Dokumentdatei"},
    {Text::HoldsDocument, "%1: holds the document", "%1: hält das Dokument"},
    {Text::DiffersInSetting, "%1: %2: document %3, device %4", "%1: %2: Dokument %3, Gerät %4"},
    {Text::DiffersFromDocument, "%1: does not hold the document", "%1: hält das Dokument nicht"},
    {Text::KeyUnusedInDropMode,
     "%1: %2 is not used in drop mode %3 and would not be sent; nothing sent",
     "%1: %2 wird in der Dosierart %3 nicht verwendet und nicht gesendet; nichts gesendet"},
    {Text::KeyNeverSent, "%1: %2 is the device's own value and is never sent; nothing sent",
     "%1: %2 ist ein eigener Wert des Geräts und wird nie gesendet; nichts gesendet"},
    // Replies that are no valid value of their field.
    {Text::InvalidReply, "%1: the device answered %2 with \"%3\", which is no valid value",
     "%1: das Gerät antwortete auf %2 mit \"%3\", das ist kein gültiger Wert"},
    {Text::StdoutNotWritten, "standard output not written: %1",
     "Standardausgabe nicht geschrieben: %1"},
    {Text::TraceNotWritten, "--trace %1: not written from here on: %2",
     "--trace %1: ab hier nicht geschrieben: %2"},
    {Text::ExportSameFile, "%1 and %2 would both be written to %3; nothing written",
     "%1 und %2 würden beide nach %3 geschrieben; nichts geschrieben"},
    {Text::Interrupted, "%1: interrupted; nothing changed", "%1: unterbrochen; nichts geändert"},
    {Text::InterruptedTransfer, "%1: interrupted after %2 of %3 settings; not saved",
     "%1: unterbrochen nach %2 von %3 Einstellungen; nicht gespeichert"},
    {Text::InterruptedFactoryReset,
     "%1: interrupted after the factory settings were requested; not read back",
     "%1: unterbrochen, nachdem die Werkseinstellungen angefordert waren; nicht zurückgelesen"},
    {Text::InterruptedBeforeDevices, "interrupted before any device was reached",
     "unterbrochen, bevor ein Gerät erreicht wurde"},
    shared(Text::PermissionGroupDenied, device::PortTerm::GroupDenied),
    {Text::StatePermissionGroupDenied,
     "permission denied (the mode of the device denies its group \"%1\"; ask the administrator)",
     "Zugriff verweigert (die Rechte des Geräts sperren seine Gruppe \"%1\"; den Administrator "
     "fragen)"},
    {Text::Busy, "%1: busy: %2 is held by %3 (PID %4)",
     "%1: belegt: %2 wird von %3 gehalten (PID %4)"},
    {Text::BusyUnknownHolder, "%1: busy: %2 is held by another program",
     "%1: belegt: %2 wird von einem anderen Programm gehalten"},
    {Text::BusyLockFile,
     "%1: busy: %2 is locked by %3, which names no process (remove it if no program uses the "
     "port)",
     "%1: belegt: %2 ist durch %3 gesperrt, die keinen Prozess nennt (löschen, wenn kein Programm "
     "die Schnittstelle nutzt)"},
    {Text::StateBusyHolder, "busy (held by %1, PID %2)", "belegt (von %1 gehalten, PID %2)"},
    {Text::StateNotOpened, "not opened: %1", "nicht geöffnet: %1"},
    shared(Text::StateBusyAtServer, device::PortTerm::NetServerBusy),
    {Text::BusyAtServer, "%1: busy: the server says \"%2\"",
     "%1: belegt: der Server meldet \"%2\""},
    {Text::StateRefused, "not opened", "nicht geöffnet"},
    {Text::MissingPortHint, "%1; \"nolvane-cli ports\" lists the ports that are present",
     "%1; \"nolvane-cli ports\" zeigt die vorhandenen Schnittstellen"},
    {Text::MissingPortSimilar,
     "%1; present instead: %2; \"nolvane-cli ports\" lists every port and what answers there",
     "%1; vorhanden sind: %2; \"nolvane-cli ports\" zeigt alle Schnittstellen und was dort "
     "antwortet"},
    {Text::Skipped, "%1: skipped: %2", "%1: übersprungen: %2"},
    {Text::NotAllAtOnce,
     "%1: port not opened: the limit on open files (ulimit -n) lets %2 devices be handled at "
     "once",
     "%1: Schnittstelle nicht geöffnet: die Grenze offener Dateien (ulimit -n) erlaubt %2 "
     "Geräte zugleich"},
    shared(Text::NetRefused, device::PortTerm::NetRefused),
    shared(Text::NetUnreachable, device::PortTerm::NetUnreachable),
    shared(Text::NetHostNotFound, device::PortTerm::NetHostNotFound),
    shared(Text::NetTimeout, device::PortTerm::NetTimeout),
    shared(Text::NetNotRfc2217, device::PortTerm::NetNotRfc2217),
    shared(Text::NetLineRefused, device::PortTerm::NetLineRefused),
    shared(Text::NetClosed, device::PortTerm::NetClosed),
    shared(Text::NetBroken, device::PortTerm::NetBroken),
    {Text::HelpHistory,
     "Usage: nolvane-cli history [--port PORT] [--since TIME] [--json]\n"
     "       nolvane-cli history --verify\n"
     "\n"
     "Prints the change history, oldest first: a line per record with its id,\n"
     "time, user, program, port, action, result and the settings that changed,\n"
     "old and new (under --json each record as it stands in the file). --port\n"
     "shows the records of that port (the name given or the device reached),\n"
     "--since those from TIME on (2026-12-17, 2026-12-17T08:00, UTC unless it\n"
     "names its offset). A line that is no record is skipped and named (exit 3).\n"
     "\n"
     "--verify checks every record and the chain of hashes: exit 0 when intact,\n"
     "3 naming the first line that breaks it and why, 1 when the history cannot\n"
     "be read. The file: $NOLVANE_HISTORY, else\n"
     "$XDG_STATE_HOME/nolvane/history.jsonl (~/.local/state/nolvane/history.jsonl).\n",
     "Aufruf: nolvane-cli history [--port PORT] [--since ZEIT] [--json]\n"
     "        nolvane-cli history --verify\n"
     "\n"
     "Gibt den Änderungsverlauf aus, älteste zuerst: eine Zeile je Eintrag mit\n"
     "Kennung, Zeit, Benutzer, Programm, Schnittstelle, Aktion, Ergebnis und den\n"
     "geänderten Einstellungen, alt und neu (unter --json jeder Eintrag wie in der\n"
     "Datei). --port zeigt die Einträge dieser Schnittstelle (der angegebene Name\n"
     "oder das erreichte Gerät), --since die ab ZEIT (2026-12-17,\n"
     "2026-12-17T08:00, UTC, wenn kein Versatz genannt ist). Eine Zeile, die kein\n"
     "Eintrag ist, wird übersprungen und genannt (Rückgabewert 3).\n"
     "\n"
     "--verify prüft jeden Eintrag und die Kette der Hashes: Rückgabewert 0, wenn\n"
     "unversehrt, 3 mit der ersten Zeile, die sie bricht, und warum, 1, wenn der\n"
     "Verlauf nicht gelesen werden kann. Die Datei: $NOLVANE_HISTORY, sonst\n"
     "$XDG_STATE_HOME/nolvane/history.jsonl (~/.local/state/nolvane/history.jsonl).\n"},
    {Text::HelpRestore,
     "Usage: nolvane-cli --port PORT restore [ID] [--save] [--dry-run] [--force]\n"
     "       [--change-type]\n"
     "\n"
     "Sends the configuration the device held before change ID of the change\n"
     "history (default: the port's last change of its settings), as apply does:\n"
     "checked first, in the transfer's order, read back and compared; --save\n"
     "saves it after a match. Refused, with the reason, unless --force: a change\n"
     "of another port, one made on another firmware or device type (which also\n"
     "needs --change-type, as apply does), one without a configuration after it,\n"
     "and a device whose configuration is no longer the one the change left\n"
     "(someone changed it since). A change without a configuration before it\n"
     "cannot be restored. The restore is recorded itself.\n"
     "\n"
     "Each change is recorded in the change history first (see history);\n"
     "--no-history makes it without a record.\n",
     "Aufruf: nolvane-cli --port PORT restore [KENNUNG] [--save] [--dry-run] [--force]\n"
     "        [--change-type]\n"
     "\n"
     "Sendet die Konfiguration, die das Gerät vor der Änderung KENNUNG des\n"
     "Änderungsverlaufs hatte (ohne Angabe: die letzte Änderung der Einstellungen\n"
     "dieser Schnittstelle), wie apply: zuerst geprüft, in der Reihenfolge der\n"
     "Übertragung, zurückgelesen und verglichen; --save speichert sie nach einer\n"
     "Übereinstimmung. Abgelehnt mit Grund, außer mit --force: eine Änderung an\n"
     "einer anderen Schnittstelle, eine auf anderer Firmware oder anderem Gerätetyp\n"
     "(die wie bei apply auch --change-type braucht), eine ohne Konfiguration\n"
     "danach und ein Gerät, dessen Konfiguration nicht mehr die ist, die die\n"
     "Änderung hinterließ (jemand hat sie seitdem geändert). Eine Änderung ohne\n"
     "Konfiguration davor lässt sich nicht wiederherstellen. Die Wiederherstellung\n"
     "wird selbst aufgezeichnet.\n"
     "\n"
     "Jede Änderung wird zuerst im Änderungsverlauf aufgezeichnet (siehe\n"
     "history); --no-history nimmt sie ohne Eintrag vor.\n"},
    {Text::BadSince, "--since needs a time such as 2026-12-17 or 2026-12-17T08:00:00Z, not \"%1\"",
     "--since braucht eine Zeit wie 2026-12-17 oder 2026-12-17T08:00:00Z, nicht \"%1\""},
    {Text::HistoryNotWritten, "%1: change history not written: %2; nothing sent",
     "%1: Änderungsverlauf nicht geschrieben: %2; nichts gesendet"},
    {Text::HistoryOutcomeNotWritten,
     "%1: change history: the outcome of the change was not written: %2",
     "%1: Änderungsverlauf: das Ergebnis der Änderung wurde nicht geschrieben: %2"},
    {Text::HistoryOff, "the change history is off (NOLVANE_HISTORY=off)",
     "der Änderungsverlauf ist abgeschaltet (NOLVANE_HISTORY=off)"},
    {Text::HistoryNotRead, "change history not read: %1", "Änderungsverlauf nicht gelesen: %1"},
    {Text::HistoryMissing, "no change history at %1", "kein Änderungsverlauf unter %1"},
    {Text::HistoryLineSkipped, "%1: line %2 skipped: %3", "%1: Zeile %2 übersprungen: %3"},
    {Text::HistoryIntact, "%1: intact, %2 records", "%1: unversehrt, %2 Einträge"},
    {Text::HistoryBroken, "%1: line %2 breaks the history: %3",
     "%1: Zeile %2 bricht den Verlauf: %3"},
    {Text::RestoreNoChange, "%1: the change history holds no change of its settings",
     "%1: der Änderungsverlauf enthält keine Änderung ihrer Einstellungen"},
    {Text::RestoreUnknownId, "%1: the change history holds no change %2",
     "%1: der Änderungsverlauf enthält keine Änderung %2"},
    {Text::RestoreOtherPort, "%1: change %2 was made on %3, not on this port",
     "%1: Änderung %2 wurde an %3 vorgenommen, nicht an dieser Schnittstelle"},
    {Text::RestoreNoBefore, "%1: change %2 holds no configuration from before it",
     "%1: Änderung %2 enthält keine Konfiguration von davor"},
    {Text::RestoreOtherFirmware,
     "%1: change %2 was made on firmware \"%3\", the device has \"%4\"; --force restores "
     "anyway",
     "%1: Änderung %2 wurde an Firmware \"%3\" vorgenommen, das Gerät hat \"%4\"; --force "
     "stellt trotzdem wieder her"},
    {Text::RestoreOtherType,
     "%1: change %2 was made on device type %3, the device is %4; --force --change-type "
     "restores anyway",
     "%1: Änderung %2 wurde an Gerätetyp %3 vorgenommen, das Gerät ist %4; --force "
     "--change-type stellt trotzdem wieder her"},
    {Text::RestoreNoAfter,
     "%1: change %2 holds no configuration after it, so a later change cannot be ruled "
     "out; --force restores anyway",
     "%1: Änderung %2 enthält keine Konfiguration danach, eine spätere Änderung ist also "
     "nicht auszuschließen; --force stellt trotzdem wieder her"},
    {Text::RestoreChangedSince,
     "%1: the device's configuration changed since change %2 (%3); --force restores anyway",
     "%1: die Konfiguration des Geräts hat sich seit Änderung %2 geändert (%3); --force "
     "stellt trotzdem wieder her"},
};

// The table lists every text once, in the order of its enumeration.
constexpr bool inOrder() {
    for (size_t i = 0; i < std::size(kTexts); ++i) {
        if (static_cast<size_t>(kTexts[i].id) != i) {
            return false;
        }
    }
    return std::size(kTexts) == static_cast<size_t>(Text::Count);
}
static_assert(inOrder());

bool germanLocale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray value = qgetenv(variable);
        if (!value.isEmpty()) {
            return value.startsWith("de_") || value == "de" || value.startsWith("de.") ||
                   value.startsWith("de@");
        }
    }
    return false;
}

} // namespace

QString text(Text id) {
    static const bool german = germanLocale();
    const Entry& entry = kTexts[static_cast<size_t>(id)];
    return QString::fromUtf8(german ? entry.german : entry.english);
}

Text portTermText(device::PortTerm term) {
    for (const Entry& entry : kTexts) {
        if (entry.portTerm == term) {
            return entry.id;
        }
    }
    // Not reached: the table takes every port term.
    return Text::Count;
}

QString englishText(Text id) {
    return QString::fromUtf8(kTexts[static_cast<size_t>(id)].english);
}

QString readBackIncompleteText(const QString& port, int unanswered) {
    if (unanswered == 1) {
        return text(Text::ReadBackIncompleteOne).arg(port);
    }
    return text(Text::ReadBackIncomplete).arg(port).arg(unanswered);
}
