// Arbitrary bytes as a ports file, as a person or a broken editor might have
// left it. Reading ends in mappings and problems, never in a crash, and what
// it says is consistent: every COM number belongs to at most one line, a
// mapping's number lies in 1..40, every line that holds text is a mapping or a
// problem (or a comment), and every problem can be worded.
#include "fuzz/Invariant.h"
#include "serial/ComPorts.h"
#include "serial/PortsFile.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::string input = text.toStdString();
    const PortsFile file = parsePortsFile(text);
    const qsizetype lineCount = text.count(QLatin1Char('\n')) + 1;

    std::set<int32_t> mapped;
    std::set<int> usedLines;
    for (const PortMapping& mapping : file.mappings) {
        requireInvariant(mapping.comNumber >= 1 && mapping.comNumber <= kPortCount,
                         "a mapping's number is COM1 to COM40", input.c_str());
        requireInvariant(mapped.insert(mapping.comNumber).second,
                         "a number is mapped by one line only", input.c_str());
        requireInvariant(mapping.line >= 1 && mapping.line <= lineCount,
                         "a mapping lies within the text", input.c_str());
        requireInvariant(usedLines.insert(mapping.line).second, "a line maps one number",
                         input.c_str());
        requireInvariant(file.find(mapping.comNumber) == &mapping,
                         "a mapped number is found at its line", input.c_str());
        requireInvariant(file.badLineOf(mapping.comNumber) == nullptr,
                         "a mapped number is claimed by no unusable line", input.c_str());
        requireInvariant(!mapping.target.text().isEmpty(), "a mapping leads somewhere",
                         input.c_str());
    }
    for (const PortsFileProblem& problem : file.problems) {
        requireInvariant(problem.line >= 1 && problem.line <= lineCount,
                         "a problem lies within the text", input.c_str());
        requireInvariant(usedLines.insert(problem.line).second,
                         "a line is a mapping or a problem, not both", input.c_str());
        requireInvariant(problem.comNumber >= 0 && problem.comNumber <= kPortCount,
                         "a problem's number is none or COM1 to COM40", input.c_str());
        requireInvariant(!describePortsFileProblem(QStringLiteral("ports.conf"), problem).isEmpty(),
                         "every problem can be worded", input.c_str());
    }
    for (int32_t number = 1; number <= kPortCount; ++number) {
        const bool mappedHere = file.find(number) != nullptr;
        const bool claimedBadly = file.badLineOf(number) != nullptr;
        requireInvariant(!(mappedHere && claimedBadly), "a number has one owner", input.c_str());
        requireInvariant(file.claims(number) == (mappedHere || claimedBadly),
                         "a number is claimed exactly when a line owns it", input.c_str());
    }
    const QStringList told = describePortsFileProblems(file);
    requireInvariant(told.size() <= kShownPortsFileProblems + 1, "the problems told are bounded",
                     input.c_str());
    return 0;
}
