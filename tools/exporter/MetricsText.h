#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

// The Prometheus text exposition format (version 0.0.4): each metric family
// with its HELP and TYPE lines, then its samples.
class MetricsText {
public:
    using Labels = std::vector<std::pair<const char*, QString>>;

    // Starts a family; type is "gauge", "counter" or "summary".
    void family(const char* name, const char* help, const char* type);
    void sample(const char* name, const Labels& labels, double value);
    void sample(const char* name, double value) { sample(name, {}, value); }

    const QByteArray& text() const { return text_; }

private:
    QByteArray text_;
};

// A label's value as the format writes it: a backslash, a double quote and a
// line feed escaped.
QByteArray escapeLabelValue(const QString& value);
// A sample's value: integers without a fraction, NaN and the infinities as
// the format names them.
QByteArray sampleValue(double value);

// The content type of the format.
inline constexpr char kMetricsContentType[] = "text/plain; version=0.0.4; charset=utf-8";
