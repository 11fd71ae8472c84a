#pragma once

// The names of the device's settings and error states that both the window
// and the command line show, in English and German, written once so that an
// operator who reads one front-end finds the same words in the other.
namespace device {

enum class Term {
    DropsPerPress,
    DurationPerPress,
    LeadTime,
    DurationPerInterval,
    IdlingTime,
    IntervalDuration,
    TimeBasis,
    SystemInit,
    DeviceType,
    Counter,
    SensorOverdriven,
    NoDropSensor,
    Count
};

struct TermWords {
    Term term;
    const char* english;
    const char* german;
};

inline constexpr TermWords kTerms[] = {
    {Term::DropsPerPress, "Number of drops per button press", "Anzahl Tropfen pro Tastendruck"},
    {Term::DurationPerPress, "Dispensing duration per button press", "Abgabedauer pro Tastendruck"},
    {Term::LeadTime, "Lead time", "Vorlaufzeit"},
    {Term::DurationPerInterval, "Dispensing duration per interval", "Abgabedauer pro Intervall"},
    {Term::IdlingTime, "Idling time", "Leerlaufzeit"},
    {Term::IntervalDuration, "Interval duration", "Intervalldauer"},
    {Term::TimeBasis, "Time basis", "Zeitbasis"},
    {Term::SystemInit, "System initialisation", "System-Initialisierung"},
    {Term::DeviceType, "Device type", "Gerätetyp"},
    {Term::Counter, "Counter", "Zähler"},
    {Term::SensorOverdriven, "Drop sensor is overdriven", "Tropfsensor ist übersteuert"},
    {Term::NoDropSensor, "No drop sensor connected", "Kein Tropfsensor angeschlossen"},
};

// A term's words; the table holds every term once, in the order of the
// enumeration, so that the text tables can take them while they are built.
constexpr const TermWords& words(Term term) {
    return kTerms[static_cast<int>(term)];
}

constexpr bool termsInOrder() {
    for (int i = 0; i < static_cast<int>(Term::Count); ++i) {
        if (static_cast<int>(kTerms[i].term) != i) {
            return false;
        }
    }
    return sizeof kTerms / sizeof kTerms[0] == static_cast<int>(Term::Count);
}
static_assert(termsInOrder());

} // namespace device
