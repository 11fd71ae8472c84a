#pragma once

#include <string>
#include <utility>
#include <vector>

// One measured figure: a value per run and, where it has one, the reference
// each run is held against (the wire floor, the serial layer's bound, or the
// same figure of another program), so that the table can print the ratio.
struct Figure {
    Figure(std::string figureName, std::string figureUnit)
        : name(std::move(figureName)), unit(std::move(figureUnit)) {}

    std::string name;
    std::string unit;
    std::vector<double> values;
    // One per run, or empty when the figure has no reference.
    std::vector<double> references;
    // What the reference is: "wire floor", "serial bound", "cutecom".
    std::string referenceName;
    // The goal as text, and as a limit: on the median ratio when the figure
    // has a reference, else on the median value; 0 when there is no goal.
    std::string goal;
    double limit = 0.0;
    // A fixed part of a goal against a reference, in the figure's unit: each
    // run is held against limit x reference + allowance.
    double allowance = 0.0;
    std::string note;
};

// Median, smallest and largest of a series; 0 for an empty one.
double median(std::vector<double> values);
double smallest(const std::vector<double>& values);
double largest(const std::vector<double>& values);

// Each run's value divided by its reference.
std::vector<double> ratios(const Figure& figure);
// Whether the figure meets its goal; true when it has none.
bool meetsGoal(const Figure& figure);

// Prints the figures as a Markdown table, with each figure's notes below it.
void printTable(const std::vector<Figure>& figures);
