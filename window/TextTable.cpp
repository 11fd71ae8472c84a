#include "window/TextTable.h"

#include "device/DeviceTerms.h"
#include "device/PortTerms.h"

#include <optional>

namespace {

// One row of the table: the English text (columns 0 and 2) and the German
// text (column 1). Line feeds, double spaces and the three-dot endings are
// part of the texts; none of them holds a percent sign, so each may also serve
// as a format.
struct TextRow {
    TextId id;
    const char* english;
    const char* german;
    // The port term whose window words the row holds, for the rows taken
    // from the core's port terms.
    std::optional<device::PortTerm> portTerm = std::nullopt;
};

// A row whose words are the device's terms, which the window takes as they are.
constexpr TextRow shared(TextId id, device::Term term) {
    return {id, device::words(term).english, device::words(term).german};
}

// A row whose words are the window's of a port term.
constexpr TextRow shared(TextId id, device::PortTerm term) {
    const device::PortWords& words = device::portWords(term).window;
    return {id, words.english, words.german, term};
}

constexpr TextRow kRows[TXT_COUNT] = {
    {TXT_SELECT_COM_PORT, "Select COM port...", "COM-Schnittstelle auswählen..."},
    {TXT_COM_PORT, "COM Port", "COM-Schnittstelle"},
    {TXT_OPERATION_MODE, "Operation mode", "Betriebsmodus"},
    {TXT_STATUS, "Status:", "Status:"},
    {TXT_ERROR, "Error", "Fehler"},
    {TXT_UPRIGHT, "Upright", "Aufrecht"},
    {TXT_DROPPER, "Dropper", "Tropfer"},
    {TXT_MANUAL_MODE, "Manual Mode", "Manueller Modus"},
    {TXT_MANUAL, "Manual", "Manuell"},
    {TXT_INTERVAL, "Interval", "Intervall"},
    {TXT_SETTINGS, "Settings", "Einstellungen"},
    shared(TXT_LEAD_TIME, device::Term::LeadTime),
    {TXT_INTERVAL_MODE, "Interval Mode", "Intervall-Modus"},
    {TXT_SEND_SETTINGS, "Send Settings", "Einstellungen übertragen"},
    {TXT_SAVE_SETTINGS, "Save Settings", "Einstellungen speichern"},
    {TXT_COMMANDS, "Commands", "Befehle"},
    {TXT_OPERATING_MODE, "Operating mode", "Betriebsmodus"},
    {TXT_START, "Start", "Start"},
    {TXT_ZERO, "Zero", "Nullen"},
    {TXT_START_INTERVAL, "Start Interval Dispensing", "Starte Intervall-Dosierung"},
    {TXT_EXIT, "Exit", "Ende"},
    {TXT_APP_TITLE, "Nolvane Configuration Tool", "Nolvane Configuration Tool"},
    {TXT_SELECT_PORT, "Select port...", "Wähle Port..."},
    {TXT_DISCONNECT, "Disconnect", "Trennen"},
    {TXT_CONNECTED, "Connected!", "Verbunden!"},
    {TXT_CONNECTION_ERROR, "Connection error!", "Verbindungsfehler!"},
    {TXT_DEVICE_NOT_FOUND, "Nolvane not found!", "Keinen Nolvane gefunden!"},
    {TXT_CONNECTING, "Connecting...", "Verbinden..."},
    {TXT_PORT_SELECTION_ERROR, "Error in the selection of the COM port!",
     "Fehler bei der Auswahl des COM-Ports!"},
    shared(TXT_NO_DROP_SENSOR, device::Term::NoDropSensor),
    shared(TXT_DROP_SENSOR_OVERDRIVEN, device::Term::SensorOverdriven),
    {TXT_STOP, "Stop", "Stopp"},
    shared(TXT_TIME_BASIS, device::Term::TimeBasis),
    shared(TXT_SYSTEM_INIT, device::Term::SystemInit),
    {TXT_INVERSE, "Inverse", "Invers"},
    {TXT_UPRIGHT2, "Upright", "Aufrecht"},
    {TXT_DISCONNECTED, "Disconnected!", "Getrennt!"},
    shared(TXT_COUNTER, device::Term::Counter),
    shared(TXT_DROPS_PER_PRESS, device::Term::DropsPerPress),
    shared(TXT_DURATION_PER_PRESS, device::Term::DurationPerPress),
    shared(TXT_INTERVAL_DURATION, device::Term::IntervalDuration),
    shared(TXT_DURATION_PER_INTERVAL, device::Term::DurationPerInterval),
    shared(TXT_IDLING_TIME, device::Term::IdlingTime),
    {TXT_DISPENSING_DURATION, "Dispensing duration", "Abgabedauer"},
    {TXT_DROPS, "Drops", "Tropfen"},
    {TXT_INVALID_CONFIGURATION, "Invalid configuration", "Fehlerhafte Konfiguration"},
    {TXT_ERR_DROPS_PER_PRESS,
     "Invalid parameter configuration!\n\nPlease check the following specified value:\n\n- Number "
     "of drops per button press  (Range: 1 to 6000)",
     "Fehlerhafte Parameterkonfiguration!\n\nBitte überprüfen Sie den folgenden eingegebenen "
     "Wert:\n\n- Anzahl Tropfen pro Tastendruck  (Wertebereich: 1 bis 6000)"},
    {TXT_ERR_DURATION_PER_PRESS,
     "Invalid parameter configuration!\n\nPlease check the following specified value:\n\n- "
     "Dispensing duration per button press  (Range: 1 to 6000)",
     "Fehlerhafte Parameterkonfiguration!\n\nBitte überprüfen Sie den folgenden eingegebenen "
     "Wert:\n\n- Abgabedauer pro Tastendruck  (Wertebereich: 1 bis 6000)"},
    {TXT_ERR_LEAD_TIME,
     "Invalid parameter configuration!\n\nPlease check the following specified value:\n\n- Lead "
     "time  (Range: 0 to 600)",
     "Fehlerhafte Parameterkonfiguration!\n\nBitte überprüfen Sie den folgenden eingegebenen "
     "Wert:\n\n- Vorlaufzeit  (Wertebereich: 0 bis 600)"},
    {TXT_ERR_IDLING_TIME,
     "Invalid parameter configuration!\n\nPlease check the following specified value:\n\n- Idling "
     "time  (Range: 1 to 6000)",
     "Fehlerhafte Parameterkonfiguration!\n\nBitte überprüfen Sie den folgenden eingegebenen "
     "Wert:\n\n- Leerlaufzeit  (Wertebereich: 1 bis 6000)"},
    {TXT_ERR_DURATION_PER_INTERVAL,
     "Invalid parameter configuration!\n\nPlease check the following specified value:\n\n- "
     "Dispensing duration per interval  (Range: 1 to 6000)",
     "Fehlerhafte Parameterkonfiguration!\n\nBitte überprüfen Sie den folgenden eingegebenen "
     "Wert:\n\n- Abgabedauer pro Intervall  (Wertebereich: 1 bis 6000)"},
    {TXT_ERR_INTERVAL_1S,
     "Invalid parameter configuration!\n\n- Interval duration  (Range: 2.0 s bis 6000.0 "
     "s)\n\nPlease check the following specified values:\n- Lead time\n- Dispensing duration per "
     "interval\n- Idling time",
     "Fehlerhafte Parameterkonfiguration!\n\n- Intervalldauer  (Wertebereich: 2.0 s bis 6000.0 "
     "s)\n\nBitte überprüfen Sie die folgenden eingegebenen Werte:\n- Vorlaufzeit\n- Abgabedauer "
     "pro Intervall\n- Leerlaufzeit"},
    {TXT_ERR_INTERVAL_100MS,
     "Invalid parameter configuration!\n\n- Interval duration  (Range: 0.2 s bis 600.0 "
     "s)\n\nPlease check the following specified values:\n- Lead time\n- Dispensing duration per "
     "interval\n- Idling time",
     "Fehlerhafte Parameterkonfiguration!\n\n- Intervalldauer  (Wertebereich: 0.2 s bis 600.0 "
     "s)\n\nBitte überprüfen Sie die folgenden eingegebenen Werte:\n- Vorlaufzeit\n- Abgabedauer "
     "pro Intervall\n- Leerlaufzeit"},
    shared(TXT_DEVICE_TYPE, device::Term::DeviceType),
    {TXT_FACTORY_SETTINGS, "Factory Settings", "Werkseinstellungen"},
    {TXT_KEYMODE_0, "0: Function off, LED off", "0: Funktion aus, LED aus"},
    {TXT_KEYMODE_1, "1: Function on, LED off", "1: Funktion an, LED aus"},
    {TXT_KEYMODE_2, "2: Function off, LED on", "2: Funktion aus, LED an"},
    {TXT_KEYMODE_3, "3: Function on, LED on", "3: Funktion an, LED an"},
    {TXT_START_STOP_KEY, "Start/stop button", "Start/Stopp-Taste"},

    // Added to the original 60 rows.
    {TXT_ERR_INTERVAL_UNITS,
     "Invalid parameter configuration!\n\n- Interval duration  (Range: 2 to 6000 units of the "
     "time basis)\n\nPlease check the following specified values:\n- Lead time\n- Dispensing "
     "duration per interval\n- Idling time",
     "Fehlerhafte Parameterkonfiguration!\n\n- Intervalldauer  (Wertebereich: 2 bis 6000 "
     "Einheiten der Zeitbasis)\n\nBitte überprüfen Sie die folgenden eingegebenen Werte:\n- "
     "Vorlaufzeit\n- Abgabedauer pro Intervall\n- Leerlaufzeit"},
    {TXT_ERR_INTERVAL_ORDER,
     "Invalid parameter configuration!\n\nThe interval settings cannot be sent in an order that "
     "the device accepts: after each single command, the device's interval duration must stay "
     "longer than its lead time plus its dispensing duration per interval.\n\nPlease lengthen the "
     "idling time or the lead time. The time basis must be 1.0 s or 0.1 s.",
     "Fehlerhafte Parameterkonfiguration!\n\nDie Intervalleinstellungen lassen sich nicht in "
     "einer Reihenfolge übertragen, die das Gerät annimmt: Nach jedem einzelnen Befehl muss die "
     "Intervalldauer des Geräts länger bleiben als seine Vorlaufzeit plus seine Abgabedauer pro "
     "Intervall.\n\nBitte verlängern Sie die Leerlaufzeit oder die Vorlaufzeit. Die Zeitbasis "
     "muss 1.0 s oder 0.1 s betragen."},
    {TXT_ERR_TIME_BASE,
     "Invalid parameter configuration!\n\nPlease check the following specified value:\n\n- Time "
     "basis  (1.0 s or 0.1 s)",
     "Fehlerhafte Parameterkonfiguration!\n\nBitte überprüfen Sie den folgenden eingegebenen "
     "Wert:\n\n- Zeitbasis  (1.0 s oder 0.1 s)"},
    // Tool tips of the status line; the window fills in {reason}, {group} and
    // {path}.
    {TXT_TIP_OPEN_FAILED, "The port could not be opened: {reason}",
     "Die Schnittstelle ließ sich nicht öffnen: {reason}"},
    {TXT_TIP_UNKNOWN_REASON, "unknown reason", "unbekannter Grund"},
    shared(TXT_TIP_JOIN_GROUP, device::PortTerm::JoinGroup),
    shared(TXT_TIP_GROUP_DENIED, device::PortTerm::GroupDenied),
    {TXT_TIP_DEVICE_SILENT,
     "The device stopped answering. Check its power and cable, then select the port again.",
     "Das Gerät antwortet nicht mehr. Prüfen Sie Stromversorgung und Kabel und wählen Sie die "
     "Schnittstelle erneut."},
    {TXT_TIP_READ_BACK_INCOMPLETE,
     "The device did not answer every query; its settings were not taken over.",
     "Das Gerät hat nicht jede Abfrage beantwortet; seine Einstellungen wurden nicht "
     "übernommen."},
    // What assistive technology announces for the pictures, which show no text.
    {TXT_LAMP_INTERVAL, "Interval duration in range", "Intervalldauer im Bereich"},
    {TXT_LAMP_UNSENT, "Unsent changes", "Nicht übertragene Änderungen"},
    {TXT_LAMP_UNSAVED, "Sent, not saved", "Übertragen, nicht gespeichert"},
    {TXT_LAMP_SAVED, "Sent and saved", "Übertragen und gespeichert"},
    {TXT_COLOUR_GREEN, "green", "grün"},
    {TXT_COLOUR_OFF, "off", "aus"},
    {TXT_COLOUR_RED, "red", "rot"},
    {TXT_COLOUR_YELLOW, "yellow", "gelb"},
    {TXT_LOGO, "Nolvane logo", "Nolvane-Logo"},
    // The configuration file entries of the right-click menu, their file
    // dialogs and messages; the window fills in {path}, {reason}, {problem},
    // {line}, {column}, {document} and {device}.
    {TXT_MENU_EXPORT, "Export configuration…", "Konfiguration exportieren…"},
    {TXT_MENU_IMPORT, "Import configuration…", "Konfiguration importieren…"},
    {TXT_EXPORT_TITLE, "Export configuration", "Konfiguration exportieren"},
    {TXT_IMPORT_TITLE, "Import configuration", "Konfiguration importieren"},
    {TXT_FILE_FILTER, "Configuration documents (*.json)", "Konfigurationsdokumente (*.json)"},
    {TXT_EXPORT_FAILED, "The configuration could not be written to {path}:\n\n{reason}",
     "Die Konfiguration ließ sich nicht in {path} schreiben:\n\n{reason}"},
    {TXT_IMPORT_UNREADABLE,
     "The file {path} could not be read:\n\n{reason}\n\nNothing was changed.",
     "Die Datei {path} ließ sich nicht lesen:\n\n{reason}\n\nEs wurde nichts geändert."},
    {TXT_IMPORT_TOO_LARGE,
     "The file is larger than 1 MiB; a configuration document is far smaller.",
     "Die Datei ist größer als 1 MiB; ein Konfigurationsdokument ist weit kleiner."},
    {TXT_IMPORT_INVALID,
     "The file {path} holds no configuration that can be imported:\n\n{problem}\n\nNothing was "
     "changed.",
     "Die Datei {path} enthält keine Konfiguration, die sich importieren lässt:\n\n{problem}\n\nEs "
     "wurde nichts geändert."},
    {TXT_IMPORT_PLACE, " (line {line}, column {column})", " (Zeile {line}, Spalte {column})"},
    {TXT_IMPORT_OTHER_TYPE,
     "The file {path} holds a configuration for the device type {document}, but the connected "
     "device is of the type {device}. A configuration file cannot change the device type.\n\n"
     "Nothing was changed.",
     "Die Datei {path} enthält eine Konfiguration für den Gerätetyp {document}, das "
     "angeschlossene Gerät ist aber vom Typ {device}. Eine Konfigurationsdatei kann den Gerätetyp "
     "nicht ändern.\n\nEs wurde nichts geändert."},
    {TXT_IMPORT_WHILE_RUNNING,
     "The device is dispensing, and its settings cannot be changed meanwhile. Stop it, then "
     "import the configuration again.\n\nNothing was changed.",
     "Das Gerät dosiert gerade, seine Einstellungen lassen sich währenddessen nicht ändern. "
     "Stoppen Sie es und importieren Sie die Konfiguration dann erneut.\n\nEs wurde nichts "
     "geändert."},
    {TXT_FILE_NOT_CONNECTED, "No device is connected any more. Nothing was done.",
     "Es ist kein Gerät mehr angeschlossen. Es wurde nichts ausgeführt."},
    // Why a network port could not be reached or was lost; the window fills in
    // {target}, and the lost connection's tool tip {reason}.
    shared(TXT_NET_REFUSED, device::PortTerm::NetRefused),
    shared(TXT_NET_UNREACHABLE, device::PortTerm::NetUnreachable),
    shared(TXT_NET_HOST_NOT_FOUND, device::PortTerm::NetHostNotFound),
    shared(TXT_NET_TIMEOUT, device::PortTerm::NetTimeout),
    shared(TXT_NET_NOT_RFC2217, device::PortTerm::NetNotRfc2217),
    shared(TXT_NET_LINE_REFUSED, device::PortTerm::NetLineRefused),
    shared(TXT_NET_CLOSED, device::PortTerm::NetClosed),
    shared(TXT_NET_SERVER_BUSY, device::PortTerm::NetServerBusy),
    shared(TXT_NET_BROKEN, device::PortTerm::NetBroken),
    {TXT_TIP_CONNECTION_LOST, "The connection was lost: {reason}",
     "Die Verbindung ging verloren: {reason}"},
    // Files that are not files: why a document or the ports file was not read.
    {TXT_FILE_IS_DIRECTORY, "It is a directory, not a file.",
     "Es ist ein Verzeichnis, keine Datei."},
    {TXT_FILE_NOT_REGULAR, "It is not a regular file but a FIFO, a device or a socket.",
     "Es ist keine gewöhnliche Datei, sondern eine FIFO, ein Gerät oder ein Socket."},
    // The port list's tool tip, above the problems of the ports file, one a
    // line.
    {TXT_PORTS_FILE_PROBLEMS,
     "The ports file has problems:", "Die Schnittstellendatei hat Probleme:"},
    // A port chosen from the list that the ports file has since sent
    // elsewhere; the window fills in {port}.
    {TXT_PORT_LIST_CHANGED,
     "{port} no longer leads where the port list showed: the ports file has changed since. The "
     "list is now up to date; choose the port again.",
     "{port} führt nicht mehr dorthin, wo die Liste der Schnittstellen es zeigte: die "
     "Schnittstellendatei wurde inzwischen geändert. Die Liste ist jetzt aktuell; wählen Sie die "
     "Schnittstelle erneut."},
    // The transfer lamps' legend, the tool tip of each of the three; and why
    // Start is locked while an edit is unsent, the tool tip of Start and Stop.
    {TXT_TIP_TRANSFER_LAMPS,
     "Red: a setting was changed in the window and not yet sent to the device (Send "
     "Settings).\nYellow: sent, but not saved in the device, which loses it when switched off "
     "(Save Settings).\nGreen: sent and saved in the device.",
     "Rot: eine Einstellung wurde im Fenster geändert und noch nicht zum Gerät übertragen "
     "(Einstellungen übertragen).\nGelb: übertragen, aber im Gerät nicht gespeichert; beim "
     "Ausschalten geht sie verloren (Einstellungen speichern).\nGrün: übertragen und im Gerät "
     "gespeichert."},
    {TXT_TIP_START_LOCKED,
     "Start is locked while a setting holds a change that was not sent to the device (red\n"
     "lamp): a run would not use what the window shows.\nSend Settings sends the change and "
     "unlocks Start; Stop can be pressed while the device dispenses.",
     "Start ist gesperrt, solange eine Einstellung eine Änderung enthält, die nicht zum Gerät\n"
     "übertragen wurde (rote Lampe): ein Lauf würde nicht verwenden, was das Fenster zeigt.\n"
     "Einstellungen übertragen überträgt die Änderung und gibt Start frei; Stopp lässt sich\n"
     "drücken, solange das Gerät dosiert."},
    // The change history: the question before a change without a record,
    // the right-click menu's entry and its table; the window fills in
    // {reason}, {count}, {shown} and {port}.
    {TXT_HISTORY_TITLE, "Change history", "Änderungsverlauf"},
    {TXT_HISTORY_NOT_WRITTEN,
     "The change history could not be written:\n\n{reason}\n\nChange the device without a "
     "record?",
     "Der Änderungsverlauf ließ sich nicht schreiben:\n\n{reason}\n\nDas Gerät ohne Eintrag "
     "ändern?"},
    {TXT_HISTORY_OUTCOME_NOT_WRITTEN,
     "The change was made, but its outcome could not be written to the change "
     "history:\n\n{reason}",
     "Die Änderung wurde vorgenommen, ihr Ergebnis ließ sich aber nicht in den "
     "Änderungsverlauf schreiben:\n\n{reason}"},
    {TXT_MENU_HISTORY, "History…", "Verlauf…"},
    {TXT_HISTORY_TIME, "Time (UTC)", "Zeit (UTC)"},
    {TXT_HISTORY_USER, "User", "Benutzer"},
    {TXT_HISTORY_PROGRAM, "Program", "Programm"},
    {TXT_HISTORY_ACTION, "Action", "Aktion"},
    {TXT_HISTORY_RESULT, "Result", "Ergebnis"},
    {TXT_HISTORY_CHANGES, "Changes", "Änderungen"},
    {TXT_HISTORY_NOT_READ, "The change history could not be read:\n\n{reason}",
     "Der Änderungsverlauf ließ sich nicht lesen:\n\n{reason}"},
    {TXT_HISTORY_SKIPPED,
     "Lines of the change history that are no records, not shown: {count} (nolvane-cli "
     "history --verify names them).",
     "Zeilen des Änderungsverlaufs, die keine Einträge sind, nicht gezeigt: {count} "
     "(nolvane-cli history --verify nennt sie)."},
    {TXT_HISTORY_OLDER,
     "Only the newest {shown} records of this port are shown, {count} older ones are not "
     "(nolvane-cli history --port {port} lists them all).",
     "Nur die neuesten {shown} Einträge dieser Schnittstelle sind gezeigt, {count} ältere "
     "nicht (nolvane-cli history --port {port} listet alle)."},
    {TXT_HISTORY_OFF, "The change history is off (NOLVANE_HISTORY=off).",
     "Der Änderungsverlauf ist abgeschaltet (NOLVANE_HISTORY=off)."},
    {TXT_HISTORY_CLOSE, "Close", "Schließen"},
    // The actions and results of the records, as the table names them; the
    // command line's own commands keep their names.
    {TXT_HISTORY_SEND, "Send", "Übertragen"},
    {TXT_HISTORY_SAVE, "Save", "Speichern"},
    {TXT_HISTORY_APPLY, "apply", "apply"},
    {TXT_HISTORY_SET, "set", "set"},
    {TXT_HISTORY_RESTORE, "restore", "restore"},
    {TXT_HISTORY_START, "Start", "Start"},
    {TXT_HISTORY_STOP, "Stop", "Stopp"},
    {TXT_HISTORY_ZERO, "Counter zeroed", "Zähler auf null"},
    {TXT_HISTORY_DEVICE_TYPE, "Device type", "Gerätetyp"},
    {TXT_HISTORY_FACTORY_RESET, "Factory settings", "Werkseinstellungen"},
    {TXT_HISTORY_STARTED, "started", "begonnen"},
    {TXT_HISTORY_DONE, "done", "erledigt"},
    {TXT_HISTORY_NOT_TAKEN, "not taken", "nicht übernommen"},
    {TXT_HISTORY_FAILED, "failed", "fehlgeschlagen"},
    {TXT_HISTORY_INTERRUPTED, "interrupted", "unterbrochen"},
    {TXT_INIT_TIME, "Initialisation time", "Initialisierungszeit"},
    // The read-back after Send or Save: the settings the device does not hold
    // as sent, one a line ({fields}), each with what was sent and what the
    // device holds, or that no valid answer came.
    {TXT_NOT_TAKEN,
     "The device did not take every setting!\n\n{fields}\n\nThe window shows the values "
     "entered; the red lamp stays on until the device holds them.",
     "Das Gerät hat nicht jede Einstellung übernommen!\n\n{fields}\n\nDas Fenster zeigt die "
     "eingegebenen Werte; die rote Lampe bleibt an, bis das Gerät sie hält."},
    {TXT_NOT_TAKEN_FIELD, "- {field}: sent {sent}, the device holds {held}",
     "- {field}: gesendet {sent}, das Gerät hält {held}"},
    {TXT_NOT_CONFIRMED_FIELD, "- {field}: sent {sent}, no valid answer",
     "- {field}: gesendet {sent}, keine gültige Antwort"},
    // The read-back after the factory reset: another device ({before},
    // {now}: the version lines), and the settings not at their factory
    // values ({fields}, one a line).
    {TXT_FACTORY_NOT_RESTORED, "The factory settings were not restored!\n\n{fields}",
     "Die Werkseinstellungen wurden nicht wiederhergestellt!\n\n{fields}"},
    {TXT_FACTORY_FIELD, "- {field}: {held} (factory setting: {factory})",
     "- {field}: {held} (Werkseinstellung: {factory})"},
    {TXT_FACTORY_OTHER_DEVICE,
     "Another device answers after the factory reset.\nBefore: {before}\nNow: {now}",
     "Nach dem Zurücksetzen antwortet ein anderes Gerät.\nVorher: {before}\nJetzt: {now}"},
};

// Every row sits at the position of its identifier, so a lookup by TextId
// needs no search.
consteval bool rowsInIdOrder() {
    for (int row = 0; row < TXT_COUNT; ++row) {
        if (kRows[row].id != row) {
            return false;
        }
    }
    return true;
}
static_assert(rowsInIdOrder());

} // namespace

TextId portTermText(device::PortTerm term) {
    for (const TextRow& row : kRows) {
        if (row.portTerm == term) {
            return row.id;
        }
    }
    // Not reached: the table takes every port term.
    return TXT_COUNT;
}

const char* textIn(int languageIndex, TextId id) {
    if (id < 0 || id >= TXT_COUNT) {
        return "";
    }
    // Column 2 (French) holds the English texts, and so does a column out of
    // range.
    return languageIndex == 1 ? kRows[id].german : kRows[id].english;
}
