#include "device/PortTerms.h"

#include <gtest/gtest.h>
#include <string>

using device::PortTerm;
using Failure = NetworkPort::Failure;

// Each failure has its own words, a broken connection the general ones, and
// None none at all.
TEST(PortTermsTest, EachNetworkFailureHasItsTerm) {
    const struct {
        Failure failure;
        std::optional<PortTerm> term;
    } cases[] = {
        {Failure::None, std::nullopt},
        {Failure::Refused, PortTerm::NetRefused},
        {Failure::Unreachable, PortTerm::NetUnreachable},
        {Failure::HostNotFound, PortTerm::NetHostNotFound},
        {Failure::Timeout, PortTerm::NetTimeout},
        {Failure::NotRfc2217, PortTerm::NetNotRfc2217},
        {Failure::LineRefused, PortTerm::NetLineRefused},
        {Failure::ClosedByServer, PortTerm::NetClosed},
        {Failure::ServerBusy, PortTerm::NetServerBusy},
        {Failure::ConnectionBroken, PortTerm::NetBroken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.failure));
        EXPECT_EQ(device::networkFailureTerm(c.failure), c.term);
    }
    EXPECT_EQ(device::permissionTerm(PermissionAdvice::Kind::JoinGroup), PortTerm::JoinGroup);
    EXPECT_EQ(device::permissionTerm(PermissionAdvice::Kind::GroupDenied), PortTerm::GroupDenied);
}

// The front-ends fill in different placeholders: the window its named ones,
// the command line Qt's numbered ones. A term whose words lack one (or hold
// the other front-end's) would print a brace or a bare %2 to the operator.
TEST(PortTermsTest, EachFrontEndsWordsHoldItsOwnPlaceholders) {
    const struct {
        PortTerm term;
        const char* windowHas;
        const char* commandLineHas;
    } cases[] = {
        {PortTerm::NetRefused, "{target}", ""},
        {PortTerm::NetUnreachable, "{target}", ""},
        {PortTerm::NetHostNotFound, "{target}", ""},
        {PortTerm::NetTimeout, "{target}", ""},
        {PortTerm::NetNotRfc2217, "{target}", ""},
        {PortTerm::NetLineRefused, "{target}", ""},
        {PortTerm::NetClosed, "{target}", ""},
        {PortTerm::NetServerBusy, "{target}", "%1"},
        {PortTerm::NetBroken, "{target}", ""},
        {PortTerm::JoinGroup, "{group}{path}", "%1%2%3"},
        {PortTerm::GroupDenied, "{group}{path}", "%1%2%3"},
    };
    const auto placeholders = [](const std::string& words) {
        std::string found;
        for (const char* name : {"{target}", "{group}", "{path}", "%1", "%2", "%3"}) {
            if (words.find(name) != std::string::npos) {
                found += name;
            }
        }
        return found;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.term));
        const device::PortTermWords& words = device::portWords(c.term);
        EXPECT_EQ(placeholders(words.window.english), c.windowHas);
        EXPECT_EQ(placeholders(words.window.german), c.windowHas);
        EXPECT_EQ(placeholders(words.commandLine.english), c.commandLineHas);
        EXPECT_EQ(placeholders(words.commandLine.german), c.commandLineHas);
    }
}
