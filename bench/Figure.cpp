#include "bench/Figure.h"

#include <algorithm>
#include <cstdio>

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

double smallest(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

double largest(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

std::vector<double> ratios(const Figure& figure) {
    std::vector<double> result;
    const size_t count = std::min(figure.values.size(), figure.references.size());
    for (size_t i = 0; i < count; ++i) {
        if (figure.references[i] > 0.0) {
            result.push_back(figure.values[i] / figure.references[i]);
        }
    }
    return result;
}

bool meetsGoal(const Figure& figure) {
    if (figure.limit <= 0.0 || figure.values.empty()) {
        return true;
    }
    if (figure.references.empty()) {
        return median(figure.values) <= figure.limit;
    }
    Figure beyondAllowance = figure;
    for (double& value : beyondAllowance.values) {
        value -= figure.allowance;
    }
    return median(ratios(beyondAllowance)) <= figure.limit;
}

namespace {

// Enough digits to compare, not more than the noise allows.
std::string number(double value) {
    char text[32];
    const char* format = value >= 100.0 ? "%.0f" : value >= 10.0 ? "%.1f" : "%.2f";
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string withUnit(const std::string& value, const std::string& unit) {
    return unit == "%" ? value + " %" : value + " " + unit;
}

} // namespace

void printTable(const std::vector<Figure>& figures) {
    std::printf("| Figure | Runs | Median | Min–max | Reference (median) | Ratio median (min–max) "
                "| Goal | Met |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---|---|\n");
    for (const Figure& figure : figures) {
        std::string reference = "–";
        std::string ratio = "–";
        if (!figure.references.empty()) {
            reference = withUnit(number(median(figure.references)), figure.unit) + " " +
                        figure.referenceName;
            const std::vector<double> each = ratios(figure);
            ratio = number(median(each)) + "x (" + number(smallest(each)) + "–" +
                    number(largest(each)) + ")";
        }
        const std::string met = figure.limit <= 0.0 ? "–" : meetsGoal(figure) ? "yes" : "no";
        std::printf(
            "| %s | %zu | %s | %s–%s | %s | %s | %s | %s |\n", figure.name.c_str(),
            figure.values.size(), withUnit(number(median(figure.values)), figure.unit).c_str(),
            number(smallest(figure.values)).c_str(),
            withUnit(number(largest(figure.values)), figure.unit).c_str(), reference.c_str(),
            ratio.c_str(), figure.goal.empty() ? "–" : figure.goal.c_str(), met.c_str());
    }
    std::printf("\n");
    for (const Figure& figure : figures) {
        if (!figure.note.empty()) {
            std::printf("- %s: %s\n", figure.name.c_str(), figure.note.c_str());
        }
    }
    std::fflush(stdout);
}
